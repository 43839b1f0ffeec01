/*
 * Runs a film's playback screen from opening to closing. The constructor wires the controller's
 * signals before it calls open(), and from then on each snapshot change goes through
 * onController(), which either closes the screen or refreshes pills, spinner and card and then
 * emits changed() so the view reads the getters again. Closing goes through exit(), which sets the
 * _exiting latch that the other handlers test, and then through leave(), a coroutine that waits
 * for the controller's flush on a hand-over before it pops the route. Teardown of the controller
 * starts in leave() for a hand-over and otherwise in the destructor.
 */
#include "screens/media3_vod_screen.h"

#include "l10n/l10n_qml.h"
#include "media3/media3_fallback_policy.h"
#include "navigation/navigator.h"
#include "services/audio_prefs.h"
#include "services/device_performance.h"
#include "services/live_engine_policy.h"
#include "services/parental_service.h"
#include "services/subtitle_prefs.h"
#include "utils/clock.h"
#include "utils/player_timers.h"
#include "widgets/media3_track_dialog.h"

// _core is built from _deps and _inputs.channel, so both must stay declared before it in the
// class: members are initialised in declaration order, after the parameters were moved into them.
Media3VodScreen::Media3VodScreen(Media3VodScreenInputs inputs, Media3VodScreenDeps deps, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _deps(std::move(deps)),
      _core(this, _deps, _inputs.channel, [this] { onGuardRelock(); }, [this](AppLifecycleState s) { onLifecycle(s); })
{
    if (!_deps.showTrackDialog) {
        _deps.showTrackDialog = [this](std::shared_ptr<const Media3VodTracks> tracks) {
            return showMedia3TrackDialog(this, std::move(tracks));
        };
    }
    _animations = _deps.animations.value_or(DevicePerformance::instance().enableAnimations());
    const Channel& c = _inputs.channel;

    // The gate stays empty when fallback is switched off or the screen is locked down. It is
    // handed over before _controller is assigned, which is why fallbackAllowed() tests _controller
    // for null.
    Media3VodController::FallbackGate gate;
    if (_inputs.fallbackEnabled && !_inputs.lockedDown)
        gate = [this](const QString& reason, bool uhd) { return fallbackAllowed(reason, uhd); };
    _controller = _deps.makeController(std::move(gate));

    // The seek bar's frames, its scrub and its pointer input.
    _bar = new SeekBarController(this);
    _bar->setTimers(_deps.timers);
    if (_deps.clock)
        _bar->setClock(_deps.clock);
    connect(_bar, &SeekBarController::seekTo, this, &Media3VodScreen::seekAbs);
    connect(_bar, &SeekBarController::seekBy, this, &Media3VodScreen::seek);
    connect(_bar, &SeekBarController::frameChanged, this, &Media3VodScreen::onScrubbingChanged);
    _progressLink = connect(_controller.get(), &Media3VodController::progressChanged, this, [this] { updateFrame(); });
    updateFrame();
    // Connected before open() below, so a snapshot published during opening already reaches
    // onController().
    _snapshotLink = connect(_controller.get(), &Media3VodController::snapshotChanged, this, [this] { onController(); });
    _cueLink = connect(_controller.get(), &Media3VodController::cueChanged, this, &Media3VodScreen::cueChanged);

    SubtitlePrefs::ensureLoaded();
    AudioPrefs::ensureLoaded();
    _fit = FitPrefs::current();
    if (!FitPrefs::loaded()) {
        // The lambda captures nothing and takes the pointer as a parameter: the closure is gone
        // once this statement ends, while parameters live on in the coroutine's frame across the
        // co_await.
        QPointer<Media3VodScreen> self(this);
        [](QPointer<Media3VodScreen> self) -> QCoro::Task<void> {
            const FitMode mode = co_await FitPrefs::ensureLoaded();
            // A choice made meanwhile (its pill still shows) stays.
            if (self && self->_mounted && !self->_fitPill && mode != self->_fit) {
                self->_fit = mode;
                emit self->changed();
            }
        }(self);
    }

    Media3VodRequest request;
    request.channel = c;
    request.uhd = LiveEnginePolicy::isUhd(c.groupTitle, c.name);
    _controller->open(request);

    // _armed stays false for the first 400 ms of the screen's life and is never cleared again.
    _armTimer = _deps.timers->start(kArmingMs, false, [this] {
        _armed = true;
        emit changed();
    });
    // _lastPlaying is false at first, so this starts no timer unless open() has already reported
    // playback; otherwise the first playing change in onController() starts it.
    restartAutoHide();
}

Media3VodScreen::~Media3VodScreen()
{
    // Cleared first because a QPointer to this screen becomes null only in the QObject destructor,
    // after this body; until then _mounted is what stops late callbacks.
    _mounted = false;
    for (auto* t : {&_autoHide, &_armTimer, &_resumePillTimer, &_skipPillTimer, &_seekPillTimer, &_subsPillTimer, &_fitPillTimer})
        cancelTimer(*t);
    disconnect(_snapshotLink);
    disconnect(_progressLink);
    disconnect(_cueLink);
    // Disconnected before the scrub is dropped, so signals the bar sends while dropping it no
    // longer reach a half-destroyed screen.
    _bar->disconnect(this);
    _bar->dropScrub();
    beginTeardown();
}

bool Media3VodScreen::fallbackAllowed(const QString& reason, bool uhd) const
{
    // A screen that is already closing must not start a second way out, and a locked-down one
    // never falls back, whatever the policy says.
    if (_exiting || _inputs.lockedDown)
        return false;
    Media3FallbackContext context;
    context.enginePref = _inputs.enginePref;
    context.lowTier = _controller && _controller->lowTier();
    context.uhd = uhd;
    context.mpvWedged = _core.engineWedged();
    return Media3FallbackPolicy::allows(reason, context);
}

bool Media3VodScreen::cardShowing() const { return Media3ScreenCore::cardShows(_controller->snapshot()); }

bool Media3VodScreen::pictureShows() const { return Media3ScreenCore::pictureShows(_controller->snapshot()); }

bool Media3VodScreen::spinnerShowing() const
{
    const auto& s = _controller->snapshot();
    // The policy expects a buffering time, but the core only keeps a flag. A set flag is passed as
    // exactly the delay threshold and a clear one as 0, so no real duration is measured here.
    const int buffered = _core.bufferingSpinner() ? VodUxPolicy::kSpinnerDelayMs : 0;
    return Media3ScreenCore::spinnerFor(s.phase, VodUxPolicy::spinnerVisible(s.buffering, buffered, pictureShows()));
}

bool Media3VodScreen::standardIsDeadEnd() const
{
    // Only a low-tier device can give true, and then either sign of UHD is enough: the group and
    // title text, or what the playback monitor has seen.
    if (!_controller->lowTier())
        return false;
    const Channel& c = _inputs.channel;
    return LiveEnginePolicy::isUhd(c.groupTitle, c.name) || _controller->playbackMonitor().uhdSeen();
}

bool Media3VodScreen::useStandardFirst() const
{
    const auto& failure = _controller->snapshot().failure;
    if (!failure)
        return false;
    // These categories concern the stream's format or its decoding, where another player may do
    // better. For example, a decoding failure gives true on a normal device, but false on a
    // low-tier one with a UHD title. Other categories give false, as does having no failure.
    switch (failure->category) {
    case Media3ErrorCategory::parsing:
    case Media3ErrorCategory::decoderInit:
    case Media3ErrorCategory::decoding:
    case Media3ErrorCategory::unsupported:
    case Media3ErrorCategory::audio:
        return !standardIsDeadEnd();
    default:
        return false;
    }
}

bool Media3VodScreen::wedgeCard() const { return Media3ScreenCore::wedgeCard(_controller->snapshot(), _core.engineWedged()); }

QString Media3VodScreen::wedgeDetail() const { return Media3ScreenCore::wedgeDetail(_controller->snapshot()); }

// The failure card's controller, made for each failure it shows.
void Media3VodScreen::refreshCard()
{
    const auto& failure = _controller->snapshot().failure;
    const bool want = cardShowing() && !wedgeCard();
    // The same failure keeps its card, so repeated snapshots do not replace the object the view is
    // bound to.
    if (want && _card && _cardFailure == failure)
        return;
    if (_card) {
        // Deleted later rather than at once, because the card's own retry callback can lead back
        // here through the controller while the card is still running it.
        _card->deleteLater();
        _card = nullptr;
    }
    _cardFailure.reset();
    if (!want)
        return;
    Media3StatusCard::Callbacks callbacks;
    callbacks.back = [this] { exit(); };
    callbacks.retry = [this] { retry(); };
    // Without an offer the callback stays empty, in step with the flag passed to forFailure().
    if (offerStandard())
        callbacks.useStandard = [this] { useStandard(); };
    _card = Media3StatusCard::forFailure(*failure, offerStandard(), std::move(callbacks), L10nQml::instance().strings(),
                                         true, useStandardFirst(), this);
    if (_deps.clock)
        _card->setClock(_deps.clock);
    _cardFailure = failure;
}

bool Media3VodScreen::reconnecting() const { return _controller->snapshot().phase == Media3Phase::reconnecting; }

QString Media3VodScreen::reconnectText() const { return L10nQml::instance().strings().text(L10nKey::playerReconnecting); }

int Media3VodScreen::textureId() const { return _controller->snapshot().textureId.value_or(-1); }

QSizeF Media3VodScreen::videoSize() const { return _controller->snapshot().videoSize.value_or(QSizeF()); }

QString Media3VodScreen::cue() const { return _controller->cue(); }

QUrl Media3VodScreen::pictureSource() const { return _core.pictureSource(_controller->snapshot().textureId); }

void Media3VodScreen::restartAutoHide()
{
    cancelTimer(_autoHide);
    // The overlay hides by itself only while the title plays, and never
    // during a scrub or under the track dialog.
    if (!_controlsVisible || !_lastPlaying || _exiting || _trackDialogOpen || scrubRunning())
        return;
    _autoHide = _deps.timers->start(kAutoHideMs, false, [this] {
        // Reset first so that autoHideArmed() reports false once the timer has fired. The
        // conditions are then tested again, since they may have changed during the five seconds.
        _autoHide.reset();
        if (_mounted && !_exiting && !_trackDialogOpen && _controller->snapshot().playing)
            hideControls();
    });
}

void Media3VodScreen::showControls()
{
    if (!_mounted)
        return;
    if (!_controlsVisible) {
        _controlsVisible = true;
        updateFrame();
        emit changed();
    }
    restartAutoHide();
}

void Media3VodScreen::hideControls()
{
    cancelTimer(_autoHide);
    dropScrub();
    // Noted before the fields are overwritten, so hiding an already hidden overlay without focus
    // emits nothing.
    const bool moved = _controlsVisible || _focus != VodFocus::none;
    _controlsVisible = false;
    _focus = VodFocus::none;
    if (moved)
        emit changed();
}

void Media3VodScreen::onController()
{
    if (!_mounted || _exiting)
        return;
    // A copy, so every step below works on the same state even if a call makes the controller
    // publish again.
    const Media3VodSnapshot s = _controller->snapshot();
    // The order of these exits sets their priority: a parental relock wins over a missing engine,
    // and that wins over a fallback.
    if (_core.relocked()) {
        exit(false, Media3ExitResult::kRelock);
        return;
    }
    if (_controller->unavailable() && !_inputs.lockedDown) {
        exit(false, Media3ExitResult::kUnavailable);
        return;
    }
    // With a foreign route on top exit() does nothing, and routeBecameCurrent() comes back here
    // later.
    if (s.fallback) {
        cancelScrub();
        exit(false, Media3ExitResult::kFallback, s.fallback);
        return;
    }
    if (s.phase == Media3Phase::error && s.failure)
        cancelScrub();
    // Only a change restarts the countdown; doing it for each snapshot would keep pushing the
    // hiding back.
    if (s.playing != _lastPlaying) {
        _lastPlaying = s.playing;
        restartAutoHide();
    }
    // _resumeSeen makes the pill appear once per resume. Later snapshots that still carry
    // resumedFrom do not bring it back after its 2500 ms, and one without the value re-arms it.
    if (!s.resumedFrom) {
        _resumeSeen = false;
    } else if (!_resumeSeen) {
        _resumeSeen = true;
        _resumePill = qint64(s.resumedFrom->count());
        cancelTimer(_resumePillTimer);
        _resumePillTimer = _deps.timers->start(kPillMs, false, [this] {
            _resumePill.reset();
            emit changed();
        });
    }
    const bool picture = Media3ScreenCore::pictureShows(s);
    if (!s.resumeSkipped) {
        // Latched like the resume pill, but it also waits for a picture, so its display time is
        // not used up behind the loading spinner.
        _skipSeen = false;
    } else if (picture && !_skipSeen) {
        _skipSeen = true;
        _resumeSkippedPill = true;
        cancelTimer(_skipPillTimer);
        _skipPillTimer = _deps.timers->start(kPillMs, false, [this] {
            _resumeSkippedPill = false;
            emit changed();
        });
    }
    _core.followBuffering(
        s.buffering && picture,
        [this] {
            // Reads the controller's current snapshot instead of s, which may be out of date when
            // this check runs.
            const auto& now = _controller->snapshot();
            return now.buffering && Media3ScreenCore::pictureShows(now);
        },
        [this] { emit changed(); });
    // Card and frame are brought up to date before changed(), because the view reads them in
    // response to that signal.
    refreshCard();
    updateFrame();
    if (_core.cardWentAway(Media3ScreenCore::cardShows(s)))
        emit rootFocusWanted();
    emit changed();
}

void Media3VodScreen::routeBecameCurrent()
{
    // A controller that handed over or found no engine publishes nothing
    // more, so waiting for its next change alone would keep the screen up.
    if (_mounted && !_exiting && !foreignRouteAbove() && _core.closePending(*_controller, _inputs.lockedDown))
        onController();
}

void Media3VodScreen::onGuardRelock()
{
    if (_mounted && !_exiting && _core.relocked())
        exit(false, Media3ExitResult::kRelock);
}

void Media3VodScreen::onLifecycle(AppLifecycleState state)
{
    // A closing screen must neither resume playback nor bring its controls back.
    if (_exiting)
        return;
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        cancelScrub();
        _controller->suspend();
        break;
    case AppLifecycleState::resumed:
        _controller->resume();
        showControls();
        break;
    default:
        break;
    }
}

void Media3VodScreen::onBack()
{
    // _exiting is tested first, so a press during closing does not use up the core's debounce.
    if (_exiting || !_core.takeBack())
        return;
    if (scrubRunning()) {
        cancelScrub();
        return;
    }
    const auto& s = _controller->snapshot();
    const bool playing = pictureShows() && s.phase != Media3Phase::reconnecting;
    // Over a running picture the first Back hides the controls and the next one leaves. A failure
    // card, or a spinner without a picture or while reconnecting, makes the first press leave.
    // Buffering over a picture still counts as playing.
    const bool leave = cardShowing() || (spinnerShowing() && !playing) || !_controlsVisible;
    if (leave)
        exit(false, Media3ExitResult::kBack);
    else
        hideControls();
}

void Media3VodScreen::useStandard()
{
    if (offerStandard())
        exit(true, Media3ExitResult::kStandard);
}

void Media3VodScreen::retry()
{
    _controller->retry();
}

bool Media3VodScreen::foreignRouteAbove() const
{
    Media3ScreenRoute* route = _deps.route;
    // A missing or vanished route counts as foreign too, which blocks exit(). The screen's own
    // track dialog does not, since leave() can pop it.
    return !route || !route->exists() || (!route->isCurrent() && !_trackDialogOpen);
}

void Media3VodScreen::exit(bool useStandard, const QString& reason, const std::optional<QString>& fallbackReason)
{
    if (_exiting || foreignRouteAbove())
        return;
    // Set before leave() starts, so snapshots and keys arriving during its wait cannot begin a
    // second exit.
    _exiting = true;
    cancelTimer(_autoHide);
    leave(fallbackReason, reason, useStandard);
}

void Media3VodScreen::undoExitLatch()
{
    _exiting = false;
    // exit() cancelled the auto-hide, so it has to be started again. restartAutoHide() refuses
    // during a scrub, so a running scrub is cancelled instead.
    if (!scrubRunning())
        restartAutoHide();
    else
        cancelScrub();
}

// The parameters are taken by value because exit() only holds references, which may be gone when
// the coroutine continues after its wait.
QCoro::Task<void> Media3VodScreen::leave(std::optional<QString> fallbackReason, QString reason, bool useStandard)
{
    QPointer<Media3VodScreen> self(this);
    // The controller outlives the screen while its flush and disposal run.
    std::shared_ptr<Media3VodController> controller = _controller;
    const Media3VodSnapshot& taken = controller->snapshot();
    // The picture details for the result are read before the flush and the teardown, while the
    // controller still holds them.
    const std::optional<bool> uhd = Media3ExitResult::uhdFrom(controller->decodedUhd(), taken.decodedWidth, taken.decodedHeight);
    const std::optional<QString> videoMime = controller->videoMime();
    // The flush starts for every kind of exit, but only a hand-over waits for it; a plain Back
    // closes the route straight away.
    auto flush = controller->flush();
    const bool handover = useStandard || reason == Media3ExitResult::kFallback || reason == Media3ExitResult::kUnavailable;
    if (handover) {
        // The standard player reads the position this flush saves.
        co_await flush;
        // The screen may have been destroyed during the wait, so this test must come before any
        // member is used.
        if (!self || !self->_mounted)
            co_return;
        const bool relockedNow = _core.relocked();
        // A route opened above during the wait calls the closing off and the screen carries on,
        // unless a relock came as well: that closes it regardless.
        if (foreignRouteAbove() && !relockedNow) {
            undoExitLatch();
            co_return;
        }
        beginTeardown();
        // A relock during the wait replaces the planned hand-over, so the result no longer asks
        // for the standard player.
        if (relockedNow) {
            reason = Media3ExitResult::kRelock;
            useStandard = false;
            fallbackReason.reset();
        }
    }
    Media3ScreenRoute* route = _deps.route;
    if (!route)
        co_return;
    if (route->isActive() && !route->isCurrent()) {
        if (!_trackDialogOpen) {
            // After teardown the screen cannot go on, so its route is removed from under the
            // foreign one and no result is delivered. This happens, for example, when a relock and
            // a foreign route both arrive during the flush.
            if (_core.teardownBegun())
                route->removeWithoutResult();
            else
                undoExitLatch();
            co_return;
        }
        // Closes the track dialog first, so that the screen's own route is the one popped with the
        // result.
        route->popAbove();
    }
    route->popWith({.channel = _inputs.channel,
                    .zapIndex = 0,
                    .useStandard = useStandard,
                    .reason = reason,
                    .fallbackReason = fallbackReason,
                    .uhd = uhd,
                    .videoMime = videoMime});
}

void Media3VodScreen::beginTeardown()
{
    // The callback holds its own reference to the controller and does not capture the screen, so
    // disposal can finish after the screen is gone.
    std::shared_ptr<Media3VodController> controller = _controller;
    _core.beginTeardown([controller] { return controller->dispose(); });
}
