#pragma once

// Waits for a piece of asynchronous work at most a given time. The work is
// not cancelled when the bound passes: it runs on by itself, so whatever it
// touches must stay alive (hold it by shared pointer).

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace bounded {
// A one-shot event any number of coroutines can wait for.
struct Latch {
    bool set = false;
    std::vector<std::coroutine_handle<>> waiters;
    void fire()
    {
        if (set)
            return;
        set = true;
        auto ws = std::move(waiters);
        for (auto h : ws)
            h.resume();
    }
};

struct LatchAwaiter {
    std::shared_ptr<Latch> latch;
    bool await_ready() const noexcept { return latch->set; }
    void await_suspend(std::coroutine_handle<> h) { latch->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

using Work = std::function<QCoro::Task<void>()>;
using Sleep = std::function<QCoro::Task<void>(int ms)>;

// A pause on a real timer.
QCoro::Task<void> timerSleep(int ms);

// Runs `work` and waits for it at most `ms` (through `sleep`, a real timer
// when empty). True when the bound was reached first. Errors of the work
// are swallowed.
QCoro::Task<bool> wait(Work work, int ms, Sleep sleep = {});
}
