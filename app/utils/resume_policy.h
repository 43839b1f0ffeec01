#pragma once

// When a film or episode resumes, counts as finished and has its progress
// saved. Durations are milliseconds; "whole seconds" truncate them.

#include <QtGlobal>

#include <optional>

enum class ResumeConfirmStep { wait, retry, giveUp };
enum class PersistVerdict { skip, save, finish };

struct StoredResume {
    bool leftover = false;          // the stored spot was at the end
    std::optional<qint64> targetMs; // where to resume
    bool operator==(const StoredResume&) const = default;
};

struct PersistInputs {
    qint64 durationMs = 0;
    bool finished = false;
    bool force = false;
    qint64 lastSavedMs = 0;
    bool finishAllowed = false;
    qint64 nowMs = 0;
    qint64 positionMs = 0;
    bool resumable = false;
    bool seekIssued = false;
    bool settled = false;
    bool gaveUp = false;
    bool loadDone = false;
    bool userSeeked = false;
};

namespace ResumePolicy {
bool isFinished(qint64 positionMs, qint64 durationMs);
StoredResume evaluateStored(std::optional<qint64> savedMs, std::optional<qint64> storedDurationMs);
std::optional<qint64> startForOpen(bool settled, bool live, bool loadDone, bool resumable, std::optional<qint64> targetMs);
std::optional<qint64> rearmTarget(bool settled, bool gaveUp, qint64 positionMs, std::optional<qint64> targetMs, bool userSeeked);
qint64 landingToleranceMs(qint64 targetMs);
bool seekLanded(qint64 positionMs, qint64 targetMs);
ResumeConfirmStep confirmStep(int retries, qint64 sinceLastAttemptMs);
PersistVerdict persistVerdict(const PersistInputs& in);
bool eofIsFinish(qint64 durationMs, qint64 positionMs, bool resumeArmed);
bool shouldUnfinish(bool buffering, qint64 durationMs, bool playing, qint64 positionMs);
bool startFrameLanded(qint64 durationMs, std::optional<int> videoWidth);
qint64 bufferStallLimitMs(bool startPending);
}

// How long playback has stayed near its end in the current spell.
class NearEndHold {
public:
    bool observe(bool nearEnd, qint64 nowMs);
    void reset() { _since.reset(); }

private:
    std::optional<qint64> _since;
};
