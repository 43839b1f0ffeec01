// A → B → A over two 100,000-channel playlists with the catalogue stash, in
// one run: each leg through the playlist manager's action (confirm, switch
// panel, pop to home) and the same legs straight through
// AppProvider::switchPlaylist. Reports each leg's time, the longest stall of
// the UI loop during the leg (a 1 ms timer's largest gap) and whether the way
// back asked for A's live list again.
#include "fixture/fixture_server.h"
#include "fixture/sample_backend.h"
#include "fixture/sample_playlist.h"
#include "navigation/navigator.h"
#include "providers/app_provider.h"
#include "providers/repository_playlists.h"
#include "screens/playlists_screen.h"
#include "services/api_service.h"
#include "services/branding_service.h"
#include "services/catalog_clear_job.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/catalog_stash.h"
#include "services/http_client.h"
#include "services/mac_service.h"
#include "services/playlist_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/storage_service.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// Used twice: as the size of each sample playlist and as the count liveReadable demands, so a
// switch that ends with a partly loaded list fails its leg.
constexpr int kChannels = 100000;

// One server for both playlists and the backend. The URLs are built from the server's base
// address, so the server is started before anything else is filled in.
struct Sample {
    FixtureServer server;
    QString base, urlA, urlB, pathA;
    Sample()
    {
        server.startInThread();
        base = server.baseUrl();
        SamplePlaylistOptions a;
        a.liveCount = kChannels;
        installSamplePlaylist(server, a);
        // B is a copy of A's options with another path, so both directions of the switch handle
        // lists of the same size.
        SamplePlaylistOptions b = a;
        b.playlistPath = "/playlists/b.m3u";
        installSamplePlaylist(server, b);
        SampleBackendOptions o;
        // The same key that App puts into its ApiSettings; the two have to change together.
        o.appKey = "k";
        // The backend is given A's address, the list that fillList later marks as active.
        o.playlistUrl = base + a.playlistPath;
        installSampleBackend(server, o);
        urlA = o.playlistUrl;
        pathA = a.playlistPath;
        urlB = base + b.playlistPath;
    }
};

// The repository port with the list held fixed: the sample backend's own
// list does not replace "a" and "b".
struct FixedList : RepositoryPlaylists {
    using RepositoryPlaylists::RepositoryPlaylists;
    // Ignores the snapshot and reports that nothing changed. The fallback id is optional for the
    // caller: a null pointer is skipped, otherwise the value is emptied so no earlier id stays in
    // it.
    PlaylistsApplied apply(const std::optional<PlaylistsSnapshot>&, std::optional<QString>* fallbackId) override
    {
        if (fallbackId)
            fallbackId->reset();
        return PlaylistsApplied::none;
    }
};

// Takes the string by value, so the coroutine frame holds its own copy. The lambda that calls it
// may be gone by the time the task is awaited.
QCoro::Task<QString> answerText(QString s) { co_return s; }

// The application state over a catalogue database with the stash, its
// managed list "a" (active) and "b" in the process-wide playlists repository
// the manager reads.
struct App {
    // Wires the services from the bottom up: stash ports, settings, loader, then the provider that
    // takes pointers to them all. Several callbacks capture this, so an App must stay at one
    // address for its whole life.
    App(const QString& dir, const Sample& s)
        : prefs(dir + "/prefs.json"), storage(&prefs), mac(&prefs), branding(QUrl(), QString(), &prefs, &http, dir),
          db(dir), prepared(dir + "/prepared"), repoPort(&PlaylistsRepository::instance())
    {
        CatalogStashPorts ports;
        ports.noBackupDir = [dir] { return dir; };
        ports.preparedDir = [dir] { return answerText(dir + "/prepared"); };
        // Both moves go through the same CatalogDatabase object that the loader's store writes to
        // and readStoredCatalog reads from.
        ports.moveFileOut = [this](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileOut(path, c); };
        ports.moveFileIn = [this](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileIn(path, c); };
        ports.invalidatePrepared = [this] {
            prepared.invalidate("movies");
            prepared.invalidate("series");
        };
        ports.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
        stash = std::make_unique<CatalogStash>(ports);

        ApiSettings settings = ApiSettings::defaults();
        settings.baseUrl = s.base;
        settings.appKey = "k";
        api.setSettings(settings);
        playlists.setHttp(&http);
        playlists.setWorkDir(dir);
        dbStore = std::make_unique<CatalogDatabaseSectionStore>(&db);
        loader.setStore(dbStore.get());
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.mac = &mac;
        d.branding = &branding;
        d.playlists = &playlists;
        d.loader = &loader;
        d.repo = &repoPort;
        d.fetchDeviceRecord = [this](QString m) { return api.authMac(m); };
        d.cachedRecordPath = dir + "/device_record.json";
        d.tempDir = dir;
        d.restoreSetAside = [this](CatalogClearContext) { return restoreSetAsideCatalogue(stash.get()); };
        d.readStoredCatalog = [this]() { return readStoredCatalog(&db); };
        provider = std::make_unique<AppProvider>(d);
        // The clear job belongs to the provider, so the stash and the database step can be hooked
        // in only once the provider exists.
        attachCatalogStash(provider->clearJob(), *stash, prepared);
        provider->clearJob().setStep("database", [this](CatalogClearContext&) { return db.clear(); });
    }
    // The managed list; after init, which restores the stored one.
    void fillList(const Sample& s)
    {
        PlaylistsSnapshot snap;
        PlaylistEntry a;
        a.id = "a";
        a.name = "Alpha";
        a.url = s.urlA;
        a.isDefault = true;
        PlaylistEntry b;
        b.id = "b";
        b.name = "Beta";
        b.url = s.urlB;
        snap.playlists = {a, b};
        snap.fetchedAtMs = 1;
        // Goes to the process-wide repository directly, because the provider's own port is a
        // FixedList, whose apply discards what it is given.
        PlaylistsRepository::instance().apply(snap);
        // Run to its end before any leg starts, so the first switch to B really leaves A.
        olvobench::run(PlaylistsRepository::instance().setActive(QStringLiteral("a")));
    }
    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The services come before those that take their addresses, and the provider comes
    // last so that it goes first.
    HttpClient http;
    Prefs prefs;
    StorageService storage;
    MacService mac;
    BrandingService branding{QUrl()};
    ApiService api;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    CatalogDatabase db;
    PreparedCatalogService prepared;
    FixedList repoPort;
    std::unique_ptr<CatalogStash> stash;
    std::unique_ptr<CatalogDatabaseSectionStore> dbStore;
    std::unique_ptr<AppProvider> provider;
};

// False while no playlist data exists, so it can be asked after a failed load.
bool liveReadable(const AppProvider& p)
{
    return p.playlistData() && p.playlistData()->liveCount() >= kChannels;
}

// The longest gap between ticks of a 1 ms timer while it runs.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestNs = 0;
    StallMeter()
    {
        // A precise timer keeps the timer's own slack out of the measured gaps.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            // With ticks at 1, 2 and 40 ms the gaps are 1, 1 and 38, so 38 ms is kept. An idle
            // loop still reads about 1 ms, the timer's interval.
            longestNs = std::max(longestNs, now - last);
            last = now;
        });
    }
    void start()
    {
        longestNs = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stopMs()
    {
        timer.stop();
        // Counts the stretch after the last tick too: with the last tick at 50 ms and the stop at
        // 80 ms, a 30 ms block would otherwise be lost.
        longestNs = std::max(longestNs, clock.nsecsElapsed() - last);
        return double(longestNs) / 1e6;
    }
};

struct Leg {
    double ms = 0;
    double stallMs = 0;
    bool ok = false;
};

// One leg straight through the application state.
Leg directLeg(AppProvider& provider, const QString& id, StallMeter& meter)
{
    Leg leg;
    QElapsedTimer t;
    t.start();
    meter.start();
    // The data is checked only after the switch reports ok, and inside the timed span.
    leg.ok = olvobench::run(provider.switchPlaylist(id)) == PlaylistSwitchResult::ok && liveReadable(provider);
    leg.stallMs = meter.stopMs();
    leg.ms = double(t.nsecsElapsed()) / 1e6;
    return leg;
}

// One leg through the manager: its card's action, the confirm answered at
// once, the switch panel, until the manager pops back to home.
Leg screenLeg(AppProvider& provider, Navigator& nav, const QString& id, StallMeter& meter)
{
    PlaylistsScreen* screen = playlists_launch::buildPlaylistsScreen(provider);
    auto* route = new Route(QUrl(QStringLiteral("qrc:/playlists")), {}, RouteTransition{});
    // The route becomes the screen's QObject parent, so deleting the route deletes the screen as
    // well.
    screen->setParent(route);
    nav.pushRoute(route);
    screen->attachRoute(route);
    screen->setRightToLeft(false);
    screen->setConfirmAsk([](bool, QString) -> QCoro::Task<bool> { co_return true; });
    // The card is looked up by id, so the leg doesn't depend on the order in which the manager
    // shows the playlists.
    int row = -1;
    const QVariantList cards = screen->cards();
    for (int i = 0; i < cards.size(); ++i)
        if (cards[i].toMap().value(QStringLiteral("id")).toString() == id)
            row = i;
    Leg leg;
    // Without a card the leg returns with ok still false, which the benchmark loop reports as a
    // failed switch.
    if (row < 0)
        return leg;
    // Timing starts at the press; building the screen and finding the card stay outside the
    // figure.
    QElapsedTimer t;
    t.start();
    meter.start();
    screen->pressCard(row);
    // Home is depth 1 and the manager depth 2, so the loop ends when the manager pops. After 60
    // seconds it gives up, and the depth check below then fails the leg.
    while (nav.depth() > 1 && t.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    leg.stallMs = meter.stopMs();
    leg.ms = double(t.nsecsElapsed()) / 1e6;
    leg.ok = nav.depth() == 1 && liveReadable(provider) && PlaylistsRepository::instance().activeId() == id;
    return leg;
}

void BM_SwitchABAScreenBesideDirect(benchmark::State& state)
{
    // Static, so the server and its two large lists are built once even if the benchmark function
    // is entered again.
    static Sample s;
    QTemporaryDir dir;
    App app(dir.path(), s);
    Navigator nav;
    Navigator::setRoot(&nav);
    // Gives the navigator its bottom route, the depth of 1 that screenLeg waits to return to.
    nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/home")), {}, RouteTransition{}));
    olvobench::run(app.provider->init());
    olvobench::run(app.provider->startupSync());
    app.fillList(s);
    if (!liveReadable(*app.provider))
        state.SkipWithError("first load failed");
    StallMeter meter;
    // One round first, so both paths find B (and A) in the stash.
    directLeg(*app.provider, "b", meter);
    // Ends on A, the state from which every measured round starts.
    directLeg(*app.provider, "a", meter);
    Leg sums[4];
    int requestsForA = 0;
    for (auto _ : state) {
        const int before = s.server.requestCount(s.pathA);
        // A braced list is evaluated from left to right, so the four legs run in this order, each
        // starting where the one before ended, and the round finishes on A.
        const Leg legs[4] = {screenLeg(*app.provider, nav, "b", meter), screenLeg(*app.provider, nav, "a", meter),
                             directLeg(*app.provider, "b", meter), directLeg(*app.provider, "a", meter)};
        // Covers all four legs and is summed over the rounds, not averaged. Zero means neither way
        // back fetched A; one fetch on every return would give 2 × 2 = 4.
        requestsForA += s.server.requestCount(s.pathA) - before;
        for (int i = 0; i < 4; ++i) {
            if (!legs[i].ok)
                state.SkipWithError("a switch failed");
            sums[i].ms += legs[i].ms;
            // Times are added up for a mean, but the stall keeps its worst value: legs of 300 and
            // 340 ms with stalls of 12 and 30 ms report 320 and 30.
            sums[i].stallMs = std::max(sums[i].stallMs, legs[i].stallMs);
        }
    }
    const double n = double(state.iterations());
    const char* names[4] = {"screen_a_to_b", "screen_b_to_a", "direct_a_to_b", "direct_b_to_a"};
    for (int i = 0; i < 4; ++i) {
        state.counters[std::string(names[i]) + "_ms"] = sums[i].ms / n;
        state.counters[std::string(names[i]) + "_stall_ms"] = sums[i].stallMs;
    }
    // A positive figure is what the manager's path adds to the same switch made directly, per
    // round.
    state.counters["screen_minus_direct_a_to_b_ms"] = (sums[0].ms - sums[2].ms) / n;
    state.counters["screen_minus_direct_b_to_a_ms"] = (sums[1].ms - sums[3].ms) / n;
    state.counters["a_list_requests_on_way_back"] = requestsForA;
    // The navigator is a local object, so the global root is cleared before it goes out of scope.
    Navigator::setRoot(nullptr);
}
BENCHMARK(BM_SwitchABAScreenBesideDirect)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
