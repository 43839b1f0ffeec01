#pragma once

// The rules of the series page that need no window: the provider
// credentials of the device record, reading a "get_series_info" answer into
// seasons of episodes, the season order, the continue-watching target and
// the progress of a season, the episode's playable item, the texts and the
// key map. The screen's state (series_detail_screen.h) runs them.

#include "models/auth_status.h"
#include "models/channel.h"
#include "services/cloudsync/fav_ident.h"
#include "services/xtream_client.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// One episode of the provider's answer; every field is text.
struct SeriesEpisode {
    QString id;
    QString title;
    QString episodeNum;
    QString extension;
    QString duration;
    QString plot;
    QString image;
    bool operator==(const SeriesEpisode&) const = default;
};

// Season key → its episodes, in display order.
using SeriesSeasons = QList<QPair<QString, QList<SeriesEpisode>>>;

// The series facts of the answer's "info" object and its seasons.
struct SeriesInfo {
    QString plot, cast, genre, year, tmdb, rating, backdrop;
    SeriesSeasons seasons;
};

// The continue-watching target of a series and the entries found by
// identity alone (episode id → entry id).
struct SeriesResume {
    std::optional<QString> seasonKey;
    std::optional<SeriesEpisode> episode;
    QHash<QString, QString> entryForEpisode;
};

// A stored position and duration (milliseconds), each possibly absent.
struct SeriesStoredProgress {
    std::optional<qint64> position;
    std::optional<qint64> duration;
};

namespace series_detail {

// The provider login of the device record: its Xtream URL verbatim with the
// Xtream user name and password, else the playlist URL's scheme and host
// (with the port unless 80 or 443) and its "username" and "password" query
// values. Empty fields when there is no record or the URL does not parse.
XtreamCredentials extractCreds(const std::optional<AuthStatus>& record);

// The text of a present value (numbers without a fraction as integers);
// none for an absent or null one.
std::optional<QString> valueText(const QJsonValue& v);

SeriesEpisode episodeFrom(const QJsonObject& episode, const QString& episodeWord);

// The facts and the ordered, non-empty seasons of an answer. `seriesLogo`
// is the backdrop when the answer names neither a backdrop nor a cover.
SeriesInfo readAnswer(const QJsonObject& answer, const QString& episodeWord, const std::optional<QString>& seriesLogo);

// By the integer value of the key (a key that is no integer counts as 0);
// equal values keep their order.
void orderSeasons(SeriesSeasons& seasons);

// The first episode numbered `episode` in the first season whose key reads
// as `season`, walking the seasons in display order; with its season key.
std::optional<QPair<QString, SeriesEpisode>> byNumbers(const SeriesSeasons& seasons, std::optional<int> season,
                                                       std::optional<int> episode);

// The resume target over the continue-watching list (newest first): an
// entry whose id is "ep_" + one of the episodes, or whose identity names an
// episode of this series by its numbers. An entry whose identity names
// another series never matches.
SeriesResume resumeTarget(const QList<Channel>& continueWatching, const SeriesSeasons& seasons,
                          const QString& seriesName, const std::optional<QString>& seriesLogo);

// Position over duration clamped to 0..1; none when either is missing or
// the duration is below 1 ms.
std::optional<double> progressOf(const SeriesStoredProgress& stored);

// The playable item of an episode: id "ep_" + episode id, name "<series>
// S<season> E<number> · <title>", type "series".
Channel episodeChannel(const Channel& series, const SeriesEpisode& episode, const QString& seasonKey,
                       const QString& streamUrl);
// The episode's stream URL under the provider login.
QString episodeUrl(const XtreamCredentials& creds, const SeriesEpisode& episode);

// ---- texts ----
// "E<n>" through the localised short form when the number is an integer,
// else "E" + the number verbatim.
QString epShort(const AppLocalizations& l, const QString& episodeNum);
QString primaryLabel(const AppLocalizations& l, const std::optional<QString>& resumeSeason,
                     const std::optional<SeriesEpisode>& resumeEpisode, const QList<SeriesEpisode>& selected);
QString categoryChip(const AppLocalizations& l, const QString& groupTitle);
// Rating, year, genre (cut at its first "/" or "," when over 26
// characters) and the season count, the non-empty ones in that order.
QStringList badges(const AppLocalizations& l, const SeriesInfo& info);
QString genreBadge(const QString& genre);
QString episodeRowTitle(const AppLocalizations& l, const SeriesEpisode& episode, const QString& seriesName);
FavExtras favExtras(const QString& year, const QString& tmdb);

// ---- keys ----
enum class Zone { back = 0, actions = 1, seasons = 2, eps = 3 };

// What a key does in a zone of the content view.
enum class KeyAct {
    none,
    toActions,
    close,
    actionStep,    // Left / Right in the action row
    actionsUp,     // to the back button, list to the top
    actionsDown,   // to the seasons, or the episodes without a season row
    activate,      // the focused action
    seasonStep,    // Left / Right in the season row
    seasonsUp,     // to the actions, list to the top
    seasonsDown,   // to the episodes
    selectSeason,  // the focused pill's season
    epUp,
    epDown,
    playEpisode,
};

// The remote's keys as the map knows them: the arrows and OK.
enum class MapKey { up, down, left, right, ok, other };

// The content view's key map, one row per zone and key.
KeyAct keyAct(Zone zone, MapKey key);

} // namespace series_detail
