#pragma once

// The full-screen player of a live channel on the native engine: its
// logic (opening or adopting the preview's session, reactions to the
// controller, the remote keys and Back, the top-bar controls, the picture
// fit, the ways it closes, the parental relock, the lifecycle and the
// teardown) apart from its view (Media3LiveScreen.qml). It owns one
// `Media3LiveController` and pops a `Media3ExitResult` that tells the
// router whether to reopen the channel in the standard player. It never
// changes the channel: the zap list only decides the zap index it returns.

#include "media3/media3_exit_result.h"
#include "media3/media3_fit.h"
#include "media3/media3_live_controller.h"
#include "models/channel.h"
#include "screens/media3_screen_core.h"
#include "screens/media3_screen_route.h"
#include "widgets/media3_status_card.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class PlayerTimer;
struct TvKeyEvent;

struct Media3LiveScreenInputs {
    Channel channel;
    QList<Channel> zapList;
    int zapIndex = 0;
    bool allowStandard = true;
    bool fallbackEnabled = true;
    bool lowTvHardware = false;
    bool lockedDown = false;
    bool recordRecent = true;
};

// Beyond what both native screens take; the guard defaults to the app's.
struct Media3LiveScreenDeps : Media3ScreenDeps {
    using Controller = std::shared_ptr<Media3LiveController>;
    // Builds the screen's own controller with the fallback question (empty:
    // none). Default: the app's controller on the process bridge.
    std::function<Controller(Media3LiveController::AllowFallback allow)> makeController;
    // The browser preview's controller parked for this stream URL, taken
    // once (null: the screen opens a session of its own). Default: the
    // app's preview hand-over slot.
    std::function<Controller(const QString& streamUrl)> takePreview;
    // Adds a watch record to the recently watched live channels. Default:
    // the storage service.
    std::function<void(const Channel& record)> recordWatch;
    // Defaults: the live engine preference and the channels forced to the
    // native engine.
    std::function<QString()> livePref;
    std::function<QSet<QString>()> forceMedia3Ids;
    // Repeats the orientation and system UI requests of start-up (none on
    // this host).
    std::function<void()> applyChrome;
};

class Media3LiveScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Media3LiveScreenController)
    QML_UNCREATABLE("Made by the engine router")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(bool titleRightToLeft READ titleRightToLeft CONSTANT FINAL)
    Q_PROPERTY(bool offerStandard READ offerStandard CONSTANT FINAL)
    Q_PROPERTY(int maxControl READ maxControl CONSTANT FINAL)
    Q_PROPERTY(bool textureOnly READ adopted CONSTANT FINAL)
    Q_PROPERTY(QVariant textureId READ textureIdValue NOTIFY changed FINAL)
    Q_PROPERTY(QSizeF videoSize READ videoSizeValue NOTIFY changed FINAL)
    Q_PROPERTY(QUrl pictureSource READ pictureSource NOTIFY changed FINAL)
    Q_PROPERTY(bool hidePicture READ hidePicture NOTIFY changed FINAL)
    Q_PROPERTY(QString fit READ fitName NOTIFY changed FINAL)
    Q_PROPERTY(bool spinnerShowing READ spinnerShowing NOTIFY changed FINAL)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed FINAL)
    Q_PROPERTY(bool noAudioPill READ noAudioPill NOTIFY changed FINAL)
    Q_PROPERTY(QString fitPillText READ fitPillText NOTIFY changed FINAL)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed FINAL)
    Q_PROPERTY(int controlFocus READ controlFocus NOTIFY changed FINAL)
    Q_PROPERTY(bool muted READ muted NOTIFY changed FINAL)
    Q_PROPERTY(bool cardShowing READ cardShowing NOTIFY changed FINAL)
    Q_PROPERTY(bool wedgeCard READ wedgeCard NOTIFY changed FINAL)
    Q_PROPERTY(QString wedgeDetail READ wedgeDetail NOTIFY changed FINAL)
    Q_PROPERTY(Media3StatusCard* statusCard READ statusCard NOTIFY changed FINAL)
public:
    static constexpr int kHideMs = 4000;
    static constexpr int kFitPillMs = 1500;
    static constexpr int kBackDebounceMs = Media3ScreenCore::kBackDebounceMs;
    static constexpr int kArmingMs = 400;
    static constexpr int kBufferingSpinnerMs = Media3ScreenCore::kBufferingSpinnerMs;
    static constexpr int kDisposeWaitMs = Media3ScreenCore::kDisposeWaitMs;
    static constexpr double kWideWidth = 560;

    Media3LiveScreen(Media3LiveScreenInputs inputs, Media3LiveScreenDeps deps, QObject* parent = nullptr);
    // Disposal: timers cancelled, listeners dropped, teardown begun, the
    // chrome restored unless the screen fell back.
    ~Media3LiveScreen() override;

    // The zap index: 0 for an empty list, else the first entry playing the
    // channel's stream URL, else `zapIndex` clamped into the list.
    static int initialIndex(const Channel& channel, const QList<Channel>& zapList, int zapIndex);
    // The four arrow keys.
    static bool isArrowKey(const TvKeyEvent& e);
    static bool isBackKey(const TvKeyEvent& e);
    static bool isChannelKey(const TvKeyEvent& e);

    // The root focus node's key handler: true when the event was used.
    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyEvent(int type, int key, quint32 nativeScanCode = 0);
    // A back key or a system back request.
    Q_INVOKABLE void onBack();
    // A tap anywhere on the picture.
    Q_INVOKABLE void toggleControls();
    // A tap on a top-bar control.
    Q_INVOKABLE void activate(int index);
    // The card's back action (the wedge card's Back too).
    Q_INVOKABLE void cardBack() { exit(false, QStringLiteral("back")); }
    Q_INVOKABLE void closeApp();
    // The view's size: the fit and the wide labels follow it.
    Q_INVOKABLE void setScreenSize(double width, double height);
    Q_INVOKABLE bool wide() const { return _screen.width() >= kWideWidth; }

    // The screen's route is on top again (a dialog above it closed): a
    // fallback or a missing engine that came meanwhile is acted on now.
    void routeBecameCurrent();

    void exit(bool useStandard = false, const QString& reason = QStringLiteral("back"),
              const std::optional<QString>& fallbackReason = std::nullopt);
    void showControls();
    void hideControls();
    void setControlFocus(int index);
    void cycleFit();
    void toggleMute();
    void retry();
    void useStandard();
    void onLifecycle(AppLifecycleState state);
    void onGuardRelock();
    // The gate the controller asks before it falls back.
    bool allowFallback(const QString& reason, bool uhd) const;

    Media3LiveController* controller() const { return _controller.get(); }
    const Channel& channel() const { return _inputs.channel; }
    int index() const { return _index; }
    bool adopted() const { return _adopted; }
    QString title() const;
    bool titleRightToLeft() const;
    bool offerStandard() const { return _inputs.allowStandard && !_inputs.lockedDown; }
    int maxControl() const { return offerStandard() ? 4 : 3; }
    bool exiting() const { return _exiting; }
    bool fellBack() const { return _fellBack; }
    bool teardownBegun() const { return _core.teardownBegun(); }
    bool armed() const { return _armed; }
    bool backDebounce() const { return _core.backDebounce(); }
    bool controlsVisible() const { return _controlsVisible; }
    int controlFocus() const { return _controlFocus; }
    FitMode fitMode() const { return _fit; }
    QString fitName() const;
    QString fitPillText() const { return _fitPill.value_or(QString()); }
    bool fitPillShowing() const { return _fitPill.has_value(); }
    bool bufferingSpinner() const { return _core.bufferingSpinner(); }
    bool pictureShows() const;
    bool spinnerShowing() const;
    bool reconnecting() const;
    bool noAudioPill() const;
    bool muted() const;
    bool cardShowing() const;
    bool wedgeCard() const;
    QString wedgeDetail() const;
    Media3StatusCard* statusCard() const { return _card; }
    bool hidePicture() const { return !pictureShows(); }
    QVariant textureIdValue() const;
    QSizeF videoSizeValue() const;
    QUrl pictureSource() const;
    std::optional<bool> decodedUhd() const;

signals:
    // Something the view shows changed.
    void changed();
    // The root focus node takes the focus again (the status card went away).
    void rootFocusWanted();
    // The status card's primary control takes the focus.
    void cardFocusWanted();

private:
    void onController();
    void onFallback(const QString& reason);
    void recordWatch();
    void beginTeardown();
    void restartHide();
    void syncCard();
    void followBuffering(bool overPicture);
    bool routeCurrent() const;
    void loadFit();

    Media3LiveScreenInputs _inputs;
    Media3LiveScreenDeps _deps;
    Media3ScreenCore _core;
    std::shared_ptr<Media3LiveController> _controller;
    bool _adopted = false;
    int _index = 0;
    QMetaObject::Connection _snapshotLink;

    bool _mounted = true;
    bool _exiting = false;
    bool _fellBack = false;
    bool _armed = false;
    bool _controlsVisible = true;
    int _controlFocus = -1;
    FitMode _fit = FitMode::auto_;
    std::optional<QString> _fitPill;
    bool _firstPictureSeen = false;
    QSizeF _screen{1280, 720};
    Media3StatusCard* _card = nullptr;
    std::optional<Media3Failure> _cardFailure;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    std::shared_ptr<PlayerTimer> _hideTimer;
    std::shared_ptr<PlayerTimer> _fitPillTimer;
    std::shared_ptr<PlayerTimer> _armTimer;
};
