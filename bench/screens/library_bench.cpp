// "My Library" with 1,000 favourites over a 100,000-channel catalogue (in
// memory and in the catalogue database): from the resolution of the
// favourites to the first frame of the library screen in a window, with
// name matching left to run after it, the longest stall of the UI loop up
// to that frame (resolution and the view's build) and in the 1.5 s after
// it (also as the UI thread's processor time, which a loaded machine does
// not inflate, and over the openings after the first); the frames drawn in
// that time and the drawing threads' processor time per frame. Also the
// arrangement alone (a sort change over 1,000 items).

#include "support/bench_support.h"
#include "support/name_corpus.h"
#include "support/quick_bench.h"
#include "support/render_cpu.h"

#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "screens/library_screen.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/storage_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kChannels = 100'000;
constexpr int kFavorites = 1'000;
const QString kBase = QStringLiteral("http://prov.example:8080");

QString urlOf(int id) { return QStringLiteral("%1/live/u/p/%2.ts").arg(kBase).arg(id); }

struct World {
    World()
        : prefs(dir.filePath("prefs.json")), storage(&prefs), db(dir.filePath("db")), store(&db),
          prepared(dir.filePath("prepared"))
    {
        const QStringList names = olvobench::generatedNames(kChannels, 29);
        PlaylistData d;
        d.liveTv.reserve(kChannels);
        for (int i = 0; i < kChannels; ++i) {
            Channel c;
            c.id = QString::number(1'000'000 + i);
            c.name = names[i] + QStringLiteral(" %1").arg(i);
            c.streamUrl = urlOf(1'000'000 + i);
            c.groupTitle = QStringLiteral("Group %1").arg(i % 300);
            c.type = QStringLiteral("live");
            d.liveTv.append(c);
        }
        olvobench::run(db.replaceCatalog(d));
        AuthStatus r;
        r.status = "ok";
        r.playlistType = "xtream";
        r.playlistUrl = kBase;
        r.xtreamUrl = kBase;
        r.xtreamUsername = "u";
        r.xtreamPassword = "p";
        QFile f(dir.filePath("record.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"record", r.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
        f.close();
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        AppProviderDeps deps;
        deps.prefs = &prefs;
        deps.storage = &storage;
        deps.loader = &loader;
        deps.playlists = &playlists;
        deps.cachedRecordPath = dir.filePath("record.json");
        deps.tempDir = dir.path();
        deps.readStoredCatalog = [this]() { return readStoredCatalog(&db); };
        provider = std::make_unique<AppProvider>(deps);
        provider->favorites().setCatalogDatabase(&db);
        provider->favorites().setPreparedCatalog(&prepared);
        provider->favorites().setPinSetCheck([] { return false; });
        // Name matching runs after the first frame, never before it.
        provider->favorites().setLibraryMatchWaitMs(0);
        olvobench::run(provider->init());
        QStringList favs;
        for (int k = 0; k < kFavorites; ++k)
            favs << urlOf(1'000'000 + k * (kChannels / kFavorites));
        olvobench::run(provider->favorites().applyRemoteFavorites(favs));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    Prefs prefs;
    StorageService storage;
    CatalogDatabase db;
    CatalogDatabaseSectionStore store;
    PreparedCatalogService prepared;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    std::unique_ptr<AppProvider> provider;
};

std::unique_ptr<World>& worldSlot()
{
    static std::unique_ptr<World> w;
    return w;
}

World& world()
{
    // Gone while the application object still stands.
    if (!worldSlot()) {
        worldSlot() = std::make_unique<World>();
        qAddPostRoutine([] { worldSlot().reset(); });
    }
    return *worldSlot();
}

void BM_LibraryFirstFrame(benchmark::State& state)
{
    World& w = world();
    olvobench::StackWindow stage;
    stage.open({1280, 820});
    qint64 stall = 0, afterStall = 0;
    // The same after the first opening: the first frames of the first one
    // also build the renderer's caches (glyphs, pipelines) for the screen.
    qint64 afterStallWarm = 0;
    bool firstOpening = true;
    double afterCpu = 0;
    int tiles = 0;
    // The frames drawn after the first one, and the drawing threads' time
    // for them (the UI thread waits at each frame's sync for the drawing
    // of the one before).
    std::atomic<int> swapped{0};
    QObject::connect(stage.window.get(), &QQuickWindow::frameSwapped, stage.window.get(), [&swapped] { ++swapped; },
                     Qt::DirectConnection);
    int afterFrames = 0;
    olvobench::DrawingCpu afterDrawing;
    for (auto _ : state) {
        olvobench::StallMeter meter;
        QElapsedTimer since;
        since.start();
        LibraryScreen* screen = olvobench::run(library_launch::buildLibraryScreen(w.provider.get()));
        stage.frames.arm();
        stage.nav.pushRoute(LibraryScreen::route(screen));
        const double ms = stage.frames.wait(since, 10'000);
        state.SetIterationTime(ms / 1000.0);
        stall = std::max(stall, meter.longestMs());
        tiles = int(screen->arranged().size());
        state.PauseTiming();
        {
            // What runs after the first frame (name matching, the deferred
            // refreshes) in the next 1.5 s.
            olvobench::StallMeter after;
            const olvobench::DrawingCpuMeter drawing;
            const int frames0 = swapped;
            olvobench::runLoopFor(1500);
            const qint64 longest = after.longestMs();
            afterStall = std::max(afterStall, longest);
            if (!firstOpening)
                afterStallWarm = std::max(afterStallWarm, longest);
            firstOpening = false;
            afterCpu = std::max(afterCpu, after.longestCpuMs());
            afterFrames += swapped - frames0;
            const olvobench::DrawingCpu d = drawing.take();
            afterDrawing.renderMs += d.renderMs;
            afterDrawing.rasterMs += d.rasterMs;
        }
        stage.nav.pop();
        olvobench::runLoopFor(300);
        state.ResumeTiming();
    }
    if (tiles != kFavorites)
        state.SkipWithError("not every favourite has a tile");
    state.counters["tiles"] = tiles;
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["stall_after_frame_ms"] = double(afterStall);
    state.counters["stall_after_frame_cpu_ms"] = afterCpu;
    state.counters["stall_after_frame_warm_ms"] = double(afterStallWarm);
    const int iterations = std::max<int>(1, int(state.iterations()));
    state.counters["frames_after"] = double(afterFrames) / iterations;
    if (afterFrames > 0) {
        state.counters["after_render_cpu_ms_per_frame"] = afterDrawing.renderMs / afterFrames;
        state.counters["after_raster_cpu_ms_per_frame"] = afterDrawing.rasterMs / afterFrames;
    }
}

void BM_LibrarySortChange(benchmark::State& state)
{
    QList<Channel> items;
    const QStringList names = olvobench::generatedNames(kFavorites, 31);
    for (int i = 0; i < kFavorites; ++i) {
        Channel c;
        c.id = QString::number(i);
        c.name = names[i];
        c.streamUrl = urlOf(i);
        c.type = i % 3 == 0 ? QStringLiteral("movie") : i % 3 == 1 ? QStringLiteral("series") : QStringLiteral("live");
        items.append(c);
    }
    LibraryScreen screen(items, LibrarySources{});
    screen.start();
    for (auto _ : state) {
        screen.cycleSort();
        benchmark::DoNotOptimize(screen.arranged().size());
    }
}

} // namespace

BENCHMARK(BM_LibraryFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LibrarySortChange)->Unit(benchmark::kMicrosecond);
