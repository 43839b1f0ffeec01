/*
 * Turns second or millisecond counts into clock texts. The millisecond forms truncate to whole
 * seconds first, and the hour field appears only when it is not zero.
 */
#include "utils/playback_format.h"

#include <cstdlib>

namespace {
QString two(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}

QString PlaybackFormat::clock(qint64 seconds)
{
    const qint64 s = seconds < 0 ? 0 : seconds;
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    if (h == 0)
        return two(m) + u':' + two(sec);
    return QString::number(h) + u':' + two(m) + u':' + two(sec);
}

QString PlaybackFormat::progress(qint64 positionMs, qint64 durationMs)
{
    return clockMs(positionMs) + QStringLiteral(" / ") + clockMs(durationMs);
}

QString PlaybackFormat::signedClockMs(qint64 ms)
{
    const qint64 magnitude = ms < 0 ? -ms : ms;
    if (magnitude < 1000)
        return {};
    // The leading minutes stay unpadded here, unlike in clock: 75000 ms gives s = 75, m = 1 and
    // sec = 15, so "+1:15".
    const qint64 s = magnitude / 1000;
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    const QChar sign = ms < 0 ? u'-' : u'+';
    if (h == 0)
        return sign + QString::number(m) + u':' + two(sec);
    return sign + QString::number(h) + u':' + two(m) + u':' + two(sec);
}
