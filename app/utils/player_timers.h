#pragma once

// Time as the player sees it, behind a small interface: real timers on the
// UI loop in the app, virtual time in tests.

#include <QCoroTask>

#include <functional>
#include <memory>

class PlayerTimer {
public:
    virtual ~PlayerTimer() = default;
    virtual void cancel() = 0;
    virtual bool active() const = 0;
};

class PlayerTimers {
public:
    virtual ~PlayerTimers() = default;
    // A one-shot or periodic timer that calls `fire` on the UI loop.
    virtual std::shared_ptr<PlayerTimer> start(int ms, bool periodic, std::function<void()> fire) = 0;
    virtual QCoro::Task<void> sleep(int ms) = 0;
    // Real timers on the UI loop.
    static PlayerTimers& real();
};

// Cancels a timer that was started and lets go of it.
inline void cancelTimer(std::shared_ptr<PlayerTimer>& timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}
