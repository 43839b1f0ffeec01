#include "support/test_support.h"
#include "utils/app_clock.h"
#include "utils/clock.h"
#include "widgets/app_status_bar.h"

#include <gtest/gtest.h>

namespace {
// 2026-03-04 10:15:00 UTC
constexpr qint64 kMinute = 1'772'619'300'000LL;

// Runs the event loop until a call queued now has run: whatever was queued
// before it has run too.
void runQueued()
{
    QObject context;
    bool ran = false;
    QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(olvotest::waitUntil([&] { return ran; }));
}
}

TEST(AppClock, FormatClockTable)
{
    struct Case {
        int h, m;
        bool periodFirst, h24;
        const char* expected;
    };
    const QList<Case> cases = {
        {0, 5, false, true, "00:05"},   {9, 7, false, true, "09:07"},   {23, 59, false, true, "23:59"},
        {0, 5, false, false, "12:05 AM"}, {11, 59, false, false, "11:59 AM"}, {12, 0, false, false, "12:00 PM"},
        {13, 30, false, false, "1:30 PM"}, {23, 1, true, false, "PM 11:01"}, {7, 45, true, false, "AM 7:45"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatClock(QTime(c.h, c.m), "AM", "PM", c.periodFirst, c.h24), c.expected) << c.expected;
}

TEST(AppClock, TicksTwentyFiveMsAfterTheMinuteButNeverSoonerThan250)
{
    EXPECT_EQ(AppClock::delayToNextTick(kMinute), 60'025);
    EXPECT_EQ(AppClock::delayToNextTick(kMinute + 30'000), 30'025);
    EXPECT_EQ(AppClock::delayToNextTick(kMinute + 59'800), 250);
    EXPECT_EQ(AppClock::delayToNextTick(kMinute + 59'999), 250);
    EXPECT_EQ(AppClock::delayToNextTick(kMinute + 10), 60'015);
    EXPECT_EQ(AppClock::minuteOf(kMinute + 59'999), QDateTime::fromMSecsSinceEpoch(kMinute).toLocalTime());
}

TEST(AppClock, RunsOnlyWithListenersAndPausesInTheBackground)
{
    ManualClock clock(kMinute + 59'700);
    AppLifecycle& lc = AppLifecycle::instance();
    lc.setState(AppLifecycleState::resumed);
    AppClock appClock(&clock, &lc);
    EXPECT_FALSE(appClock.timerActive());

    int ticks = 0;
    const int id = appClock.addListener([&] { ++ticks; });
    ASSERT_TRUE(appClock.timerActive());
    EXPECT_EQ(appClock.timerIntervalMs(), 325);
    clock.advance(325);
    ASSERT_TRUE(olvotest::waitUntil([&] { return ticks == 1; }, 30000));
    EXPECT_EQ(appClock.value(), QDateTime::fromMSecsSinceEpoch(kMinute + 60'000).toLocalTime());
    EXPECT_EQ(appClock.timerIntervalMs(), 60'000); // 25 ms into the minute: next one 25 ms after the next minute

    // In the background the timer stops; back in front it notifies at once
    // when the minute changed meanwhile, and not when it did not.
    lc.setState(AppLifecycleState::paused);
    EXPECT_FALSE(appClock.timerActive());
    clock.advance(5 * 60'000);
    runQueued();
    EXPECT_EQ(ticks, 1);
    lc.setState(AppLifecycleState::resumed);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(appClock.timerActive());
    lc.setState(AppLifecycleState::hidden);
    lc.setState(AppLifecycleState::resumed);
    EXPECT_EQ(ticks, 2);
    lc.setState(AppLifecycleState::inactive); // still in front: keeps ticking
    EXPECT_TRUE(appClock.timerActive());
    lc.setState(AppLifecycleState::resumed);

    appClock.removeListener(id);
    EXPECT_FALSE(appClock.timerActive());

    // A plain signal connection (a QML binding) counts as a listener too.
    QObject receiver;
    QObject::connect(&appClock, &AppClock::changed, &receiver, [] {});
    EXPECT_TRUE(appClock.timerActive());
    appClock.dispose();
    EXPECT_FALSE(appClock.timerActive());
}

// A page that opens after the last listener left (the clock stood still
// meanwhile) shows the minute it is now, whether it reads the value before
// it connects (a QML binding) or after (the clock text of the headers).
TEST(AppClock, APageOpeningLaterShowsTheCurrentMinuteAtOnce)
{
    ManualClock clock(kMinute + 10'000);
    AppLifecycle& lc = AppLifecycle::instance();
    lc.setState(AppLifecycleState::resumed);
    AppClock appClock(&clock, &lc);
    const auto minute = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(); };

    // An earlier page listened and went.
    appClock.removeListener(appClock.addListener([] {}));
    ASSERT_FALSE(appClock.timerActive());
    clock.advance(3 * 60'000);

    EXPECT_EQ(appClock.value(), minute(kMinute + 3 * 60'000)) << "read before connecting";
    QObject binding;
    QObject::connect(&appClock, &AppClock::changed, &binding, [] {});
    EXPECT_EQ(appClock.value(), minute(kMinute + 3 * 60'000)) << "read once connected";

    AppClockTextController header(&appClock, QLocale(QLocale::German));
    EXPECT_EQ(header.text(), formatClock(minute(kMinute + 3 * 60'000).time(), "", "", false, true));
    runQueued();
    EXPECT_EQ(appClock.value(), minute(kMinute + 3 * 60'000));
}
