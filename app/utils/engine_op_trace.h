#pragma once

// A bounded runner for engine operations and a numbering of engine instances.

#include "utils/player_timers.h"

#include <QCoreApplication>
#include <QString>

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The error of an engine operation that ran past its bound.
class EngineOpTimeout : public std::runtime_error {
public:
    EngineOpTimeout() : std::runtime_error("engine operation timed out") {}
};

namespace EngineOpTrace {
// Runs `op`; with `boundMs` the result fails with `EngineOpTimeout` when the
// bound passes first (the operation itself goes on).
template <typename T>
QCoro::Task<T> run(std::function<QCoro::Task<T>()> op, std::optional<int> boundMs = std::nullopt)
{
    if (!boundMs) {
        QCoro::Task<T> task = op();
        co_return co_await task;
    }
    struct Shared {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    [](std::function<QCoro::Task<T>()> op, std::shared_ptr<Shared> shared) -> QCoro::Task<void> {
        try {
            QCoro::Task<T> task = op();
            T v = co_await task;
            shared->value.emplace(std::move(v));
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->done = true;
    }(std::move(op), shared);
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(*boundMs);
    while (!shared->done && bound.isActive()) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(5);
        co_await tick;
    }
    if (!shared->done)
        throw EngineOpTimeout();
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->value);
}
}

// A wait that one of several parties ends: the first `finish` wins and the
// waiting coroutine resumes on a later turn of the event loop, never inside
// the caller of `finish`.
class OneShotWait {
public:
    struct State {
        std::coroutine_handle<> waiter;
        bool finished = false;
        bool result = false;
    };
    OneShotWait() : _state(std::make_shared<State>()) {}

    // Returns false when the wait had already been finished.
    bool finish(bool result) const
    {
        if (_state->finished)
            return false;
        _state->finished = true;
        _state->result = result;
        if (auto h = std::exchange(_state->waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        return true;
    }
    bool finished() const { return _state->finished; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
        bool await_resume() const noexcept { return state->result; }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

private:
    std::shared_ptr<State> _state;
};

namespace EngineOpTrace {
// The same as `run` with the bound kept by `timers` (virtual time in
// tests). `onLate` (may be empty) gets the value of an operation that
// finished after its bound had passed.
template <typename T>
QCoro::Task<T> runOn(PlayerTimers& timers, std::function<QCoro::Task<T>()> op, int boundMs,
                     std::function<void(T)> onLate = {})
{
    struct Shared {
        std::optional<T> value;
        std::exception_ptr error;
        bool timedOut = false;
        std::function<void(T)> onLate;
    };
    auto shared = std::make_shared<Shared>();
    shared->onLate = std::move(onLate);
    OneShotWait wait;
    [](std::function<QCoro::Task<T>()> op, std::shared_ptr<Shared> shared, OneShotWait wait) -> QCoro::Task<void> {
        try {
            QCoro::Task<T> task = op();
            T v = co_await task;
            if (shared->timedOut) {
                if (shared->onLate)
                    shared->onLate(std::move(v));
            } else {
                shared->value.emplace(std::move(v));
            }
        } catch (...) {
            shared->error = std::current_exception();
        }
        wait.finish(true);
    }(std::move(op), shared, wait);
    std::shared_ptr<PlayerTimer> bound;
    if (!wait.finished())
        bound = timers.start(boundMs, false, [wait] { wait.finish(false); });
    const bool done = co_await wait;
    if (bound)
        bound->cancel();
    if (!done) {
        shared->timedOut = true;
        throw EngineOpTimeout();
    }
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->value);
}
}

namespace EngineIds {
int next(const QString& name);
std::optional<int> last(const QString& name);
}
