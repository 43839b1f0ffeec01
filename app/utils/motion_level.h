#pragma once

// The three levels of motion the interface runs at, and the ease-out curve
// that the page transitions share with the motion policy.

#include <algorithm>

enum class MotionLevel { off, reduced, full };

namespace motion {
// 1 − (1 − t)³ over t clamped to 0..1.
inline double easeOutCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}
} // namespace motion
