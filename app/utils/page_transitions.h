#pragma once

// The page routes screens push: instant, the product's fade-and-slide, and
// the short fade. Durations are fixed when a route is made.

#include "utils/motion_level.h"

struct RouteTransition {
    enum Style { Instant, FadeSlide, Fade };
    Style style = Instant;
    int pushMs = 0;
    int popMs = 0;
    bool forceLeftToRight = false;
    bool operator==(const RouteTransition&) const = default;
};

namespace PageTransitions {
// `fadeSlideRoute`: instant; the player screen is always laid out left to right.
RouteTransition fadeSlideRoute(bool isPlayerScreen = false);
// `olvoRoute`: 200 ms in, 120 ms out, unless animations are removed or the device is calm.
RouteTransition olvoRoute(bool systemRemovesAnimations, bool calm);
// `snapRouteDuration`: 120 ms at full motion, else 0.
int snapRouteDuration(MotionLevel staticLevel);
RouteTransition snapRoute(MotionLevel staticLevel);

// The look of an olvo route at animation value v (0..1): opacity and the
// downward shift as a fraction of the page's height.
struct Frame {
    double opacity;
    double shiftFraction;
};
Frame olvoTransitionAt(double v);
}
