// The engine's local side: viewing and favourite events become queued
// operations, debounced into pushes to the sample backend on loopback.
#include "support/cloudsync_rig.h"
#include "utils/bounded_wait.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using namespace olvotest;

namespace {

const QString kMac = QStringLiteral("VN:11:22:33:44:55");

Channel film(const QString& id, const QString& name = QString(), const QString& type = QStringLiteral("movie"))
{
    Channel c;
    c.id = id;
    c.name = name.isNull() ? "Film " + id : name;
    c.streamUrl = "http://panel.example/movie/u/p/" + id + ".mp4";
    c.groupTitle = "Drama";
    c.type = type;
    return c;
}

QStringList queued(const SyncQueue& q)
{
    QStringList out;
    for (const SyncOp& op : q.ops()) {
        QString line = QString::fromLatin1(SyncOp::typeTag(op.type)) + " ";
        if (op.type == SyncOp::Type::favUpsert)
            line += op.fav.streamUrl.section('/', -1) + " " + op.fav.kind;
        else if (op.type == SyncOp::Type::histUpsert)
            line += op.hist.streamUrl.section('/', -1) + QString(" at=%1").arg(op.hist.watchedAt.toMSecsSinceEpoch());
        else
            line += op.streamUrl.section('/', -1);
        for (const QString& a : op.aliases)
            line += " +" + a.section('/', -1);
        out << line;
    }
    return out;
}

// Plain HTTP to the sample backend, except that while `hold` is set the
// answer of a push is kept back until `release`: the backend has taken the
// push, the engine has not heard back yet.
class HoldingTransport final : public CloudSyncTransport {
public:
    explicit HoldingTransport(std::shared_ptr<CloudSyncTransport> inner) : _inner(std::move(inner)) {}
    QCoro::Task<CloudSyncRawResponse> post(QString function, QByteArray body, int receiveTimeoutMs) override
    {
        auto sent = _inner->post(function, std::move(body), receiveTimeoutMs);
        CloudSyncRawResponse reply = co_await sent;
        if (hold && function == u"sync-state-push") {
            auto gate = std::make_shared<bounded::Latch>();
            _held.push_back(gate);
            bounded::LatchAwaiter wait{gate};
            co_await wait;
        }
        co_return reply;
    }
    int held() const { return int(_held.size()); }
    void release()
    {
        hold = false;
        const auto held = std::move(_held);
        _held.clear();
        for (const auto& gate : held)
            gate->fire();
    }
    bool hold = false;

private:
    std::shared_ptr<CloudSyncTransport> _inner;
    std::vector<std::shared_ptr<bounded::Latch>> _held;
};

class LocalSideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        prefs.setCoalesceWrites(false);
    }
    void start(SyncBackendOptions options = {})
    {
        controls = installTestSyncBackend(server, options);
        transport = std::make_shared<HoldingTransport>(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), kSyncKey, &http));
        api = std::make_shared<CloudSyncApi>(transport, &gate);
        // The test reads the backend through a gate of its own, so a held push never holds it up.
        reader = syncApiOf(server, http, readerGate);
        // A group of the backend, made by asking for a pairing code.
        const PairStartResult pair = run(reader->pairStart("Test", kMac, "android"));
        group = pair.syncGroupId;
        CloudSyncStore(prefs).setGroupId(group);

        CloudSyncDeps d = syncDeps(vt, prefs, api);
        d.steps.pull = [](CloudSyncService& e, quint64, QString, QString, bool full) { return pulled(&e, full); };
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = [] { return macOf(kMac); };
        h.attachSink = [](SyncSink* s) { return s; };
        h.foreignSpellings = [this](QString url) { return foreign.value(url); };
        h.deletableSpellings = [this](QSet<QString> urls) {
            urls.subtract(stillFavourite);
            return urls;
        };
        engine->attachAfterInit(h);
        ASSERT_TRUE(engine->active());
    }
    static QCoro::Task<bool> pulled(CloudSyncService* e, bool full)
    {
        e->notePullEnded(full, false);
        e->succeed();
        co_return true;
    }
    // The group's favourites on the backend, by last path segment.
    QStringList backendFavourites()
    {
        QStringList out;
        for (const SyncFavorite& f : run(reader->statePull(group, kMac, std::nullopt)).favorites)
            out << f.streamUrl.section('/', -1);
        out.sort();
        return out;
    }
    // Runs until the engine has no pass running or wished.
    void settle() { ASSERT_TRUE(olvotest::waitUntil([&] { return engine->status().phase != CloudSyncPhase::syncing; })); }

    VirtualTime vt;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    BackendGate readerGate;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<HoldingTransport> transport;
    std::shared_ptr<CloudSyncApi> api;
    std::shared_ptr<CloudSyncApi> reader;
    QString group;
    std::unique_ptr<CloudSyncService> engine;
    QHash<QString, QSet<QString>> foreign;
    QSet<QString> stillFavourite;
};

} // namespace

TEST_F(LocalSideTest, WatchedTitlesAreTrackedAndPositionsBecomeUpsertsOnlyFromTenSeconds)
{
    start();
    engine->onWatch(film("l1", "News", "live"));
    EXPECT_EQ(engine->tracked().size(), 0) << "live items are not tracked";
    engine->onWatch(film("m0", "   "));
    ASSERT_NE(engine->tracked().find("m0"), nullptr);
    EXPECT_EQ(engine->tracked().find("m0")->name, "?");
    for (int i = 1; i <= 50; ++i)
        engine->onWatch(film(QString("m%1").arg(i)));
    EXPECT_EQ(engine->tracked().size(), 50);
    EXPECT_EQ(engine->tracked().find("m0"), nullptr) << "the 51st title drops the oldest";

    engine->onPosition("m1", 9'999, false);
    EXPECT_FALSE(engine->tracked().find("m1")->dirty);
    EXPECT_FALSE(engine->positionTimerMs());
    engine->onPosition("m1", 10'000, false);
    EXPECT_TRUE(engine->tracked().find("m1")->dirty);
    EXPECT_EQ(engine->positionTimerMs(), 60'000);
    EXPECT_TRUE(engine->queue().isEmpty());
    vt.advance(60'000); // the tick queues the upsert
    EXPECT_EQ(queued(engine->queue()), QStringList{QString("hu m1.mp4 at=%1").arg(vt.nowMs())});
    vt.advance(120'000); // two idle ticks stop it (the debounced push ran meanwhile)
    EXPECT_FALSE(engine->positionTimerMs());
    settle();
    EXPECT_TRUE(engine->queue().isEmpty());

    // A forced position queues at once.
    engine->onPosition("m2", 12'000, true);
    // Stamped on the server's clock, learnt from the push (the fixture's
    // clock is far from the virtual one, so the offset is the full day).
    EXPECT_EQ(engine->clockOffsetMs(), CloudSyncService::kMaxClockOffsetMs);
    EXPECT_EQ(queued(engine->queue()), QStringList{QString("hu m2.mp4 at=%1").arg(engine->_stamp())});
    EXPECT_EQ(engine->status().pending, 1);
}

TEST_F(LocalSideTest, AReHomeFollowedByItsWatchKeepsTheOldHistoryTime)
{
    start();
    const Channel old = film("old", "Alpha (2010)");
    engine->onWatch(old);
    const qint64 oldTime = engine->histTs().value(old.streamUrl);
    vt.advance(3'600'000);
    const Channel moved = film("new", "Alpha (2010)");
    // Storage reports both in one step.
    engine->onContinueRehomed(old, moved, "~pl:a");
    engine->onWatch(moved);
    engine->onPosition("new", 30'000, true);
    EXPECT_EQ(engine->histTs().value(moved.streamUrl), oldTime);
    EXPECT_EQ(queued(engine->queue()), QStringList{QString("hu new.mp4 at=%1").arg(oldTime)});
    // The old URL rides along as a wire URL of the moved row.
    const auto id = CwIdentity::fromChannel(moved)->ik();
    EXPECT_EQ(engine->wire().urlsFor("~pl:a", id), QStringList{old.streamUrl});

    // After the step the note is gone: a new watch is stamped now.
    QCoreApplication::processEvents();
    engine->onWatch(moved);
    EXPECT_EQ(engine->histTs().value(moved.streamUrl), vt.nowMs());
}

TEST_F(LocalSideTest, RemovalsAndFavouriteDeletesCarryEverySpellingThatMayGo)
{
    start();
    const Channel a = film("a");
    foreign[a.streamUrl] = {"http://other.example/movie/x/y/a1.mp4", "http://other.example/movie/x/y/a2.mp4"};
    engine->onWatch(a);
    engine->onContinueRemoved({a, film("l", "News", "live")}, "");
    EXPECT_EQ(queued(engine->queue()), (QStringList{"hd a.mp4", "hd a1.mp4", "hd a2.mp4"}));
    EXPECT_EQ(engine->tracked().find("a"), nullptr);
    EXPECT_FALSE(engine->histTs().contains(a.streamUrl));

    // A favourite delete: adopted spellings through the host's filter, then
    // the recorded foreign ones.
    engine->queue().clear();
    const Channel f = film("f");
    engine->noteForeignFavorite(f.streamUrl, "http://two.example/movie/x/y/f2.mp4");
    engine->noteForeignFavorite(f.streamUrl, "http://two.example/movie/x/y/f3.mp4");
    stillFavourite = {"http://two.example/movie/x/y/f3.mp4"};
    foreign[f.streamUrl] = {"http://three.example/movie/x/y/f4.mp4"};
    engine->onFavorite(f, false);
    EXPECT_EQ(queued(engine->queue()), QStringList{"fd f.mp4 +f2.mp4 +f4.mp4"});

    // A catch-up item is pushed as live.
    engine->onFavorite(film("c", "Replay", "catchup"), true);
    EXPECT_EQ(queued(engine->queue()).last(), "fu c.mp4 live");
}

TEST_F(LocalSideTest, ClearingSetsACutoffThatExpiresAfterSevenDaysAndOwesAFullPull)
{
    start();
    engine->onContinueCleared();
    EXPECT_EQ(engine->histCutoffMs(), vt.nowMs());
    EXPECT_EQ(CloudSyncStore(prefs).histCutoffMs(), vt.nowMs());
    EXPECT_TRUE(engine->fullDue());
    vt.advance(CloudSyncService::kCutoffLifeMs - 1);
    engine->_expireCutoff();
    EXPECT_TRUE(engine->histCutoffMs());
    vt.advance(1);
    engine->_expireCutoff();
    EXPECT_FALSE(engine->histCutoffMs());
    EXPECT_FALSE(CloudSyncStore(prefs).histCutoffMs());
}

TEST_F(LocalSideTest, ABurstOfChangesIsPushedOnce3sAfterTheLastAndAtOnceInTheBackground)
{
    start();
    engine->onFavorite(film("1"), true);
    vt.advance(2'000);
    engine->onFavorite(film("2"), true);
    EXPECT_EQ(engine->debounceTimerMs(), 3'000);
    vt.advance(2'999);
    EXPECT_EQ(engine->queue().size(), 2) << "nothing left before the debounce";
    vt.advance(1);
    settle();
    EXPECT_TRUE(engine->queue().isEmpty());
    EXPECT_EQ(backendFavourites(), (QStringList{"1.mp4", "2.mp4"}));
    vt.advance(400);
    EXPECT_FALSE(CloudSyncStore(prefs).queueJson()) << "the emptied queue is persisted";

    // In the background a change is written and pushed without the debounce.
    engine->didChangeAppLifecycleState(AppLifecycleState::hidden);
    engine->onFavorite(film("3"), true);
    EXPECT_TRUE(CloudSyncStore(prefs).queueJson().has_value());
    EXPECT_FALSE(engine->debounceTimerMs());
    settle();
    EXPECT_EQ(backendFavourites(), (QStringList{"1.mp4", "2.mp4", "3.mp4"}));
}

TEST_F(LocalSideTest, ARefusedBatchIsResentOneByOneAndTheRefusedOperationIsDroppedAndCounted)
{
    SyncBackendOptions options;
    options.maxLogoUrlChars = 480;
    start(options);
    Channel big = film("2");
    big.logoUrl = "http://img.example/" + QString(600, 'x') + ".png";
    engine->onFavorite(film("1"), true);
    engine->onFavorite(big, true);
    engine->onFavorite(film("3"), true);
    vt.advance(3'000);
    settle();
    EXPECT_TRUE(engine->queue().isEmpty());
    EXPECT_EQ(engine->status().dropped, 1);
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
    // The pass went through, but not all of it: the status keeps the refusal.
    EXPECT_EQ(engine->status().lastError, CloudSyncErrorKind::badRequest);
    EXPECT_EQ(backendFavourites(), (QStringList{"1.mp4", "3.mp4"}));
    // A pass with nothing to push (a pull alone) keeps telling it.
    run(engine->syncNow());
    EXPECT_EQ(engine->status().lastError, CloudSyncErrorKind::badRequest);
    // A later push that goes through clears it.
    engine->onFavorite(film("4"), true);
    vt.advance(3'000);
    settle();
    EXPECT_EQ(engine->status().lastError, std::nullopt);
    EXPECT_EQ(engine->status().dropped, 1);
}

TEST_F(LocalSideTest, APassingFaultKeepsTheChangeQueuedAndTheRetrySendsIt)
{
    start();
    struct Case {
        const char* what;
        FixtureResponse reply;
        CloudSyncErrorKind kind;
        qint64 leastWaitMs;
    };
    const Case cases[] = {
        {"503 with a wait", FixtureResponse::json(R"({"error":"busy"})", 503).withHeader("Retry-After", "40"),
         CloudSyncErrorKind::server, 40'000},
        {"408, the server's request time-out", FixtureResponse::code(408), CloudSyncErrorKind::timeout, 24'000},
    };
    QStringList sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QString::number(sent.size() + 1);
        controls->script("sync-state-push", c.reply);
        engine->onFavorite(film(id), true);
        vt.advance(3'000);
        settle();
        EXPECT_EQ(engine->status().phase, CloudSyncPhase::offline);
        EXPECT_EQ(engine->status().lastError, c.kind);
        EXPECT_EQ(engine->queue().size(), 1);
        EXPECT_EQ(engine->status().dropped, 0);
        ASSERT_TRUE(engine->retryTimerMs());
        EXPECT_GE(*engine->retryTimerMs(), c.leastWaitMs);
        controls->clearScripts();
        vt.advance(*engine->retryTimerMs());
        settle();
        EXPECT_TRUE(engine->queue().isEmpty());
        sent << id + ".mp4";
        EXPECT_EQ(backendFavourites(), sent);
    }
}

TEST_F(LocalSideTest, UnpairingMidFlushAcknowledgesNothing)
{
    start();
    transport->hold = true;
    engine->onFavorite(film("1"), true);
    vt.advance(3'000);
    ASSERT_TRUE(olvotest::waitUntil([&] { return transport->held() == 1; }));
    // The backend has the change; its answer has not reached the engine.
    EXPECT_EQ(backendFavourites(), QStringList{"1.mp4"});
    engine->unpair(std::nullopt);
    // This device joins another group meanwhile (its device record names
    // it), and the same title is made a favourite again there.
    const PairStartResult other = run(reader->pairStart("Other", "VN:99:88:77:66:55", "android"));
    run(reader->pairClaim(other.code, "Test", kMac, false, "android"));
    engine->adoptGroupFromAuth(other.syncGroupId);
    ASSERT_TRUE(engine->active());
    engine->onFavorite(film("1"), true);
    ASSERT_EQ(engine->queue().size(), 1);

    // The late answer belongs to the group that was left: it acknowledges
    // nothing of the new group's queue, and the flush it ends sends nothing
    // more to the old group.
    transport->release();
    run(engine->want());
    QStringList pushedTo;
    for (const FixtureRequest& r : server.requests())
        if (r.path == u"/functions/v1/sync-state-push")
            pushedTo << QJsonDocument::fromJson(r.body).object().value("sync_group_id").toString();
    EXPECT_EQ(pushedTo, (QStringList{group, other.syncGroupId}));
    EXPECT_TRUE(engine->queue().isEmpty());
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
}

TEST_F(LocalSideTest, ServerTimeAndSlowRepliesAdjustTheEngine)
{
    start();
    engine->_noteServerTime(QDateTime::fromMSecsSinceEpoch(vt.nowMs() + 2 * 86'400'000LL));
    EXPECT_EQ(engine->clockOffsetMs(), 86'400'000);
    EXPECT_EQ(CloudSyncStore(prefs).clockOffsetMs(), 86'400'000);
    engine->_noteServerTime(QDateTime::fromMSecsSinceEpoch(vt.nowMs() + 86'400'000LL - 800));
    EXPECT_EQ(engine->clockOffsetMs(), 86'399'200);
    EXPECT_EQ(CloudSyncStore(prefs).clockOffsetMs(), 86'400'000) << "a change under a second is not stored";

    engine->_noteLatency(9'000);
    ASSERT_TRUE(engine->slowUntil());
    const qint64 ahead = *engine->slowUntil() - vt.nowMs();
    EXPECT_GE(ahead, 24'000);
    EXPECT_LE(ahead, 36'000);
    // A change made now asks for its push only at the end of the hold plus 3 s.
    engine->onFavorite(film("1"), true);
    vt.advance(3'000);
    EXPECT_EQ(engine->debounceTimerMs(), ahead - 3'000 + 3'000);
    vt.advance(ahead - 1);
    EXPECT_EQ(engine->queue().size(), 1);
    vt.advance(1);
    settle();
    EXPECT_TRUE(engine->queue().isEmpty());
}

TEST_F(LocalSideTest, PlayingHereAndNeverSyncedTellWhichLocalRowsAPullMustKeep)
{
    start();
    const Channel a = film("a");
    engine->onWatch(a);
    EXPECT_TRUE(engine->_playingHere(a.streamUrl)) << "opened a moment ago";
    vt.advance(119'999);
    EXPECT_TRUE(engine->_playingHere(a.streamUrl));
    vt.advance(1);
    EXPECT_FALSE(engine->_playingHere(a.streamUrl));
    engine->onPosition("a", 20'000, false);
    vt.advance(121'000); // dirty until a tick turns it into an upsert
    EXPECT_FALSE(engine->_playingHere(a.streamUrl));

    struct Case {
        QString url;
        bool never;
    };
    for (const Case& c : {Case{"", false}, Case{"   ", false}, Case{a.streamUrl, false},
                          Case{"http://h.example/" + QString(2040, 'x'), true}, Case{"udp://not a stream", true}}) {
        SCOPED_TRACE(c.url.left(40).toStdString());
        EXPECT_EQ(CloudSyncService::_neverSynced(c.url), c.never);
    }
}
