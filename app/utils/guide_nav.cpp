#include "utils/guide_nav.h"

#include <QDateTime>

using namespace guidenav;

namespace {
QDateTime local(qint64 t, const QTimeZone& zone) { return QDateTime::fromMSecsSinceEpoch(t, zone); }
} // namespace

qint64 guideFloor30(qint64 t, const QTimeZone& zone)
{
    const qint64 offset = qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(t, Qt::UTC))) * 1000;
    const qint64 c = t + offset;
    qint64 m = c % kStepMs;
    if (m < 0)
        m += kStepMs;
    return t - m;
}

qint64 guideMinStart(qint64 now, const QTimeZone& zone) { return guideFloor30(now - kBackMs, zone); }
qint64 guideMaxStart(qint64 now, const QTimeZone& zone) { return guideFloor30(now + kAheadMs, zone); }

qint64 guideClampViewStart(qint64 start, qint64 now, const QTimeZone& zone)
{
    const qint64 lo = guideMinStart(now, zone), hi = guideMaxStart(now, zone);
    return start < lo ? lo : start > hi ? hi : start;
}

qint64 guideStartMs(const EpgEntry& p) { return p.start.toMSecsSinceEpoch(); }
qint64 guideStopMs(const EpgEntry& p) { return p.stop.toMSecsSinceEpoch(); }

bool _usable(const EpgEntry& p) { return guideStartMs(p) < guideStopMs(p); }

qint64 _overlapMs(const EpgEntry& p, qint64 s, qint64 e)
{
    return std::min(guideStopMs(p), e) - std::max(guideStartMs(p), s);
}

bool guideProgPaintable(const EpgEntry& p, qint64 s, qint64 e) { return _usable(p) && _overlapMs(p, s, e) > 0; }

bool guideProgVisible(const EpgEntry& p, qint64 s, qint64 e)
{
    return _usable(p) && _overlapMs(p, s, e) >= std::min(guideStopMs(p) - guideStartMs(p), kVisibleMs);
}

int guideProgCovering(const EpgSchedule& P, qint64 t)
{
    int after = -1, last = -1;
    for (int i = 0; i < P.size(); ++i) {
        const EpgEntry& p = P[i];
        if (!_usable(p))
            continue;
        const qint64 start = guideStartMs(p), stop = guideStopMs(p);
        if (start <= t && t < stop)
            return i;
        if (after < 0 && t < stop)
            after = i;
        last = i;
    }
    return after >= 0 ? after : last;
}

bool guideProgShadowed(const EpgSchedule& P, int k, qint64 s, qint64 e)
{
    qint64 c = s;
    for (int i = 0; i < P.size(); ++i) {
        const qint64 start = guideStartMs(P[i]), stop = guideStopMs(P[i]);
        if (start >= e)
            return true;
        if (stop <= s || stop <= start) {
            if (i == k)
                return true;
            continue;
        }
        const qint64 from = std::max(start, c), to = std::min(stop, e);
        if (to <= from) {
            if (i == k)
                return true;
            continue;
        }
        if (i == k)
            return false;
        c = to;
    }
    return true;
}

int guideProgCoveringVisible(const EpgSchedule& P, qint64 t, qint64 s, qint64 e)
{
    const int d = guideProgCovering(P, t);
    if (d < 0)
        return -1;
    auto good = [&](int i) { return guideProgPaintable(P[i], s, e) && !guideProgShadowed(P, i, s, e); };
    if (good(d))
        return d;
    for (int k = 1; k < P.size(); ++k) {
        if (d + k < P.size() && good(d + k))
            return d + k;
        if (d - k >= 0 && good(d - k))
            return d - k;
    }
    return d;
}

int guideStepProg(const EpgSchedule& P, int from, int step)
{
    for (int i = from + step; i >= 0 && i < P.size(); i += step)
        if (_usable(P[i]))
            return i;
    return -1;
}

double guideElapsedFraction(const EpgEntry& p, qint64 now)
{
    const qint64 start = guideStartMs(p), stop = guideStopMs(p);
    if (start >= stop)
        return 0.0;
    return std::clamp(double(now - start) / double(stop - start), 0.0, 1.0);
}

QString guideHm(qint64 t, const QTimeZone& zone)
{
    const QTime tm = local(t, zone).time();
    return QStringLiteral("%1:%2").arg(tm.hour(), 2, 10, QLatin1Char('0')).arg(tm.minute(), 2, 10, QLatin1Char('0'));
}

int guideDayOffset(qint64 t, qint64 reference, const QTimeZone& zone)
{
    return int(local(reference, zone).date().daysTo(local(t, zone).date()));
}
