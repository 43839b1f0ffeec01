// Start-up of the application state against the sample provider with a
// 100,000-channel playlist: the first start (download, parse, store), a warm
// start from the stored catalogue, and a playlist switch A → B → A.
#include "fixture/fixture_server.h"
#include "fixture/sample_backend.h"
#include "fixture/sample_playlist.h"
#include "providers/app_provider.h"
#include "services/api_service.h"
#include "services/branding_service.h"
#include "services/catalog_clear_job.h"
#include "services/catalog_database.h"
#include "services/catalog_stash.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/http_client.h"
#include "services/mac_service.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/bench_support.h"
#include "support/catalog_fakes.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures how long an AppProvider needs to make the live channels readable: from an empty folder,
// from stored state, and on a change of playlist. Sample is the one server the benchmarks share,
// and App wires the services into a provider over either a MemoryStore or a CatalogDatabase. The
// provider's tasks are run to their end with olvobench::run, init first and startupSync second,
// before a switch is timed. This constant sets both the size of the served playlists and the
// smallest count that liveReadable accepts.
constexpr int kChannels = 100000;

using olvofake::MemoryStore;
using Repo = olvofake::PlaylistsList;

// The served side: two playlists and a backend whose record points at playlist A. The server
// starts first, because the base address from which the playlist addresses are built is read from
// it.
struct Sample {
    FixtureServer server;
    QString base;
    QString urlA;
    QString urlB;
    QString pathA;
    Sample()
    {
        server.startInThread();
        base = server.baseUrl();
        SamplePlaylistOptions a;
        a.liveCount = kChannels;
        installSamplePlaylist(server, a);
        // B copies A's options and changes only the path, so both legs of a switch load the same
        // number of channels.
        SamplePlaylistOptions b = a;
        b.playlistPath = "/playlists/b.m3u";
        installSamplePlaylist(server, b);
        SampleBackendOptions o;
        o.appKey = "k";
        o.playlistUrl = base + a.playlistPath;
        installSampleBackend(server, o);
        urlA = o.playlistUrl;
        // Kept as a path besides the full address, because the server's request counter is asked
        // by path.
        pathA = a.playlistPath;
        urlB = base + b.playlistPath;
    }
    static Sample& get()
    {
        // Built on the first call and shared from then on. The benchmarks call get() before their
        // loops, so that starting the server and installing the playlists is not timed.
        static Sample s;
        return s;
    }
};

struct App {
    // Over the catalogue database in `dir`.
    App(const QString& dir, CatalogDatabase& db, PlaylistsRepo* repo = nullptr, CatalogStash* stash = nullptr)
        : prefs(dir + "/prefs.json"), storage(&prefs), mac(&prefs), branding(QUrl(), QString(), &prefs, &http, dir)
    {
        // Must exist before common() runs, which hands its pointer to the loader. App owns this
        // wrapper, but the database belongs to the caller and has to outlive App, since the lambda
        // below also refers to it.
        dbStore = std::make_unique<CatalogDatabaseSectionStore>(&db);
        AppProviderDeps d = common(dir, dbStore.get(), repo);
        if (stash)
            d.restoreSetAside = [stash](CatalogClearContext) { return restoreSetAsideCatalogue(stash); };
        d.readStoredCatalog = [&db]() { return readStoredCatalog(&db); };
        provider = std::make_unique<AppProvider>(d);
    }
    // Sets up the services and returns dependencies filled with plain pointers to members of this
    // App, plus a lambda that captures this. An App must therefore stay at its address while the
    // provider lives; the benchmarks keep it on the stack or behind a unique_ptr. How the stored
    // catalogue is read is left to the constructors, and repo may be null.
    AppProviderDeps common(const QString& dir, SectionStore* store, PlaylistsRepo* repo)
    {
        ApiSettings s = ApiSettings::defaults();
        s.baseUrl = Sample::get().base;
        s.appKey = "k";
        api.setSettings(s);
        playlists.setHttp(&http);
        playlists.setWorkDir(dir);
        loader.setStore(store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.mac = &mac;
        d.branding = &branding;
        d.playlists = &playlists;
        d.loader = &loader;
        d.repo = repo;
        d.fetchDeviceRecord = [this](QString m) { return api.authMac(m); };
        // Lies in the caller's folder, so a later App over the same folder finds the record that
        // an earlier one stored.
        d.cachedRecordPath = dir + "/device_record.json";
        d.tempDir = dir;
        return d;
    }
    // The variant without a database. The store is the caller's, so its content survives this App
    // and can serve the next one, which is what the warm start relies on.
    App(const QString& dir, MemoryStore& store, PlaylistsRepo* repo = nullptr)
        : prefs(dir + "/prefs.json"), storage(&prefs), mac(&prefs), branding(QUrl(), QString(), &prefs, &http, dir)
    {
        AppProviderDeps d = common(dir, &store, repo);
        d.readStoredCatalog = [&store]() { return store.read(); };
        provider = std::make_unique<AppProvider>(d);
    }
    // http and prefs come before storage, mac and branding, because members are constructed in
    // this order and those three are given their addresses.
    HttpClient http;
    Prefs prefs;
    StorageService storage;
    MacService mac;
    BrandingService branding{QUrl()};
    ApiService api;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    std::unique_ptr<CatalogDatabaseSectionStore> dbStore;
    // Declared last so that it is destroyed first, while the services it points to still exist.
    std::unique_ptr<AppProvider> provider;
};

bool liveReadable(const AppProvider& p)
{
    // The data pointer can be null, so it is tested before the count. A partly loaded list, say
    // 99,999 channels, does not pass.
    return p.playlistData() && p.playlistData()->liveCount() >= kChannels;
}

// Times init (until live is readable) and the start-up sync of a fresh App
// per iteration; `makeApp` builds it over the stored state.
template <typename MakeApp>
void timeWarmStarts(benchmark::State& state, MakeApp makeApp, const char* initCounter)
{
    double initMs = 0, syncMs = 0;
    for (auto _ : state) {
        // Built before the timer starts, so the construction of App is in the benchmark's own time
        // per iteration but not in the init counter.
        auto app = makeApp();
        QElapsedTimer t;
        t.start();
        olvobench::run(app->provider->init());
        initMs += double(t.nsecsElapsed()) / 1e6;
        // Checked between the two timed spans, after the init time has been added and before the
        // timer restarts, so it adds to neither.
        if (!liveReadable(*app->provider))
            state.SkipWithError("stored live channels not restored");
        t.restart();
        olvobench::run(app->provider->startupSync());
        syncMs += double(t.nsecsElapsed()) / 1e6;
    }
    state.counters[initCounter] = initMs / double(state.iterations());
    state.counters["startup_sync_ms"] = syncMs / double(state.iterations());
}

// The managed list of the switch benchmarks: "a" (active) and "b".
void fillAB(Repo& repo, const Sample& s)
{
    PlaylistEntry a;
    a.id = "a";
    a.url = s.urlA;
    PlaylistEntry b;
    b.id = "b";
    b.url = s.urlB;
    // The ids must match the ones passed to switchPlaylist in timeSwitchesABA. Active "a" agrees
    // with the backend's record, which also points at A.
    repo.entries = {a, b};
    repo.active = "a";
}

// Switches A → B → A per iteration; each leg runs until the target's live
// channels are readable again.
void timeSwitchesABA(benchmark::State& state, AppProvider& provider, const char* backCounter)
{
    double toB = 0, backToA = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // liveReadable is asked only if the switch answered ok, and it is part of the timed leg.
        const bool okB = olvobench::run(provider.switchPlaylist("b")) == PlaylistSwitchResult::ok && liveReadable(provider);
        toB += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const bool okA = olvobench::run(provider.switchPlaylist("a")) == PlaylistSwitchResult::ok && liveReadable(provider);
        backToA += double(t.nsecsElapsed()) / 1e6;
        // Tested after both legs, so the way back runs even when the switch to B failed.
        if (!okB || !okA)
            state.SkipWithError("switch failed");
    }
    state.counters["a_to_b_ms"] = toB / double(state.iterations());
    state.counters[backCounter] = backToA / double(state.iterations());
}

// Each pass gets a new folder and an empty store, so nothing from the pass before can be reused
// and the channels have to be downloaded again.
void BM_FirstStartLoadsLive(benchmark::State& state)
{
    Sample::get();
    for (auto _ : state) {
        QTemporaryDir dir;
        MemoryStore store;
        // Declared after the folder and the store, so it is destroyed first, before the folder is
        // deleted.
        App app(dir.path(), store);
        olvobench::run(app.provider->init());
        olvobench::run(app.provider->startupSync());
        if (!liveReadable(*app.provider))
            state.SkipWithError("live channels not loaded");
    }
    // Resident memory belongs to the whole process, so the share of the sample server, which runs
    // in a thread here, is included.
    state.counters["peak_rss_mb"] = double(olvobench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FirstStartLoadsLive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Warm start: stored record and catalogue; init alone makes live readable.
void BM_WarmStartLiveReadable(benchmark::State& state)
{
    Sample::get();
    QTemporaryDir dir;
    MemoryStore store;
    {
        // Fills the folder and the store, then is destroyed at the end of this block, so the timed
        // Apps never share the files with a living one.
        App first(dir.path(), store);
        olvobench::run(first.provider->init());
        olvobench::run(first.provider->startupSync());
    }
    timeWarmStarts(state, [&] { return std::make_unique<App>(dir.path(), store); }, "init_ms");
}
BENCHMARK(BM_WarmStartLiveReadable)->Unit(benchmark::kMillisecond)->Iterations(5);

// Warm start over the catalogue database: the stored 100,000 channels are
// read back by init; "home" is reachable once init ends.
void BM_WarmStartFromDatabase(benchmark::State& state)
{
    Sample::get();
    QTemporaryDir dir;
    // Declared after the folder, so the database object is gone before the folder is removed.
    CatalogDatabase db(dir.path());
    {
        App first(dir.path(), db);
        olvobench::run(first.provider->init());
        olvobench::run(first.provider->startupSync());
        if (!liveReadable(*first.provider))
            state.SkipWithError("first load failed");
    }
    timeWarmStarts(state, [&] { return std::make_unique<App>(dir.path(), db); }, "init_live_readable_ms");
}
BENCHMARK(BM_WarmStartFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

// A → B → A without the stash: every switch clears and downloads the
// target's live channels.
void BM_SwitchABA(benchmark::State& state)
{
    Sample& s = Sample::get();
    QTemporaryDir dir;
    MemoryStore store;
    Repo repo;
    fillAB(repo, s);
    App app(dir.path(), store, &repo);
    olvobench::run(app.provider->init());
    olvobench::run(app.provider->startupSync());
    timeSwitchesABA(state, *app.provider, "b_to_a_ms");
}
BENCHMARK(BM_SwitchABA)->Unit(benchmark::kMillisecond)->Iterations(2);

// Wraps a text that is known at once in the task the port has to return. The parameter is taken by
// value because a coroutine keeps its own copy of it; a reference could outlive the caller's
// temporary.
QCoro::Task<QString> answerText(QString s) { co_return s; }

// A → B → A with the catalogue stash over a real catalogue database: the way
// back to A moves A's set-aside database back in instead of downloading.
void BM_SwitchABAWithStash(benchmark::State& state)
{
    Sample& s = Sample::get();
    QTemporaryDir dir;
    CatalogDatabase db(dir.path());
    PreparedCatalogService prepared(dir.path() + "/prepared");
    CatalogStashPorts ports;
    const QString root = dir.path();
    // The stash works in the folder the database was opened in. The prepared folder below has to
    // be the one given to PreparedCatalogService above, or the two would work on different files.
    ports.noBackupDir = [root] { return root; };
    ports.preparedDir = [root] { return answerText(root + "/prepared"); };
    // Files are moved through the open database object, not behind its back, and the stash's
    // cancel check is passed on to it.
    ports.moveFileOut = [&db](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileOut(path, c); };
    ports.moveFileIn = [&db](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileIn(path, c); };
    ports.invalidatePrepared = [&prepared] {
        prepared.invalidate("movies");
        prepared.invalidate("series");
    };
    ports.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    CatalogStash stash(ports);
    Repo repo;
    fillAB(repo, s);
    App app(dir.path(), db, &repo, &stash);
    // The stash and the database step are attached before init, so both are in place when the
    // first switch runs. The ports hold references to db and prepared, which are declared earlier
    // and so outlive the App.
    attachCatalogStash(app.provider->clearJob(), stash, prepared);
    app.provider->clearJob().setStep("database", [&db](CatalogClearContext&) { return db.clear(); });
    olvobench::run(app.provider->init());
    olvobench::run(app.provider->startupSync());
    // Taken after start-up has loaded A. The server is shared with the other benchmarks, so its
    // count may already be high and only a difference says something. Downloads of B have their
    // own path and do not disturb it: if the count is 7 here, it must still be 7 after all the
    // switches.
    const int downloadsBefore = s.server.requestCount(s.pathA);
    timeSwitchesABA(state, *app.provider, "b_to_a_restored_ms");
    if (s.server.requestCount(s.pathA) != downloadsBefore)
        state.SkipWithError("the way back downloaded A again");
}
BENCHMARK(BM_SwitchABAWithStash)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
