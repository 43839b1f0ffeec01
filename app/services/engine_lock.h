#pragma once

// The process-wide lock of the in-process playback engine. Every engine
// operation (create, open, play, pause, seek, stop, volume, track choice,
// dispose) runs under it, one at a time, first come first served, on the
// engine's own worker thread so that a call that hangs inside libmpv never
// blocks the UI loop. A caller can try the lock with a time limit; when an
// operation hangs the lock stays held and every later waiter gives up at
// its own limit instead of waiting blindly.

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QTimer;

template <typename R>
struct EngineOpOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <>
struct EngineOpOutcome<void> {
    std::exception_ptr error;
};

class EngineLock : public QObject {
    Q_OBJECT
    template <typename R>
    using Outcome = EngineOpOutcome<R>;

public:
    explicit EngineLock(QObject* parent = nullptr);
    ~EngineLock() override;

    // The lock every engine instance of the process shares.
    static EngineLock& instance();

    // Waits in line for the lock. True when it was taken (the caller must
    // call `release`), false when `timeoutMs` (>= 0) passed first; a
    // negative limit waits for good.
    QCoro::Task<bool> acquire(int timeoutMs = -1);
    void release();
    bool isHeld() const { return _held; }
    int waiting() const { return int(_queue.size()); }

    // Takes the lock within `timeoutMs`, runs nothing and gives it back.
    // True when the lock was free within the limit.
    QCoro::Task<bool> tryEmpty(int timeoutMs);

    // Runs `op` on the engine thread under the lock, after every operation
    // asked before it. An exception thrown by `op` reaches the awaiting
    // caller; the lock is given back when `op` returns, however late.
    template <typename F>
    auto run(F op) -> QCoro::Task<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        const bool taken = co_await acquire(-1);
        Q_UNUSED(taken);
        // The operation never throws across the thread: its error comes
        // back as a value and is rethrown here, after the lock is given back.
        auto guarded = [op = std::move(op)]() mutable -> Outcome<R> {
            Outcome<R> out;
            try {
                if constexpr (std::is_void_v<R>)
                    op();
                else
                    out.value.emplace(op());
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        };
        QFuture<Outcome<R>> f = QtConcurrent::run(workerPool(), std::move(guarded));
        co_await f;
        Outcome<R> out = f.takeResult();
        release();
        if (out.error)
            std::rethrow_exception(out.error);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(*out.value);
    }

    // The single worker thread that runs the engine operations. Never
    // destroyed: a thread stuck in libmpv must not hang the process's exit.
    static QThreadPool* workerPool();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool granted = false;
        bool done = false;
        QTimer* timer = nullptr;
    };
    struct WaitAwaiter {
        std::shared_ptr<Waiter> w;
        bool await_ready() const noexcept { return w->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { w->handle = h; }
        bool await_resume() const noexcept { return w->granted; }
    };
    void finish(const std::shared_ptr<Waiter>& w, bool granted);

    bool _held = false;
    std::deque<std::shared_ptr<Waiter>> _queue;
};
