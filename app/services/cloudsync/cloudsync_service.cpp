/*
 * Timers, lifecycle changes and callers of syncIfStale or syncNow turn into wishes recorded by
 * want(), which _drain collects and runs as one pass at a time, queued tasks going first. A pass
 * makes the first upload if one is pending, pushes the queue, pulls if asked, and then succeed()
 * or fail() sets the retry timer, the pause and the published status. Nothing syncs until
 * attachAfterInit has supplied a host and the store holds a group id; _activate then switches the
 * engine on and unpair switches it off. A pass suspends between its steps, so it compares _epoch
 * afterwards to learn whether its group is still current. The scheduling state is plain members
 * without locks, so the methods have to run on one thread.
 */
#include "services/cloudsync/cloudsync_service.h"

#include "services/crash/crash_reporter.h"
#include "services/prefs.h"
#include "utils/clock.h"
#include "utils/player_timers.h"

#include <QDebug>

#include <atomic>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <exception>

using namespace std::chrono;

namespace {

// Both parameters are taken by value so that the coroutine frame keeps the function and the result
// alive while the task is suspended. An exception goes into the result for the caller that waits
// on it and does not reach the loop.
QCoro::Task<void> runTask(std::function<QCoro::Task<void>()> task, std::shared_ptr<AsyncResult<bool>> result)
{
    try {
        auto t = task();
        co_await t;
        result->complete(true);
    } catch (...) {
        result->fail(std::current_exception());
    }
}

} // namespace

// The gap is compared with "less than": a library trigger 14,999 ms after the last pull is
// declined, one at 15,000 ms is not. A gap of 0 never declines.
qint64 syncReasonGapMs(SyncReason reason)
{
    switch (reason) {
    case SyncReason::resume:
        return 20'000;
    case SyncReason::home:
        return 30'000;
    case SyncReason::library:
    case SyncReason::continueWatching:
        return 15'000;
    case SyncReason::playlistChanged:
        return 0;
    }
    return 0;
}

// Empty dependencies are replaced by the process-wide ones. _random is declared before the two
// back-offs in the class, so it is already set when they copy or call it.
CloudSyncService::CloudSyncService(CloudSyncDeps deps, QObject* parent)
    : QObject(parent),
      _deps(std::move(deps)),
      _clock(_deps.clock ? _deps.clock : &Clock::instance()),
      _timers(_deps.timers ? _deps.timers : &PlayerTimers::real()),
      _random(_deps.random ? _deps.random : [] { return QRandomGenerator::global()->generateDouble(); }),
      _backoff(_random),
      _slowBackoff(_random)
{
}

CloudSyncService::~CloudSyncService()
{
    _unhookObserver();
    _cancelTimers();
}

namespace {
std::atomic<CloudSyncService*> g_installedEngine{nullptr};
}

CloudSyncService& CloudSyncService::instance()
{
    if (CloudSyncService* installed = g_installedEngine.load())
        return *installed;
    // Created on first use and never deleted, so the default engine's destructor does not run at
    // exit.
    static CloudSyncService* engine = new CloudSyncService();
    return *engine;
}

// Ownership stays with the caller. instance() hands out this raw pointer, so install null or
// another engine before deleting this one.
void CloudSyncService::installInstance(CloudSyncService* engine) { g_installedEngine.store(engine); }

qint64 CloudSyncService::now() const { return _clock->nowMs(); }

// ---------------------------------------------------------------- timers

std::shared_ptr<PlayerTimer> CloudSyncService::arm(qint64 ms, void (CloudSyncService::*fire)(), qint64* armedAt,
                                                  bool periodic)
{
    *armedAt = ms;
    // The timer may outlive the engine, so the callback holds a guarded pointer and does nothing
    // once the engine is gone. A negative delay starts at 0, while *armedAt keeps the value that
    // was asked for.
    QPointer<CloudSyncService> self(this);
    return _timers->start(int(std::max<qint64>(ms, 0)), periodic, [self, fire]() {
        if (self)
            (self.data()->*fire)();
    });
}

void CloudSyncService::cancel(std::shared_ptr<PlayerTimer>& t)
{
    if (t)
        t->cancel();
    t.reset();
}

bool CloudSyncService::isArmed(const std::shared_ptr<PlayerTimer>& t) const { return t && t->active(); }

// The stored delay outlives its timer, so it counts only while that timer is active.
std::optional<qint64> CloudSyncService::armedMs(const std::shared_ptr<PlayerTimer>& t, qint64 ms) const
{
    return isArmed(t) ? std::optional<qint64>(ms) : std::nullopt;
}

void CloudSyncService::_cancelTimers()
{
    cancel(_startTimer);
    cancel(_pullTimer);
    cancel(_retryTimer);
    cancel(_soonTimer);
    _cancelLocalTimers();
}

void CloudSyncService::_cancelLocalTimers()
{
    cancel(_debounceTimer);
    cancel(_positionTimer);
    cancel(_persistTimer);
}

// ---------------------------------------------------------------- attachment and store

CloudSyncStore* CloudSyncService::_loadStore()
{
    try {
        // Built on the first call and reused later. If the constructor throws, _store stays null
        // and the next call tries again.
        if (!_store)
            _store = std::make_unique<CloudSyncStore>(_deps.prefs ? *_deps.prefs : Prefs::instance());
        return _store.get();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] store not loaded:" << e.what();
        return nullptr;
    }
}

// Only loads the store. It does not run _onStoreReady, so calling it does not activate the engine.
QCoro::Task<CloudSyncStore*> CloudSyncService::ensureReady()
{
    co_return _loadStore();
}

void CloudSyncService::attachAfterInit(CloudSyncHost host)
{
    try {
        // The host is stored first because activation, further down, attaches the sink through it.
        // On a later call only the host changes, and an active engine attaches its sink to the new
        // one.
        _host = std::move(host);
        if (!_attached) {
            _attached = true;
            _attachedAt = now();
            if (CloudSyncStore* store = _loadStore())
                _onStoreReady(*store);
        } else if (_active) {
            _attachSink(this);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] attach failed:" << e.what();
    }
}

void CloudSyncService::_onStoreReady(CloudSyncStore& store)
{
    if (_storeReady)
        return;
    _storeReady = true;
    // A group id that came in before the store was ready is taken exactly once. It is used only
    // when the store has no group of its own; otherwise it is discarded.
    const std::optional<QString> pending = std::exchange(_pendingGroupId, std::nullopt);
    if (!store.groupId()) {
        if (pending)
            _adopt(store, *pending);
        else
            _setPhase(CloudSyncPhase::unpaired);
        return;
    }
    // The saved queue is restored before activation, so the status published there already counts
    // the operations left from the last run.
    _queue.clear();
    _queue.putAllFrom(store.queueJson().value_or(QString()));
    _activate();
}

void CloudSyncService::adoptGroupFromAuth(const std::optional<QString>& groupId)
{
    try {
        const QString id = groupId.value_or(QString()).trimmed();
        if (id.isEmpty())
            return;
        // Sign-in can finish before the store is loaded. The id is then parked for _onStoreReady,
        // and a later call replaces an earlier one.
        if (!_store || !_storeReady) {
            _pendingGroupId = id;
            return;
        }
        _adopt(*_store, id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] adoption failed:" << e.what();
    }
}

void CloudSyncService::_adopt(CloudSyncStore& store, const QString& id)
{
    // A group already joined wins over the offered one. The id that unpair recorded after a
    // refusal is skipped too, or the next sign-in would bring the device straight back into the
    // group that refused it.
    if (store.groupId() || store.rejectedGid() == id)
        return;
    store.setGroupId(id);
    store.setAdoptedPending(true);
    // A cursor belongs to the group it was read from, so a new group starts without one and with a
    // full pull due.
    store.setSince(std::nullopt);
    _seedRan = false;
    _fullDue = true;
    _activate();
    // Before the start delay has passed there is nothing to ask for here: _activate has armed the
    // start timer, and _onStartFired makes the first pull.
    if (_started) {
        _ensurePullTimer();
        _requestPull(true);
    }
}

void CloudSyncService::_activate()
{
    // Repeated calls are harmless: an engine that is already active, or has no group, is left as
    // it is.
    if (!_store || !_store->groupId() || _active)
        return;
    _active = true;
    _clockOffsetMs = _store->clockOffsetMs();
    _histTs = _store->histTs();
    _wire = CwWireMap::decode(_store->cwWireJson());
    _wireDirty = false;
    _histCutoffMs = _store->histCutoffMs();
    _expireCutoff();
    _loadCarrier();
    // No lifecycle events are heard while the engine is inactive, so an older value may be out of
    // date. Activation assumes the foreground, and the hook made next corrects it from then on.
    _foreground = true;
    _hookObserver();
    _attachSink(this);
    _setPhase(CloudSyncPhase::idle);
    if (!_started)
        _armStart();
}

void CloudSyncService::_hookObserver()
{
    if (_observing)
        return;
    try {
        AppLifecycle* lifecycle = _deps.lifecycle ? _deps.lifecycle : &AppLifecycle::instance();
        _lifecycleHook = connect(lifecycle, &AppLifecycle::stateChanged, this,
                                 [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
        // Set only after connect() returned, so a throw leaves the flag false and the next
        // activation hooks again.
        _observing = true;
    } catch (...) {
    }
}

void CloudSyncService::_unhookObserver()
{
    if (!_observing)
        return;
    disconnect(_lifecycleHook);
    _observing = false;
}

// Null detaches. A throwing host is ignored so that unpair, which calls this midway, still
// finishes its clearing.
void CloudSyncService::_attachSink(SyncSink* sink)
{
    try {
        if (_host && _host->attachSink)
            _host->attachSink(sink);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- start and lifecycle

void CloudSyncService::onStartupSettled()
{
    if (_startupSettled)
        return;
    _startupSettled = true;
    // Arms the start again, because the settled state allows a shorter delay than the one already
    // running.
    if (_active && !_started)
        _armStart();
}

void CloudSyncService::_armStart()
{
    cancel(_startTimer);
    qint64 delay = kStartDelayMs;
    // Once startup has settled, only the rest of the 12 s since attaching is waited, and at most 4
    // s. Settled after 3 s: 9,000 left, cut to 4,000. After 10 s: 2,000. After 15 s: 0.
    if (_startupSettled) {
        const qint64 since = _attachedAt ? now() - *_attachedAt : 0;
        delay = std::min(std::max<qint64>(kStartDelayMs - since, 0), kSettledStartMaxMs);
    }
    // Adds 0 to 6,000 ms; a random value of 0.5 gives 3,000. The outer min keeps the bound even if
    // the source returns exactly 1.0.
    const qint64 jitter = std::min<qint64>(qint64(_random() * (kStartJitterMs + 1)), kStartJitterMs);
    _startTimer = arm(delay + jitter, &CloudSyncService::_onStartFired, &_startArmedMs);
}

void CloudSyncService::_onStartFired()
{
    _startTimer.reset();
    // From here on syncIfStale accepts triggers, and a resume syncs directly instead of arming the
    // start timer again.
    _started = true;
    if (_active && _foreground) {
        _ensurePullTimer();
        _requestPull(true);
    }
}

void CloudSyncService::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (!_active)
        return;
    try {
        _onLifecycle(state);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] lifecycle step failed:" << e.what();
    }
}

void CloudSyncService::_onLifecycle(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::detached:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        // Going to the background can report several of these states in a row; only the first one
        // does the work.
        if (!_foreground)
            return;
        _foreground = false;
        _backgroundedAt = now();
        // This also drops the debounce and persist timers, so the conversion of dirty rows and the
        // persisting are done by hand right below, before the last push is asked for.
        _cancelTimers();
        if (_convertDirty())
            _localChanged();
        _persistNow();
        // Without arguments this wishes a push and no pull. Should it fail, fail() arms no retry
        // in the background; the resume takes over.
        if (!_queue.isEmpty())
            want();
        return;
    case AppLifecycleState::resumed: {
        if (_foreground)
            return;
        _foreground = true;
        // If the clock was set back, the result is negative and simply does not count as a long
        // absence.
        const qint64 away = _backgroundedAt ? now() - *_backgroundedAt : 0;
        _backgroundedAt.reset();
        const bool netError = _lastError == CloudSyncErrorKind::network || _lastError == CloudSyncErrorKind::timeout;
        const bool full = away >= kResumeFullAwayMs || netError || _fullDue;
        if (_started) {
            _ensurePullTimer();
            syncIfStale(SyncReason::resume, full);
        } else {
            _armStart();
        }
        // syncIfStale may decline, for example when a pull ended a few seconds ago, but queued
        // changes still have to go out. While paused the pass would return at once, so it is not
        // asked for.
        if (!_queue.isEmpty() && !_paused)
            want();
        return;
    }
    case AppLifecycleState::inactive:
        return;
    }
}

// ---------------------------------------------------------------- paced pulls and triggers

void CloudSyncService::_ensurePullTimer()
{
    // A running timer is left alone, so repeated calls do not push the next tick further away.
    if (_active && _foreground && !isArmed(_pullTimer))
        _pullTimer = arm(_nextTick(), &CloudSyncService::_onPacedTick, &_pullArmedMs);
}

qint64 CloudSyncService::_nextTick() { return qint64(kPacedMs * (1.0 + 0.2 * (2.0 * _random() - 1.0))); }

void CloudSyncService::_onPacedTick()
{
    _pullTimer.reset();
    if (!_active || !_foreground)
        return;
    // Armed again before the tick is handled, so a tick that declines does not end the pace.
    // One-shot timers let each interval draw its own spread.
    _pullTimer = arm(_nextTick(), &CloudSyncService::_onPacedTick, &_pullArmedMs);
    _onPullTick();
}

void CloudSyncService::_onPullTick()
{
    if (!_active || !_foreground)
        return;
    ++_tickCount;
    // Ticks 3, 6, 9 and so on ask for a full pull, the others for an incremental one.
    const bool byTick = _tickCount % 3 == 0;
    bool full = _fullDue || byTick;
    const qint64 n = now();
    // A full pull that cannot run now is remembered in _fullDue, so a later tick makes up for it
    // and does not wait for the next third one.
    if (_slowWait(n) || (_lastTriggerAt && n - *_lastTriggerAt < kTriggerGapMs)) {
        if (full)
            _fullDue = true;
        return;
    }
    // A full pull that is merely scheduled becomes incremental if one ended less than 450 s ago;
    // one recorded as due is kept. The n >= checks switch these guards off when the clock has gone
    // back.
    if (!_fullDue && byTick && _lastFullPullAt && n >= *_lastFullPullAt && n - *_lastFullPullAt < kFullTickGuardMs)
        full = false;
    if (!full && _lastPullAt && n >= *_lastPullAt && n - *_lastPullAt < kIncGuardMs)
        return;
    _requestPull(full);
}

// Unlike syncIfStale this neither joins a running pass nor sets _wantAuto, so its failures advance
// the normal back-off. When the way is not clear it returns a finished task and keeps only the
// wish for a full pull.
QCoro::Task<void> CloudSyncService::_requestPull(bool full)
{
    if (!_active)
        return doneNow();
    const qint64 n = now();
    const bool clear = !_slowWait(n) && (!_lastTriggerAt || n - *_lastTriggerAt >= kTriggerGapMs)
        && (!_lastPlaybackAt || n - *_lastPlaybackAt >= kQuietMs) && !isArmed(_retryTimer) && !_paused;
    if (clear)
        return want(full, !full);
    if (full)
        _fullDue = true;
    return doneNow();
}

bool CloudSyncService::_slowWait(qint64 nowMs)
{
    if (!_slowUntil || nowMs >= *_slowUntil)
        return false;
    // A wait of more than 20 minutes is not believed: with the limit 30 minutes ahead, the value
    // is dropped and pulls go on.
    if (*_slowUntil - nowMs <= kMaxSlowAheadMs)
        return true;
    _slowUntil.reset(); // a clock jump
    return false;
}

std::optional<qint64> CloudSyncService::_quietLeft(qint64 nowMs)
{
    if (!_lastPlaybackAt)
        return std::nullopt;
    // After the clock goes back, the last playback can lie in the future. Moving it to now limits
    // the wait to 20 s; normally, playback 5 s ago leaves 15,000 ms.
    if (*_lastPlaybackAt > nowMs)
        _lastPlaybackAt = nowMs;
    const qint64 left = kQuietMs - (nowMs - *_lastPlaybackAt);
    return left > 0 ? std::optional<qint64>(left) : std::nullopt;
}

qint64 CloudSyncService::_triggerGap() const
{
    if (_triggerFailures < 3)
        return kTriggerGapMs;
    // Doubles with the failures: 3 give 16,000, raised to the 20,000 minimum; 4 give 32,000; 5
    // give 64,000, cut to 60,000. A longer last back-off wait raises the gap within the same
    // limit. The shift is capped at 10 so that it cannot overflow.
    const qint64 d = 2'000LL << std::min(_triggerFailures, 10);
    return std::clamp<qint64>(std::max(d, _lastTriggerWait), kTriggerGapMs, 60'000);
}

QCoro::Task<void> CloudSyncService::syncIfStale(SyncReason reason, bool full)
{
    try {
        if (!_active || !_foreground || !_started)
            co_return;
        // Recorded before the checks that may decline, so the request survives them. notePullEnded
        // clears it after a full pull.
        if (full)
            _fullDue = true;
        // A pull is already wished but not yet started, so the trigger joins it. If this one needs
        // a full pull and that one is incremental, the wish is upgraded.
        if (_wantInc || _wantFull) {
            _wantAuto = true;
            if (full && !_wantFull) {
                auto t = want(true);
                co_await t;
                co_return;
            }
            auto wait = awaitDone(_wantDone);
            co_await wait;
            co_return;
        }
        // A pull is under way: wait for it and start no second one. It may be incremental, in
        // which case _fullDue still holds a full request for later.
        if (_passPulling && _passDone) {
            auto wait = awaitDone(_passDone);
            co_await wait;
            co_return;
        }
        const qint64 n = now();
        // A last full pull in the future means the clock went back; its age is then unknown and it
        // counts as too old.
        const bool fullByAge = !_lastFullPullAt || *_lastFullPullAt > n || n - *_lastFullPullAt >= kFullByAgeMs;
        // The gap of the reason applies only while the last full pull is younger than 5 minutes.
        // An older one lets the trigger past a recent incremental pull.
        if (_lastPullAt && !fullByAge) {
            const qint64 since = n - *_lastPullAt;
            if (since >= 0 && since < syncReasonGapMs(reason))
                co_return;
        }
        if (_slowWait(n) || isArmed(_retryTimer))
            co_return;
        if (_lastTriggerAt) {
            // With the clock set back, the gap would otherwise last until the old time is reached
            // again. It restarts from now and this trigger is declined.
            if (*_lastTriggerAt > n) {
                _lastTriggerAt = n;
                co_return;
            }
            if (n - *_lastTriggerAt < _triggerGap())
                co_return;
        }
        if (_retryAfterUntil && n < *_retryAfterUntil)
            co_return;
        if (_quietLeft(n))
            co_return;
        // A pause for too much data is not lifted by a trigger, only by a manual pass. Other
        // pauses are lifted here at most once in 5 minutes.
        if (_paused) {
            if (_lastError == CloudSyncErrorKind::tooLarge)
                co_return;
            if (_lastUnpauseAt && n >= *_lastUnpauseAt && n - *_lastUnpauseAt < kUnpauseGapMs)
                co_return;
            _lastUnpauseAt = n;
            _paused = false;
        }
        const bool pullFull = full || _fullDue || fullByAge;
        // These are set before want(), which can start the loop within the same call: _drain reads
        // and clears _wantAuto as it begins the pass.
        _lastTriggerAt = n;
        _wantAuto = true;
        auto t = want(pullFull, !pullFull);
        co_await t;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] trigger failed:" << e.what();
    }
}

void CloudSyncService::syncSoon()
{
    // Calls made while the timer runs fold into one.
    if (_active && _foreground && !isArmed(_soonTimer))
        _soonTimer = arm(kSoonMs, &CloudSyncService::_onSoonFired, &_soonArmedMs);
}

void CloudSyncService::_onSoonFired()
{
    _soonTimer.reset();
    try {
        const std::optional<qint64> left = _quietLeft(now());
        if (left && _active && _foreground) {
            // Waits until the quiet time is over plus 1 s: playback 5 s ago gives 16,000 ms. The
            // second handler does not postpone again; if playback continued, syncIfStale declines.
            _soonTimer = arm(*left + 1'000, &CloudSyncService::_onSoonQuietFired, &_soonArmedMs);
            return;
        }
    } catch (...) {
    }
    syncIfStale(SyncReason::home);
}

void CloudSyncService::_onSoonQuietFired()
{
    _soonTimer.reset();
    syncIfStale(SyncReason::home);
}

// Passes by the gaps, the quiet time and the slow wait of the automatic triggers. The manual flag
// makes _pass drop the retry timer, the pause and the back-off.
QCoro::Task<void> CloudSyncService::syncNow()
{
    if (!_active)
        return doneNow();
    _reprobeIfDue(true);
    return want(true, false, true);
}

// ---------------------------------------------------------------- run loop

QCoro::Task<void> CloudSyncService::awaitDone(Done done)
{
    if (!done)
        co_return;
    auto wait = AsyncResult<bool>::wait(done);
    co_await wait;
}

QCoro::Task<void> CloudSyncService::doneNow() { co_return; }

// Wishes made before the loop takes them merge into one pass, and their callers share one result.
// An incremental wish merged with a full one runs as full.
QCoro::Task<void> CloudSyncService::want(bool full, bool inc, bool manual)
{
    if (!_active)
        return doneNow();
    _wantPass = true;
    _wantFull = _wantFull || full;
    _wantInc = _wantInc || inc;
    _wantManual = _wantManual || manual;
    if (!_wantDone)
        _wantDone = std::make_shared<AsyncResult<bool>>();
    // Copied before _kick(), because the loop may start right there and take _wantDone away.
    Done done = _wantDone;
    _kick();
    return awaitDone(done);
}

QCoro::Task<void> CloudSyncService::enqueueTask(std::function<QCoro::Task<void>()> task)
{
    auto result = std::make_shared<AsyncResult<bool>>();
    // Tasks run in the order they were added. The result is shared between the queued wrapper and
    // the caller, who resumes once the task has ended.
    _tasks.push_back([task = std::move(task), result]() { return runTask(task, result); });
    _kick();
    return awaitDone(result);
}

void CloudSyncService::_kick()
{
    // One loop at a time is what keeps passes and tasks from overlapping. Work added while it runs
    // is found on its next round.
    if (_draining)
        return;
    _draining = true;
    _drain(QPointer<CloudSyncService>(this));
}

// Static and holding a guarded pointer, because the engine can be destroyed while the loop is
// suspended. After a co_await, check self before touching a member.
QCoro::Task<void> CloudSyncService::_drain(QPointer<CloudSyncService> self)
{
    try {
        for (;;) {
            if (!self)
                co_return;
            if (!self->_tasks.empty()) {
                auto task = std::move(self->_tasks.front());
                self->_tasks.pop_front();
                auto t = task();
                co_await t;
                continue;
            }
            if (!self->_wantPass && !self->_wantFull && !self->_wantInc)
                break;
            // The wishes and their result are taken before the pass starts, so a wish arriving
            // during it is kept for a pass of its own.
            Done done = std::exchange(self->_wantDone, nullptr);
            const bool full = self->_wantFull;
            const bool inc = self->_wantInc;
            const bool manual = self->_wantManual;
            // A manual wish merged with an automatic one makes the pass manual, and its failure
            // then counts in the back-off.
            const bool automatic = self->_wantAuto && !manual;
            self->_wantPass = self->_wantFull = self->_wantInc = self->_wantManual = self->_wantAuto = false;
            Done passDone = std::make_shared<AsyncResult<bool>>();
            self->_passDone = passDone;
            self->_passPulling = full || inc;
            self->_passAuto = automatic;
            bool broke = false;
            try {
                auto pass = self->_pass(full, inc && !full, manual);
                co_await pass;
            } catch (const std::exception& e) {
                qWarning().noquote() << "[CloudSync] pass failed:" << e.what();
                if (self && self->_active) {
                    try {
                        // An unexpected exception is handled like a server error, so it gets the
                        // usual wait and retry. If reporting it throws as well, the loop stops
                        // once the waiters have been released.
                        self->fail(CloudSyncApiException(CloudSyncErrorKind::server, 0));
                    } catch (...) {
                        broke = true;
                    }
                }
            }
            // Completed after a failed pass too: waiters learn that it ended, not that it worked.
            // Both results are held locally, so they complete even if the engine is gone.
            passDone->complete(true);
            if (self) {
                self->_passDone.reset();
                self->_passPulling = false;
                self->_passAuto = false;
            }
            if (done)
                done->complete(true);
            if (broke)
                break;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] loop ended:" << e.what();
    }
    if (self)
        self->_draining = false;
}

// A missing host, a blank identity and an exception all give none. The pass then ends without a
// failure, so no back-off starts.
QCoro::Task<std::optional<QString>> CloudSyncService::_mac()
{
    try {
        if (!_host || !_host->mac)
            co_return std::nullopt;
        auto ask = _host->mac();
        const std::optional<QString> id = co_await ask;
        const QString trimmed = id.value_or(QString()).trimmed().toUpper();
        if (trimmed.isEmpty())
            co_return std::nullopt;
        co_return trimmed;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> CloudSyncService::_pass(bool full, bool inc, bool manual)
{
    if (!_active || !_store || !_host || !_store->groupId())
        co_return;
    if (manual) {
        cancel(_retryTimer);
        _paused = false;
        _isolate = false;
        _backoff.reset();
    } else if (isArmed(_retryTimer) || _paused) {
        // While a retry is waiting or the engine is paused, the pass does nothing, but the wish
        // for a full pull is kept for the retry or a later trigger.
        if (full)
            _fullDue = true;
        co_return;
    }
    // unpair() raises _epoch. A different value after a co_await means the group was left
    // meanwhile, and the pass must not go on with the old group id.
    const quint64 epoch = _epoch;
    QPointer<CloudSyncService> self(this);
    auto ask = _mac();
    const std::optional<QString> mac = co_await ask;
    if (!self || !mac || _epoch != epoch || !_active)
        co_return;
    _setPhase(CloudSyncPhase::syncing);
    _droppedThisPass = false;
    const QString groupId = _store->groupId().value_or(QString());
    // Only a phase still at syncing goes back to idle, so offline, paused or unpaired set by a
    // step stays.
    const auto endQuietly = [self] {
        if (self && self->_active && self->_phase == CloudSyncPhase::syncing)
            self->_setPhase(CloudSyncPhase::idle);
    };
    try {
        const CloudSyncPassSteps& steps = _deps.steps;
        if (_store->seedPending() && !_seedRan) {
            bool ok = false;
            if (steps.seedPhase1) {
                auto seed = steps.seedPhase1(*this, epoch, groupId, *mac);
                ok = co_await seed;
            } else {
                auto seed = _seedPhase1(epoch, groupId, *mac);
                ok = co_await seed;
            }
            if (!self || !ok || _epoch != epoch) {
                endQuietly();
                co_return;
            }
        }
        // The push comes before the pull, so that the pulled state can already contain this
        // device's changes. A failed push ends the pass without pulling.
        if (!_queue.isEmpty()) {
            bool ok = false;
            if (steps.flush) {
                auto flush = steps.flush(*this, epoch, groupId, *mac);
                ok = co_await flush;
            } else {
                auto flush = _flush(epoch, groupId, *mac);
                ok = co_await flush;
            }
            if (!self || !ok || _epoch != epoch) {
                endQuietly();
                co_return;
            }
        }
        if (full || inc) {
            if (steps.pull) {
                auto pull = steps.pull(*this, epoch, groupId, *mac, full);
                co_await pull;
            } else {
                auto pull = _pull(epoch, groupId, *mac, full);
                co_await pull;
            }
        } else {
            // The pull step reports its own success; a pass that only pushed has to do it here.
            succeed();
        }
    } catch (...) {
        endQuietly();
        // _drain catches this and passes it to fail(). The phase was put back first.
        throw;
    }
    endQuietly();
}

// ---------------------------------------------------------------- success and failure

void CloudSyncService::succeed()
{
    // Clears the waits and counters left by failures. _fullDue is left alone, since a pass that
    // only pushed also ends here.
    _retryAfterUntil.reset();
    _triggerFailures = 0;
    _lastTriggerWait = 0;
    _backoff.reset();
    cancel(_retryTimer);
    _paused = false;
    // A change the backend refused was dropped on the way: the sync went
    // through, but not all of it, and the status says so until a later
    // push goes through.
    if (_refusalStands)
        _lastError = CloudSyncErrorKind::badRequest;
    else
        _lastError.reset();
    _lastSyncAt = _clock->nowUtc();
    _setPhase(CloudSyncPhase::idle);
}

void CloudSyncService::fail(const CloudSyncApiException& error)
{
    if (!_active)
        return;
    _lastError = error.kind;
    if (error.kind == CloudSyncErrorKind::unauthorized) {
        // Leaves the group and remembers its id as refused. unpair sets the final phase and error
        // itself, so nothing may follow.
        unpair(CloudSyncErrorKind::unauthorized);
        return;
    }
    // Pauses at once without a retry or a back-off step, since waiting does not make the data
    // smaller.
    if (error.kind == CloudSyncErrorKind::tooLarge) {
        _paused = true;
        cancel(_retryTimer);
        _setPhase(CloudSyncPhase::paused);
        return;
    }
    const int attempts = _backoff.attempts();
    std::optional<milliseconds> floor;
    // The server's own wait is the lower bound for the back-off; a rate limit without one counts
    // as 60 s.
    if (error.retryAfter)
        floor = duration_cast<milliseconds>(*error.retryAfter);
    else if (error.kind == CloudSyncErrorKind::rateLimited)
        floor = seconds(60);
    const qint64 wait = _backoff.next(floor).count();
    if (_passAuto) {
        // An automatic pass takes its wait from the back-off but gives the step back, so triggers
        // alone do not bring on the pause. With 2 attempts before, next() makes 3 and this
        // restores 2. The failure is counted in _triggerFailures, which widens _triggerGap.
        _restoreFailures(attempts);
        if (_triggerFailures < 1000)
            ++_triggerFailures;
        _lastTriggerWait = wait;
    }
    if (error.kind == CloudSyncErrorKind::rateLimited)
        _retryAfterUntil = now() + wait;
    else
        _retryAfterUntil.reset();
    // Seven counted failures each lead to a retry; the eighth pauses the engine. In the background
    // no timer is armed, and only the phase changes.
    if (_backoff.attempts() < kPauseAttempts) {
        cancel(_retryTimer);
        if (_foreground)
            _retryTimer = arm(wait, &CloudSyncService::_onRetryFired, &_retryArmedMs);
        _setPhase(CloudSyncPhase::offline);
    } else {
        _paused = true;
        cancel(_retryTimer);
        _setPhase(CloudSyncPhase::paused);
    }
}

// The back-off has no way here to set its count, so it is reset and stepped forward again,
// discarding the waits.
void CloudSyncService::_restoreFailures(int count)
{
    _backoff.reset();
    for (int i = 0; i < std::clamp(count, 0, kPauseAttempts); ++i)
        _backoff.next();
}

void CloudSyncService::_onRetryFired()
{
    // Dropped first, because _pass turns back any non-manual pass while this timer is armed.
    _retryTimer.reset();
    if (_active && _foreground)
        want(_fullDue, !_fullDue);
}

void CloudSyncService::notePullEnded(bool full, bool changed)
{
    const qint64 n = now();
    // Both kinds of pull count for the incremental gaps; only a full one settles _fullDue and
    // restarts the age of the last full pull.
    _lastPullAt = n;
    if (full) {
        _lastFullPullAt = n;
        _fullDue = false;
    }
    if (changed) {
        ++_remoteChanges;
        emit remoteChangesChanged();
    }
}

// A first count is no growth: going from 0 to 2 keeps the pairing code, from 2 to 3 forgets it.
// Negative counts are stored as 0.
void CloudSyncService::setDeviceCount(int count)
{
    // A grown group means the shown code was used.
    if (count > _deviceCount && _deviceCount > 0)
        forgetPairingCode();
    _deviceCount = std::max(count, 0);
    _publish();
}

void CloudSyncService::unpair(std::optional<CloudSyncErrorKind> kind)
{
    const bool refused = kind == CloudSyncErrorKind::unauthorized;
    // Read before the store is cleared below, as a refusal still needs the id to record it.
    const std::optional<QString> groupId = _store ? _store->groupId() : std::nullopt;
    // Makes a suspended pass stale, so its later steps stop and do not write into the cleared
    // state.
    ++_epoch;
    if (_store) {
        _store->setGroupId(std::nullopt);
        _store->setSince(std::nullopt);
        _store->setQueueJson(std::nullopt);
        _store->setHistTs({});
        _store->setSeedPending(false);
        _store->setAdoptedPending(false);
        _store->setCwWireJson(std::nullopt);
        _store->setHistCutoffMs(std::nullopt);
        if (refused && groupId)
            _store->setRejectedGid(groupId);
    }
    _attachSink(nullptr);
    try {
        if (_host && _host->clearLinks)
            _host->clearLinks();
    } catch (...) {
    }
    // The host and the loaded store are kept, so adoptGroupFromAuth can join another group without
    // attaching again. State tied to the old group has to be cleared here, or it would carry over
    // into the next one.
    _active = false;
    _unhookObserver();
    _cancelTimers();
    _queue.clear();
    _devices.clear();
    _tracked.clear();
    _histTs.clear();
    _favSpellings.clear();
    _foreignFavs.clear();
    _histSpellings.clear();
    _wire.clear();
    _wireDirty = false;
    _histCutoffMs.reset();
    _rehomeUrl.reset();
    _isolate = false;
    _idlePosTicks = 0;
    _slowBackoff.reset();
    _deviceCount = 0;
    forgetPairingCode();
    _backoff.reset();
    _paused = false;
    _fullDue = false;
    _seedRan = false;
    _started = false;
    _lastUnpauseAt.reset();
    _lastTriggerAt.reset();
    _lastFullPullAt.reset();
    _lastPullAt.reset();
    _slowUntil.reset();
    _retryAfterUntil.reset();
    _triggerFailures = 0;
    _lastTriggerWait = 0;
    _tickCount = 0;
    _refusalStands = false;
    _lastError = refused ? std::optional<CloudSyncErrorKind>(CloudSyncErrorKind::unauthorized) : std::nullopt;
    _lastSyncAt.reset();
    // Comes last, so the status is published once, with the counts, error and queue already
    // cleared.
    _setPhase(refused ? CloudSyncPhase::notPaired : CloudSyncPhase::unpaired);
}

// ---------------------------------------------------------------- status

void CloudSyncService::_setPhase(CloudSyncPhase phase)
{
    // The phase is stored before publishing, which builds the status from the members. The crash
    // context is noted even when the phase has not changed.
    _phase = phase;
    _noteCrashContext(phase);
    _publish();
}

void CloudSyncService::_publish()
{
    const CloudSyncStatus next{_phase, _lastSyncAt, _deviceCount, _lastError, _queue.size(), _dropped};
    // Listeners are told only of a real difference, so callers may publish freely after touching
    // any part of the status.
    if (next == _status)
        return;
    _status = next;
    emit statusChanged();
}

void CloudSyncService::_noteCrashContext(CloudSyncPhase phase)
{
    try {
        const bool paired = phase != CloudSyncPhase::unpaired && phase != CloudSyncPhase::notPaired;
        const bool paused = phase == CloudSyncPhase::paused;
        const auto key = [this](const QString& k, bool v) {
            if (_deps.crashKey)
                _deps.crashKey(k, v);
            else
                CrashReporter::instance().setKey(k, v);
        };
        key(QStringLiteral("cloudsync_paired"), paired);
        key(QStringLiteral("sync_paused"), paused);
        if (paused) {
            // Sends the numeric value of the error kind, or -1 when there is none, so reordering
            // that enum changes what the reports mean. Exceptions are swallowed: a failing
            // reporter must not stop a phase change.
            const QList<QPair<QString, double>> numbers{
                {QStringLiteral("err"), _lastError ? double(static_cast<int>(*_lastError)) : -1.0}};
            if (_deps.crashEvent)
                _deps.crashEvent(QStringLiteral("sync_paused"), numbers);
            else
                CrashReporter::instance().nonFatal(QStringLiteral("sync_paused"), numbers);
        }
    } catch (...) {
    }
}
