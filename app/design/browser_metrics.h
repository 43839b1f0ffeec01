#pragma once

// Sizes and small texts of the browser's columns, rows and cells.

#include <QString>

namespace browser_metrics {

inline constexpr double kCategoryPanelWidth = 210;
inline constexpr double kCategoryRowHeight = 44;
inline constexpr double kCategoryRowExtent = 45; // a row and a 1 px gap
inline constexpr double kChannelRowExtent = 62;  // a 60 px row and 2 px below
inline constexpr double kChannelRowHeight = 60;
inline constexpr double kLogoSize = 38;
inline constexpr double kGridCellTarget = 168;
inline constexpr double kGridSpacing = 12;
inline constexpr double kGridAspect = 0.6;      // width : height
inline constexpr int kGridMinColumns = 2;
inline constexpr int kGridMaxColumns = 8;
inline constexpr double kHeaderHeight = 38;

// The preview pane's width: 40 % of the window width clamped to 380..560
// when the shortest side is at least 600, else the width − 430 clamped to
// 340..520.
double previewWidth(double windowWidth, double windowHeight);

// floor(width / 168) clamped to 2..8.
int gridColumns(double availableWidth);
// One grid row's extent: the cell height plus the spacing.
double gridRowExtent(double availableWidth, int columns);
// The cell width of a grid with `columns` columns.
double gridCellWidth(double availableWidth, int columns);

// The quality badge read from a title: "4K" (4K or 2160), "FHD" (FHD or
// 1080), "HD" (" HD"), "RAW", else empty. Letter case is ignored.
QString qualityBadge(const QString& name);

// The fallback letter of a logo: the first character of the trimmed name,
// upper-cased; "?" for a blank name.
QString logoLetter(const QString& name);
// The fallback letter of a poster: the same over the display title of the
// cleaned name for the kind ("movie" or "series").
QString posterLetter(const QString& name, const QString& kind);

// Only http and https pictures are ever fetched; every other scheme (and
// a blank text) gives an empty URL, which shows the letter fallback.
QString fetchablePictureUrl(const QString& url);

} // namespace browser_metrics
