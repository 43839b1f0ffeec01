/*
 * Races the work against a pause: both run as coroutines of their own on one shared latch, and the
 * waiter resumes when the first of them fires it.
 */
#include "utils/bounded_wait.h"

#include <QTimer>

#include <QCoroTimer>


namespace {
struct Race {
    bounded::Latch latch;
    bool timedOut = false;
};

QCoro::Task<void> runWork(bounded::Work work, std::shared_ptr<Race> race)
{
    try {
        co_await work();
    } catch (...) {
    }
    race->latch.fire();
}

QCoro::Task<void> runBound(bounded::Sleep sleep, int ms, std::shared_ptr<Race> race)
{
    co_await sleep(ms);
    if (!race->latch.set) {
        // Set before `fire`, which resumes the waiter at once and lets it read the flag.
        race->timedOut = true;
        race->latch.fire();
    }
}
} // namespace

QCoro::Task<void> bounded::timerSleep(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

QCoro::Task<bool> bounded::wait(Work work, int ms, Sleep sleep)
{
    if (!sleep)
        sleep = &bounded::timerSleep;
    auto race = std::make_shared<Race>();
    runWork(std::move(work), race);
    if (race->latch.set)
        co_return false;
    runBound(std::move(sleep), ms, race);
    // Points at the latch but keeps the whole race alive.
    std::shared_ptr<bounded::Latch> shared(race, &race->latch);
    bounded::LatchAwaiter aw{shared};
    co_await aw;
    co_return race->timedOut;
}
