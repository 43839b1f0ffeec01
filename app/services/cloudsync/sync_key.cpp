/*
 * Reduces stream URLs to comparable keys and settles which id a synced history row goes by.
 * `signature` removes login, scheme and the ports 80 and 443, so one stream under different logins
 * can give one key. `derive` prefers a channel the caller already found and otherwise works from
 * the row's URL and name, while `deriveForeign` relies on the title identity.
 */
#include "services/cloudsync/sync_key.h"

#include "services/audio_prefs.h"
#include "utils/text_classes.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QRegularExpression& schemeRe()
{
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9+.\\-]*://"));
    return re;
}
// Expects the lower-cased part behind the host. The two segments after the kind are the login and
// are not captured.
const QRegularExpression& xtreamFullRe()
{
    static const QRegularExpression re(
        QStringLiteral("^/(live|movie|series)/[^/]+/[^/]+/([^/.?#]+)(\\.[a-z0-9]+)?\\z"));
    return re;
}
const QRegularExpression& xtreamBareRe()
{
    static const QRegularExpression re(QStringLiteral("^/(live|movie|series)/([^/.?#]+)(\\.[a-z0-9]+)?\\z"));
    return re;
}
// Runs on the row's URL as written, so it takes upper-case extensions, unlike the patterns above.
const QRegularExpression& xtreamUrlRe()
{
    static const QRegularExpression re(
        QStringLiteral("^https?://[^/]+/(movie|series)/[^/]+/[^/]+/([^/.?]+)\\.[A-Za-z0-9]+\\z"));
    return re;
}
const QRegularExpression& episodeNameRe()
{
    static const QRegularExpression re(QStringLiteral("^([^\\n\\r\\x{2028}\\x{2029}]+?) S[0-9]+ E"));
    return re;
}

bool isCredentialKey(QStringView name)
{
    static const QStringView keys[] = {u"username", u"password", u"user", u"pass", u"pwd", u"token", u"key", u"auth"};
    return std::find(std::begin(keys), std::end(keys), name) != std::end(keys);
}

} // namespace

QString SyncKey::signature(const QString& url)
{
    // Paths are lower-cased too, so URLs that differ only in case share a key.
    QString s = textclass::trimmed(url).toLower();
    if (const auto m = schemeRe().match(s); m.hasMatch())
        s = s.mid(m.capturedEnd());
    qsizetype cut = s.size();
    for (const char16_t c : {u'/', u'?', u'#'})
        if (const qsizetype i = s.indexOf(QChar(c)); i >= 0 && i < cut)
            cut = i;
    QString authority = s.left(cut);
    QString rest = s.mid(cut);
    // Takes the last `@`, since a login may contain one itself.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (authority.endsWith(QLatin1String(":80")) || authority.endsWith(QLatin1String(":443")))
        authority.truncate(authority.lastIndexOf(u':'));
    // Makes `host?a=1` and `host/?a=1` come out alike.
    if (rest.startsWith(u'?') || rest.startsWith(u'#'))
        rest.prepend(u'/');
    QRegularExpressionMatch m = xtreamFullRe().match(rest);
    // `u:p@Host:80/live/u/p/5.ts` becomes `host|live|5`, the same key the shorter form
    // `/live/5.ts` gets below.
    if (m.hasMatch())
        return authority + u'|' + m.captured(1) + u'|' + m.captured(2);
    m = xtreamBareRe().match(rest);
    if (m.hasMatch())
        return authority + u'|' + m.captured(1) + u'|' + m.captured(2);
    // The fragment has to go first, because a `?` inside it does not start a query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest.truncate(hash);
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        const QString path = rest.left(q);
        QStringList params;
        for (const QString& p : rest.mid(q + 1).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = p.indexOf(u'=');
            if (!isCredentialKey(eq < 0 ? QStringView(p) : QStringView(p).first(eq)))
                params.append(p);
        }
        // Sorting makes the order of parameters irrelevant: `b=2&token=x&a=1` ends as `a=1&b=2`.
        std::sort(params.begin(), params.end());
        if (!params.isEmpty())
            return authority + path + u'?' + params.join(u'&');
        rest = path;
    }
    return authority + rest;
}

QString SyncKey::inferKind(const QString& url)
{
    const QString low = url.toLower();
    if (low.contains(QLatin1String("/movie/")))
        return QStringLiteral("movie");
    if (low.contains(QLatin1String("/series/")))
        return QStringLiteral("series");
    return QStringLiteral("live");
}

std::optional<SyncDerivedId> SyncIdentity::derive(const SyncHistory& row, const std::optional<Channel>& local,
                                                  bool strict, const std::optional<Channel>& resolved)
{
    if (resolved)
        return SyncDerivedId{resolved->groupTitle, resolved->id};
    if (local)
        return SyncDerivedId{local->groupTitle, local->id};
    QString id;
    // A movie keeps its bare id and an episode gets `ep_` in front; other URLs, live ones
    // included, are hashed whole.
    if (const auto m = xtreamUrlRe().match(row.streamUrl); m.hasMatch())
        id = (m.capturedView(1) == u"series" ? QStringLiteral("ep_") : QString()) + m.captured(2);
    else
        id = QStringLiteral("sync_") + AudioPrefs::hashOf(row.streamUrl);
    // A readable series name lets the row through even when `strict` is set: `Show S1 E2` with id
    // 77 gives `Show` and `ep_77`.
    if (row.kind == u"series" && id.startsWith(QLatin1String("ep_")))
        if (const auto m = episodeNameRe().match(row.name); m.hasMatch())
            return SyncDerivedId{m.captured(1), id};
    if (strict)
        return std::nullopt;
    return SyncDerivedId{std::nullopt, id};
}

std::optional<SyncForeignId> SyncIdentity::deriveForeign(const SyncHistory& row,
                                                         const std::optional<TitleIdentity>& identity)
{
    if (syncNameIsFallback(row.name, row.streamUrl))
        return std::nullopt;
    const auto cw = CwIdentity::fromWire(identity, row.kind, row.logoUrl, row.name, row.streamUrl);
    // Without a title key, or with an opaque kind, the row gets no id at all, so callers must
    // handle none.
    if (!cw || cw->info.key.isEmpty() || cw->kind == CwKind::opaque)
        return std::nullopt;
    return SyncForeignId{std::nullopt, cw->cwxId(), *cw};
}
