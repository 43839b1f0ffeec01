#pragma once

// The player's desktop keyboard map, and the coalescing of seek requests
// that arrive in quick succession into one engine seek.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class PlayerTimer;
class PlayerTimers;

enum class DesktopPlayerKey { none, playPause, seekBack, seekForward, volumeUp, volumeDown, mute, fullscreen };

namespace DesktopKeys {
// Space/K play or pause; Left/J and Right/L seek when seeking is allowed;
// Up/Down change the volume; M mutes; F toggles full screen.
DesktopPlayerKey actionFor(int logicalKey, bool seekAllowed);
}

class SeekCoalescer {
public:
    static constexpr int kDelayMs = 320;
    explicit SeekCoalescer(PlayerTimers* timers) : _timers(timers) {}

    // Makes `targetMs` the pending target; 320 ms after the last request
    // `onFire` gets it.
    void request(qint64 targetMs, std::function<void(qint64)> onFire);
    void cancel();
    std::optional<qint64> pending() const { return _pending; }

private:
    PlayerTimers* _timers;
    std::optional<qint64> _pending;
    std::shared_ptr<PlayerTimer> _timer;
};
