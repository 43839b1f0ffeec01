#pragma once

// The film and episode player on the native engine: the screen's logic
// (opening, reactions to the controller, Back, the ways it closes, the
// parental relock, the lifecycle and the teardown) and its controls overlay
// (focus, keys and taps, showing and hiding, seeking and scrubbing, the
// track dialog, the subtitle key, the notices). The screen owns one
// `Media3VodController` for its whole life and pops a `Media3ExitResult`
// that tells the router whether to reopen the title in the standard player.
//
// How it opens: the engine router's native path (media3_screen_routes.h)
// builds the screen with its inputs and a `NavigatorScreenRoute`, and
// pushes a route whose source is `Media3ScreenRoutes::vodViewUrl()` with
// the property "screen" set to the screen (in QML a `Media3VodScreenState`).
// The route never pops by itself: a system back request goes to `onBack`.
// The view reads everything from the screen and hands it every key and
// tap; the overlay's rules live in media3_vod_controls.cpp.

#include "media3/media3_exit_result.h"
#include "media3/media3_fit.h"
#include "media3/media3_track_labels.h"
#include "media3/media3_vod_controller.h"
#include "models/channel.h"
#include "screens/media3_screen_core.h"
#include "screens/media3_screen_route.h"
#include "utils/tv_remote_keys.h"
#include "widgets/media3_status_card.h"
#include "widgets/player_controls/seek_bar_controller.h"
#include "widgets/player_controls/vod_ux_policy.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class PlayerTimer;

struct Media3VodScreenInputs {
    Channel channel;
    bool allowStandard = true;
    bool lockedDown = false;
    bool fallbackEnabled = true;
    // "auto", "mpv" or "media3".
    QString enginePref = QStringLiteral("auto");
};

// Beyond what both native screens take.
struct Media3VodScreenDeps : Media3ScreenDeps {
    // Builds the screen's controller with the fallback gate (empty: none).
    std::function<std::shared_ptr<Media3VodController>(Media3VodController::FallbackGate gate)> makeController;
    // The scrub's wall clock (default: the process clock).
    Clock* clock = nullptr;
    // The audio and subtitle dialog (default: `showMedia3TrackDialog`).
    std::function<QCoro::Task<std::optional<Media3TrackDialogResult>>(std::shared_ptr<const Media3VodTracks> tracks)>
        showTrackDialog;
    // Default: the device's animation setting.
    std::optional<bool> animations;
};

class Media3VodScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Media3VodScreenState)
    QML_UNCREATABLE("Made by the engine router")
    // The picture.
    Q_PROPERTY(int textureId READ textureId NOTIFY changed FINAL) // -1: none
    Q_PROPERTY(QSizeF videoSize READ videoSize NOTIFY changed FINAL)
    Q_PROPERTY(QString fitMode READ fitModeName NOTIFY changed FINAL)
    Q_PROPERTY(bool hidePicture READ hidePicture NOTIFY changed FINAL)
    Q_PROPERTY(QUrl pictureSource READ pictureSource NOTIFY changed FINAL)
    Q_PROPERTY(QString cue READ cue NOTIFY cueChanged FINAL)
    // Loading, notices and the failure card.
    Q_PROPERTY(bool spinnerShowing READ spinnerShowing NOTIFY changed FINAL)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed FINAL)
    Q_PROPERTY(QString reconnectText READ reconnectText NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList pills READ pills NOTIFY changed FINAL) // [{key, text}], top first
    Q_PROPERTY(bool cardShowing READ cardShowing NOTIFY changed FINAL)
    Q_PROPERTY(bool wedgeCard READ wedgeCard NOTIFY changed FINAL)
    Q_PROPERTY(QString wedgeDetail READ wedgeDetail NOTIFY changed FINAL)
    Q_PROPERTY(Media3StatusCard* statusCard READ statusCard NOTIFY changed FINAL)
    // The controls overlay.
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed FINAL)
    Q_PROPERTY(bool animations READ animations CONSTANT FINAL)
    Q_PROPERTY(int focus READ focus NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(bool titleRightToLeft READ titleRightToLeft NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList topControls READ topControls NOTIFY changed FINAL)  // [{key, index, icon, label}]
    Q_PROPERTY(QVariantList transport READ transport NOTIFY changed FINAL)    // [{key, index, icon, label, primary}]
    Q_PROPERTY(QString caption READ caption NOTIFY changed FINAL)
    Q_PROPERTY(bool barAvailable READ barAvailable NOTIFY changed FINAL)
    Q_PROPERTY(bool seekEnabled READ seekEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool exiting READ exiting NOTIFY changed FINAL)
    Q_PROPERTY(SeekBarController* seekBar READ seekBar CONSTANT FINAL)
public:
    static constexpr int kAutoHideMs = 5000;
    static constexpr int kBackDebounceMs = Media3ScreenCore::kBackDebounceMs;
    static constexpr int kArmingMs = 400;
    static constexpr int kBufferingSpinnerMs = Media3ScreenCore::kBufferingSpinnerMs;
    static constexpr int kPillMs = 2500;
    static constexpr int kFitPillMs = 1500;
    static constexpr int kDisposeWaitMs = Media3ScreenCore::kDisposeWaitMs;
    static constexpr int kSeekStepSeconds = 10;
    static constexpr int kBigStepSeconds = 30;
    // Screens at least this wide show the top controls' texts beside them.
    static constexpr double kTopLabelsMinWidth = 560;

    Media3VodScreen(Media3VodScreenInputs inputs, Media3VodScreenDeps deps, QObject* parent = nullptr);
    // Disposal: timers cancelled, listeners dropped, teardown begun.
    ~Media3VodScreen() override;

    // A back key or a system back request.
    Q_INVOKABLE void onBack();
    // Closes the screen (ignored while closing or under a foreign route).
    void exit(bool useStandard = false, const QString& reason = QStringLiteral("back"),
              const std::optional<QString>& fallbackReason = std::nullopt);
    // "Use the compatible player": only when it is offered.
    void useStandard();
    void retry();
    void onLifecycle(AppLifecycleState state);
    void onGuardRelock();
    // The screen's route is on top again (a dialog above it closed): a
    // hand-over or a missing engine that came meanwhile is acted on now.
    void routeBecameCurrent();
    void showControls();
    void hideControls();

    // The overlay's input: keys of the root focus node (the modifiers for
    // the letter C), taps on the controls and on the picture.
    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers = 0);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers = 0);
    Q_INVOKABLE void tap(int index);
    Q_INVOKABLE void tapPicture();
    Q_INVOKABLE bool topLabelsFor(double width) const { return width >= kTopLabelsMinWidth; }
    // The view drew its first frame: the root focus node takes the focus.
    Q_INVOKABLE void firstFrameShown();
    // The engine-stuck card's two actions.
    Q_INVOKABLE void backAction() { exit(); }
    Q_INVOKABLE void closeApp();

    Media3VodController* controller() const { return _controller.get(); }
    SeekBarController* seekBar() const { return _bar; }
    const Channel& channel() const { return _inputs.channel; }
    bool offerStandard() const { return _inputs.allowStandard && !_inputs.lockedDown; }
    bool exiting() const { return _exiting; }
    bool armed() const { return _armed; }
    bool backDebounce() const { return _core.backDebounce(); }
    bool controlsVisible() const { return _controlsVisible; }
    bool teardownBegun() const { return _core.teardownBegun(); }
    bool bufferingSpinner() const { return _core.bufferingSpinner(); }
    bool trackDialogOpen() const { return _trackDialogOpen; }
    bool cardShowing() const;
    bool wedgeCard() const;
    QString wedgeDetail() const;
    Media3StatusCard* statusCard() const { return _card; }
    bool pictureShows() const;
    bool spinnerShowing() const;
    bool reconnecting() const;
    QString reconnectText() const;
    std::optional<qint64> resumePillMs() const { return _resumePill; }
    bool resumeSkippedPill() const { return _resumeSkippedPill; }
    bool seekPill() const { return _seekPill; }
    const std::optional<QString>& subsPill() const { return _subsPill; }
    const std::optional<QString>& fitPill() const { return _fitPill; }
    QVariantList pills() const;
    // The status card puts the standard player first for this failure.
    bool useStandardFirst() const;
    bool standardIsDeadEnd() const;

    int textureId() const;
    QSizeF videoSize() const;
    FitMode fitMode() const { return _fit; }
    QString fitModeName() const { return FitPolicy::name(_fit); }
    bool hidePicture() const { return !pictureShows(); }
    QUrl pictureSource() const;
    QString cue() const;

    bool animations() const { return _animations; }
    int focus() const { return _focus; }
    QString title() const;
    bool titleRightToLeft() const;
    QVariantList topControls() const;
    QVariantList transport() const;
    QString caption() const;
    // The seek bar can be used: the title seeks and its length is known.
    bool barAvailable() const;
    bool seekEnabled() const;
    bool scrubRunning() const { return _bar->scrubbing(); }
    bool autoHideArmed() const { return _autoHide != nullptr; }

    // The gate the controller asks before it falls back.
    bool fallbackAllowed(const QString& reason, bool uhd) const;

signals:
    // Something the view shows changed.
    void changed();
    void cueChanged();
    // The root focus node takes the focus again (the status card went away,
    // the track dialog closed, the first frame).
    void rootFocusWanted();
    // A key reached the root while the status card shows: the card's
    // primary control takes the focus.
    void cardFocusWanted();

private:
    void onController();
    QCoro::Task<void> leave(std::optional<QString> fallbackReason, QString reason, bool useStandard);
    bool foreignRouteAbove() const;
    void undoExitLatch();
    void beginTeardown();
    void restartAutoHide();
    void cancelScrubIfRunning() { cancelScrub(); }
    void refreshCard();

    // The overlay (media3_vod_controls.cpp).
    void updateFrame();
    void run(const VodKeyOutcome& outcome);
    void setFocus(int focus);
    void seek(int seconds);
    void seekAbs(qint64 ms);
    void noteSeekUnavailable();
    void scrubStep(int direction, bool held);
    void scrubRelease();
    bool commitScrub();
    void dropScrub();
    void cancelScrub();
    void onScrubbingChanged();
    void cycleFit();
    QCoro::Task<void> openTracks();
    std::optional<Media3VodAudioTrack> currentAudioFor(const std::optional<Media3TrackDialogResult>& result) const;
    std::optional<Media3VodTextTrack> currentTextFor(const std::optional<Media3TrackDialogResult>& result) const;
    void toggleSubtitles();
    void showSubsPill(const QString& text);
    bool scrubOwns(VodKey key) const;
    std::optional<VodKey> vodKeyOf(const TvKeyEvent& e) const;
    QString primaryLabel() const;

    Media3VodScreenInputs _inputs;
    Media3VodScreenDeps _deps;
    Media3ScreenCore _core;
    std::shared_ptr<Media3VodController> _controller;
    SeekBarController* _bar = nullptr;
    QPointer<Media3StatusCard> _card;
    std::optional<Media3Failure> _cardFailure;
    QMetaObject::Connection _snapshotLink;
    QMetaObject::Connection _progressLink;
    QMetaObject::Connection _cueLink;

    bool _mounted = true;
    bool _exiting = false;
    bool _armed = false;
    bool _controlsVisible = true;
    bool _lastPlaying = false;
    bool _trackDialogOpen = false;
    bool _resumeSeen = false;
    bool _skipSeen = false;
    bool _resumeSkippedPill = false;
    bool _seekPill = false;
    bool _barAvailable = false;
    bool _barSeen = false;
    bool _wasScrubbing = false;
    bool _animations = true;
    int _focus = VodFocus::none;
    FitMode _fit = FitMode::auto_;
    std::optional<qint64> _resumePill;
    std::optional<QString> _subsPill;
    std::optional<QString> _fitPill;

    std::shared_ptr<PlayerTimer> _autoHide;
    std::shared_ptr<PlayerTimer> _armTimer;
    std::shared_ptr<PlayerTimer> _resumePillTimer;
    std::shared_ptr<PlayerTimer> _skipPillTimer;
    std::shared_ptr<PlayerTimer> _seekPillTimer;
    std::shared_ptr<PlayerTimer> _subsPillTimer;
    std::shared_ptr<PlayerTimer> _fitPillTimer;
};
