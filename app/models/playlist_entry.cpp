/*
 * Reads and writes playlist entries as JSON and reduces their source URLs to comparable and
 * displayable forms. identityKey hashes the type, both normalised URLs and the credentials, so it
 * relies on normalizeUrl giving one spelling for equivalent URLs. hostOf serves display only and
 * is more lenient, since it also accepts a host typed without a scheme.
 */
#include "models/playlist_entry.h"

#include "models/json_read.h"

#include <QCryptographicHash>
#include <QUrl>

#include <climits>

namespace {

// A URL that has both a scheme and a host, or none.
std::optional<QUrl> parseWithHost(const QString& text)
{
    const QUrl u(text, QUrl::TolerantMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty())
        return std::nullopt;
    return u;
}

// Keeps only the low byte of each UTF-16 unit, so U+0142 becomes 0x42, the same byte as "B". The
// result feeds the identity hash; switching to UTF-8 would change the keys of entries with
// non-ASCII text.
QByteArray lowBytes(const QString& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s)
        out.append(static_cast<char>(c.unicode() & 0xFF));
    return out;
}

// Ids may arrive as text or as whole numbers: 42 becomes "42", while 4.5, true or null gives none.
std::optional<QString> idText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (auto n = jsonread::integer(v))
        return QString::number(*n);
    return std::nullopt;
}

} // namespace

QString PlaylistEntry::normalizeUrl(const QString& url)
{
    const QString t = url.trimmed();
    if (t.isEmpty())
        return t;
    const auto u = parseWithHost(t);
    if (!u)
        return t.toLower();
    // User info and fragment are not copied, so URLs that differ only there normalise to the same
    // text. The path and query keep their letter case.
    QString out = u->scheme().toLower() + QStringLiteral("://") + u->host(QUrl::FullyEncoded).toLower();
    if (u->port() >= 0)
        out += QLatin1Char(':') + QString::number(u->port());
    out += u->path(QUrl::FullyEncoded);
    if (u->hasQuery())
        out += QLatin1Char('?') + u->query(QUrl::FullyEncoded);
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QString PlaylistEntry::hostOf(const QString& url)
{
    const QString t = url.trimmed();
    if (t.isEmpty())
        return QString();
    // example.com/list parses as a bare path without a host; the second try with the scheme in
    // front finds example.com.
    auto u = parseWithHost(t);
    if (!u)
        u = parseWithHost(QStringLiteral("http://") + t);
    return u ? u->host() : QString();
}

QString PlaylistEntry::identityKey() const
{
    // Id, name and sort order stay out, so renaming or reordering an entry keeps its key. Changing
    // the field order or the separator would change every key.
    const QString joined = playlistTypeName(type) + QLatin1Char('|') + normalizeUrl(url) + QLatin1Char('|')
        + normalizeUrl(xtreamUrl.value_or(QString())) + QLatin1Char('|') + username.value_or(QString())
        + QLatin1Char('|') + password.value_or(QString());
    return QString::fromLatin1(QCryptographicHash::hash(lowBytes(joined), QCryptographicHash::Sha1).toHex().left(12));
}

QString PlaylistEntry::hostLabel() const
{
    const QString source = (type == PlaylistType::xtream && xtreamUrl && !xtreamUrl->trimmed().isEmpty()) ? *xtreamUrl : url;
    return hostOf(source);
}

QJsonObject PlaylistEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("type"), playlistTypeName(type));
    o.insert(QStringLiteral("url"), url);
    if (type == PlaylistType::xtream) {
        QJsonObject x;
        // Without an Xtream URL the plain one is written, so the entry read back has xtreamUrl
        // set.
        x.insert(QStringLiteral("url"), xtreamUrl.value_or(url));
        x.insert(QStringLiteral("username"), username ? QJsonValue(*username) : QJsonValue());
        x.insert(QStringLiteral("password"), password ? QJsonValue(*password) : QJsonValue());
        o.insert(QStringLiteral("xtream"), x);
    }
    o.insert(QStringLiteral("is_default"), isDefault);
    o.insert(QStringLiteral("sort_order"), sortOrder);
    if (updatedAt)
        o.insert(QStringLiteral("updated_at"), *updatedAt);
    return o;
}

std::optional<PlaylistEntry> PlaylistEntry::fromJson(const QJsonObject& o)
{
    using namespace jsonread;
    PlaylistEntry e;
    // Trimmed before the test, so an id made of blanks rejects the entry.
    e.id = idText(o.value(QStringLiteral("id"))).value_or(QString()).trimmed();
    if (e.id.isEmpty())
        return std::nullopt;
    e.name = text(o, QStringLiteral("name")).value_or(QString());
    e.type = playlistTypeFromText(text(o, QStringLiteral("type")).value_or(QString()));
    e.url = text(o, QStringLiteral("url")).value_or(QString());
    // A missing or mistyped member gives an empty object, and the three reads below then give
    // none.
    const QJsonObject x = o.value(QStringLiteral("xtream")).toObject();
    e.xtreamUrl = text(x, QStringLiteral("url"));
    e.username = text(x, QStringLiteral("username"));
    e.password = text(x, QStringLiteral("password"));
    e.isDefault = flag(o, QStringLiteral("is_default")).value_or(false);
    if (auto s = integer(o, QStringLiteral("sort_order")); s && *s >= INT_MIN && *s <= INT_MAX)
        e.sortOrder = static_cast<int>(*s);
    const QJsonValue up = o.value(QStringLiteral("updated_at"));
    if (up.isString())
        e.updatedAt = up.toString();
    else if (auto n = integer(up))
        e.updatedAt = QString::number(*n);
    return e;
}
