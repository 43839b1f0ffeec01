// A 10,000-poster grid scrolled at a steady speed, its pictures through the
// image providers (cold: empty caches; warm: from disk; back: from memory)
// and, in the same run, through Qt's built-in network image loading; the
// fixture server serves the pictures from a thread of its own. Also the
// poster URL sizing per URL and a 25,000-file orphan sweep beside the UI
// loop.
//
// Counters: *_per_s posters shown per second of scrolling (cold at 300
// posters a second, warm and built-in at 1,000, *_max_per_s at 4,000, more
// than either keeps up with), *_settle_ms from the stop until the visible
// page is complete, back_frames frames until a
// page seen a moment ago is complete again, max_block_ms the longest the UI
// loop went without its frame tick (beyond the 16 ms interval), mem_* the
// memory cache's peak and budget, gate_peak the most poster downloads at
// once (each buffered whole, at most 8 MiB).
#include "support/bench_support.h"

#include "core/build_settings.h"
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "services/cached_image_provider.h"
#include "services/device_performance.h"
#include "services/download_cache.h"
#include "services/image_cache_sweeper.h"
#include "services/image_caches.h"
#include "services/image_memory_cache.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <utime.h>

namespace {

constexpr int kPosters = 10000;
constexpr int kColumns = 8;
constexpr int kCellW = 160;
constexpr int kCellH = 240;
constexpr int kFrameMs = 16;

// Counts pictures that became ready.
class ReadyCounter : public QObject {
    Q_OBJECT
public:
    int ready = 0;
    Q_INVOKABLE void hit() { ++ready; }
};

const char* kGridQml = R"(
import QtQuick
import Olvo
GridView {
    id: grid
    width: 1280
    height: 720
    cellWidth: %1
    cellHeight: %2
    model: %3
    interactive: false
    cacheBuffer: 720
    property string base
    property bool builtIn: false
    property string tag
    delegate: Item {
        width: grid.cellWidth
        height: grid.cellHeight
        required property int index
        readonly property string url: grid.base + "/t/p/w342/p" + index + ".jpg"
        readonly property bool ready: grid.builtIn ? plain.status === Image.Ready : cached.status === Image.Ready
        onReadyChanged: if (ready) counter.hit()
        CachedImage {
            id: cached
            visible: !grid.builtIn
            anchors.fill: parent
            anchors.margins: 4
            url: grid.builtIn ? "" : parent.url
            type: "movie"
            decodeWidth: 342
        }
        Image {
            id: plain
            visible: grid.builtIn
            anchors.fill: parent
            anchors.margins: 4
            asynchronous: true
            source: grid.builtIn ? parent.url + "?b=" + grid.tag : ""
            sourceSize.width: 342
            fillMode: Image.PreserveAspectCrop
        }
    }
}
)";

struct Phase {
    double perSecond = 0;
    double settleMs = -1;
    int frames = 0;
};

class Grid {
public:
    Grid(QQmlEngine& engine, ReadyCounter& counter, const QString& base)
    {
        window.resize(1280, 720);
        engine.rootContext()->setContextProperty(QStringLiteral("counter"), &counter);
        QQmlComponent c(&engine);
        c.setData(QString::fromLatin1(kGridQml).arg(kCellW).arg(kCellH).arg(kPosters).toUtf8(), QUrl(QStringLiteral("qrc:/bench/Grid.qml")));
        view = qobject_cast<QQuickItem*>(c.create());
        if (!view)
            qFatal("grid: %s", qPrintable(c.errorString()));
        view->setProperty("base", base);
        view->setParentItem(window.contentItem());
        window.show();
    }
    ~Grid() { delete view; }

    // Every delegate in view is ready.
    bool pageComplete() const
    {
        const QList<QQuickItem*> items = view->property("contentItem").value<QQuickItem*>()->childItems();
        const double top = view->property("contentY").toDouble();
        int visible = 0;
        for (QQuickItem* d : items) {
            if (!d->isVisible() || d->y() + d->height() <= top || d->y() >= top + 720)
                continue;
            ++visible;
            if (!d->property("ready").toBool())
                return false;
        }
        return visible > 0;
    }

    QQuickWindow window;
    QQuickItem* view = nullptr;
};

// Frame ticks on the UI loop; notes the longest gap.
class FrameClock {
public:
    FrameClock()
    {
        timer.setInterval(kFrameMs);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = since.elapsed();
            if (last >= 0)
                maxGap = qMax(maxGap, now - last);
            last = now;
            if (onTick)
                onTick();
        });
        since.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer since;
    qint64 last = -1;
    qint64 maxGap = 0;
    std::function<void()> onTick;
};

// Scrolls `pxPerFrame` per frame for `frames` frames from `fromY`, then
// waits for the visible page.
Phase scroll(Grid& grid, ReadyCounter& counter, FrameClock& clock, double fromY, double pxPerFrame, int frames)
{
    Phase p;
    grid.view->setProperty("contentY", fromY);
    counter.ready = 0;
    int done = 0;
    QElapsedTimer t;
    t.start();
    clock.onTick = [&] {
        if (done < frames) {
            grid.view->setProperty("contentY", grid.view->property("contentY").toDouble() + pxPerFrame);
            ++done;
        }
    };
    while (done < frames)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double seconds = t.elapsed() / 1000.0;
    p.perSecond = counter.ready / qMax(0.001, seconds);
    clock.onTick = {};
    QElapsedTimer settle;
    settle.start();
    while (!grid.pageComplete() && settle.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    p.settleMs = double(settle.elapsed());
    return p;
}

// Frames until the page at `y` is complete after a jump there.
int framesToComplete(Grid& grid, FrameClock& clock, double y)
{
    int frames = 0;
    grid.view->setProperty("contentY", y);
    clock.onTick = [&] { ++frames; };
    while (!grid.pageComplete() && frames < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    clock.onTick = {};
    return frames;
}

double pxPerFrameFor(double postersPerSecond) { return postersPerSecond / kColumns * kCellH * kFrameMs / 1000.0; }

void BM_ImageGrid(benchmark::State& state)
{
    // The same 900 posters scrolled past: cold at 300 posters a second,
    // warm and built-in at 1,000.
    const int region = 900;
    const double regionPx = double(region) / kColumns * kCellH;
    const auto framesFor = [&](double rate) { return int(regionPx / pxPerFrameFor(rate)); };
    for (auto _ : state) {
        QTemporaryDir dir;
        ImageCaches::setDirs({dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/cache")});
        FixtureServer server;
        installPictureRoutes(server);
        prewarmFixturePosters(342, 513);
        server.startInThread();
        BuildSettings s = BuildSettings::defaults();
        s.posterImageHost = QStringLiteral("127.0.0.1");
        BuildSettings::install(s);
        DevicePerformance& perf = DevicePerformance::instance();
        ImageMemoryCache::instance().setLimits(perf.imageCacheEntries(), qint64(perf.imageCacheMb()) << 20);
        ImageMemoryCache::instance().clear();

        ReadyCounter counter;
        FrameClock clock;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        CachedImageProvider::installAll(&engine);
        Phase cold, warm, builtIn, warmMax, builtInMax;
        int coldShown = 0, warmShown = 0, builtInShown = 0;
        int backFrames = 0;
        {
            Grid grid(engine, counter, server.baseUrl());
            cold = scroll(grid, counter, clock, 0, pxPerFrameFor(300), framesFor(300));
            coldShown = counter.ready;
            const double end = grid.view->property("contentY").toDouble();
            // A page seen a moment ago comes back from memory.
            backFrames = framesToComplete(grid, clock, qMax(0.0, end - 720));
            // Let the downloads of posters scrolled past land.
            for (int i = 0; i < 200 && PosterFetchGate::shared().running() + PosterFetchGate::shared().waiting() > 0; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            ImageMemoryCache::instance().clear();
            warm = scroll(grid, counter, clock, 0, pxPerFrameFor(1000), framesFor(1000));
            warmShown = counter.ready;
            // Beyond what either keeps up with: the disk cache against the
            // built-in loader (no disk cache: every picture from the server).
            ImageMemoryCache::instance().clear();
            warmMax = scroll(grid, counter, clock, 0, pxPerFrameFor(4000), framesFor(4000));
            const int before = server.requestCount();
            grid.view->setProperty("builtIn", true);
            grid.view->setProperty("tag", QStringLiteral("1"));
            builtIn = scroll(grid, counter, clock, 0, pxPerFrameFor(1000), framesFor(1000));
            builtInShown = counter.ready;
            grid.view->setProperty("tag", QStringLiteral("2"));
            builtInMax = scroll(grid, counter, clock, 0, pxPerFrameFor(4000), framesFor(4000));
            state.counters["builtin_requests"] = server.requestCount() - before;
        }
        state.counters["cold_per_s"] = cold.perSecond;
        state.counters["cold_shown"] = coldShown;
        state.counters["cold_settle_ms"] = cold.settleMs;
        state.counters["warm_per_s"] = warm.perSecond;
        state.counters["warm_shown"] = warmShown;
        state.counters["warm_settle_ms"] = warm.settleMs;
        state.counters["builtin_per_s"] = builtIn.perSecond;
        state.counters["builtin_shown"] = builtInShown;
        state.counters["builtin_settle_ms"] = builtIn.settleMs;
        state.counters["warm_max_per_s"] = warmMax.perSecond;
        state.counters["builtin_max_per_s"] = builtInMax.perSecond;
        state.counters["warm_vs_builtin"] = warmMax.perSecond / qMax(1.0, builtInMax.perSecond);
        state.counters["back_frames"] = backFrames;
        state.counters["max_block_ms"] = double(qMax<qint64>(0, clock.maxGap - kFrameMs));
        state.counters["mem_peak_mb"] = double(ImageMemoryCache::instance().peakBytes()) / (1 << 20);
        state.counters["mem_budget_mb"] = double(ImageMemoryCache::instance().maxBytes()) / (1 << 20);
        state.counters["gate_peak"] = PosterFetchGate::shared().peakRunning();
        BuildSettings::install(BuildSettings::defaults());
    }
}
BENCHMARK(BM_ImageGrid)->Iterations(1)->Unit(benchmark::kMillisecond);

// Poster downloads through the gate and the disk cache alone: 300 distinct
// posters asked at once.
void BM_PosterDownloads(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        FixtureServer server;
        installPictureRoutes(server);
        prewarmFixturePosters(342, 513);
        server.startInThread();
        DownloadCache cache({QStringLiteral("olvoMoviePosters"), 45LL * 86400000, 6000, dir.path(), dir.path()},
                            std::make_shared<ThrottledPosterFileService>());
        int done = 0;
        QElapsedTimer t;
        state.ResumeTiming();
        t.start();
        for (int i = 0; i < 300; ++i)
            QCoro::connect(cache.getSingleFile(server.baseUrl() + QStringLiteral("/t/p/w342/d%1.jpg").arg(i)), &server,
                           [&done](std::optional<QString>) { ++done; });
        while (done < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        state.counters["downloads_per_s"] = 300 / qMax(0.001, t.elapsed() / 1000.0);
        state.counters["stored"] = cache.entryCount();
    }
}
BENCHMARK(BM_PosterDownloads)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PosterUrlForWidth(benchmark::State& state)
{
    const QString host = QStringLiteral("image.tmdb.org");
    const QStringList urls = {
        QStringLiteral("https://image.tmdb.org/t/p/original/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg"),
        QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg"),
        QStringLiteral("https://image.tmdb.org/t/p/w185/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg"),
        QStringLiteral("http://provider.example:8080/images/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg"),
    };
    const QString wanted = QStringLiteral("w342");
    qsizetype i = 0;
    for (auto _ : state) {
        QString out = posterUrlForWidthOnHost(urls.at(i++ & 3), wanted, true, host);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PosterUrlForWidth);

// The sweep of 25,000 orphans in its worker while the UI loop ticks.
void BM_Sweep25000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/olvoLogoCache");
        QDir().mkpath(folder);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QJsonArray record;
        for (int i = 0; i < 25001; ++i) {
            const QString name = QStringLiteral("%1-0000-4000-8000-000000000000.png").arg(i, 8, 16, QLatin1Char('0'));
            QFile f(folder + QLatin1Char('/') + name);
            f.open(QIODevice::WriteOnly);
            f.write("x");
            f.close();
            const utimbuf old{time_t((now - 48LL * 3600 * 1000) / 1000), time_t((now - 48LL * 3600 * 1000) / 1000)};
            utime(QFile::encodeName(f.fileName()).constData(), &old);
            if (i == 25000)
                record.append(QJsonObject{{QStringLiteral("relativePath"), name}});
        }
        QFile repo(dir.path() + QStringLiteral("/olvoLogoCache.json"));
        repo.open(QIODevice::WriteOnly);
        repo.write(QJsonDocument(record).toJson());
        repo.close();
        FrameClock clock;
        state.ResumeTiming();
        const SweepReport r = olvobench::run(sweepImageCacheDir(folder, 20000, 24LL * 3600 * 1000, repo.fileName()));
        state.PauseTiming();
        state.counters["deleted"] = r.filesDeleted;
        state.counters["orphans"] = r.orphansFound;
        state.counters["max_block_ms"] = double(qMax<qint64>(0, clock.maxGap - kFrameMs));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Sweep25000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

#include "image_grid_bench.moc"
