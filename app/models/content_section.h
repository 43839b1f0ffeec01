#pragma once

#include "models/section_status.h"

#include <QString>

#include <optional>

// The browsable catalogue sections, in this order. Screens route by it;
// radios come with the live section's load.
enum class ContentSection { live = 0, movies = 1, series = 2, radios = 3 };

namespace content_section {

// The catalogue section whose load feeds the section.
inline CatalogSection loaderSection(ContentSection s)
{
    switch (s) {
    case ContentSection::movies: return CatalogSection::movies;
    case ContentSection::series: return CatalogSection::series;
    default: return CatalogSection::live;
    }
}

inline bool isVod(ContentSection s) { return s == ContentSection::movies || s == ContentSection::series; }

// "ContentSection.live", "ContentSection.movies", ...
inline QString text(ContentSection s)
{
    switch (s) {
    case ContentSection::movies: return QStringLiteral("ContentSection.movies");
    case ContentSection::series: return QStringLiteral("ContentSection.series");
    case ContentSection::radios: return QStringLiteral("ContentSection.radios");
    default: return QStringLiteral("ContentSection.live");
    }
}

// The localisation key of the section's title.
inline QString titleKey(ContentSection s)
{
    switch (s) {
    case ContentSection::movies: return QStringLiteral("movies");
    case ContentSection::series: return QStringLiteral("series");
    case ContentSection::radios: return QStringLiteral("radios");
    default: return QStringLiteral("liveTv");
    }
}

// The database section of a stored section ("movies", "series"); none for
// live and radios, which are held in memory.
inline std::optional<QString> databaseSection(ContentSection s)
{
    if (s == ContentSection::movies)
        return QStringLiteral("movies");
    if (s == ContentSection::series)
        return QStringLiteral("series");
    return std::nullopt;
}

// The section of an index (0..3); none outside.
inline std::optional<ContentSection> fromIndex(int i)
{
    if (i < 0 || i > 3)
        return std::nullopt;
    return static_cast<ContentSection>(i);
}

} // namespace content_section
