/*
 * Passes a navigator's pushes and pops on to subscribed screens, telling each whether its own
 * route moved or the one above it did.
 */
#include "navigation/app_route_observer.h"

#include <algorithm>

AppRouteObserver& appRouteObserver()
{
    static AppRouteObserver* o = new AppRouteObserver();
    return *o;
}

void AppRouteObserver::subscribe(RouteAware* aware, Route* route)
{
    for (const Entry& e : _entries)
        if (e.aware == aware && e.route == route)
            return;
    _entries.push_back({aware, route});
}

void AppRouteObserver::unsubscribe(RouteAware* aware)
{
    // Drops the screen's entries for all routes at once.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [aware](const Entry& e) { return e.aware == aware; }),
                   _entries.end());
}

void AppRouteObserver::didPush(Route* route, Route* previous)
{
    // A callback may subscribe or unsubscribe, so the loop runs over a copy.
    const auto copy = _entries;
    for (const Entry& e : copy) {
        // A destroyed route's entry reads null and would match a null previous.
        if (e.route == previous && previous)
            e.aware->didPushNext();
        else if (e.route == route)
            e.aware->didPush();
    }
}

void AppRouteObserver::didPop(Route* route, Route* previous)
{
    const auto copy = _entries;
    for (const Entry& e : copy) {
        if (e.route == previous && previous)
            e.aware->didPopNext();
        else if (e.route == route)
            e.aware->didPop();
    }
}
