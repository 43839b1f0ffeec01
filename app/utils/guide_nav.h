#pragma once

#include "models/epg_entry.h"

#include <QString>
#include <QTimeZone>

// Time and cell rules of the guide grid, shared by its navigation and its
// row layout so that what navigation selects is what a row paints. Times are
// milliseconds since the epoch; a programme index of -1 means none. Every
// local-time rule takes the zone (the device's by default).
namespace guidenav {
inline constexpr qint64 kStepMs = 1'800'000;
inline constexpr qint64 kBackMs = 3'600'000;
inline constexpr qint64 kAheadMs = 43'200'000;
inline constexpr qint64 kVisibleMs = 900'000;
} // namespace guidenav

qint64 guideFloor30(qint64 t, const QTimeZone& zone = QTimeZone::systemTimeZone());
qint64 guideMinStart(qint64 now, const QTimeZone& zone = QTimeZone::systemTimeZone());
qint64 guideMaxStart(qint64 now, const QTimeZone& zone = QTimeZone::systemTimeZone());
qint64 guideClampViewStart(qint64 start, qint64 now, const QTimeZone& zone = QTimeZone::systemTimeZone());

qint64 guideStartMs(const EpgEntry& p);
qint64 guideStopMs(const EpgEntry& p);
bool _usable(const EpgEntry& p);
qint64 _overlapMs(const EpgEntry& p, qint64 viewStart, qint64 viewEnd);

int guideProgCovering(const EpgSchedule& programmes, qint64 t);
int guideProgCoveringVisible(const EpgSchedule& programmes, qint64 t, qint64 viewStart, qint64 viewEnd);
bool guideProgShadowed(const EpgSchedule& programmes, int index, qint64 viewStart, qint64 viewEnd);
bool guideProgPaintable(const EpgEntry& p, qint64 viewStart, qint64 viewEnd);
bool guideProgVisible(const EpgEntry& p, qint64 viewStart, qint64 viewEnd);
int guideStepProg(const EpgSchedule& programmes, int from, int step);
double guideElapsedFraction(const EpgEntry& p, qint64 now);
QString guideHm(qint64 t, const QTimeZone& zone = QTimeZone::systemTimeZone());
int guideDayOffset(qint64 t, qint64 reference, const QTimeZone& zone = QTimeZone::systemTimeZone());
