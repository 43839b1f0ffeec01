/*
 * Maps keys to player actions and folds bursts of seek requests into one call. Each request
 * replaces the target and restarts the timer, so requests at 0, 100 and 200 ms fire once, at 520
 * ms, with the last target.
 */
#include "utils/desktop_keys.h"

#include "utils/player_timers.h"

DesktopPlayerKey DesktopKeys::actionFor(int key, bool seekAllowed)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K: return DesktopPlayerKey::playPause;
    case Qt::Key_Left:
    case Qt::Key_J: return seekAllowed ? DesktopPlayerKey::seekBack : DesktopPlayerKey::none;
    case Qt::Key_Right:
    case Qt::Key_L: return seekAllowed ? DesktopPlayerKey::seekForward : DesktopPlayerKey::none;
    case Qt::Key_Up: return DesktopPlayerKey::volumeUp;
    case Qt::Key_Down: return DesktopPlayerKey::volumeDown;
    case Qt::Key_M: return DesktopPlayerKey::mute;
    case Qt::Key_F: return DesktopPlayerKey::fullscreen;
    default: return DesktopPlayerKey::none;
    }
}

void SeekCoalescer::request(qint64 targetMs, std::function<void(qint64)> onFire)
{
    _pending = targetMs;
    if (_timer)
        _timer->cancel();
    _timer = _timers->start(kDelayMs, false, [this, onFire = std::move(onFire)] {
        const std::optional<qint64> target = _pending;
        // Cleared before the callback runs, so a new request made from inside onFire keeps its
        // target.
        _pending.reset();
        if (target)
            onFire(*target);
    });
}

void SeekCoalescer::cancel()
{
    if (_timer)
        _timer->cancel();
    _timer.reset();
    _pending.reset();
}
