#include "media3/vod_resume_session.h"

VodStored VodResumeSession::loadStored(std::optional<qint64> positionMs, std::optional<qint64> durationMs)
{
    _storedRead = true;
    const StoredResume ev = ResumePolicy::evaluateStored(positionMs, durationMs);
    if (ev.targetMs) {
        _target = ev.targetMs;
        _stored = ev.targetMs;
    }
    return {ev.targetMs, ev.leftover};
}

void VodResumeSession::markLoadFailed()
{
    _storedRead = true;
}

std::optional<qint64> VodResumeSession::beginOpen(bool startAtPositionAllowed, qint64 nowMs)
{
    _openedAt = nowMs;
    _reopenPending = false;
    std::optional<qint64> start;
    if (startAtPositionAllowed)
        start = ResumePolicy::startForOpen(_settled, /*live=*/false, _storedRead, /*resumable=*/true, _target);
    _startPending = start.has_value();
    if (start) {
        _issued = true;
        _settled = false;
        _retries = 0;
        _windowStart = nowMs + kStartLandingDelayMs;
    }
    return start;
}

void VodResumeSession::skipResume()
{
    _issued = true;
    _settled = true;
    _abandoned = true;
    _userSought = false;
    _startPending = false;
}

void VodResumeSession::rearm(qint64 positionMs)
{
    _reopenPending = true;
    _startPending = false;
    const auto target = ResumePolicy::rearmTarget(_settled, _abandoned, positionMs, _target, _userSought);
    if (!target)
        return;
    _target = target;
    _issued = false;
    _settled = false;
    _abandoned = false;
    _userSought = false;
    _retries = 0;
}

void VodResumeSession::onUserSeek(bool durationKnown)
{
    if (durationKnown && _issued) {
        _settled = true;
        _userSought = true;
    }
}

VodTickResult VodResumeSession::onProgress(const VodProgressInput& in)
{
    VodTickResult out;
    if (_reopenPending)
        return out;
    if (_finished && ResumePolicy::shouldUnfinish(in.buffering, in.durationMs, in.playing, in.positionMs)) {
        _finished = false;
        _pictureSeen = false;
        _hold.reset();
    }
    if (in.frameShown && !_pictureSeen) {
        _pictureSeen = true;
        out.firstPlay = true;
    }
    if (in.frameShown)
        _startPending = false;
    const bool active = in.ready && !in.buffering && in.durationMs > 0;
    if (active) {
        out.seekTo = applyResume(in.nowMs);
        if (!out.seekTo && !in.terminal)
            confirmResume(in, out);
    }
    out.verdict = persist(false, in.durationMs, in.nowMs, in.positionMs);
    return out;
}

std::optional<qint64> VodResumeSession::applyResume(qint64 nowMs)
{
    if (_issued || !_storedRead)
        return std::nullopt;
    if (!_target) {
        _issued = true;
        _settled = true;
        return std::nullopt;
    }
    _issued = true;
    _settled = false;
    _retries = 0;
    _windowStart = nowMs;
    return _target;
}

void VodResumeSession::confirmResume(const VodProgressInput& in, VodTickResult& out)
{
    if (!_issued || _settled)
        return;
    if (!_target) {
        _settled = true;
        return;
    }
    if (!ResumePolicy::seekLanded(in.positionMs, *_target)) {
        switch (ResumePolicy::confirmStep(_retries, in.nowMs - _windowStart)) {
        case ResumeConfirmStep::wait:
            break;
        case ResumeConfirmStep::retry:
            ++_retries;
            _windowStart = in.nowMs;
            out.seekTo = _target;
            break;
        case ResumeConfirmStep::giveUp:
            _abandoned = true;
            _settled = true;
            break;
        }
        return;
    }
    // Landed: it counts once a picture is on screen.
    if (!in.frameShown)
        return;
    _settled = true;
    if (!_announced && _target == _stored) {
        _announced = true;
        out.resumedFrom = _target;
    }
}

PersistVerdict VodResumeSession::persist(bool force, qint64 durationMs, qint64 nowMs, qint64 positionMs)
{
    if (_finished)
        return PersistVerdict::skip;
    const bool held = _hold.observe(ResumePolicy::isFinished(positionMs, durationMs), nowMs);
    const qint64 age = _openedAt ? nowMs - *_openedAt : 0;
    PersistInputs in;
    in.durationMs = durationMs;
    in.finished = _finished;
    in.force = force;
    // No save yet: the interval does not hold the first one back.
    in.lastSavedMs = _lastSave.value_or(nowMs - 5000);
    in.finishAllowed = held || (force && age >= kFlushFinishAgeMs);
    in.nowMs = nowMs;
    in.positionMs = positionMs;
    in.resumable = true;
    in.seekIssued = _issued;
    in.settled = _settled;
    in.gaveUp = _abandoned;
    in.loadDone = _storedRead;
    in.userSeeked = _userSought;
    const PersistVerdict verdict = ResumePolicy::persistVerdict(in);
    if (verdict == PersistVerdict::finish) {
        _finished = true;
        _hold.reset();
    } else if (verdict == PersistVerdict::save) {
        _lastSave = nowMs;
    }
    return verdict;
}

PersistVerdict VodResumeSession::flush(qint64 durationMs, qint64 nowMs, qint64 positionMs)
{
    if (_reopenPending)
        return PersistVerdict::skip;
    return persist(true, durationMs, nowMs, positionMs);
}

bool VodResumeSession::onCompleted(qint64 durationMs, qint64 positionMs)
{
    if (_finished)
        return false;
    const bool unsettled = (_target && !_settled) || (_abandoned && !_userSought);
    if (!ResumePolicy::eofIsFinish(durationMs, positionMs, unsettled))
        return false;
    _finished = true;
    return true;
}

bool VodResumeSession::replayFromStart()
{
    if (!_finished)
        return false;
    _target.reset();
    _issued = true;
    _settled = true;
    _abandoned = false;
    _userSought = false;
    _retries = 0;
    return true;
}
