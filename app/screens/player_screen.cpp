/*
 * Runs one player screen from the first open to the release of its engine. start loads the resume
 * spot, waits for an engine slot, makes and tunes an engine, then opens the stream; engine signals
 * drive the shown state, the resume seek and the saved progress. Failures meet in recover, which
 * spaces out new opens, while an engine that holds its lock too long puts up the wedge card.
 * Coroutines keep a copy of _alive and compare _openGen after a wait, because the controller may
 * be gone or a newer open may have taken over. _busy keeps recovery and the watchdog out while an
 * open or a reopen delay is under way.
 */
#include "screens/player_screen.h"

#include "utils/playback_format.h"

#include "navigation/navigator.h"
#include "screens/mpv_player_engine.h"
#include "services/device_performance.h"
#include "services/mpv_safety.h"
#include "services/mpv_tuning.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/screen_wake_lock.h"
#include "utils/app_lifecycle.h"
#include "services/storage_service.h"
#include "l10n/l10n_qml.h"
#include "utils/app_restart.h"
#include "utils/app_snackbar.h"
#include "utils/bounded_wait.h"
#include "utils/clock.h"
#include "utils/olvo_perf.h"
#include "utils/desktop_window.h"
#include "utils/engine_health_policy.h"
#include "utils/player_diag.h"
#include "utils/player_type.h"
#include "utils/recovery_policy.h"
#include "utils/tv_remote_keys.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Owns a parentless QTimer that starts in the constructor. The wrapper's lifetime is the timer's:
// destroying it stops further ticks.
class QtPlayerTimer final : public PlayerTimer {
public:
    QtPlayerTimer(int ms, bool periodic, std::function<void()> fire) : _timer(new QTimer)
    {
        _timer->setSingleShot(!periodic);
        QObject::connect(_timer, &QTimer::timeout, [fire = std::move(fire)] {
            // The callback may drop this timer: run a copy.
            auto f = fire;
            f();
        });
        _timer->start(ms);
    }
    // A timer dropped from inside its own callback goes once that returns.
    ~QtPlayerTimer() override
    {
        _timer->stop();
        _timer->deleteLater();
    }
    void cancel() override { _timer->stop(); }
    bool active() const override { return _timer->isActive(); }

private:
    QTimer* _timer;
};

class QtPlayerTimers final : public PlayerTimers {
public:
    std::shared_ptr<PlayerTimer> start(int ms, bool periodic, std::function<void()> fire) override
    {
        // The returned handle is the sole owner, so a caller that discards it stops the timer at
        // once.
        return std::make_shared<QtPlayerTimer>(ms, periodic, std::move(fire));
    }
    QCoro::Task<void> sleep(int ms) override { co_await bounded::timerSleep(ms); }
};

} // namespace

PlayerTimers& PlayerTimers::real()
{
    // Made at first use and kept until the program ends, so coroutines may hold the raw pointer
    // after their controller is gone.
    static QtPlayerTimers t;
    return t;
}

// The entries that reach a setting or a service do so when they are called, not when the table is
// built, so a changed quality preference is seen by the next player set-up.
PlayerController::Deps PlayerController::defaultDeps()
{
    Deps d;
    d.createEngine = &MpvPlayerEngine::create;
    d.timers = &PlayerTimers::real();
    d.clock = &Clock::instance();
    d.guard = &ParentalGuard::instance();
    d.qualityPref = [] { return StorageService::instance().getQualityPref(); };
    d.hlsBitrateFor = [](const QString& q) { return DevicePerformance::instance().hlsBitrateForQuality(q); };
    d.closeApp = [] { closeAppNow(); };
    d.log = [](const QString& line) { qDebug().noquote() << line; };
    d.notice = [](const QString& text) { showOlvoSnack(text, std::nullopt, 2000, QStringLiteral("history")); };
    d.snack = [](const QString& text, int ms) { showOlvoSnack(text, std::nullopt, ms); };
    d.toggleFullScreen = [] { DesktopWindow::toggleFullScreen(); };
    return d;
}

PlayerController::PlayerController(QObject* parent) : QObject(parent), _deps(defaultDeps())
{
    _uptime.start();
}

PlayerController::~PlayerController()
{
    // dispose runs while the members are still whole. The flag falls afterwards, and a suspended
    // coroutine that holds a copy of its pointer then returns without touching the controller.
    dispose();
    *_alive = false;
}

// Takes partial sets: an empty entry falls back to the application's own. lifecycleRegistration
// has no fallback here and is taken as given.
void PlayerController::setDeps(Deps deps)
{
    const Deps def = defaultDeps();
    if (!deps.createEngine)
        deps.createEngine = def.createEngine;
    if (!deps.timers)
        deps.timers = def.timers;
    if (!deps.clock)
        deps.clock = def.clock;
    if (!deps.guard)
        deps.guard = def.guard;
    if (!deps.qualityPref)
        deps.qualityPref = def.qualityPref;
    if (!deps.hlsBitrateFor)
        deps.hlsBitrateFor = def.hlsBitrateFor;
    if (!deps.closeApp)
        deps.closeApp = def.closeApp;
    if (!deps.log)
        deps.log = def.log;
    if (!deps.notice)
        deps.notice = def.notice;
    if (!deps.snack)
        deps.snack = def.snack;
    if (!deps.toggleFullScreen)
        deps.toggleFullScreen = def.toggleFullScreen;
    _deps = std::move(deps);
}

void PlayerController::setArgs(const QString& url, const QString& title, const QString& type, const QString& logoUrl,
                               const QString& programmeHint, const QString& storageId, const QString& posterUrl,
                               const QString& groupTitle)
{
    _url = url;
    _title = title;
    _type = type;
    _logoUrl = logoUrl;
    _programmeHint = programmeHint;
    _storageIdArg = storageId;
    _posterUrl = posterUrl;
    _groupTitle = groupTitle;
    emit argsChanged();
}

Route* PlayerController::route() const { return _route.data(); }

void PlayerController::setRoute(Route* route)
{
    if (_route == route)
        return;
    _route = route;
    if (route) {
        // The route never pops by itself: Back goes through the player's rule.
        QPointer<PlayerController> self(this);
        // The route stores this handler, so it holds a guarded pointer to the controller. Leaving
        // happens in exitPlayer, which calls popRoute itself.
        route->setWillPop([self] {
            if (self && self->pickerOpen())
                self->dismissPicker(); // Back closes an open picker first
            else if (self)
                self->onSystemBack();
            return false;
        });
    }
    emit argsChanged();
}

QString PlayerController::idForLog() const
{
    const QString id = effectiveStorageId();
    // An id can be the stream's address itself; the log then gets the word "url" in its place.
    return id.contains(QLatin1String("://")) ? QStringLiteral("url") : id;
}

// Goes by the texts alone: "2160" counts in the title or the address, "4K" in the title only. The
// answer sizes the demuxer buffer and chooses the stream properties.
bool PlayerController::is4K() const
{
    const QString t = _title.toUpper();
    return t.contains(QLatin1String("4K")) || t.contains(QLatin1String("2160")) || _url.toUpper().contains(QLatin1String("2160"));
}

Channel PlayerController::asChannel() const
{
    Channel c;
    c.id = effectiveStorageId();
    c.name = _title;
    c.streamUrl = _url;
    // The poster wins over the logo; with both empty, logoUrl stays unset instead of holding an
    // empty string.
    const QString logo = _posterUrl.isEmpty() ? _logoUrl : _posterUrl;
    if (!logo.isEmpty())
        c.logoUrl = logo;
    c.groupTitle = _groupTitle;
    c.type = _type;
    c.catchupDays = 0;
    return c;
}

QString PlayerController::optimizedUrl() const
{
    // A live address ending in "42.ts" is opened as "42.m3u8". The test looks at the very end, so
    // an address with a query after the extension is left as it is.
    if (live() && _url.endsWith(QLatin1String(".ts")))
        return _url.left(_url.size() - 3) + QStringLiteral(".m3u8");
    return _url;
}

// Picks the address form by retry step: the playlist form for steps 0 and 1, the given address for
// step 2. From step 3 on scheduleReopen flips _alternateUrl before each open, so the forms take
// turns, playlist form first.
QString PlayerController::currentOpenUrl() const
{
    if (_retryStep <= 1)
        return optimizedUrl();
    if (_retryStep == 2)
        return _url;
    return _alternateUrl ? optimizedUrl() : _url;
}

HeaderList PlayerController::headersFor(const QString& url)
{
    const QUrl u(url);
    HeaderList h;
    h.append({QStringLiteral("User-Agent"),
              QStringLiteral("Mozilla/5.0 (Linux; Android 11) AppleWebKit/537.36 Chrome/120.0.0.0 Safari/537.36")});
    // Referer holds the scheme and host alone; port, path and any login of the stream's address
    // are left out.
    h.append({QStringLiteral("Referer"), u.scheme() + QStringLiteral("://") + u.host() + u'/'});
    h.append({QStringLiteral("Connection"), QStringLiteral("keep-alive")});
    return h;
}

// The first match wins, and an unmatched or empty reason gets the general text. "open-failed: open
// timeout" thus reads as a network error, "buffer-stall" as a stream that could not be played.
QString PlayerController::friendlyError(const QString& reason)
{
    const QString r = reason.toLower();
    if (r.contains(QLatin1String("codec")) || r.contains(QLatin1String("format")))
        return QStringLiteral("Stream format not supported");
    if (r.contains(QLatin1String("network")) || r.contains(QLatin1String("connect")) || r.contains(QLatin1String("timeout")))
        return QStringLiteral("Network error — check connection");
    if (r.contains(QLatin1String("403")) || r.contains(QLatin1String("401")))
        return QStringLiteral("Access denied by provider");
    return QStringLiteral("Could not play this stream");
}

qint64 PlayerController::now() const { return _deps.clock->nowMs(); }

void PlayerController::log(const QString& line) const
{
    if (_deps.log)
        _deps.log(line);
}

std::shared_ptr<PlayerTimer> PlayerController::startTimer(int ms, bool periodic, std::function<void()> fire)
{
    QPointer<PlayerController> self(this);
    // Callbacks given to this method may capture a bare "this": the guard skips them once the
    // controller has been destroyed.
    return _deps.timers->start(ms, periodic, [self, fire = std::move(fire)] {
        if (self)
            fire();
    });
}

// Also empties the caller's handle, so a later call on it does nothing.
void PlayerController::cancel(std::shared_ptr<PlayerTimer>& timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

QCoro::Task<void> PlayerController::sleep(int ms)
{
    // Read before suspending, so nothing of the controller is touched when the wait ends.
    PlayerTimers* timers = _deps.timers;
    co_await timers->sleep(ms);
}

// ---------------------------------------------------------------- start

void PlayerController::start()
{
    // A second call does nothing. dispose reads the same flag to tell whether there is progress to
    // save and an engine to release.
    if (_started0)
        return;
    _started0 = true;
    ParentalGuard* guard = _deps.guard;
    if (guard) {
        // The epoch at the start is the reference for onGuardRelock: a later lock changes it, and
        // only a protected entry listens for that.
        _guardEpoch = guard->lockEpoch();
        _protectedEntry = guard->isProtectedEntry(_groupTitle, _storageIdArg, _title, _type);
        if (_protectedEntry)
            _guardLink = connect(guard, &ParentalGuard::revisionChanged, this, &PlayerController::onGuardRelock);
    }
    // Leaving the front pauses a playing picture; it is not resumed on return.
    _lifecycleLink = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
        if ((state == AppLifecycleState::paused || state == AppLifecycleState::detached) && _engine && _playing)
            _engine->setPaused(true);
    });
    if (_deps.lifecycleRegistration)
        _lifeStateLink = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &PlayerController::onLifeState);
    if (_url.isEmpty()) {
        // Nothing to play: no engine is taken.
        _errorText = friendlyError(QString());
        _loading = false;
        rebuild();
        return;
    }
    startTrackMemories();
    // Not awaited: the coroutine runs to its first real wait and carries on by itself. The
    // deadline below covers the time until it issues an open.
    setupPlayer();
    startSetupDeadline();
    // After the first frame the view gives the screen focus and shows the controls.
    QPointer<PlayerController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->mounted())
            self->showControls();
    });
}

QCoro::Task<void> PlayerController::loadResumePosition()
{
    if (resumable()) {
        try {
            StorageService& storage = StorageService::instance();
            // A row stored before the playlist gave this film its present
            // id is found by its address.
            const QString id = storage.keptIdOf(effectiveStorageId(), _url);
            const std::optional<qint64> saved = storage.getVodPosition(id);
            const std::optional<qint64> storedDur = storage.getVodDuration(id);
            const StoredResume ev = ResumePolicy::evaluateStored(saved, storedDur);
            // A leftover entry is dropped here, so the film does not linger in the
            // continue-watching list.
            if (ev.leftover)
                storage.removeContinueWatching(id); // the stored spot was at the end
            // _resumeTarget may later be replaced by rearmResume; _loadedTarget keeps the stored
            // spot, and announceResume compares against it.
            _resumeTarget = _loadedTarget = ev.targetMs;
            const auto num = [](const std::optional<qint64>& v) { return v ? QString::number(*v / 1000.0) : QStringLiteral("null"); };
            log(QStringLiteral("PLAYER resume load id=") + idForLog() + QStringLiteral(" saved=") + num(saved) + QStringLiteral(" storedDur=")
                + num(storedDur) + QStringLiteral(" target=") + num(ev.targetMs) + QStringLiteral(" leftover=")
                + (ev.leftover ? QStringLiteral("true") : QStringLiteral("false")));
        } catch (const std::exception& e) {
            log(QStringLiteral("PLAYER resume load failed id=") + idForLog() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    // Set on the failure path and for streams without resume as well. maybeApplyResume returns as
    // long as this is false, and the start for an open and the save verdict take it as input.
    _resumeLoadDone = true;
    co_return;
}

QString PlayerController::formatResumeTime(qint64 ms)
{
    return PlaybackFormat::clockMs(ms);
}

void PlayerController::maybeApplyResume()
{
    // Runs on playing updates until the seek has been issued. Media left from an earlier open is
    // skipped, because its position and length say nothing about the new one.
    if (_resumeSeekIssued || !resumable() || _staleMedia || !_resumeLoadDone)
        return;
    if (!_resumeTarget) {
        // Without a target there is nothing to wait for: both flags go up, so later calls return
        // at once and saving sees a settled resume.
        _resumeSeekIssued = _resumeSettled = true;
        return;
    }
    // The length is not known yet; no flag is set, so the next update tries again.
    if (_shownDurMs <= 0 || !_engine)
        return;
    _resumeSeekIssued = true;
    _resumeSettled = false;
    _resumeRetries = 0;
    _lastResumeAttempt = now();
    log(QStringLiteral("PLAYER resume seek-issued target=") + QString::number(*_resumeTarget / 1000.0) + QStringLiteral(" dur=")
        + QString::number(_shownDurMs / 1000.0) + QStringLiteral(" id=") + idForLog());
    _engine->seek(*_resumeTarget / 1000.0);
}

// An issued seek is not yet a landed one. This compares the shown position with the target on
// playing updates, then confirms, waits, seeks again or gives up as ResumePolicy decides.
void PlayerController::confirmOrRetryResume()
{
    if (_resumeSettled || !_resumeSeekIssued || !resumable() || _staleMedia)
        return;
    if (!_resumeTarget) {
        _resumeSettled = true;
        return;
    }
    const qint64 target = *_resumeTarget;
    if (ResumePolicy::seekLanded(_shownPosMs, target)) {
        _resumeSettled = true;
        log(QStringLiteral("PLAYER resume confirm target=") + QString::number(target / 1000.0) + QStringLiteral(" pos=")
            + QString::number(_shownPosMs / 1000.0) + QStringLiteral(" retries=") + QString::number(_resumeRetries)
            + QStringLiteral(" id=") + idForLog());
        announceResume(target);
        return;
    }
    // While an engine is being replaced or an open is running the position can't settle, so no
    // retry is spent.
    if (_switchingRung || _busy)
        return;
    switch (ResumePolicy::confirmStep(_resumeRetries, now() - _lastResumeAttempt)) {
    case ResumeConfirmStep::wait: break;
    case ResumeConfirmStep::giveUp:
        // Giving up counts as settled, which ends the retries; _resumeGaveUp stays beside it so
        // that saving and a later reopen can tell it from a landed seek.
        _resumeGaveUp = _resumeSettled = true;
        log(QStringLiteral("PLAYER resume give-up target=") + QString::number(target / 1000.0) + QStringLiteral(" pos=")
            + QString::number(_shownPosMs / 1000.0) + QStringLiteral(" id=") + idForLog());
        break;
    case ResumeConfirmStep::retry:
        ++_resumeRetries;
        _lastResumeAttempt = now();
        log(QStringLiteral("PLAYER resume retry#") + QString::number(_resumeRetries) + QStringLiteral(" target=")
            + QString::number(target / 1000.0) + QStringLiteral(" pos=") + QString::number(_shownPosMs / 1000.0)
            + QStringLiteral(" id=") + idForLog());
        if (_engine)
            _engine->seek(target / 1000.0);
        break;
    }
}

void PlayerController::announceResume(qint64 targetMs)
{
    // Shown once per controller and only for the spot read from storage. A target set by
    // rearmResume after a lost connection normally differs from it and passes silently.
    if (_resumeAnnounced || !mounted() || _loadedTarget != targetMs)
        return;
    _resumeAnnounced = true;
    if (_deps.notice)
        _deps.notice(L10nQml::instance().strings().resumedFromAt(formatResumeTime(targetMs)));
}

void PlayerController::persistVodProgress(bool force)
{
    if (!resumable() || _finished)
        return;
    const qint64 t = now();
    const bool nearEnd = ResumePolicy::isFinished(_shownPosMs, _shownDurMs);
    // Fed on each call that gets this far, with the time, because the hold judges how long the
    // position has stayed near the end.
    const bool held = _nearEndHold.observe(nearEnd, t);
    const qint64 sinceOpen = _openStartedAt ? t - *_openStartedAt : 0;
    PersistInputs in;
    in.durationMs = _shownDurMs;
    in.finished = _finished;
    in.force = force;
    in.lastSavedMs = _lastSaved;
    // A film counts as finished after the hold, or on a forced save at least 15 s after the open
    // began. Leaving 5 s after an open that landed near the end, before the hold is met, does not
    // allow it.
    in.finishAllowed = held || (force && sinceOpen >= 15000);
    in.nowMs = t;
    in.positionMs = _shownPosMs;
    in.resumable = resumable();
    in.seekIssued = _resumeSeekIssued;
    in.settled = _resumeSettled;
    in.gaveUp = _resumeGaveUp;
    in.loadDone = _resumeLoadDone;
    in.userSeeked = _userSeeked;
    switch (ResumePolicy::persistVerdict(in)) {
    case PersistVerdict::skip: break;
    case PersistVerdict::finish: markFinished(); break;
    case PersistVerdict::save: {
        // The time of this save goes back into the next verdict as lastSavedMs.
        _lastSaved = t;
        StorageService& storage = StorageService::instance();
        storage.setVodPosition(effectiveStorageId(), _shownPosMs, force);
        storage.setVodDuration(effectiveStorageId(), _shownDurMs);
        break;
    }
    }
}

void PlayerController::recordWatch()
{
    if (_watchRecorded)
        return;
    // Set before the type is looked at, so a catch-up programme is judged once too.
    // onPlaybackUpdate clears it when a finished film starts playing again.
    _watchRecorded = true;
    // A catch-up programme's URL carries the provider login: it is kept
    // out of the recently watched list (which is stored and synced).
    if (_type == QLatin1String("catchup"))
        return;
    StorageService::instance().addRecentlyWatched(asChannel());
}

void PlayerController::onVodEof()
{
    if (_finished || !resumable())
        return;
    // The engine's own figures come first, since the shown ones can trail by a timer tick; they
    // step in when the engine reports no length.
    const bool fromEngine = _engine && _engine->duration() > 0;
    const qint64 dur = fromEngine ? qint64(_engine->duration() * 1000) : _shownDurMs;
    const qint64 pos = fromEngine ? qint64(_engine->position() * 1000) : _shownPosMs;
    // Armed means the resume spot was wanted but not reached: still unsettled, or given up with no
    // seek by the user since. The policy gets this to judge an end of file that came without the
    // film being watched.
    const bool armed = _resumeTarget && (!_resumeSettled || (_resumeGaveUp && !_userSeeked));
    const bool atEnd = ResumePolicy::eofIsFinish(dur, pos, armed);
    log(QStringLiteral("PLAYER resume eof pos=") + QString::number(pos / 1000.0) + QStringLiteral(" dur=") + QString::number(dur / 1000.0)
        + QStringLiteral(" atEnd=") + (atEnd ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" id=") + idForLog());
    if (atEnd)
        markFinished();
}

void PlayerController::markFinished()
{
    if (_finished)
        return;
    // From here on persistVodProgress returns early, so the entry removed below is not written
    // back by the final save.
    _finished = true;
    _nearEndHold.reset();
    log(QStringLiteral("PLAYER finished id=") + idForLog());
    StorageService::instance().removeContinueWatching(effectiveStorageId());
}

void PlayerController::rearmResume()
{
    if (!resumable() || live())
        return;
    // Before a reopen the policy may turn the place reached so far into the new target. The flags
    // are then lowered together, so the resume seek runs afresh for the new open.
    const auto target = ResumePolicy::rearmTarget(_resumeSettled, _resumeGaveUp, _shownPosMs, _resumeTarget, _userSeeked);
    if (!target)
        return;
    _resumeTarget = target;
    _resumeSeekIssued = _resumeSettled = _resumeGaveUp = _userSeeked = false;
    _resumeRetries = 0;
}

// Goes through set-up in a fixed order: resume spot, engine slot, engine, properties, listeners,
// open. After a wait, *alive is read before any member, because the controller may have been
// destroyed meanwhile.
QCoro::Task<void> PlayerController::setupPlayer()
{
    auto alive = _alive;
    // Each set-up step is a span of the performance log.
    OlvoPerfSpan resumeStep = OlvoPerf::begin(QStringLiteral("player.resume"));
    auto loading = loadResumePosition();
    co_await loading;
    resumeStep.end();
    if (!*alive)
        co_return;
    _quality = _deps.qualityPref ? _deps.qualityPref() : QStringLiteral("auto");
    if (!mounted() || _exiting)
        co_return;
    OlvoPerfSpan slotStep = OlvoPerf::begin(QStringLiteral("player.slot"));
    auto slot = PlayerEngineGate::acquireEngineSlot();
    const bool granted = co_await slot;
    slotStep.end();
    if (!*alive)
        co_return;
    // No slot means an earlier engine still holds it. A second one is not made beside it; the
    // wedge card is shown instead.
    if (!granted) {
        showEngineWedged(QStringLiteral("slot-held"));
        co_return;
    }
    if (!mounted() || _exiting)
        co_return;
    _rung = DecodeRung::copyBack;
    OlvoPerfSpan engineStep = OlvoPerf::begin(QStringLiteral("player.engine"));
    auto creating = createEngine();
    const bool created = co_await creating;
    engineStep.end();
    if (!*alive || !mounted() || _exiting)
        co_return;
    if (!created) {
        showEngineFailure();
        co_return;
    }
    rebuild();
    OlvoPerfSpan propsStep = OlvoPerf::begin(QStringLiteral("player.props"));
    auto props = propsBounded(_engine);
    const bool tuned = co_await props;
    propsStep.end();
    // A false answer needs no message here: propsBounded has put up the wedge card itself, or the
    // controller is gone.
    if (!*alive || !tuned || !mounted() || _exiting)
        co_return;
    // Connected after the properties are set but before the open, so the signals of the first file
    // are not missed.
    attachStreamListeners();
    OlvoPerfSpan openStep = OlvoPerf::begin(QStringLiteral("player.open"));
    auto opening = openStream();
    co_await opening;
}

QCoro::Task<bool> PlayerController::createEngine()
{
    auto alive = _alive;
    PlayerEngineConfig cfg;
    cfg.live = live();
    cfg.uhd = is4K();
    cfg.demuxerMaxBytes = MpvTuning::demuxerMaxBytes(cfg.uhd);
    cfg.surface = _videoItem;
    auto making = _deps.createEngine(cfg);
    std::shared_ptr<PlayerEngine> engine = co_await making;
    // The controller went away while the engine was being made. It was not stored in a member, so
    // dispose could not see it, and it has to be released here.
    if (!*alive) {
        if (engine) {
            auto disposing = engine->dispose();
            co_await disposing;
        }
        co_return false;
    }
    _engine = engine;
    _engineFailed = !engine;
    co_return bool(engine);
}

void PlayerController::showEngineFailure()
{
    _engineFailed = true;
    // A text that is not empty turns the keys over to the error card. Its retry finds no engine
    // and has switchRung make a new one.
    _errorText = friendlyError(QStringLiteral("engine"));
    _loading = false;
    _reconnecting = false;
    _errorFocus = 0;
    rebuild();
}

QCoro::Task<bool> PlayerController::propsBounded(std::shared_ptr<PlayerEngine> engine)
{
    auto alive = _alive;
    if (!engine)
        co_return false;
    MpvTuning::PropertyList props = MpvTuning::streamProperties(live(), is4K(), _deps.hlsBitrateFor(_quality));
    props += MpvTuning::firstFrameProperties();
    auto done = std::make_shared<bounded::Latch>();
    // The work shares ownership of engine, list and latch because it may go on running after the
    // bounded wait has given up on it.
    bounded::Work work = [engine, props, done]() -> QCoro::Task<void> {
        // One call: the first refusal ends the list, the rest stay unset.
        auto setting = engine->setProperties(props);
        co_await setting;
        done->fire();
    };
    PlayerTimers* timers = _deps.timers;
    bounded::Sleep sleepFn = [timers](int ms) -> QCoro::Task<void> { co_await timers->sleep(ms); };
    // Limits the wait to 8 s, not the work itself. A late call is told apart from a stuck one by
    // asking the gate about the engine lock.
    auto bounding = bounded::wait(std::move(work), 8000, sleepFn);
    const bool timedOut = co_await bounding;
    if (!*alive)
        co_return false;
    if (timedOut) {
        auto checking = PlayerEngineGate::lockHeldFor(20000);
        const bool held = co_await checking;
        if (!*alive)
            co_return false;
        if (held) {
            showEngineWedged(QStringLiteral("props-timeout"));
            co_return false;
        }
        // The lock is not stuck, so the engine is just slow: wait for the list to end, without a
        // limit, before setting anything else.
        bounded::LatchAwaiter finished{done};
        co_await finished;
        if (!*alive)
            co_return false;
    }
    // The picture's render context is made on the render thread while the
    // list above is set; the first open needs it, and it tells what draws.
    OlvoPerfSpan surfaceStep = OlvoPerf::begin(QStringLiteral("player.surface"));
    auto surfacing = engine->surfaceReady();
    co_await surfacing;
    surfaceStep.end();
    if (!*alive)
        co_return false;
    // The finer scalers are for a GPU. A CPU rasterizer runs them far below
    // the frame rate, and Mesa's llvmpipe draws their passes black: there
    // libmpv keeps its plain bilinear path.
    if (engine->drawsInSoftware())
        co_return true;
    MpvTuning::PropertyList qualityProps = MpvTuning::qualityProperties();
    auto quality = engine->setProperties(qualityProps);
    co_await quality;
    if (!*alive)
        co_return false;
    co_return true;
}

void PlayerController::attachStreamListeners()
{
    // Makes a repeated call harmless: without it an engine signal would reach its handler twice.
    detachStreamListeners();
    PlayerEngine* e = _engine.get();
    if (!e)
        return;
    // A new engine knows none of the choices made on the last one.
    _audioApplied = false;
    _subApplied = false;
    _subscriptions << connect(e, &PlayerEngine::changed, this, &PlayerController::onPlaybackUpdate);
    _subscriptions << connect(e, &PlayerEngine::errorText, this, [this](const QString& text) {
        if (mounted() && !text.isEmpty())
            log(QStringLiteral("[player] engine: ") + MpvSafety::scrubEngineText(text));
    });
    _subscriptions << connect(e, &PlayerEngine::endOfStream, this, &PlayerController::onEndOfStream);
    _subscriptions << connect(e, &PlayerEngine::tracksChanged, this, &PlayerController::onEngineTracks);
    _subscriptions << connect(e, &PlayerEngine::videoParams, this, [this](const QVariantMap& params) {
        _videoDiag.note(params, _rung == DecodeRung::embed ? QStringLiteral("embed") : QStringLiteral("copyBack"));
        if (mounted())
            rebuild();
    });
}

void PlayerController::detachStreamListeners()
{
    // Cuts the stored connections one by one, so links that others have to the same engine stay in
    // place.
    for (const auto& c : std::as_const(_subscriptions))
        disconnect(c);
    _subscriptions.clear();
}

void PlayerController::logPlayer(const QString& event) const
{
    QString tier = QStringLiteral("mid"), ram = QStringLiteral("null"), hw4k = QStringLiteral("null");
    // The line is for the log alone; if reading the device profile throws, the fields not yet
    // filled keep "mid" and "null".
    try {
        auto& dp = DevicePerformance::instance();
        const DeviceTier t = dp.tier();
        tier = t == DeviceTier::low ? QStringLiteral("low") : t == DeviceTier::high ? QStringLiteral("high") : QStringLiteral("mid");
        if (dp.totalMemMb() > 0)
            ram = QString::number(dp.totalMemMb());
        if (dp.profile() && dp.profile()->hwHevc4k)
            hw4k = *dp.profile()->hwHevc4k ? QStringLiteral("true") : QStringLiteral("false");
    } catch (...) {
    }
    log(QStringLiteral("PLAYER ") + event + QStringLiteral(" tier=") + tier + QStringLiteral(" ram=") + ram
        + QStringLiteral(" canHw4k=") + hw4k + QStringLiteral(" zeroCopy=false hwdec=") + MpvTuning::hwdec()
        + QStringLiteral(" vo=libmpv rung=_DecodeRung.") + (_rung == DecodeRung::embed ? QStringLiteral("embed") : QStringLiteral("copyBack"))
        + QStringLiteral(" id=") + idForLog());
}

void PlayerController::onGuardRelock()
{
    ParentalGuard* guard = _deps.guard;
    if (!guard || !mounted() || _exiting)
        return;
    // The guard's revision changes for other reasons too. The player closes when a lock has come
    // since the start and the guard is restricting now.
    if (guard->lockEpoch() != _guardEpoch && guard->restricting())
        exitPlayer();
}

// ---------------------------------------------------------------- opening

QCoro::Task<void> PlayerController::openStream()
{
    if (!mounted())
        co_return;
    cancel(_reopenTimer);
    // A fresh open begins again at the first address form. Reopens from recover call performOpen
    // directly and so keep their step.
    _retryStep = 0;
    _busy = false;
    _alternateUrl = false;
    auto opening = performOpen();
    co_await opening;
}

QCoro::Task<void> PlayerController::performOpen()
{
    auto alive = _alive;
    if (!mounted() || !_engine)
        co_return;
    std::shared_ptr<PlayerEngine> engine = _engine;
    // Numbers this open. A newer open, an engine switch or the wedge card raises _openGen, and
    // after its next wait this call sees the difference and leaves the shared state to the newer
    // one.
    const int gen = ++_openGen;
    // Holds off recover and the watchdog while the stop and open below run under their own limits.
    _busy = true;
    cancel(_reopenTimer);
    _openCompleted = false;
    // Has to come before the shown position is zeroed further down, because that position is what
    // may become the new resume target.
    rearmResume();
    // Until the old file is stopped the engine still reports its position; the flag keeps the
    // resume code from acting on it.
    _staleMedia = engine->hasMedia();
    const QString openUrl = currentOpenUrl();
    // A one-time request from bgReopen: the slider keeps its place during this open instead of
    // falling to zero.
    const bool keep = _keepPosition;
    _keepPosition = false;
    _loading = true;
    _errorText.clear();
    if (!keep)
        _shownPosMs = _shownDurMs = 0;
    _liveEdgeJumped = false;
    if (live() && _retryStep > 0)
        _reconnecting = true;
    rebuild();
    _started = false;
    _openStartedAt = now();
    _bufferingSince.reset();
    _lastLivePos = 0;
    // The stall clock starts at this open, so time spent on the previous one does not count
    // against it.
    _lastLiveMove = now();
    _liveMoved = false;
    startWatchdog();
    logPlayer(QStringLiteral("open"));
    releaseGrayCover();
    _stopMs.reset();
    _openMs.reset();

    PlayerTimers* timers = _deps.timers;
    bounded::Sleep sleepFn = [timers](int ms) -> QCoro::Task<void> { co_await timers->sleep(ms); };
    QString failure;
    bool timedOut = false;
    bool openBegun = false;
    qint64 openBegan = 0;

    if (engine->hasMedia()) {
        const qint64 t0 = now();
        auto stopped = std::make_shared<bool>(false);
        bounded::Work work = [engine, stopped]() -> QCoro::Task<void> {
            auto stopping = engine->stop();
            *stopped = co_await stopping;
        };
        // The old file must be gone before the next open. A stop that fails or passes 10 s skips
        // the open and ends in recover below.
        auto bounding = bounded::wait(std::move(work), 10000, sleepFn);
        const bool late = co_await bounding;
        if (!*alive)
            co_return;
        _stopMs = now() - t0;
        if (gen == _openGen)
            _staleMedia = false;
        if (late) {
            timedOut = true;
            failure = QStringLiteral("stop timeout");
        } else if (!*stopped) {
            failure = QStringLiteral("stop failed");
        }
    } else {
        _stopMs = 0;
        _staleMedia = false;
    }

    if (failure.isEmpty()) {
        if (!mounted() || gen != _openGen)
            co_return;
        const auto start = ResumePolicy::startForOpen(_resumeSettled, live(), _resumeLoadDone, resumable(), _resumeTarget);
        _startPending = start.has_value();
        // The file is opened at the target directly. That counts as an issued seek, and
        // confirmOrRetryResume then checks that playback really got there.
        if (start) {
            _resumeSeekIssued = true;
            _resumeSettled = false;
            _resumeRetries = 0;
            // Set 3 s ahead, so the elapsed time handed to confirmStep is negative at first: one
            // second after this line it is -2000. This gives the open time to land before a retry.
            _lastResumeAttempt = now() + 3000;
            log(QStringLiteral("PLAYER resume start=") + QString::number(*start / 1000.0) + QStringLiteral(" id=") + idForLog());
        }
        // Tells the setup deadline that set-up got as far as an open.
        _openIssued = true;
        openBegun = true;
        openBegan = now();
        auto error = std::make_shared<QString>();
        const std::optional<double> startSecs = start ? std::optional<double>(*start / 1000.0) : std::nullopt;
        const HeaderList headers = headersFor(openUrl);
        // Subtitles as the user left them on this screen; the memory picks
        // the track once the list is in.
        if (!live())
            engine->setProperty(QStringLiteral("sid"), _subsOn ? QStringLiteral("auto") : QStringLiteral("no"));
        // Error text and engine are shared with the work, since an open that overruns its 15 s may
        // still finish and write its result.
        bounded::Work work = [engine, openUrl, headers, startSecs, error]() -> QCoro::Task<void> {
            auto opening = engine->open(openUrl, headers, startSecs);
            *error = co_await opening;
        };
        auto bounding = bounded::wait(std::move(work), 15000, sleepFn);
        const bool late = co_await bounding;
        if (!*alive)
            co_return;
        _openMs = now() - openBegan;
        cancel(_setupDeadline);
        if (!mounted() || gen != _openGen)
            co_return;
        if (late) {
            timedOut = true;
            failure = QStringLiteral("open timeout");
        } else if (!error->isEmpty()) {
            failure = MpvSafety::scrubEngineText(*error);
        }
    }

    if (failure.isEmpty()) {
        _openCompleted = true;
        // Lowered at the end of a good open; from now on the watchdog judges whether a picture
        // comes and stays.
        _busy = false;
        co_return;
    }
    if (openBegun && !_openMs)
        _openMs = now() - openBegan;
    if (!mounted() || gen != _openGen)
        co_return;
    // Not awaited: the check for a held lock goes on beside the normal recovery, and the wedge
    // card takes over if it proves true.
    if (timedOut)
        confirmWedgeInBackground(QStringLiteral("open-timeout"));
    // recover returns at once while _busy is set, so it has to fall first.
    _busy = false;
    recover(QStringLiteral("open-failed: ") + failure);
}

// Takes one snapshot of the engine per change signal and derives the rest from it: stall clocks,
// recovery, the shown flags, resume and saving.
void PlayerController::onPlaybackUpdate()
{
    if (!mounted() || !_engine)
        return;
    PlayerEngine* e = _engine.get();
    const bool playing = e->playing();
    const bool buffering = e->buffering();
    const double position = e->position();
    const double duration = e->duration();
    const std::optional<int> width = e->videoWidth();
    const qint64 t = now();

    const bool reopenPending = _reopenTimer && _reopenTimer->active();
    if (buffering) {
        // Keeps the moment buffering began, so the watchdog measures the whole wait and not the
        // time since the last signal.
        if (!_bufferingSince)
            _bufferingSince = t;
    } else {
        _bufferingSince.reset();
    }
    if (live() && position != _lastLivePos) {
        _lastLivePos = position;
        _lastLiveMove = t;
        // Movement counts only after the first playing update, so the position's jump while the
        // stream loads does not arm the live-stall check.
        if (_started)
            _liveMoved = true;
    }
    // True while an open, a retry step or a reconnect is pending; isRecovered needs it to tell a
    // regained picture from ordinary playback.
    const bool awaiting = _busy || _retryStep != 0 || _reconnecting;
    const bool recovered = RecoveryPolicy::isRecovered(buffering, _openCompleted, reopenPending, playing, position, awaiting, width);
    if (playing && !buffering && !reopenPending && !_started) {
        _started = true;
        log(QStringLiteral("PLAYER playing id=") + idForLog());
    }
    if (recovered)
        resetRecoveryState();

    TickView next;
    next.loading = reopenPending || buffering || (!playing && duration <= 0 && _errorText.isEmpty());
    next.playing = playing && !buffering && !reopenPending;
    next.videoWidth = width;
    next.reconnecting = recovered ? false : _reconnecting;
    next.error = !_errorText.isEmpty() && !playing;
    next.adaptive = e->videoTrackCount() > 1;
    // The state as last drawn. The view is rebuilt only when the policy finds a difference worth
    // it, while the running position goes through the progress timer.
    TickView current{_loading, _playing, _lastVideoWidth, _reconnecting, !_errorText.isEmpty(), _adaptive};
    const bool redraw = RecoveryPolicy::shouldRebuildOnTick(live(), next, current);

    _loading = next.loading;
    _playing = next.playing;
    updateWakeLock();
    // Live streams have no length to seek in, so their shown position and duration are not taken
    // from the engine.
    if (!live()) {
        _shownPosMs = qint64(std::llround(position * 1000));
        _shownDurMs = qint64(std::llround(duration * 1000));
    }
    if (playing)
        _errorText.clear();
    if (recovered)
        _reconnecting = false;
    _lastVideoWidth = width;
    _adaptive = next.adaptive;
    if (redraw)
        rebuild();

    // A finished film that plays on from an earlier spot, after a replay for instance, is opened
    // up again: progress is saved and the watch is recorded anew.
    if (_finished && ResumePolicy::shouldUnfinish(buffering, qint64(duration * 1000), playing, qint64(position * 1000))) {
        _finished = false;
        _watchRecorded = false;
        _nearEndHold.reset();
        log(QStringLiteral("PLAYER resume un-finish id=") + idForLog() + QStringLiteral(" pos=") + QString::number(position));
    }
    if (playing && !buffering) {
        if (_startPending && ResumePolicy::startFrameLanded(qint64(duration * 1000), width))
            _startPending = false;
        // These three run before the save below, so the verdict sees the resume flags as this
        // update leaves them.
        recordWatch();
        maybeApplyResume();
        confirmOrRetryResume();
    }
    if (!live())
        persistVodProgress(false);
    if (live()) {
        if (playing && !buffering && !_liveEdgeJumped) {
            // Set at once, so one jump is planned per open; performOpen lowers it again.
            _liveEdgeJumped = true;
            _liveEdgeTimer = startTimer(350, false, [this] {
                if (!mounted() || !_engine || _engine->duration() * 1000 < 1)
                    return;
                // The engine's duration of a live stream is the end of what it
                // has buffered: a seek to exactly there leaves nothing to play
                // and the picture waits (a stall the watchdog would reopen).
                // Jump only when well behind, and keep a little in hand.
                const double edge = _engine->duration();
                if (edge - _engine->position() > kLiveEdgeSlackSecs + 1)
                    _engine->seek(edge - kLiveEdgeSlackSecs);
            });
        }
        return;
    }
    if (duration <= 0)
        cancel(_progressTimer);
    else
        startProgressTimer();
}

void PlayerController::startProgressTimer()
{
    // A running timer is kept. Restarting it with each engine signal would push its next tick back
    // again and again.
    if (_progressTimer && _progressTimer->active())
        return;
    _progressTimer = startTimer(300, true, [this] {
        if (!mounted() || live() || !_engine || _engine->duration() <= 0)
            return;
        const qint64 pos = qint64(std::llround(_engine->position() * 1000));
        const qint64 dur = qint64(std::llround(_engine->duration() * 1000));
        const bool changed = pos != _shownPosMs || dur != _shownDurMs;
        _shownPosMs = pos;
        _shownDurMs = dur;
        // Only the slider and the time label follow the tick.
        if (changed && _controlsVisible)
            emit progressChanged();
    });
}

void PlayerController::onEndOfStream()
{
    if (!mounted() || !_engine)
        return;
    if (live()) {
        // A live channel has no end of its own, so an end of stream is handled as a lost
        // connection.
        recover(QStringLiteral("live-eof"));
        return;
    }
    // A film that ends well before its known length lost its connection.
    const qint64 dur = qint64(_engine->duration() * 1000);
    const qint64 pos = qint64(_engine->position() * 1000);
    if (dur > 0 && !ResumePolicy::eofIsFinish(dur, pos, false)) {
        recover(QStringLiteral("buffer-stall"));
        return;
    }
    onVodEof();
}

// ---------------------------------------------------------------- recovery

void PlayerController::recover(const QString& reason)
{
    // The single entry to the retry ladder. _busy then stays up through the delay and the reopen,
    // so further complaints about the same fault are ignored unless playback recovers by itself.
    if (!mounted() || _exiting || _busy)
        return;
    _busy = true;
    cancel(_watchdog);
    _lastReason = reason;
    ++_recoveries;
    log(QStringLiteral("recover: ") + reason + QStringLiteral(" (step ") + QString::number(_retryStep) + QStringLiteral(") id=") + idForLog());
    const int next = _retryStep + 1;
    int delay = 0;
    if (next <= 2) {
        _retryStep = next;
        // 500 ms before the first retry and 1000 ms before the second.
        delay = 500 * (1 << (next - 1));
    } else if (!live()) {
        // A film stops after two retries and shows the error card; from there retry starts over at
        // step 0.
        _busy = false;
        _errorText = friendlyError(reason);
        _loading = false;
        _reconnecting = false;
        _errorFocus = 0;
        rebuild();
        return;
    } else {
        _retryStep = 3;
        // Live streams keep trying. The first pass has next = 3 and waits 500 * 4 = 2000 ms; the
        // step then stays at 3, so later passes have next = 4 and wait 4000 ms.
        delay = std::min(500 * (1 << std::min(next - 1, 4)), 4000);
    }
    scheduleReopen(delay);
}

void PlayerController::scheduleReopen(int delayMs)
{
    cancel(_reopenTimer);
    if (!mounted())
        return;
    _loading = true;
    if (live())
        _reconnecting = true;
    rebuild();
    _reopenTimer = startTimer(delayMs, false, [this] {
        if (!mounted())
            return;
        // Flipped just before the open, from the false that openStream left: the first reopen at
        // step 3 uses the playlist form, the one after it the given address.
        if (_retryStep > 2)
            _alternateUrl = !_alternateUrl;
        performOpen();
    });
}

void PlayerController::resetRecoveryState()
{
    // The picture came back by itself, so a pending reopen would only interrupt it. The next fault
    // begins at step 1 again.
    cancel(_reopenTimer);
    _busy = false;
    _retryStep = 0;
}

void PlayerController::startWatchdog()
{
    cancel(_watchdog);
    // Ticks once a second. recover cancels it and performOpen starts it anew, so it watches one
    // open at a time.
    _watchdog = startTimer(1000, true, [this] { tickWatchdog(); });
}

void PlayerController::tickWatchdog()
{
    if (!mounted() || _exiting || _busy || !_engine)
        return;
    const qint64 t = now();
    const bool buffering = _engine->buffering();
    const bool playing = _engine->playing();
    if (!_started) {
        if (!_openStartedAt)
            return;
        // An engine that neither plays nor buffers gets 15 s from the open to show a frame; one
        // that reports buffering gets 25 s from the moment that began.
        if (!buffering && !playing && t - *_openStartedAt > 15000)
            recover(QStringLiteral("no-first-frame"));
        else if (buffering && _bufferingSince && t - *_bufferingSince > 25000)
            recover(QStringLiteral("no-first-frame"));
        return;
    }
    if (buffering && _bufferingSince) {
        // The limit depends on _startPending: whether a file opened at a resume spot is still to
        // show its first frame there.
        if (t - *_bufferingSince > ResumePolicy::bufferStallLimitMs(_startPending))
            recover(QStringLiteral("buffer-stall"));
        return;
    }
    // Catches a live picture that stands still without reporting buffering. With the last move at
    // 100000 ms, a tick at 110000 passes and one at 111000 recovers.
    if (live() && _liveMoved && !buffering && _errorText.isEmpty() && t - _lastLiveMove > 10000)
        recover(QStringLiteral("live-stall"));
}

void PlayerController::startSetupDeadline()
{
    cancel(_setupDeadline);
    _setupDeadline = startTimer(30000, false, [this] {
        // Fires 30 s after the start and matters only if no open was issued by then. The lock is
        // then checked with a patience of 15 s before the wedge card appears.
        if (!mounted() || _openIssued || _wedged || _exiting)
            return;
        confirmWedgeInBackground(QStringLiteral("setup-deadline"), 15000);
    });
}

QCoro::Task<void> PlayerController::confirmWedgeInBackground(QString reason, int patienceMs)
{
    auto alive = _alive;
    // One check at a time. The state is looked at again after the wait, since the user may have
    // left or another path may have shown the card.
    if (_wedgeConfirming || _wedged || _exiting)
        co_return;
    _wedgeConfirming = true;
    auto checking = PlayerEngineGate::lockHeldFor(patienceMs);
    const bool held = co_await checking;
    if (!*alive)
        co_return;
    _wedgeConfirming = false;
    if (held && mounted() && !_exiting && !_wedged)
        showEngineWedged(reason);
}

void PlayerController::showEngineWedged(const QString& reason)
{
    if (!mounted() || _wedged || _exiting)
        return;
    _wedged = true;
    // Opens and switches still in flight see a new number and stop acting on the screen.
    ++_openGen;
    // Stays up for as long as the card is shown, which blocks recovery and background reopens;
    // healFalseWedge lowers it.
    _busy = true;
    cancel(_watchdog);
    cancel(_reopenTimer);
    cancel(_setupDeadline);
    cancel(_hideTimer);
    detachStreamListeners();
    PlayerEngineGate::reportWedge(reason);
    WedgedStreamMemory::instance().remember(_url);
    _wedgeDetail = PlayerDiag::wedgeDetail(diagLine(), reason);
    log(QStringLiteral("PLAYER wedged reason=") + reason + QStringLiteral(" id=") + idForLog());
    if (_lockWatch)
        _lockWatch->cancel();
    QPointer<PlayerController> self(this);
    // The lock may yet come free. The watch then withdraws the card through healFalseWedge.
    _lockWatch = PlayerEngineGate::watchLockFree([self] {
        if (self)
            self->healFalseWedge();
    });
    _loading = _reconnecting = _switchingRung = _grayCover = false;
    rebuild();
    emit focusWedgeCard();
}

void PlayerController::healFalseWedge()
{
    if (!mounted() || !_wedged || _exiting)
        return;
    _lockWatch.reset();
    WedgedStreamMemory::instance().forget(_url);
    _wedged = false;
    _wedgeDetail.clear();
    rebuild();
    _busy = false;
    // The engine that hung is not used again: the same rung is set up from the beginning, which
    // ends in a fresh open.
    switchRung(_rung);
}

// Replaces the engine and opens the stream on the new one. retry and healFalseWedge use it with
// the unchanged rung to get a new engine. It repeats the steps of setupPlayer after first
// releasing what is there.
QCoro::Task<void> PlayerController::switchRung(DecodeRung rung)
{
    auto alive = _alive;
    const int gen = ++_openGen;
    // Ends the switching state on the early ways out. It may run after a wait, so it checks the
    // flag before using the controller.
    auto endRebuild = [this, alive] {
        if (*alive && mounted()) {
            _switchingRung = false;
            rebuild();
        }
    };
    if (mounted()) {
        _switchingRung = true;
        _loading = true;
        rebuild();
    }
    auto disposing = disposeEngine();
    co_await disposing;
    if (!*alive || !mounted() || gen != _openGen) {
        endRebuild();
        co_return;
    }
    auto slot = PlayerEngineGate::acquireEngineSlot();
    const bool granted = co_await slot;
    if (!*alive)
        co_return;
    if (!granted) {
        showEngineWedged(QStringLiteral("rung-slot"));
        endRebuild();
        co_return;
    }
    if (!mounted() || gen != _openGen) {
        endRebuild();
        co_return;
    }
    _rung = rung;
    auto creating = createEngine();
    const bool created = co_await creating;
    if (!*alive)
        co_return;
    if (!created) {
        endRebuild();
        if (mounted() && !_exiting && gen == _openGen)
            showEngineFailure();
        co_return;
    }
    rebuild();
    auto props = propsBounded(_engine);
    const bool tuned = co_await props;
    if (!*alive)
        co_return;
    if (!tuned) {
        endRebuild();
        co_return;
    }
    // Something newer took over while the engine was being tuned, so the one made here is released
    // again.
    if (!mounted() || gen != _openGen) {
        auto again = disposeEngine();
        co_await again;
        endRebuild();
        co_return;
    }
    attachStreamListeners();
    if (_muted && _engine)
        _engine->setVolume(0);
    if (_fitIndex != 0)
        applyFit(); // the new engine keeps the picture's fit
    logPlayer(QStringLiteral("rung-switch"));
    _switchingRung = false;
    rebuild();
    auto opening = openStream();
    co_await opening;
}

namespace {
// Disposes `engine` (at most 5 s) once `stopped` fires; errors ignored.
QCoro::Task<void> releaseWhenStopLands(std::shared_ptr<PlayerEngine> engine, std::shared_ptr<bounded::Latch> stopped)
{
    // This wait has no limit. The coroutine holds the engine until its stop returns, because
    // disposing it in the middle of that call must not happen.
    bounded::LatchAwaiter aw{stopped};
    co_await aw;
    bounded::Work work = [engine]() -> QCoro::Task<void> {
        auto disposing = engine->dispose();
        co_await disposing;
    };
    auto bounding = bounded::wait(std::move(work), 5000);
    co_await bounding;
}

// Stops `engine` within 3 s and disposes it within 5 s. A stop that passes
// its limit leaves the dispose to the moment it lands and reports the wedge.
QCoro::Task<void> stopAndDispose(std::shared_ptr<PlayerEngine> engine, PlayerTimers* timers, bool disposeNow)
{
    bounded::Sleep sleepFn = [timers](int ms) -> QCoro::Task<void> { co_await timers->sleep(ms); };
    auto stopped = std::make_shared<bounded::Latch>();
    bounded::Work stopWork = [engine, stopped]() -> QCoro::Task<void> {
        OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("player.dispose_stop"));
        try {
            auto stopping = engine->stop();
            co_await stopping;
        } catch (...) {
        }
        // Fires after an exception too; otherwise a release waiting on the latch would hang.
        stopped->fire();
    };
    auto stopBound = bounded::wait(std::move(stopWork), 3000, sleepFn);
    const bool stopLate = co_await stopBound;
    if (stopLate) {
        // Not awaited: it goes on alone and keeps the engine alive, while the caller returns after
        // the 3 s limit.
        releaseWhenStopLands(engine, stopped);
        PlayerEngineGate::reportWedge(QStringLiteral("stop-timeout"));
        co_return;
    }
    // disposeEngine passes false for a wedged player: the engine is then stopped but not disposed.
    if (!disposeNow)
        co_return;
    bounded::Work disposeWork = [engine]() -> QCoro::Task<void> {
        auto disposing = engine->dispose();
        co_await disposing;
    };
    auto disposeBound = bounded::wait(std::move(disposeWork), 5000, sleepFn);
    const bool disposeLate = co_await disposeBound;
    if (disposeLate)
        PlayerEngineGate::reportWedge(QStringLiteral("dispose-timeout"));
}
} // namespace

QCoro::Task<void> PlayerController::disposeEngine()
{
    detachStreamListeners();
    cancel(_watchdog);
    cancel(_reopenTimer);
    releaseGrayCover();
    // Taken out of the member before the wait, so that timers and key presses arriving meanwhile
    // find no engine instead of one being stopped.
    std::shared_ptr<PlayerEngine> engine = std::move(_engine);
    _engine.reset();
    rebuild();
    if (!engine)
        co_return;
    auto releasing = stopAndDispose(engine, _deps.timers, !_wedged);
    co_await releasing;
}

void PlayerController::releaseGrayCover()
{
    if (_grayCover) {
        _grayCover = false;
        if (mounted())
            rebuild();
    }
}

QString PlayerController::diagLine() const
{
    PlayerDiagLine d;
    // Buffered up to 42 s at position 30 s gives 12 s ahead. Without a buffered position the field
    // keeps its default.
    if (_engine && _engine->bufferedPosition())
        d.bufferedAheadSecs = *_engine->bufferedPosition() - _engine->position();
    d.lastOpenMs = _openMs;
    d.lastReason = _lastReason;
    d.recoveries = _recoveries;
    d.rung = _rung == DecodeRung::embed ? QStringLiteral("embed") : QStringLiteral("copyBack");
    d.retryStep = _retryStep;
    d.lastStopMs = _stopMs;
    d.upSecs = _uptime.elapsed() / 1000;
    d.urlForm = PlayerDiag::urlForm(currentOpenUrl());
    return PlayerDiag::line(d);
}

// ---------------------------------------------------------------- leaving

void PlayerController::dispose()
{
    // The destructor calls this as well, so a second run must do nothing.
    if (_disposed)
        return;
    const bool wasStarted = _started0;
    if (_coalescer)
        _coalescer->cancel();
    if (_guardLink)
        disconnect(_guardLink);
    if (_lifecycleLink)
        disconnect(_lifecycleLink);
    if (_lifeStateLink)
        disconnect(_lifeStateLink);
    ScreenWakeLock::instance().release(this);
    // Takes the last position straight from the engine, since the shown one may be a tick old.
    // This and the forced save need the engine and have to come before it is moved out below.
    if (wasStarted && resumable() && _engine && _engine->duration() > 0) {
        _shownPosMs = qint64(std::llround(_engine->position() * 1000));
        _shownDurMs = qint64(std::llround(_engine->duration() * 1000));
        // If this marks the film finished, the forced save that follows returns early and does not
        // put the entry back.
        if (_engine->completed())
            onVodEof();
    }
    if (wasStarted)
        persistVodProgress(true);
    detachStreamListeners();
    cancel(_progressTimer);
    cancel(_hideTimer);
    cancel(_watchdog);
    cancel(_reopenTimer);
    cancel(_setupDeadline);
    cancel(_liveEdgeTimer);
    cancel(_bgWatch);
    if (_lockWatch) {
        _lockWatch->cancel();
        _lockWatch.reset();
    }
    _grayCover = false;
    _disposed = true;
    std::shared_ptr<PlayerEngine> engine = std::move(_engine);
    _engine.reset();
    if (!wasStarted || !engine || _wedged)
        return; // a wedged engine is left to the held lock
    PlayerTimers* timers = _deps.timers;
    // The gate runs the release apart from this object. The closure holds engine and timers, not
    // "this", because the controller may be destroyed before it ends.
    PlayerEngineGate::registerDisposal([engine, timers]() -> QCoro::Task<void> {
        OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("player.dispose"));
        auto releasing = stopAndDispose(engine, timers, true);
        co_await releasing;
    });
}

void PlayerController::exitPlayer()
{
    if (_exiting)
        return;
    // Raised first, so that recovery, the watchdog and late coroutines stand down while the page
    // is closing.
    _exiting = true;
    dismissPicker();
    cancel(_hideTimer);
    releaseGrayCover();
    if (_engine)
        _engine->setPaused(true);
    if (!mounted())
        return;
    if (Route* r = _route.data()) {
        if (Navigator* nav = r->navigator()) {
            // Pages above the player are popped first, so that its own route is the one removed.
            // The depth test keeps the last page on the stack.
            while (r->isActive() && nav->current() != r && nav->depth() > 1)
                nav->pop();
            nav->popRoute(r);
        }
    }
    emit exited();
}

void PlayerController::closeApp()
{
    if (_deps.closeApp)
        _deps.closeApp();
}

void PlayerController::retry()
{
    if (!mounted() || _exiting)
        return;
    _errorText.clear();
    _reconnecting = false;
    _errorFocus = 0;
    rebuild();
    if (!_engine) {
        // The engine could not be made: make it again, then open.
        switchRung(_rung);
        return;
    }
    openStream();
}

void PlayerController::onSystemBack()
{
    const qint64 t = now();
    // Back can arrive through the route's handler and through onKey; a second call within
    // kBackRepeatMs is dropped, so that it does not both hide the controls and leave.
    if (_lastBackPress && t - *_lastBackPress < kBackRepeatMs)
        return;
    _lastBackPress = t;
    const bool busy = _loading || _reconnecting || _switchingRung || _grayCover;
    const bool played = _started && !_reconnecting && !_switchingRung && !_grayCover;
    // Back leaves on an error, on the wedge card, before a first picture or with the controls
    // hidden; otherwise it hides them. During playback with controls shown it thus takes two
    // presses, and the same holds while a started film buffers.
    const bool exit = !_errorText.isEmpty() || _wedged || (busy && !played) || !_controlsVisible;
    if (exit)
        exitPlayer();
    else
        hideControls();
}

bool PlayerController::keyEvent(int type, int key, quint32 nativeScanCode)
{
    const TvKeyEvent e = TvKeyEvent::make(TvKeyEvent::Type(type), key, nativeScanCode);
    return onKey(e);
}

// Decides who gets a key, in this order: open picker, Back, wedge card, playback controls, error
// card. True means the key is used up.
bool PlayerController::onKey(const TvKeyEvent& e)
{
    const bool back = tvIsBackKey(e.logicalKey);
    // Back acts on the press; its release is taken too, so that it does not travel on to another
    // handler.
    if (back && e.isUp())
        return true;
    if (!e.isDown())
        return false;
    if (pickerOpen()) {
        // An open picker keeps the keys it leaves; Back closes it.
        if (back)
            dismissPicker();
        return true;
    }
    if (back) {
        onSystemBack();
        return true;
    }
    if (_wedged) {
        emit focusWedgeCard();
        return true;
    }
    if (_errorText.isEmpty())
        return controlsKey(e);
    if (e.logicalKey == Qt::Key_Left || e.logicalKey == Qt::Key_Right) {
        // The error card has two places: 0 retries, 1 leaves. Left and right both swap them.
        _errorFocus = _errorFocus == 0 ? 1 : 0;
        rebuild();
        return true;
    }
    if (tvRemoteActivateEvent(e)) {
        if (_errorFocus == 1)
            exitPlayer();
        else
            retry();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- controls

SeekCoalescer& PlayerController::coalescer()
{
    // Made at first use, so it gets the timers that setDeps may have put in place after
    // construction.
    if (!_coalescer)
        _coalescer = std::make_unique<SeekCoalescer>(_deps.timers);
    return *_coalescer;
}

bool PlayerController::controlsKey(const TvKeyEvent& e)
{
    // The desktop keys act first, shown controls or not.
    const DesktopPlayerKey action = DesktopKeys::actionFor(e.logicalKey, !live());
    if (action != DesktopPlayerKey::none) {
        desktopKey(action);
        return true;
    }
    // With hidden controls the first key only brings them up and does not act on a button the user
    // can't see.
    if (!_controlsVisible) {
        showControls();
        return true;
    }
    switch (e.logicalKey) {
    case Qt::Key_Left: moveCursor(-1); return true;
    case Qt::Key_Right: moveCursor(+1); return true;
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause: togglePlayPause(); return true;
    case Qt::Key_AudioRewind: seekBy(-10); return true;
    case Qt::Key_AudioForward: seekBy(10); return true;
    default: break;
    }
    if (tvRemoteActivateEvent(e)) {
        activateControl();
        resetHideTimer();
        return true;
    }
    showControls();
    return true;
}

void PlayerController::desktopKey(DesktopPlayerKey action)
{
    switch (action) {
    case DesktopPlayerKey::none: break;
    case DesktopPlayerKey::playPause: togglePlayPause(); break;
    case DesktopPlayerKey::seekBack: seekBy(-10); break;
    case DesktopPlayerKey::seekForward: seekBy(10); break;
    case DesktopPlayerKey::volumeUp: changeVolume(5); break;
    case DesktopPlayerKey::volumeDown: changeVolume(-5); break;
    case DesktopPlayerKey::mute: toggleMute(); break;
    case DesktopPlayerKey::fullscreen:
        if (_deps.toggleFullScreen)
            _deps.toggleFullScreen();
        break;
    }
}

void PlayerController::moveCursor(int step)
{
    // The fourth button, quality, is reachable only when the stream has more than one video track.
    const int last = _adaptive ? 3 : 2;
    // The first press lands on button 0 in either direction; after that the cursor stops at the
    // ends. From 2 with last = 2, a step right stays at 2.
    _cursor = _cursor ? std::clamp(*_cursor + step, 0, last) : 0;
    rebuild();
    resetHideTimer();
}

void PlayerController::activateControl()
{
    // With no cursor set, OK means play or pause.
    if (!_cursor) {
        togglePlayPause();
        return;
    }
    switch (*_cursor) {
    case 0: exitPlayer(); break;
    case 1: cycleFit(); break;
    case 2: toggleMute(); break;
    case 3: onQualityPressed(); break;
    default: break;
    }
}

void PlayerController::seekBy(int seconds)
{
    if (live() || _shownDurMs <= 0)
        return;
    noteUserSeek();
    if (!_engine)
        return;
    // Starts from a seek still pending, so quick presses add up: three steps of +10 from 60 s ask
    // for 90 s, not 70 s.
    const qint64 base = coalescer().pending().value_or(_shownPosMs);
    requestSeek(std::clamp<qint64>(base + qint64(seconds) * 1000, 0, _shownDurMs));
    showControls();
}

void PlayerController::togglePlayPause()
{
    if (live() || _exiting || !_engine)
        return;
    if (_engine->completed())
        replayFromStart();
    else
        _engine->setPaused(_engine->playing());
    showControls();
}

void PlayerController::replayFromStart()
{
    if (!_finished)
        return;
    // Zeroed before the open, because performOpen hands this position to rearmTarget and the
    // film's end must not become the resume spot.
    _shownPosMs = 0;
    rebuild();
    _resumeTarget.reset();
    // Marks the resume as done without a target, so the replay runs from the start and its
    // progress can be saved.
    _resumeSeekIssued = _resumeSettled = true;
    _resumeGaveUp = _userSeeked = false;
    _resumeRetries = 0;
    openStream();
}

void PlayerController::changeVolume(double delta)
{
    _volume = std::clamp(_volume + delta, 0.0, 100.0);
    // Any step that leaves the level above zero ends the mute, a step down included: muted at 50,
    // one step of -5 sounds at 45.
    if (_muted && _volume > 0)
        _muted = false;
    if (_engine)
        _engine->setVolume(_muted ? 0 : _volume);
    rebuild();
    showControls();
}

void PlayerController::toggleMute()
{
    _muted = !_muted;
    // Unmuting restores the kept level, never a sudden full volume.
    if (_engine)
        _engine->setVolume(_muted ? 0 : _volume);
    rebuild();
}

void PlayerController::cycleFit()
{
    // Goes round through contain (0), cover (1) and fill (2).
    _fitIndex = (_fitIndex + 1) % 3;
    applyFit();
    rebuild();
}

void PlayerController::applyFit()
{
    if (!_engine)
        return;
    // contain letterboxes, cover crops, fill stretches.
    _engine->setProperty(QStringLiteral("keepaspect"), _fitIndex == 2 ? QStringLiteral("no") : QStringLiteral("yes"));
    _engine->setProperty(QStringLiteral("panscan"), _fitIndex == 1 ? QStringLiteral("1.0") : QStringLiteral("0.0"));
}

void PlayerController::updateWakeLock()
{
    // The hold is registered under this controller; it falls when playback pauses or buffers, and
    // dispose releases it too.
    if (_playing && mounted())
        ScreenWakeLock::instance().hold(this);
    else
        ScreenWakeLock::instance().release(this);
}

void PlayerController::toggleControls()
{
    if (_controlsVisible)
        hideControls();
    else
        showControls();
}

void PlayerController::showControls()
{
    if (!mounted())
        return;
    _controlsVisible = true;
    log(QStringLiteral("PLAYER controls shown"));
    rebuild();
    resetHideTimer();
}

void PlayerController::hideControls()
{
    cancel(_hideTimer);
    if (!mounted())
        return;
    if (_controlsVisible)
        log(QStringLiteral("PLAYER controls hidden"));
    _controlsVisible = false;
    // The next time the controls come up there is no cursor, so OK plays or pauses.
    _cursor.reset();
    rebuild();
}

void PlayerController::resetHideTimer()
{
    cancel(_hideTimer);
    // Fires once after 5 s. If nothing is playing at that moment the controls stay, and they
    // remain until another call restarts the timer or hides them.
    _hideTimer = startTimer(5000, false, [this] {
        if (mounted() && _playing)
            hideControls();
    });
}

double PlayerController::sliderValue() const
{
    if (_shownDurMs < 1)
        return 0;
    // A seek still pending is shown at once, so the slider doesn't jump back to the old spot. 30
    // of 120 minutes gives 0.25.
    const qint64 at = pendingSeekMs().value_or(_shownPosMs);
    return std::clamp(double(at) / double(_shownDurMs), 0.0, 1.0);
}

void PlayerController::seekToFraction(double fraction)
{
    if (live() || _shownDurMs < 1)
        return;
    noteUserSeek();
    // Half of a film of 7200000 ms asks for 3600000; fractions outside 0 to 1 are pulled to the
    // ends.
    requestSeek(qint64(std::clamp(fraction, 0.0, 1.0) * double(_shownDurMs)));
}

void PlayerController::noteUserSeek()
{
    // A seek of the person's own settles the resume seek.
    if (_resumeSeekIssued) {
        _resumeSettled = true;
        _userSeeked = true;
    }
}

void PlayerController::requestSeek(qint64 target)
{
    QPointer<PlayerController> self(this);
    // The coalescer may deliver later and for several requests together, so the engine is looked
    // up at that moment: it may have been replaced or released.
    coalescer().request(target, [self](qint64 ms) {
        if (!self)
            return;
        if (self->_engine)
            self->_engine->seek(ms / 1000.0);
        if (self->_controlsVisible)
            emit self->progressChanged(); // the slider leaves the pending target
    });
    if (mounted())
        rebuild();
}

void PlayerController::toggleSubtitles()
{
    if (!live())
        showTrackPicker();
}

void PlayerController::pressQuality() { onQualityPressed(); }

// ---------------------------------------------------------------- background return

void PlayerController::bgReopen(const QString& reason)
{
    if (!mounted() || _exiting || _busy)
        return;
    _lastReason = reason;
    ++_recoveries;
    // Enters the ladder at its first step without the delay. If this open fails, recover goes on
    // with step 2 after 1000 ms.
    _retryStep = 1;
    _keepPosition = !live();
    log(QStringLiteral("recover: ") + reason + QStringLiteral(" (reopen) id=") + idForLog());
    performOpen();
}

void PlayerController::onLifeState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        // hidden and paused can follow each other; the first one sets the time and whether it was
        // playing, and the second must not overwrite them.
        if (!_backgroundedAt) {
            _backgroundedAt = now();
            _wasPlaying = _engine && _engine->playing();
        }
        return;
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive: {
        // Taking the time also clears it, so of inactive and resumed only the first to arrive
        // acts.
        const std::optional<qint64> since = std::exchange(_backgroundedAt, std::nullopt);
        if (!since || !mounted() || _exiting)
            return;
        const qint64 away = now() - *since;
        if (!IosResume::needsReopen(away, _wasPlaying || live()))
            return;
        if (live())
            bgReopen(QStringLiteral("bg-return"));
        else
            bgWatchVod();
        return;
    }
    case AppLifecycleState::detached: return;
    }
}

void PlayerController::bgWatchVod()
{
    cancel(_bgWatch);
    // A film is not reopened blindly. Its position is compared after 3 s, and progress below 0.4 s
    // while it claims to play counts as frozen.
    const double before = _engine ? _engine->position() : 0.0;
    _bgWatch = startTimer(3000, false, [this, before] {
        _bgWatch.reset();
        if (!mounted() || _exiting || _busy || !_engine)
            return;
        // Reported playing but the picture has not moved: frozen.
        if (_engine->playing() && std::abs(_engine->position() - before) < 0.4)
            bgReopen(QStringLiteral("bg-return"));
    });
}

// ---------------------------------------------------------------- view events

std::optional<qint64> PlayerController::msFromChannel(const QVariant& value)
{
    // Accepts number types only: a string, a missing value, NaN or infinity gives nullopt, and
    // fractions are rounded to whole milliseconds.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::llround(d));
    }
    default: return std::nullopt;
    }
}

// Updates the same state as onPlaybackUpdate, but from named events with millisecond values
// instead of engine signals.
void PlayerController::onViewEvent(const QString& event, const QVariantMap& values)
{
    if (!mounted())
        return;
    if (event == QLatin1String("position")) {
        const std::optional<qint64> pos = msFromChannel(values.value(QStringLiteral("posMs")));
        const std::optional<qint64> dur = msFromChannel(values.value(QStringLiteral("durMs")));
        // An event without both numbers, or without a positive length, is dropped, so the last
        // good position stays.
        if (!pos || !dur || *dur <= 0)
            return;
        const bool changed = *pos != _shownPosMs || *dur != _shownDurMs;
        _shownPosMs = *pos;
        _shownDurMs = *dur;
        if (changed && _controlsVisible)
            rebuild();
        maybeApplyResume();
        confirmOrRetryResume();
        persistVodProgress(false);
        return;
    }
    if (event == QLatin1String("buffering")) {
        _loading = true;
        _playing = false;
    } else if (event == QLatin1String("ready") || event == QLatin1String("playing")) {
        _loading = false;
        _playing = true;
        _errorText.clear();
        recordWatch();
        maybeApplyResume();
    } else if (event == QLatin1String("paused") || event == QLatin1String("idle")) {
        _playing = _loading = false;
    } else if (event == QLatin1String("ended")) {
        _playing = _loading = false;
        if (!live())
            onVodEof();
    } else if (event == QLatin1String("error")) {
        const QVariant message = values.value(QStringLiteral("message"));
        _errorText = friendlyError(message.isValid() ? message.toString() : QString());
        _loading = _playing = false;
        _errorFocus = 0;
    } else {
        // Unknown events leave the state untouched and cause no redraw.
        return;
    }
    rebuild();
}
