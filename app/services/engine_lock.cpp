/*
 * Hands one lock to waiting coroutines in the order they asked. acquire takes it at once when it
 * is neither held nor queued for; otherwise it suspends until release or its own timer calls
 * finish, which stores the answer and resumes the coroutine. The state has no synchronisation of
 * its own, so acquire and release belong on the lock object's thread.
 */
#include "services/engine_lock.h"

#include <QTimer>

EngineLock::EngineLock(QObject* parent) : QObject(parent) {}

EngineLock::~EngineLock()
{
    for (auto& w : _queue)
        if (w->timer)
            w->timer->deleteLater();
}

EngineLock& EngineLock::instance()
{
    static EngineLock* lock = new EngineLock; // lives for the whole run
    return *lock;
}

QThreadPool* EngineLock::workerPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // The single thread never expires, so the operations keep running on the same one.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

QCoro::Task<bool> EngineLock::acquire(int timeoutMs)
{
    if (!_held && _queue.empty()) {
        _held = true;
        co_return true;
    }
    if (timeoutMs == 0)
        co_return false;
    auto w = std::make_shared<Waiter>();
    _queue.push_back(w);
    if (timeoutMs > 0) {
        w->timer = new QTimer(this);
        w->timer->setSingleShot(true);
        // The timer holds the waiter weakly and checks done, so a late timeout cannot undo a
        // grant.
        std::weak_ptr<Waiter> weak = w;
        connect(w->timer, &QTimer::timeout, this, [this, weak] {
            auto w = weak.lock();
            if (!w || w->done)
                return;
            std::erase(_queue, w);
            finish(w, false);
        });
        w->timer->start(timeoutMs);
    }
    WaitAwaiter aw{w};
    const bool granted = co_await aw;
    co_return granted;
}

void EngineLock::release()
{
    if (_queue.empty()) {
        _held = false;
        return;
    }
    // The lock passes straight to the next in line.
    auto next = _queue.front();
    // _held stays true during the handover, so a new acquire cannot slip in before the waiter
    // resumes.
    _queue.pop_front();
    finish(next, true);
}

void EngineLock::finish(const std::shared_ptr<Waiter>& w, bool granted)
{
    w->done = true;
    w->granted = granted;
    if (w->timer) {
        w->timer->stop();
        w->timer->deleteLater();
        w->timer = nullptr;
    }
    if (auto h = w->handle) {
        w->handle = nullptr;
        // Resumed from the event loop, so the waiter's code does not run inside the caller's
        // release.
        QMetaObject::invokeMethod(this, [h] { h.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> EngineLock::tryEmpty(int timeoutMs)
{
    const bool got = co_await acquire(timeoutMs);
    if (got)
        release();
    co_return got;
}
