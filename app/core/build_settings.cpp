/*
 * Resolves the backend, web, contact, poster and connectivity settings and keeps one process-wide
 * copy. load() starts from the defaults and overwrites a field only with a value that passes its
 * check, trying the environment before the JSON file, so each field falls back on its own. It
 * returns the result without publishing it; install() does that, and instance() hands out the
 * shared copy. The isAcceptable checks are pure text tests that do no network or DNS work.
 */
#include "core/build_settings.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Built on first use, so instance() gives the defaults when nothing has been installed yet.
BuildSettings& current()
{
    static BuildSettings settings = BuildSettings::defaults();
    return settings;
}

QString trimOrigin(QString url)
{
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// QHostAddress parses numeric addresses only, so "localhost" needs its own comparison, and other
// names give a null address that counts as not loopback.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString BuildSettings::functionUrl(const QString& name) const
{
    return functionUrlOf(backendBaseUrl, name);
}

// Dropping the slashes first leaves exactly one between base and path, whichever way the base was
// written.
QString BuildSettings::functionUrlOf(QString base, const QString& name)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/functions/v1/") + name;
}

BuildSettings BuildSettings::defaults()
{
    // The three values follow the declaration order of the first members; the remaining members
    // keep their in-class initialisers.
    return BuildSettings{QStringLiteral("http://127.0.0.1:18080"), QStringLiteral("mint-gale"), QStringLiteral("http://127.0.0.1:18080")};
}

QString BuildSettings::defaultConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/OlvoPlayer/build_settings.json");
}

bool BuildSettings::isAcceptableOrigin(const QString& text)
{
    const QUrl url(trimOrigin(text), QUrl::StrictMode);
    // An empty host also turns away text without a scheme, such as a bare host name, which QUrl
    // parses as a path.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

bool BuildSettings::isAcceptableHost(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // isLetterOrNumber() accepts letters of every script, so the 0x80 bound is what keeps the host
    // to ASCII. A colon is refused, and with it a port.
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    return true;
}

bool BuildSettings::isAcceptableKey(const QString& key)
{
    if (key.isEmpty() || key.size() > 256)
        return false;
    // Accepts 0x21 to 0x7e, which leaves out spaces, line breaks and other control characters, as
    // the key travels in a request header.
    for (const QChar c : key)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

BuildSettings BuildSettings::load(const QProcessEnvironment& env)
{
    BuildSettings s = defaults();

    QString path = env.value(QStringLiteral("OLVO_SETTINGS_FILE"));
    // An empty variable counts as unset. Only a path that was asked for earns a warning when it
    // cannot be opened; a missing default file is normal.
    const bool explicitFile = !path.isEmpty();
    if (!explicitFile)
        path = defaultConfigPath();
    QJsonObject file;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        // At most 1 MiB is read. A longer file is cut there, so its JSON normally fails to parse
        // and every member counts as absent.
        const QJsonDocument doc = QJsonDocument::fromJson(f.read(1 << 20), &error);
        if (doc.isObject())
            file = doc.object();
        else
            qWarning().noquote() << "[BuildSettings] settings file is not a JSON object:" << path;
    } else if (explicitFile) {
        qWarning().noquote() << "[BuildSettings] cannot read settings file" << path;
    }

    struct Source {
        QString name;
        QString value;
        bool present;
    };
    // The first present and acceptable source wins. A refused one is logged by name, never by
    // value, and the next is tried; if none passes, the target keeps its default.
    const auto pick = [&](const char* envName, const char* member, QString& target, bool isKey) {
        const QList<Source> sources = {
            {QString::fromLatin1(envName), env.value(QString::fromLatin1(envName)), env.contains(QString::fromLatin1(envName))},
            {QStringLiteral("%1 in %2").arg(QLatin1String(member), path), file.value(QLatin1String(member)).toString(),
             file.value(QLatin1String(member)).isString()},
        };
        for (const Source& src : sources) {
            if (!src.present)
                continue;
            // Origins are trimmed before the check, but a key is taken exactly as given, so a
            // trailing space or newline makes it unacceptable.
            const QString value = isKey ? src.value : trimOrigin(src.value);
            if (isKey ? isAcceptableKey(value) : isAcceptableOrigin(value)) {
                target = value;
                return;
            }
            if (isKey)
                qWarning().noquote() << "[BuildSettings] ignoring the app key from" << src.name << "(not 1-256 printable characters)";
            else
                qWarning().noquote() << "[BuildSettings] ignoring" << src.name << "(not an https origin, or http on loopback)";
        }
    };
    pick("OLVO_BACKEND_URL", "backend_base_url", s.backendBaseUrl, false);
    pick("OLVO_BACKEND_APP_KEY", "backend_app_key", s.backendAppKey, true);
    pick("OLVO_WEB_ORIGIN", "web_site_origin", s.webSiteOrigin, false);
    pick("OLVO_WHATSAPP_BASE", "whatsapp_base_url", s.whatsAppBaseUrl, false);
    pick("OLVO_TELEGRAM_BASE", "telegram_base_url", s.telegramBaseUrl, false);
    // Unlike pick, this keeps the whole URL with its path and query. Only scheme and authority go
    // through the origin check, which still refuses plain http off loopback and embedded user
    // names. Refused values are skipped without a warning.
    const auto pickUrl = [&](const char* envName, const char* member, QString& target) {
        const QString e = env.value(QString::fromLatin1(envName)).trimmed();
        const QString f = file.value(QLatin1String(member)).toString().trimmed();
        for (const QString& v : {env.contains(QString::fromLatin1(envName)) ? e : QString(), f}) {
            const QUrl u(v);
            if (v.isEmpty() || !u.isValid() || u.host().isEmpty())
                continue;
            if (isAcceptableOrigin(u.scheme() + QStringLiteral("://") + u.authority())) {
                target = v;
                return;
            }
        }
    };
    pickUrl("OLVO_CONNECTIVITY_URL", "connectivity_check_url", s.connectivityCheckUrl);
    {
        const QString e = env.value(QStringLiteral("OLVO_PUBLIC_IPV4")).trimmed();
        const QString f = file.value(QLatin1String("public_ipv4")).toString().trimmed();
        for (const QString& v : {e, f}) {
            QString host = v;
            int port = 443;
            // Text without a colon keeps port 443; otherwise the part after the last colon must be
            // a number from 1 to 65535, or the source is skipped.
            const int colon = v.lastIndexOf(QLatin1Char(':'));
            if (colon > 0) {
                bool ok = false;
                port = v.mid(colon + 1).toInt(&ok);
                host = v.left(colon);
                if (!ok || port <= 0 || port > 65535)
                    continue;
            }
            QHostAddress a;
            // The protocol test matters because an IPv6 address followed by a port also splits
            // into a valid address. Host and port are stored together, so they come from the same
            // source.
            if (!v.isEmpty() && a.setAddress(host) && a.protocol() == QAbstractSocket::IPv4Protocol) {
                s.publicIpv4 = host;
                s.publicIpv4Port = port;
                break;
            }
        }
    }
    const QString hostEnv = env.value(QStringLiteral("OLVO_POSTER_IMAGE_HOST")).trimmed();
    const QString hostFile = file.value(QLatin1String("poster_image_host")).toString().trimmed();
    if (env.contains(QStringLiteral("OLVO_POSTER_IMAGE_HOST")) && isAcceptableHost(hostEnv))
        s.posterImageHost = hostEnv;
    else if (file.value(QLatin1String("poster_image_host")).isString() && isAcceptableHost(hostFile))
        s.posterImageHost = hostFile;
    return s;
}

const BuildSettings& BuildSettings::instance()
{
    return current();
}

// Assigns into the shared object, so references obtained earlier from instance() stay valid and
// see the new values.
void BuildSettings::install(const BuildSettings& settings)
{
    current() = settings;
}
