/*
 * Computes growing, jittered retry waits from the number of waits handed out since the last reset.
 */
#include "services/cloudsync/cloudsync_backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

Backoff::Backoff(std::function<double()> random, std::chrono::milliseconds base, std::chrono::milliseconds cap)
    : _random(random ? std::move(random) : std::function<double()>([] { return QRandomGenerator::global()->generateDouble(); })),
      _base(base), _cap(cap)
{
}

std::chrono::milliseconds Backoff::next(std::optional<std::chrono::milliseconds> floor)
{
    // Bounds the exponent. With the defaults the waits before jitter are 30, 60, 120, 240 and 480
    // s, then 600 s.
    const int e = std::min(_attempts, 20);
    // The cap applies before the jitter.
    const double d = std::min(double(_base.count()) * std::pow(2.0, e), double(_cap.count()));
    const double u = _random();
    // A draw of 0 gives 80 % and 0.5 the exact value.
    const auto wait = std::chrono::milliseconds(std::llround(d * (1.0 + 0.2 * (2.0 * u - 1.0))));
    ++_attempts;
    if (floor && wait < *floor)
        return *floor;
    return wait;
}
