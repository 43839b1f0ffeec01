/*
 * Checks when the refresh scheduler arms its timer, how it retries while the app is busy and when
 * it gives up, mostly on a fake clock. The fixture builds a scheduler whose callbacks read the
 * fixture's fields, and FakeTimers supplies both its timers and its time. A test sets those
 * fields, calls a schedule method and moves time on with advance(). The last test uses the real
 * timer and the event loop instead.
 */
#include "services/playlists_refresh_scheduler.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// Timers that fire only when the test moves the fake time on.
struct FakeTimers {
    // Shared by the handle and the pending list, so an entry can still be inspected after the
    // scheduler has dropped its handle. Dropping a handle does not cancel the timer here; cancel()
    // must be called.
    struct Pending {
        qint64 dueAt;
        std::function<void()> fire;
        bool cancelled = false;
    };
    struct Handle final : RefreshTimer {
        std::shared_ptr<Pending> p;
        void cancel() override { p->cancelled = true; }
    };

    qint64 now = 1'700'000'000'000;
    QList<std::shared_ptr<Pending>> pending;
    // Keeps the delays of cancelled and fired timers too, so a test can prove that no second timer
    // was armed.
    QList<qint64> armedDelays;

    PlaylistsRefreshScheduler::TimerFactory factory()
    {
        return [this](int delayMs, std::function<void()> fire) {
            armedDelays.append(delayMs);
            auto p = std::make_shared<Pending>(Pending{now + delayMs, std::move(fire)});
            pending.append(p);
            auto h = std::make_unique<Handle>();
            h->p = p;
            return std::unique_ptr<RefreshTimer>(std::move(h));
        };
    }
    int live() const
    {
        // A fired timer is marked cancelled as well, so this counts the ones still waiting.
        return int(std::count_if(pending.begin(), pending.end(), [](const auto& p) { return !p->cancelled; }));
    }
    // Moves time on, firing due timers in order.
    void advance(qint64 ms)
    {
        const qint64 target = now + ms;
        // The search starts afresh after a firing, because the callback may arm a timer that is
        // also due before the target. With advance(20'000), the retry armed at 3000 ms for 8000 ms
        // fires in the same call.
        for (;;) {
            std::shared_ptr<Pending> next;
            for (const auto& p : pending)
                if (!p->cancelled && p->dueAt <= target && (!next || p->dueAt < next->dueAt))
                    next = p;
            if (!next)
                break;
            // The clock is set to the due time before the callback runs, so delays armed inside it
            // count from there and not from the target. Marking the entry first keeps it from
            // being picked again.
            now = next->dueAt;
            next->cancelled = true;
            next->fire();
        }
        now = target;
    }
};

class SchedulerTest : public ::testing::Test {
protected:
    std::unique_ptr<PlaylistsRefreshScheduler> make()
    {
        return std::make_unique<PlaylistsRefreshScheduler>(
            [this]() -> QCoro::Task<> {
                // Recorded before the throw, so a failing refresh still shows up in the list.
                refreshes.append(timers.now - t0);
                if (refreshThrows)
                    throw std::runtime_error("offline");
                co_return;
            },
            [this] {
                ++canRunAsked;
                if (canRunThrows)
                    throw std::runtime_error("not ready");
                // The argument is the number of this question, starting at 1, which lets a test
                // change the answer at a chosen attempt.
                return canRun(canRunAsked);
            },
            [this] { return lastCheck; }, timers.factory(), [this] { return timers.now; });
    }

    FakeTimers timers;
    // t0 and lastCheck are initialised from timers, so timers must stay declared above them.
    qint64 t0 = timers.now;
    QList<qint64> refreshes; // ms after t0
    std::function<bool(int)> canRun = [](int) { return true; };
    int canRunAsked = 0;
    bool canRunThrows = false;
    bool refreshThrows = false;
    qint64 lastCheck = timers.now;
};

TEST_F(SchedulerTest, StartArmsOnceAndRefreshesThreeSecondsLater)
{
    auto s = make();
    s->scheduleStart();
    s->scheduleStart();
    EXPECT_EQ(timers.live(), 1);
    timers.advance(2999);
    EXPECT_TRUE(refreshes.isEmpty());
    timers.advance(1);
    EXPECT_EQ(refreshes, QList<qint64>({3000}));
    EXPECT_FALSE(s->armed());
    s->scheduleStart();
    timers.advance(60'000);
    EXPECT_EQ(refreshes.size(), 1) << "once per run";
}

TEST_F(SchedulerTest, ResumeRefreshesOnlyAListThirtyMinutesOld)
{
    auto s = make();
    lastCheck = timers.now - 29 * 60'000;
    s->scheduleResume();
    EXPECT_FALSE(s->armed());
    // The limit is inclusive: 30 * 60'000 = 1,800,000 ms is old enough, while 29 minutes above was
    // not.
    lastCheck = timers.now - 30 * 60'000;
    s->scheduleResume();
    EXPECT_TRUE(s->armed());
    timers.advance(3000);
    EXPECT_EQ(refreshes, QList<qint64>({3000}));
}

TEST_F(SchedulerTest, ResumeWhileTheStartTimerIsPendingDoesNothing)
{
    auto s = make();
    // Makes the list very old, so age cannot be what stops the resume; the pending start timer
    // must be.
    lastCheck = 0;
    s->scheduleStart();
    timers.advance(1000);
    s->scheduleResume();
    EXPECT_EQ(timers.armedDelays, QList<qint64>({3000}));
    timers.advance(10'000);
    EXPECT_EQ(refreshes, QList<qint64>({3000}));
}

TEST_F(SchedulerTest, BusyAppIsTriedAtThreeEightThirteenEighteenSecondsThenGivenUp)
{
    canRun = [](int) { return false; };
    std::vector<qint64> asks;
    auto s = make();
    s->scheduleStart();
    // One-second steps give each question its time: the first at 3 s, then three retries 5 s
    // apart, at 8, 13 and 18 s.
    for (int i = 0; i < 30; ++i) {
        const int before = canRunAsked;
        timers.advance(1000);
        if (canRunAsked != before)
            asks.push_back(timers.now - t0);
    }
    EXPECT_EQ(asks, (std::vector<qint64>{3000, 8000, 13000, 18000}));
    EXPECT_TRUE(refreshes.isEmpty());
    EXPECT_FALSE(s->armed());
    s->scheduleStart();
    EXPECT_FALSE(s->armed()) << "the next start has no effect";
    lastCheck = 0;
    s->scheduleResume();
    EXPECT_TRUE(s->armed()) << "the next resume may arm again";
    EXPECT_EQ(s->retries(), 0);
}

TEST_F(SchedulerTest, CanRunTurningTrueOnTheSecondRetryRunsAndResetsRetries)
{
    // The questions come at 3000, 8000 and 13000 ms, and the third is the first to get a yes.
    canRun = [](int asked) { return asked >= 3; };
    auto s = make();
    s->scheduleStart();
    timers.advance(20'000);
    EXPECT_EQ(refreshes, QList<qint64>({13000}));
    EXPECT_EQ(s->retries(), 0);
}

TEST_F(SchedulerTest, CanRunErrorCountsAsBusyAndRefreshErrorsAreSwallowed)
{
    canRunThrows = true;
    auto s = make();
    s->scheduleStart();
    timers.advance(3000);
    EXPECT_TRUE(refreshes.isEmpty());
    EXPECT_EQ(s->retries(), 1);
    canRunThrows = false;
    refreshThrows = true;
    // The retry armed at 3000 ms falls due at 8000 ms, where canRun now answers and the refresh
    // itself throws.
    timers.advance(5000);
    // The refresh ran and threw inside `advance`: the error did not get out.
    EXPECT_EQ(refreshes, QList<qint64>({8000}));
}

TEST_F(SchedulerTest, CancelStopsThePendingRefresh)
{
    auto s = make();
    s->cancel(); // idle: nothing happens
    s->scheduleStart();
    s->cancel();
    EXPECT_FALSE(s->armed());
    timers.advance(60'000);
    EXPECT_TRUE(refreshes.isEmpty());
}

TEST(SchedulerRealTimerTest, DefaultTimerFiresOnTheEventLoopAndCancelStopsIt)
{
    int fired = 0;
    auto t = PlaylistsRefreshScheduler::_defaultTimer(10, [&] { ++fired; });
    EXPECT_TRUE(olvotest::waitUntil([&] { return fired == 1; }, 30000));
    auto u = PlaylistsRefreshScheduler::_defaultTimer(10, [&] { ++fired; });
    u->cancel();
    // A timer of the same length started after it fires after it would have.
    bool later = false;
    auto v = PlaylistsRefreshScheduler::_defaultTimer(10, [&] { later = true; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return later; }, 30000));
    EXPECT_EQ(fired, 1);
}

} // namespace
