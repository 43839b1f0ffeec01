/*
 * Decides which URLs may reach the playback engine, builds the FFmpeg protocol option, strips
 * engine messages down to scheme and host, and finds the system's certificate bundle. The
 * functions keep no state beyond constants and one cached path.
 */
#include "services/mpv_safety.h"

#include "services/xtream_client.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

bool MpvSafety::isAllowedUrl(const QString& url)
{
    static const QStringList allowed = {"http", "https", "rtmp", "rtmps", "rtsp", "rtsps", "udp", "rtp",
                                        "srt", "mms", "mmsh", "mmst"};
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://[^/?#\\s]"));
    // The expression below looks only at the URL's start, so a line break or other control
    // character further on has to be caught here.
    for (QChar c : url)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    const auto m = re.match(url);
    return m.hasMatch() && allowed.contains(m.captured(1).toLower());
}

bool MpvSafety::isPlayableStreamUrl(const QString& url) { return XtreamClient::isValidStreamUrl(url) && isAllowedUrl(url); }

QString MpvSafety::protocolWhitelist()
{
    // Every scheme `isAllowedUrl` admits opens through this list (rtsp runs
    // over tcp, tls, udp and rtp; mpv hands "mms" to mmsh).
    return QStringLiteral("http,https,tcp,tls,udp,rtp,crypto,data,rtmp,rtmps,srt,mmsh,mmst");
}

QMap<QString, QString> MpvSafety::parseKeyValues(const QString& text)
{
    QMap<QString, QString> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(u'=');
        // Skips parts with no "=" or nothing before it. Only the first "=" separates: "a=b=c"
        // gives key "a" and value "b=c".
        if (eq <= 0)
            continue;
        out.insert(part.left(eq).trimmed(), part.mid(eq + 1));
    }
    return out;
}

QMap<QString, QString> MpvSafety::withProtocolWhitelist(QMap<QString, QString> options)
{
    // insert replaces an existing entry, so a protocol_whitelist already in the options doesn't
    // survive.
    options.insert(QStringLiteral("protocol_whitelist"), protocolWhitelist());
    return options;
}

QString MpvSafety::scrubEngineText(const QString& text)
{
    static const QRegularExpression url(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*)://(?:[^\\s/@'\"]*@)?([^\\s/?#:'\"]*)[^\\s'\"]*"));
    QString out = text;
    out.replace(url, QStringLiteral("\\1://\\2/…"));
    return out;
}

QString MpvSafety::systemCaFile()
{
    // Looked up once: every engine instance asks for it.
    static const QString found = [] {
        static const char* candidates[] = {
            "/etc/ssl/certs/ca-certificates.crt", // Debian, Ubuntu
            "/etc/pki/tls/certs/ca-bundle.crt",   // Fedora, RHEL
            "/etc/ssl/ca-bundle.pem",             // openSUSE
            "/etc/ssl/cert.pem",                  // Alpine, macOS
        };
        // The first existing path wins; an empty result is cached like a found one.
        for (const char* c : candidates)
            if (QFile::exists(QString::fromLatin1(c)))
                return QString::fromLatin1(c);
        return QString();
    }();
    return found;
}
