#pragma once

// What the native live and film screens do alike around their controller:
// the app's defaults for what they take from around them, the parental
// relock watch and the lifecycle link, the Back debounce, the buffering
// spinner's delay, the refocus once the failure card goes, the hand-over
// of the controller's disposal to the engine gate, and the reads both make
// of their controller's snapshot (the picture, the failure and engine-stuck
// cards, the spinner by phase, a close a route above held back). What
// differs stays in each screen.

#include "media3/media3_events.h"
#include "media3/media3_fit.h"
#include "models/channel.h"
#include "services/player_engine_gate.h"
#include "utils/app_lifecycle.h"
#include "widgets/media3_status_card.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Media3ScreenRoute;
class ParentalGuard;
class PlayerTimer;
class PlayerTimers;

// What both screens take from around them. Empty members take the app's
// own: the process timers, the engine gate's wedged state and disposal
// chain, the application's lifecycle. The guard stays as given.
struct Media3ScreenDeps {
    PlayerTimers* timers = nullptr;
    ParentalGuard* guard = nullptr;
    Media3ScreenRoute* route = nullptr;
    std::function<bool()> engineWedged;
    std::function<void(PlayerEngineGate::Disposal)> registerDisposal;
    AppLifecycle* lifecycle = nullptr;
    // Where the native side publishes the picture of a texture (none here).
    std::function<QUrl(int textureId)> pictureSource;

    void fillDefaults();
};

class Media3ScreenCore {
public:
    static constexpr int kBackDebounceMs = 160;
    static constexpr int kBufferingSpinnerMs = 700;
    static constexpr int kDisposeWaitMs = 4000;

    // Reads the guard for `channel` (its lock counter and whether the
    // channel is protected now) and links `owner` to the guard's changes
    // (`onGuard`) and the lifecycle's (`onLifecycle`). `deps` is the
    // screen's own, kept by the screen; its empty members are filled.
    Media3ScreenCore(QObject* owner, Media3ScreenDeps& deps, const Channel& channel, std::function<void()> onGuard,
                     std::function<void(AppLifecycleState)> onLifecycle);
    // Cancels the timers and drops the links.
    ~Media3ScreenCore();
    Media3ScreenCore(const Media3ScreenCore&) = delete;
    Media3ScreenCore& operator=(const Media3ScreenCore&) = delete;

    // The guard locked again since the open, for a title protected then,
    // and restricts now.
    bool relocked() const;
    // A Back that counts: false within 160 ms of the one before.
    bool takeBack();
    bool backDebounce() const { return _backDebounce; }
    // Follows buffering over a shown picture: once it has lasted 700 ms
    // (`stillBuffering` says it goes on) the buffering spinner shows and
    // `changed` runs; without it the spinner goes at once.
    void followBuffering(bool bufferingOverPicture, std::function<bool()> stillBuffering, std::function<void()> changed);
    bool bufferingSpinner() const { return _bufferingSpinner; }
    // True when the card showed at the last change and no longer does (the
    // root takes the focus again).
    bool cardWentAway(bool cardShows);
    // Starts the controller's disposal and gives the engine gate a step that
    // waits for it at most 4 s; once per screen (false after the first).
    bool beginTeardown(std::function<QCoro::Task<void>()> dispose);
    bool teardownBegun() const { return _teardownBegun; }
    // The engine gate's wedged state (a failing read counts as not wedged).
    bool engineWedged() const;
    QUrl pictureSource(const std::optional<int>& textureId) const;
    // The picture-size notice: "Picture size: " and the mode's name.
    static QString fitPillText(FitMode mode);

    // The spinner by phase: while loading or playing as `loading` says,
    // always while reconnecting, never otherwise.
    static bool spinnerFor(Media3Phase phase, bool loading);

    template <class Snapshot>
    static bool pictureShows(const Snapshot& s)
    {
        return s.firstFrame || s.coverFailsafeFired;
    }
    template <class Snapshot>
    static bool cardShows(const Snapshot& s)
    {
        return s.phase == Media3Phase::error && s.failure.has_value();
    }
    // The engine-stuck card in place of the failure card: a decoder that
    // would not start while the engine gate is wedged.
    template <class Snapshot>
    static bool wedgeCard(const Snapshot& s, bool wedged)
    {
        return cardShows(s) && s.failure->category == Media3ErrorCategory::decoderInit && wedged;
    }
    template <class Snapshot>
    static QString wedgeDetail(const Snapshot& s)
    {
        return s.failure ? Media3StatusCard::detailLine(*s.failure) : QString();
    }
    // A close that a route above may have held back: the guard locked again
    // (`relocked`), the engine is missing (unless the device is locked down
    // to it), or the controller fell back.
    template <class Controller>
    bool closePending(const Controller& c, bool lockedDown) const
    {
        return relocked() || (c.unavailable() && !lockedDown) || c.snapshot().fallback.has_value();
    }

private:
    Media3ScreenDeps& _deps;
    QPointer<ParentalGuard> _guard;
    QMetaObject::Connection _guardLink;
    QMetaObject::Connection _lifecycleLink;
    int _guardEpochAtOpen = 0;
    bool _protectedAtOpen = false;
    bool _backDebounce = false;
    bool _bufferingSpinner = false;
    bool _cardWasShowing = false;
    bool _teardownBegun = false;
    std::shared_ptr<PlayerTimer> _backTimer;
    std::shared_ptr<PlayerTimer> _spinnerTimer;
};
