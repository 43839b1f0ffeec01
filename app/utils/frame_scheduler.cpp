/*
 * Runs queued callbacks after a window's frames, or on a timer tick when no window is exposed. Two
 * window signals drive it: the end of scene graph synchronization releases post-sync callbacks,
 * and the buffer swap releases post-frame ones. Both arrive through queued calls, so the callbacks
 * run on the scheduler's own thread.
 */
#include "utils/frame_scheduler.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

namespace {
FrameScheduler* g_installed = nullptr;

// Microseconds since the first call, so stamps only mean something relative to each other.
qint64 monotonicUs()
{
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.nsecsElapsed() / 1000;
}
}

FrameScheduler& FrameScheduler::instance()
{
    if (g_installed)
        return *g_installed;
    static WindowFrameScheduler* def = new WindowFrameScheduler();
    return *def;
}

void FrameScheduler::install(FrameScheduler* scheduler) { g_installed = scheduler; }

void FrameScheduler::addAfterChangeDrawnCallback(Callback cb)
{
    // Waits in two stages: a sync that comes after this call picks up the change, then the
    // post-frame callback waits for that frame to be swapped.
    addPostSyncCallback([this, cb = std::move(cb)](qint64) mutable { addPostFrameCallback(std::move(cb)); });
    scheduleFrame();
}

WindowFrameScheduler::WindowFrameScheduler(QObject* parent)
    : QObject(parent), _fallback(new QTimer(this))
{
    _fallback->setSingleShot(true);
    _fallback->setInterval(16);
    connect(_fallback, &QTimer::timeout, this, &WindowFrameScheduler::runFrame);
}

void WindowFrameScheduler::setWindow(QQuickWindow* window)
{
    // Cuts off the old window's signals; callbacks already queued stay and run with the new
    // window's frames.
    if (_window)
        disconnect(_window, nullptr, this, nullptr);
    _window = window;
    if (window) {
        // frameSwapped may come from the render thread; run on ours.
        connect(window, &QQuickWindow::frameSwapped, this, &WindowFrameScheduler::runFrame, Qt::QueuedConnection);
        // Counted on the render thread while the sync holds the UI thread;
        // the callbacks run on ours once it is let go.
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] {
                ++_syncs;
                QMetaObject::invokeMethod(this, &WindowFrameScheduler::runSynced, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
}

void WindowFrameScheduler::addPostFrameCallback(Callback cb)
{
    _pending.push_back(std::move(cb));
    if (!_window || !_window->isExposed())
        _fallback->start();
}

void WindowFrameScheduler::addPostSyncCallback(Callback cb)
{
    if (!_window || !_window->isExposed()) {
        addPostFrameCallback(std::move(cb));
        return;
    }
    _pendingSync.emplace_back(_syncs.load(), std::move(cb));
}

void WindowFrameScheduler::scheduleFrame()
{
    if (_window && _window->isExposed())
        _window->update();
    else
        _fallback->start();
}

void WindowFrameScheduler::runSynced()
{
    const quint64 synced = _syncs.load();
    std::vector<Callback> now;
    for (auto it = _pendingSync.begin(); it != _pendingSync.end();) {
        // A callback added at count 5 waits for count 6, so a late notice of sync 5 does not
        // release it.
        if (it->first < synced) {
            now.push_back(std::move(it->second));
            it = _pendingSync.erase(it);
        } else {
            ++it;
        }
    }
    const qint64 at = monotonicUs();
    // Runs from a separate list, since a callback may add to _pendingSync and invalidate the
    // iterator.
    for (auto& cb : now)
        cb(at);
}

void WindowFrameScheduler::runFrame()
{
    if (_pending.empty())
        return;
    _running.clear();
    // Swapping first means callbacks added during this run wait for the next frame instead of
    // growing the vector being walked.
    _running.swap(_pending);
    const qint64 now = monotonicUs();
    for (auto& cb : _running)
        cb(now);
    _running.clear();
}
