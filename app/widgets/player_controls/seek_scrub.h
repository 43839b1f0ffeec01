#pragma once

// The seek bar's model: the frame it draws, where its parts lie along the
// bar, and the scrub target that Left/Right presses and holds move. A held
// key speeds up with the time held and the film's length.

#include "widgets/player_controls/player_metrics.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>

struct SeekBarFrame {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    qint64 bufferedMs = 0;
    std::optional<qint64> targetMs;
    qint64 originMs = 0;
    bool scrubbing = false;
    bool operator==(const SeekBarFrame&) const = default;
};
size_t qHash(const SeekBarFrame& f, size_t seed = 0);

struct SeekBarSegments {
    double playedEnd = 0;
    double rangeStart = 0;
    double rangeEnd = 0;
    std::optional<double> bufferedEnd;
    std::optional<double> ghostX;
    double thumbX = 0;
    bool operator==(const SeekBarSegments&) const = default;
};

class SeekScrubPolicy {
public:
    // The step of a held key after `heldMs` of holding.
    static qint64 quantumMs(qint64 durationMs, qint64 heldMs);
};

class SeekScrubModel {
public:
    static constexpr qint64 kRepeatQuantumMs = 125;
    static constexpr qint64 kMaxTickMs = 150;
    static constexpr qint64 kHoldGapMs = 650;
    static constexpr qint64 kMinSeekMs = 1000;

    // One Left/Right key event (`repeat`: an auto-repeat of a held key).
    void step(int direction, qint64 durationMs, qint64 nowMs, qint64 positionMs, bool repeat);
    // A drag to `targetMs`.
    void setAbsolute(qint64 targetMs, qint64 durationMs, qint64 positionMs);
    // Where to seek, or none for a move under a second; the scrub ends.
    std::optional<qint64> commit();
    // Ends a key hold but keeps the target; true when a hold was running.
    bool release();
    void clear();

    std::optional<qint64> target() const { return _target; }
    qint64 origin() const { return _origin; }
    int direction() const { return _direction; }
    bool holding() const { return _holdStart.has_value(); }

private:
    std::optional<qint64> _target;
    qint64 _origin = 0;
    int _direction = 0;
    std::optional<qint64> _holdStart;
    qint64 _lastTick = 0;
    qint64 _carry = 0;
};

class SeekBarGeometry {
public:
    static SeekBarSegments segments(const SeekBarFrame& frame, const PlayerMetrics& metrics, double width);
    static qint64 msAt(qint64 durationMs, double x, double width, double inset);
    // The x of a time along a bar of `width` whose track ends `inset` in.
    static double xOf(qint64 ms, qint64 durationMs, double width, double inset);
};
