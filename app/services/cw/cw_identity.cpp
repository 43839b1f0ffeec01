/*
 * Turns a row's name, link, poster and stored extras into an identity that can be compared, and an
 * identity into keys, ids, extras and matcher references. fromWire fills a Channel and joins
 * fromChannel, which reads the link first and falls back on the extras. Extras from storage or
 * from another device pass the field checks in CwExtras::fromJson. Two identities are the same
 * title when their text keys fit and FavMatch also accepts the pair. The "cwx_" ids are digests of
 * such a key, so a change to the key format changes the ids.
 */
#include "services/cw/cw_identity.h"

#include "core/build_settings.h"

#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/identity_codec.h"
#include "models/json_read.h"
#include "utils/ordered_json.h"
#include "utils/text_classes.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

constexpr auto kOptions = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// The first marker, with an optional separator after it.
const QRegularExpression& markerRe()
{
    // In "Show - S1 E2 - Pilot" this matches "S1 E2 - ", so the text after the match is the
    // episode title. The lookahead refuses a fifth episode digit instead of cutting the number
    // short.
    static const QRegularExpression re(
        QStringLiteral("S[0-9]{1,3}\\s*E(?:[0-9]{1,4}|\\?)(?![0-9])\\s*[-\\x{2013}\\x{2014}\\x{00B7}:|]?\\s*"), kOptions);
    return re;
}

// Takes names whose episode is "E?": "Show S2 E? - Finale" gives "Show", 2 and "Finale". The
// series part is lazy, so the first marker wins, and a separator or a space must stand before the
// marker.
const QRegularExpression& unknownEpisodeRe()
{
    static const QRegularExpression re(
        QStringLiteral("^([^\\n\\r\\x{2028}\\x{2029}]+?)(?:\\s*[-\\x{2013}\\x{2014}\\x{00B7}:]\\s*|\\s+)"
                       "S([0-9]{1,3})\\s*E\\?(?![0-9])\\s*[-\\x{2013}\\x{2014}\\x{00B7}:|]?\\s*([\\s\\S]*)$"),
        kOptions);
    return re;
}

} // namespace

// Numbered markers are tried first, through FavMatch::episodeOf, then the "E?" form, which leaves
// the episode number absent. A name that fits neither is no episode.
std::optional<CwEpisodeParts> CwIdentity::parseEpisode(const QString& title)
{
    const QString t = textclass::trimmed(title);
    if (t.isEmpty())
        return std::nullopt;
    if (const auto ep = FavMatch::episodeOf(t)) {
        QString episodeTitle;
        if (const auto m = markerRe().match(t); m.hasMatch())
            episodeTitle = textclass::trimmed(t.mid(m.capturedEnd()));
        return CwEpisodeParts{ep->seriesName, ep->season, ep->episode, episodeTitle};
    }
    const auto m = unknownEpisodeRe().match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString series = textclass::trimmed(m.captured(1));
    if (series.isEmpty())
        return std::nullopt;
    // The season has at most three captured digits, so toInt cannot overflow.
    return CwEpisodeParts{series, m.capturedView(2).toInt(), std::nullopt, textclass::trimmed(m.captured(3))};
}

namespace {

// Takes 1 to 120 characters. Capitals are refused, so the text must be lowered first, and so is a
// colon, which keeps out a host with a port.
bool hostOk(QStringView h)
{
    if (h.isEmpty() || h.size() > 120)
        return false;
    for (QChar c : h) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-'))
            return false;
    }
    return true;
}

bool extOk(QStringView x)
{
    if (x.isEmpty() || x.size() > 8)
        return false;
    for (QChar c : x)
        if (!textclass::isAsciiAlnum(c))
            return false;
    return true;
}

// An integer, an integral real number or a text holding an integer.
std::optional<int> lenientInt(const QJsonValue& v, int lo, int hi)
{
    // Held in 64 bits until the range check, so a value too large for int is refused and not
    // wrapped.
    std::optional<qint64> x;
    if (v.isDouble())
        x = jsonread::integer(v);
    else if (v.isString()) {
        bool ok = false;
        const qint64 p = textclass::trimmed(v.toString()).toLongLong(&ok, 10);
        if (ok)
            x = p;
    }
    if (!x || *x < lo || *x > hi)
        return std::nullopt;
    return int(*x);
}

// The one source of both JSON forms, which keeps their fields equal. Absent fields are left out
// instead of written as null. The order matters to toJsonText only, since QJsonObject sorts its
// keys.
orderedjson::Members extrasMembers(const CwExtras& x)
{
    orderedjson::Members m;
    m.append({QStringLiteral("v"), 1});
    auto text = [&](const char* k, const std::optional<QString>& v) {
        if (v)
            m.append({QString::fromLatin1(k), *v});
    };
    auto num = [&](const char* k, const std::optional<int>& v) {
        if (v)
            m.append({QString::fromLatin1(k), *v});
    };
    text("c", x.c);
    text("h", x.h);
    text("i", x.i);
    text("x", x.x);
    num("y", x.y);
    num("s", x.s);
    num("e", x.e);
    text("sn", x.sn);
    return m;
}

} // namespace

QByteArray CwExtras::toJsonText() const { return orderedjson::writeObject(extrasMembers(*this)); }

QJsonObject CwExtras::toJson() const
{
    QJsonObject o;
    for (const auto& [k, v] : extrasMembers(*this))
        o.insert(k, v);
    return o;
}

std::optional<CwExtras> CwExtras::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // An object without "v" is read as the current form; a "v" that is not 1 refuses the whole
    // object.
    if (o.contains(QLatin1String("v")) && jsonread::integer(o.value(QLatin1String("v"))) != 1)
        return std::nullopt;
    // From here a field that fails its check is dropped alone: a year of 1800 is lost, but the
    // host beside it stays. When no field is left the answer is none, not empty extras.
    CwExtras x;
    if (const QJsonValue h = o.value(QLatin1String("h")); h.isString()) {
        const QString low = h.toString().toLower();
        if (hostOk(low))
            x.h = low;
    }
    x.c = IdentityCodec::cleanText(o.value(QLatin1String("c")), 80);
    x.sn = IdentityCodec::cleanText(o.value(QLatin1String("sn")), 80);
    if (const QJsonValue i = o.value(QLatin1String("i")); i.isString() && IdentityCodec::isId(i.toString()))
        x.i = i.toString();
    if (const QJsonValue e = o.value(QLatin1String("x")); e.isString() && extOk(e.toString()))
        x.x = e.toString();
    x.y = lenientInt(o.value(QLatin1String("y")), 1900, 2100);
    x.s = lenientInt(o.value(QLatin1String("s")), 0, 9999);
    x.e = lenientInt(o.value(QLatin1String("e")), 0, 9999);
    if (x.isEmpty())
        return std::nullopt;
    return x;
}

std::optional<CwExtras> CwExtras::fromWire(const QString& streamUrl, const std::optional<TitleIdentity>& identity)
{
    std::optional<FavUrlParts> parts;
    if (const QString u = textclass::trimmed(streamUrl); !u.isEmpty())
        parts = FavMatch::parse(u);
    CwExtras x;
    std::optional<QString> id = parts ? std::optional<QString>(parts->id) : std::nullopt;
    // The id in the link wins; the one in the title identity is used only when there is no link or
    // it cannot be parsed.
    if (!id && identity)
        id = identity->i;
    if (id && IdentityCodec::isId(*id))
        x.i = id;
    if (identity) {
        x.c = identity->c;
        x.y = identity->y;
        x.s = identity->s;
        x.e = identity->e;
        x.sn = identity->sn;
    }
    if (parts) {
        x.h = parts->host;
        // The extension still has its dot here: ".mkv" has 4 characters and is kept as "mkv".
        // Lengths 2 to 9 leave the 1 to 8 characters that extOk takes.
        if (parts->ext.size() >= 2 && parts->ext.size() <= 9)
            x.x = parts->ext.mid(1);
    }
    QJsonParseError err;
    // The round trip through JSON puts values from another device through the same checks as
    // stored ones, and turns empty extras into none.
    const QJsonDocument doc = QJsonDocument::fromJson(x.toJsonText(), &err);
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    return fromJson(doc.object());
}

std::optional<CwIdentity> CwIdentity::fromChannel(const Channel& ch, const std::optional<CwExtras>& extras)
{
    const QString type = ch.typeLower();
    if (type != u"movie" && type != u"series")
        return std::nullopt;
    CwIdentity id;
    id.title = textclass::trimmed(ch.name);
    std::optional<FavUrlParts> parts;
    if (const QString u = textclass::trimmed(ch.streamUrl); !u.isEmpty())
        parts = FavMatch::parse(u);
    const CwExtras x = extras.value_or(CwExtras{});
    // What the link says wins over the extras, so old extras cannot override the id or host of a
    // newer link. The extras serve rows whose link is blank or cannot be parsed.
    id.host = parts ? std::optional<QString>(parts->host) : x.h;
    id.streamId = parts ? std::optional<QString>(parts->id) : x.i;
    id.ext = (parts && parts->ext.size() >= 2) ? std::optional<QString>(parts->ext.mid(1)) : x.x;
    const QString group = textclass::trimmed(ch.groupTitle);
    // "Uncategorized", in any letter case, counts as no group, so the stored category steps in.
    id.group = (!group.isEmpty() && group.toLower() != u"uncategorized") ? std::optional<QString>(group) : x.c;
    id.logoKey = FavMatch::logoKey(ch.logoUrl);
    if (type == u"movie") {
        id.kind = CwKind::movie;
        id.info = FavMatch::info(id.title);
        // A year in the title wins and the stored year only fills the gap. The stored year does
        // not enter baseKey, which reads info.year, so learning it later leaves the id unchanged.
        id.year = id.info.year ? id.info.year : x.y;
        return id;
    }
    const auto ep = parseEpisode(id.title);
    if (!ep) {
        // A series row whose name has no episode marker. It gets no season or episode, and
        // CwResolver answers noName for it unless its stored link plays.
        id.kind = CwKind::opaque;
        id.info = FavMatch::info(id.title);
        return id;
    }
    id.kind = CwKind::episode;
    // The title is the series name from here on, so the key and the matcher compare series names
    // and not the full row name.
    id.title = ep->seriesName;
    id.info = FavMatch::info(id.title);
    id.year = id.info.year ? id.info.year : x.y;
    id.season = ep->season;
    id.episode = ep->episode;
    id.episodeTitle = ep->episodeTitle;
    return id;
}

std::optional<CwIdentity> CwIdentity::fromWire(const std::optional<TitleIdentity>& identity, const QString& kind,
                                               const std::optional<QString>& logoUrl, const QString& name,
                                               const QString& streamUrl)
{
    Channel ch;
    ch.name = name;
    ch.streamUrl = streamUrl;
    ch.logoUrl = logoUrl;
    ch.type = kind;
    return fromChannel(ch, CwExtras::fromWire(streamUrl, identity));
}

QString CwIdentity::baseKey() const
{
    // A film whose title gives the year 1999 has "m|key|1999", one without a year "m|key|". Season
    // 1 episode 2 gives "e|key|1|2"; with "E?" the last part is "t" and the key of the episode
    // title, which keeps unnumbered episodes of one season apart. A missing season counts as 0.
    switch (kind) {
    case CwKind::movie:
        return QLatin1String("m|") + info.key + u'|' + (info.year ? QString::number(*info.year) : QString());
    case CwKind::episode:
        return QLatin1String("e|") + info.key + u'|' + QString::number(season.value_or(0)) + u'|'
            + (episode ? QString::number(*episode) : u't' + FavMatch::titleKey(episodeTitle));
    case CwKind::opaque:
        break;
    }
    return QLatin1String("o|") + info.key;
}

// Tag and qualifiers are in this key but not in baseKey, so two versions of a film can pass `same`
// and still have different ids.
QString CwIdentity::ik() const { return baseKey() + u'|' + info.tag + u'|' + info.qualifiers; }

QString CwIdentity::cwxId() const
{
    // Keeps 12 of the 40 hexadecimal digits of the SHA-1 digest. It depends on the key alone, so
    // equal keys give equal ids on different devices.
    return QStringLiteral("cwx_")
        + QString::fromLatin1(QCryptographicHash::hash(ik().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// ---------------------------------------------------------------- same title

std::optional<QString> CwIdentity::_posterUrl(const std::optional<QString>& key)
{
    if (!key || key->isEmpty())
        return std::nullopt;
    return QStringLiteral("https://") + BuildSettings::instance().posterImageHost + QStringLiteral("/t/p/w342/") + *key + QStringLiteral(".jpg");
}

namespace {

// A candidate for the matcher made of a name and a poster. The "_" texts fill the id and the link,
// for which the caller has no real values.
Channel probeChannel(const QString& name, const std::optional<QString>& logo)
{
    Channel c;
    c.id = QStringLiteral("_");
    c.name = name;
    c.streamUrl = QStringLiteral("_");
    c.logoUrl = logo;
    c.type = QStringLiteral("movie");
    return c;
}

bool found(const MatchResult& r) { return std::holds_alternative<MatchFound>(r); }

} // namespace

bool CwIdentity::_matcherAccepts(const CwIdentity& other) const
{
    // When only one side has a tag, the names alone do not settle it: both must have the same
    // non-empty poster key.
    if (info.tag.isEmpty() != other.info.tag.isEmpty()) {
        if (!logoKey || logoKey->isEmpty() || logoKey != other.logoKey)
            return false;
    }
    // The year is passed from this side only; the other side is judged by its title and poster.
    // The kind is "movie" for episodes too, so what is compared is the series title; the callers
    // have already compared the kinds.
    FavRef ref;
    ref.kind = QStringLiteral("movie");
    ref.name = title;
    ref.logo = _posterUrl(logoKey);
    ref.year = year;
    return found(FavMatch::match(ref, {probeChannel(other.title, _posterUrl(other.logoKey))}));
}

bool CwIdentity::same(const CwIdentity& other) const
{
    // Empty keys are refused first, because two names that yield no key would otherwise look
    // equal.
    return !info.key.isEmpty() && !other.info.key.isEmpty() && kind == other.kind && baseKey() == other.baseKey()
        && _matcherAccepts(other);
}

bool CwIdentity::sameForAlias(const CwIdentity& other) const
{
    if (info.key.isEmpty() || other.info.key.isEmpty() || kind != other.kind)
        return false;
    // Lets "m|key|" meet "m|key|1999", while 1999 against 2001 still fails.
    const bool yearOnOneSide = kind == CwKind::movie && info.key == other.info.key
        && (info.year.has_value() != other.info.year.has_value());
    if (baseKey() != other.baseKey() && !yearOnOneSide)
        return false;
    return _matcherAccepts(other);
}

// Compares the series alone; season and episode play no part. As in _matcherAccepts, a tag on one
// side only needs the same poster key on both.
bool CwIdentity::isEpisodeOf(const QString& seriesTitle, const std::optional<QString>& seriesLogoUrl) const
{
    if (kind != CwKind::episode || info.key.isEmpty())
        return false;
    const TitleInfo series = FavMatch::info(seriesTitle);
    if (info.tag.isEmpty() != series.tag.isEmpty()) {
        const auto seriesKey = FavMatch::logoKey(seriesLogoUrl);
        if (!seriesKey || seriesKey != logoKey)
            return false;
    }
    FavRef ref;
    ref.kind = QStringLiteral("movie");
    ref.name = seriesTitle;
    ref.logo = seriesLogoUrl;
    return found(FavMatch::match(ref, {probeChannel(title, _posterUrl(logoKey))}));
}

CwExtras CwIdentity::toExtras() const
{
    CwExtras x;
    x.c = group;
    x.h = host;
    x.i = streamId;
    x.x = ext;
    x.y = year;
    x.s = season;
    x.e = episode;
    // Only an episode's title is a series name, so films and opaque rows store none.
    if (kind == CwKind::episode)
        x.sn = title;
    return x;
}

FavRef CwIdentity::toRef(const std::optional<QString>& logoUrl, const QString& url) const
{
    FavRef r;
    r.url = url;
    // Opaque rows come from series rows, so they are looked up as series too.
    r.kind = kind == CwKind::movie ? QStringLiteral("movie") : QStringLiteral("series");
    r.name = title;
    r.logo = logoUrl;
    r.category = group.value_or(QString());
    r.year = year;
    return r;
}
