#pragma once

// Clock texts of the players: "mm:ss" under an hour, "h:mm:ss" from one on,
// and the signed distance of a scrub ("+1:15", "-1:02:03").

#include <QString>
#include <QtGlobal>

class PlaybackFormat {
public:
    // A negative duration counts as 0.
    static QString clock(qint64 seconds);
    static QString clockMs(qint64 ms) { return clock(ms < 0 ? 0 : ms / 1000); }
    // "position / duration".
    static QString progress(qint64 positionMs, qint64 durationMs);
    // Empty under one second either way.
    static QString signedClockMs(qint64 ms);
};
