#pragma once

#include <QString>

#include <optional>

// The parts of an episode name: "Show - S1 E2 - Pilot".
struct CwEpisodeParts {
    QString seriesName;
    int season = 0;
    std::optional<int> episode; // absent for an "E?" marker
    QString episodeTitle;       // may be empty
    bool operator==(const CwEpisodeParts&) const = default;
};

// The continue-watching identity of a title.
class CwIdentity {
public:
    // Reads "Name S1 E2 …" (capital S and E) or, in any case, "Name S1 E? …".
    static std::optional<CwEpisodeParts> parseEpisode(const QString& title);
};
