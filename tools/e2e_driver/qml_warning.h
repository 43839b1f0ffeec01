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
// asked of it ("QQuickItem: Cannot set activeFocusOnTab …"). A picture of
// the provider's that did not load ("QML QQuickImage: Host … not found") is
// the provider's data, not a fault of a view; one of the app's own
// ("… Cannot open: qrc:/…") is.
inline bool isQmlWarning(const QByteArray& line)
{
    static const QRegularExpression re(QStringLiteral(
        R"((^|\s)(qrc|file):/\S*\.qml(:\d+){0,2}: |^<Unknown File>: |^QML \w+: |^QQ(uick|ml)\w*: |)"
        R"(Binding loop detected|\b(Type|Reference|Range|Syntax)Error: )"));
    static const QRegularExpression pictureNotLoaded(QStringLiteral(R"(QML (QQuick)?(Animated)?Image\*?: (?!.*(qrc:|Binding loop)))"));
    const QString text = QString::fromUtf8(line);
    return re.match(text).hasMatch() && !pictureNotLoaded.match(text).hasMatch();
}

} // namespace e2e
