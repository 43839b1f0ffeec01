/*
 * Runs one live channel on the native engine: it creates a session, opens the stream, watches it
 * and recovers or falls back. Public calls change state at once and queue the native work. Bridge
 * events and a watchdog timer feed two health monitors, and a failure leads to a delayed reopen,
 * an accepted fallback or an error phase. _ticket marks the current user intent and _gen the
 * current native open, so late work and late events can be recognised and dropped. Observers see
 * all of this through snapshots sent by publish.
 */
#include "media3/media3_live_controller.h"

#include "services/device_performance.h"
#include "utils/engine_op_trace.h"
#include "utils/player_timers.h"

#include <QDebug>

#include <exception>

// Returns a changed copy. An unset patch field leaves the old value alone, so emptying an optional
// field takes a clear flag. The flags are applied last and win over a value set in the same patch.
Media3Snapshot Media3Snapshot::copy(const Media3SnapshotPatch& p) const
{
    Media3Snapshot s = *this;
    if (p.phase)
        s.phase = *p.phase;
    if (p.textureId)
        s.textureId = p.textureId;
    if (p.videoSize)
        s.videoSize = p.videoSize;
    if (p.firstFrame)
        s.firstFrame = *p.firstFrame;
    if (p.buffering)
        s.buffering = *p.buffering;
    if (p.muted)
        s.muted = *p.muted;
    if (p.failure)
        s.failure = p.failure;
    if (p.videoDecoder)
        s.videoDecoder = p.videoDecoder;
    if (p.audioMissing)
        s.audioMissing = *p.audioMissing;
    if (p.attempt)
        s.attempt = *p.attempt;
    if (p.openId)
        s.openId = *p.openId;
    if (p.coverFailsafeFired)
        s.coverFailsafeFired = *p.coverFailsafeFired;
    if (p.decodedWidth)
        s.decodedWidth = p.decodedWidth;
    if (p.decodedHeight)
        s.decodedHeight = p.decodedHeight;
    if (p.decoderHardware)
        s.decoderHardware = p.decoderHardware;
    if (p.fallback)
        s.fallback = p.fallback;
    if (p.clearTexture)
        s.textureId.reset();
    // The decoded size goes with the display size, so no snapshot pairs one stream's size with
    // another's.
    if (p.clearVideoSize) {
        s.videoSize.reset();
        s.decodedWidth.reset();
        s.decodedHeight.reset();
    }
    if (p.clearFailure)
        s.failure.reset();
    if (p.clearDecoder) {
        s.videoDecoder.reset();
        s.decoderHardware.reset();
    }
    if (p.clearFallback)
        s.fallback.reset();
    return s;
}

namespace {

using Media3Ops::asBool;
using Media3Ops::failureOf;
using Media3Ops::urlForLog;

} // namespace

Media3LiveController::Media3LiveController(Media3LiveDeps deps, AllowFallback allowFallback,
                                           std::optional<Media3Tuning> fixedTuning, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _allowFallback(std::move(allowFallback)), _fixedTuning(std::move(fixedTuning)),
      _play(false), _err(false), _alive(std::make_shared<bool>(true))
{
    _deps.fillDefaults();
    // An injected tier wins over the measured one, which is derived from both the device tier and
    // its memory.
    if (_deps.lowTier) {
        _lowTier = *_deps.lowTier;
    } else {
        auto& perf = DevicePerformance::instance();
        _lowTier = media3BufferTier(perf.tier(), perf.totalMemMb()) == DeviceTier::low;
    }
    _engineId = EngineIds::next(QStringLiteral("media3"));
    // The monitors were built with a placeholder because the tier was not known in the initialiser
    // list. _play takes the playback reports, _err the errors and bridge failures, and
    // fallbackCheck hands over both.
    _play = Media3HealthMonitor(_lowTier);
    _err = Media3HealthMonitor(_lowTier);
    _events = connect(_deps.bridge, &MethodChannelMedia3Bridge::liveEvent, this, &Media3LiveController::onEvent);
}

Media3LiveController::~Media3LiveController()
{
    // Coroutines and timers hold weak references to this flag. Dropping it first tells them not to
    // touch the members any more.
    _alive.reset();
    cancelTimers();
    disconnect(_events);
}

qint64 Media3LiveController::nowMs() const
{
    return Media3Ops::nowMs(*_deps.clock);
}

Media3Tuning Media3LiveController::chooseTuning() const
{
    // A fixed tuning is used as given, without the tier choice and without overrides.
    if (_fixedTuning)
        return *_fixedTuning;
    DeviceTier tier = DeviceTier::mid;
    int memMb = 0;
    if (_deps.lowTier) {
        tier = *_deps.lowTier ? DeviceTier::low : DeviceTier::mid;
    } else {
        auto& perf = DevicePerformance::instance();
        tier = perf.tier();
        memMb = perf.totalMemMb();
    }
    return Media3Tuning::applyOverrides(Media3Tuning::forChannel(media3BufferTier(tier, memMb), _request && _request->uhd));
}

// Sends a signal only when something really changed, so callers can publish freely. After disposal
// has closed the stream, patches are ignored.
void Media3LiveController::publish(const Media3SnapshotPatch& patch)
{
    if (_closed)
        return;
    const Media3Snapshot next = _snap.copy(patch);
    if (next == _snap)
        return;
    _snap = next;
    emit snapshotChanged(_snap);
}

// Create, open, stop, volume and release calls go through this one queue; the final release in
// dispose is the exception.
QCoro::Task<void> Media3LiveController::enqueue(std::function<QCoro::Task<void>()> op)
{
    return _queue.run(std::move(op));
}

// Puts recovery back to its first step and cancels a waiting reconnect, which would otherwise
// reopen on top of the new start.
void Media3LiveController::resetLadder()
{
    _step = 0;
    _failures = 0;
    _toggle = false;
    _attempts = 0;
    _err.clearErrorCounts();
    if (_reconnect)
        _reconnect->cancel();
}

void Media3LiveController::resetObservation()
{
    _watch = {};
    _positionChangedAt.reset();
    // -1 stands for no position seen yet, so a first report of 0 already counts as movement.
    _lastPosition = -1;
    _positionFlowing = false;
    _audioOnly = false;
    _audioOnlyPlaying = false;
    _cover.cancel();
    // These resets keep the error counts, so errors from successive reconnects add up until a
    // picture or a new open clears them.
    _play.reset();
    _err.reset();
    _bufferedKnown = false;
    _bufferedAhead = 0;
}

void Media3LiveController::cancelTimers()
{
    Media3Ops::cancelEach({&_watchdog, &_reconnect});
    _cover.cancel();
}

QCoro::Task<void> Media3LiveController::open(Media3Request request)
{
    if (_disposed)
        co_return;
    // Taking a new ticket makes operations queued for an earlier open return without effect when
    // their turn comes.
    const int ticket = ++_ticket;
    // A new title also drops the UHD memory and the video type; reopening the same title keeps
    // them.
    if (!_request || !Media3Ops::sameTitle(_request->channel, request.channel)) {
        _play.resetTitle();
        _err.resetTitle();
        _videoMime.reset();
    }
    _request = request;
    _suspended = false;
    // Events of the previous open stop matching from here on, even before the native side hears
    // about the new one.
    ++_gen;
    resetLadder();
    resetObservation();
    _fellBack = false;
    _offers.clear();
    _opened = false;
    if (_watchdog)
        _watchdog->cancel();

    // Published before the queued work runs, so the old picture state and error disappear at once.
    Media3SnapshotPatch p;
    p.phase = _session ? Media3Phase::opening : Media3Phase::creating;
    p.firstFrame = false;
    p.buffering = false;
    p.clearFailure = true;
    p.clearVideoSize = true;
    p.clearDecoder = true;
    p.audioMissing = false;
    p.coverFailsafeFired = false;
    p.attempt = 0;
    p.clearFallback = true;
    publish(p);

    auto task = enqueue([this, ticket]() { return openOp(ticket); });
    co_await task;
}

QCoro::Task<void> Media3LiveController::openOp(int ticket)
{
    std::weak_ptr<bool> alive = _alive;
    if (!current(ticket))
        co_return;
    // Tuning is fixed when a session is created and depends on UHD, so a UHD request replaces a
    // session made for ordinary streams. The reverse does not: a UHD session is reused for a
    // smaller stream. With a fixed tuning there is nothing to re-choose.
    if (_session && !_fixedTuning && _request->uhd && !_sessionUhd) {
        auto release = releaseOp();
        co_await release;
        // The controller may have been destroyed during the wait, so the flag is tested before any
        // member is read. The same order is needed after the other waits.
        if (alive.expired() || !current(ticket))
            co_return;
    }
    if (!_session) {
        auto create = createSession(ticket);
        const bool ok = co_await create;
        if (alive.expired() || !ok)
            co_return;
    }
    auto openTask = nativeOpen(ticket);
    co_await openTask;
}

// Returns true when a session exists, even if the ticket went stale meanwhile. The session is then
// still recorded, so a later open can reuse it or a queued release can free it.
QCoro::Task<bool> Media3LiveController::createSession(int ticket)
{
    std::weak_ptr<bool> alive = _alive;
    const Media3Tuning tuning = chooseTuning();
    const bool uhd = _request && _request->uhd;
    auto task = Media3Ops::createFor(_deps.bridge, *_deps.timers, tuning.toCreateArgs(), kCreateBoundMs,
                                     [this, alive] { return alive.expired() || _disposed; });
    const Media3Ops::OwnedCreate made = co_await task;
    if (made.created) {
        _session = made.created->sessionId;
        _sessionUhd = uhd;
        _sessionTuning = tuning;
        Media3SnapshotPatch p;
        p.textureId = made.created->textureId;
        publish(p);
        co_return true;
    }
    // A creation error for a request that is no longer current is dropped, so it cannot put the
    // new one into an error phase.
    if (made.fault && current(ticket))
        onFault(*made.fault);
    co_return false;
}

// Opens the address for the current recovery step on the existing session. The first open and the
// reconnects both end up here.
QCoro::Task<void> Media3LiveController::nativeOpen(int ticket)
{
    std::weak_ptr<bool> alive = _alive;
    if (!current(ticket) || !_session || !_request)
        co_return;
    const Media3Tuning tuning = _sessionTuning ? *_sessionTuning : chooseTuning();
    const Media3Attempt attempt = Media3UrlPolicy::attemptFor(_step, tuning.urlPreference, _toggle, _request->channel.streamUrl);
    // The number travels with the open call and comes back in events, where onEvent compares it
    // with _gen.
    const int gen = ++_gen;
    _terminal = false;
    // Observations are cleared before the native call, because events can arrive while it is still
    // pending and must not be wiped afterwards.
    resetObservation();
    _opened = false;
    _openStartedAt = nowMs();
    _timeToPicture.reset();

    Media3SnapshotPatch p;
    p.openId = gen;
    // A reconnect keeps its own phase until the picture returns, rather than looking like a fresh
    // start.
    p.phase = _snap.phase == Media3Phase::reconnecting ? Media3Phase::reconnecting : Media3Phase::opening;
    p.firstFrame = false;
    p.buffering = false;
    p.coverFailsafeFired = false;
    publish(p);

    const Media3OpenArgs args = Media3Ops::openArgs(*_session, gen, attempt, _snap.muted);
    qInfo().noquote() << "[Media3] open" << urlForLog(attempt.url) << attempt.mediaType << "step" << _step << "oid" << gen;

    MethodChannelMedia3Bridge* bridge = _deps.bridge;
    // The lambda captures the bridge and arguments by value and not the controller, so it does not
    // depend on the controller staying alive.
    auto task = Media3Ops::boundedCall(*_deps.timers, [bridge, args]() { return asBool(bridge->open(args)); }, kOpenBoundMs);
    const Media3Ops::CallEnd end = co_await task;
    const std::exception_ptr error = end.error;
    if (alive.expired() || !current(ticket))
        co_return;
    if (!error) {
        // The watchdog starts only if no newer open has taken over during the call.
        if (gen == _gen) {
            _opened = true;
            startWatchdog();
        }
        co_return;
    }
    onFault(Media3Ops::faultOf(error, QStringLiteral("open"), _step));
}

void Media3LiveController::onFault(const Media3Ops::Fault& fault)
{
    if (fault.unavailable) {
        markUnavailable(*fault.unavailable);
        return;
    }
    qWarning().noquote() << "[Media3] engine" << _engineId << fault.failure.reason << fault.failure.codeName;
    failTerminally(fault.failure);
}

void Media3LiveController::markUnavailable(const QString& reason)
{
    _unavailable = true;
    qWarning().noquote() << "[Media3] engine unavailable:" << media3Token(reason, 24);
    _deps.markUnavailable(reason);
    failTerminally(failureOf(Media3ErrorCategory::unknown, QStringLiteral("unavailable"), QStringLiteral("unavailable"), 0));
}

void Media3LiveController::failTerminally(const Media3Failure& failure)
{
    if (_disposed)
        return;
    cancelTimers();
    _opened = false;
    _terminal = true;
    // Any failure other than an unavailable engine is first offered as a bridge fallback. The
    // error phase follows only when that is not accepted.
    if (failure.reason != QLatin1String("unavailable")) {
        _err.onBridgeFailure();
        if (fallbackCheck())
            return;
    }
    // The fallback check can run outside code that disposes the controller, so this is tested
    // again.
    if (_disposed)
        return;
    Media3SnapshotPatch p;
    p.phase = Media3Phase::error;
    p.failure = failure;
    p.firstFrame = false;
    p.buffering = false;
    publish(p);
    queueStopBehindCard();
}

void Media3LiveController::queueStopBehindCard()
{
    // The id is captured now. If the session has been replaced by the time the stop runs, stopOp
    // sees the mismatch and leaves the new one alone.
    const std::optional<int> sid = _session;
    if (!sid)
        return;
    enqueue([this, sid]() { return stopOp(sid); });
}

QCoro::Task<void> Media3LiveController::stopOp(std::optional<int> sessionId)
{
    if (!sessionId || _session != sessionId)
        co_return;
    auto task = Media3Ops::quietStop(_deps.bridge, *_deps.timers, *sessionId, kStopBoundMs);
    co_await task;
}

QCoro::Task<void> Media3LiveController::releaseOp()
{
    if (!_session)
        co_return;
    const int sid = *_session;
    // The session is forgotten before the wait, so nothing can address it while it is being
    // disposed, and the new _gen rejects its late events.
    _session.reset();
    _sessionTuning.reset();
    ++_gen;
    Media3SnapshotPatch p;
    p.clearTexture = true;
    p.clearVideoSize = true;
    publish(p);
    auto task = Media3Ops::quietDispose(_deps.bridge, *_deps.timers, sid, kReleaseBoundMs);
    co_await task;
}

QCoro::Task<void> Media3LiveController::volumeOp(bool muted)
{
    // Without a session there is nothing to set; the mute choice stays in the snapshot, and
    // nativeOpen passes it along.
    if (!_session || _disposed)
        co_return;
    auto task = Media3Ops::quietVolume(_deps.bridge, *_deps.timers, *_session, muted, kVolumeBoundMs);
    co_await task;
}

QCoro::Task<void> Media3LiveController::reopenOp(int ticket)
{
    std::weak_ptr<bool> alive = _alive;
    if (!current(ticket) || !_request || !_session)
        co_return;
    // The failed stream is stopped before the next open. The ticket is checked again afterwards,
    // since a new open or a suspend may have come during the stop.
    auto stop = stopOp(_session);
    co_await stop;
    if (alive.expired() || !current(ticket))
        co_return;
    auto openTask = nativeOpen(ticket);
    co_await openTask;
}

void Media3LiveController::startWatchdog()
{
    if (_watchdog)
        _watchdog->cancel();
    _watchdog = Media3Ops::startWhileAlive(*_deps.timers, kWatchdogMs, true, _alive, [this] { onWatchdog(); });
}

// Offers a fallback before looking at the timeouts, because a known health problem would only come
// back after a reconnect.
void Media3LiveController::onWatchdog()
{
    if (!_opened || _terminal || _suspended || _disposed || !_request)
        return;
    const qint64 now = nowMs();
    _play.tick(now, _bufferedKnown ? std::optional<qint64>(_bufferedAhead) : std::nullopt, _snap.coverFailsafeFired);
    if (fallbackCheck())
        return;
    // UHD streams have their own limit for the first picture. Once the cover failsafe has fired,
    // this timeout no longer applies.
    const int limit = _request->uhd ? kNoFirstFrameUhdMs : kNoFirstFrameMs;
    if (!_snap.firstFrame && !_snap.coverFailsafeFired && now - _openStartedAt >= limit) {
        failPlayback(Media3FailureKind::noFirstFrame);
        return;
    }
    // Buffering before the first picture falls under the limit above; this one covers stalls after
    // it.
    if (_snap.firstFrame && _watch.bufferingSince && now - *_watch.bufferingSince >= kBufferStallMs) {
        failPlayback(Media3FailureKind::bufferStall);
        return;
    }
    // A stall needs stats that arrived while playing, so silence from the stats alone is not
    // mistaken for a frozen position.
    if (readyPlaying() && _positionFlowing && _positionChangedAt && now - *_positionChangedAt >= kPositionStallMs)
        failPlayback(Media3FailureKind::positionStall);
}

// The single way into recovery after a stream failure. It counts the failure, offers a fallback
// for errors, and then follows the decision: wait and reopen, or give up.
void Media3LiveController::failPlayback(Media3FailureKind kind, const std::optional<Media3ErrorEvent>& error)
{
    if (_disposed || _terminal || _suspended || !_request)
        return;
    // Set first, so further events and timers of this open cannot report a second failure. It
    // stays set through the reconnect delay until nativeOpen clears it.
    _terminal = true;
    cancelTimers();
    _opened = false;
    ++_failures;
    std::optional<Media3ErrorCategory> category;
    std::optional<int> count;
    std::optional<int> status;
    if (error) {
        const QString wire = Media3ErrorCategoryWire::wire(error->category);
        // Recorded before the decision, so the count passed to decide includes this error.
        _err.onError(wire);
        if (fallbackCheck())
            return;
        category = error->category;
        count = _err.errorCountOf(wire);
        status = error->httpStatus;
    }
    const Media3Decision d = Media3RecoveryPolicy::decide(category, count, _failures, status, kind, _step);
    if (!d.giveUp) {
        // Tests the step that just failed, before it is replaced below: a failure at step 2 leaves
        // the toggle alone, one at step 3 flips it for the next attempt.
        if (_step > 2)
            _toggle = !_toggle;
        _step = d.step;
        ++_attempts;
        Media3SnapshotPatch p;
        p.phase = Media3Phase::reconnecting;
        p.firstFrame = false;
        p.buffering = false;
        p.attempt = _attempts;
        p.coverFailsafeFired = false;
        publish(p);
        // A new open, a suspend or a dispose during the delay changes the ticket, and the timer
        // then does nothing.
        const int ticket = _ticket;
        _reconnect = Media3Ops::startWhileAlive(*_deps.timers, d.delayMs, false, _alive, [this, ticket] {
            if (_disposed || ticket != _ticket)
                return;
            enqueue([this, ticket]() { return reopenOp(ticket); });
        });
        return;
    }
    // An HTTP error judged not worth retrying goes straight to the error phase, without the last
    // fallback offer.
    const bool httpNotRetryable = d.reason == QLatin1String("not-retryable") && error && error->category == Media3ErrorCategory::http;
    if (!httpNotRetryable) {
        _err.onMaxFailures(error ? std::optional<QString>(Media3ErrorCategoryWire::wire(error->category)) : std::nullopt);
        if (fallbackCheck())
            return;
    }
    if (_disposed)
        return;
    Media3SnapshotPatch p;
    p.phase = Media3Phase::error;
    p.failure = Media3Ops::givenUp(error, d, _step);
    p.firstFrame = false;
    p.buffering = false;
    publish(p);
    queueStopBehindCard();
}

// True tells the caller to stop, either because a fallback was accepted or because the controller
// was disposed meanwhile. After one acceptance nothing more is offered until the next open.
bool Media3LiveController::fallbackCheck()
{
    if (_disposed || _fellBack || _suspended)
        return false;
    // The request may not be marked UHD while the stream is, so a size seen in playback counts
    // too.
    const bool uhd = (_request && _request->uhd) || _play.uhdSeen();
    const Media3FallbackOffers::Outcome out = _offers.offer(_err, _play, uhd, _allowFallback, _deps.wedged, nowMs(), _disposed);
    if (out.disposed)
        return true;
    if (!out.accepted)
        return false;
    qInfo().noquote() << "[Media3] fallback" << out.accepted->text();
    _fellBack = true;
    _terminal = true;
    cancelTimers();
    _opened = false;
    // Only the fallback reason is published; the phase stays as it was.
    Media3SnapshotPatch p;
    p.fallback = out.accepted->why;
    publish(p);
    return true;
}

// Sorts one native event into snapshot, monitors and timers. Events from another session or an
// earlier open are dropped first. After a failure some events still update the snapshot, but they
// no longer reach the monitors.
void Media3LiveController::onEvent(const Media3Event& e)
{
    if (_disposed || !Media3Ops::concerns(e, _session, _gen))
        return;
    const qint64 now = nowMs();

    if (const auto* s = e.as<Media3Stats>()) {
        _bufferedAhead = s->bufferedAheadMs;
        _bufferedKnown = true;
        if (!_terminal) {
            _play.onStats(s->bufferedAheadMs, s->droppedTotal, s->renderedTotal, s->tMs, s->droppedToKeyframe);
            if (readyPlaying()) {
                _positionFlowing = true;
                // Only a changed position moves the clock, so repeated reports of the same
                // position let the stall time grow.
                if (s->positionMs != _lastPosition) {
                    _lastPosition = s->positionMs;
                    _positionChangedAt = now;
                }
            }
        }
    } else if (const auto* err = e.as<Media3ErrorEvent>()) {
        if (!_terminal) {
            qWarning().noquote() << "[Media3] native error" << err->code << err->codeName << Media3ErrorCategoryWire::wire(err->category)
                                 << (err->httpStatus ? QString::number(*err->httpStatus) : QStringLiteral("-"));
            failPlayback(Media3FailureKind::nativeError, *err);
        }
    } else if (const auto* t = e.as<Media3TracksEvent>()) {
        Media3SnapshotPatch p;
        p.audioMissing = t->audioMissing();
        publish(p);
        if (!_terminal) {
            // Prefers the selected video track and otherwise takes the first one listed. The
            // pointer refers into the event, so it must not be kept past this call.
            const Media3VideoTrack* pick = nullptr;
            for (const auto& v : t->video) {
                if (v.selected) {
                    pick = &v;
                    break;
                }
            }
            if (!pick && !t->video.isEmpty())
                pick = &t->video.first();
            if (pick && !pick->mime.isEmpty())
                _videoMime = pick->mime;
            _play.onTracks(t->audioMissing(), !t->video.isEmpty(), pick ? pick->height : 0, now, pick ? pick->width : 0,
                           pick ? pick->frameRate : 0.0);
            bool audioPlayable = false;
            // Sound alone counts as playback only if a track is both selected and supported.
            for (const auto& a : t->audio)
                audioPlayable = audioPlayable || (a.selected && a.supported);
            _audioOnly = t->video.isEmpty() && audioPlayable;
            if (_audioOnly) {
                tryAudioOnlyStart();
            } else if (_audioOnlyPlaying) {
                // Video turned up after sound alone had counted as the picture. The start is
                // undone and the first-picture clock restarts, or the watchdog would measure from
                // the original open and could fail at once.
                _audioOnlyPlaying = false;
                _openStartedAt = now;
                _timeToPicture.reset();
                Media3SnapshotPatch back;
                back.firstFrame = false;
                back.phase = _watch.state == Media3PlayState::buffering ? Media3Phase::buffering : Media3Phase::opening;
                publish(back);
                checkCover();
            }
        }
    } else if (const auto* d = e.as<Media3DecoderEvent>()) {
        // Reports about other decoders are ignored, so the snapshot describes the video decoder
        // alone.
        if (d->kind == QLatin1String("video")) {
            Media3SnapshotPatch p;
            p.videoDecoder = d->name;
            p.decoderHardware = d->hardware;
            publish(p);
            if (!_terminal)
                _play.onDecoder(d->hardware, now);
        }
    } else if (const auto* v = e.as<Media3VideoSize>()) {
        const std::optional<QSizeF> size = Media3Ops::displaySize(*v);
        if (!size)
            return;
        Media3SnapshotPatch p;
        p.videoSize = size;
        p.decodedWidth = v->width;
        p.decodedHeight = v->height;
        publish(p);
        if (!_terminal)
            _play.onVideoSize(v->width, v->height);
        checkCover();
    } else if (const auto* f = e.as<Media3FirstFrame>()) {
        if (_terminal)
            return;
        _audioOnlyPlaying = false;
        _play.onFirstFrame(now);
        _timeToPicture = f->sinceOpenMs;
        pictureUp();
    } else if (const auto* st = e.as<Media3StateEvent>()) {
        if (_terminal)
            return;
        const bool buffering = _watch.take(*st, _snap.firstFrame, now, _play);
        // Outside steady playback the position clock is cleared, so time spent paused or buffering
        // does not count as a stall.
        if (!readyPlaying()) {
            _positionChangedAt.reset();
            _positionFlowing = false;
            _lastPosition = -1;
        } else if (!_positionChangedAt) {
            _positionChangedAt = now;
        }
        Media3SnapshotPatch p;
        p.buffering = buffering;
        p.phase = Media3Ops::phaseAfterState(_snap.firstFrame, _snap.phase, buffering);
        publish(p);
        checkCover();
        tryAudioOnlyStart();
        // A live stream is not expected to end, so an end goes through the same recovery as an
        // error.
        if (st->state == Media3PlayState::ended)
            failPlayback(Media3FailureKind::ended);
    } else {
        return; // dropped and opening change nothing
    }
    // Offers a fresh verdict right away instead of waiting for the next watchdog round.
    if (!_terminal)
        fallbackCheck();
}

// Marks playback as up, for a real first frame or for sound alone. The recovery state starts over,
// so a later failure begins at the first step, but _attempts keeps counting until the next open.
void Media3LiveController::pictureUp()
{
    _cover.cancel();
    _failures = 0;
    _err.clearErrorCounts();
    _step = 0;
    _toggle = false;
    const qint64 now = nowMs();
    // Buffering that began before the picture is counted from now, so the earlier wait does not
    // use up the stall limit.
    if (_watch.state == Media3PlayState::buffering)
        _watch.bufferingSince = now;
    if (readyPlaying() && !_positionChangedAt)
        _positionChangedAt = now;
    Media3SnapshotPatch p;
    p.firstFrame = true;
    p.phase = Media3Phase::playing;
    p.clearFailure = true;
    p.coverFailsafeFired = false;
    publish(p);
}

// Called after track and state events, because the two facts it needs can arrive in either order.
void Media3LiveController::tryAudioOnlyStart()
{
    if (!_audioOnly || _terminal || _suspended || _snap.firstFrame || !readyPlaying())
        return;
    _audioOnlyPlaying = true;
    // No first-frame event supplies a time here, so it is measured from the start of the open.
    _timeToPicture = nowMs() - _openStartedAt;
    pictureUp();
}

// Watches for a stream that plays and has a size but never reports a first frame. When the timer
// fires, the snapshot flag is set, which also turns off the no-picture checks in the watchdog and
// the monitor.
void Media3LiveController::checkCover()
{
    const bool due = !_snap.firstFrame && !_snap.coverFailsafeFired && readyPlaying() && _snap.videoSize;
    const int gen = _gen;
    _cover.follow(due, gen, *_deps.timers, kCoverFailsafeMs, _alive, [this, gen] {
        // The open may have changed or the picture may have come while the timer ran.
        if (_disposed || gen != _gen || _snap.firstFrame)
            return;
        Media3SnapshotPatch p;
        p.coverFailsafeFired = true;
        publish(p);
    });
}

// Frees the native session but keeps the request, so resume can open it again. Ticket and _gen
// change before the release is queued, which makes pending opens and late events harmless.
QCoro::Task<void> Media3LiveController::suspend()
{
    if (_disposed || _suspended)
        co_return;
    _suspended = true;
    ++_ticket;
    ++_gen;
    cancelTimers();
    _opened = false;
    _terminal = false;
    resetObservation();
    Media3SnapshotPatch p;
    p.phase = Media3Phase::suspended;
    p.firstFrame = false;
    p.buffering = false;
    p.coverFailsafeFired = false;
    publish(p);
    auto task = enqueue([this]() { return releaseOp(); });
    co_await task;
}

QCoro::Task<void> Media3LiveController::resume()
{
    if (_disposed || !_suspended || !_request)
        co_return;
    // open takes its request by value, so it can assign _request without disturbing its own
    // argument.
    auto task = open(*_request);
    co_await task;
}

// Opens the last request afresh with the recovery steps reset. Unlike resume, it does not need a
// suspended controller.
QCoro::Task<void> Media3LiveController::retry()
{
    if (_disposed || !_request)
        co_return;
    auto task = open(*_request);
    co_await task;
}

QCoro::Task<void> Media3LiveController::setMuted(bool muted)
{
    if (_disposed)
        co_return;
    // Published before the native call, so an open that starts meanwhile already uses the new
    // choice.
    Media3SnapshotPatch p;
    p.muted = muted;
    publish(p);
    auto task = enqueue([this, muted]() { return volumeOp(muted); });
    co_await task;
}

// The first call tears everything down, and later calls only wait for it to finish.
QCoro::Task<void> Media3LiveController::dispose()
{
    std::weak_ptr<bool> alive = _alive;
    if (!_disposed) {
        _disposed = true;
        ++_ticket;
        cancelTimers();
        disconnect(_events);
        const std::optional<int> sid = _session;
        // Cleared at once, so operations still in the queue find no session and the release below
        // is the one that owns the id.
        _session.reset();
        _opened = false;
        Media3SnapshotPatch p;
        p.phase = Media3Phase::disposed;
        p.firstFrame = false;
        p.buffering = false;
        p.clearTexture = true;
        // The disposed snapshot must go out before _closed is set, because publish ignores
        // everything after that.
        publish(p);
        _closed = true;
        auto run = Media3Ops::releaseLast(_deps.bridge, *_deps.timers, sid, kReleaseBoundMs, _alive, [this] {
            _disposeDone = true;
            emit snapshotsClosed();
        });
        co_await run;
        co_return;
    }
    // _disposeDone covers the case where the signal was sent before this call began to wait.
    auto wait = Media3Ops::awaitDisposed(this, &Media3LiveController::snapshotsClosed, alive, _disposeDone);
    co_await wait;
}
