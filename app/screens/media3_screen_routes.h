#pragma once

// The engine router's native path: pushes the live or the film screen of
// the native engine, each on a route of its own with its view, on a
// navigator, and completes with the `Media3ExitResult` the screen pops
// (none when its route went without one). The router only reaches it on
// hosts whose route policy picks the native engine.

#include "media3/media3_exit_result.h"
#include "screens/media3_live_screen.h"
#include "screens/media3_vod_screen.h"
#include "services/live_engine_router.h"

#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class Navigator;
class Route;

namespace Media3ScreenRoutes {

// What the screens are built with beyond the router's request; empty
// members take the app's own.
struct Factories {
    std::function<Media3LiveScreenDeps()> liveDeps;
    std::function<Media3VodScreenDeps()> vodDeps;
};

QUrl liveViewUrl();
QUrl vodViewUrl();

// The screen of `request` on a new route (the route owns the screen; a
// system back request goes to the screen's Back). `screen` gets the screen
// object when given.
Route* routeFor(const NativeScreenRequest& request, const Factories& factories, QObject** screen = nullptr);

// Pushes the screen of `request` on `navigator` and awaits its result.
QCoro::Task<std::optional<Media3ExitResult>> push(Navigator& navigator, NativeScreenRequest request,
                                                  Factories factories = {});

// The router's opener over `navigator` (the root navigator when null).
LiveEngineRouter::NativeOpener opener(Navigator* navigator = nullptr, Factories factories = {});

// Gives the router the app's opener.
void install();

} // namespace Media3ScreenRoutes
