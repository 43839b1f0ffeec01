// The engine gate on virtual time against a scripted lock: every bound and
// count of the gate is checked without waiting for it.
#include "services/player_engine_gate.h"

#include "support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <coroutine>
#include <map>

namespace {

// Discrete-event time: pauses are queued by due time and fired in order
// whenever the event loop has nothing else to do.
class VirtualTime final : public GateTimers {
public:
    // Virtual milliseconds. Only runUntil() moves it, by jumping to the due time of the next
    // sleep.
    qint64 now = 0;

    // Awaiting it queues the coroutine under its due time. It is never ready at once, so even a
    // sleep of 0 ms goes through the queue and waits its turn.
    struct Sleep {
        VirtualTime* vt;
        qint64 due;
        bool await_ready() const noexcept { return false; }
        // The sequence number keeps keys unique and lets sleeps with the same due time fire in the
        // order they were queued.
        void await_suspend(std::coroutine_handle<> h) { vt->_queue.emplace(std::make_pair(due, vt->_seq++), h); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<void> sleep(int ms) override
    {
        Sleep s{this, now + ms};
        co_await s;
    }

    // Runs until `done` holds or no timer is left; false when time ran out.
    bool runUntil(const std::function<bool()>& done, qint64 limitMs = 600000)
    {
        // The event loop runs first and the condition is tested next, so time moves on only when
        // work already posted has not met it.
        for (;;) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            // The limit is a point in virtual time, not a length counted from now. Sleeps due
            // after it stay queued for a later call.
            if (_queue.empty() || _queue.begin()->first.first > limitMs)
                return done();
            auto it = _queue.begin();
            now = it->first.first;
            auto h = it->second;
            // Taken out before resuming, because the resumed coroutine may queue its next sleep in
            // the same map.
            _queue.erase(it);
            h.resume();
        }
    }

private:
    std::map<std::pair<qint64, quint64>, std::coroutine_handle<>> _queue;
    quint64 _seq = 0;
};

// A lock held until `freeAt` (virtual ms; -1 = for good). A probe waits
// until the lock frees or its limit passes, whichever is first.
class ScriptedLock final : public EngineLockProbe {
public:
    explicit ScriptedLock(VirtualTime& vt) : _vt(vt) {}
    qint64 freeAt = 0;
    // Makes each probe report failed at once, without using virtual time.
    bool fail = false;
    int probes = 0;

    QCoro::Task<LockProbeResult> tryEmpty(int limitMs) override
    {
        ++probes;
        if (fail)
            co_return LockProbeResult::failed;
        const qint64 start = _vt.now;
        if (freeAt >= 0 && freeAt <= start)
            co_return LockProbeResult::free;
        // The lock has to free before the limit. With a start of 0 and a limit of 1000, a lock
        // that frees at 999 is found free, one that frees at 1000 counts as held.
        if (freeAt >= 0 && freeAt < start + limitMs) {
            co_await _vt.sleep(int(freeAt - start));
            co_return LockProbeResult::free;
        }
        co_await _vt.sleep(limitMs);
        co_return LockProbeResult::held;
    }

private:
    VirtualTime& _vt;
};

// The gate is reached through static calls, so its lock and timers are swapped in for each test
// and taken out again before the fixture's objects are destroyed.
class PlayerEngineGateTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerEngineGate::install(&lock, &vt); }
    void TearDown() override { PlayerEngineGate::install(nullptr, nullptr); }

    template <typename T>
    std::optional<T> drive(QCoro::Task<T>&& task, qint64* finishedAt = nullptr)
    {
        std::optional<T> out;
        // The task and the target are passed as parameters, so they live in the coroutine's frame;
        // captures would vanish with the temporary lambda. The result stays empty when virtual
        // time runs out.
        [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<void> { out->emplace(co_await t); }(std::move(task), &out);
        EXPECT_TRUE(vt.runUntil([&] { return out.has_value(); }));
        if (finishedAt)
            *finishedAt = vt.now;
        return out;
    }

    // A disposal that takes `ms` of virtual time and records when it began and ended.
    PlayerEngineGate::Disposal disposal(int ms, qint64* began = nullptr, qint64* ended = nullptr)
    {
        // The captures live in this closure and not in the coroutine's frame, so whoever runs the
        // disposal has to keep the closure until it has finished.
        return [this, ms, began, ended]() -> QCoro::Task<void> {
            if (began)
                *began = vt.now;
            co_await vt.sleep(ms);
            if (ended)
                *ended = vt.now;
        };
    }

    // Must come before the lock, which keeps a reference to it.
    VirtualTime vt;
    ScriptedLock lock{vt};
};

TEST_F(PlayerEngineGateTest, FreeLockAndNoDisposalsGiveTheSlotAfterOneProbe)
{
    EXPECT_EQ(drive(PlayerEngineGate::acquireEngineSlot()), true);
    EXPECT_EQ(lock.probes, 1);
    EXPECT_EQ(vt.now, 0);
}

TEST_F(PlayerEngineGateTest, LockHeldForThreeSecondsFreesOnTheThirdProbeAndClearsTheWedge)
{
    PlayerEngineGate::reportWedge("props-timeout");
    lock.freeAt = 3000;
    EXPECT_EQ(drive(PlayerEngineGate::lockHeldFor(25000)), false);
    // The first probe lasts from 0 to 1000, the second, after a pause, from 1500 to 2500. The
    // third starts at 3000, when the lock is just free, and succeeds at once.
    EXPECT_EQ(lock.probes, 3);
    EXPECT_FALSE(PlayerEngineGate::wedged());
    EXPECT_FALSE(PlayerEngineGate::wedgedNotifier()->value());
}

TEST_F(PlayerEngineGateTest, LockHeldForGoodCountsProbesByNominalTimeAndWedgesOnce)
{
    struct Case {
        int limit;
        int probes;
    };
    // After n probes 1500 n - 500 ms have passed, and probing ends once that reaches the limit.
    // For 25000 this is 17 probes, exactly 25000 ms; for 15000 ten probes give only 14500, so an
    // eleventh runs and ends at 16000.
    for (const Case c : {Case{25000, 17}, Case{20000, 14}, Case{15000, 11}}) {
        SCOPED_TRACE(c.limit);
        PlayerEngineGate::install(&lock, &vt);
        lock.freeAt = -1;
        lock.probes = 0;
        // Virtual time carries on from the round before, so the length is measured from here.
        const qint64 start = vt.now;
        qint64 end = 0;
        EXPECT_EQ(drive(PlayerEngineGate::lockHeldFor(c.limit), &end), true);
        EXPECT_EQ(lock.probes, c.probes);
        // Probes of 1 s and pauses of 0.5 s between them.
        EXPECT_EQ(end - start, c.probes * 1000 + (c.probes - 1) * 500);
        EXPECT_EQ(PlayerEngineGate::wedgeReason().value_or(""), "lock-held");
    }
    PlayerEngineGate::reportWedge("stop-timeout");
    // A later report does not replace the reason already there: the first one stands while the
    // wedge lasts.
    EXPECT_EQ(PlayerEngineGate::wedgeReason().value_or(""), "lock-held");
}

TEST_F(PlayerEngineGateTest, AcquireWithAWedgedLockGivesUpAndReportsLockHeld)
{
    lock.freeAt = -1;
    EXPECT_EQ(drive(PlayerEngineGate::acquireEngineSlot()), false);
    EXPECT_TRUE(PlayerEngineGate::wedged());
    EXPECT_EQ(PlayerEngineGate::wedgeReason().value_or(""), "lock-held");
}

TEST_F(PlayerEngineGateTest, ProbeFailureOtherThanTheLimitCountsAsFree)
{
    lock.fail = true;
    PlayerEngineGate::reportWedge("rung-slot");
    // A probe that could not be carried out must not block playback, so the slot is given and the
    // wedge reported before is cleared.
    EXPECT_EQ(drive(PlayerEngineGate::engineSlotFree()), true);
    EXPECT_FALSE(PlayerEngineGate::wedged());
}

TEST_F(PlayerEngineGateTest, SlowDisposalFreesTheChainAtItsBoundAndWedges)
{
    qint64 firstBegan = -1, secondBegan = -1, firstEnded = -1;
    PlayerEngineGate::registerDisposal(disposal(7000, &firstBegan, &firstEnded));
    PlayerEngineGate::registerDisposal(disposal(100, &secondBegan));
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 2);

    // The count falls when the first disposal hits its bound of 5000 ms, not when its work ends at
    // 7000.
    EXPECT_TRUE(vt.runUntil([&] { return PlayerEngineGate::pendingDisposals() == 1; }));
    EXPECT_EQ(vt.now, 5000);
    EXPECT_EQ(PlayerEngineGate::wedgeReason().value_or(""), "dispose-timeout");
    EXPECT_TRUE(vt.runUntil([&] { return secondBegan >= 0; }));
    EXPECT_EQ(secondBegan, 5000);
    // The late disposal still finishes by itself.
    EXPECT_TRUE(vt.runUntil([&] { return firstEnded >= 0; }));
    EXPECT_EQ(firstEnded, 7000);
    // The second ran from 5000 to 5100, and the first was already taken off the count at its
    // bound. Its late end must not lower the count again.
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 0);
}

TEST_F(PlayerEngineGateTest, WaitIdleBehindThreeLongDisposalsEndsAfterSixSeconds)
{
    for (int i = 0; i < 3; ++i)
        PlayerEngineGate::registerDisposal(disposal(5000));
    qint64 end = 0;
    // drive() needs a value to store, so the wait, which returns none, is wrapped in a task that
    // yields true.
    drive([]() -> QCoro::Task<bool> {
        co_await PlayerEngineGate::waitIdle();
        co_return true;
    }(), &end);
    // One after the other the three disposals would take 15 s. The wait gives up at 6 s, when the
    // first is done and two are still counted.
    EXPECT_EQ(end, 6000);
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 2);
}

TEST_F(PlayerEngineGateTest, ThrowingDisposalLowersTheCountWithoutWedging)
{
    // Without co_await or co_return this lambda is no coroutine, so it throws from the call
    // itself, before there is a task.
    PlayerEngineGate::registerDisposal([]() -> QCoro::Task<void> { throw std::runtime_error("gone"); });
    // The co_return, though never reached, makes this one a coroutine: its exception is kept in
    // the task and appears when that is awaited. The gate has to handle both ways.
    PlayerEngineGate::registerDisposal([]() -> QCoro::Task<void> {
        throw std::runtime_error("later");
        co_return;
    });
    EXPECT_TRUE(vt.runUntil([] { return PlayerEngineGate::pendingDisposals() == 0; }));
    EXPECT_FALSE(PlayerEngineGate::wedged());
    EXPECT_EQ(vt.now, 0);
}

TEST_F(PlayerEngineGateTest, WatchCallsBackOnceWhenFreeAndNeverAfterCancel)
{
    int calls = 0;
    PlayerEngineGate::reportWedge("slot-held");
    auto watch = PlayerEngineGate::watchLockFree([&] { ++calls; });
    vt.runUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lock.probes, 1);
    // Once it has called back, the watch counts as cancelled and does not probe again.
    EXPECT_TRUE(watch->cancelled());
    EXPECT_FALSE(PlayerEngineGate::wedged());

    lock.freeAt = -1;
    PlayerEngineGate::reportWedge("slot-held");
    int late = 0;
    auto held = PlayerEngineGate::watchLockFree([&] { ++late; });
    // The count still holds the one probe of the first watch, so this stops when the second watch
    // has begun its second probe.
    vt.runUntil([&] { return lock.probes >= 3; });
    EXPECT_TRUE(held->cancel());
    lock.freeAt = vt.now + 1; // frees while a probe is in flight
    // The condition never holds, so this runs all sleeps due within the next 20 s, ample time for
    // a watch that was still alive to probe again and call back.
    vt.runUntil([] { return false; }, vt.now + 20000);
    EXPECT_EQ(late, 0);
    // The wedge outlives whoever reported it until a probe finds the lock free.
    EXPECT_TRUE(PlayerEngineGate::wedged());
}

} // namespace
