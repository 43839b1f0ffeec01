#pragma once

// On X11 a held key repeats as a release and a press that the toolkit
// pairs into one repeat; when it fails to pair them (the two can reach the
// app apart), the press looks like a new one and a dialog opened by the
// held OK would take it. A press of an activation key this soon after one
// was released is taken as such a repeat: no hand lifts and presses a key
// again within 50 ms.

#include "utils/clock.h"
#include "utils/tv_remote_keys.h"

#include <optional>

struct ActivationRepeatTail {
    static constexpr qint64 kTailMs = 50;
    std::optional<qint64> lastReleaseMs;

    void released(int logicalKey)
    {
        if (tvRemoteActivate(logicalKey))
            lastReleaseMs = Clock::instance().monotonicMs();
    }
    bool inTail() const { return lastReleaseMs && Clock::instance().monotonicMs() - *lastReleaseMs < kTailMs; }
};
