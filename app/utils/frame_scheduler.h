#pragma once

// Callbacks after the next frame and frame time stamps, as the window's
// render loop provides them. Rules that wait "until after this frame" go
// through this interface so tests can step frames by hand.

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <vector>

class QQuickWindow;
class QTimer;

class FrameScheduler {
public:
    using Callback = std::function<void(qint64 frameTimeUs)>;
    virtual ~FrameScheduler() = default;
    // Runs `cb` once after the next frame that is drawn; does not ask for one.
    virtual void addPostFrameCallback(Callback cb) = 0;
    // Runs `cb` once on the UI thread as soon as the next frame's items are
    // synchronized into the scene graph: with a render thread, while that
    // thread draws the frame and the UI thread would otherwise wait for the
    // swap. Work that need not be in the frame but should not stand between
    // its swap and the next input goes here. Does not ask for a frame.
    // Schedulers without a sync run it after the frame.
    virtual void addPostSyncCallback(Callback cb) { addPostFrameCallback(std::move(cb)); }
    // Asks for a frame to be drawn soon.
    virtual void scheduleFrame() = 0;

    static FrameScheduler& instance();
    // Installs a scheduler for the process; nullptr restores the default.
    static void install(FrameScheduler* scheduler);

    // Runs `cb` once a frame synchronized after now has been drawn: the
    // first frame that shows what the UI thread changed before the call (a
    // frame already being drawn shows the state before it). Asks for one.
    void addAfterChangeDrawnCallback(Callback cb);
};

// Runs callbacks after the frames of one Qt Quick window, on the UI thread.
// Without a window it falls back to a 16 ms timer as the frame tick.
class WindowFrameScheduler final : public QObject, public FrameScheduler {
    Q_OBJECT
public:
    explicit WindowFrameScheduler(QObject* parent = nullptr);
    void setWindow(QQuickWindow* window);
    void addPostFrameCallback(Callback cb) override;
    void addPostSyncCallback(Callback cb) override;
    void scheduleFrame() override;

private:
    void runFrame();
    void runSynced();
    QPointer<QQuickWindow> _window;
    QTimer* _fallback;
    std::vector<Callback> _pending;
    std::vector<Callback> _running;
    // Post-sync callbacks with the count of syncs done when each came: a
    // sync's queued notice may still be waiting when one is added.
    std::vector<std::pair<quint64, Callback>> _pendingSync;
    std::atomic<quint64> _syncs{0};
};

// A scheduler driven by hand: `frame(timeUs)` plays one frame.
class ManualFrameScheduler final : public FrameScheduler {
public:
    void addPostFrameCallback(Callback cb) override { _pending.push_back(std::move(cb)); }
    void scheduleFrame() override { ++_requests; }
    void frame(qint64 timeUs)
    {
        std::vector<Callback> now;
        now.swap(_pending);
        for (auto& cb : now)
            cb(timeUs);
    }
    int frameRequests() const { return _requests; }
    bool hasPending() const { return !_pending.empty(); }

private:
    std::vector<Callback> _pending;
    int _requests = 0;
};
