// The sync engine's lifecycle, pacing, run loop and failures on virtual
// time, with scripted pass steps and a real preferences file.
#include "services/cloudsync/cloudsync_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using olvotest::TempDir;
using olvotest::VirtualTime;

namespace {

const QString kGroup = QStringLiteral("group-1");

// Padded and in lower case on purpose: the start timer test expects the pull step to receive it
// trimmed and in upper case.
QCoro::Task<std::optional<QString>> macTask() { co_return QStringLiteral(" vn:11:22:33:44:55 "); }

// Without a gate it finishes at once, so it also serves as an empty task. The shared pointer is
// taken by value, which keeps the gate alive while the coroutine is suspended.
QCoro::Task<void> gateTask(std::shared_ptr<AsyncResult<bool>> gate)
{
    if (gate) {
        auto w = AsyncResult<bool>::wait(gate);
        co_await w;
    }
}

// What the scripted steps saw and answer.
struct Script {
    QStringList calls;                                 // "pull full", "pull inc", "flush"
    QList<std::optional<CloudSyncApiException>> fails; // next pull outcomes (none: success)
    std::shared_ptr<AsyncResult<bool>> gate;           // holds the next pull until completed
    // The address handed to the latest pull.
    QString mac;
};

// Logs the call before waiting on the gate, so a test can see that a pull has started while it is
// still held. A scripted failure is reported through fail() and ends the step with false; an empty
// entry in fails counts as a success.
QCoro::Task<bool> pullStep(Script* s, CloudSyncService* e, bool full)
{
    s->calls << (full ? "pull full" : "pull inc");
    // The exchange empties script.gate, so one gate holds one pull and later pulls run freely.
    if (auto gate = std::exchange(s->gate, nullptr)) {
        auto w = gateTask(gate);
        co_await w;
    }
    if (!s->fails.isEmpty()) {
        if (auto err = s->fails.takeFirst()) {
            e->fail(*err);
            co_return false;
        }
    }
    // The end of the pull is noted before success is reported; the age of the last full pull,
    // which triggers and paced ticks depend on, comes from such pulls.
    e->notePullEnded(full, false);
    e->succeed();
    co_return true;
}

// Acknowledges its own snapshot straight away, as a push that succeeds would. The engine runs it
// only when operations are queued, which is why tests with an empty queue see no "flush" in the
// calls.
QCoro::Task<bool> flushStep(Script* s, CloudSyncService* e)
{
    s->calls << "flush";
    e->queue().ack(e->queue().takeSnapshotOps());
    co_return true;
}

// Holds the engine together with everything it is wired to. The clock, preferences, script and
// logs belong to the fixture and not to the engine, so they outlive a call to make().
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs.setCoalesceWrites(false);
        make();
    }
    // Replaces the engine but keeps the stored preferences and the virtual time, which lets a test
    // act out a restart of the app.
    void make()
    {
        CloudSyncDeps d;
        d.clock = &vt;
        d.timers = &vt;
        // Read at each draw, so a change to rnd takes effect on the existing engine.
        d.random = [this] { return rnd; };
        d.prefs = &prefs;
        d.crashKey = [this](QString k, bool v) { crash << k + "=" + (v ? "1" : "0"); };
        // Only the first number of an event is logged, in the form "sync_paused err=0".
        d.crashEvent = [this](QString ev, QList<QPair<QString, double>> n) {
            crash << ev + " err=" + QString::number(n.value(0).second);
        };
        Script* s = &script;
        d.steps.pull = [s](CloudSyncService& e, quint64, QString, QString mac, bool full) {
            s->mac = mac;
            return pullStep(s, &e, full);
        };
        d.steps.flush = [s](CloudSyncService& e, quint64, QString, QString) { return flushStep(s, &e); };
        engine = std::make_unique<CloudSyncService>(d);
    }
    CloudSyncHost host()
    {
        CloudSyncHost h;
        h.mac = [] { return macTask(); };
        // Sink changes and link clearing go into one list, so their relative order can be checked.
        // A null sink, meaning detached, is logged as "none".
        h.attachSink = [this](SyncSink* sink) {
            sinks << (sink ? "engine" : "none");
            return sink;
        };
        h.clearLinks = [this] { sinks << "links cleared"; };
        return h;
    }
    // A paired engine whose start timer has fired and whose first full pull ran.
    void startPaired()
    {
        // The group must be stored before attaching; that is what makes the engine come up paired
        // and arm its start timer.
        CloudSyncStore(prefs).setGroupId(kGroup);
        engine->attachAfterInit(host());
        vt.advance(*engine->startTimerMs());
        ASSERT_EQ(script.calls, QStringList{"pull full"});
        // Forgets the start pull, so tests list only the calls they cause themselves.
        script.calls.clear();
    }
    // Runs work that is already due without moving the clock.
    void settle() { vt.advance(0); }

    VirtualTime vt;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    double rnd = 0.5;
    QStringList crash;
    QStringList sinks;
    Script script;
    // Declared last and therefore destroyed first, while the clock, preferences and script that it
    // points to still exist.
    std::unique_ptr<CloudSyncService> engine;
};

// Without a retry time the exception carries none, and the engine is left to its own back-off.
CloudSyncApiException err(CloudSyncErrorKind kind, std::optional<int> retryAfterS = std::nullopt)
{
    return CloudSyncApiException(kind, 0, retryAfterS ? std::optional(std::chrono::seconds(*retryAfterS)) : std::nullopt);
}

} // namespace

TEST_F(EngineTest, TheStartTimerShortensOnceStartUpHasSettled)
{
    struct Case {
        const char* name;
        std::optional<qint64> settleAfterMs;
        // Counted from the moment of settling, or from attaching if that never comes. The wait is
        // 12 s less the time already passed, but at most 4 s once settled: after 1 s it is 4000 +
        // 3000, after 10 s it is 2000 + 3000, after 12 s only the jitter remains.
        qint64 expected; // 3000 of it is the jitter of a 0.5 draw
    };
    for (const Case& c : {Case{"never settled", std::nullopt, 15000}, Case{"settled after 1 s", 1000, 7000},
                          Case{"settled after 10 s", 10000, 5000}, Case{"settled after 12 s", 12000, 3000}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a device without stored state. The clock is not reset between cases, so
        // times are measured from t0.
        prefs.removeAll(prefs.keys());
        script.calls.clear();
        make();
        CloudSyncStore(prefs).setGroupId(kGroup);
        engine->attachAfterInit(host());
        EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
        const qint64 t0 = vt.now();
        if (c.settleAfterMs) {
            vt.advance(*c.settleAfterMs);
            engine->onStartupSettled();
        }
        ASSERT_TRUE(engine->startTimerMs());
        EXPECT_EQ(*engine->startTimerMs(), c.expected);
        // Nothing is pulled before it fires; then one full pull, and pacing starts.
        vt.advanceTo(t0 + (c.settleAfterMs.value_or(0)) + c.expected - 1);
        EXPECT_TRUE(script.calls.isEmpty());
        vt.advance(1);
        EXPECT_EQ(script.calls, QStringList{"pull full"});
        EXPECT_EQ(script.mac, "VN:11:22:33:44:55");
        // The pacing interval starts when the pull ends, and the scripted pull takes no virtual
        // time, so the full 300 s remain.
        EXPECT_EQ(engine->pullTimerMs(), 300000);
        EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
        EXPECT_TRUE(engine->status().lastSyncAt);
    }
}

TEST_F(EngineTest, AGroupFromTheDeviceRecordIsAdoptedOnceTheStoreIsReadyButNeverARejectedOne)
{
    CloudSyncStore store(prefs);
    store.setRejectedGid(QStringLiteral("thrown-out"));
    // Offers made before attaching are held and the last usable one wins: "latest" replaces
    // "first" and is trimmed, while the blank offer does not displace it.
    engine->adoptGroupFromAuth(QStringLiteral("first"));
    engine->adoptGroupFromAuth(QStringLiteral("  latest "));
    engine->adoptGroupFromAuth(QStringLiteral(" "));
    EXPECT_FALSE(store.groupId()) << "held until the store is ready";
    engine->attachAfterInit(host());
    EXPECT_EQ(store.groupId().value_or(""), "latest");
    EXPECT_TRUE(store.adoptedPending());
    EXPECT_TRUE(engine->fullDue());
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
    EXPECT_EQ(sinks, QStringList{"engine"});

    // A paired device never takes another group from the record.
    engine->adoptGroupFromAuth(QStringLiteral("other"));
    EXPECT_EQ(store.groupId().value_or(""), "latest");

    // An unpaired device ignores the group it was thrown out of.
    prefs.removeAll(prefs.keys());
    // Wiping the preferences also removed the rejected id, so it is stored again before the new
    // engine attaches.
    store.setRejectedGid(QStringLiteral("thrown-out"));
    make();
    engine->attachAfterInit(host());
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::unpaired);
    engine->adoptGroupFromAuth(QStringLiteral("thrown-out"));
    EXPECT_FALSE(store.groupId());
    EXPECT_FALSE(engine->active());
}

TEST_F(EngineTest, TriggersRespectTheReasonGapUnlessTheLastFullPullIsOld)
{
    startPaired(); // full pull at F
    const qint64 f = vt.now();
    // 75 s is long enough after the start pull for a trigger to be accepted, and the full pull is
    // recent enough for an incremental one to do.
    vt.advanceTo(f + 75'000);
    olvotest::run(engine->syncIfStale(SyncReason::library));
    EXPECT_EQ(script.calls, QStringList{"pull inc"});
    // 25 s after that pull, with the last full pull 100 s old: declined.
    vt.advanceTo(f + 100'000);
    olvotest::run(engine->syncIfStale(SyncReason::home));
    EXPECT_EQ(script.calls, QStringList{"pull inc"});
    // The paced tick at F + 300 s pulls incrementally; 25 s later the last
    // full pull is 325 s old, so a home trigger asks for a full pull.
    vt.advanceTo(f + 300'000);
    EXPECT_EQ(script.calls, (QStringList{"pull inc", "pull inc"}));
    vt.advanceTo(f + 325'000);
    olvotest::run(engine->syncIfStale(SyncReason::home));
    EXPECT_EQ(script.calls, (QStringList{"pull inc", "pull inc", "pull full"}));

    // Within 20 s of a playback report nothing is asked for.
    vt.advance(25'000);
    engine->notePlayback(vt.nowMs());
    vt.advance(10'000);
    olvotest::run(engine->syncIfStale(SyncReason::playlistChanged, true));
    EXPECT_EQ(script.calls.size(), 3);
    EXPECT_TRUE(engine->fullDue()) << "the full pull is owed to the next pull";
}

TEST_F(EngineTest, PacedTicksAskForAFullPullEveryThirdTickUnlessOneEndedRecently)
{
    startPaired();
    const qint64 f = vt.now();
    vt.advanceTo(f + 3 * 300'000);
    // Tick 3 comes 900 s after the start pull: full.
    EXPECT_EQ(script.calls, (QStringList{"pull inc", "pull inc", "pull full"}));
    // A full pull 100 s before tick 6 downgrades it.
    script.calls.clear();
    // The manual pull lands at F + 1600 s, between tick 5 at F + 1500 s and tick 6 at F + 1800 s.
    // Tick 6 would be full as the second third tick, but the last full pull is then only 200 s
    // old.
    vt.advanceTo(f + 5 * 300'000 + 100'000);
    olvotest::run(engine->syncNow());
    vt.advanceTo(f + 6 * 300'000);
    // Ticks 4 and 5, the manual full pull, then tick 6 downgraded.
    EXPECT_EQ(script.calls, (QStringList{"pull inc", "pull inc", "pull full", "pull inc"}));
}

TEST_F(EngineTest, AStatusEqualToThePreviousOneIsNotPublished)
{
    startPaired();
    // Created after the start pull, so the status changes of that pull are not counted.
    QSignalSpy spy(engine.get(), &CloudSyncService::statusChanged);
    // The count is already 0, so the status stays equal and no signal goes out.
    engine->setDeviceCount(0);
    EXPECT_EQ(spy.size(), 0);
    engine->setDeviceCount(3);
    engine->setDeviceCount(3);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(engine->status().deviceCount, 3);
}

TEST_F(EngineTest, BackgroundStopsEveryTimerPersistsAndPushesResumeAfterFiveMinutesPullsFully)
{
    startPaired();
    // Something must be queued, or going to the background would have nothing to push.
    engine->queue().put(SyncOp::histDelete(QStringLiteral("http://h/movie/u/p/1.mp4")));
    engine->syncSoon();
    ASSERT_TRUE(engine->pullTimerMs());

    engine->didChangeAppLifecycleState(AppLifecycleState::hidden);
    settle();
    EXPECT_FALSE(engine->pullTimerMs());
    EXPECT_FALSE(engine->startTimerMs());
    EXPECT_EQ(script.calls, QStringList{"flush"}) << "a push-only pass";
    // The stored text is there although the flush has since emptied the queue in memory.
    EXPECT_TRUE(CloudSyncStore(prefs).queueJson().has_value()) << "the queue was written before the push";
    EXPECT_TRUE(engine->queue().isEmpty());
    // Nothing runs in the background.
    vt.advance(3'600'000);
    EXPECT_EQ(script.calls, QStringList{"flush"});

    engine->didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    // No second flush: the queue was drained on the way into the background.
    EXPECT_EQ(script.calls, (QStringList{"flush", "pull full"}));
    EXPECT_TRUE(engine->pullTimerMs());
}

TEST_F(EngineTest, RetriedFailuresBackOffAndTheEighthPausesUntilAManualSync)
{
    startPaired();
    for (int i = 0; i < 8; ++i)
        script.fails << err(CloudSyncErrorKind::network);
    olvotest::run(engine->syncNow()); // failure 1
    // Each turn starts with the given number of failures and ends by firing the retry, which fails
    // again. The seventh turn therefore causes the eighth failure, and the engine pauses instead
    // of arming another retry.
    for (int attempt = 1; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(engine->status().phase, CloudSyncPhase::offline);
        EXPECT_EQ(engine->backoffAttempts(), attempt);
        ASSERT_TRUE(engine->retryTimerMs());
        // Triggers wait for the retry.
        olvotest::run(engine->syncIfStale(SyncReason::home));
        EXPECT_EQ(script.calls.size(), attempt);
        vt.advance(*engine->retryTimerMs());
    }
    EXPECT_EQ(script.calls.size(), 8);
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::paused);
    EXPECT_FALSE(engine->retryTimerMs());
    EXPECT_EQ(engine->status().lastError, CloudSyncErrorKind::network);
    EXPECT_TRUE(crash.contains("sync_paused=1"));
    EXPECT_TRUE(crash.contains("sync_paused err=0"));
    // Paused: the paced tick asks for nothing.
    vt.advance(400'000);
    EXPECT_EQ(script.calls.size(), 8);

    // The eight scripted failures are used up, so this pull succeeds. Success clears the pause,
    // the attempt count and the last error together.
    olvotest::run(engine->syncNow());
    EXPECT_EQ(script.calls.size(), 9);
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
    EXPECT_EQ(engine->backoffAttempts(), 0);
    EXPECT_FALSE(engine->status().lastError);
    EXPECT_EQ(crash.last(), "sync_paused=0");
}

TEST_F(EngineTest, AFailingAutomaticPassKeepsTheBackOffAndWidensTheTriggerGap)
{
    startPaired();
    script.fails << err(CloudSyncErrorKind::server);
    vt.advance(30'000);
    olvotest::run(engine->syncIfStale(SyncReason::home, true));
    EXPECT_EQ(script.calls, QStringList{"pull full"});
    // A failed trigger is counted separately: the back-off attempts stay at 0 while
    // triggerFailures rises, yet a retry is still armed.
    EXPECT_EQ(engine->backoffAttempts(), 0);
    EXPECT_EQ(engine->triggerFailures(), 1);
    EXPECT_TRUE(engine->retryTimerMs());
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::offline);
}

TEST_F(EngineTest, ARateLimitHoldsTriggersAndTheRetryUntilItsTime)
{
    startPaired();
    script.fails << err(CloudSyncErrorKind::rateLimited, 120);
    olvotest::run(engine->syncNow());
    ASSERT_TRUE(engine->retryTimerMs());
    // The server's 120 s acts as a lower bound on the retry; the back-off may make it longer.
    EXPECT_GE(*engine->retryTimerMs(), 120'000);
    const qint64 until = *engine->retryAfterUntil();
    EXPECT_GE(until - vt.nowMs(), 120'000);
    // Stops 1 ms short of the retry to show that nothing runs early; the last millisecond then
    // fires it.
    vt.advance(*engine->retryTimerMs() - 1);
    EXPECT_EQ(script.calls.size(), 1);
    vt.advance(1);
    EXPECT_EQ(script.calls.size(), 2);
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
}

TEST_F(EngineTest, ARefusalUnpairsAndTheGroupIsNeverAdoptedAgain)
{
    startPaired();
    // Drops the "engine" entry logged on attaching, leaving only what the refusal does.
    sinks.clear();
    engine->queue().put(SyncOp::histDelete(QStringLiteral("http://h/movie/u/p/1.mp4")));
    const quint64 epoch = engine->epoch();
    // The flush succeeds; the pull is refused.
    script.fails << err(CloudSyncErrorKind::unauthorized);
    olvotest::run(engine->syncNow());
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::notPaired);
    EXPECT_EQ(engine->status().lastError, CloudSyncErrorKind::unauthorized);
    // Unpairing moves the epoch on, so a value taken before it no longer matches.
    EXPECT_GT(engine->epoch(), epoch);
    EXPECT_FALSE(engine->active());
    // The sink is detached before the links are cleared.
    EXPECT_EQ(sinks, (QStringList{"none", "links cleared"}));
    CloudSyncStore store(prefs);
    EXPECT_FALSE(store.groupId());
    // The id moves from the group to the rejected slot, which is what blocks its adoption below.
    EXPECT_EQ(store.rejectedGid().value_or(""), kGroup);
    EXPECT_FALSE(engine->pullTimerMs());
    EXPECT_TRUE(crash.contains("cloudsync_paired=0"));

    engine->adoptGroupFromAuth(kGroup);
    EXPECT_FALSE(store.groupId());
    // Only the rejected id is refused. The store is already ready, so another group is adopted at
    // once and the engine leaves notPaired.
    engine->adoptGroupFromAuth(QStringLiteral("group-2"));
    EXPECT_EQ(store.groupId().value_or(""), "group-2");
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
}

TEST_F(EngineTest, WishesDuringAPassMergeIntoOneFullPassAfterTheQueuedTasks)
{
    startPaired();
    vt.advance(30'000);
    script.gate = std::make_shared<AsyncResult<bool>>();
    // pullStep takes the gate out of the script when it starts, so the test needs its own
    // reference to complete it later.
    auto gate = script.gate;
    auto first = engine->syncIfStale(SyncReason::home); // an incremental pull, held
    settle();
    ASSERT_EQ(script.calls, QStringList{"pull inc"});
    // Neither wish can start while the pull is held. They merge into one pass, and as one of them
    // asks for a full pull, the merged pass is full.
    auto inc = engine->want(false, true);
    auto full = engine->want(true, false);
    // The entry is logged when the engine runs the task, not when it is queued, so its place in
    // the calls shows the real order.
    auto task = engine->enqueueTask([this]() {
        script.calls << "task";
        return gateTask(nullptr);
    });
    gate->complete(true);
    olvotest::run(std::move(first));
    olvotest::run(std::move(inc));
    olvotest::run(std::move(full));
    olvotest::run(std::move(task));
    // The task runs before the merged pass although both wishes were made earlier.
    EXPECT_EQ(script.calls, (QStringList{"pull inc", "task", "pull full"}));
}
