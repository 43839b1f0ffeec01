#pragma once

// Waiting on a real player's playback instead of on the clock.

#include "screens/player_engine.h"
#include "screens/player_screen.h"
#include "support/test_support.h"

namespace olvotest {

// Waits until `secs` of media have played on from now. Only steady forward
// movement of the position counts: a seek's jump (to the live edge, say) is
// not playing, and a stall adds nothing.
inline bool playsOn(const PlayerController& player, double secs, int timeoutMs = 30000)
{
    auto position = [&player] { return player.engine() ? player.engine()->position() : 0.0; };
    double last = position();
    double played = 0;
    return waitUntil([&] {
        const double now = position();
        const double step = now - last;
        last = now;
        if (step > 0 && step < 1.0)
            played += step;
        return played >= secs;
    }, timeoutMs);
}

} // namespace olvotest
