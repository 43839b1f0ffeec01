/*
 * Holds the state both native screens share: two timers, two signal links and flags for what was
 * last seen. The constructor fills the deps before anything else, because the lifecycle link, the
 * timers and the engine gate calls all read them. It then takes the guard's lock epoch and the
 * title's protection as the baseline that `relocked` compares with. The deps are kept by reference
 * and must outlive this object.
 */
#include "screens/media3_screen_core.h"

#include "l10n/l10n_qml.h"
#include "media3/media3_engine_ops.h"
#include "services/parental_service.h"
#include "utils/player_timers.h"

void Media3ScreenDeps::fillDefaults()
{
    // Only empty members are replaced, so a second call changes nothing.
    if (!timers)
        timers = &PlayerTimers::real();
    if (!engineWedged)
        engineWedged = [] { return PlayerEngineGate::wedged(); };
    if (!registerDisposal)
        registerDisposal = [](PlayerEngineGate::Disposal d) { PlayerEngineGate::registerDisposal(std::move(d)); };
    if (!lifecycle)
        lifecycle = &AppLifecycle::instance();
}

Media3ScreenCore::Media3ScreenCore(QObject* owner, Media3ScreenDeps& deps, const Channel& channel, std::function<void()> onGuard,
                                   std::function<void(AppLifecycleState)> onLifecycle)
    : _deps(deps)
{
    _deps.fillDefaults();
    _lifecycleLink = QObject::connect(_deps.lifecycle, &AppLifecycle::stateChanged, owner, std::move(onLifecycle));
    _guard = _deps.guard;
    if (_guard) {
        _guardEpochAtOpen = _guard->lockEpoch();
        _protectedAtOpen = _guard->isProtectedEntry(channel.groupTitle, channel.id, channel.name, channel.type);
        _guardLink = QObject::connect(_guard, &ParentalGuard::revisionChanged, owner, std::move(onGuard));
    }
}

Media3ScreenCore::~Media3ScreenCore()
{
    // The timer callbacks capture `this`, so none may be left to fire once the object is gone.
    cancelTimer(_backTimer);
    cancelTimer(_spinnerTimer);
    QObject::disconnect(_guardLink);
    QObject::disconnect(_lifecycleLink);
}

bool Media3ScreenCore::relocked() const
{
    // A title protected at open under epoch 3 stays open while the epoch is 3. At epoch 4 it
    // counts as relocked, but only while the guard restricts. A guard that was never given or has
    // been destroyed gives false.
    return _guard && _protectedAtOpen && _guard->lockEpoch() != _guardEpochAtOpen && _guard->restricting();
}

bool Media3ScreenCore::takeBack()
{
    if (_backDebounce)
        return false;
    // A refused press returns above and does not extend the wait: presses at 0, 100 and 170 ms
    // give true, false, true.
    _backDebounce = true;
    cancelTimer(_backTimer);
    _backTimer = _deps.timers->start(kBackDebounceMs, false, [this] {
        _backTimer.reset();
        _backDebounce = false;
    });
    return true;
}

void Media3ScreenCore::followBuffering(bool bufferingOverPicture, std::function<bool()> stillBuffering,
                                       std::function<void()> changed)
{
    if (!bufferingOverPicture) {
        cancelTimer(_spinnerTimer);
        _bufferingSpinner = false;
        return;
    }
    // A wait already running keeps its start time and its callbacks, so repeated changes during
    // one stall do not push the spinner further off.
    if (_spinnerTimer || _bufferingSpinner)
        return;
    _spinnerTimer = _deps.timers->start(kBufferingSpinnerMs, false,
                                        [this, still = std::move(stillBuffering), changed = std::move(changed)] {
                                            // Cleared before asking, so a stall that has ended
                                            // leaves room for a new wait.
                                            _spinnerTimer.reset();
                                            if (still()) {
                                                _bufferingSpinner = true;
                                                changed();
                                            }
                                        });
}

bool Media3ScreenCore::cardWentAway(bool cardShows)
{
    // True only on the falling edge: card states true, true, false, false return false, false,
    // true, false.
    const bool went = _cardWasShowing && !cardShows;
    _cardWasShowing = cardShows;
    return went;
}

bool Media3ScreenCore::beginTeardown(std::function<QCoro::Task<void>()> dispose)
{
    if (_teardownBegun)
        return false;
    // Set before the disposal starts, so a call arriving during it gets false and not a second
    // disposal.
    _teardownBegun = true;
    Media3Ops::disposeUnderGate(std::move(dispose), _deps.timers, kDisposeWaitMs, _deps.registerDisposal);
    return true;
}

bool Media3ScreenCore::engineWedged() const
{
    try {
        return _deps.engineWedged();
    } catch (...) {
        return false;
    }
}

QUrl Media3ScreenCore::pictureSource(const std::optional<int>& textureId) const
{
    // Only the presence of an id is tested, so texture 0 counts.
    if (!textureId || !_deps.pictureSource)
        return {};
    return _deps.pictureSource(*textureId);
}

QString Media3ScreenCore::fitPillText(FitMode mode)
{
    const AppLocalizations& l10n = L10nQml::instance().strings();
    QString name;
    switch (mode) {
    case FitMode::auto_: name = l10n.text(L10nKey::fitModeAuto); break;
    case FitMode::contain: name = l10n.text(L10nKey::fitModeFit); break;
    case FitMode::cover: name = l10n.text(L10nKey::fitModeFill); break;
    case FitMode::fill: name = l10n.text(L10nKey::fitModeStretch); break;
    }
    return l10n.text(L10nKey::vodAspect) + QStringLiteral(": ") + name;
}

bool Media3ScreenCore::spinnerFor(Media3Phase phase, bool loading)
{
    switch (phase) {
    case Media3Phase::creating:
    case Media3Phase::opening:
    case Media3Phase::buffering:
    case Media3Phase::playing:
        return loading;
    case Media3Phase::reconnecting:
        return true;
    default:
        return false;
    }
}
