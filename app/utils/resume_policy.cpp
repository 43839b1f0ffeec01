/*
 * Answers resume questions from the arguments alone: which stored spot to use, whether a seek
 * landed or needs another try, and when progress is saved or counts as finished. NearEndHold is
 * the one part with state, a start time that observe sets and clears.
 */
#include "utils/resume_policy.h"

#include <algorithm>

namespace {
qint64 wholeSecs(qint64 ms) { return ms / 1000; }
}

bool ResumePolicy::isFinished(qint64 positionMs, qint64 durationMs)
{
    // An unknown duration of 0 never counts as finished. For 3600000 ms the end zone starts at
    // 3585000.
    return durationMs > 60000 && positionMs >= durationMs - 15000;
}

StoredResume ResumePolicy::evaluateStored(std::optional<qint64> savedMs, std::optional<qint64> storedDurationMs)
{
    // Truncation puts 10999 ms at 10 seconds, still too early; 11000 ms is the first spot that
    // resumes.
    if (!savedMs || wholeSecs(*savedMs) <= 10)
        return {};
    if (storedDurationMs && isFinished(*savedMs, *storedDurationMs))
        return {true, std::nullopt};
    return {false, savedMs};
}

std::optional<qint64> ResumePolicy::startForOpen(bool settled, bool live, bool loadDone, bool resumable, std::optional<qint64> targetMs)
{
    if (live || !resumable || !loadDone || settled || !targetMs || wholeSecs(*targetMs) <= 10)
        return std::nullopt;
    return targetMs;
}

std::optional<qint64> ResumePolicy::rearmTarget(bool settled, bool gaveUp, qint64 positionMs, std::optional<qint64> targetMs, bool userSeeked)
{
    // A target not yet reached, or given up without a user seek, wins over the current position,
    // which would otherwise replace the spot still wanted.
    if (targetMs && !settled)
        return targetMs;
    if (targetMs && gaveUp && !userSeeked)
        return targetMs;
    if (positionMs > 0)
        return positionMs;
    return std::nullopt;
}

// Half the target under a minute: a fixed 30 s would let position 0 pass for a target of 20000,
// which gets 10000 instead.
qint64 ResumePolicy::landingToleranceMs(qint64 targetMs) { return targetMs >= 60000 ? 30000 : targetMs / 2; }

bool ResumePolicy::seekLanded(qint64 positionMs, qint64 targetMs) { return positionMs >= targetMs - landingToleranceMs(targetMs); }

ResumeConfirmStep ResumePolicy::confirmStep(int retries, qint64 sinceLastAttemptMs)
{
    // The wait grows with each retry: 3, 5 and 7 s before the three retries, then 9 s before
    // giving up.
    if (sinceLastAttemptMs < 3000 + 2000LL * retries)
        return ResumeConfirmStep::wait;
    return retries < 3 ? ResumeConfirmStep::retry : ResumeConfirmStep::giveUp;
}

PersistVerdict ResumePolicy::persistVerdict(const PersistInputs& in)
{
    if (!in.resumable || in.finished || !in.loadDone || !in.seekIssued || !in.settled || in.durationMs < 1)
        return PersistVerdict::skip;
    // Tested before the save rules, so a spot in the end zone is never saved as a place to resume.
    if (isFinished(in.positionMs, in.durationMs))
        return in.finishAllowed ? PersistVerdict::finish : PersistVerdict::skip;
    if (in.gaveUp && !in.userSeeked)
        return PersistVerdict::skip;
    // force skips the 5 s interval between saves, but not the minimum position.
    if (wholeSecs(in.positionMs) >= 5 && (in.force || in.nowMs - in.lastSavedMs >= 5000))
        return PersistVerdict::save;
    return PersistVerdict::skip;
}

bool ResumePolicy::eofIsFinish(qint64 durationMs, qint64 positionMs, bool resumeArmed)
{
    if (resumeArmed && durationMs <= 60000)
        return false;
    if (durationMs <= 0)
        return positionMs >= 60000;
    // The larger of one minute and 3 %: a 7200000 ms film gets 216000, a 1200000 ms episode 60000.
    const qint64 margin = std::max<qint64>(60000, durationMs * 3 / 100);
    return positionMs >= durationMs - margin;
}

bool ResumePolicy::shouldUnfinish(bool buffering, qint64 durationMs, bool playing, qint64 positionMs)
{
    // This margin is wider than the 15 s of isFinished, so a position between the two triggers
    // neither rule.
    return playing && !buffering && durationMs > 60000 && positionMs < durationMs - 60000;
}

bool ResumePolicy::startFrameLanded(qint64 durationMs, std::optional<int> videoWidth)
{
    return (videoWidth && *videoWidth >= 1) || durationMs > 0;
}

qint64 ResumePolicy::bufferStallLimitMs(bool startPending) { return startPending ? 22000 : 12000; }

bool NearEndHold::observe(bool nearEnd, qint64 nowMs)
{
    // A single observation away from the end restarts the count.
    if (!nearEnd) {
        _since.reset();
        return false;
    }
    if (!_since)
        _since = nowMs;
    return nowMs - *_since >= 3000;
}
