/*
 * Does the arithmetic of a scrub and of the bar's layout. The first step or drag fixes the origin,
 * later ones move the target, and commit() hands the target out and clears it. Time comes in from
 * the caller, so the model runs no timer. The geometry maps times to x and back over the same
 * inset track.
 */
#include "widgets/player_controls/seek_scrub.h"

#include <QHash>

#include <algorithm>
#include <cmath>

size_t qHash(const SeekBarFrame& f, size_t seed)
{
    // Hashing has_value() as well keeps no target apart from a target of 0.
    return qHashMulti(seed, f.positionMs, f.durationMs, f.bufferedMs, f.targetMs.has_value(), f.targetMs.value_or(0),
                      f.originMs, f.scrubbing);
}

qint64 SeekScrubPolicy::quantumMs(qint64 durationMs, qint64 heldMs)
{
    const bool longTitle = durationMs >= 600'000;
    if (heldMs < 1000)
        return longTitle ? 5000 : 2000;
    if (heldMs < 2500)
        return longTitle ? 10'000 : 5000;
    if (heldMs < 4500)
        return longTitle ? 30'000 : 10'000;
    if (!longTitle)
        return 30'000;
    // One percent of the film: 72000 for two hours, 108000 for three, capped at 180000 from five
    // hours on.
    if (durationMs >= 7'200'000)
        return std::clamp<qint64>(durationMs / 100, 60'000, 180'000);
    return 60'000;
}

void SeekScrubModel::step(int direction, qint64 durationMs, qint64 nowMs, qint64 positionMs, bool repeat)
{
    if ((direction != -1 && direction != 1) || durationMs < 1)
        return;
    // Later positions are ignored, so the origin stays put while playback runs on.
    if (!_target) {
        _origin = std::clamp<qint64>(positionMs, 0, durationMs);
        _target = _origin;
    }
    if (!repeat) {
        _direction = direction;
        _holdStart.reset();
        _lastTick = nowMs;
        _carry = 0;
        _target = std::clamp<qint64>(*_target + direction * (durationMs >= 180'000 ? 5000 : 2000), 0, durationMs);
        return;
    }
    const qint64 since = nowMs - _lastTick;
    // A turn or a long gap restarts the hold at the slowest speed, and this event moves nothing.
    // The gap counts only once a hold runs, because the first repeat may come late after the
    // press.
    if (direction != _direction || (_holdStart && (since > kHoldGapMs || since < 0))) {
        _direction = direction;
        _holdStart = nowMs;
        _lastTick = nowMs;
        _carry = 0;
        return;
    }
    // Caps the time one event may add. Press at 0, first repeat at 500: 150 counts, which is one
    // quantum of 125 with 25 carried over.
    const qint64 elapsed = std::clamp<qint64>(since, 0, kMaxTickMs);
    if (!_holdStart)
        _holdStart = nowMs;
    _lastTick = nowMs;
    _carry += elapsed;
    if (_carry < kRepeatQuantumMs)
        return;
    const qint64 n = _carry / kRepeatQuantumMs;
    _carry %= kRepeatQuantumMs;
    _target = std::clamp<qint64>(*_target + direction * n * SeekScrubPolicy::quantumMs(durationMs, nowMs - *_holdStart), 0,
                                 durationMs);
}

void SeekScrubModel::setAbsolute(qint64 targetMs, qint64 durationMs, qint64 positionMs)
{
    if (durationMs < 1)
        return;
    if (!_target)
        _origin = std::clamp<qint64>(positionMs, 0, durationMs);
    // Direction 0 matches no key, so a repeat after a drag begins a new hold.
    _direction = 0;
    _holdStart.reset();
    _carry = 0;
    _target = std::clamp<qint64>(targetMs, 0, durationMs);
}

std::optional<qint64> SeekScrubModel::commit()
{
    // Copied before clear() resets it. From origin 60000, a target of 60999 gives none and 61000
    // is returned.
    const std::optional<qint64> target = _target;
    const qint64 origin = _origin;
    clear();
    if (!target || std::llabs(*target - origin) < kMinSeekMs)
        return std::nullopt;
    return target;
}

bool SeekScrubModel::release()
{
    const bool held = _holdStart.has_value();
    _holdStart.reset();
    _direction = 0;
    _carry = 0;
    return held;
}

void SeekScrubModel::clear()
{
    _target.reset();
    _direction = 0;
    _holdStart.reset();
    _carry = 0;
}

double SeekBarGeometry::xOf(qint64 ms, qint64 durationMs, double width, double inset)
{
    // Also avoids a division by zero. With width 1000 and inset 10, 30 s of 120 s lies at 10 +
    // 0.25 * 980 = 255.
    if (durationMs < 1 || width <= 2 * inset)
        return inset;
    return inset + std::clamp(double(ms) / double(durationMs), 0.0, 1.0) * (width - 2 * inset);
}

SeekBarSegments SeekBarGeometry::segments(const SeekBarFrame& f, const PlayerMetrics& metrics, double width)
{
    const double r = metrics.thumbScrub / 2;
    const double posX = xOf(f.positionMs, f.durationMs, width, r);
    SeekBarSegments s;
    s.thumbX = f.scrubbing && f.targetMs ? xOf(*f.targetMs, f.durationMs, width, r) : posX;
    s.playedEnd = s.rangeStart = std::min(s.thumbX, posX);
    s.rangeEnd = f.scrubbing ? std::max(s.thumbX, posX) : s.playedEnd;
    if (f.positionMs < f.bufferedMs) {
        // Keeps the buffered end at least 4 past thumb and position, but within the track.
        const double lead = std::max(s.thumbX, posX) + 4;
        s.bufferedEnd = std::min(std::max(xOf(f.bufferedMs, f.durationMs, width, r), lead), width - r);
    }
    if (f.scrubbing)
        s.ghostX = posX;
    return s;
}

qint64 SeekBarGeometry::msAt(qint64 durationMs, double x, double width, double inset)
{
    if (durationMs <= 0 || width <= 2 * inset)
        return 0;
    const double fraction = (x - inset) / (width - 2 * inset);
    // NaN passes through clamp unchanged, and rounding it has no defined result.
    if (std::isnan(fraction))
        return 0;
    return qint64(std::llround(std::clamp(fraction, 0.0, 1.0) * double(durationMs)));
}
