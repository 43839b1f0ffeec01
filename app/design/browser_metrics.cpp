/*
 * Computes the browser's pane and grid sizes and derives badges, fallback letters and picture URLs
 * from raw text. All functions are pure; a grid takes its column count from gridColumns() and
 * passes it to the cell and row functions with the same width.
 */
#include "design/browser_metrics.h"

#include "services/display_title.h"
#include "models/text_sanitizer.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace browser_metrics {

double previewWidth(double windowWidth, double windowHeight)
{
    // A 1280 x 720 window gets 512; an 800 x 500 one gets 370.
    if (std::min(windowWidth, windowHeight) >= 600)
        return std::clamp(windowWidth * 0.4, 380.0, 560.0);
    return std::clamp(windowWidth - 430, 340.0, 520.0);
}

int gridColumns(double availableWidth)
{
    // A width of 1000 gives 5.95, so 5 columns. Negative widths count as 0 and end at the minimum.
    const double raw = std::floor(std::max(0.0, availableWidth) / kGridCellTarget);
    return std::clamp(int(raw), kGridMinColumns, kGridMaxColumns);
}

double gridCellWidth(double availableWidth, int columns)
{
    // Keeps the division below from meeting zero columns.
    columns = std::max(1, columns);
    // Spacing is also taken at both outer edges, hence one more gap than columns: 5 columns in
    // 1000 leave (1000 - 72) / 5 = 185.6.
    return std::max(0.0, (availableWidth - (columns + 1) * kGridSpacing) / columns);
}

double gridRowExtent(double availableWidth, int columns)
{
    return gridCellWidth(availableWidth, columns) / kGridAspect + kGridSpacing;
}

// The order decides when a title carries several marks: "Movie 4K HD" gives "4K".
QString qualityBadge(const QString& name)
{
    const QString up = name.toUpper();
    if (up.contains(QLatin1String("4K")) || up.contains(QLatin1String("2160")))
        return QStringLiteral("4K");
    if (up.contains(QLatin1String("FHD")) || up.contains(QLatin1String("1080")))
        return QStringLiteral("FHD");
    // The leading space keeps "UHD" from matching, and also a title that starts with "HD".
    if (up.contains(QLatin1String(" HD")))
        return QStringLiteral("HD");
    if (up.contains(QLatin1String("RAW")))
        return QStringLiteral("RAW");
    return {};
}

namespace {
QString firstLetter(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two code units.
    const qsizetype n = t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1;
    return t.left(n).toUpper();
}
} // namespace

QString logoLetter(const QString& name) { return firstLetter(name); }

QString posterLetter(const QString& name, const QString& kind)
{
    return firstLetter(DisplayTitle::title(TextSanitizer::clean(name), kind));
}

QString fetchablePictureUrl(const QString& url)
{
    const QString t = url.trimmed();
    if (t.isEmpty())
        return {};
    const QUrl u(t);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty())
        return {};
    // Returns the trimmed text itself, not QUrl's rewritten form.
    return t;
}

} // namespace browser_metrics
