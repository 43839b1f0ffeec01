/*
 * Answers the screen's questions and pops through a route it holds weakly, so once that route is
 * destroyed the queries give false and the pops do nothing.
 */
#include "screens/media3_screen_route.h"

#include "navigation/navigator.h"

void NavigatorScreenRoute::attach(Route* route) { _route = route; }

Route* NavigatorScreenRoute::route() const { return static_cast<Route*>(_route.data()); }

bool NavigatorScreenRoute::exists() const
{
    return route() && route()->navigator();
}

bool NavigatorScreenRoute::isCurrent() const
{
    return route() && route()->isCurrent();
}

bool NavigatorScreenRoute::isActive() const
{
    return route() && route()->isActive();
}

void NavigatorScreenRoute::popWith(const Media3ExitResult& result)
{
    if (exists())
        route()->navigator()->popRoute(route(), QVariant::fromValue(result));
}

void NavigatorScreenRoute::removeWithoutResult()
{
    if (!isActive())
        return;
    popAbove();
    // Asked again, since the pops above may run code that ends this route.
    if (isActive())
        route()->navigator()->popRoute(route(), QVariant());
}

void NavigatorScreenRoute::popAbove()
{
    if (!isActive())
        return;
    Navigator* nav = route()->navigator();
    // The route is read anew on each pass for the same reason.
    while (route() && nav->current() && nav->current() != route() && nav->depth() > 1)
        nav->pop();
}
