/*
 * Starts overlapping joins on one flight and counts how often the work begins, for a run that
 * succeeds, one that throws, and a fresh one after the failure.
 */
#include "core/shared_flight.h"
#include "support/test_support.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {
QCoro::Task<QString> slowValue(int* starts, int value, bool fail)
{
    ++*starts;
    // The wait leaves the run unfinished when the first joinInto hands back control, so the second
    // join comes while it is still going.
    co_await QCoro::sleepFor(50ms);
    if (fail)
        throw std::runtime_error("prompt failed");
    co_return QString::number(value);
}

// The flight is held by reference and the results by pointer across the wait, so the caller's
// locals must outlive the task.
QCoro::Task<void> joinInto(SharedFlight<QString>& f, int* starts, int value, bool fail, int* out, QString* error)
{
    try {
        *out = (co_await f.join([=]() { return slowValue(starts, value, fail); })).toInt();
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
}
}

TEST(SharedFlight, CallersWhileRunningShareOneRunAndItsError)
{
    SharedFlight<QString> flight;
    int starts = 0;
    int a = 0, b = 0;
    QString ea, eb;
    auto t1 = joinInto(flight, &starts, 7, false, &a, &ea);
    auto t2 = joinInto(flight, &starts, 8, false, &b, &eb);
    EXPECT_TRUE(flight.running());
    ASSERT_TRUE(olvotest::waitUntil([&] { return a && b; }, 30000));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(flight.running());

    // A failing run passes its error to every caller and is cleared.
    auto t3 = joinInto(flight, &starts, 1, true, &a, &ea);
    // This caller's own lambda would succeed with 2, but it joins the failing run, so starts goes
    // from 1 to 2 and not to 3.
    auto t4 = joinInto(flight, &starts, 2, false, &b, &eb);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !ea.isEmpty() && !eb.isEmpty(); }, 30000));
    EXPECT_EQ(ea, "prompt failed");
    EXPECT_EQ(eb, "prompt failed");
    EXPECT_EQ(starts, 2);
    int c = 0;
    QString ec;
    auto t5 = joinInto(flight, &starts, 9, false, &c, &ec);
    ASSERT_TRUE(olvotest::waitUntil([&] { return c != 0; }, 30000));
    EXPECT_EQ(c, 9);
    EXPECT_EQ(starts, 3);
}
