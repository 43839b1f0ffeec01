#include "services/playlists_refresh_scheduler.h"

#include "utils/clock.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

class QtRefreshTimer final : public RefreshTimer {
public:
    QtRefreshTimer(int delayMs, std::function<void()> fire) : _timer(new QTimer())
    {
        _timer->setSingleShot(true);
        QObject::connect(_timer, &QTimer::timeout, _timer, [fire = std::move(fire)] { fire(); });
        _timer->start(delayMs);
    }
    ~QtRefreshTimer() override
    {
        if (_timer)
            _timer->deleteLater();
    }
    void cancel() override
    {
        if (_timer)
            _timer->stop();
    }

private:
    QPointer<QTimer> _timer;
};

// Runs one refresh and swallows whatever it raises.
QCoro::Task<> runSwallowing(PlaylistsRefreshScheduler::RefreshTask refresh)
{
    try {
        co_await refresh();
    } catch (...) {
    }
}

} // namespace

PlaylistsRefreshScheduler::PlaylistsRefreshScheduler(RefreshTask refresh, std::function<bool()> canRun,
                                                     std::function<qint64()> lastCheckMs, TimerFactory timerFactory,
                                                     std::function<qint64()> nowMs)
    : _refresh(std::move(refresh)),
      _canRun(std::move(canRun)),
      _lastCheckMs(std::move(lastCheckMs)),
      _timerFactory(timerFactory ? std::move(timerFactory) : TimerFactory(&PlaylistsRefreshScheduler::_defaultTimer)),
      _now(nowMs ? std::move(nowMs) : std::function<qint64()>(&PlaylistsRefreshScheduler::_realNow))
{
}

PlaylistsRefreshScheduler::~PlaylistsRefreshScheduler()
{
    *_alive = false;
    cancel();
}

std::unique_ptr<RefreshTimer> PlaylistsRefreshScheduler::_defaultTimer(int delayMs, std::function<void()> fire)
{
    return std::make_unique<QtRefreshTimer>(delayMs, std::move(fire));
}

qint64 PlaylistsRefreshScheduler::_realNow() { return Clock::instance().nowMs(); }

void PlaylistsRefreshScheduler::scheduleStart()
{
    if (_started)
        return;
    _started = true;
    if (!_timer) {
        _retries = 0;
        _arm(kStartDelayMs);
    }
}

void PlaylistsRefreshScheduler::scheduleResume()
{
    if (_timer)
        return;
    qint64 last = 0;
    try {
        last = _lastCheckMs ? _lastCheckMs() : 0;
    } catch (...) {
        last = 0;
    }
    if (_now() - last >= kStaleAgeMs) {
        _retries = 0;
        _arm(kStartDelayMs);
    }
}

void PlaylistsRefreshScheduler::cancel()
{
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
}

void PlaylistsRefreshScheduler::_arm(int delayMs)
{
    std::weak_ptr<bool> alive = _alive;
    _timer = _timerFactory(delayMs, [this, alive] {
        if (auto a = alive.lock(); a && *a)
            _fire();
    });
}

void PlaylistsRefreshScheduler::_fire()
{
    // The timer that called us is done; drop it before anything may re-arm.
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
    bool may = false;
    try {
        may = _canRun && _canRun();
    } catch (...) {
        may = false;
    }
    if (may) {
        _retries = 0;
        try {
            if (_refresh)
                runSwallowing(_refresh);
        } catch (...) {
        }
        return;
    }
    if (_retries < kRetryLimit) {
        ++_retries;
        _arm(kRetryDelayMs);
    }
}
