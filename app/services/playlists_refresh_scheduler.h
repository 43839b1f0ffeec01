#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

// A pending one-shot timer; destroying it does not cancel it, `cancel` does.
class RefreshTimer {
public:
    virtual ~RefreshTimer() = default;
    virtual void cancel() = 0;
};

// Refreshes the managed playlist list (one device-record fetch) a few
// seconds after start-up and when the app comes back to the foreground with
// a list that is 30 minutes old. While the app is busy or in the background
// an armed refresh is tried again every 5 s, three times at most.
class PlaylistsRefreshScheduler {
public:
    using RefreshTask = std::function<QCoro::Task<>()>;
    using TimerFactory = std::function<std::unique_ptr<RefreshTimer>(int delayMs, std::function<void()> fire)>;

    static constexpr int kStartDelayMs = 3000;
    static constexpr qint64 kStaleAgeMs = 1'800'000;
    static constexpr int kRetryDelayMs = 5000;
    static constexpr int kRetryLimit = 3;

    PlaylistsRefreshScheduler(RefreshTask refresh, std::function<bool()> canRun, std::function<qint64()> lastCheckMs,
                              TimerFactory timerFactory = {}, std::function<qint64()> nowMs = {});
    ~PlaylistsRefreshScheduler();

    void scheduleStart();
    void scheduleResume();
    void cancel();

    bool armed() const { return bool(_timer); }
    bool started() const { return _started; }
    int retries() const { return _retries; }

    // A one-shot QTimer on the current thread.
    static std::unique_ptr<RefreshTimer> _defaultTimer(int delayMs, std::function<void()> fire);
    // The process clock's wall time.
    static qint64 _realNow();

private:
    void _arm(int delayMs);
    void _fire();

    RefreshTask _refresh;
    std::function<bool()> _canRun;
    std::function<qint64()> _lastCheckMs;
    TimerFactory _timerFactory;
    std::function<qint64()> _now;
    std::unique_ptr<RefreshTimer> _timer;
    bool _started = false;
    int _retries = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
