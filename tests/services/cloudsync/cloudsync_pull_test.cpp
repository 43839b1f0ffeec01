// Pulls against the sample backend on loopback: another device of the group
// writes through the wire client, this engine pulls and merges favourites
// into an in-memory favourites list.
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_service.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "fixture/fixture_server.h"
#include "fixture/sync_backend.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;
using olvotest::VirtualTime;

namespace {

const QString kKey = QStringLiteral("sync-key-1");
const QString kMacA = QStringLiteral("VN:11:22:33:44:55");
const QString kMacB = QStringLiteral("VN:66:77:88:99:AA");

QCoro::Task<std::optional<QString>> macTask() { co_return kMacA; }
QCoro::Task<bool> applied(QStringList* favourites, QStringList urls)
{
    const bool changed = *favourites != urls;
    *favourites = urls;
    co_return changed;
}

QString url(const QString& id) { return "http://panel.example/movie/me/pw/" + id + ".mp4"; }

QStringList ids(const QStringList& urls)
{
    QStringList out;
    for (const QString& u : urls)
        out << u.section('/', -1).section('.', 0, 0);
    return out;
}

class PullTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        prefs.setCoalesceWrites(false);
        SyncBackendOptions options;
        options.appKey = kKey;
        controls = installSyncBackend(server, options);
        api = std::make_shared<CloudSyncApi>(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), kKey, &http), &gate);
        // B makes the group; A joins it with B's code.
        const PairStartResult pair = run(api->pairStart("B", kMacB, "android"));
        group = run(api->pairClaim(pair.code, "A", kMacA, false, "android")).syncGroupId;
        ASSERT_EQ(group, pair.syncGroupId);
    }
    CloudSyncDeps deps()
    {
        CloudSyncDeps d;
        d.clock = &vt;
        d.timers = &vt;
        d.random = [] { return 0.5; };
        d.prefs = &prefs;
        d.api = api;
        d.crashKey = [](QString, bool) {};
        d.crashEvent = [](QString, QList<QPair<QString, double>>) {};
        return d;
    }
    void start(bool adopted = false)
    {
        CloudSyncStore store(prefs);
        store.setGroupId(group);
        store.setAdoptedPending(adopted);
        CloudSyncDeps d;
        d.clock = &vt;
        d.timers = &vt;
        d.random = [] { return 0.5; };
        d.prefs = &prefs;
        d.api = api;
        d.crashKey = [](QString, bool) {};
        d.crashEvent = [](QString, QList<QPair<QString, double>>) {};
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = [] { return macTask(); };
        h.attachSink = [](SyncSink* s) { return s; };
        h.favorites = [this] { return favourites; };
        h.applyRemoteFavorites = [this](QStringList urls) { return applied(&favourites, urls); };
        engine->attachAfterInit(h);
    }
    // Device B adds or removes favourites in the group.
    void pushFromB(const QStringList& add, const QStringList& remove = {})
    {
        PushBatch b;
        for (const QString& id : add) {
            SyncFavorite f;
            f.streamUrl = url(id);
            f.kind = "movie";
            f.name = "Film " + id;
            f.addedAt = QDateTime::currentDateTimeUtc();
            b.favoritesUpsert << f;
        }
        for (const QString& id : remove)
            b.favoritesDelete << url(id);
        run(api->statePush(b, false, group, kMacB));
    }
    void pull(bool full)
    {
        run(engine->want(full, !full));
        ASSERT_TRUE(olvotest::waitUntil([&] { return engine->status().phase != CloudSyncPhase::syncing; }));
    }

    VirtualTime vt;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<CloudSyncApi> api;
    QString group;
    std::unique_ptr<CloudSyncService> engine;
    QStringList favourites;
};

} // namespace

TEST_F(PullTest, AnIncrementalPullOnlyAddsAFullOneTakesTheGroupsListAndTheCursorMovesAfterTheMerge)
{
    favourites = {url("local")};
    start();
    pushFromB({"1", "2"});
    // No cursor yet: asked as incremental, sent as full; the local-only
    // favourite goes (outside keep-local mode).
    pull(false);
    EXPECT_EQ(ids(favourites), (QStringList{"1", "2"}));
    ASSERT_TRUE(CloudSyncStore(prefs).since());
    EXPECT_EQ(engine->remoteChanges(), 1);
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
    EXPECT_EQ(engine->status().deviceCount, 2);

    // B removes 1 and adds 3: an incremental pull adds 3 and removes nothing.
    pushFromB({"3"}, {"1"});
    pull(false);
    EXPECT_EQ(ids(favourites), (QStringList{"1", "2", "3"}));
    // A full pull removes it.
    pull(true);
    EXPECT_EQ(ids(favourites), (QStringList{"2", "3"}));
    EXPECT_EQ(engine->remoteChanges(), 3);

    // An empty incremental reply changes nothing, but the cursor moves.
    const QDateTime before = *CloudSyncStore(prefs).since();
    controls->clockOffsetSec += 60;
    pull(false);
    EXPECT_EQ(engine->remoteChanges(), 3);
    EXPECT_GT(*CloudSyncStore(prefs).since(), before);
}

TEST_F(PullTest, AQueuedDeleteIsNotBroughtBackAndAQueuedAddSurvives)
{
    favourites = {url("1"), url("new")};
    start();
    pushFromB({"1", "2"});
    engine->queue().put(SyncOp::favDelete(url("2")));
    SyncFavorite mine;
    mine.streamUrl = url("new");
    mine.kind = "movie";
    mine.name = "New";
    mine.addedAt = QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc()); // after B's
    engine->queue().put(SyncOp::favUpsert(mine));
    // The pass pushes the queue first, so B's copy of 2 is deleted too.
    pull(true);
    EXPECT_EQ(ids(favourites), (QStringList{"1", "new"}));
    EXPECT_TRUE(engine->queue().isEmpty());
}

TEST_F(PullTest, OnAdoptingAGroupLocalFavouritesStayAndAreUploaded)
{
    favourites = {url("mine"), url("1")};
    start(true);
    pushFromB({"1", "2"});
    pull(true);
    EXPECT_EQ(ids(favourites), (QStringList{"1", "2", "mine"}));
    CloudSyncStore store(prefs);
    EXPECT_FALSE(store.adoptedPending());
    // The local-only favourite went up within that pull, with the name the
    // app knows of it ("Favorite" without any).
    const PullResult group = run(api->statePull(this->group, kMacB, std::nullopt));
    QStringList held;
    for (const SyncFavorite& f : group.favorites)
        held << ids({f.streamUrl}).first() + "=" + f.name;
    held.sort();
    EXPECT_EQ(held, (QStringList{"1=Film 1", "2=Film 2", "mine=Favorite"}));
    // The next full pull keeps it: the group holds it now (in the group's
    // order of adding, which follows each device's clock).
    pull(true);
    QStringList now = ids(favourites);
    now.sort();
    EXPECT_EQ(now, (QStringList{"1", "2", "mine"}));
}

TEST_F(PullTest, AFailedFullPullOwesAFullPullAndLeavesTheCursor)
{
    start();
    controls->script("sync-state-pull", FixtureResponse::json(R"({"error":"down"})", 503));
    pull(true);
    EXPECT_TRUE(engine->fullDue());
    EXPECT_FALSE(CloudSyncStore(prefs).since());
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::offline);
    EXPECT_EQ(engine->status().lastError, CloudSyncErrorKind::server);
}

TEST_F(PullTest, AtThePullCapTheFirstFullPullKeepsAndUploadsTheLocalFavouritesTheReplyLacks)
{
    // The group holds 5,000 favourites: a reply shows no more than that,
    // so a local favourite missing from it may be one the reply cut.
    QStringList group5000;
    for (int i = 0; i < syncwire::kMaxFavorites; ++i)
        group5000 << QString::number(i);
    for (qsizetype i = 0; i < group5000.size(); i += 500)
        pushFromB(group5000.mid(i, 500));
    favourites = {url("mine"), url("7")};
    start();
    const int before = controls->calls;
    pull(true);
    EXPECT_TRUE(favourites.contains(url("mine")));
    EXPECT_EQ(favourites.size(), syncwire::kMaxFavorites + 1);
    EXPECT_EQ(controls->calls - before, 2) << "the pull, then the upload of the kept favourite";
    // Later full pulls at the cap keep it without uploading it again.
    pull(true);
    EXPECT_TRUE(favourites.contains(url("mine")));
    EXPECT_EQ(controls->calls - before, 3);
}

TEST_F(PullTest, AFullPullLeavesAFavouriteOfAnotherPlaylistTheGroupNeverHeld)
{
    // "you" is another playlist of this device; "me" the one in use.
    const QString neverHeld = "http://panel.example/movie/you/pw/x.mp4";
    const QString held = "http://panel.example/movie/you/pw/y.mp4";
    favourites = {neverHeld, held, url("gone")};
    start();
    CloudSyncHost h = *engine->host();
    h.lineStateOf = []() -> CloudSyncHost::LineState {
        return [](const QString& u) { return u.contains("/you/") ? FavLine::ownOther : FavLine::ownActive; };
    };
    // The other playlist's favourite that came in an earlier pull.
    h.favoriteInfoOf = [held](QString u) -> std::optional<FavoriteInfo> {
        if (u == held)
            return FavoriteInfo{"Y", "movie", QString(), std::nullopt};
        return std::nullopt;
    };
    engine = nullptr;
    engine = std::make_unique<CloudSyncService>(deps());
    engine->attachAfterInit(h);
    pushFromB({"1"});
    pull(true);
    EXPECT_EQ(favourites, (QStringList{url("1"), neverHeld}));
    // It went up: the group holds it from now on.
    QStringList group;
    for (const SyncFavorite& f : run(api->statePull(this->group, kMacB, std::nullopt)).favorites)
        group << f.streamUrl;
    group.sort();
    EXPECT_EQ(group, (QStringList{url("1"), neverHeld}));
}

namespace {

// One more player of the group, on its own preferences file.
struct Player {
    Player(VirtualTime& vt, const QString& file, std::shared_ptr<CloudSyncApi> api, const QString& group,
           QCoro::Task<std::optional<QString>> (*mac)())
        : prefs(file)
    {
        prefs.setCoalesceWrites(false);
        CloudSyncStore(prefs).setGroupId(group);
        CloudSyncDeps d;
        d.clock = &vt;
        d.timers = &vt;
        d.random = [] { return 0.5; };
        d.prefs = &prefs;
        d.api = std::move(api);
        d.crashKey = [](QString, bool) {};
        d.crashEvent = [](QString, QList<QPair<QString, double>>) {};
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = mac;
        h.attachSink = [](SyncSink* s) { return s; };
        h.favorites = [this] { return favourites; };
        h.applyRemoteFavorites = [this](QStringList urls) { return applied(&favourites, urls); };
        engine->attachAfterInit(h);
    }
    void toggle(const QString& id, bool add)
    {
        Channel c;
        c.id = id;
        c.name = "Film " + id;
        c.streamUrl = url(id);
        c.type = "movie";
        if (add)
            favourites << c.streamUrl;
        else
            favourites.removeAll(c.streamUrl);
        engine->onFavorite(c, add);
    }
    void pull(bool full)
    {
        run(engine->want(full, !full));
        ASSERT_TRUE(olvotest::waitUntil([&] { return engine->status().phase != CloudSyncPhase::syncing; }));
    }
    Prefs prefs;
    QStringList favourites;
    std::unique_ptr<CloudSyncService> engine;
};

QCoro::Task<std::optional<QString>> macTaskB() { co_return kMacB; }

} // namespace

TEST_F(PullTest, TwoPlayersOfOneGroupConvergeOnTheirFavourites)
{
    Player a(vt, dir.file("a.json"), api, group, &macTask);
    Player b(vt, dir.file("b.json"), api, group, &macTaskB);
    a.pull(true);
    b.pull(true);

    a.toggle("7", true);
    vt.advance(3'000); // A's debounced push
    ASSERT_TRUE(olvotest::waitUntil([&] { return a.engine->queue().isEmpty(); }));
    b.pull(false);
    EXPECT_EQ(ids(b.favourites), QStringList{"7"});

    // A removal reaches B through a full pull, not an incremental one.
    a.toggle("7", false);
    vt.advance(3'000);
    ASSERT_TRUE(olvotest::waitUntil([&] { return a.engine->queue().isEmpty(); }));
    b.pull(false);
    EXPECT_EQ(ids(b.favourites), QStringList{"7"});
    b.pull(true);
    EXPECT_TRUE(b.favourites.isEmpty());

    // A change made while the backend is away (three refusals) reaches B once
    // A gets through.
    controls->script("sync-state-push", FixtureResponse::json(R"({"error":"away"})", 503));
    a.toggle("8", true);
    vt.advance(3'000);
    ASSERT_TRUE(olvotest::waitUntil([&] { return a.engine->status().phase == CloudSyncPhase::offline; }));
    EXPECT_EQ(a.engine->queue().size(), 1);
    // Two more refusals: each retry waits longer than the one before.
    for (int attempt = 2; attempt <= 3; ++attempt) {
        const qint64 wait = *a.engine->retryTimerMs();
        vt.advance(wait);
        ASSERT_TRUE(olvotest::waitUntil([&] { return a.engine->backoffAttempts() == attempt && a.engine->retryTimerMs(); }));
        EXPECT_GT(*a.engine->retryTimerMs(), wait);
        EXPECT_EQ(a.engine->queue().size(), 1);
    }
    controls->clearScripts();
    vt.advance(*a.engine->retryTimerMs());
    ASSERT_TRUE(olvotest::waitUntil([&] { return a.engine->queue().isEmpty(); }));
    b.pull(false);
    EXPECT_EQ(ids(b.favourites), QStringList{"8"});
}
