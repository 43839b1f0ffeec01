/*
 * Drives a real AppProvider, with its loader, playlist service and HTTP client, against local
 * fixture servers that play backend and provider. AppRun stands for one start of the app over a
 * temporary folder and a MemoryStore that outlive it, so a second one over the same two acts as a
 * restart. Most tests run init(), which restores what is stored, then startupSync(), which may ask
 * the backend and load, and judge the result by provider state and server request counts.
 * Playlists differ in their number of live channels, so a count shows whose data is in place. The
 * AppProviderRules tests check plain rules without a server.
 */
#include "fixture/device_web_fixture.h"
#include "fixture/fixture_server.h"
#include "fixture/sample_backend.h"
#include "fixture/sample_playlist.h"
#include "fixture/xtream_panel.h"
#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "screens/settings_screen.h"
#include "services/api_service.h"
#include "services/branding_service.h"
#include "services/cache_service.h"
#include "services/catalog_section_loader.h"
#include "services/crash/crash_reporter.h"
#include "services/cw/seen_accounts.h"
#include "services/device_backend.h"
#include "services/http_client.h"
#include "services/mac_service.h"
#include "services/parental_service.h"
#include "services/playlist_service.h"
#include "services/playlists_repository.h"
#include "services/playlists_refresh_scheduler.h"
#include "services/prefs.h"
#include "services/prepared/prepared_loader_hookup.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/prepared/section_preparer.h"
#include "services/storage_service.h"
#include "services/user_error_map.h"
#include "support/catalog_fakes.h"
#include "support/closed_port.h"
#include "support/test_support.h"
#include "utils/app_lifecycle.h"
#include "utils/clock.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

using olvotest::run;

namespace {

// The services in AppRun and the sample backend have to be given the same key, so both sides take
// it from here.
const QByteArray kKey = "fixture-key";

using olvofake::MemoryStore;
using FakeRepo = olvofake::PlaylistsList;

// One "run" of the app: the services over a preferences file and a store
// that outlive it.
struct AppRun {
    // The store is held by reference and has to outlive the run. The callbacks below capture this,
    // so an AppRun must stay where it was built. With no cleared function given, no user clear is
    // reported; tests pass one that returns true to keep the start-up sync from loading.
    AppRun(const QString& dir, const QString& base, MemoryStore& store, PlaylistsRepo* repo = nullptr,
           std::function<bool()> cleared = {})
        : prefs(dir + "/prefs.json"),
          storage(&prefs),
          mac(&prefs),
          branding(QUrl(base), QString::fromLatin1(kKey), &prefs, &http, dir),
          backend(base, QString::fromLatin1(kKey), &http, &prefs)
    {
        ApiSettings settings = ApiSettings::defaults();
        settings.baseUrl = base;
        settings.appKey = QString::fromLatin1(kKey);
        api.setSettings(settings);
        playlists.setHttp(&http);
        playlists.setWorkDir(dir);
        loader.setStore(&store);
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
        d.http = &http;
        d.fetchDeviceRecord = [this](QString m) { return api.authMac(m); };
        d.sendDeviceReport = [this](QJsonObject r) { return sendReport(std::move(r)); };
        d.readStoredCatalog = [&store]() { return store.read(); };
        // Stands in for the system language; a first start without a saved choice is expected to
        // turn it into "de".
        d.hostLanguage = [] { return QStringLiteral("de_DE"); };
        // Lies in the directory the runs share, which is how the next AppRun finds the record this
        // one stored.
        d.cachedRecordPath = dir + "/device_record.json";
        d.tempDir = dir;
        d.rawDownloadDir = dir + "/prepare_tmp";
        d.catalogCleared = cleared;
        // Goes through restoreFor() so that a test can set its handler after the provider has been
        // built.
        d.restoreSetAside = [this](CatalogClearContext c) { return restoreFor(c); };
        d.releaseClearLatch = [this]() -> QCoro::Task<void> {
            ++latchReleases;
            co_return;
        };
        // Notes which owners may keep a set-aside catalogue and reports that nothing was dropped.
        d.dropSetAsideUnless = [this](QSet<QString> owners) -> QCoro::Task<bool> {
            keptOwners.append(owners);
            co_return false;
        };
        d.probe = [this](PlaylistEntry e) { return probeFor(e); };
        // The append happens at the call itself, since the outer lambda is no coroutine. The inner
        // one captures nothing, so its frame cannot refer to a closure that is already gone.
        d.scheduleLogoPrecache = [this](PlaylistDataPtr c) {
            precached.append(c);
            return []() -> QCoro::Task<void> { co_return; }();
        };
        // A missing group is written as "-", so the order of sync events can be compared as plain
        // text.
        d.adoptSyncGroup = [this](std::optional<QString> id) { syncEvents << "adopt " + id.value_or("-"); };
        d.syncStartupSettled = [this] { syncEvents << "settled"; };
        provider = std::make_unique<AppProvider>(d);
    }
    // What cloud sync was told, in order.
    QStringList syncEvents;
    // The device report, counted once it has ended (sent or not).
    QCoro::Task<bool> sendReport(QJsonObject r)
    {
        // Counts both ways out, then passes the result or the error on, so the provider sees what
        // the backend call gave. Waiting for reportsEnded lets a test outlast the report before
        // the services are destroyed.
        bool sent = false;
        try {
            auto t = backend.sendDeviceReportOnce(std::move(r));
            sent = co_await t;
        } catch (...) {
            ++reportsEnded;
            throw;
        }
        ++reportsEnded;
        co_return sent;
    }
    int reportsEnded = 0;
    using RestoreFn = std::function<QCoro::Task<std::optional<qint64>>(CatalogClearContext)>;
    void setRestore(RestoreFn fn) { restore = std::move(fn); }
    QCoro::Task<std::optional<qint64>> restoreFor(CatalogClearContext c)
    {
        // Without a handler nothing is restored, and the switch has to load from the provider.
        if (!restore)
            co_return std::nullopt;
        auto t = restore(c);
        co_return co_await t;
    }
    RestoreFn restore;
    int latchReleases = 0;
    QList<QSet<QString>> keptOwners;
    QList<PlaylistDataPtr> precached; // catalogues handed to the logo warm-up
    // The check of a switch's target; a delay lets other work overtake it.
    int probeDelayMs = 0;
    QCoro::Task<PlaylistProbeVerdict> probeFor(PlaylistEntry)
    {
        // With a delay of 0 the answer comes without suspending. Every target passes, so a bad
        // playlist address shows up at its load and not at this check.
        if (probeDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(probeDelayMs));
        co_return PlaylistProbeVerdict::ok;
    }
    // Destruction runs from the bottom up: the provider goes first, then the services it was given
    // pointers to, and the HTTP client they share goes last of these.
    HttpClient http;
    Prefs prefs;
    StorageService storage;
    MacService mac;
    BrandingService branding{QUrl()};
    DeviceBackend backend;
    ApiService api;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    std::unique_ptr<AppProvider> provider;
};

} // namespace

// Holds what outlives a single AppRun: folder, server, backend options, controls and store. They
// are destroyed after the test body, so runs declared in a body can refer to them throughout.
class AppProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        SamplePlaylistOptions p;
        // 12 live channels here and 5 in the second playlist: the different counts let a test tell
        // from liveCount() which one was loaded.
        p.liveCount = 12;
        installSamplePlaylist(server, p);
        SamplePlaylistOptions second = p;
        second.liveCount = 5;
        second.playlistPath = "/playlists/second.m3u";
        installSamplePlaylist(server, second);
        options.appKey = QString::fromLatin1(kKey);
        options.playlistUrl = server.baseUrl() + p.playlistPath;
        installSampleBackend(server, options, controls);
        devicefixture::installSellerInfo(server, devicefixture::Seller{}, kKey);
    }
    // Two managed playlists: "a" (the sample, active) and "b" (the second).
    void fillAB(FakeRepo& repo)
    {
        // Takes the address from options as they are at the call, so a test that changes
        // options.playlistUrl first gets the changed address as playlist a.
        PlaylistEntry a;
        a.id = "a";
        a.url = options.playlistUrl;
        PlaylistEntry b;
        b.id = "b";
        b.url = server.baseUrl() + "/playlists/second.m3u";
        repo.entries = {a, b};
        repo.active = "a";
    }
    olvotest::TempDir dir;
    FixtureServer server;
    SampleBackendOptions options;
    std::shared_ptr<SampleBackendControls> controls = std::make_shared<SampleBackendControls>();
    MemoryStore store;
};

TEST_F(AppProviderTest, FirstStartLoadsTheCatalogueAndTheNextRestoresIt)
{
    {
        AppRun app(dir.path(), server.baseUrl(), store);
        AppProvider& p = *app.provider;
        run(p.init());
        EXPECT_TRUE(p.initialised());
        EXPECT_EQ(p.languageCode(), "de"); // host language
        // Nothing is stored yet, so after init() alone the state is waiting for the device record,
        // with no catalogue and no error.
        EXPECT_EQ(p.providerState(), ProviderLinkState::restoring);
        EXPECT_TRUE(p.deviceRecordPending());
        EXPECT_EQ(p.playlistData(), nullptr);

        run(p.startupSync());
        EXPECT_EQ(p.providerState(), ProviderLinkState::ready);
        EXPECT_FALSE(p.deviceRecordPending());
        // The fresh record's group (none here) reached sync first, the end of
        // the start-up sync last.
        EXPECT_EQ(app.syncEvents, (QStringList{"adopt -", "settled"}));
        ASSERT_TRUE(p.deviceId().has_value());
        EXPECT_TRUE(MacService::isValid(*p.deviceId()));
        ASSERT_NE(p.playlistData(), nullptr);
        EXPECT_EQ(p.playlistData()->liveCount(), 12);
        EXPECT_FALSE(p.errorText().has_value());
        EXPECT_FALSE(p.isLoading());
        EXPECT_EQ(p.liveLoadState(), 2);
        // Branding and the device report run beside the catalogue load.
        EXPECT_TRUE(olvotest::waitUntil([&] { return controls->deviceInfoCalls.load() == 1; }));
        EXPECT_EQ(p.sellerContact().value("store_name").toString(), "Sample TV Store");
        {
            // The server side fills lastDeviceInfo, so it is read under the controls' mutex, and
            // the block releases the lock right after.
            std::lock_guard<std::mutex> lock(controls->mutex);
            EXPECT_EQ(controls->lastDeviceInfo.value("mac").toString(), *p.deviceId());
            EXPECT_EQ(controls->lastDeviceInfo.value("app_version").toString(), "1.0.0");
        }
        // The stored record holds the login: only the user may read it.
        const QFileInfo cached(dir.path() + "/device_record.json");
        ASSERT_TRUE(cached.exists());
        // The mask picks the read bits of group and others and expects neither to be set; the
        // owner's bits are not looked at.
        EXPECT_EQ(cached.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
    // Next start, backend offline: the stored record and catalogue carry on.
    const int calls = controls->authCalls.load();
    // Closed between the runs, so whatever the second run shows has to come from the stored record
    // and the store.
    server.close();
    {
        AppRun app(dir.path(), server.baseUrl(), store);
        AppProvider& p = *app.provider;
        run(p.init());
        ASSERT_NE(p.playlistData(), nullptr);
        EXPECT_EQ(p.playlistData()->liveCount(), 12);
        EXPECT_EQ(p.providerState(), ProviderLinkState::ready);
        // The sync must not turn the restored state into an error although no server answers: the
        // stored record is fresh enough to go on with.
        run(p.startupSync());
        EXPECT_EQ(p.providerState(), ProviderLinkState::ready);
        EXPECT_EQ(p.playlistData()->liveCount(), 12);
        EXPECT_FALSE(p.errorText().has_value());
    }
    EXPECT_EQ(controls->authCalls.load(), calls); // a fresh record is not asked again
}

TEST_F(AppProviderTest, BackendAnswersDecideTheProviderState)
{
    struct Case {
        const char* name;
        SampleAuthAnswer answer;
        bool withPlaylist;
        ProviderLinkState state;
        bool loaded;
        bool offline = false;
    };
    // A 404, an HTML error page and a refused connection leave the state at restoring, since none
    // of them gives a record. Only a proper record without a playlist makes it invalid.
    const QList<Case> cases = {
        {"record", SampleAuthAnswer::record, true, ProviderLinkState::ready, true},
        {"flat", SampleAuthAnswer::flat, true, ProviderLinkState::ready, true},
        {"404", SampleAuthAnswer::notFound, true, ProviderLinkState::restoring, false},
        {"500 html", SampleAuthAnswer::serverHtml, true, ProviderLinkState::restoring, false},
        {"no playlist", SampleAuthAnswer::record, false, ProviderLinkState::invalid, false},
        {"offline", SampleAuthAnswer::record, true, ProviderLinkState::restoring, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own folder, server, controls and store, because a record or catalogue
        // left by an earlier row would be restored and hide the answer under test.
        olvotest::TempDir runDir;
        FixtureServer local;
        ASSERT_TRUE(local.listen());
        SamplePlaylistOptions p;
        installSamplePlaylist(local, p);
        SampleBackendOptions o;
        o.appKey = QString::fromLatin1(kKey);
        o.playlistUrl = c.withPlaylist ? local.baseUrl() + p.playlistPath : QString();
        auto ctl = std::make_shared<SampleBackendControls>();
        ctl->authAnswer = c.answer;
        installSampleBackend(local, o, ctl);
        MemoryStore s;
        AppRun app(runDir.path(), local.baseUrl(), s);
        // Closed after the run was built, so the address is a real one that no longer answers.
        if (c.offline)
            local.close();
        run(app.provider->init());
        run(app.provider->startupSync());
        EXPECT_EQ(app.provider->providerState(), c.state);
        // Without a record to load from there is no load and so no load error.
        EXPECT_EQ(app.provider->errorText().has_value(), false);
        EXPECT_TRUE(app.provider->deviceIdText().size() > 0);
        // Reads as a rule: the record may be pending only while the state is restoring. Ready and
        // invalid both mean that an answer has arrived.
        EXPECT_FALSE(app.provider->deviceRecordPending() && c.state != ProviderLinkState::restoring);
        EXPECT_EQ(app.provider->playlistData() != nullptr, c.loaded);
        EXPECT_FALSE(app.provider->startupSyncRunning());
        // An explicit load succeeds in the same rows in which the start-up sync loaded, and
        // returns false in the others instead of throwing.
        EXPECT_EQ(run(app.provider->tryLoadPlaylist()), c.withPlaylist && c.loaded);
    }
}

TEST_F(AppProviderTest, AUserClearHoldsAtStartButAnAskedLoadRuns)
{
    // The clear is reported as in force for the whole run. The start-up sync then fetches the
    // record but leaves the catalogue alone, while tryLoadPlaylist() counts as asked for and loads
    // the 12 channels.
    AppRun app(dir.path(), server.baseUrl(), store, nullptr, [] { return true; });
    run(app.provider->init());
    run(app.provider->startupSync());
    EXPECT_EQ(app.provider->providerState(), ProviderLinkState::ready);
    EXPECT_EQ(app.provider->playlistData(), nullptr);
    EXPECT_TRUE(store.sections.isEmpty());
    EXPECT_TRUE(run(app.provider->tryLoadPlaylist()));
    ASSERT_NE(app.provider->playlistData(), nullptr);
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 12);
}

TEST_F(AppProviderTest, ABrokenPlaylistEndsInAnErrorText)
{
    // The backend moves to a second server with the changed address, which points at a path with
    // no playlist on the first. The record is good, so the state is ready, and the failure shows
    // in errorText() alone.
    options.playlistUrl = server.baseUrl() + "/playlists/missing.m3u";
    FixtureServer other;
    ASSERT_TRUE(other.listen());
    installSampleBackend(other, options, controls);
    AppRun app(dir.path(), other.baseUrl(), store);
    run(app.provider->init());
    run(app.provider->startupSync());
    EXPECT_EQ(app.provider->providerState(), ProviderLinkState::ready);
    EXPECT_EQ(app.provider->playlistData(), nullptr);
    ASSERT_TRUE(app.provider->errorText().has_value());
    EXPECT_FALSE(app.provider->errorText()->isEmpty());
    // The progress text must be gone once the load has failed, or the screen would show work and
    // error together.
    EXPECT_TRUE(app.provider->statusText().isEmpty());
}

// A first start whose provider refuses the connection: the error says the
// provider can't be reached, as the Live TV page does.
TEST_F(AppProviderTest, AFirstStartOnAProviderThatRefusesSaysItCannotBeReached)
{
    // Nothing listens on this port, so the connection itself fails, unlike a missing playlist,
    // where a server answers. That difference is what errorKind() has to carry.
    options.playlistUrl = olvotest::closedPortUrl() + "/list.m3u";
    FixtureServer other;
    ASSERT_TRUE(other.listen());
    installSampleBackend(other, options, controls);
    AppRun app(dir.path(), other.baseUrl(), store);
    run(app.provider->init());
    run(app.provider->startupSync());
    EXPECT_EQ(app.provider->playlistData(), nullptr);
    ASSERT_TRUE(app.provider->errorText().has_value());
    ASSERT_TRUE(app.provider->errorKind().has_value()) << app.provider->errorText()->toStdString();
    EXPECT_EQ(user_error_map::userMessageText(AppLocalizations::forLanguageCode("en"), *app.provider->errorKind()),
              "Can't reach your provider right now — check your connection or try again shortly.");
}

TEST_F(AppProviderTest, OneDeviceRecordFetchIsShared)
{
    AppRun app(dir.path(), server.baseUrl(), store);
    std::optional<AuthStatus> a, b;
    // Takes its pointers as parameters, which the coroutine frame keeps, so nothing depends on
    // captures after the first suspension.
    auto fetch = [](AppProvider* p, std::optional<AuthStatus>* out) -> QCoro::Task<void> {
        *out = co_await p->fetchDeviceRecordShared(QStringLiteral("VN:AA:BB:CC:DD:EE"));
    };
    // Both calls begin before either has an answer, and both tasks are held in variables until the
    // wait is over. One request at the backend then means that the second call joined the first.
    auto t1 = fetch(app.provider.get(), &a);
    auto t2 = fetch(app.provider.get(), &b);
    ASSERT_TRUE(olvotest::waitUntil([&] { return a && b; }));
    EXPECT_EQ(controls->authCalls.load(), 1);
    EXPECT_TRUE(a->hasPlaylist()) << a->status.toStdString();
    EXPECT_TRUE(b->hasPlaylist()) << b->status.toStdString();
    EXPECT_EQ(a->playlistUrl, b->playlistUrl);
}

TEST_F(AppProviderTest, RepeatedSyncsKeepTheDeviceIdentity)
{
    AppRun app(dir.path(), server.baseUrl(), store);
    run(app.provider->init());
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        run(app.provider->startupSync());
        ids << app.provider->deviceIdText();
    }
    EXPECT_TRUE(MacService::isValid(ids.first()));
    // Three copies of the first id: a sync that made up a new identity would break the list at
    // that place. The MAC service has to name the same id as the provider.
    EXPECT_EQ(ids, QStringList(3, ids.first()));
    EXPECT_EQ(run(app.mac.getMacAddress()), ids.first());
    EXPECT_EQ(app.provider->providerState(), ProviderLinkState::ready);
}

TEST_F(AppProviderTest, ResumeRunsTheSyncAndAFreshStoredRecordArmsTheListRefresh)
{
    {
        AppRun first(dir.path(), server.baseUrl(), store);
        run(first.provider->init());
        run(first.provider->startupSync());
        // The first run got its record from the backend just now; the second starts from the
        // stored one, so a later check of the list is armed there.
        EXPECT_FALSE(first.provider->refreshScheduler().armed()) << "a fetched record needs no later check";
    }
    AppRun app(dir.path(), server.baseUrl(), store);
    run(app.provider->init());
    run(app.provider->startupSync());
    EXPECT_TRUE(app.provider->refreshScheduler().armed());

    int syncs = 0;
    // Counts completed syncs by their "sync_done" tag and is connected after the start-up sync, so
    // that one is not included.
    QObject::connect(app.provider.get(), &AppProvider::changed, [&](const QString& t) { syncs += t == "sync_done"; });
    // Another window taking the focus is no resume.
    // A sync begins, if at all, as the state changes.
    AppLifecycle::instance().setState(AppLifecycleState::inactive);
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    EXPECT_FALSE(app.provider->startupSyncRunning());
    EXPECT_EQ(syncs, 0);
    // Going through paused is what makes the following resumed a real return to the app; inactive
    // to resumed, as above, starts nothing.
    AppLifecycle::instance().setState(AppLifecycleState::paused);
    EXPECT_EQ(syncs, 0);
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    EXPECT_TRUE(olvotest::waitUntil([&] { return syncs == 1; }));
}

TEST_F(AppProviderTest, QuietRefreshWaitsFiveSecondsBetweenRuns)
{
    // A hand-driven clock, so no real waiting is needed. The first refresh fetches, the one at
    // 4000 ms is held back, and the one at 5001 ms fetches again, just past the five-second gap.
    ManualClock clock;
    Clock::install(&clock);
    {
        AppRun app(dir.path(), server.baseUrl(), store);
        run(app.provider->init());
        run(app.provider->refreshDeviceRecordQuietly());
        EXPECT_EQ(controls->authCalls.load(), 1);
        clock.advance(4000);
        run(app.provider->refreshDeviceRecordQuietly());
        EXPECT_EQ(controls->authCalls.load(), 1);
        clock.advance(1001);
        run(app.provider->refreshDeviceRecordQuietly());
        EXPECT_EQ(controls->authCalls.load(), 2);
    }
    // The clock is on this test's stack, so it is taken out before the test ends, and after the
    // block above has destroyed the run that uses it.
    Clock::install(nullptr);
}

TEST_F(AppProviderTest, ClearingTheCatalogueKeepsTheRecord)
{
    AppRun app(dir.path(), server.baseUrl(), store);
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_NE(app.provider->playlistData(), nullptr);
    // Stands for a raw download left in the temporary folder; the clear has to sweep this folder
    // as well as the preparer's own one below.
    QFile raw(dir.path() + "/olv_live_raw_0001.json");
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.close();
    // The movies preparer's raw list lives in a folder of its own.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/prepare_tmp"));
    QFile prepRaw(dir.path() + "/prepare_tmp/olv_movies_raw.json");
    ASSERT_TRUE(prepRaw.open(QIODevice::WriteOnly));
    prepRaw.close();
    // Taken before the clear and compared afterwards: the revision has to grow so that whoever
    // remembers the old number can tell that the catalogue has changed.
    const int revision = app.loader.revision();
    const CatalogClearResult r = run(app.provider->clearCatalogCache());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(app.provider->playlistData(), nullptr);
    // An empty catalogue after a clear must not be taken for a first start.
    EXPECT_FALSE(app.provider->isFirstLoad());
    EXPECT_GT(app.loader.revision(), revision);
    EXPECT_FALSE(QFile::exists(raw.fileName()));
    EXPECT_FALSE(QFile::exists(prepRaw.fileName()));
    EXPECT_EQ(app.provider->providerState(), ProviderLinkState::ready);
    // The loaded catalogue warmed the logos; the clear ended that with an empty one.
    ASSERT_GE(app.precached.size(), 2);
    EXPECT_EQ(app.precached.first()->liveCount(), 12);
    ASSERT_NE(app.precached.last(), nullptr);
    EXPECT_TRUE(app.precached.last()->isEmpty());
}

// Walks through the results of a switch in turn: the playlist in use, an unknown id, a good target
// and one whose address gives no list. Each step relies on the state the one before left.
TEST_F(AppProviderTest, SwitchMakesTheTargetActiveAndLoadsIt)
{
    FakeRepo repo;
    PlaylistEntry a;
    a.id = "a";
    a.name = "First";
    a.url = options.playlistUrl;
    PlaylistEntry b;
    b.id = "b";
    b.name = "Second";
    b.url = server.baseUrl() + "/playlists/second.m3u";
    PlaylistEntry gone;
    gone.id = "gone";
    gone.url = server.baseUrl() + "/playlists/missing.m3u";
    repo.entries = {a, b, gone};
    repo.active = "a";
    AppRun app(dir.path(), server.baseUrl(), store, &repo);
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_EQ(app.provider->playlistData()->liveCount(), 12);

    EXPECT_EQ(run(app.provider->switchPlaylist("a")), PlaylistSwitchResult::already);
    EXPECT_EQ(run(app.provider->switchPlaylist("nope")), PlaylistSwitchResult::notFound);
    EXPECT_EQ(run(app.provider->switchPlaylist("b")), PlaylistSwitchResult::ok);
    EXPECT_EQ(repo.active, std::optional<QString>("b"));
    // The storage scope follows the active playlist, so per-playlist values of a and b do not mix.
    EXPECT_EQ(app.storage.scope(), "~pl:b");
    ASSERT_NE(app.provider->playlistData(), nullptr);
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 5);
    EXPECT_FALSE(app.provider->playlistSwitchProgress().has_value());

    // A source that fails its load leaves a failure value to retry.
    EXPECT_EQ(run(app.provider->switchPlaylist("gone")), PlaylistSwitchResult::loadFailed);
    // The progress value outlives a failed switch so that the screen can offer a retry. A retry
    // that fails as well returns the same result, and only dismissing it removes the value; a
    // successful switch leaves none behind.
    ASSERT_TRUE(app.provider->playlistSwitchProgress().has_value());
    EXPECT_EQ(app.provider->playlistSwitchProgress()->failure, PlaylistSwitchResult::loadFailed);
    EXPECT_EQ(run(app.provider->retryPlaylistLoad()), PlaylistSwitchResult::loadFailed);
    app.provider->dismissPlaylistProgress();
    EXPECT_FALSE(app.provider->playlistSwitchProgress().has_value());
}

// The switch back to a playlist whose catalogue the clear set aside puts it
// back instead of downloading it again; without one it loads from the provider.
TEST_F(AppProviderTest, SwitchBackRestoresTheSetAsideCatalogue)
{
    FakeRepo repo;
    fillAB(repo);

    // A small set-aside store keyed by the owner, standing in for the stash.
    QHash<QString, QHash<QString, QList<Channel>>> setAside;
    int restores = 0;
    AppRun app(dir.path(), server.baseUrl(), store, &repo);
    // Replaces the real step. It files the store's sections under the owner being left, then tells
    // the switch whether the owner coming in has a catalogue filed. This copy has to be made
    // before the database step empties the store.
    app.provider->clearJob().setStep("stash", [&](CatalogClearContext& c) -> QCoro::Task<void> {
        if (c.currentOwner)
            setAside.insert(*c.currentOwner, store.sections);
        c.incomingSetAside = c.incomingOwner && setAside.contains(*c.incomingOwner);
        return []() -> QCoro::Task<void> { co_return; }();
    });
    // The MemoryStore plays the database here, so emptying it is the whole step. The work is done
    // at the call, and the returned task ends at once.
    app.provider->clearJob().setStep("database", [&](CatalogClearContext&) -> QCoro::Task<void> {
        store.sections.clear();
        return []() -> QCoro::Task<void> { co_return; }();
    });
    // A fixed time in the past, so the final check can tell a catalogue that kept its age from one
    // stamped at the moment of the restore.
    const qint64 setAsideMs = 1'700'000'000'000;
    app.setRestore([&](CatalogClearContext c) -> QCoro::Task<std::optional<qint64>> {
        ++restores;
        const bool found = c.incomingOwner && setAside.contains(*c.incomingOwner);
        // take() also removes the entry, so a set-aside catalogue can be put back once and is not
        // left behind as a second copy.
        if (found)
            store.sections = setAside.take(*c.incomingOwner);
        // The time is handed over as a parameter, because the lambda object is gone as soon as
        // this statement ends and a capture would go with it.
        return [](std::optional<qint64> ms) -> QCoro::Task<std::optional<qint64>> { co_return ms; }(
            found ? std::optional<qint64>(setAsideMs) : std::nullopt);
    });

    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_EQ(app.provider->liveCount(), 12);
    // Read after the start on a and compared after the switch back: an equal count proves that the
    // 12 channels came from the set-aside copy.
    const int firstDownloads = server.requestCount("/playlists/sample.m3u");
    // Each applied managed list tells the stash which owners may stay.
    ASSERT_FALSE(app.keptOwners.isEmpty());
    EXPECT_EQ(app.keptOwners.last(), repo.identityKeys());

    EXPECT_EQ(run(app.provider->switchPlaylist("b")), PlaylistSwitchResult::ok);
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 5);
    EXPECT_EQ(restores, 0) << "nothing was set aside for b";

    EXPECT_EQ(run(app.provider->switchPlaylist("a")), PlaylistSwitchResult::ok);
    EXPECT_EQ(restores, 1);
    ASSERT_NE(app.provider->playlistData(), nullptr);
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 12);
    EXPECT_EQ(app.provider->liveCount(), 12);
    EXPECT_EQ(server.requestCount("/playlists/sample.m3u"), firstDownloads) << "restored, not downloaded";
    EXPECT_FALSE(app.provider->playlistSwitchProgress().has_value());
    // The restored catalogue releases the user's clear and keeps its own age.
    EXPECT_EQ(app.latchReleases, 1);
    EXPECT_EQ(app.storage.getLastUpdated(), QDateTime::fromMSecsSinceEpoch(setAsideMs));
}

// The backend's list no longer holds the active playlist: the start-up sync
// leaves the catalogue to the switch to the fallback, which ends on its list.
TEST_F(AppProviderTest, ARemovedActivePlaylistSwitchesToTheFallbackAtStart)
{
    struct RemovingRepo : FakeRepo {
        int applies = 0;
        PlaylistsApplied apply(const std::optional<PlaylistsSnapshot>&, std::optional<QString>* fallbackId) override
        {
            // The removal is reported once. Later calls clear the fallback and report no change,
            // because a repeated activeRemoved could start another switch after the one under
            // test.
            if (applies++ > 0) {
                fallbackId->reset();
                return PlaylistsApplied::none;
            }
            *fallbackId = QStringLiteral("b");
            return PlaylistsApplied::activeRemoved;
        }
    } repo;
    fillAB(repo);
    AppRun app(dir.path(), server.baseUrl(), store, &repo);
    app.probeDelayMs = 200; // the sync reaches its load step while the switch checks
    run(app.provider->init());
    run(app.provider->startupSync());
    // startupSync() may return while the switch it set off is still running, so the test waits for
    // the switch before it looks at the catalogue.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !app.provider->playlistSwitching(); }, 10000));
    EXPECT_EQ(repo.active, std::optional<QString>("b"));
    ASSERT_NE(app.provider->playlistData(), nullptr);
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 5);
    EXPECT_EQ(app.provider->liveCount(), 5);
    EXPECT_FALSE(app.provider->playlistSwitchProgress().has_value());
    EXPECT_EQ(server.requestCount("/playlists/sample.m3u"), 0) << "the removed playlist is not loaded";
}

TEST(AppProviderRules, LanguageChoice)
{
    struct Case {
        std::optional<QString> saved;
        QString host;
        QString expected;
    };
    // A saved language wins if it is supported, after trimming, lower-casing and cutting the
    // region: " FI " gives fi, and "nb-NO" gives nb. An unsupported or empty one falls to the host
    // language, as xx with sv_SE gives sv, and if that is not supported either, to en, as with ja.
    // The code no is read as nb.
    const QList<Case> cases = {
        {QString("de"), "fr_FR", "de"},  {QString("no"), "en_US", "nb"}, {QString("nb-NO"), "en", "nb"},
        {QString("xx"), "sv_SE", "sv"},  {std::nullopt, "no_NO", "nb"},  {QString(""), "ar_EG", "ar"},
        {std::nullopt, "pt_BR", "en"},   {QString("zz"), "ja", "en"},    {QString(" FI "), "de", "fi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.value_or("<none>").toStdString() + " / " + c.host.toStdString());
        EXPECT_EQ(AppProvider::chooseLanguage(c.saved, c.host), c.expected);
    }
    EXPECT_EQ(AppProvider::canonicalLanguage("iw"), "he");
}

TEST(AppProviderRules, SetLocaleStoresTheCanonicalCode)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file("prefs.json"));
    // Preferences are the only dependency given, which is enough to set a language.
    AppProviderDeps d;
    d.prefs = &prefs;
    AppProvider p(d);
    QStringList tags;
    QObject::connect(&p, &AppProvider::changed, [&](const QString& t) { tags << t; });
    p.setLocale("no_NO");
    EXPECT_EQ(p.languageCode(), "nb");
    EXPECT_EQ(prefs.getString("app_locale"), std::optional<QString>("nb"));
    // One notification with the tag "locale"; the stored value is the canonical nb and not the
    // no_NO that was passed in.
    EXPECT_EQ(tags, QStringList{"locale"});
    EXPECT_EQ(p.strings().fetchingPlaylist(), "Henter spillelisten...");
}

TEST(AppProviderRules, PlaylistsRefreshMayRun)
{
    struct Case {
        bool init, id, sync, sw;
        std::optional<bool> resumed;
        bool expected;
    };
    // The first row is the allowed case, and each expected false differs from it in one input. An
    // unknown resumed state (nullopt) does not block the refresh; only an explicit false does.
    const QList<Case> cases = {
        {true, true, false, false, true, true},          {true, true, false, false, std::nullopt, true},
        {false, true, false, false, true, false},        {true, false, false, false, true, false},
        {true, true, true, false, true, false},          {true, true, false, true, true, false},
        {true, true, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppProvider::plCanRun(c.init, c.id, c.sync, c.sw, c.resumed), c.expected);
}

TEST(AppProviderRules, StreamHostName)
{
    AuthStatus x;
    x.status = "ok";
    // Port, path and query are cut away, leaving the host. The second record shows that an address
    // without a scheme and with blanks around it works too, and that its status need not be set.
    x.playlistUrl = "http://panel.test:8080/get.php?username=u%201&password=p&type=m3u";
    EXPECT_EQ(AppProvider::streamHostNameOf(x), std::optional<QString>("panel.test"));
    AuthStatus bare;
    bare.playlistUrl = "  provider.test/list.m3u ";
    EXPECT_EQ(AppProvider::streamHostNameOf(bare), std::optional<QString>("provider.test"));
    // A record without any address and a missing record give the same empty result, so callers
    // need a single check.
    EXPECT_EQ(AppProvider::streamHostNameOf(AuthStatus{}), std::nullopt);
    EXPECT_EQ(AppProvider::streamHostNameOf(std::nullopt), std::nullopt);
}

// One playlist's data never lands in another's place: the device record,
// the login and the stored catalogue follow the active playlist through a
// fresh record, a restart, a switch and a clear.
class AppProviderPlaylistFencing : public AppProviderTest {};

TEST_F(AppProviderPlaylistFencing, AFreshRecordAndARestartFollowTheActivePlaylist)
{
    FakeRepo repo;
    fillAB(repo);
    repo.active = "b"; // the backend's default source is a's
    const QString bUrl = server.baseUrl() + "/playlists/second.m3u";
    {
        AppRun app(dir.path(), server.baseUrl(), store, &repo);
        run(app.provider->init());
        run(app.provider->startupSync());
        // The record attached to the playlist service decides which address is downloaded, so the
        // test looks there and not only at the record the provider shows.
        ASSERT_TRUE(app.playlists.attachedRecord().has_value());
        EXPECT_EQ(app.playlists.attachedRecord()->playlistUrl, bUrl);
        EXPECT_EQ(app.provider->liveCount(), 5);
        EXPECT_EQ(server.requestCount("/playlists/sample.m3u"), 0);

        // A quiet refresh of the record keeps b's source too.
        run(app.provider->refreshDeviceRecordQuietly());
        EXPECT_EQ(app.provider->deviceRecord()->playlistUrl, bUrl);
        EXPECT_EQ(app.playlists.attachedRecord()->playlistUrl, bUrl);
    }
    // The next start reads the stored record as b's before any fetch.
    AppRun again(dir.path(), server.baseUrl(), store, &repo);
    // No startupSync() on this run: the attached record has to be right after init() alone, before
    // the backend is asked.
    run(again.provider->init());
    ASSERT_TRUE(again.playlists.attachedRecord().has_value());
    EXPECT_EQ(again.playlists.attachedRecord()->playlistUrl, bUrl);
    EXPECT_EQ(server.requestCount("/playlists/sample.m3u"), 0);
}

// The favourites' account follows the playlist in use from the first fresh
// record on: the backend's default login is never noted as seen.
TEST_F(AppProviderPlaylistFencing, AFreshRecordGivesTheFavouritesTheActivePlaylistsAccount)
{
    FixtureServer backend;
    ASSERT_TRUE(backend.listen());
    // The backend's default source gets a login of its own. fillAB() then copies this address into
    // playlist a, while b is given the user mine, so the two accounts can be told apart by user
    // name.
    options.playlistUrl = server.baseUrl() + "/playlists/sample.m3u?username=backend&password=b1";
    installSampleBackend(backend, options, controls);
    devicefixture::installSellerInfo(backend, devicefixture::Seller{}, kKey);
    FakeRepo repo;
    fillAB(repo);
    const QString bUrl = server.baseUrl() + "/playlists/second.m3u?username=mine&password=m1";
    repo.entries[1].url = bUrl;
    repo.active = "b";
    AppRun app(dir.path(), backend.baseUrl(), store, &repo);
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_TRUE(app.provider->deviceRecord().has_value());
    ASSERT_EQ(app.provider->deviceRecord()->playlistUrl, bUrl);
    const std::optional<QString> key = app.provider->favorites()._activeAccountKey();
    ASSERT_TRUE(key.has_value());
    // Only the end of the key is compared, which keeps the fixture server's host out of the test.
    // The list of seen accounts must hold this key and no other, so the user backend was not noted
    // even for a moment.
    EXPECT_TRUE(key->endsWith("|mine")) << key->toStdString();
    EXPECT_EQ(SeenAccounts::read(&app.prefs), QStringList{*key});
}

TEST_F(AppProviderPlaylistFencing, AProviderLoginGivenOnlyAsUrlSurvivesTheSwitch)
{
    XtreamPanel panel;
    panel.install(server);
    FakeRepo repo;
    fillAB(repo);
    PlaylistEntry x;
    x.id = "x";
    x.type = PlaylistType::xtream;
    x.url = server.baseUrl(); // the panel address, no separate Xtream URL
    x.username = "demo";
    x.password = "demo";
    repo.entries.append(x);
    AppRun app(dir.path(), server.baseUrl(), store, &repo);
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_EQ(app.provider->liveCount(), 12);

    EXPECT_EQ(run(app.provider->switchPlaylist("x")), PlaylistSwitchResult::ok);
    // With no separate Xtream address on the entry, the login has to be put together from its url,
    // username and password; if that failed, there would be no credentials to load the panel's
    // channels with.
    const auto creds = app.provider->creds();
    ASSERT_TRUE(creds.has_value());
    EXPECT_EQ(creds->username, "demo");
    EXPECT_EQ(app.provider->liveCount(), panel.config().liveCount);
}

TEST_F(AppProviderPlaylistFencing, AnEditedLoginDoesNotOwnTheStoredCatalogue)
{
    FakeRepo repo;
    fillAB(repo);
    std::optional<QString> setAsideFor;
    AppRun app(dir.path(), server.baseUrl(), store, &repo);
    app.provider->clearJob().setStep("stash", [&](CatalogClearContext& c) -> QCoro::Task<void> {
        // Keeps the owner the clear names for the catalogue being left, which is what this test is
        // about; nothing is set aside here.
        setAsideFor = c.currentOwner;
        return []() -> QCoro::Task<void> { co_return; }();
    });
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_EQ(app.provider->liveCount(), 12);
    // Taken before the edit. repo.owner holds the key under which the catalogue was stored.
    const QString loadedAs = repo.entries[0].identityKey();
    ASSERT_EQ(repo.owner, loadedAs);

    // The login of a changes after its catalogue was stored.
    repo.entries[0].url += "?edited=1";
    EXPECT_EQ(run(app.provider->switchPlaylist("b")), PlaylistSwitchResult::ok);
    EXPECT_EQ(setAsideFor, loadedAs) << "set aside for the login that loaded it";
}

TEST_F(AppProviderPlaylistFencing, ALoadThatEndsDuringAClearStoresNothing)
{
    // The playlist answers late; the clear's database step outlasts it.
    server.route("/playlists/slow.m3u", [base = server.baseUrl()](const FixtureRequest&) {
        SamplePlaylistOptions o;
        o.liveCount = 7;
        FixtureResponse r = FixtureResponse::text(sampleM3u(base, o), 200, "audio/x-mpegurl");
        // The answer takes 1000 ms and the database step below 3000 ms, so the load ends while the
        // clear is still running. Bringing the two times close together would make the overlap a
        // matter of chance.
        r.delayMs = 1000;
        return r;
    });
    FixtureServer other;
    ASSERT_TRUE(other.listen());
    options.playlistUrl = server.baseUrl() + "/playlists/slow.m3u";
    installSampleBackend(other, options, controls);
    devicefixture::installSellerInfo(other, devicefixture::Seller{}, kKey);

    bool cleared = false;
    int storedCalls = 0;
    AppRun app(dir.path(), other.baseUrl(), store, nullptr, [&] { return cleared; });
    app.loader.setOnSectionStored([&](CatalogSection) { ++storedCalls; });
    app.provider->clearJob().setStep("latch", [&](CatalogClearContext&) -> QCoro::Task<void> {
        // From this step on the run reports a clear in force, as it would in the app once the
        // latch is set.
        cleared = true;
        return []() -> QCoro::Task<void> { co_return; }();
    });
    app.provider->clearJob().setStep("database", [&](CatalogClearContext&) -> QCoro::Task<void> {
        // The store is emptied before the sleep, so anything the late load put into it during
        // those three seconds would still be there for the check at the end.
        store.sections.clear();
        return []() -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(3000)); }();
    });
    run(app.provider->init());
    // Fetches the device record first, so that the load started below has an address to ask.
    run(app.provider->refreshAuthStatus());
    bool loadDone = false;
    auto load = [](AppProvider* p, bool* done) -> QCoro::Task<void> {
        co_await p->tryLoadPlaylist();
        *done = true;
    }(app.provider.get(), &loadDone);
    // The clear may begin only when the request has reached the server; earlier, it could find no
    // load to overtake.
    ASSERT_TRUE(olvotest::waitUntil([&] { return server.requestCount("/playlists/slow.m3u") > 0; }));
    const CatalogClearResult r = run(app.provider->clearCatalogCache());
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(olvotest::waitUntil([&] { return loadDone; }));
    EXPECT_TRUE(store.sections.value("live").isEmpty()) << "nothing stored after the clear";
    // A stored section would fire this callback, so the count of 0 shows that the load was stopped
    // before storing.
    EXPECT_EQ(storedCalls, 0) << "the clear latch is not released";
    EXPECT_EQ(app.provider->playlistData(), nullptr);
    EXPECT_EQ(app.provider->liveCount(), 0);
}

// Loads ask the provider once and wait for nobody but the provider.
class AppProviderLoads : public AppProviderTest {};

TEST_F(AppProviderLoads, ALiveOnlyPlaylistIsDownloadedOncePerLoad)
{
    SamplePlaylistOptions liveOnly;
    liveOnly.liveCount = 4;
    // No movies and no episodes: all three sections come from one file, and two of them turn out
    // empty. An empty section must not be taken for one that still needs a download.
    liveOnly.movieCount = 0;
    liveOnly.episodeCount = 0;
    liveOnly.playlistPath = "/playlists/live_only.m3u";
    installSamplePlaylist(server, liveOnly);
    FixtureServer other;
    ASSERT_TRUE(other.listen());
    options.playlistUrl = server.baseUrl() + liveOnly.playlistPath;
    installSampleBackend(other, options, controls);
    AppRun app(dir.path(), other.baseUrl(), store, nullptr, [] { return true; }); // no load at start
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_EQ(server.requestCount(liveOnly.playlistPath), 0);

    EXPECT_TRUE(run(app.provider->tryLoadPlaylist()));
    // Every section's job has ended: the downloads of this load are all in.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !app.provider->sectionLoading(); }));
    // Checked after every section has settled, as a section's job that runs on after the load
    // could still ask for the file again.
    EXPECT_EQ(server.requestCount(liveOnly.playlistPath), 1);
    EXPECT_EQ(app.provider->liveCount(), 4);
    // Its empty movies and series count as loaded and empty.
    EXPECT_EQ(app.provider->moviesCount(), 0);
    EXPECT_FALSE(app.loader.statusOf(CatalogSection::movies).loading);
    EXPECT_TRUE(app.loader.statusOf(CatalogSection::series).loaded);
}

// Each start reads what the last one stored: a restart downloads nothing for
// the empty movies and series, a restart after a clear downloads once.
TEST_F(AppProviderLoads, ARestartReadsTheStoredLiveOnlyPlaylist)
{
    SamplePlaylistOptions liveOnly;
    liveOnly.liveCount = 4;
    liveOnly.movieCount = 0;
    liveOnly.episodeCount = 0;
    liveOnly.playlistPath = "/playlists/live_only.m3u";
    installSamplePlaylist(server, liveOnly);
    options.playlistUrl = server.baseUrl() + liveOnly.playlistPath;
    installSampleBackend(server, options, controls);
    // One start: sync, then every section settled (the rest loads on its own).
    auto start = [&](bool clearFirst) {
        AppRun app(dir.path(), server.baseUrl(), store);
        // Makes a clear really empty the MemoryStore, so the start after it has nothing to
        // restore.
        app.provider->clearJob().setStep("database", [&](CatalogClearContext&) -> QCoro::Task<void> {
            store.sections.clear();
            return []() -> QCoro::Task<void> { co_return; }();
        });
        run(app.provider->init());
        if (clearFirst) {
            EXPECT_TRUE(run(app.provider->clearCatalogCache()).ok);
        }
        run(app.provider->startupSync());
        // The run is destroyed when this lambda returns, so the sections that load on their own
        // must be done and stored by then, or the next start would find a gap.
        EXPECT_TRUE(olvotest::waitUntil([&] {
            return !app.provider->sectionLoading() && app.loader.statusOf(CatalogSection::movies).loaded &&
                   app.loader.statusOf(CatalogSection::series).loaded;
        }));
        EXPECT_EQ(app.provider->liveCount(), 4);
    };
    struct Step {
        const char* name;
        bool clearFirst;
        int downloads; // of the playlist file, from the first start on
    };
    // The steps share folder, store and server, so their order matters and the download counts add
    // up: 1 for the first start, still 1 after two restarts, 2 after the clear, and still 2 after
    // the last restart.
    for (const Step& step : {Step{"first start", false, 1}, Step{"restart", false, 1}, Step{"restart", false, 1},
                             Step{"restart after a clear", true, 2}, Step{"restart", false, 2}}) {
        SCOPED_TRACE(step.name);
        start(step.clearFirst);
        EXPECT_EQ(server.requestCount(liveOnly.playlistPath), step.downloads);
    }
}

// Settings → Refresh with a catalogue stored: the channel list comes from
// the provider again, and the screen says so, whether the list changed or not.
TEST_F(AppProviderLoads, RefreshInSettingsReloadsAStoredCatalogue)
{
    const QString path = SamplePlaylistOptions{}.playlistPath;
    {
        AppRun first(dir.path(), server.baseUrl(), store);
        run(first.provider->init());
        run(first.provider->startupSync());
        ASSERT_EQ(first.provider->liveCount(), 12);
    }
    AppRun app(dir.path(), server.baseUrl(), store);
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_TRUE(olvotest::waitUntil([&] { return !app.provider->sectionLoading(); }));
    ASSERT_EQ(app.provider->liveCount(), 12);
    const int downloads = server.requestCount(path);
    EXPECT_EQ(downloads, 1) << "the restart kept the stored catalogue";

    ParentalService parental(&app.prefs);
    ParentalGuard guard(&parental);
    CrashReporter crash(&app.prefs);
    // Given to the settings screen alone; the provider in this run has no playlist repository.
    PlaylistsRepository repo;
    QStringList snacks;
    SettingsDeps d;
    d.app = app.provider.get();
    d.repo = &repo;
    d.guard = &guard;
    d.parental = &parental;
    d.storage = &app.storage;
    d.crash = &crash;
    // Collects the messages instead of showing them, so the test can check that a refresh reports
    // exactly once.
    d.snack = [&snacks](const QString& m, const QString&, int) { snacks << m; };
    SettingsScreen screen(std::nullopt, d);

    struct Step {
        const char* what;
        int liveCount; // of the provider's list at the refresh
    };
    for (const Step& step : {Step{"the same list", 12}, Step{"a changed list", 7}}) {
        SCOPED_TRACE(step.what);
        SamplePlaylistOptions now;
        now.liveCount = step.liveCount;
        // Serves a list of the step's size at the path already in use, so the provider's answer
        // changes while its address stays the same.
        installSamplePlaylist(server, now);
        snacks.clear();
        const int before = server.requestCount(path);
        bool done = false;
        // The refresh runs up to its first wait before it returns, which is why refreshing() is
        // already true on the next line; done is set when its task ends.
        QCoro::connect(screen.refresh(), &screen, [&done] { done = true; });
        EXPECT_TRUE(screen.refreshing());
        ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
        EXPECT_FALSE(screen.refreshing());
        // Exactly one more request: a refresh answered from the store would add none, and sections
        // that load separately would add more.
        EXPECT_EQ(server.requestCount(path), before + 1);
        EXPECT_EQ(app.provider->liveCount(), step.liveCount);
        EXPECT_EQ(snacks, QStringList{app.provider->strings().text("snackRefreshed")});
    }
}

TEST_F(AppProviderLoads, ALoadForgetsTheCachedProviderAnswers)
{
    CacheService cache(dir.path() + "/cache");
    // The cache instance is process-wide and points at an object on this stack, so it is taken out
    // again at the end of the test.
    CacheService::installInstance(&cache);
    AppRun app(dir.path(), server.baseUrl(), store, nullptr, [] { return true; });
    run(app.provider->init());
    run(app.provider->startupSync());
    // One entry in memory and one on disk, with keys of two different kinds, since a load has to
    // drop both places. Otherwise a refreshed catalogue would open with the details of the old
    // one.
    cache.setMemory("vod_info:7", QVariant("old answer"), 60'000);
    run(cache.setDisk("series_info:9", "old text"));
    run(app.provider->loadPlaylist());
    EXPECT_FALSE(cache.getMemory("vod_info:7").has_value());
    EXPECT_FALSE(run(cache.getDisk("series_info:9")).has_value());
    CacheService::installInstance(nullptr);
}

TEST_F(AppProviderLoads, ASecondLoadJoinsTheRunningOne)
{
    AppRun app(dir.path(), server.baseUrl(), store, nullptr, [] { return true; });
    run(app.provider->init());
    run(app.provider->startupSync());
    bool firstDone = false;
    auto first = [](AppProvider* p, bool* done) -> QCoro::Task<void> {
        co_await p->loadPlaylist();
        *done = true;
    }(app.provider.get(), &firstDone);
    // The first load is under way as soon as the call returns, so the call on the next line is
    // certain to meet a running load.
    ASSERT_TRUE(app.provider->isLoading());
    run(app.provider->loadPlaylist());
    // The joined call ends with the load: the catalogue is there.
    ASSERT_NE(app.provider->playlistData(), nullptr);
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 12);
    // The joined call must not come back before the first one has finished; a second load that ran
    // on its own would also show as a second request below.
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(server.requestCount("/playlists/sample.m3u"), 1);
}

TEST_F(AppProviderLoads, ASlowBackendDoesNotHoldTheCatalogueUp)
{
    // The seller's logo and the device report never answer.
    for (const char* path : {"/functions/v1/seller-info", "/functions/v1/device-info"})
        server.route("POST", QString::fromLatin1(path), [](const FixtureRequest&) {
            FixtureResponse r;
            // Leaves the connection open without an answer, the worst case for code that waits, as
            // it brings neither a result nor an error.
            r.neverAnswer = true;
            return r;
        });
    AppRun app(dir.path(), server.baseUrl(), store);
    run(app.provider->init());
    bool synced = false;
    auto sync = [](AppProvider* p, bool* done) -> QCoro::Task<void> {
        co_await p->startupSync();
        *done = true;
    }(app.provider.get(), &synced);
    // Far below the backend calls' own time bounds.
    ASSERT_TRUE(olvotest::waitUntil([&] { return synced; }, 30000));
    ASSERT_NE(app.provider->playlistData(), nullptr);
    // The full catalogue is in place while both backend calls are still pending, so neither the
    // sync nor the load waited for them.
    EXPECT_EQ(app.provider->playlistData()->liveCount(), 12);
    // Closing the server ends the pending calls before the services go.
    EXPECT_EQ(server.requestCount("/functions/v1/seller-info"), 1);
    // Ends the hanging calls with an error. The wait that follows is needed because sendReport()
    // still uses this AppRun when it resumes, and the run is destroyed at the end of the test.
    server.close();
    // The seller's call fails, then the report's; the report is the last.
    EXPECT_TRUE(olvotest::waitUntil([&] { return app.reportsEnded == 1; }));
}

namespace {
// Builds are counted at both ends, so "ended equals started" means that none is running. It is
// shared by pointer, because a build may finish after the code that began it has returned.
struct BuildCount {
    int started = 0;
    int ended = 0;
};
// A section build through the preparer, counted once it has ended (with its
// result or its error).
QCoro::Task<PreparedSectionInfo> countedBuild(SectionPreparer* preparer, XtreamCredentials credentials, bool force,
                                              std::function<void(QString, double)> progress,
                                              std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)> stage,
                                              QString storeDir, QString key, std::shared_ptr<BuildCount> builds)
{
    // Counting in a destructor covers a result and an exception alike. The object is declared
    // before the build's task, so it is destroyed after it, and the count rises once the build is
    // really over.
    struct Ended {
        std::shared_ptr<BuildCount> builds;
        ~Ended() { ++builds->ended; }
    } ended{builds};
    auto build = prepareSectionForLoader(preparer, std::move(credentials), force, std::move(progress), std::move(stage),
                                         std::move(storeDir), std::move(key));
    const PreparedSectionInfo info = co_await build;
    co_return info;
}
} // namespace

TEST_F(AppProviderPlaylistFencing, AMoviesBuildRunningAtASwitchNeverCommits)
{
    XtreamPanel panel;
    panel.install(server);
    const QString preparedDir = dir.path() + "/prepared";
    SectionPreparer preparer(nullptr, dir.path() + "/prepare_tmp");
    FakeRepo repo;
    fillAB(repo);
    PlaylistEntry x;
    x.id = "x";
    x.type = PlaylistType::xtream;
    x.url = server.baseUrl();
    x.xtreamUrl = server.baseUrl();
    x.username = "demo";
    x.password = "demo";
    repo.entries.append(x);
    repo.active = "x";
    AppRun app(dir.path(), server.baseUrl(), store, &repo);
    // Comes before setPreparer(), so that the loader ends up with the counting version as its
    // preparer.
    attachPreparedStore(app.loader, preparer, preparedDir);
    // A build commits, if at all, before it ends: once every build that
    // began has ended, none can commit any more.
    auto builds = std::make_shared<BuildCount>();
    app.loader.setPreparer([p = &preparer, builds](XtreamCredentials c, bool force, std::function<void(QString, double)> progress,
                                                   std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)> stage,
                                                   QString storeDir, QString key) {
        // Counted before the coroutine is created, so a build can never appear as ended without
        // having been started.
        ++builds->started;
        return countedBuild(p, std::move(c), force, std::move(progress), std::move(stage), std::move(storeDir), std::move(key),
                            builds);
    });
    // The switch to b begins while the panel answers x's movie list.
    bool started = false;
    std::optional<PlaylistSwitchResult> switched;
    const QByteArray movies = XtreamPanel::vodStreamsJson(panel.config());
    AppProvider* provider = app.provider.get();
    panel.overrideAction("get_vod_streams", [&started, &switched, provider, movies](const FixtureRequest&) {
        // The panel may be asked for the movie list more than once; the flag makes sure that the
        // switch is started a single time.
        if (!started) {
            started = true;
            QCoro::connect(provider->switchPlaylist("b"), provider, [&switched](PlaylistSwitchResult r) { switched = r; });
        }
        FixtureResponse resp = FixtureResponse::json(movies);
        // The answer is held back for 200 ms after the switch has begun, so x's build receives its
        // movies when it has already been superseded.
        resp.delayMs = 200;
        return resp;
    });
    run(app.provider->init());
    run(app.provider->startupSync());
    ASSERT_TRUE(olvotest::waitUntil([&] { return switched.has_value(); }, 20000));
    EXPECT_EQ(*switched, PlaylistSwitchResult::ok);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !app.provider->sectionLoading(); }, 20000));
    // The superseded build has had its answer and ended.
    ASSERT_TRUE(olvotest::waitUntil([&] { return builds->started > 0 && builds->ended == builds->started; }, 20000));
    EXPECT_EQ(app.provider->liveCount(), 5);
    // The prepared folder has no metadata for either section, so the old build stopped before
    // committing. The wait for all builds above makes this final: a check made earlier could pass
    // and be overtaken by a late commit.
    EXPECT_FALSE(PreparedStoreReader::readMetaSync(preparedDir, "movies").has_value()) << "x's movies are not b's";
    EXPECT_FALSE(PreparedStoreReader::readMetaSync(preparedDir, "series").has_value());
}
