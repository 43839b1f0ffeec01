#pragma once

// Which lines of the player's log are QML warnings (the end-to-end driver
// fails a run on any).

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace e2e {

// A line the QML engine or Qt Quick printed as a warning: one that names a
// place in a QML file ("qrc:/Olvo/X.qml:12:5: TypeError: …", "… QML Text:
// Binding loop detected for property …"), a script error or binding loop
// without one, or a complaint of a Qt Quick or QML class about what a view
// asked of it ("QQuickItem: Cannot set activeFocusOnTab …"). A provider's
// remote picture that its server did not deliver is the provider's data, not
// a fault of a view: in the network's words ("QML QQuickImage: Host
// posters.example not found", "… Error transferring <url> - server replied:
// Not Found") or the app's image provider's ("… remote picture not
// delivered"). Everything else an image says counts: a picture of the app's
// own ("… Cannot open: qrc:/…"), another failure of the app's image provider
// ("… image not available", "… image not decodable"), and a line whose
// addresses the log's scrubber shortened to "<url>".
inline bool isQmlWarning(const QByteArray& line)
{
    static const QRegularExpression re(QStringLiteral(
        R"((^|\s)(qrc|file):/\S*\.qml(:\d+){0,2}: |^<Unknown File>: |^<url>(:\d+){0,2}: |^QML \w+: |^QQ(uick|ml)\w*: |)"
        R"(Binding loop detected|\b(Type|Reference|Range|Syntax)Error: )"));
    // The network's own words for a remote picture it could not fetch.
    static const QRegularExpression remotePictureNotLoaded(QStringLiteral(
        R"(QML (QQuick)?(Animated)?Image\*?: (Host \S+ not found|Error transferring (https?://|<url>)\S* - server replied: |)"
        R"(Connection refused|(The )?[Rr]emote host closed the connection|Network unreachable|Socket operation timed out|)"
        R"(SSL handshake failed|Temporary network failure|remote picture not delivered$))"));
    const QString text = QString::fromUtf8(line);
    return re.match(text).hasMatch() && !remotePictureNotLoaded.match(text).hasMatch();
}

} // namespace e2e
