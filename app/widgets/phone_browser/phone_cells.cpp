#include "widgets/phone_browser/phone_cells.h"

namespace phone_cells {

std::optional<QString> phoneQualityLabel(const QString& name)
{
    const QString up = name.toUpper();
    if (up.contains(QLatin1String("4K")) || up.contains(QLatin1String("2160")))
        return QStringLiteral("4K");
    if (up.contains(QLatin1String("FHD")) || up.contains(QLatin1String("1080")))
        return QStringLiteral("FHD");
    if (up.contains(QLatin1String(" HD")))
        return QStringLiteral("HD");
    if (up.contains(QLatin1String("RAW")))
        return QStringLiteral("RAW");
    return std::nullopt;
}

} // namespace phone_cells
