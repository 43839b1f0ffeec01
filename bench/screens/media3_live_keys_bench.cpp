// Zap keys on the native live screen: the screen pushed with its real view
// into the app's route stack, playing on an in-process native side, and
// Channel Up / Channel Down (and the arrows over the controls) sent to the
// window through the platform's key handling and the app's key router.
// Measured per key: how long the key holds the UI loop (delivery, the
// screen's handler and the view's bindings), and how long until the next
// frame that shows its effect is swapped. The target is one frame (16.7 ms
// at 60 Hz) from key to picture.

#include "media3/media3_bridge.h"
#include "navigation/key_router.h"
#include "screens/media3_live_screen.h"
#include "screens/media3_screen_routes.h"
#include "services/parental_service.h"
#include "services/prefs.h"

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "channels/method_channel.h"
#include "support/bench_support.h"
#include "support/native_side.h"
#include "support/quick_bench.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

namespace {

// The stand-in native side, which also streams events to the screen.
struct NativeSide : BenchNativeSide {
    void send(const QString& type, int oid, QVariantMap fields = {})
    {
        fields.insert(QStringLiteral("type"), type);
        fields.insert(QStringLiteral("sessionId"), 1);
        fields.insert(QStringLiteral("openId"), oid);
        if (sink)
            sink->success(fields);
    }
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void key(QWindow* w, bool press, int k)
{
    qt_handleKeyEvent(w, press ? QEvent::KeyPress : QEvent::KeyRelease, k, Qt::NoModifier, {}, false, 1);
}

void BM_LiveScreenZapKeys(benchmark::State& state)
{
    KeyRouter::instance().install(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    ParentalService parental(&prefs);
    ParentalGuard guard(&parental);
    guard.init();
    NativeSide native;
    MethodChannelMedia3Bridge bridge(&native.messenger.appSide(), &PlayerTimers::real());
    olvobench::StackWindow stage;
    stage.open({1280, 720});

    Media3ScreenRoutes::Factories f;
    f.liveDeps = [&] {
        Media3LiveScreenDeps d;
        d.makeController = [&](Media3LiveController::AllowFallback allow) {
            Media3LiveDeps c;
            c.bridge = &bridge;
            c.lowTier = false;
            c.wedged = [] { return false; };
            c.markUnavailable = [](const QString&) {};
            return std::make_shared<Media3LiveController>(c, std::move(allow));
        };
        d.takePreview = [](const QString&) { return nullptr; };
        d.guard = &guard;
        d.engineWedged = [] { return false; };
        d.recordWatch = [](const Channel&) {};
        d.livePref = [] { return QStringLiteral("media3"); };
        d.forceMedia3Ids = [] { return QSet<QString>(); };
        return d;
    };
    NativeScreenRequest req;
    req.channel.id = QStringLiteral("42");
    req.channel.name = QStringLiteral("News 24");
    req.channel.type = QStringLiteral("live");
    req.channel.groupTitle = QStringLiteral("News");
    req.channel.streamUrl = QStringLiteral("http://127.0.0.1:1/live/u/p/42.m3u8");
    auto pushed = Media3ScreenRoutes::push(stage.nav, req, f);
    olvobench::runLoopFor(300);
    auto* screen = qobject_cast<Media3LiveScreen*>(
        stage.nav.current()->properties().value(QStringLiteral("screen")).value<QObject*>());
    if (!screen) {
        state.SkipWithError("the live screen did not open");
        return;
    }
    const int oid = screen->controller()->snapshot().openId;
    native.send(QStringLiteral("state"), oid, {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
    native.send(QStringLiteral("firstFrame"), oid, {{QStringLiteral("sinceOpenMs"), 300}});
    native.send(QStringLiteral("videoSize"), oid, {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}});
    olvobench::runLoopFor(600); // armed, picture up
    QWindow* w = stage.window.get();

    std::vector<double> handleMs;
    std::vector<double> frameMs;
    int n = 0;
    for (auto _ : state) {
        // Hidden controls: the zap key shows them (and focuses nothing).
        state.PauseTiming();
        screen->hideControls();
        olvobench::runLoopFor(30);
        state.ResumeTiming();
        const int k = (n++ % 2) ? Qt::Key_ChannelDown : Qt::Key_ChannelUp;
        QElapsedTimer t;
        t.start();
        key(w, true, k);
        key(w, false, k);
        stage.frames.changed();
        handleMs.push_back(t.nsecsElapsed() / 1e6);
        frameMs.push_back(stage.frames.waitForChange(t, 500));
        if (!screen->controlsVisible())
            state.SkipWithError("the key did not show the controls");
        // An arrow over the shown controls moves the focus.
        QElapsedTimer a;
        a.start();
        key(w, true, Qt::Key_Right);
        key(w, false, Qt::Key_Right);
        stage.frames.changed();
        handleMs.push_back(a.nsecsElapsed() / 1e6);
        frameMs.push_back(stage.frames.waitForChange(a, 500));
    }
    state.counters["key_handled_ms_p50"] = percentile(handleMs, 0.5);
    state.counters["key_handled_ms_p99"] = percentile(handleMs, 0.99);
    state.counters["key_to_frame_ms_p50"] = percentile(frameMs, 0.5);
    state.counters["key_to_frame_ms_p99"] = percentile(frameMs, 0.99);
    state.counters["frame_budget_ms"] = 1000.0 / 60.0;
    screen->onBack();
    screen->onBack();
    olvobench::runLoopFor(50);
    stage.nav.popToFirst();
    olvobench::runLoopFor(50);
}
BENCHMARK(BM_LiveScreenZapKeys)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace


