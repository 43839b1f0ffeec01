#pragma once

// The film and episode player on the native engine: the screen's own
// logic (opening, reactions to the controller, Back, the ways it closes,
// the parental relock, the lifecycle and the teardown) apart from its view.
// The screen owns one `Media3VodController` for its whole life and pops a
// `Media3ExitResult` that tells the router whether to reopen the title in
// the standard player.

#include "media3/media3_exit_result.h"
#include "media3/media3_vod_controller.h"
#include "screens/media3_screen_route.h"
#include "models/channel.h"
#include "services/player_engine_gate.h"
#include "utils/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ParentalGuard;
class PlayerTimer;
class PlayerTimers;

struct Media3VodScreenInputs {
    Channel channel;
    bool allowStandard = true;
    bool lockedDown = false;
    bool fallbackEnabled = true;
    // "auto", "mpv" or "media3".
    QString enginePref = QStringLiteral("auto");
};

struct Media3VodScreenDeps {
    // Builds the screen's controller with the fallback gate (empty: none).
    std::function<std::shared_ptr<Media3VodController>(Media3VodController::FallbackGate gate)> makeController;
    PlayerTimers* timers = nullptr;
    ParentalGuard* guard = nullptr;
    Media3ScreenRoute* route = nullptr;
    // Defaults: the engine gate's wedged state and its disposal chain.
    std::function<bool()> engineWedged;
    std::function<void(PlayerEngineGate::Disposal)> registerDisposal;
    // The overlay's scrub (none: no scrub ever runs).
    std::function<bool()> scrubRunning;
    std::function<void()> cancelScrub;
    // Default: the application's own.
    AppLifecycle* lifecycle = nullptr;
};

class Media3VodScreen : public QObject {
    Q_OBJECT
public:
    static constexpr int kAutoHideMs = 5000;
    static constexpr int kBackDebounceMs = 160;
    static constexpr int kArmingMs = 400;
    static constexpr int kBufferingSpinnerMs = 700;
    static constexpr int kPillMs = 2500;
    static constexpr int kDisposeWaitMs = 4000;

    Media3VodScreen(Media3VodScreenInputs inputs, Media3VodScreenDeps deps, QObject* parent = nullptr);
    // Disposal: timers cancelled, listeners dropped, teardown begun.
    ~Media3VodScreen() override;

    // A back key or a system back request.
    void onBack();
    // Closes the screen (ignored while closing or under a foreign route).
    void exit(bool useStandard = false, const QString& reason = QStringLiteral("back"),
              const std::optional<QString>& fallbackReason = std::nullopt);
    // "Use the compatible player": only when it is offered.
    void useStandard();
    void retry();
    void onLifecycle(AppLifecycleState state);
    void onGuardRelock();
    void setTrackDialogOpen(bool open) { _trackDialogOpen = open; }
    void showControls();
    void hideControls();

    Media3VodController* controller() const { return _controller.get(); }
    const Channel& channel() const { return _inputs.channel; }
    bool offerStandard() const { return _inputs.allowStandard && !_inputs.lockedDown; }
    bool exiting() const { return _exiting; }
    bool armed() const { return _armed; }
    bool backDebounce() const { return _backDebounce; }
    bool controlsVisible() const { return _controlsVisible; }
    bool teardownBegun() const { return _teardownBegun; }
    bool bufferingSpinner() const { return _bufferingSpinner; }
    bool cardShowing() const;
    bool pictureShows() const;
    bool spinnerShowing() const;
    std::optional<qint64> resumePillMs() const { return _resumePill; }
    bool resumeSkippedPill() const { return _resumeSkippedPill; }
    // The status card puts the standard player first for this failure.
    bool useStandardFirst() const;
    bool standardIsDeadEnd() const;

    // The gate the controller asks before it falls back.
    bool fallbackAllowed(const QString& reason, bool uhd) const;

signals:
    // Something the view shows changed.
    void changed();
    // The root focus node takes the focus again (the status card went away).
    void rootFocusWanted();

private:
    void onController();
    QCoro::Task<void> leave(std::optional<QString> fallbackReason, QString reason, bool useStandard);
    bool foreignRouteAbove() const;
    bool relocked() const;
    void undoExitLatch();
    void beginTeardown();
    void restartAutoHide();
    void cancelScrubIfRunning();
    bool scrubRunning() const { return _deps.scrubRunning && _deps.scrubRunning(); }
    bool engineWedged() const;

    Media3VodScreenInputs _inputs;
    Media3VodScreenDeps _deps;
    std::shared_ptr<Media3VodController> _controller;
    QPointer<ParentalGuard> _guard;
    QMetaObject::Connection _guardLink;
    QMetaObject::Connection _snapshotLink;
    QMetaObject::Connection _lifecycleLink;
    int _guardEpochAtOpen = 0;
    bool _protectedAtOpen = false;

    bool _mounted = true;
    bool _exiting = false;
    bool _backDebounce = false;
    bool _teardownBegun = false;
    bool _armed = false;
    bool _controlsVisible = true;
    bool _lastPlaying = false;
    bool _trackDialogOpen = false;
    bool _bufferingSpinner = false;
    bool _resumeSeen = false;
    bool _skipSeen = false;
    bool _resumeSkippedPill = false;
    bool _cardWasShowing = false;
    std::optional<qint64> _resumePill;

    std::shared_ptr<PlayerTimer> _autoHide;
    std::shared_ptr<PlayerTimer> _backTimer;
    std::shared_ptr<PlayerTimer> _armTimer;
    std::shared_ptr<PlayerTimer> _spinnerTimer;
    std::shared_ptr<PlayerTimer> _resumePillTimer;
    std::shared_ptr<PlayerTimer> _skipPillTimer;
};
