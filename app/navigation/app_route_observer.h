#pragma once

// The app-wide observer of routes: a screen subscribes with its own route to
// learn when it becomes the top route again or gets covered.

#include "navigation/navigator.h"

#include <QPointer>

#include <vector>

class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}      // this route was pushed
    virtual void didPop() {}       // this route was popped
    virtual void didPushNext() {}  // another route now covers this one
    virtual void didPopNext() {}   // this route is the top route again
};

class AppRouteObserver final : public NavigatorObserver {
public:
    void subscribe(RouteAware* aware, Route* route);
    void unsubscribe(RouteAware* aware);

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;

private:
    struct Entry {
        RouteAware* aware;
        QPointer<Route> route;
    };
    std::vector<Entry> _entries;
};

// Created on first use; the root of the app registers it with its navigator.
AppRouteObserver& appRouteObserver();
