/*
 * Hands out the process's clock: the installed one while the atomic pointer is set, else the
 * static system clock.
 */
#include "utils/clock.h"

#include <QElapsedTimer>

namespace {
SystemClock g_system;
std::atomic<Clock*> g_installed{nullptr};
}

Clock& Clock::instance()
{
    Clock* c = g_installed.load();
    return c ? *c : static_cast<Clock&>(g_system);
}

void Clock::install(Clock* clock) { g_installed.store(clock); }

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const
{
    // Started by the first call, so readings count from there.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
