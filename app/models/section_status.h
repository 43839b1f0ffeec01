#pragma once

#include <QString>

#include <optional>

// The catalogue sections the loader fills, in load order. Their keys are
// the section keys of the stores.
enum class CatalogSection { live, movies, series };

inline QString catalogSectionKey(CatalogSection s)
{
    switch (s) {
    case CatalogSection::live: return QStringLiteral("live");
    case CatalogSection::movies: return QStringLiteral("movies");
    case CatalogSection::series: return QStringLiteral("series");
    }
    return QStringLiteral("live");
}

inline std::optional<CatalogSection> catalogSectionFromKey(const QString& key)
{
    if (key == QLatin1String("live")) return CatalogSection::live;
    if (key == QLatin1String("movies")) return CatalogSection::movies;
    if (key == QLatin1String("series")) return CatalogSection::series;
    return std::nullopt;
}

// The load state of one section, as every screen reads it. A value.
struct SectionStatus {
    bool hasData = false;
    int count = 0;
    bool loading = false;
    // "idle", "checking", "categories", "downloading", "preparing",
    // "saving", "error" or "cancelled".
    QString stage = QStringLiteral("idle");
    qint64 received = 0;
    qint64 total = -1;                 // -1 when the size is not given
    std::optional<double> fraction;    // 0..1
    std::optional<qint64> lastSync;    // ms since the epoch; none before the first sync
    std::optional<QString> errorCode;  // short code of the last failure
    // Loaded from the provider this run, even when it came back empty (a
    // playlist file without movies): asked again only with a refresh.
    bool loaded = false;

    bool operator==(const SectionStatus&) const = default;
};
