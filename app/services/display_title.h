#pragma once

#include "services/title_split.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// A raw provider name split into what rows and headers show.
struct DisplayParts {
    QString name;                        // never absent; empty only for a blank input
    std::optional<QString> episodeTitle; // the episode's own title
    std::optional<QString> episodeLabel; // "S2 E5" or "S2"
    std::optional<QString> year;         // four digits split off the end
    std::optional<QString> qualifier;    // two-letter code split off the end
    std::optional<QString> tag;          // provider tags peeled off the front

    // name · label · episode title (absent and empty parts skipped).
    QString line() const;
    // "Name (2019)" for a title with a year and no episode label; else `line`.
    QString lineWithYear() const;
    // `lineWithYear` as a view of that direction reads it: each part
    // isolated, so a Latin name keeps its place before an Arabic season
    // label and the line still reads from the interface's side.
    QString readingLine(bool rightToLeft) const;
    PhoneTitleParts toPhoneParts() const;
    bool operator==(const DisplayParts&) const = default;

private:
    // name, label, episode title: those present and not empty.
    QStringList lineParts() const;
};

enum class DisplayKind { live, movie, series, episode };

// Display titles of films, series, episodes and channels.
class DisplayTitle {
public:
    using SeasonEpisodeLabel = std::function<QString(int season, int episode)>;

    static DisplayKind kindOf(QStringView kind);
    // `kind` is the catalogue type ("live", "radio", "movie", "series",
    // "episode"; anything else counts as a movie). `seriesName` is the parent
    // series' name when `raw` is an episode's own title. Never fails.
    static DisplayParts of(const QString& raw, const QString& kind, const std::optional<QString>& seriesName = {},
                           const SeasonEpisodeLabel& seasonEpisode = {});
    // The display name, memoised (UI thread only).
    static QString title(const QString& raw, const QString& kind);

    static qsizetype _memoSize();
};
