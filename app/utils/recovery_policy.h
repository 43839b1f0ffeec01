#pragma once

// Small rules of the player's recovery: what one tick shows, whether a tick
// must redraw the screen, and when a reopened stream counts as playing again.

#include <optional>

struct TickView {
    bool loading = false;
    bool playing = false;
    std::optional<int> videoWidth;
    bool reconnecting = false;
    bool error = false;
    bool adaptive = false;
    bool operator==(const TickView&) const = default;
};

namespace RecoveryPolicy {
// A live stream redraws only when what it shows changed; others on every tick.
inline bool shouldRebuildOnTick(bool live, const TickView& next, const TickView& current) { return !live || next != current; }

inline bool isRecovered(bool buffering, bool openCompleted, bool reopenPending, bool playing, double positionSecs,
                        bool awaitingRecovery, std::optional<int> videoWidth)
{
    return playing && !buffering && !reopenPending && openCompleted && awaitingRecovery
        && ((videoWidth && *videoWidth > 0) || positionSecs > 0);
}
}
