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
#include <type_traits>

class QTimer;

class EngineLock : public QObject {
    Q_OBJECT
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
        co_await acquire(-1);
        struct Releaser {
            EngineLock* lock;
            ~Releaser() { lock->release(); }
        } releaser{this};
        QFuture<R> f = QtConcurrent::run(workerPool(), std::move(op));
        co_await f;
        if constexpr (std::is_void_v<R>) {
            f.waitForFinished(); // rethrows an exception of `op`
            co_return;
        } else {
            co_return f.result();
        }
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
