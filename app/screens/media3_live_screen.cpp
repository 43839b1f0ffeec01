/*
 * Drives the live player from two sides: controller snapshots and remote keys. The constructor
 * adopts the preview's controller or makes and opens its own, then links its snapshots to
 * onController(), which either closes the screen or updates the card and spinner and emits
 * changed(). The view then reads getters that are mostly computed from the current snapshot, so
 * little playback state is copied here. Results reach the route through exit(), which acts once
 * and is ignored while another route is on top; routeBecameCurrent() picks up a close that was
 * held back that way. Teardown starts on a fallback or in the destructor, whichever comes first.
 */
#include "screens/media3_live_screen.h"

#include "l10n/l10n_qml.h"
#include "media3/media3_fallback_policy.h"
#include "media3/media3_preview.h"
#include "models/text_sanitizer.h"
#include "services/engine_back_action.h"
#include "services/live_engine_policy.h"
#include "services/live_engine_prefs.h"
#include "services/parental_service.h"
#include "services/storage_service.h"
#include "utils/app_restart.h"
#include "utils/player_timers.h"
#include "utils/tv_remote_keys.h"
#include "widgets/media3_status_card.h"

#include <QDebug>

namespace {

// Gives back the key code itself, or 0 for other keys, so the result serves both as a yes/no test
// and for comparing directions.
int arrowOf(const TvKeyEvent& e)
{
    switch (e.logicalKey) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return e.logicalKey;
    default:
        return 0;
    }
}

// A free coroutine with by-value parameters: they live in its frame, so it can outlast the screen
// that started it. If loading throws, `then` is not called and the screen keeps the fit it had.
QCoro::Task<void> loadFitThen(std::weak_ptr<bool> alive, std::function<void(FitMode)> then)
{
    FitMode mode = FitPrefs::current();
    try {
        auto loading = FitPrefs::ensureLoaded();
        mode = co_await loading;
    } catch (...) {
        co_return;
    }
    // `then` captures the screen as a raw pointer, so it must not run once the screen's `_alive`
    // is gone.
    if (!alive.expired())
        then(mode);
}

// For work nobody waits for: the task is held in this frame until it ends, and its exception stops
// here.
QCoro::Task<void> quiet(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

int Media3LiveScreen::initialIndex(const Channel& channel, const QList<Channel>& zapList, int zapIndex)
{
    if (zapList.isEmpty())
        return 0;
    for (int i = 0; i < zapList.size(); ++i)
        if (zapList[i].streamUrl == channel.streamUrl)
            return i;
    // Without a match in a list of three, zapIndex 7 gives 2 and -1 gives 0. The early return for
    // an empty list is needed, since std::clamp requires its upper bound not to be below the lower
    // one.
    return std::clamp(zapIndex, 0, int(zapList.size()) - 1);
}

bool Media3LiveScreen::isArrowKey(const TvKeyEvent& e) { return arrowOf(e) != 0; }
bool Media3LiveScreen::isBackKey(const TvKeyEvent& e) { return tvIsBackKey(e.logicalKey); }
bool Media3LiveScreen::isChannelKey(const TvKeyEvent& e)
{
    return e.logicalKey == Qt::Key_ChannelUp || e.logicalKey == Qt::Key_ChannelDown;
}

namespace {

// Runs in the initialiser list because `_core` is constructed from `_deps` and must already find a
// guard there. This relies on `_deps` being declared before `_core`.
Media3LiveScreenDeps withAppGuard(Media3LiveScreenDeps deps)
{
    if (!deps.guard)
        deps.guard = &ParentalGuard::instance();
    return deps;
}

} // namespace

Media3LiveScreen::Media3LiveScreen(Media3LiveScreenInputs inputs, Media3LiveScreenDeps deps, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _deps(withAppGuard(std::move(deps))),
      _core(this, _deps, _inputs.channel, [this] { onGuardRelock(); }, [this](AppLifecycleState s) { onLifecycle(s); })
{
    if (!_deps.takePreview)
        _deps.takePreview = [](const QString& streamUrl) { return Media3PreviewHandoff::take(streamUrl); };
    if (!_deps.makeController)
        _deps.makeController = [](Media3LiveController::AllowFallback allow) {
            return std::make_shared<Media3LiveController>(Media3LiveDeps{}, std::move(allow));
        };
    if (!_deps.recordWatch)
        _deps.recordWatch = [](const Channel& record) { quiet(StorageService::instance().addRecentlyWatched(record)); };
    if (!_deps.livePref)
        _deps.livePref = [] { return LiveEnginePrefs::current(); };
    if (!_deps.forceMedia3Ids)
        _deps.forceMedia3Ids = [] { return LiveEnginePrefs::forceMedia3Set(); };

    const Channel& c = _inputs.channel;
    _index = initialIndex(c, _inputs.zapList, _inputs.zapIndex);
    // A failure to set the chrome is swallowed, so the channel still opens.
    if (_deps.applyChrome) {
        try {
            _deps.applyChrome();
        } catch (...) {
        }
    }

    _controller = _deps.takePreview(c.streamUrl);
    _adopted = _controller != nullptr;
    if (!_adopted) {
        // An empty `allow` means the controller has no fallback question to ask; it stays empty
        // when fallback is disabled or the screen is locked down. An adopted controller skips this
        // branch and keeps what it was built with.
        Media3LiveController::AllowFallback allow;
        if (_inputs.fallbackEnabled && !_inputs.lockedDown)
            allow = [this](const QString& reason, bool uhd) { return allowFallback(reason, uhd); };
        _controller = _deps.makeController(std::move(allow));
    }
    // Linked before open(), so snapshots published while opening are seen. The connection is kept
    // for beginTeardown() to cut.
    _snapshotLink = connect(_controller.get(), &Media3LiveController::snapshotChanged, this, [this] { onController(); });

    // Start with the fit known now; if the preferences are not loaded yet, loadFit() corrects it
    // later.
    _fit = FitPrefs::current();
    if (!FitPrefs::loaded())
        loadFit();

    if (_adopted) {
        // The adopted session is already open, so it is only given its sound, not opened again.
        _controller->setMuted(false);
    } else {
        Media3Request request;
        request.channel = c;
        request.uhd = LiveEnginePolicy::isUhd(c.groupTitle, c.name);
        _controller->open(request);
    }
    // For the first 400 ms onKey() consumes OK presses without acting, so a press carried over
    // from opening the screen cannot trigger a control.
    _armTimer = _deps.timers->start(kArmingMs, false, [this] {
        _armTimer.reset();
        _armed = true;
    });
    restartHide();
    // An adopted session may already have failed or fallen back.
    if (_adopted)
        onController();
}

Media3LiveScreen::~Media3LiveScreen()
{
    // Both flags drop before anything else, so a callback arriving during the steps below finds
    // the screen gone.
    _mounted = false;
    *_alive = false;
    // The timer callbacks hold a raw `this` and must not fire after destruction.
    for (auto* t : {&_hideTimer, &_fitPillTimer, &_armTimer})
        cancelTimer(*t);
    beginTeardown();
    if (!_fellBack && _deps.applyChrome) {
        try {
            _deps.applyChrome();
        } catch (...) {
        }
    }
}

void Media3LiveScreen::loadFit()
{
    std::weak_ptr<bool> alive = _alive;
    loadFitThen(alive, [this, alive](FitMode mode) {
        // A showing pill means the viewer has just picked a fit with cycleFit(); that choice wins
        // over the stored one arriving late.
        if (alive.expired() || !*alive.lock() || !_mounted || _fitPill)
            return;
        if (mode != _fit) {
            _fit = mode;
            emit changed();
        }
    });
}

// ---------------------------------------------------------------- reads

QString Media3LiveScreen::title() const { return TextSanitizer::clean(_inputs.channel.name); }

bool Media3LiveScreen::titleRightToLeft() const
{
    const QString t = title();
    return !t.isEmpty() && t.isRightToLeft();
}

bool Media3LiveScreen::pictureShows() const { return Media3ScreenCore::pictureShows(_controller->snapshot()); }

bool Media3LiveScreen::reconnecting() const { return _controller->snapshot().phase == Media3Phase::reconnecting; }

bool Media3LiveScreen::spinnerShowing() const
{
    const auto& s = _controller->snapshot();
    // Without a picture the spinner is wanted at once. Over a picture, buffering must also have
    // raised the core's spinner flag, so a short stall does not flash it.
    return Media3ScreenCore::spinnerFor(s.phase, !pictureShows() || (s.buffering && _core.bufferingSpinner()));
}

bool Media3LiveScreen::cardShowing() const { return Media3ScreenCore::cardShows(_controller->snapshot()); }

bool Media3LiveScreen::noAudioPill() const
{
    return _controller->snapshot().audioMissing && pictureShows() && !cardShowing();
}

bool Media3LiveScreen::muted() const { return _controller->snapshot().muted; }

bool Media3LiveScreen::wedgeCard() const { return Media3ScreenCore::wedgeCard(_controller->snapshot(), _core.engineWedged()); }

QString Media3LiveScreen::wedgeDetail() const { return Media3ScreenCore::wedgeDetail(_controller->snapshot()); }

QVariant Media3LiveScreen::textureIdValue() const
{
    const auto& t = _controller->snapshot().textureId;
    // An invalid QVariant reaches QML as undefined, which keeps "no texture" apart from a texture
    // whose id is 0.
    return t ? QVariant(*t) : QVariant();
}

// An unknown size becomes QSizeF(), whose width and height are -1, not 0.
QSizeF Media3LiveScreen::videoSizeValue() const { return _controller->snapshot().videoSize.value_or(QSizeF()); }

QUrl Media3LiveScreen::pictureSource() const { return _core.pictureSource(_controller->snapshot().textureId); }

QString Media3LiveScreen::fitName() const
{
    switch (FitPolicy::resolve(_fit, _screen, _controller->snapshot().videoSize)) {
    case BoxFit::cover: return QStringLiteral("cover");
    case BoxFit::fill: return QStringLiteral("fill");
    default: return QStringLiteral("contain");
    }
}

std::optional<bool> Media3LiveScreen::decodedUhd() const
{
    const auto& s = _controller->snapshot();
    return Media3ExitResult::uhdFrom(_controller->decodedUhd(), s.decodedWidth, s.decodedHeight);
}

// Having no route counts as not being on top, so exit() then does nothing while the screen is
// mounted.
bool Media3LiveScreen::routeCurrent() const { return _deps.route && _deps.route->isCurrent(); }

void Media3LiveScreen::setScreenSize(double width, double height)
{
    const QSizeF size(width, height);
    // Empty sizes are ignored and the last usable one stays; until the view reports its size, that
    // is 1280 by 720.
    if (size == _screen || width <= 0 || height <= 0)
        return;
    _screen = size;
    emit changed();
}

// ---------------------------------------------------------- the controller

bool Media3LiveScreen::allowFallback(const QString& reason, bool uhd) const
{
    // Once the screen is closing or has fallen back, the answer stays no.
    if (_exiting || _fellBack || _inputs.lockedDown)
        return false;
    Media3FallbackContext context;
    // Preference and forced channels are read at each question, so a change made during playback
    // counts.
    context.enginePref = _deps.livePref();
    // The null test covers a question asked while makeController is still running, before
    // `_controller` is assigned.
    context.lowTier = _controller && _controller->lowTier();
    context.uhd = uhd;
    context.mpvWedged = _core.engineWedged();
    context.pinnedMedia3 = _deps.forceMedia3Ids().contains(LiveEnginePolicy::channelKey(_inputs.channel));
    // Always false here, as the return above has already ruled out an earlier fallback.
    context.alreadyFellBack = false;
    context.lowTv = _inputs.lowTvHardware;
    // The policy answers with a reason to refuse; no reason means the fallback may go ahead.
    return !Media3FallbackPolicy::denyReason(reason, context).has_value();
}

void Media3LiveScreen::onController()
{
    if (!_mounted || _exiting)
        return;
    // A copy, because onFallback() is handed a reference into it and goes on using that after
    // teardown has begun.
    const Media3Snapshot s = _controller->snapshot();
    // The order decides which result is popped: a relock outranks a missing engine, which outranks
    // a fallback.
    if (_core.relocked()) {
        exit(false, Media3ExitResult::kRelock);
        return;
    }
    // Under lockdown a missing engine does not close the screen.
    if (_controller->unavailable() && !_inputs.lockedDown) {
        exit(false, Media3ExitResult::kUnavailable);
        return;
    }
    if (s.fallback) {
        onFallback(*s.fallback);
        return;
    }
    const bool picture = Media3ScreenCore::pictureShows(s);
    // The watch is recorded at the first picture, once per screen, so a channel that never shows
    // one is not listed as watched.
    if (picture && !_firstPictureSeen) {
        _firstPictureSeen = true;
        if (_inputs.recordRecent)
            recordWatch();
    }
    followBuffering(s.buffering && picture);
    // The card is swapped before changed() goes out, so the view does not read the old one.
    syncCard();
    if (_core.cardWentAway(cardShowing()))
        emit rootFocusWanted();
    emit changed();
}

void Media3LiveScreen::syncCard()
{
    const auto& failure = _controller->snapshot().failure;
    const std::optional<Media3Failure> shown = cardShowing() ? failure : std::nullopt;
    // The same failure keeps the same card object, so repeated snapshots do not rebuild it under
    // the viewer's focus.
    if (shown == _cardFailure)
        return;
    _cardFailure = shown;
    if (_card) {
        // Deferred deletion, because this can run inside one of the card's own callbacks, for
        // instance when retry leads straight to a new snapshot.
        _card->deleteLater();
        _card = nullptr;
    }
    if (!shown)
        return;
    Media3StatusCard::Callbacks callbacks;
    callbacks.back = [this] { exit(false, Media3ExitResult::kBack); };
    callbacks.retry = [this] { retry(); };
    if (offerStandard())
        callbacks.useStandard = [this] { useStandard(); };
    _card = Media3StatusCard::forFailure(*shown, offerStandard(), callbacks, L10nQml::instance().strings(), false, false, this);
}

void Media3LiveScreen::onFallback(const QString& reason)
{
    if (_exiting)
        return;
    // Under a dialog nothing happens now: the snapshot keeps the reason and
    // the next change that finds the route on top acts on it.
    if (!routeCurrent())
        return;
    // Also makes allowFallback() refuse from now on and keeps the destructor from reapplying the
    // chrome.
    _fellBack = true;
    // The controller goes to the engine gate before the router, which the
    // pop resumes, opens the standard player.
    beginTeardown();
    exit(false, Media3ExitResult::kFallback, reason);
}

void Media3LiveScreen::routeBecameCurrent()
{
    // A controller that fell back or found no engine publishes nothing
    // more, and a relock comes only once, so waiting for the next change
    // alone would keep the screen up.
    if (_mounted && !_exiting && routeCurrent() && _core.closePending(*_controller, _inputs.lockedDown))
        onController();
}

void Media3LiveScreen::recordWatch()
{
    Channel record = _inputs.channel.watchRecordCopy();
    // Stored as a plain live entry, whatever type or catch-up span the opened channel carried.
    record.type = QStringLiteral("live");
    record.catchupDays = 0;
    try {
        _deps.recordWatch(record);
    } catch (...) {
    }
}

void Media3LiveScreen::onGuardRelock()
{
    // With a dialog on top, exit() returns without latching, and routeBecameCurrent() gets another
    // chance to close.
    if (_mounted && !_exiting && _core.relocked())
        exit(false, Media3ExitResult::kRelock);
}

void Media3LiveScreen::onLifecycle(AppLifecycleState state)
{
    // A closing screen ignores the lifecycle, so coming back to the foreground does not resume its
    // stream.
    if (_exiting)
        return;
    switch (state) {
    // Both states suspend, so suspend() may be called twice before a resume().
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        _controller->suspend();
        break;
    case AppLifecycleState::resumed:
        _controller->resume();
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------- keys

bool Media3LiveScreen::keyEvent(int type, int key, quint32 nativeScanCode)
{
    return onKey(TvKeyEvent::make(TvKeyEvent::Type(type), key, nativeScanCode));
}

bool Media3LiveScreen::onKey(const TvKeyEvent& e)
{
    // Back is handled ahead of the card and the arming delay, so it works in both. Its release is
    // consumed too, but does nothing.
    if (isBackKey(e)) {
        if (e.isDown())
            onBack();
        return true;
    }
    const bool activation = tvIsOkPress(e);
    const int arrow = arrowOf(e);
    const bool channelKey = isChannelKey(e);
    if (!activation && !arrow && !channelKey)
        return false;
    // Releases of handled keys are consumed, so they do not travel on to another handler.
    if (!e.isDown())
        return true;
    // While the card is up, the keys only send the focus back to it; the controls underneath do
    // not react.
    if (cardShowing()) {
        emit cardFocusWanted();
        return true;
    }
    if (activation) {
        if (tvRemoteActivateEvent(e) && _armed) {
            // OK shows hidden controls, hides them when none is focused, and otherwise activates
            // the focused one.
            if (!_controlsVisible) {
                showControls();
            } else if (_controlFocus < 0) {
                hideControls();
            } else {
                activate(_controlFocus);
                // Controls 0 and 4 can close the screen, and exit() has then cancelled the hide
                // timer; it must not be started again.
                if (!_exiting)
                    restartHide();
            }
        }
        return true;
    }
    if (arrow == Qt::Key_Left || arrow == Qt::Key_Right) {
        if (!_controlsVisible) {
            showControls();
            return true;
        }
        const int step = arrow == Qt::Key_Left ? -1 : 1;
        // With nothing focused, either arrow lands on 0. With maxControl() at 4, Right on 3 gives
        // 4 and Right again stays at 4; Left on 0 stays at 0.
        setControlFocus(_controlFocus < 0 ? 0 : std::clamp(_controlFocus + step, 0, maxControl()));
        return true;
    }
    if (arrow && _controlsVisible) {
        // Up goes to the first control, Down releases the focus back to the picture (-1).
        setControlFocus(arrow == Qt::Key_Up ? 0 : -1);
        return true;
    }
    // Reached by the channel keys, and by Up or Down while the controls are hidden; none of them
    // changes the channel.
    showControls();
    return true;
}

void Media3LiveScreen::onBack()
{
    if (_exiting || !_core.takeBack())
        return;
    const auto& s = _controller->snapshot();
    // The two can hold together: buffering over a picture is both busy and playing, while
    // reconnecting is busy and not playing.
    const bool busy = s.buffering || s.phase == Media3Phase::reconnecting || !pictureShows();
    const bool playing = pictureShows() && s.phase != Media3Phase::reconnecting;
    if (engineBackAction(cardShowing(), busy, playing, _controlsVisible) == EngineBackAction::exit)
        exit(false, Media3ExitResult::kBack);
    else
        hideControls();
}

// --------------------------------------------------------------- controls

void Media3LiveScreen::restartHide()
{
    cancelTimer(_hideTimer);
    _hideTimer = _deps.timers->start(kHideMs, false, [this] {
        // The fired timer's handle is dropped first, so a later restartHide() has nothing stale to
        // cancel.
        _hideTimer.reset();
        if (!_mounted)
            return;
        _controlsVisible = false;
        _controlFocus = -1;
        emit changed();
    });
}

void Media3LiveScreen::showControls()
{
    if (!_controlsVisible) {
        _controlsVisible = true;
        emit changed();
    }
    // Runs even when the controls were already visible, giving them a full 4 seconds more.
    restartHide();
}

void Media3LiveScreen::hideControls()
{
    cancelTimer(_hideTimer);
    if (_controlsVisible || _controlFocus != -1) {
        _controlsVisible = false;
        _controlFocus = -1;
        emit changed();
    }
}

void Media3LiveScreen::toggleControls()
{
    if (_controlsVisible)
        hideControls();
    else
        showControls();
}

// Takes the index as given, with -1 for no focus; onKey() does the clamping. Moving the focus also
// restarts the hide countdown.
void Media3LiveScreen::setControlFocus(int index)
{
    if (!_mounted)
        return;
    if (index != _controlFocus) {
        _controlFocus = index;
        emit changed();
    }
    restartHide();
}

void Media3LiveScreen::activate(int index)
{
    switch (index) {
    case 0: exit(false, Media3ExitResult::kBack); break;
    case 1: cycleFit(); break;
    case 2: toggleMute(); break;
    case 3: retry(); break;
    case 4:
        // Index 4 exists only when the standard player is offered, but activate() can be called
        // from the view with any index, so it is checked again.
        if (offerStandard())
            useStandard();
        break;
    default: break;
    }
}

void Media3LiveScreen::cycleFit()
{
    _fit = FitPolicy::next(_fit);
    _fitPill = Media3ScreenCore::fitPillText(_fit);
    FitPrefs::save(_fit);
    // A second press restarts the pill's time: presses at 0 and 1000 ms clear it at 2500 ms, not
    // at 1500.
    cancelTimer(_fitPillTimer);
    _fitPillTimer = _deps.timers->start(kFitPillMs, false, [this] {
        _fitPillTimer.reset();
        _fitPill.reset();
        emit changed();
    });
    emit changed();
}

// The screen keeps no mute flag; muted() reads the same snapshot this flips.
void Media3LiveScreen::toggleMute() { _controller->setMuted(!_controller->snapshot().muted); }

void Media3LiveScreen::retry() { _controller->retry(); }

void Media3LiveScreen::useStandard()
{
    // Tests the lockdown alone; `allowStandard` is applied by the callers, through
    // offerStandard().
    if (!_inputs.lockedDown)
        exit(true, Media3ExitResult::kStandard);
}

void Media3LiveScreen::closeApp() { closeAppNow(); }

// ---------------------------------------------------------------- leaving

void Media3LiveScreen::exit(bool useStandard, const QString& reason, const std::optional<QString>& fallbackReason)
{
    // The first exit wins; later reasons are dropped.
    if (_exiting)
        return;
    // Returns before `_exiting` is set, so the same close can succeed once the route is on top
    // again.
    if (_mounted && !routeCurrent())
        return;
    // Set before popWith(), so a call coming back in during the pop finds the screen already
    // closing.
    _exiting = true;
    cancelTimer(_hideTimer);
    if (!_mounted || !_deps.route)
        return;
    qDebug().noquote() << "[Media3Live] exit" << reason;
    _deps.route->popWith({.channel = _inputs.channel,
                          .zapIndex = _index,
                          .useStandard = useStandard,
                          .reason = reason,
                          .fallbackReason = fallbackReason,
                          .uhd = decodedUhd(),
                          .videoMime = _controller->videoMime()});
}

void Media3LiveScreen::followBuffering(bool overPicture)
{
    _core.followBuffering(
        overPicture,
        [this] {
            // Reads the snapshot afresh instead of reusing `overPicture`, so the answer holds for
            // the moment it is asked.
            const auto& now = _controller->snapshot();
            return now.buffering && Media3ScreenCore::pictureShows(now);
        },
        [this] { emit changed(); });
}

void Media3LiveScreen::beginTeardown()
{
    // Both onFallback() and the destructor come here; the second call does nothing.
    if (_core.teardownBegun())
        return;
    // The disposal's last snapshot is not acted on.
    disconnect(_snapshotLink);
    // The disposal captures its own shared pointer, not `this`, so the controller lives until the
    // disposal is done even if the screen is destroyed first.
    std::shared_ptr<Media3LiveController> controller = _controller;
    _core.beginTeardown([controller] { return controller->dispose(); });
}
