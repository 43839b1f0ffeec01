// Frames of the TV home while focus moves, on an X display (run under
// xvfb-run with QT_QPA_PLATFORM=xcb): the home screen at 1920 × 1080 over a
// store with eight rail entries; focus walks along the rail and back, then
// across the four tiles and back, one key at a time, each move given time
// for its focus animation. Every frame drawn meanwhile is timed from the
// start of its scene sync to the end of its rendering (the swap's wait for
// the display left out); the median and the worst frame of each walk are
// reported (counters in ms; a frame budget at 60 Hz is 16.7).
#include "support/bench_support.h"
#include "support/frame_clock.h"
#include "support/quick_bench.h"

#include "navigation/navigator.h"
#include "screens/home_screen.h"
#include "services/prefs.h"
#include "services/storage_service.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

struct HomeFixture {
    HomeFixture() : prefs(dir.filePath(QStringLiteral("prefs.json"))), storage(&prefs)
    {
        StorageService::installInstance(&storage);
        for (int i = 0; i < 8; ++i) {
            Channel c;
            c.id = QStringLiteral("e%1").arg(i);
            c.name = i % 3 == 2 ? QStringLiteral("Channel %1").arg(i) : QStringLiteral("Title number %1").arg(i);
            c.type = i % 3 == 2 ? QStringLiteral("live") : QStringLiteral("movie");
            c.groupTitle = QStringLiteral("Drama");
            c.streamUrl = QStringLiteral("http://127.0.0.1:9/%1.mp4").arg(i);
            olvobench::run(storage.addRecentlyWatched(c));
            if (c.type == QLatin1String("movie")) {
                olvobench::run(storage.setVodDuration(c.id, 90 * 60'000));
                olvobench::run(storage.setVodPosition(c.id, (10 + i) * 60'000, true));
            }
        }
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvobench::sourcePath(QStringLiteral("tests/fixtures/qml/StackWindow.qml"))));
        root.reset(c.create());
        window = qobject_cast<QQuickWindow*>(root.get());
        if (!window)
            return;
        window->resize(1920, 1080);
        QQuickItem* stack = root->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue(static_cast<QObject*>(&nav)));
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeScreen.qml")), {}, PageTransitions::fadeSlideRoute()));
        QElapsedTimer t;
        t.start();
        QQuickItem* screen = nullptr;
        while (!screen && t.elapsed() < 10000) {
            olvobench::runLoopFor(20);
            screen = olvobench::findItem(stack, QStringLiteral("homeScreen"));
        }
        home = screen ? qobject_cast<HomeScreen*>(screen->property("controller").value<QObject*>()) : nullptr;
        frames.attach(window);
        olvobench::runLoopFor(1000);
    }
    ~HomeFixture() { StorageService::installInstance(nullptr); }

    // One key, then time for its focus animation and the frames after it.
    void press(Qt::Key key)
    {
        home->keyPressed(key, 0, false);
        home->keyReleased(key, 0, false);
        olvobench::runLoopFor(250);
    }

    QTemporaryDir dir;
    Prefs prefs;
    StorageService storage;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    Navigator nav;
    HomeScreen* home = nullptr;
    FrameClock frames;
};

// Built once and kept to the end of the process: torn down after the
// application object it would crash.
HomeFixture& fixture()
{
    static HomeFixture* f = new HomeFixture;
    return *f;
}

void report(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty()) {
        state.SkipWithError("no frames drawn");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["frames"] = double(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

// Rail: Down from Live TV to entry 0, Right to "See all", Left back to entry 0.
void BM_RailFocusFrames(benchmark::State& state)
{
    HomeFixture& f = fixture();
    if (!f.home) {
        state.SkipWithError("home did not load (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    std::vector<double> all;
    for (auto _ : state) {
        f.home->setFocused(0);
        olvobench::runLoopFor(300);
        f.frames.take();
        f.press(Qt::Key_Down);
        for (int i = 0; i < 8; ++i)
            f.press(Qt::Key_Right);
        for (int i = 0; i < 8; ++i)
            f.press(Qt::Key_Left);
        const std::vector<double> got = f.frames.take();
        all.insert(all.end(), got.begin(), got.end());
    }
    report(state, all);
}
BENCHMARK(BM_RailFocusFrames)->Unit(benchmark::kMillisecond)->Iterations(2);

// Tiles: Live TV to My Library and back.
void BM_TileFocusFrames(benchmark::State& state)
{
    HomeFixture& f = fixture();
    if (!f.home) {
        state.SkipWithError("home did not load (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    std::vector<double> all;
    for (auto _ : state) {
        f.home->setFocused(0);
        olvobench::runLoopFor(300);
        f.frames.take();
        for (int i = 0; i < 3; ++i)
            f.press(Qt::Key_Right);
        for (int i = 0; i < 3; ++i)
            f.press(Qt::Key_Left);
        const std::vector<double> got = f.frames.take();
        all.insert(all.end(), got.begin(), got.end());
    }
    report(state, all);
}
BENCHMARK(BM_TileFocusFrames)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
