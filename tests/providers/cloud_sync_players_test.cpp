// Two players of one sync group against the sample backend on loopback.
// Player A is a sync engine over real continue-watching storage; player B
// is the app state (real preferences, continue watching and a SQLite
// catalogue) with its own engine, reached through the app's own sync host.
#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/cloudsync/cloudsync_sink.h"
#include "services/mac_service.h"
#include "services/storage_service.h"
#include "support/catalog_fakes.h"
#include "support/cloudsync_rig.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

const QString kMacA = QStringLiteral("VN:11:22:33:44:55");
const QString kMacB = QStringLiteral("VN:66:77:88:99:AA");
const QString kPanel = QStringLiteral("http://panel.example");
constexpr qint64 kDurationMs = 6'000'000; // 100 minutes
constexpr qint64 kAt40Ms = 2'400'000;

QString filmUrl(const QString& user, const QString& password, const QString& id)
{
    return kPanel + "/movie/" + user + "/" + password + "/" + id + ".mp4";
}

Channel film(const QString& id, const QString& url, const QString& name)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.groupTitle = "Drama";
    c.type = "movie";
    return c;
}

QCoro::Task<std::optional<QString>> macOfA() { co_return kMacA; }

void syncOnce(CloudSyncService& engine, bool full)
{
    run(engine.want(full, !full));
    ASSERT_TRUE(olvotest::waitUntil([&] { return engine.status().phase != CloudSyncPhase::syncing; }));
    ASSERT_EQ(engine.status().phase, CloudSyncPhase::idle);
}

// Player A: its storage reports to its engine through the app's one sink.
struct PlayerA {
    PlayerA(VirtualTime& vt, const QString& file, std::shared_ptr<CloudSyncApi> api, const QString& group)
        : prefs(file), storage(&prefs)
    {
        prefs.setCoalesceWrites(false);
        CloudSyncStore(prefs).setGroupId(group);
        engine = std::make_unique<CloudSyncService>(syncDeps(vt, prefs, std::move(api)));
        CloudSyncHost h;
        h.mac = [] { return macOfA(); };
        h.attachSink = [](SyncSink* s) {
            setActiveSyncSink(s);
            return s;
        };
        h.favorites = [] { return QStringList(); };
        h.historySnapshot = [this] { return storage.historySnapshotForSync(); };
        h.applyRemoteHistory = [this](QList<RemoteHistoryEntry> rows, std::function<bool(const QString&)> keep,
                                      bool replace) { return storage.applyRemoteHistory(rows, keep, replace); };
        h.ownerScopeKeyOf = [this](QString url) { return storage.ownerScopeKeyOf(url); };
        engine->attachAfterInit(h);
    }
    // Watches a film to `positionMs` and stops.
    void watch(const Channel& c, qint64 positionMs)
    {
        run(storage.addRecentlyWatched(c));
        run(storage.setVodDuration(c.id, kDurationMs));
        run(storage.setVodPosition(c.id, positionMs, true));
    }
    Prefs prefs;
    StorageService storage;
    std::unique_ptr<CloudSyncService> engine;
};

// Player B: the app state on one Xtream login of the panel.
struct PlayerB {
    PlayerB(VirtualTime& vt, TempDir& dir, std::shared_ptr<CloudSyncApi> api, const QString& group, const QString& user,
            const QString& password, const QList<Channel>& films)
        : prefs(dir.file("b.json")), storage(&prefs), mac(&prefs), db(dir.file("b-catalog.db")), store(&db)
    {
        prefs.setCoalesceWrites(false);
        prefs.setString(MacService::kPrefKey, kMacB);
        PlaylistEntry line;
        line.id = "p";
        line.type = PlaylistType::xtream;
        line.url = kPanel;
        line.xtreamUrl = kPanel;
        line.username = user;
        line.password = password;
        repo.entries = {line};
        repo.active = "p";
        AuthStatus r;
        r.status = "ok";
        r.playlistType = "xtream";
        r.playlistUrl = kPanel;
        r.xtreamUrl = kPanel;
        r.xtreamUsername = user;
        r.xtreamPassword = password;
        QFile f(dir.file("b-record.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"record", r.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
        f.close();
        PlaylistData catalogue;
        catalogue.movies = films;
        run(db.replaceCatalog(catalogue));
        loader.setStore(&store);

        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.mac = &mac;
        d.loader = &loader;
        d.repo = &repo;
        d.cachedRecordPath = dir.file("b-record.json");
        d.tempDir = dir.path();
        d.readStoredCatalog = [this]() { return readStoredCatalog(&db); };
        d.attachCloudSync = [this](CloudSyncHost h) { host = std::move(h); };
        provider = std::make_unique<AppProvider>(d);
        provider->favorites().setCatalogDatabase(&db);
        provider->favorites().setPinSetCheck([] { return false; });
        provider->favorites().setLibraryMatchWaitMs(60000);
        run(provider->init());
        EXPECT_TRUE(host.historySnapshot) << "init hands the host over";
        loader.setCatalog(std::make_shared<PlaylistData>(catalogue));
        run(loader.refreshStatuses(false));

        CloudSyncStore(prefs).setGroupId(group);
        engine = std::make_unique<CloudSyncService>(syncDeps(vt, prefs, std::move(api)));
        // A's storage keeps the process's one sink.
        host.attachSink = [](SyncSink* s) { return s; };
        engine->attachAfterInit(host);
    }
    Prefs prefs;
    StorageService storage;
    MacService mac;
    CatalogDatabase db;
    CatalogDatabaseSectionStore store;
    CatalogSectionLoader loader;
    olvofake::PlaylistsList repo;
    CloudSyncHost host;
    std::unique_ptr<AppProvider> provider;
    std::unique_ptr<CloudSyncService> engine;
};

class CloudSyncPlayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        SyncBackendOptions options;
        controls = installTestSyncBackend(server, options);
        api = syncApiOf(server, http, gate);
        const PairStartResult pair = run(api->pairStart("B", kMacB, "android"));
        group = run(api->pairClaim(pair.code, "A", kMacA, false, "android")).syncGroupId;
        ASSERT_FALSE(group.isEmpty());
    }
    void TearDown() override { setActiveSyncSink(nullptr); }

    VirtualTime vt;
    TempDir dir;
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<CloudSyncApi> api;
    QString group;
};

} // namespace

// A film watched to 40 % on A resumes at 40 % on B: on B's login of the same
// account it lands under its own catalogue id; on another login of the
// panel, whose catalogue has the title under another id, it lands as a
// row of the title's identity (the continue player finds the title on
// that login when it is opened), with the same progress.
TEST_F(CloudSyncPlayersTest, AFilmWatchedToFortyPercentOnOnePlayerResumesThereOnTheOther)
{
    struct Case {
        const char* name;
        QString user, password;
        Channel onB;
        bool sameId;
    };
    const Channel onA = film("501", filmUrl("me", "pw", "501"), "Lighthouse Arena (2010)");
    const QList<Case> cases = {
        {"same login", "me", "pw", onA, true},
        {"second login", "lite", "pw2", film("9001", filmUrl("lite", "pw2", "9001"), "Lighthouse Arena (2010)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        PlayerA a(vt, home.file("a.json"), api, group);
        PlayerB b(vt, home, api, group, c.user, c.password, {c.onB, film("777", filmUrl(c.user, c.password, "777"), "Other Film")});
        syncOnce(*a.engine, true);
        syncOnce(*b.engine, true);

        a.watch(onA, kAt40Ms);
        vt.advance(CloudSyncService::kDebounceMs); // A's debounced push
        ASSERT_TRUE(olvotest::waitUntil([&] { return a.engine->queue().isEmpty(); }));

        // B's next (incremental) pull brings it into its continue watching.
        syncOnce(*b.engine, false);
        const QList<Channel> rows = b.storage.getContinueWatching();
        ASSERT_EQ(rows.size(), 1);
        const Channel& row = rows.first();
        if (c.sameId) {
            EXPECT_EQ(row.id, "501");
            EXPECT_EQ(row.streamUrl, onA.streamUrl);
        } else {
            EXPECT_TRUE(row.id.startsWith("cwx_")) << row.id.toStdString();
            EXPECT_EQ(row.name, onA.name);
        }
        EXPECT_EQ(b.storage.getVodPosition(row.id), kAt40Ms);
        EXPECT_EQ(b.storage.getVodDuration(row.id), kDurationMs);
        EXPECT_EQ(b.engine->remoteChanges(), 1);
        setActiveSyncSink(nullptr);
    }
}
