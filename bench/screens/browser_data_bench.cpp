// The TV browser's data side at 100,000 items: a live section of 500
// categories to its first rows (cold and warm index), the first window of a
// 100,000-title category from the prepared store and from catalog.db, and
// the focus stepped through every row of that category (the longest single
// step on the UI loop and the resident memory against 10,000 titles). Peer:
// the same 100,000 channels handed to a ListView as one QVariantList.
#include "screens/browser_screen.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "support/bench_support.h"
#include "support/name_corpus.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 100000;

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

PlaylistDataPtr liveCatalog()
{
    static const PlaylistDataPtr data = [] {
        auto d = std::make_shared<PlaylistData>();
        const QStringList names = olvobench::generatedNames(kItems, 5);
        d->liveTv.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = names.at(i);
            c.streamUrl = QStringLiteral("http://provider.example:8080/live/u/p/%1.ts").arg(i);
            c.logoUrl = QStringLiteral("http://logos.example/%1.png").arg(i);
            c.groupTitle = QStringLiteral("Group %1").arg(i % 500);
            c.type = QStringLiteral("live");
            d->liveTv.append(c);
        }
        return PlaylistDataPtr(d);
    }();
    return data;
}

// Drains the event loop until `done` holds.
template <class F>
void until(F done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(100);
    }
}

// The services a browser reads, over a fixed catalogue or the stores in
// the temporary folder.
struct World {
    ManualClock clock;
    Prefs prefs{tempDir().filePath("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    ManualFrameScheduler frames;
    CatalogSectionLoader loader;
    std::unique_ptr<PreparedCatalogService> prepared;
    std::unique_ptr<CatalogDatabase> db;
    PlaylistDataPtr catalog;

    BrowserSources sources()
    {
        BrowserSources s;
        s.catalog = [this]() { return catalog; };
        s.loader = &loader;
        s.prepared = prepared.get();
        s.database = db.get();
        s.guard = &guard;
        s.frames = &frames;
        s.tier = DeviceTier::mid;
        s.delay = [](int, std::function<void()>) {};
        return s;
    }
    std::unique_ptr<BrowserScreenState> open(ContentSection section)
    {
        auto state = std::make_unique<BrowserScreenState>();
        state->setSources(sources());
        state->setSection(section);
        state->start();
        return state;
    }
};

// `n` movies in one category ("All"), in the prepared store and catalog.db.
QString storesFor(int n)
{
    const QString dir = tempDir().filePath(QStringLiteral("stores-%1").arg(n));
    if (QDir(dir).exists())
        return dir;
    QDir().mkpath(dir);
    const QStringList names = [&] {
        QStringList l = olvobench::generatedNames(n, 9);
        l.sort(Qt::CaseInsensitive);
        return l;
    }();
    QVector<PreparedRecord> records;
    PreparedCategory all{QStringLiteral("All"), {}};
    QVector<quint32> positions;
    QList<Channel> rows;
    for (int i = 0; i < n; ++i) {
        PreparedRecord r{QString::number(i), names.at(i), QStringLiteral("http://provider.example/movie/u/p/%1.mkv").arg(i),
                         QStringLiteral("https://image.example/t/p/w300/%1.jpg").arg(i), all.name, QStringLiteral("movie")};
        records.append(r);
        all.ordinals.append(quint32(i));
        positions.append(quint32(i));
        Channel c;
        c.id = r.id;
        c.name = r.name;
        c.streamUrl = r.streamUrl;
        c.logoUrl = r.logoUrl;
        c.groupTitle = all.name;
        c.type = r.type;
        rows.append(c);
    }
    PreparedStoreWriter::writeAll({all}, dir, {}, positions, 0, records, QStringLiteral("movies"), 0);
    CatalogDatabase db(dir);
    olvobench::run(db.replaceSection(QStringLiteral("movies"), rows));
    return dir;
}

// Movies from the prepared store (no record attached) or from catalog.db
// (an M3U record attached).
struct VodWorld : World {
    PlaylistService playlists;
    struct Counts : SectionStore {
        int n = 0;
        QCoro::Task<bool> replaceSectionIfChanged(QString, QList<Channel>) override { co_return false; }
        QCoro::Task<int> sectionCount(QString) override { co_return n; }
        QCoro::Task<std::optional<qint64>> lastSyncMs(QString) override { co_return std::optional<qint64>(1); }
    } counts;
    VodWorld(int n, bool useDatabase)
    {
        const QString dir = storesFor(n);
        prepared = std::make_unique<PreparedCatalogService>(dir);
        db = std::make_unique<CatalogDatabase>(dir);
        counts.n = n;
        loader.setStore(&counts);
        loader.setPreparedInfo([n](QString) -> QCoro::Task<std::optional<PreparedSectionInfo>> {
            return info(n);
        });
        if (useDatabase) {
            AuthStatus a;
            a.status = QStringLiteral("ok");
            a.playlistType = QStringLiteral("m3u");
            a.playlistUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
            playlists.attach(a);
            loader.setPlaylistService(&playlists);
        }
        olvobench::run(loader.refreshStatuses());
    }
    static QCoro::Task<std::optional<PreparedSectionInfo>> info(int n) { co_return PreparedSectionInfo{n, 1}; }
};

void BM_LiveFirstRows(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    World w;
    w.catalog = liveCatalog();
    BrowserIndexCache::reset();
    if (warm) {
        auto first = w.open(ContentSection::live);
        w.frames.frame(0);
    }
    for (auto _ : state) {
        if (!warm)
            BrowserIndexCache::reset();
        auto s = w.open(ContentSection::live);
        w.frames.frame(0); // a list this big is computed after the first frame
        if (s->view() != BrowserView::layout || s->chCount() != kItems / 500)
            state.SkipWithError("no rows");
        benchmark::DoNotOptimize(s->itemModel()->index(0).data(BrowserItemsModel::NameRole));
    }
}
BENCHMARK(BM_LiveFirstRows)->Arg(0)->Arg(1)->ArgNames({"warm"})->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VodFirstWindow(benchmark::State& state)
{
    const bool useDatabase = state.range(0) == 1;
    VodWorld w(kItems, useDatabase);
    for (auto _ : state) {
        w.prepared->invalidate(QStringLiteral("movies"));
        auto s = w.open(ContentSection::movies);
        until([&] { return s->dataReady() && !s->dbBusy() && !s->dbFetching(); });
        if (s->dbCount() != kItems || s->dbWindowLength() != 300)
            state.SkipWithError("no window");
    }
}
BENCHMARK(BM_VodFirstWindow)->Arg(0)->Arg(1)->ArgNames({"database"})->Unit(benchmark::kMillisecond)->Iterations(5);

// Steps the focus through every row as the grid would (the focused row is
// asked for; a missing window is read), timing each step on the UI loop.
void BM_FocusThroughAllRows(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool useDatabase = state.range(1) == 1;
    VodWorld w(n, useDatabase);
    double maxStepMs = 0;
    long long rssGrowth = 0;
    for (auto _ : state) {
        auto s = w.open(ContentSection::movies);
        until([&] { return s->dataReady() && !s->dbBusy() && !s->dbFetching(); });
        const long long before = olvobench::residentBytes();
        QElapsedTimer step;
        for (int i = 0; i < n; ++i) {
            step.start();
            auto item = s->_chAt(i);
            QCoreApplication::processEvents();
            maxStepMs = std::max(maxStepMs, step.nsecsElapsed() / 1e6);
            if (!item) {
                until([&] { return !s->dbFetching(); });
                step.start();
                QCoreApplication::processEvents();
                maxStepMs = std::max(maxStepMs, step.nsecsElapsed() / 1e6);
            }
        }
        rssGrowth = olvobench::residentBytes() - before;
    }
    state.counters["max_step_ms"] = maxStepMs;
    state.counters["rss_growth_kb"] = double(rssGrowth) / 1024.0;
    state.counters["rss_kb"] = double(olvobench::residentBytes()) / 1024.0;
}
BENCHMARK(BM_FocusThroughAllRows)
    ->Args({10000, 0})
    ->Args({kItems, 0})
    ->Args({10000, 1})
    ->Args({kItems, 1})
    ->ArgNames({"items", "database"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 2,000 focus steps at 30 a second (the remote's repeat rate) over the
// database path: the frame clock is simulated, so the figure is the longest
// step on the UI loop.
void BM_RepeatSteps(benchmark::State& state)
{
    VodWorld w(kItems, true);
    double maxStepMs = 0;
    for (auto _ : state) {
        auto s = w.open(ContentSection::movies);
        until([&] { return s->dataReady() && !s->dbBusy() && !s->dbFetching(); });
        QElapsedTimer step;
        for (int i = 0; i < 2000; ++i) {
            step.start();
            benchmark::DoNotOptimize(s->_chAt(i * 8 % kItems));
            QCoreApplication::processEvents();
            maxStepMs = std::max(maxStepMs, step.nsecsElapsed() / 1e6);
            QThread::usleep(33333 / 10); // a tenth of the real gap keeps the run short
        }
        until([&] { return !s->dbFetching(); });
    }
    state.counters["max_step_ms"] = maxStepMs;
}
BENCHMARK(BM_RepeatSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peer: the whole list converted to one QVariantList and handed to a
// ListView, as a view without windows would get it.
void BM_PeerVariantListToListView(benchmark::State& state)
{
    const PlaylistDataPtr data = liveCatalog();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nListView { width: 600; height: 800; property var rows: []; model: rows;"
                      " delegate: Text { required property var modelData; text: modelData.name; height: 62 } }",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    for (auto _ : state) {
        QVariantList rows;
        rows.reserve(data->liveTv.size());
        for (const Channel& c : data->liveTv)
            rows.append(QVariantMap{{QStringLiteral("name"), c.name},
                                    {QStringLiteral("logo"), c.logoUrl.value_or(QString())},
                                    {QStringLiteral("group"), c.groupTitle}});
        view->setProperty("rows", rows);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PeerVariantListToListView)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
