/*
 * Drives one native playback session for a title: opening, the resume position, seeking, track
 * choice, recovery from stalls and errors, and the offer to hand over to another player. Commands
 * and bridge events update local state and publish snapshots, while native open, seek and track
 * calls run as queued jobs. A job carries the generation it was made in and drops out once `_gen`
 * has moved on; `_openId` tells events of the current open from older ones. Events and a repeating
 * watchdog feed two health monitors that handoverCheck consults. open must come first; dispose
 * ends the signals.
 */
#include "media3/media3_vod_controller.h"

#include "services/audio_prefs.h"
#include "services/device_performance.h"
#include "services/subtitle_prefs.h"
#include "utils/audio_memory_policy.h"
#include "services/audio_title_key.h"
#include "utils/engine_op_trace.h"
#include "utils/player_timers.h"
#include "utils/subtitle_policy.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using Change = Media3VodSnapshot::Change;

using Media3Ops::asBool;
using Media3Ops::failureOf;
using Media3Ops::swallow;
using Media3Ops::urlForLog;

// Phases in which publish() takes the subtitle text down. Creating and opening aren't among them,
// because nativeOpen() clears the cue itself.
bool clearsCue(Media3Phase phase)
{
    return phase == Media3Phase::reconnecting || phase == Media3Phase::error || phase == Media3Phase::suspended ||
           phase == Media3Phase::disposed || phase == Media3Phase::idle;
}

const Media3VodVideoTrack* videoTrackOf(const Media3VodTracks* tracks)
{
    if (!tracks)
        return nullptr;
    // The selected track wins; without one the first listed track stands in, so size checks have
    // something to work with. Callers must expect null for a missing set or an empty list, and the
    // pointer lasts no longer than `tracks`.
    if (const auto* v = tracks->selectedVideo())
        return v;
    return tracks->video.isEmpty() ? nullptr : &tracks->video.first();
}

// Storage work that outlives nothing but the store: errors are swallowed.
QCoro::Task<void> writeRun(std::shared_ptr<Media3VodStore> store, QString id, qint64 positionMs, qint64 durationMs, bool force,
                           std::shared_ptr<OneShotWait> done)
{
    // The parameters are taken by value, so the coroutine owns them and the write can go on after
    // the controller is gone. If savePosition throws, the duration isn't saved either, but `done`
    // still finishes and flush() needn't wait out its bound.
    try {
        auto save = store->savePosition(id, positionMs, force);
        co_await save;
        auto dur = store->saveDuration(id, durationMs);
        co_await dur;
    } catch (...) {
    }
    if (done)
        done->finish(true);
}

QCoro::Task<void> finishRun(std::shared_ptr<Media3VodStore> store, QString id, std::shared_ptr<OneShotWait> done)
{
    try {
        auto task = store->finish(id);
        co_await task;
    } catch (...) {
    }
    if (done)
        done->finish(true);
}

QCoro::Task<void> watchRun(std::shared_ptr<Media3VodStore> store, Channel channel)
{
    try {
        auto task = store->recordWatch(channel);
        co_await task;
    } catch (...) {
    }
}

} // namespace

Media3VodController::Media3VodController(Media3VodDeps deps, FallbackGate gate, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _gate(std::move(gate)), _play(false, true), _err(false, true),
      _alive(std::make_shared<bool>(true))
{
    _deps.fillDefaults();
    if (!_deps.store)
        _deps.store = std::make_shared<StorageMedia3VodStore>();
    if (!_deps.chooser)
        _deps.chooser = media3DefaultTrackChooser();
    auto& prefs = _deps.prefs;
    if (!prefs.audioLoaded)
        prefs.audioLoaded = [] { return AudioPrefs::ensureLoaded(); };
    if (!prefs.subtitlesLoaded)
        prefs.subtitlesLoaded = [] { return SubtitlePrefs::ensureLoaded(); };
    if (!prefs.audioLookup)
        prefs.audioLookup = [](const std::optional<QString>& key) { return AudioPrefs::lookup(key); };
    if (!prefs.audioRemember)
        prefs.audioRemember = [](const std::optional<QString>& key, const QString& language, const QString& labelKey) {
            AudioPrefs::remember(key, language, labelKey);
        };
    if (!prefs.subtitleLanguage)
        prefs.subtitleLanguage = [] { return SubtitlePrefs::language(); };

    // A tier or lowTier passed in replaces the device lookup. lowTier true without a tier counts
    // as low and false as mid, and memory then falls back to 0, meaning unknown.
    if (_deps.tier || _deps.lowTier) {
        _tier = _deps.tier.value_or(_deps.lowTier.value_or(false) ? DeviceTier::low : DeviceTier::mid);
        _memMb = _deps.totalMemMb.value_or(0);
    } else {
        auto& perf = DevicePerformance::instance();
        _tier = perf.tier();
        _memMb = _deps.totalMemMb.value_or(perf.totalMemMb());
    }
    // An explicit lowTier wins; otherwise memory can pull the device down, so mid with 2048 MB is
    // treated as low. The two monitors were constructed with a provisional false and are replaced
    // below now that the value is known.
    _lowTier = _deps.lowTier.value_or(media3BufferTier(_tier, _memMb) == DeviceTier::low);
    _engineId = EngineIds::next(QStringLiteral("media3"));
    _play = Media3HealthMonitor(_lowTier, true);
    _err = Media3HealthMonitor(_lowTier, true);
    _generalSub = connect(_deps.bridge, &MethodChannelMedia3Bridge::liveEvent, this, &Media3VodController::onGeneralEvent);
    _vodSub = connect(_deps.bridge, &MethodChannelMedia3Bridge::vodEvent, this, &Media3VodController::onVodEvent);
}

Media3VodController::~Media3VodController()
{
    // Reset first: timer callbacks and coroutines test this flag through a weak pointer before
    // they touch members after a wait.
    _alive.reset();
    stopTimers();
    disconnect(_generalSub);
    disconnect(_vodSub);
}

qint64 Media3VodController::nowMs() const
{
    return Media3Ops::nowMs(*_deps.clock);
}

// ---------------------------------------------------------------- publishing

void Media3VodController::publish(const Change& change)
{
    if (_closed)
        return;
    const Media3VodSnapshot next = _snap.copyWith(change);
    // An unchanged snapshot emits nothing, so callers can publish on every event without causing
    // repeated signals.
    if (next == _snap)
        return;
    // Tested against the next phase while `_snap` is still the old one, so listeners get the
    // emptied cue before the snapshot that leaves playback.
    if (!_quiet && !_cue.isEmpty() && clearsCue(next.phase))
        setCue(QString());
    _snap = next;
    if (!_quiet)
        emit snapshotChanged(_snap);
}

void Media3VodController::setProgress(const Media3VodProgress& progress)
{
    if (_quiet || progress == _progress)
        return;
    _progress = progress;
    emit progressChanged(_progress);
}

void Media3VodController::setCue(const QString& cue)
{
    if (_quiet || cue == _cue)
        return;
    _cue = cue;
    emit cueChanged(_cue);
}

// ------------------------------------------------------------------- queue

QCoro::Task<void> Media3VodController::enqueue(std::function<QCoro::Task<void>()> job)
{
    return _queue.run(std::move(job));
}

// ------------------------------------------------------------------- state

void Media3VodController::stopTimers()
{
    Media3Ops::cancelEach({&_watchdog, &_retryTimer, &_seekTimer});
    _cover.cancel();
    _pendingSeek.reset();
}

// Clears what belongs to one native open. Both begin() and nativeOpen() run it, so automatic
// reopens are covered too. `_step` and `_failures` are left alone: clearing them here would give a
// failing title a new retry budget at each reopen.
void Media3VodController::resetPlayback()
{
    _watch = {};
    _cover.cancel();
    if (_seekTimer)
        _seekTimer->cancel();
    _pendingSeek.reset();
    _seekPending = false;
    _seekIssuedAt.reset();
    _seekAllowanceFrom.reset();
    _seekSawBuffering = false;
    _errorExtra.reset();
    _play.reset();
    _err.reset();
    _statsAhead.reset();
}

// Starts the retry ladder over. begin() calls it for an open, a retry or a return from suspension,
// while reopens from the retry timer bypass it, so `_failures` and `_step` can grow until the
// policy gives up.
void Media3VodController::resetRecovery()
{
    _step = 0;
    _failures = 0;
    _attempts = 0;
    _rangeGuardReopens = 0;
    _err.clearErrorCounts();
    _failing = false;
    if (_retryTimer)
        _retryTimer->cancel();
    _fallbackFired = false;
    _offers.clear();
}

bool Media3VodController::uhd() const
{
    return (_request && _request->uhd) || _play.uhdSeen();
}

// -------------------------------------------------------------------- open

QCoro::Task<void> Media3VodController::open(Media3VodRequest request)
{
    if (_disposed)
        co_return;
    // Opening the same title again keeps the user's track picks and `_playedBefore`. Another title
    // drops them, so an audio pick doesn't carry over to a different film.
    if (!_request || !Media3Ops::sameTitle(_request->channel, request.channel)) {
        _play.resetTitle();
        _err.resetTitle();
        _videoMime.reset();
        _playedBefore = false;
        _userAudio.reset();
        _userSubtitle.reset();
    }
    _resume = std::make_unique<VodResumeSession>();
    // Makes openJob() read the stored position for this open. retry() and resume() don't come
    // through here; they go on with the position already given to rearm().
    _storedReadDone = false;
    _rangeState = Media3VodRangeState::unknown;
    _seen206 = false;
    _rangeSuspicion = false;
    _acceptRanges.clear();
    _duration = -1;
    _lastPosition = 0;
    // Starting with true doesn't enable seeking yet: `_duration` is -1, and canSeek() wants a
    // positive duration as well.
    _seekable = true;
    _notSeekable = false;
    _resumeSkippedShown = false;
    Change c;
    c.clearResumedFrom = true;
    c.resumeSkipped = false;
    c.completed = false;
    c.playWhenReady = true;
    publish(c);
    setProgress({});
    _request = std::move(request);
    auto task = begin(false);
    co_await task;
}

QCoro::Task<void> Media3VodController::begin(bool startPaused)
{
    // Both numbers move before the new job is queued, so older jobs fail their current(gen) test
    // and late events of the previous open no longer match.
    const int gen = ++_gen;
    _suspended = false;
    ++_openId;
    resetRecovery();
    resetPlayback();
    _opened = false;
    if (_watchdog)
        _watchdog->cancel();
    Change c;
    c.phase = _session ? Media3Phase::opening : Media3Phase::creating;
    c.firstFrame = false;
    c.buffering = false;
    c.playing = false;
    c.completed = false;
    c.playWhenReady = !startPaused;
    c.clearFailure = true;
    c.clearVideoSize = true;
    c.clearDecoder = true;
    c.clearTracks = true;
    c.audioMissing = false;
    c.coverFailsafeFired = false;
    c.attempt = 0;
    c.clearFallback = true;
    publish(c);
    refreshSeek();
    return enqueue([this, gen]() { return openJob(gen); });
}

QCoro::Task<void> Media3VodController::openJob(int gen)
{
    // The controller may be destroyed during a co_await. The weak flag therefore has to be tested
    // before current(), which would otherwise read members of a dead object.
    std::weak_ptr<bool> alive = _alive;
    if (!current(gen) || !_request)
        co_return;
    // Done once per open(). On a retry `_resume` already holds the newer position, which a second
    // read could replace with the older stored one.
    if (!_storedReadDone) {
        auto read = readStored(gen);
        co_await read;
        if (alive.expired() || !current(gen))
            co_return;
    }
    // The wait is bounded and its result ignored, so slow settings delay the open but don't block
    // it. For audio, autoAudio() can wait once more after the tracks are known.
    auto subs = settlePrefs(_deps.prefs.subtitlesLoaded, kPrefsSettleMs);
    co_await subs;
    if (alive.expired() || !current(gen))
        co_return;
    auto audio = settlePrefs(_deps.prefs.audioLoaded, kPrefsSettleMs);
    co_await audio;
    if (alive.expired() || !current(gen))
        co_return;
    // The buffer tuning is chosen from the UHD flag and handed over when the session is created,
    // so a session made for the other picture class is dropped and built anew.
    if (_session && _sessionUhd != _request->uhd) {
        auto drop = disposeSessionJob();
        co_await drop;
        if (alive.expired() || !current(gen))
            co_return;
    }
    if (!_session) {
        auto create = createSession(gen);
        const bool ok = co_await create;
        if (alive.expired() || !ok)
            co_return;
    }
    auto openTask = nativeOpen(gen);
    co_await openTask;
}

QCoro::Task<bool> Media3VodController::settlePrefs(std::function<bool()> ready, int boundMs)
{
    PlayerTimers* timers = _deps.timers;
    constexpr int kPollMs = 50;
    // Polls in steps of 50 ms and shortens the last nap: a bound of 120 sleeps 50, 50 and 20, then
    // asks once more before giving up. An unset `ready` counts as loaded. No member is read after
    // a nap, so the controller may go away meanwhile.
    for (int waited = 0;; waited += kPollMs) {
        if (!ready || ready())
            co_return true;
        if (waited >= boundMs)
            co_return false;
        auto nap = timers->sleep(std::min(kPollMs, boundMs - waited));
        co_await nap;
    }
}

QCoro::Task<void> Media3VodController::readStored(int gen)
{
    std::weak_ptr<bool> alive = _alive;
    const QString id = _request->storageId();
    auto store = _deps.store;
    std::optional<qint64> position;
    std::optional<qint64> duration;
    bool ok = true;
    try {
        auto p = EngineOpTrace::runOn<std::optional<qint64>>(
            *_deps.timers, [store, id]() { return store->position(id); }, kStoredReadBoundMs);
        position = co_await p;
        auto d = EngineOpTrace::runOn<std::optional<qint64>>(
            *_deps.timers, [store, id]() { return store->duration(id); }, kStoredReadBoundMs);
        duration = co_await d;
    } catch (...) {
        ok = false;
    }
    if (alive.expired() || !current(gen) || !_resume)
        co_return;
    // Set even when the read failed, because progressTick() does nothing until this is true.
    _storedReadDone = true;
    if (!ok) {
        qInfo().noquote() << "[Media3] stored position unreadable, no resume";
        _resume->markLoadFailed();
        co_return;
    }
    const VodStored stored = _resume->loadStored(position, duration);
    if (stored.finished)
        finishInBackground();
}

QCoro::Task<bool> Media3VodController::createSession(int gen)
{
    std::weak_ptr<bool> alive = _alive;
    // Copied before the wait, because `_sessionUhd` must describe the tuning that was really sent,
    // whatever `_request` holds afterwards.
    const bool titleUhd = _request->uhd;
    Media3VodTuning tuning = Media3VodTuning::forTitle(_tier, _memMb, titleUhd);
    if (const auto memo = _deps.prefs.audioLookup(AudioTitleKey::of(_request->channel.name, _request->channel.type))) {
        const QStringList aliases = SubtitleLanguages::aliases(memo->language);
        if (!aliases.isEmpty())
            tuning = tuning.withAudio(aliases);
    }
    const QString subtitleLanguage = _deps.prefs.subtitleLanguage();
    // Low-tier devices get no subtitle preference at creation. Their choice waits for the track
    // list, when sizeGate() can judge the picture.
    if (!subtitleLanguage.isEmpty() && !_lowTier) {
        const QStringList aliases = SubtitleLanguages::aliases(subtitleLanguage);
        if (!aliases.isEmpty())
            tuning = tuning.withSubtitles(aliases);
    }
    auto task = Media3Ops::createFor(_deps.bridge, *_deps.timers, tuning.toCreateArgs(), kCreateBoundMs,
                                     [this, alive] { return alive.expired() || _disposed; });
    const Media3Ops::OwnedCreate made = co_await task;
    if (made.created) {
        _session = made.created->sessionId;
        _sessionUhd = titleUhd;
        Change c;
        c.textureId = made.created->textureId;
        publish(c);
        co_return true;
    }
    if (made.fault)
        onFault(*made.fault, gen);
    co_return false;
}

QCoro::Task<void> Media3VodController::nativeOpen(int gen)
{
    std::weak_ptr<bool> alive = _alive;
    if (!current(gen) || !_session || !_request || !_resume)
        co_return;
    const Media3Attempt attempt = Media3VodUrlPolicy::attemptFor(_request->channel.streamUrl);
    // Each native open gets its own id, so events left over from the stream before it don't count
    // for this one. reopenJob() arrives here without begin(), which makes this step necessary.
    const int oid = ++_openId;
    // Ends the state set by failAttempt() or rangeGuardReopen(), so that events are acted on
    // again.
    _failing = false;
    resetPlayback();
    // The track list of this open gets its own automatic choice. The user's picks in `_userAudio`
    // and `_userSubtitle` stay and are handed to the chooser again.
    _audioApplied = false;
    _audioStaleRetried = false;
    _audioWaiting = false;
    _audioWaited = false;
    _subsApplied = false;
    _subsWaitForSize = false;
    _subsStaleRetried = false;
    setCue(QString());
    _opened = false;
    const qint64 now = nowMs();
    _openStartedAt = now;

    const Media3VodResumeStart how =
        Media3VodRangePolicy::resumeStart(_seen206 ? std::optional<int>(206) : std::nullopt, _playedBefore, _rangeState);
    // With atPosition the resume point can go into the open call itself. Otherwise the stream
    // starts at 0 and progressTick() can still send the seek that the resume session asks for.
    const std::optional<qint64> start = _resume->beginOpen(how == Media3VodResumeStart::atPosition, now);
    Change c;
    if (how == Media3VodResumeStart::fromZero && _resume->resumeTarget()) {
        _resume->skipResume();
        c.resumeSkipped = true;
    }
    c.openId = oid;
    // An automatic reopen keeps showing reconnecting, so listeners don't see it as a first open.
    c.phase = _snap.phase == Media3Phase::reconnecting ? Media3Phase::reconnecting : Media3Phase::opening;
    c.firstFrame = false;
    c.buffering = false;
    c.playing = false;
    c.coverFailsafeFired = false;
    publish(c);

    Media3VodOpenArgs args;
    args.open = Media3Ops::openArgs(*_session, oid, attempt, _snap.muted);
    args.startPositionMs = start.value_or(0);
    args.playWhenReady = _snap.playWhenReady;
    args.loadRetry = kLoadRetry;
    qInfo().noquote() << "[Media3] VOD open" << urlForLog(attempt.url) << attempt.mediaType << "start" << args.startPositionMs << "oid" << oid;

    MethodChannelMedia3Bridge* bridge = _deps.bridge;
    auto task = Media3Ops::boundedCall(*_deps.timers, [bridge, args]() { return asBool(bridge->openVod(args)); }, kOpenBoundMs);
    const Media3Ops::CallEnd end = co_await task;
    const std::exception_ptr error = end.error;
    if (alive.expired() || _disposed)
        co_return;
    if (!error) {
        // suspend() or a newer begin() may have moved the numbers while the call ran. Marking an
        // outdated open as opened would let seek and play jobs through and start the watchdog for
        // the wrong stream.
        if (current(gen) && oid == _openId) {
            _opened = true;
            startWatchdog();
        }
        co_return;
    }
    onFault(Media3Ops::faultOf(error, QStringLiteral("open"), _step), gen);
}

// A missing engine is acted on whatever the generation; any other fault
// only while its open is current.
void Media3VodController::onFault(const Media3Ops::Fault& fault, int gen)
{
    if (fault.unavailable) {
        markUnavailable(*fault.unavailable);
        return;
    }
    if (!current(gen))
        return;
    qWarning().noquote() << "[Media3] VOD engine" << _engineId << fault.failure.reason << fault.failure.codeName;
    failTerminally(fault.failure);
}

QCoro::Task<void> Media3VodController::reopenJob(int gen)
{
    std::weak_ptr<bool> alive = _alive;
    if (!current(gen) || !_request || !_session)
        co_return;
    auto stop = stopJob(_session);
    co_await stop;
    if (alive.expired() || !current(gen))
        co_return;
    auto openTask = nativeOpen(gen);
    co_await openTask;
}

QCoro::Task<void> Media3VodController::stopJob(std::optional<int> sessionId)
{
    // The id was captured when the job was queued. If the session has been replaced since, the
    // stop is skipped so that it doesn't hit the new one.
    if (_disposed || !sessionId || _session != sessionId)
        co_return;
    auto task = Media3Ops::quietStop(_deps.bridge, *_deps.timers, *sessionId, kStopBoundMs);
    co_await task;
}

QCoro::Task<void> Media3VodController::disposeSessionJob()
{
    if (_disposed || !_session)
        co_return;
    const int sid = *_session;
    // Forgotten before the native dispose is requested, so jobs and events arriving during the
    // wait find no session. The texture also leaves the snapshot before it is released.
    _session.reset();
    ++_openId;
    Change c;
    c.clearTexture = true;
    c.clearVideoSize = true;
    publish(c);
    auto task = Media3Ops::quietDispose(_deps.bridge, *_deps.timers, sid, kDisposeBoundMs);
    co_await task;
}

// ---------------------------------------------------------------- commands

QCoro::Task<void> Media3VodController::play()
{
    if (_disposed)
        co_return;
    if (_session) {
        // Time spent paused before the first picture would otherwise count as a slow open, so the
        // watchdog's no-first-frame clock starts over.
        if (!_snap.firstFrame)
            _openStartedAt = nowMs();
        Change c;
        c.playWhenReady = true;
        publish(c);
        const int gen = _gen;
        auto task = enqueue([this, gen]() { return playPauseJob(gen, true); });
        co_await task;
    } else if (_request && !_suspended && !_snap.completed) {
        // Without a session the wish is just kept in the snapshot; nativeOpen() reads
        // playWhenReady from there.
        Change c;
        c.playWhenReady = true;
        publish(c);
    }
}

QCoro::Task<void> Media3VodController::pause()
{
    if (_disposed)
        co_return;
    if (_session) {
        Change c;
        c.playWhenReady = false;
        publish(c);
        const int gen = _gen;
        auto task = enqueue([this, gen]() { return playPauseJob(gen, false); });
        co_await task;
    } else if (_request && !_suspended && !_snap.completed) {
        Change c;
        c.playWhenReady = false;
        publish(c);
    }
}

QCoro::Task<void> Media3VodController::togglePlayPause()
{
    // Tested first because playWhenReady usually stays true at the end of a title, which would
    // pick pause instead of replay.
    if (_snap.completed) {
        auto task = replay();
        co_await task;
    } else if (_snap.playWhenReady) {
        auto task = pause();
        co_await task;
    } else {
        auto task = play();
        co_await task;
    }
}

QCoro::Task<void> Media3VodController::playPauseJob(int gen, bool play)
{
    // Without an opened stream there is nothing to act on, and the snapshot already carries the
    // wish to the next nativeOpen().
    if (!_opened || !current(gen) || !_session)
        co_return;
    MethodChannelMedia3Bridge* bridge = _deps.bridge;
    const int sid = *_session;
    auto task = EngineOpTrace::runOn<bool>(
        *_deps.timers, [bridge, sid, play]() { return asBool(play ? bridge->play(sid) : bridge->pause(sid)); }, kPlayPauseBoundMs);
    auto guarded = swallow(std::move(task));
    co_await guarded;
}

QCoro::Task<void> Media3VodController::setMuted(bool muted)
{
    if (_disposed)
        co_return;
    Change c;
    c.muted = muted;
    publish(c);
    // The flag is published before this test, so muting without a session still takes effect:
    // nativeOpen() passes it to openArgs.
    if (!_session)
        co_return;
    auto task = enqueue([this, muted]() { return volumeJob(muted); });
    co_await task;
}

QCoro::Task<void> Media3VodController::volumeJob(bool muted)
{
    if (_disposed || !_session)
        co_return;
    auto task = Media3Ops::quietVolume(_deps.bridge, *_deps.timers, *_session, muted, kVolumeBoundMs);
    co_await task;
}

QCoro::Task<void> Media3VodController::suspend()
{
    if (_disposed || _suspended)
        co_return;
    if (_resume) {
        // QCoro tasks start running at once, so flush() takes its verdict and position here
        // although it isn't awaited. It and rearm() both read the effective position before the
        // state below is cleared.
        flush();
        _resume->rearm(effectivePositionMs());
    }
    _suspended = true;
    // An open that is still waiting gives up because of the new number, and the dispose job
    // carries it as well. If resume() comes before that job runs, begin() moves `_gen` again, the
    // job does nothing and the session is reused.
    const int gen = ++_gen;
    ++_openId;
    stopTimers();
    _opened = false;
    _failing = false;
    resetPlayback();
    Change c;
    c.phase = Media3Phase::suspended;
    c.firstFrame = false;
    c.buffering = false;
    c.playing = false;
    c.coverFailsafeFired = false;
    publish(c);
    auto task = enqueue([this, gen]() { return suspendJob(gen); });
    co_await task;
}

QCoro::Task<void> Media3VodController::suspendJob(int gen)
{
    if (!current(gen))
        co_return;
    auto drop = disposeSessionJob();
    co_await drop;
}

QCoro::Task<void> Media3VodController::resume()
{
    if (!_suspended || _disposed || !_request)
        co_return;
    // The title comes back paused at the position armed in suspend(), whatever it was doing
    // before; retry() by contrast keeps the current play or pause choice.
    auto task = begin(true);
    co_await task;
}

QCoro::Task<void> Media3VodController::retry()
{
    if (_disposed || !_request || !_resume)
        co_return;
    _resume->rearm(effectivePositionMs());
    auto task = begin(!_snap.playWhenReady);
    co_await task;
}

QCoro::Task<void> Media3VodController::replay()
{
    if (_disposed || !_resume || !_request || !_session)
        co_return;
    // If the resume session agrees, the ended stream is kept and sought to 0 with a play call
    // after it. Otherwise the title goes through begin() again. Progress is set to 0 beforehand,
    // so the display needn't wait for the native answer.
    if (_resume->replayFromStart()) {
        Change c;
        c.completed = false;
        c.playWhenReady = true;
        publish(c);
        Media3VodProgress p = _progress;
        p.positionMs = 0;
        setProgress(p);
        auto task = issueSeek(0, true, QString());
        co_await task;
        co_return;
    }
    _resume->rearm(effectivePositionMs());
    auto task = begin(false);
    co_await task;
}

QCoro::Task<void> Media3VodController::dispose()
{
    std::weak_ptr<bool> alive = _alive;
    if (!_disposed) {
        // Set before the other steps, because jobs and event handlers test it and must not begin
        // new native work once the release is under way.
        _disposed = true;
        ++_gen;
        stopTimers();
        disconnect(_generalSub);
        disconnect(_vodSub);
        const std::optional<int> sid = _session;
        _session.reset();
        _opened = false;
        Change c;
        c.phase = Media3Phase::disposed;
        c.firstFrame = false;
        c.buffering = false;
        c.playing = false;
        c.clearTexture = true;
        publish(c);
        // Closed after the disposed snapshot went out, which makes that one the last. `_quiet`
        // then silences progress and cue signals too.
        _closed = true;
        _quiet = true;
        auto run = Media3Ops::releaseLast(_deps.bridge, *_deps.timers, sid, kDisposeBoundMs, _alive, [this] {
            _disposeDone = true;
            emit snapshotsClosed();
        });
        co_await run;
        co_return;
    }
    // A repeated dispose() doesn't release again. It waits on snapshotsClosed, and `_disposeDone`
    // tells whether the first call has already ended.
    auto wait = Media3Ops::awaitDisposed(this, &Media3VodController::snapshotsClosed, alive, _disposeDone);
    co_await wait;
}

// ----------------------------------------------------------------- seeking

bool Media3VodController::canSeek() const
{
    // Range states unknown and absent still allow seeking; none and ignored turn it off.
    // `_notSeekable` records a refused seek and holds until the next open(), while `_seekable`
    // follows what the player reports.
    return _duration > 0 && _seekable && !_notSeekable && _rangeState != Media3VodRangeState::none &&
           _rangeState != Media3VodRangeState::ignored;
}

void Media3VodController::refreshSeek()
{
    Change c;
    c.canSeek = canSeek();
    c.rangeState = _rangeState;
    publish(c);
}

bool Media3VodController::actingAllowed() const
{
    return !_disposed && !_failing && !_suspended && _session && _opened && canSeek();
}

qint64 Media3VodController::effectivePositionMs() const
{
    // A target still waiting for its debounce counts as the position, so leaving right after a
    // jump resumes where the user was heading.
    return std::max<qint64>(0, _pendingSeek.value_or(_progress.positionMs));
}

bool Media3VodController::seekBy(double seconds)
{
    if (!actingAllowed())
        return false;
    // Steps add up on the waiting target: from 60000 ms, two jumps of 10 seconds give 70000 and
    // then 80000 although playback hasn't moved. With a duration of 75000 the second one is cut to
    // 75000.
    const qint64 base = _pendingSeek.value_or(_progress.positionMs);
    const qint64 target = std::clamp<qint64>(base + std::llround(seconds * 1000.0), 0, _duration);
    scheduleSeek(target);
    return true;
}

bool Media3VodController::seekToMs(qint64 ms)
{
    if (!actingAllowed())
        return false;
    scheduleSeek(std::clamp<qint64>(ms, 0, _duration));
    return true;
}

void Media3VodController::scheduleSeek(qint64 targetMs)
{
    // The target is shown at once and the native call delayed. A further request within
    // kSeekDebounceMs replaces the target and restarts the timer, so a burst of key presses ends
    // in one native seek. `_seekPending` keeps onPosition() from pulling the display back
    // meanwhile.
    _pendingSeek = targetMs;
    _seekPending = true;
    _seekScheduledAt = nowMs();
    Media3VodProgress p = _progress;
    p.positionMs = targetMs;
    setProgress(p);
    if (_seekTimer)
        _seekTimer->cancel();
    _seekTimer = Media3Ops::startWhileAlive(*_deps.timers, kSeekDebounceMs, false, _alive, [this] { onSeekDebounce(); });
}

void Media3VodController::onSeekDebounce()
{
    const std::optional<qint64> target = std::exchange(_pendingSeek, std::nullopt);
    // The stream may have failed during the debounce, so the conditions are tested again. A
    // dropped seek must clear `_seekPending`, or reported positions would be held back until it
    // expires.
    if (target && actingAllowed()) {
        _resume->onUserSeek(_duration > 0);
        issueSeek(*target, false, QString());
    } else {
        _seekPending = false;
    }
}

QCoro::Task<void> Media3VodController::issueSeek(qint64 targetMs, bool playAfter, const QString& mode)
{
    const qint64 now = nowMs();
    _seekIssuedAt = now;
    _seekAllowanceFrom = now;
    // Must be read before `_watch.state` is overwritten below. Read afterwards, it would be true
    // for nearly any seek, and a ready event from before the seek could close the seek allowance
    // early.
    _seekSawBuffering = _watch.state == Media3PlayState::buffering;
    Change c;
    c.completed = false;
    publish(c);
    // Kept for seekJob() to put back if the native call fails. The count shows it whether a real
    // state event has come in since.
    const Media3PlayState stateBefore = _watch.state;
    const int countBefore = _stateCount;
    const std::optional<qint64> bufferingBefore = _watch.bufferingSince;
    // Buffering is assumed from the moment of the seek rather than from the native event, so stall
    // time runs from here. An idle player is left idle.
    if (_watch.state != Media3PlayState::idle) {
        _watch.state = Media3PlayState::buffering;
        _watch.bufferingSince = now;
    } else {
        _watch.bufferingSince.reset();
    }
    _play.onDiscontinuity();
    const int gen = _gen;
    return enqueue([this, gen, targetMs, playAfter, mode, countBefore, stateBefore, bufferingBefore]() {
        return seekJob(gen, targetMs, playAfter, mode, countBefore, stateBefore, bufferingBefore);
    });
}

QCoro::Task<void> Media3VodController::seekJob(int gen, qint64 targetMs, bool playAfter, QString mode, int stateCount,
                                               Media3PlayState stateBefore, std::optional<qint64> bufferingBefore)
{
    std::weak_ptr<bool> alive = _alive;
    if (!_session || !current(gen) || !_opened)
        co_return;
    MethodChannelMedia3Bridge* bridge = _deps.bridge;
    const int sid = *_session;
    std::exception_ptr error;
    try {
        auto seek = EngineOpTrace::runOn<bool>(
            *_deps.timers, [bridge, sid, targetMs, mode]() { return asBool(bridge->seekTo(sid, targetMs, mode)); }, kSeekBoundMs);
        co_await seek;
        // Used by replay(). Play is sent once the seek has answered and is skipped if the seek
        // threw.
        if (playAfter && !alive.expired() && current(gen)) {
            auto go = EngineOpTrace::runOn<bool>(*_deps.timers, [bridge, sid]() { return asBool(bridge->play(sid)); }, kPlayPauseBoundMs);
            co_await go;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error || alive.expired())
        co_return;
    // The seek is withdrawn.
    _seekIssuedAt.reset();
    _seekAllowanceFrom.reset();
    _seekPending = false;
    _seekSawBuffering = false;
    // Takes back the guess made in issueSeek(), but just when no state event came since; otherwise
    // `_watch` already holds a reported state that must stay.
    if (_stateCount == stateCount && _watch.state == Media3PlayState::buffering) {
        _watch.state = stateBefore;
        _watch.bufferingSince = bufferingBefore;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Media3VodException& e) {
        if (e.code() == QLatin1String("NOT_SEEKABLE")) {
            qInfo().noquote() << "[Media3] title not seekable, seeking off";
            _notSeekable = true;
            refreshSeek();
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------- progress

void Media3VodController::finishInBackground(std::shared_ptr<OneShotWait> done)
{
    const QString id = _request ? _request->storageId() : QString();
    if (id.isEmpty()) {
        // `done` has to finish on this early way out as well, or flush() would sit until its time
        // bound.
        if (done)
            done->finish(true);
        return;
    }
    finishRun(_deps.store, id, std::move(done));
}

void Media3VodController::writeProgress(qint64 positionMs, bool force, std::shared_ptr<OneShotWait> done)
{
    const QString id = _request ? _request->storageId() : QString();
    if (id.isEmpty()) {
        if (done)
            done->finish(true);
        return;
    }
    writeRun(_deps.store, id, positionMs, _duration, force, std::move(done));
}

void Media3VodController::progressTick()
{
    // Waiting for the stored read protects the old record: an earlier tick could save a position
    // near 0 over it.
    if (!_resume || !_request || _disposed || _suspended || !_storedReadDone)
        return;
    VodProgressInput in;
    in.buffering = _watch.state == Media3PlayState::buffering;
    in.durationMs = _duration > 0 ? _duration : 0;
    in.frameShown = _snap.firstFrame || _snap.coverFailsafeFired;
    in.nowMs = nowMs();
    in.playing = _watch.playing;
    // This is the position reported by the player, not the seek target that `_progress` may be
    // showing, so a place the user has merely aimed at isn't treated as played.
    in.positionMs = std::max<qint64>(_lastPosition, 0);
    in.ready = _watch.state == Media3PlayState::ready;
    in.terminal = _failing;
    const VodTickResult r = _resume->onProgress(in);
    if (r.firstPlay)
        watchRun(_deps.store, _request->channel.watchRecordCopy());
    if (r.verdict == PersistVerdict::finish)
        finishInBackground();
    else if (r.verdict == PersistVerdict::save)
        writeProgress(in.positionMs, false);
    if (r.resumedFrom) {
        Change c;
        c.resumedFrom = std::chrono::milliseconds(*r.resumedFrom);
        c.resumeSkipped = false;
        publish(c);
    } else if (_resume->resumeTarget() && _resume->resumeAbandoned() && !_resume->userSought() && !_resumeSkippedShown) {
        // The notice goes out once per open(). A seek by the user also ends the resume, but isn't
        // reported as a skipped one.
        _resumeSkippedShown = true;
        Change c;
        c.resumeSkipped = true;
        publish(c);
    }
    if (r.seekTo && !_failing && _session && _opened)
        issueSeek(*r.seekTo, false, QStringLiteral("previousSync"));
}

QCoro::Task<void> Media3VodController::flush()
{
    if (!_resume || !_request)
        co_return;
    const PersistVerdict v = _resume->flush(_duration > 0 ? _duration : 0, nowMs(), effectivePositionMs());
    if (v == PersistVerdict::skip)
        co_return;
    auto done = std::make_shared<OneShotWait>();
    if (v == PersistVerdict::finish)
        finishInBackground(done);
    else
        writeProgress(effectivePositionMs(), true, done);
    // A store that completes without waiting has already finished `done`, since the write task
    // runs at once up to its first wait.
    if (done->finished())
        co_return;
    // The timer limits how long the caller waits, not the write, which goes on with its own
    // copies. After the wait no member is touched, so the controller may be gone by then.
    auto bound = _deps.timers->start(kFlushBoundMs, false, [done] { done->finish(false); });
    co_await *done;
    bound->cancel();
}

// ------------------------------------------------------------ event intake

void Media3VodController::onGeneralEvent(const Media3Event& e)
{
    if (_disposed || !Media3Ops::concerns(e, _session, _openId))
        return;
    const qint64 now = nowMs();
    if (const auto* s = e.as<Media3Stats>()) {
        _statsAhead = s->bufferedAheadMs;
        // While failing, these figures belong to a stream that is being given up and shouldn't
        // count in the monitor.
        if (!_failing)
            _play.onStats(s->bufferedAheadMs, s->droppedTotal, s->renderedTotal, s->tMs, s->droppedToKeyframe);
    } else if (const auto* err = e.as<Media3ErrorEvent>()) {
        onErrorEvent(*err, e.openId);
    } else if (const auto* d = e.as<Media3DecoderEvent>()) {
        if (d->kind == QLatin1String("video")) {
            Change c;
            c.videoDecoder = d->name;
            c.decoderHardware = d->hardware;
            publish(c);
            if (!_failing)
                _play.onDecoder(d->hardware, now);
        }
    } else if (const auto* v = e.as<Media3VideoSize>()) {
        onVideoSize(*v);
    } else if (e.is<Media3FirstFrame>()) {
        onFirstFrame();
    } else if (const auto* st = e.as<Media3StateEvent>()) {
        onState(*st);
    }
    // Asked after the event has been taken in, so the monitors' verdict includes it.
    if (!_failing)
        handoverCheck();
}

void Media3VodController::onVodEvent(const QVariant& raw)
{
    if (!raw.canConvert<Media3VodEvent>())
        return;
    handleVod(raw.value<Media3VodEvent>());
}

void Media3VodController::handleVod(const Media3VodEvent& e)
{
    if (_disposed || !Media3Ops::ofSession(e.sessionId, e.openId, _session, _openId))
        return;
    if (const auto* t = e.as<Media3VodTracksPtr>()) {
        onTracks(*t);
    } else if (const auto* cue = e.as<Media3VodCues>()) {
        if (!_failing)
            setCue(cue->text);
        // Subtitle text says nothing about the health of playback, so the hand-over check is
        // skipped.
        return;
    } else if (const auto* x = e.as<Media3VodErrorExtra>()) {
        // Held for the native error it belongs to. onErrorEvent() takes it out and compares the
        // open id, so it is of use only if it arrives before that error.
        _errorExtra = *x;
        _errorExtraOpenId = e.openId;
    } else if (e.is<Media3VodRangeIgnored>()) {
        if (!_failing) {
            qInfo().noquote() << "[Media3] server ignored a byte range, seeking off";
            // Needed besides `_rangeState`, because onSource() computes that state anew from the
            // headers and must still know that the server ignored a range.
            _rangeSuspicion = true;
            _rangeState = Media3VodRangeState::ignored;
            refreshSeek();
        }
    } else if (const auto* s = e.as<Media3VodSource>()) {
        onSource(*s);
    } else if (e.is<Media3VodCompleted>()) {
        onCompleted();
    } else if (const auto* d = e.as<Media3VodSeekDone>()) {
        onSeekDone(*d);
    } else if (const auto* p = e.as<Media3VodPosition>()) {
        onPosition(*p);
    } else if (const auto* t = e.as<Media3VodTimeline>()) {
        onTimeline(*t);
    }
    if (!_failing)
        handoverCheck();
}

void Media3VodController::onState(const Media3StateEvent& e)
{
    if (_failing)
        return;
    const qint64 now = nowMs();
    ++_stateCount;
    const bool buffering = _watch.take(e, _snap.firstFrame, now, _play);
    // Buffering followed by ready marks the end of a seek and closes its allowance. A ready
    // without buffering before it may still describe the time before the seek, so it doesn't
    // count.
    if (allowanceOpen(now)) {
        if (buffering) {
            _seekSawBuffering = true;
        } else if (e.state == Media3PlayState::ready && _seekSawBuffering) {
            _seekAllowanceFrom.reset();
            _seekSawBuffering = false;
        }
    }
    Change c;
    c.buffering = buffering;
    c.playing = _watch.readyPlaying();
    c.phase = Media3Ops::phaseAfterState(_snap.firstFrame, _snap.phase, buffering);
    publish(c);
    coverCheck();
    progressTick();
}

void Media3VodController::onFirstFrame()
{
    if (_failing)
        return;
    const qint64 now = nowMs();
    _play.onFirstFrame(now);
    _err.clearErrorCounts();
    _playedBefore = true;
    _cover.cancel();
    // A picture shows that the stream works, so the next failure starts at the first step again.
    // `_attempts` isn't zeroed and keeps counting reopens until begin().
    _failures = 0;
    _step = 0;
    // Loading before the first picture fell under the opening limit; the stall limit starts
    // counting now.
    if (_watch.state == Media3PlayState::buffering)
        _watch.bufferingSince = now;
    Change c;
    c.firstFrame = true;
    c.phase = Media3Phase::playing;
    c.clearFailure = true;
    c.coverFailsafeFired = false;
    publish(c);
    progressTick();
}

void Media3VodController::onVideoSize(const Media3VideoSize& v)
{
    const std::optional<QSizeF> size = Media3Ops::displaySize(v);
    if (!size)
        return;
    Change c;
    c.videoSize = size;
    c.decodedWidth = v.width;
    c.decodedHeight = v.height;
    publish(c);
    if (!_failing)
        _play.onVideoSize(v.width, v.height);
    coverCheck();
}

void Media3VodController::coverCheck()
{
    // Due when the player is ready and playing with a known picture size but no first-frame event
    // has come. After kCoverFailsafeMs the snapshot stops waiting for that event. The open id is
    // compared again because the timer may outlast its open.
    const bool due = !_snap.firstFrame && !_snap.coverFailsafeFired && _watch.readyPlaying() && _snap.videoSize;
    const int oid = _openId;
    _cover.follow(due, oid, *_deps.timers, kCoverFailsafeMs, _alive, [this, oid] {
        if (_disposed || oid != _openId || _snap.firstFrame)
            return;
        Change c;
        c.coverFailsafeFired = true;
        publish(c);
        progressTick();
    });
}

void Media3VodController::onPosition(const Media3VodPosition& e)
{
    if (_failing)
        return;
    const qint64 now = nowMs();
    if (e.durationMs >= 1 && e.durationMs != _duration) {
        _duration = e.durationMs;
        _seekable = e.seekable;
        refreshSeek();
    }
    // Takes over a play or pause decided on the native side. During a seek the report is ignored,
    // since it may predate the play call sent with that seek.
    if (e.playWhenReady != _snap.playWhenReady && !seekInFlight(now)) {
        Change c;
        c.playWhenReady = e.playWhenReady;
        publish(c);
    }
    // A limit in case the seek's answer doesn't come; without it the shown position would stay at
    // the target.
    if (_seekPending && now - _seekScheduledAt >= kSeekInFlightMs)
        _seekPending = false;
    // Buffered 45000 at position 30000 gives 15000 ahead; a buffer end at or behind the position
    // gives 0.
    const qint64 ahead = e.bufferedMs - e.positionMs >= 1 ? e.bufferedMs - e.positionMs : 0;
    Media3VodProgress p = _progress;
    if (_duration > 0)
        p.durationMs = _duration;
    p.aheadMs = ahead;
    // Duration and buffer are still shown, but the reported position may be the place before the
    // jump. Returning here keeps it off the display and away from progressTick(), which could save
    // it.
    if (_seekPending) {
        setProgress(p);
        return;
    }
    _lastPosition = e.positionMs;
    p.positionMs = e.positionMs;
    setProgress(p);
    progressTick();
}

void Media3VodController::onTimeline(const Media3VodTimeline& e)
{
    if (_failing)
        return;
    if (e.durationMs > 0) {
        _duration = e.durationMs;
        Media3VodProgress p = _progress;
        p.durationMs = _duration;
        setProgress(p);
    }
    _seekable = e.seekable;
    refreshSeek();
    progressTick();
}

void Media3VodController::onSource(const Media3VodSource& e)
{
    if (_failing)
        return;
    _acceptRanges = e.acceptRanges;
    // Remembered until the next open(). One 206 answer shows that the server can serve ranges, so
    // failAttempt() no longer puts a timeout down to ignored ranges.
    if (e.status == 206)
        _seen206 = true;
    _rangeState = Media3VodRangePolicy::stateOf(_acceptRanges, _rangeSuspicion);
    // The resume point can't be reached without ranges, so a target that hasn't been issued yet is
    // given up now and reported as skipped.
    if (_resume && _resume->resumeTarget() && !_resume->resumeIssued() &&
        (_rangeState == Media3VodRangeState::none || _rangeState == Media3VodRangeState::ignored)) {
        _resume->skipResume();
        Change c;
        c.resumeSkipped = true;
        publish(c);
    }
    refreshSeek();
}

void Media3VodController::onSeekDone(const Media3VodSeekDone& e)
{
    if (_failing)
        return;
    _seekIssuedAt.reset();
    // If a newer target is already waiting for its debounce, the display and `_seekPending` belong
    // to that seek; showing this one's end would make the position jump back for a moment.
    if (!_pendingSeek) {
        _seekPending = false;
        Media3VodProgress p = _progress;
        p.positionMs = e.toMs;
        setProgress(p);
    }
    _lastPosition = e.toMs;
    _play.onDiscontinuity();
    if (_watch.state == Media3PlayState::buffering)
        _watch.bufferingSince = nowMs();
    else
        _watch.bufferingSince.reset();
}

void Media3VodController::onCompleted()
{
    if (_failing || _snap.completed)
        return;
    if (_resume && _resume->onCompleted(_duration > 0 ? _duration : 0, effectivePositionMs()))
        finishInBackground();
    // An ended stream isn't stalled. With the time left set, the watchdog would later report a
    // bufferStall. The session stays open, so replay() can use it.
    _watch.bufferingSince.reset();
    Change c;
    c.completed = true;
    c.buffering = false;
    c.playing = false;
    publish(c);
}

// ------------------------------------------------------------------ tracks

void Media3VodController::onTracks(const Media3VodTracksPtr& tracks)
{
    if (_failing || !tracks)
        return;
    const Media3VodVideoTrack* video = videoTrackOf(tracks.get());
    if (video && !video->mime.isEmpty())
        _videoMime = video->mime;
    Change c;
    c.tracks = tracks;
    c.audioMissing = tracks->audioMissing;
    // Published before the automatic choices, because autoSubtitles() and autoAudio() read the
    // tracks from `_snap`.
    publish(c);
    const qint64 now = nowMs();
    _play.onTracks(tracks->audioMissing, !tracks->video.isEmpty(), video ? video->height : 0, now, video ? video->width : 0,
                   video ? video->frameRate : 0.0);
    if (video && video->hwCapable == false)
        _play.onDecoder(false, now);
    autoSubtitles();
    autoAudio();
}

void Media3VodController::autoAudio()
{
    const Media3VodTracksPtr tracks = _snap.tracks;
    if (_audioApplied || !tracks || tracks->audio.size() < 2 || !_session)
        return;
    if (!_deps.prefs.audioLoaded()) {
        // One waiter is started per open and comes back here when the settings are loaded. Until
        // then later track events simply return.
        if (!_audioWaited) {
            _audioWaited = true;
            _audioWaiting = true;
            waitAudioPrefs(_gen);
        }
        return;
    }
    if (_audioWaiting)
        return;
    // Set before the chooser is asked, so this open gets one automatic pick whatever the answer,
    // and a track event following the switch doesn't set off another.
    _audioApplied = true;
    const std::optional<QString> key = _request ? AudioTitleKey::of(_request->channel.name, _request->channel.type) : std::nullopt;
    const AudioDecision choice = _deps.chooser->audioAfterTracks(*tracks, _deps.prefs.audioLookup(key), _userAudio);
    const auto* select = std::get_if<AudioSelect>(&choice);
    if (!select)
        return;
    const int gen = _gen;
    const int rev = tracks->rev;
    const Media3VodAudioTrack track = select->track;
    enqueue([this, gen, track, rev]() { return audioJob(gen, track, rev, true); });
}

QCoro::Task<void> Media3VodController::waitAudioPrefs(int gen)
{
    std::weak_ptr<bool> alive = _alive;
    auto wait = settlePrefs(_deps.prefs.audioLoaded, kAudioPrefsWaitMs);
    const bool loaded = co_await wait;
    if (alive.expired())
        co_return;
    _audioWaiting = false;
    if (!current(gen))
        co_return;
    if (!loaded) {
        // Still loading: no automatic audio choice in this open.
        _audioApplied = true;
        co_return;
    }
    if (_snap.tracks)
        autoAudio();
}

QCoro::Task<void> Media3VodController::audioJob(int gen, Media3VodAudioTrack track, int rev, bool automatic)
{
    std::weak_ptr<bool> alive = _alive;
    if (!_session || !current(gen))
        co_return;
    MethodChannelMedia3Bridge* bridge = _deps.bridge;
    const int sid = *_session;
    try {
        auto task = EngineOpTrace::runOn<bool>(
            *_deps.timers, [bridge, sid, track, rev]() { return asBool(bridge->selectAudioTrack(sid, track.group, track.index, rev)); },
            kTrackBoundMs);
        co_await task;
    } catch (const Media3VodException& e) {
        if (alive.expired() || !automatic || !e.isStale() || _audioStaleRetried || !current(gen))
            co_return;
        // Stale means the track list has changed since the choice. One retry is allowed per open:
        // if a newer list is already here it runs now, otherwise the cleared flag lets the next
        // tracks event do it.
        _audioStaleRetried = true;
        _audioApplied = false;
        if (_snap.tracks && _snap.tracks->rev != rev)
            autoAudio();
    } catch (...) {
    }
}

Media3VodController::SizeGate Media3VodController::sizeGate() const
{
    // Limits automatic subtitles by picture size on low-tier devices. For a title not flagged UHD,
    // 1920x1080 is allowed, 3840x1600 is refused for its width, and a track without a size gives
    // unknown, which a later track event can settle.
    if (!_lowTier)
        return SizeGate::allow;
    if (_request && _request->uhd)
        return SizeGate::refuse;
    const Media3VodVideoTrack* video = videoTrackOf(_snap.tracks.get());
    if (!video || video->width <= 0 || video->height <= 0)
        return SizeGate::unknown;
    if (video->height >= 2160 || video->width >= 3840)
        return SizeGate::refuse;
    return SizeGate::allow;
}

void Media3VodController::autoSubtitles()
{
    const Media3VodTracksPtr tracks = _snap.tracks;
    if (!tracks || tracks->text.isEmpty())
        return;
    if (_subsApplied) {
        subtitleSizeRetry();
        return;
    }
    _subsApplied = true;
    if (!_session)
        return;
    const SizeGate gate = sizeGate();
    const QString language = _deps.prefs.subtitleLanguage();
    const SubtitleDecision choice = _deps.chooser->subtitleAfterTracks(*tracks, gate == SizeGate::allow, _userSubtitle, language);
    const int gen = _gen;
    const int rev = tracks->rev;
    if (std::holds_alternative<SubtitleKeep>(choice)) {
        // The chooser was told no merely because the size isn't known yet. The flag lets
        // subtitleSizeRetry() ask again once it is.
        if (gate == SizeGate::unknown && !language.isEmpty())
            _subsWaitForSize = true;
    } else if (std::holds_alternative<SubtitleDisable>(choice)) {
        enqueue([this, gen, rev]() { return textJob(gen, std::nullopt, rev, true); });
    } else if (const auto* select = std::get_if<SubtitleSelect>(&choice)) {
        const Media3VodTextTrack track = select->track;
        enqueue([this, gen, track, rev]() { return textJob(gen, track, rev, true); });
    }
}

void Media3VodController::subtitleSizeRetry()
{
    if (!_subsWaitForSize || sizeGate() == SizeGate::unknown)
        return;
    _subsWaitForSize = false;
    // A pick by the user, or a subtitle track that is selected by now, outranks the postponed
    // automatic choice.
    if (!_userSubtitle && _snap.tracks && !_snap.tracks->selectedText()) {
        _subsApplied = false;
        autoSubtitles();
    }
}

QCoro::Task<void> Media3VodController::textJob(int gen, std::optional<Media3VodTextTrack> track, int rev, bool automatic)
{
    std::weak_ptr<bool> alive = _alive;
    if (!_session || !current(gen))
        co_return;
    MethodChannelMedia3Bridge* bridge = _deps.bridge;
    const int sid = *_session;
    // Turning text off sends no list revision, and its errors are swallowed rather than retried.
    if (!track) {
        auto off = EngineOpTrace::runOn<bool>(*_deps.timers, [bridge, sid]() { return asBool(bridge->setTextEnabled(sid)); }, kTrackBoundMs);
        auto guarded = swallow(std::move(off));
        co_await guarded;
        co_return;
    }
    const Media3VodTextTrack t = *track;
    try {
        auto task = EngineOpTrace::runOn<bool>(
            *_deps.timers, [bridge, sid, t, rev]() { return asBool(bridge->selectTextTrack(sid, t.group, t.index, rev)); }, kTrackBoundMs);
        co_await task;
    } catch (const Media3VodException& e) {
        if (alive.expired() || !automatic || !e.isStale() || _subsStaleRetried || !current(gen))
            co_return;
        _subsStaleRetried = true;
        _subsApplied = false;
        if (_snap.tracks && _snap.tracks->rev != rev)
            autoSubtitles();
    } catch (...) {
    }
}

QCoro::Task<void> Media3VodController::selectAudio(Media3VodAudioTrack track)
{
    if (_disposed || !_session || !_snap.tracks)
        co_return;
    // A commentary track gets an empty language, so it is played now but not remembered for the
    // title.
    const QString language = AudioLanguages::isCommentary(track.label) ? QString() : AudioLanguages::of(track.label, track.language);
    const QString labelKey = AudioLanguages::labelKey(track.label);
    _userAudio = AudioPick{track.id, language, labelKey};
    if (!language.isEmpty() && _deps.chooser->pickChangesSelection(_snap.tracks.get(), track)) {
        const std::optional<QString> key = _request ? AudioTitleKey::of(_request->channel.name, _request->channel.type) : std::nullopt;
        _deps.prefs.audioRemember(key, language, labelKey);
    }
    const int gen = _gen;
    const int rev = _snap.tracks->rev;
    auto task = enqueue([this, gen, track, rev]() { return audioJob(gen, track, rev, false); });
    co_await task;
}

QCoro::Task<void> Media3VodController::selectText(std::optional<Media3VodTextTrack> track)
{
    if (_disposed)
        co_return;
    // Stored even without a session, so the next automatic choice can follow it.
    if (track)
        _userSubtitle = SubtitlePick{false, track->id, SubtitleLanguages::canonical(track->language)};
    else
        _userSubtitle = SubtitlePick::offPick();
    if (!track)
        setCue(QString());
    if (!_session || !_snap.tracks)
        co_return;
    const int gen = _gen;
    const int rev = _snap.tracks->rev;
    auto task = enqueue([this, gen, track, rev]() { return textJob(gen, track, rev, false); });
    co_await task;
}

// ---------------------------------------------------------------- recovery

void Media3VodController::startWatchdog()
{
    if (_watchdog)
        _watchdog->cancel();
    _watchdog = Media3Ops::startWhileAlive(*_deps.timers, kWatchdogMs, true, _alive, [this] { onWatchdog(); });
}

void Media3VodController::onWatchdog()
{
    if (_disposed || _failing || !_opened || _suspended || !_request || !_resume)
        return;
    const qint64 now = nowMs();
    // The monitor is updated and the hand-over tried before the limits below, so a hand-over comes
    // ahead of another reopen of the same stream.
    _play.tick(now, _statsAhead, _snap.coverFailsafeFired, _resume->startPending());
    if (handoverCheck())
        return;
    if (_seekPending && now - _seekScheduledAt >= kSeekInFlightMs)
        _seekPending = false;
    // A player that is ready but paused isn't late, so the missing picture isn't counted as a
    // failure.
    const bool readyPaused = _watch.state == Media3PlayState::ready && !_watch.playing;
    if (!_snap.firstFrame && !_snap.coverFailsafeFired && !readyPaused &&
        now - _openStartedAt >= Media3VodRecoveryPolicy::noFirstFrame(_resume->startPending(), uhd())) {
        failAttempt(Media3VodFailureKind::noFirstFrame, std::nullopt, std::nullopt);
        return;
    }
    if (_snap.firstFrame && _watch.bufferingSince &&
        now - *_watch.bufferingSince >= ResumePolicy::bufferStallLimitMs(_resume->startPending() || allowanceOpen(now)))
        failAttempt(Media3VodFailureKind::bufferStall, std::nullopt, std::nullopt);
}

void Media3VodController::onErrorEvent(const Media3ErrorEvent& e, int openId)
{
    // Taken out even when the error is then ignored, so that it can't be attached to a later one.
    const std::optional<Media3VodErrorExtra> extra = std::exchange(_errorExtra, std::nullopt);
    if (_failing)
        return;
    qWarning().noquote() << "[Media3] VOD native error" << e.code << e.codeName << Media3ErrorCategoryWire::wire(e.category)
                         << (e.httpStatus ? QString::number(*e.httpStatus) : QStringLiteral("-"));
    const qint64 position = extra && _errorExtraOpenId == openId ? extra->positionMs : effectivePositionMs();
    // Allowed once per begin(). If the guard trips again, the error takes the normal failure path
    // with its counting and delays.
    if (extra && extra->rangeGuard() && _rangeGuardReopens == 0) {
        rangeGuardReopen(position);
        return;
    }
    failAttempt(Media3VodFailureKind::nativeError, e, position);
}

void Media3VodController::rangeGuardReopen(qint64 positionMs)
{
    qInfo().noquote() << "[Media3] range guard tripped, reopening from the start without seeking";
    ++_rangeGuardReopens;
    _rangeSuspicion = true;
    _rangeState = Media3VodRangeState::ignored;
    // Mutes events of the old stream until nativeOpen() clears the flag. Neither `_failures` nor
    // `_attempts` goes up here, and the reopen is queued without a delay.
    _failing = true;
    stopTimers();
    _opened = false;
    _resume->rearm(positionMs);
    refreshSeek();
    Change c;
    c.phase = Media3Phase::reconnecting;
    c.firstFrame = false;
    c.buffering = false;
    c.playing = false;
    c.coverFailsafeFired = false;
    publish(c);
    const int gen = _gen;
    enqueue([this, gen]() { return reopenJob(gen); });
}

void Media3VodController::failAttempt(Media3VodFailureKind kind, const std::optional<Media3ErrorEvent>& error,
                                      std::optional<qint64> positionMs)
{
    if (_disposed || _failing || _suspended || !_request || !_resume)
        return;
    const qint64 now = nowMs();
    // A timeout while a start position or a seek is outstanding, with no 206 seen, is put down to
    // the server ignoring ranges. Seeking goes off and the next open takes the new range state
    // into account. Native errors are left out because they bring their own category.
    if (kind != Media3VodFailureKind::nativeError && (_resume->startPending() || allowanceOpen(now)) && !_seen206 &&
        (_rangeState == Media3VodRangeState::unknown || _rangeState == Media3VodRangeState::absent)) {
        _rangeSuspicion = true;
        _rangeState = Media3VodRangeState::ignored;
        refreshSeek();
    }
    _failing = true;
    stopTimers();
    _opened = false;
    ++_failures;
    // stopTimers() has just dropped the pending target, but scheduleSeek() also wrote it to
    // `_progress`, so the reopen still heads for the place the user asked for.
    const qint64 position = positionMs.value_or(effectivePositionMs());
    std::optional<Media3ErrorCategory> category;
    std::optional<int> count;
    std::optional<int> status;
    std::optional<QString> wire;
    if (error) {
        wire = Media3ErrorCategoryWire::wire(error->category);
        // Recorded before the hand-over check so that the verdict includes this error; the count
        // read afterwards goes to decide().
        _err.onError(*wire);
        if (handoverCheck())
            return;
        category = error->category;
        count = _err.errorCountOf(*wire);
        status = error->httpStatus;
    }
    const Media3Decision d = Media3VodRecoveryPolicy::decide(category, count, _failures, status, kind, _step);
    if (!d.giveUp) {
        _step = d.step;
        ++_attempts;
        _resume->rearm(position);
        Change c;
        c.phase = Media3Phase::reconnecting;
        c.attempt = _attempts;
        c.firstFrame = false;
        c.buffering = false;
        c.playing = false;
        c.coverFailsafeFired = false;
        publish(c);
        qInfo().noquote() << "[Media3] VOD reopen" << _attempts << "in" << d.delayMs << "ms:" << d.reason;
        const int gen = _gen;
        // The generation is compared when the timer fires and again in reopenJob(), since a
        // suspend or a new open may come at either point. The session itself is kept; just the
        // stream is stopped and opened again.
        _retryTimer = Media3Ops::startWhileAlive(*_deps.timers, d.delayMs, false, _alive, [this, gen] {
            if (_disposed || gen != _gen)
                return;
            enqueue([this, gen]() { return reopenJob(gen); });
        });
        return;
    }
    // When the policy names a hand-off reason, the title is offered to the other player first. The
    // error phase is published if that offer isn't taken.
    if (Media3VodHandoffPolicy::reasonFor(category, d)) {
        _err.onMaxFailures(wire);
        if (handoverCheck())
            return;
    }
    if (_disposed)
        return;
    Change c;
    c.phase = Media3Phase::error;
    c.failure = Media3Ops::givenUp(error, d, _step);
    c.firstFrame = false;
    c.buffering = false;
    c.playing = false;
    publish(c);
    stopBehindCard();
}

void Media3VodController::failTerminally(const Media3Failure& failure)
{
    if (_disposed)
        return;
    stopTimers();
    _opened = false;
    _failing = true;
    // An unavailable engine isn't recorded as a bridge failure, and no hand-over is tried from
    // here; the error is published directly.
    if (failure.reason != QLatin1String("unavailable")) {
        _err.onBridgeFailure();
        if (handoverCheck())
            return;
    }
    Change c;
    c.phase = Media3Phase::error;
    c.failure = failure;
    c.firstFrame = false;
    c.buffering = false;
    c.playing = false;
    publish(c);
    stopBehindCard();
}

void Media3VodController::markUnavailable(const QString& reason)
{
    _unavailable = true;
    qWarning().noquote() << "[Media3] engine unavailable for VOD:" << media3Token(reason, 24);
    // Other reasons, and low-tier devices, don't pass the report on; they just set this
    // controller's own flag.
    if (reason == QLatin1String("missing-plugin") && !_lowTier)
        _deps.markUnavailable(reason);
    failTerminally(failureOf(Media3ErrorCategory::unknown, QStringLiteral("unavailable"), QStringLiteral("unavailable"), 0));
}

void Media3VodController::stopBehindCard()
{
    const std::optional<int> sid = _session;
    if (!sid)
        return;
    // Stops the stream but keeps the session, so retry() can open again without creating one.
    enqueue([this, sid]() { return stopJob(sid); });
}

bool Media3VodController::handoverCheck()
{
    // One accepted hand-over per begin(); resetRecovery() clears the flag.
    if (_disposed || _suspended || _fallbackFired)
        return false;
    const Media3FallbackOffers::Outcome out = _offers.offer(_err, _play, uhd(), _gate, _deps.wedged, nowMs(), _disposed);
    // The controller may be disposed by the time the offer ends. Returning true makes callers
    // leave at once without publishing anything further.
    if (out.disposed)
        return true;
    if (!out.accepted)
        return false;
    qInfo().noquote() << "[Media3] VOD hand-over to the standard player:" << out.accepted->text();
    _fallbackFired = true;
    // Keeps the watchdog and later events from reopening the stream once another player is to take
    // over. The session isn't released by this method.
    _failing = true;
    stopTimers();
    _opened = false;
    Change c;
    c.fallback = out.accepted->why;
    publish(c);
    return true;
}
