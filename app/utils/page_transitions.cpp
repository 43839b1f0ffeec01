#include "utils/page_transitions.h"

namespace PageTransitions {

RouteTransition fadeSlideRoute(bool isPlayerScreen)
{
    RouteTransition t;
    t.forceLeftToRight = isPlayerScreen;
    return t;
}

RouteTransition olvoRoute(bool systemRemovesAnimations, bool calm)
{
    if (systemRemovesAnimations || calm)
        return fadeSlideRoute();
    return RouteTransition{RouteTransition::FadeSlide, 200, 120, false};
}

int snapRouteDuration(MotionLevel staticLevel)
{
    return staticLevel == MotionLevel::full ? 120 : 0;
}

RouteTransition snapRoute(MotionLevel staticLevel)
{
    const int ms = snapRouteDuration(staticLevel);
    if (ms == 0)
        return fadeSlideRoute();
    return RouteTransition{RouteTransition::Fade, ms, ms, false};
}

Frame olvoTransitionAt(double v)
{
    const double e = motion::easeOutCubic(v);
    return Frame{e, (1.0 - e) * 0.02};
}

}
