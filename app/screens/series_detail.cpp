/*
 * Turns provider JSON, the device record and the continue-watching list into plain values, keeping
 * no state beyond a constant key table. Ids, season keys and episode numbers stay text and are
 * parsed to integers only where they are compared or localised. readAnswer builds the season list
 * through episodeFrom and orderSeasons; resumeTarget and byNumbers then search that list. The
 * "ep_" prefix ties resumeTarget to episodeChannel, so both must keep building it the same way.
 */
#include "screens/series_detail.h"

#include "l10n/app_localizations.h"
#include "services/cw/cw_identity.h"
#include "services/display_title.h"
#include "services/xtream_shape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <cmath>

namespace series_detail {

// The Xtream URL wins outright: once it is set, the playlist URL is not consulted, even when the
// Xtream user name or password is absent and ends up empty.
XtreamCredentials extractCreds(const std::optional<AuthStatus>& record)
{
    XtreamCredentials c;
    if (!record)
        return c;
    const AuthStatus& r = *record;
    if (r.xtreamUrl && !r.xtreamUrl->isEmpty()) {
        c.baseUrl = *r.xtreamUrl;
        c.username = r.xtreamUsername.value_or(QString());
        c.password = r.xtreamPassword.value_or(QString());
        return c;
    }
    if (!r.playlistUrl || r.playlistUrl->isEmpty())
        return c;
    const QUrl url(*r.playlistUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return c;
    c.baseUrl = url.scheme() + QStringLiteral("://") + url.host();
    // port() gives -1 when the URL names no port, which the first test filters out; 8080 is
    // appended as ":8080".
    const int port = url.port();
    if (port > 0 && port != 80 && port != 443)
        c.baseUrl += QLatin1Char(':') + QString::number(port);
    const QUrlQuery q(url);
    // Full decoding turns %40 back into "@"; a missing query item yields an empty string.
    c.username = q.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    c.password = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    return c;
}

std::optional<QString> valueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 9.0e15 lie under 2^53, where a double holds each integer exactly,
        // and they fit a qint64: 12.0 becomes "12". The finite test guards the cast, which is
        // undefined for infinity. 7.5 takes the 15-digit form below.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

namespace {
// Unlike firstOf, accepts an empty string as the answer: with a fallback of "mp4", a null gives
// "mp4" but "" stays "".
QString textOr(const QJsonObject& o, const char* key, const QString& fallback = {})
{
    return valueText(o.value(QLatin1String(key))).value_or(fallback);
}

// The first of the keys with a non-empty text.
QString firstOf(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (auto t = valueText(o.value(QLatin1String(k))); t && !t->isEmpty())
            return *t;
    return {};
}

// Reads the whole text once trimmed: " 03 " gives 3, while "1.5", "?" and a number outside the int
// range give none.
std::optional<int> integerOf(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}
} // namespace

SeriesEpisode episodeFrom(const QJsonObject& o, const QString& episodeWord)
{
    const QJsonObject info = xtream_shape::asStringMap(o.value(QStringLiteral("info")));
    SeriesEpisode e;
    e.id = textOr(o, "id");
    e.title = textOr(o, "title", episodeWord);
    e.episodeNum = textOr(o, "episode_num", QStringLiteral("?"));
    e.extension = textOr(o, "container_extension", QStringLiteral("mp4"));
    e.duration = textOr(info, "duration");
    e.plot = textOr(info, "plot");
    e.image = textOr(info, "movie_image");
    return e;
}

SeriesInfo readAnswer(const QJsonObject& answer, const QString& episodeWord, const std::optional<QString>& seriesLogo)
{
    SeriesInfo out;
    const QJsonObject info = xtream_shape::asStringMap(answer.value(QStringLiteral("info")));
    out.plot = textOr(info, "plot").trimmed();
    out.cast = textOr(info, "cast").trimmed();
    out.genre = textOr(info, "genre").trimmed();
    out.rating = textOr(info, "rating").trimmed();
    // Both spellings of the key are tried. A text starting with "2019-" yields "2019"; one under
    // four characters gives no year.
    const QString release = firstOf(info, {"releaseDate", "releasedate"});
    out.year = release.size() >= 4 ? release.left(4) : QString();
    out.tmdb = firstOf(info, {"tmdb", "tmdb_id"}).trimmed();
    // The backdrop may arrive as an array, whose first element is used, or as a bare string. An
    // empty result from either falls through to the cover and last to the series logo.
    const QJsonValue backdrop = info.value(QStringLiteral("backdrop_path"));
    if (backdrop.isArray() && !backdrop.toArray().isEmpty())
        out.backdrop = valueText(backdrop.toArray().first()).value_or(QString());
    else if (backdrop.isString())
        out.backdrop = backdrop.toString();
    if (out.backdrop.isEmpty()) {
        out.backdrop = firstOf(info, {"cover"});
        if (out.backdrop.isEmpty())
            out.backdrop = seriesLogo.value_or(QString());
    }
    for (const auto& [key, list] : xtream_shape::normalizeSeriesEpisodes(answer.value(QStringLiteral("episodes")))) {
        QList<SeriesEpisode> episodes;
        episodes.reserve(list.size());
        for (const QJsonObject& o : list)
            episodes.append(episodeFrom(o, episodeWord));
        // Dropping empty seasons lets the screen take the first season and rely on it having
        // episodes.
        if (!episodes.isEmpty())
            out.seasons.append({key, episodes});
    }
    orderSeasons(out.seasons);
    return out;
}

void orderSeasons(SeriesSeasons& seasons)
{
    // Comparing integers puts "10" after "2", which a text comparison would reverse. "0" and a
    // non-numeric key both count as 0, so only the stable sort keeps them in arrival order.
    std::stable_sort(seasons.begin(), seasons.end(), [](const auto& a, const auto& b) {
        return integerOf(a.first).value_or(0) < integerOf(b.first).value_or(0);
    });
}

std::optional<QPair<QString, SeriesEpisode>> byNumbers(const SeriesSeasons& seasons, std::optional<int> season,
                                                       std::optional<int> episode)
{
    if (!season || !episode)
        return std::nullopt;
    for (const auto& [key, list] : seasons) {
        // Both sides are optionals and season is set here, so a key that is no integer never
        // matches. A matching season without the episode does not end the search: "1" can be
        // followed by "01".
        if (integerOf(key) != season)
            continue;
        for (const SeriesEpisode& e : list)
            if (integerOf(e.episodeNum) == episode)
                return QPair<QString, SeriesEpisode>{key, e};
    }
    return std::nullopt;
}

// Indexes the episodes by id, then walks the entries. The first match fixes the target, but the
// walk goes on because later entries can still add to entryForEpisode.
SeriesResume resumeTarget(const QList<Channel>& continueWatching, const SeriesSeasons& seasons,
                          const QString& seriesName, const std::optional<QString>& seriesLogo)
{
    QHash<QString, QPair<QString, SeriesEpisode>> byId;
    // An id that occurs twice keeps its first place in display order; empty ids are left out,
    // since they would all share the bare key "ep_".
    for (const auto& [key, list] : seasons)
        for (const SeriesEpisode& e : list)
            if (!e.id.isEmpty() && !byId.contains(QStringLiteral("ep_") + e.id))
                byId.insert(QStringLiteral("ep_") + e.id, {key, e});
    SeriesResume out;
    for (const Channel& entry : continueWatching) {
        std::optional<QPair<QString, SeriesEpisode>> match;
        if (auto it = byId.constFind(entry.id); it != byId.cend())
            match = *it;
        const auto identity = CwIdentity::fromChannel(entry);
        if (identity && identity->kind == CwKind::episode) {
            // This drops the entry even when its id matched above, so an equal episode id from
            // another series cannot become the target.
            if (!identity->isEpisodeOf(seriesName, seriesLogo))
                continue;
            if (!match && identity->episode) {
                // Say entry "x9" identifies season 2, episode 5, and that episode has id "77"
                // here: entryForEpisode gains 77 → x9, which later lets the progress be read under
                // "x9". The first entry found for an episode is kept.
                if (auto found = byNumbers(seasons, identity->season, identity->episode)) {
                    if (!out.entryForEpisode.contains(found->second.id))
                        out.entryForEpisode.insert(found->second.id, entry.id);
                    match = found;
                }
            }
        }
        if (match && !out.episode) {
            out.seasonKey = match->first;
            out.episode = match->second;
        }
    }
    return out;
}

std::optional<double> progressOf(const SeriesStoredProgress& stored)
{
    // The duration test also keeps the division below from dividing by zero. 30000 of 120000 gives
    // 0.25; 130000 of 120000 is clamped to 1.0.
    if (!stored.position || !stored.duration || *stored.duration < 1)
        return std::nullopt;
    return std::clamp(double(*stored.position) / double(*stored.duration), 0.0, 1.0);
}

Channel episodeChannel(const Channel& series, const SeriesEpisode& episode, const QString& seasonKey,
                       const QString& streamUrl)
{
    Channel c;
    // The screen's progress reads use this id form too; a change here would separate stored
    // positions from their episodes.
    c.id = QStringLiteral("ep_") + episode.id;
    c.name = series.name + QStringLiteral(" S") + seasonKey + QStringLiteral(" E") + episode.episodeNum
        + QStringLiteral(" \u00B7 ") + episode.title;
    c.streamUrl = streamUrl;
    c.logoUrl = episode.image.isEmpty() ? series.logoUrl : std::optional<QString>(episode.image);
    c.groupTitle = series.groupTitle;
    c.type = QStringLiteral("series");
    c.catchupDays = 0;
    return c;
}

QString episodeUrl(const XtreamCredentials& creds, const SeriesEpisode& episode)
{
    // The extension comes from the provider's answer: encoded like the other
    // segments, so it cannot add a query or a path to the URL.
    const QString ext = QString::fromLatin1(QUrl::toPercentEncoding(episode.extension.trimmed()));
    return XtreamClient::buildStreamUrl(creds.baseUrl, ext, creds.password, episode.id, QStringLiteral("episode"),
                                        creds.username);
}

// "03" is shown as 3 through the localised form; "?", the default of episodeFrom, becomes "E?".
QString epShort(const AppLocalizations& l, const QString& episodeNum)
{
    bool ok = false;
    const int n = episodeNum.toInt(&ok);
    return ok ? l.episodeShort(n) : QStringLiteral("E") + episodeNum;
}

// Follows the same choice as the screen's _resumeOrPlay: the resume target, else the first
// selected episode. Changing one without the other makes the button announce an episode it does
// not start.
QString primaryLabel(const AppLocalizations& l, const std::optional<QString>& resumeSeason,
                     const std::optional<SeriesEpisode>& resumeEpisode, const QList<SeriesEpisode>& selected)
{
    if (resumeSeason && resumeEpisode)
        return l.resumeWord() + QStringLiteral(" S") + *resumeSeason + QStringLiteral(" \u00B7 E") + resumeEpisode->episodeNum;
    if (selected.isEmpty())
        return l.playWord();
    return l.playWord() + QStringLiteral(" E") + selected.first().episodeNum;
}

QString categoryChip(const AppLocalizations& l, const QString& groupTitle)
{
    const QString t = groupTitle.trimmed().toUpper();
    return t.isEmpty() ? l.series() : t;
}

QString genreBadge(const QString& genre)
{
    if (genre.size() <= 26)
        return genre;
    // Starts at the full length, so a long genre without separators is returned whole. In "Science
    // Fiction / Adventure, Drama" (34 characters) the slash at 16 comes before the comma, leaving
    // "Science Fiction" after trimming.
    qsizetype cut = genre.size();
    for (QChar sep : {QLatin1Char('/'), QLatin1Char(',')}) {
        const qsizetype at = genre.indexOf(sep);
        if (at >= 0)
            cut = std::min(cut, at);
    }
    return genre.left(cut).trimmed();
}

QStringList badges(const AppLocalizations& l, const SeriesInfo& info)
{
    QStringList out;
    if (!info.rating.isEmpty())
        out.append(info.rating);
    if (!info.year.isEmpty())
        out.append(info.year);
    if (!info.genre.isEmpty())
        out.append(genreBadge(info.genre));
    // The count is appended unconditionally, so the list is never empty.
    const int n = int(info.seasons.size());
    out.append(QString::number(n) + QLatin1Char(' ') + (n == 1 ? l.season() : l.seasonsWord()));
    return out;
}

QString episodeRowTitle(const AppLocalizations& l, const SeriesEpisode& episode, const QString& seriesName)
{
    const DisplayParts parts = DisplayTitle::of(episode.title, QStringLiteral("series"), seriesName);
    const QString own = parts.episodeTitle.value_or(QString());
    if (!own.isEmpty())
        return epShort(l, episode.episodeNum) + QStringLiteral(" \u00B7 ") + own;
    return l.episodeWord() + QLatin1Char(' ') + episode.episodeNum;
}

// A year that is no integer, or an empty tmdb, leaves its field unset, so absent facts are not
// passed on as empty values.
FavExtras favExtras(const QString& year, const QString& tmdb)
{
    FavExtras x;
    x.year = integerOf(year);
    if (!tmdb.isEmpty())
        x.tmdb = tmdb;
    return x;
}

namespace {
struct KeyRow {
    Zone zone;
    MapKey key;
    KeyAct act;
};
// Keys missing from a zone's rows do nothing there (they are still handled).
constexpr std::array<KeyRow, 17> kKeyMap{{
    {Zone::back, MapKey::down, KeyAct::toActions},
    {Zone::back, MapKey::left, KeyAct::toActions},
    {Zone::back, MapKey::right, KeyAct::toActions},
    {Zone::back, MapKey::ok, KeyAct::close},
    {Zone::actions, MapKey::left, KeyAct::actionStep},
    {Zone::actions, MapKey::right, KeyAct::actionStep},
    {Zone::actions, MapKey::up, KeyAct::actionsUp},
    {Zone::actions, MapKey::down, KeyAct::actionsDown},
    {Zone::actions, MapKey::ok, KeyAct::activate},
    {Zone::seasons, MapKey::left, KeyAct::seasonStep},
    {Zone::seasons, MapKey::right, KeyAct::seasonStep},
    {Zone::seasons, MapKey::up, KeyAct::seasonsUp},
    {Zone::seasons, MapKey::down, KeyAct::seasonsDown},
    {Zone::seasons, MapKey::ok, KeyAct::selectSeason},
    {Zone::eps, MapKey::up, KeyAct::epUp},
    {Zone::eps, MapKey::down, KeyAct::epDown},
    {Zone::eps, MapKey::ok, KeyAct::playEpisode},
}};
} // namespace

// The first matching row wins, so a second row for the same zone and key would have no effect.
// Left in Zone::eps has no row and yields none.
KeyAct keyAct(Zone zone, MapKey key)
{
    for (const KeyRow& r : kKeyMap)
        if (r.zone == zone && r.key == key)
            return r.act;
    return KeyAct::none;
}

} // namespace series_detail
