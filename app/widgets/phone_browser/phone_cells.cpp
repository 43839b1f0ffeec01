/*
 * Computes column counts from pane widths and short display texts from item data. The functions
 * are independent and keep no state.
 */
#include "widgets/phone_browser/phone_cells.h"

#include "models/text_sanitizer.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

int phonePaneLiveColumns(double width)
{
    const double n = std::floor((width - 16) / 268);
    // A width of 600 gives 584 / 268, so 2 columns. std::clamp would let NaN through, and
    // converting NaN to int is undefined, so it is replaced first.
    return int(std::clamp(std::isnan(n) ? 1.0 : n, 1.0, 4.0));
}

int phonePanePosterColumns(double width)
{
    const double n = std::floor((width - 22) / 146);
    return int(std::clamp(std::isnan(n) ? 3.0 : n, 3.0, 5.0));
}

namespace phone_cells {

std::optional<QString> phoneQualityLabel(const QString& name)
{
    const QString up = name.toUpper();
    // The highest quality is tested first, so a name with both "4K" and "FHD" gets "4K".
    if (up.contains(QLatin1String("4K")) || up.contains(QLatin1String("2160")))
        return QStringLiteral("4K");
    if (up.contains(QLatin1String("FHD")) || up.contains(QLatin1String("1080")))
        return QStringLiteral("FHD");
    // The leading space keeps the "HD" inside a word such as "UHD" from matching.
    if (up.contains(QLatin1String(" HD")))
        return QStringLiteral("HD");
    if (up.contains(QLatin1String("RAW")))
        return QStringLiteral("RAW");
    return std::nullopt;
}

} // namespace phone_cells

PhoneCaptionText phoneCaption(const std::optional<QString>& year, const std::optional<QString>& quality,
                              const std::optional<QString>& tag)
{
    QStringList parts;
    if (year && !year->isEmpty())
        parts.append(*year);
    if (quality && !quality->isEmpty())
        parts.append(*quality);
    PhoneCaptionText out;
    out.lead = parts.join(QStringLiteral(" · "));
    if (tag && !tag->isEmpty())
        out.tag = out.lead.isEmpty() ? *tag : QStringLiteral(" · ") + *tag;
    return out;
}

QString phoneInitial(const QString& rawName)
{
    // Trimming follows cleaning, so a space left at the front is not taken as the initial.
    const QString clean = TextSanitizer::clean(rawName).trimmed();
    if (clean.isEmpty())
        return QStringLiteral("?");
    return clean.left(1).toUpper();
}
