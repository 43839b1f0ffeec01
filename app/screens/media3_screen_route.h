#pragma once

// A native player screen's place in the route stack: the screens ask it
// whether they are on top and pop themselves through it with their exit
// result. `NavigatorScreenRoute` is the app's form, over a navigator route.

#include "media3/media3_exit_result.h"

#include <QPointer>

class Route;

class Media3ScreenRoute {
public:
    virtual ~Media3ScreenRoute() = default;
    // The screen has a route at all.
    virtual bool exists() const = 0;
    // The route is on top.
    virtual bool isCurrent() const = 0;
    // The route is in the stack and not leaving.
    virtual bool isActive() const = 0;
    virtual void popWith(const Media3ExitResult& result) = 0;
    // Takes the route out of the stack; its push completes without a result.
    virtual void removeWithoutResult() = 0;
    // Pops routes until this one (or the first one) is on top.
    virtual void popAbove() = 0;
};

class NavigatorScreenRoute final : public Media3ScreenRoute {
public:
    void attach(Route* route);
    Route* route() const;

    bool exists() const override;
    bool isCurrent() const override;
    bool isActive() const override;
    // The route's push completes with the result (a `Media3ExitResult` variant).
    void popWith(const Media3ExitResult& result) override;
    // Whatever lies above goes with it.
    void removeWithoutResult() override;
    void popAbove() override;

private:
    // (Held as a QObject: the route type stays out of this header.)
    QPointer<QObject> _route;
};
