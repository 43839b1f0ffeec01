#pragma once

// The resume bookkeeping of one open of a film or episode in the native
// VOD controller: where playback resumes, whether the resume seek was
// issued, landed, re-issued or given up, whether the title counts as
// watched to its end, and what each progress tick may write to storage.
// It decides; the controller carries out the seeks and the writes. The
// numeric rules are `ResumePolicy`'s, shared with the standard player.
// Times are milliseconds of the controller's monotonic clock.

#include "utils/resume_policy.h"

#include <QtGlobal>

#include <optional>

struct VodStored {
    std::optional<qint64> target;
    bool finished = false;
    bool operator==(const VodStored&) const = default;
};

struct VodTickResult {
    std::optional<qint64> seekTo;      // a resume seek to issue now
    std::optional<qint64> resumedFrom; // announce that playback resumed here
    bool firstPlay = false;            // the first shown picture of this open
    PersistVerdict verdict = PersistVerdict::skip;
    bool operator==(const VodTickResult&) const = default;
};

struct VodProgressInput {
    bool buffering = false;
    qint64 durationMs = 0;
    bool frameShown = false; // first frame seen, or the cover failsafe fired
    qint64 nowMs = 0;
    bool playing = false;
    qint64 positionMs = 0;
    bool ready = false;
    bool terminal = false; // the controller treats the open as failed
};

class VodResumeSession {
public:
    // The first landing check waits this long past the open's start.
    static constexpr qint64 kStartLandingDelayMs = 3000;
    // Leaving in the finished zone finishes the title once the open is this old.
    static constexpr qint64 kFlushFinishAgeMs = 15000;

    VodStored loadStored(std::optional<qint64> positionMs, std::optional<qint64> durationMs);
    void markLoadFailed();
    std::optional<qint64> beginOpen(bool startAtPositionAllowed, qint64 nowMs);
    void skipResume();
    void rearm(qint64 positionMs);
    void onUserSeek(bool durationKnown);
    VodTickResult onProgress(const VodProgressInput& in);
    bool onCompleted(qint64 durationMs, qint64 positionMs);
    PersistVerdict flush(qint64 durationMs, qint64 nowMs, qint64 positionMs);
    bool replayFromStart();

    const std::optional<qint64>& resumeTarget() const { return _target; }
    const std::optional<qint64>& storedPosition() const { return _stored; }
    bool storedRead() const { return _storedRead; }
    bool resumeIssued() const { return _issued; }
    bool resumeSettled() const { return _settled; }
    bool resumeAbandoned() const { return _abandoned; }
    bool userSought() const { return _userSought; }
    bool finished() const { return _finished; }
    bool reopenPending() const { return _reopenPending; }
    bool startPending() const { return _startPending; }
    int confirmRetries() const { return _retries; }

private:
    std::optional<qint64> applyResume(qint64 nowMs);
    void confirmResume(const VodProgressInput& in, VodTickResult& out);
    PersistVerdict persist(bool force, qint64 durationMs, qint64 nowMs, qint64 positionMs);

    std::optional<qint64> _target;
    std::optional<qint64> _stored;
    bool _storedRead = false;
    bool _issued = false;
    bool _settled = false;
    bool _abandoned = false;
    bool _userSought = false;
    bool _announced = false;
    bool _finished = false;
    bool _reopenPending = false;
    bool _pictureSeen = false;
    bool _startPending = false;
    int _retries = 0;
    qint64 _windowStart = 0;
    std::optional<qint64> _lastSave; // none before the first save
    std::optional<qint64> _openedAt;
    NearEndHold _hold;
};
