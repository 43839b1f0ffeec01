/*
 * Turns the router's request into a pushed route and its result. `opener` picks the navigator,
 * `push` builds the route through `routeFor` and waits, and `routeFor` chooses the film or the
 * live builder. Both builders copy the request into the screen's inputs, complete its dependencies
 * and end in `routeOf`, which ties screen, route and link together.
 */
#include "screens/media3_screen_routes.h"

#include "navigation/navigator.h"
#include "services/parental_service.h"
#include "utils/page_transitions.h"

#include <QPointer>

#include <memory>

namespace {

// The screen of `screen` on a route of its own with its view: the route
// owns the screen, the screen's hold on the route lives as long as the
// screen, a system back request goes to the screen's Back, and the route
// coming back on top lets the screen act on a close held back meanwhile.
template <class Screen>
Route* routeOf(Screen* screen, std::shared_ptr<NavigatorScreenRoute> link, const QUrl& view, QObject** out)
{
    // The screen has only the raw pointer from `deps.route`, and this captured copy keeps the link
    // alive. QObject emits `destroyed` after the screen's own destructor body has run, so the link
    // can still be used there.
    QObject::connect(screen, &QObject::destroyed, [link]() mutable { link.reset(); });
    auto* route = new Route(view, {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::fadeSlideRoute(true));
    screen->setParent(route);
    link->attach(route);
    QPointer<Screen> held(screen);
    route->setWillPop([held] {
        if (held)
            held->onBack();
        // The answer is false whatever `onBack` did: leaving is the screen's decision, made
        // through its link.
        return false;
    });
    QObject::connect(route, &Route::currentChanged, screen, [screen, route] {
        if (route->isCurrent())
            screen->routeBecameCurrent();
    });
    if (out)
        *out = screen;
    return route;
}

Route* liveRoute(const NativeScreenRequest& req, const Media3ScreenRoutes::Factories& f, QObject** out)
{
    Media3LiveScreenInputs in;
    in.channel = req.channel;
    in.zapList = req.zapList;
    in.zapIndex = req.zapIndex;
    in.allowStandard = req.standardAllowed;
    // Both follow the one request flag, so they are on or off together.
    in.fallbackEnabled = req.standardAllowed;
    in.lowTvHardware = req.lowTvHw;
    in.lockedDown = req.lockedDown;
    in.recordRecent = req.notCatchup;
    Media3LiveScreenDeps deps = f.liveDeps ? f.liveDeps() : Media3LiveScreenDeps{};
    auto link = std::make_shared<NavigatorScreenRoute>();
    // Replaces any route the factory may have set.
    deps.route = link.get();
    return routeOf(new Media3LiveScreen(std::move(in), std::move(deps)), link, Media3ScreenRoutes::liveViewUrl(), out);
}

Route* vodRoute(const NativeScreenRequest& req, const Media3ScreenRoutes::Factories& f, QObject** out)
{
    Media3VodScreenInputs in;
    in.channel = req.channel;
    in.allowStandard = req.standardAllowed;
    in.fallbackEnabled = req.standardAllowed;
    in.lockedDown = req.lockedDown;
    in.enginePref = req.vodPref;
    Media3VodScreenDeps deps = f.vodDeps ? f.vodDeps() : Media3VodScreenDeps{};
    if (!deps.makeController)
        deps.makeController = [](Media3VodController::FallbackGate gate) {
            return std::make_shared<Media3VodController>(Media3VodDeps{}, std::move(gate));
        };
    // `fillDefaults` leaves a null guard null, and without a guard the relock check says no every
    // time, so the app's guard goes in here.
    if (!deps.guard)
        deps.guard = &ParentalGuard::instance();
    auto link = std::make_shared<NavigatorScreenRoute>();
    deps.route = link.get();
    return routeOf(new Media3VodScreen(std::move(in), std::move(deps)), link, Media3ScreenRoutes::vodViewUrl(), out);
}

} // namespace

namespace Media3ScreenRoutes {

QUrl liveViewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/Media3LiveScreen.qml")); }
QUrl vodViewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/Media3VodScreen.qml")); }

Route* routeFor(const NativeScreenRequest& request, const Factories& factories, QObject** screen)
{
    return request.vod ? vodRoute(request, factories, screen) : liveRoute(request, factories, screen);
}

QCoro::Task<std::optional<Media3ExitResult>> push(Navigator& navigator, NativeScreenRequest request, Factories factories)
{
    QPointer<Route> route = navigator.pushRoute(routeFor(request, factories));
    if (!route)
        co_return std::nullopt;
    const QVariant result = co_await route->result();
    // `removeWithoutResult` pops with an empty variant, whose type does not match, so it ends as
    // no result and not as a default-built one.
    if (result.metaType() != QMetaType::fromType<Media3ExitResult>())
        co_return std::nullopt;
    co_return result.value<Media3ExitResult>();
}

LiveEngineRouter::NativeOpener opener(Navigator* navigator, Factories factories)
{
    QPointer<Navigator> held(navigator);
    // Kept apart from `held`, which is null in two cases: the root was asked for, or the given
    // navigator has since been destroyed. Only the first may use the root.
    const bool root = navigator == nullptr;
    return [held, root, factories](QObject*, NativeScreenRequest request) -> QCoro::Task<std::optional<Media3ExitResult>> {
        Navigator* nav = root ? &Navigator::root() : held.data();
        if (!nav)
            co_return std::nullopt;
        // The captures are read before the wait and not after it, since the closure may be gone
        // when the coroutine resumes; `push` takes its own copy of the factories.
        auto pushed = push(*nav, std::move(request), factories);
        co_return co_await pushed;
    };
}

void install() { LiveEngineRouter::setNativeOpener(opener()); }

} // namespace Media3ScreenRoutes
