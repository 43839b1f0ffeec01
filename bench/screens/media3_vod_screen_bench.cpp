// The native film screen opened on a native side that answers every call
// at once (run under Xvfb with QT_QPA_PLATFORM=xcb for real frames): from
// building the screen and pushing its route to the first swapped frame
// that shows the controls overlay (bottom bar, transport row and top bar).
// Target: 100 ms.
#include "media3/media3_bridge.h"
#include "screens/media3_screen_routes.h"
#include "screens/media3_vod_screen.h"

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "channels/method_channel.h"
#include "navigation/navigator.h"
#include "support/bench_support.h"
#include "support/native_side.h"
#include "support/quick_bench.h"
#include "utils/player_timers.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Each open gets a session of its own.
struct NativeSide : BenchNativeSide {
    NativeSide() : BenchNativeSide(true) {}
};

// Reads finish at once with no value and writes are dropped, so a run never sees a position or
// duration left by an earlier one, and no disk time enters the measurement.
class MemoryStore final : public Media3VodStore {
public:
    QCoro::Task<std::optional<qint64>> position(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<qint64>> duration(QString) override { co_return std::nullopt; }
    QCoro::Task<void> savePosition(QString, qint64, bool) override { co_return; }
    QCoro::Task<void> saveDuration(QString, qint64) override { co_return; }
    QCoro::Task<void> finish(QString) override { co_return; }
    QCoro::Task<void> recordWatch(Channel) override { co_return; }
};

// The screen's route in the bench's navigator.
struct NavPlace final : Media3ScreenRoute {
    Navigator* nav = nullptr;
    // Becomes null once the route object is destroyed, so the three queries below answer false
    // instead of reaching a deleted route. It is also null from the screen's construction until
    // the route is assigned.
    QPointer<Route> route;
    bool exists() const override { return route && route->navigator(); }
    bool isCurrent() const override { return route && route->isCurrent(); }
    bool isActive() const override { return route && route->isActive(); }
    // The exit result is dropped, as the bench has no caller waiting for it; the route alone is
    // popped.
    void popWith(const Media3ExitResult&) override { nav->popRoute(route); }
    void removeWithoutResult() override {}
    void popAbove() override {}
};

void BM_OpenToFirstOverlayFrame(benchmark::State& state)
{
    olvobench::StackWindow win;
    win.open({1280, 720});
    NativeSide native;
    // Holds a pointer into the native side's messenger, so the native side is declared first and
    // outlives the bridge.
    MethodChannelMedia3Bridge bridge(&native.messenger.appSide(), &PlayerTimers::real());
    bridge.setVodParser(media3VodEventVariant);
    auto store = std::make_shared<MemoryStore>();
    double worst = 0, sum = 0;
    int runs = 0;
    for (auto _ : state) {
        // Declared before the screen, which is handed a pointer to it through the deps, so it is
        // destroyed after the screen.
        NavPlace place;
        place.nav = &win.nav;
        Media3VodScreenInputs in;
        in.channel.id = QStringLiteral("77");
        in.channel.name = QStringLiteral("Night Train (2019)");
        in.channel.type = QStringLiteral("movie");
        in.channel.streamUrl = QStringLiteral("http://127.0.0.1:1/movie/77.mkv");
        Media3VodScreenDeps deps;
        deps.makeController = [&](Media3VodController::FallbackGate gate) {
            Media3VodDeps d;
            d.bridge = &bridge;
            d.store = store;
            d.lowTier = false;
            d.wedged = [] { return false; };
            d.markUnavailable = [](const QString&) {};
            d.prefs.audioLoaded = [] { return true; };
            d.prefs.subtitlesLoaded = [] { return true; };
            d.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(); };
            d.prefs.audioRemember = [](const std::optional<QString>&, const QString&, const QString&) {};
            d.prefs.subtitleLanguage = [] { return QString(); };
            return std::make_shared<Media3VodController>(d, std::move(gate));
        };
        deps.route = &place;
        deps.engineWedged = [] { return false; };
        deps.registerDisposal = [](PlayerEngineGate::Disposal) {};
        deps.animations = false;

        // The clock starts with the inputs and deps already filled in, so the counters leave that
        // work out, while the benchmark's own time per iteration includes it.
        QElapsedTimer t;
        t.start();
        auto screen = std::make_unique<Media3VodScreen>(in, deps);
        // The route carries only a raw pointer to the screen; the unique_ptr keeps ownership.
        auto* route = new Route(Media3ScreenRoutes::vodViewUrl(),
                                {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen.get())}}, RouteTransition{});
        // Set before the push, so that a query made while the route is being pushed already finds
        // it.
        place.route = route;
        win.nav.pushRoute(route);
        for (;;) {
            win.frames.next(t, 5'000);
            // Looked up afresh after each wait, since the items may not exist yet. Both must be
            // visible in the same pass; a run that reaches 5,000 ms also ends here and is counted
            // with that time.
            QQuickItem* bottom = olvobench::findItem(win.stack, QStringLiteral("media3vod-controls-bottom"));
            QQuickItem* play = olvobench::findItem(win.stack, QStringLiteral("media3vod-ctl-2"));
            if (t.elapsed() >= 5'000 || (bottom && bottom->isVisible() && play && play->isVisible()))
                break;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        sum += ms;
        ++runs;

        state.PauseTiming();
        // The route goes first and the loop runs before the screen is freed, because the view's
        // property still points at the screen. The second wait lets deferred work finish outside
        // the next measurement.
        win.nav.popRoute(route);
        olvobench::runLoopFor(100);
        screen.reset();
        olvobench::runLoopFor(200);
        state.ResumeTiming();
    }
    // The divisor is at least 1, so zero runs give 0 and not a division by zero; 10 runs adding up
    // to 850 ms give 85.
    state.counters["first_overlay_frame_ms_mean"] = sum / std::max(1, runs);
    state.counters["first_overlay_frame_ms_worst"] = worst;
}
BENCHMARK(BM_OpenToFirstOverlayFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
