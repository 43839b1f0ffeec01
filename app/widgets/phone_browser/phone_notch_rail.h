#pragma once

// The section rail beside a display cut-out in landscape: four buttons,
// two above the middle of the edge and two below it.

#include <QString>
#include <QVector>

#include <optional>

enum class PhoneRailTarget { live, movies, series, library };
enum class NotchRailSide { left, right };

// "live", "movies", "series", "library" (the rail buttons' keys end so).
QString phoneRailTargetName(PhoneRailTarget t);
std::optional<PhoneRailTarget> phoneRailTargetFromName(const QString& name);

// The vertical centres of the four buttons of a rail `height` high that
// keeps `inset` free at the top and the bottom.
QVector<double> phoneNotchRailCenters(double height, double inset);
