#pragma once

// The standard player: one full-screen route that plays a live channel, a
// film, an episode or a catch-up programme on the in-process engine. The
// controller holds the whole state of the screen: it takes an engine
// through the engine gate, tunes it, opens the stream under time limits,
// folds every engine tick into what the screen shows, reopens failed
// streams on the retry ladder, watches for silent stalls and shows the
// engine-stuck card when the engine lock stays held. PlayerScreen.qml only
// lays out what it exposes.

#include "models/channel.h"
#include "utils/app_lifecycle.h"
#include "screens/player_engine.h"
#include "utils/compat_audio_policy.h"
#include "utils/desktop_keys.h"
#include "utils/resume_policy.h"
#include "utils/video_params_diag.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class LockWatch;
class ParentalGuard;
class Route;
struct TvKeyEvent;

enum class DecodeRung { embed, copyBack };

class PlayerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    // What the jump to the live edge keeps buffered (seconds).
    static constexpr double kLiveEdgeSlackSecs = 2.0;
    // A Back within this long of the last one is the same press (ms).
    static constexpr qint64 kBackRepeatMs = 160;

private:
    // Route arguments.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString logoUrl READ logoUrl WRITE setLogoUrl NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString programmeHint READ programmeHint WRITE setProgrammeHint NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString storageId READ storageId WRITE setStorageId NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString posterUrl READ posterUrl WRITE setPosterUrl NOTIFY argsChanged FINAL)
    Q_PROPERTY(QString groupTitle READ groupTitle WRITE setGroupTitle NOTIFY argsChanged FINAL)
    // The video item the engine draws into, and the screen's route.
    Q_PROPERTY(QQuickItem* videoItem READ videoItem WRITE setVideoItem NOTIFY argsChanged FINAL)
    Q_PROPERTY(Route* route READ route WRITE setRoute NOTIFY argsChanged FINAL)
    // What the view shows.
    Q_PROPERTY(bool live READ live NOTIFY argsChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool spinnerVisible READ spinnerVisible NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool errorOverlayVisible READ errorOverlayVisible NOTIFY viewChanged FINAL)
    Q_PROPERTY(int errorFocus READ errorFocus NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool wedged READ wedged NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString wedgeDetail READ wedgeDetail NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool hasVideoOutput READ hasVideoOutput NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool switchingRung READ switchingRung NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool adaptive READ adaptive NOTIFY viewChanged FINAL)
    // The progress tick notifies only these: the slider and the time label.
    Q_PROPERTY(double shownPosition READ shownPositionSecs NOTIFY progressChanged FINAL)
    Q_PROPERTY(double shownDuration READ shownDurationSecs NOTIFY progressChanged FINAL)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY progressChanged FINAL)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY progressChanged FINAL)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY progressChanged FINAL)
    Q_PROPERTY(int fitIndex READ fitIndex NOTIFY viewChanged FINAL)
    Q_PROPERTY(int controlCursor READ controlCursor NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool muted READ muted NOTIFY viewChanged FINAL)
    Q_PROPERTY(double volume READ volume NOTIFY viewChanged FINAL)
    Q_PROPERTY(QColor backdrop READ backdrop CONSTANT FINAL)
    // The track and quality pickers.
    Q_PROPERTY(bool trackPickerOpen READ trackPickerOpen NOTIFY pickerChanged FINAL)
    Q_PROPERTY(QVariantList trackRows READ trackRows NOTIFY pickerChanged FINAL)
    Q_PROPERTY(bool qualityPickerOpen READ qualityPickerOpen NOTIFY pickerChanged FINAL)
    Q_PROPERTY(QVariantList qualityRows READ qualityRows NOTIFY pickerChanged FINAL)
    Q_PROPERTY(QString quality READ quality NOTIFY pickerChanged FINAL)

public:
    // Everything outside the screen that it reads or calls.
    struct Deps {
        PlayerEngineFactory createEngine;
        PlayerTimers* timers = nullptr;
        Clock* clock = nullptr;
        ParentalGuard* guard = nullptr;
        std::function<QString()> qualityPref;
        std::function<QString(const QString& quality)> hlsBitrateFor;
        std::function<void()> closeApp;
        std::function<void(const QString& line)> log;
        // The 2 s notice of a resumed title.
        std::function<void(const QString& text)> notice;
        // A snackbar shown for `ms` (the pickers' notices).
        std::function<void(const QString& text, int ms)> snack;
        // F: the host's window toggles full screen.
        std::function<void()> toggleFullScreen;
        // Hosts that reopen stale streams after a return from the background
        // register the screen for lifecycle changes; this desktop host does not.
        bool lifecycleRegistration = false;
    };
    static Deps defaultDeps();

    explicit PlayerController(QObject* parent = nullptr);
    ~PlayerController() override;

    void setDeps(Deps deps);
    // Sets the route arguments in their order.
    void setArgs(const QString& url, const QString& title, const QString& type, const QString& logoUrl = {},
                 const QString& programmeHint = {}, const QString& storageId = {}, const QString& posterUrl = {},
                 const QString& groupTitle = {});

    // Start and end of the screen.
    Q_INVOKABLE void start();
    Q_INVOKABLE void dispose();

    // Keys the screen's handler did not give to a child; true when used.
    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyEvent(int type, int key, quint32 nativeScanCode = 0);
    // The route's will-pop hook: decides, never lets the route pop by itself.
    Q_INVOKABLE void onSystemBack();
    Q_INVOKABLE void exitPlayer();
    // The error overlay's buttons.
    Q_INVOKABLE void retry();
    // The engine-stuck card's primary action.
    Q_INVOKABLE void closeApp();
    // A tap on the picture.
    Q_INVOKABLE void toggleControls();
    // The live badge: a fresh open at the live edge.
    Q_INVOKABLE void goLive() { bgReopen(QStringLiteral("go-live")); }
    // Reopens now, keeping a film's position; dropped while an open or a
    // recovery is in flight.
    void bgReopen(const QString& reason = QStringLiteral("bg-return"));
    // Lifecycle changes, on hosts that register the screen for them.
    void onLifeState(AppLifecycleState state);
    // 3 s after a film returns from the background: a picture that stands
    // still while reported playing is reopened.
    void bgWatchVod();
    // Named events of a platform player view that reports instead of the
    // engine ("position", "buffering", "ready", "playing", "paused", "idle",
    // "ended", "error").
    Q_INVOKABLE void onViewEvent(const QString& event, const QVariantMap& values);
    // A number of a view event as milliseconds: integers as they are, other
    // numbers rounded, anything else none.
    static std::optional<qint64> msFromChannel(const QVariant& value);

    // Route arguments and derived values.
    QString url() const { return _url; }
    QString title() const { return _title; }
    QString type() const { return _type; }
    QString logoUrl() const { return _logoUrl; }
    QString programmeHint() const { return _programmeHint; }
    QString storageId() const { return _storageIdArg; }
    QString posterUrl() const { return _posterUrl; }
    QString groupTitle() const { return _groupTitle; }
    void setUrl(const QString& v) { _url = v; emit argsChanged(); }
    void setTitle(const QString& v) { _title = v; emit argsChanged(); }
    void setType(const QString& v) { _type = v; emit argsChanged(); }
    void setLogoUrl(const QString& v) { _logoUrl = v; emit argsChanged(); }
    void setProgrammeHint(const QString& v) { _programmeHint = v; emit argsChanged(); }
    void setStorageId(const QString& v) { _storageIdArg = v; emit argsChanged(); }
    void setPosterUrl(const QString& v) { _posterUrl = v; emit argsChanged(); }
    void setGroupTitle(const QString& v) { _groupTitle = v; emit argsChanged(); }
    QQuickItem* videoItem() const { return _videoItem; }
    void setVideoItem(QQuickItem* item) { _videoItem = item; emit argsChanged(); }
    Route* route() const;
    void setRoute(Route* route);

    bool live() const { return _type == QLatin1String("live"); }
    bool resumable() const { return _type == QLatin1String("movie") || _type == QLatin1String("series"); }
    QString effectiveStorageId() const { return _storageIdArg.isEmpty() ? _url : _storageIdArg; }
    QString idForLog() const;
    bool is4K() const;
    Channel asChannel() const;

    // URL forms and request headers.
    QString optimizedUrl() const;
    QString currentOpenUrl() const;
    static HeaderList headersFor(const QString& url);
    static QString friendlyError(const QString& reason);

    // State as the view and the tests read it.
    bool loading() const { return _loading; }
    bool playing() const { return _playing; }
    bool reconnecting() const { return _reconnecting; }
    bool spinnerVisible() const { return _errorText.isEmpty() && (_loading || _reconnecting || _switchingRung || _grayCover); }
    QString errorText() const { return _errorText; }
    // Films show their errors; a channel only one that no reopen can mend:
    // an engine that could not be made.
    bool errorOverlayVisible() const { return !_errorText.isEmpty() && (!live() || _engineFailed); }
    int errorFocus() const { return _errorFocus; }
    bool wedged() const { return _wedged; }
    QString wedgeDetail() const { return _wedgeDetail; }
    bool hasVideoOutput() const { return bool(_engine); }
    bool switchingRung() const { return _switchingRung; }
    bool controlsVisible() const { return _controlsVisible; }
    bool adaptive() const { return _adaptive; }
    double shownPositionSecs() const { return _shownPosMs / 1000.0; }
    double shownDurationSecs() const { return _shownDurMs / 1000.0; }
    int fitIndex() const { return _fitIndex; }
    bool finished() const { return _finished; }
    // Top-bar cursor: -1 none, 0 Back, 1 Fit, 2 Mute, 3 Quality (adaptive streams only).
    int controlCursor() const { return _cursor.value_or(-1); }
    bool muted() const { return _muted; }
    double volume() const { return _volume; }
    // The seek target waiting in the coalescer, if any.
    std::optional<qint64> pendingSeekMs() const { return _coalescer ? _coalescer->pending() : std::nullopt; }

    // Controls (also the view's buttons).
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void cycleFit();
    // The slider: a target at `fraction` of the duration, through the coalescer.
    Q_INVOKABLE void seekToFraction(double fraction);
    // The subtitles button: the track picker of a film; nothing on a channel.
    Q_INVOKABLE void toggleSubtitles();
    // The Quality button: the quality picker, or its notice.
    Q_INVOKABLE void pressQuality();
    double sliderValue() const;
    bool sliderEnabled() const { return _shownDurMs >= 1; }
    // Position " / " duration, as the resume notice writes times.
    QString timeLabel() const { return formatResumeTime(_shownPosMs) + QStringLiteral(" / ") + formatResumeTime(_shownDurMs); }
    std::optional<qint64> resumeTarget() const { return _resumeTarget; }
    bool resumeSettled() const { return _resumeSettled; }
    bool resumeGaveUp() const { return _resumeGaveUp; }
    // Minutes and seconds, two digits each, hours in front from one hour on.
    static QString formatResumeTime(qint64 ms);
    QColor backdrop() const { return Qt::black; }
    int retryStep() const { return _retryStep; }
    bool busy() const { return _busy; }
    bool started() const { return _started; }
    bool exiting() const { return _exiting; }
    bool openIssued() const { return _openIssued; }
    int recoveries() const { return _recoveries; }
    QString lastReason() const { return _lastReason; }
    int openGeneration() const { return _openGen; }
    DecodeRung decodeRung() const { return _rung; }
    PlayerEngine* engine() const { return _engine.get(); }
    QString diagLine() const;
    // The last video parameters noted, joined with "|"; none before any.
    std::optional<QString> lastVideoParams() const { return _videoDiag.last(); }

    // The track picker (films and episodes): its rows in order, headers
    // included; each a map of "kind" ("header", "audio", "off", "sub"),
    // "label", "selected", "id" and, for the rows one can pick, "order"
    // (0, 1, 2, … from the top).
    Q_INVOKABLE void showTrackPicker();
    // Activates the row of the given order: closes the picker, remembers the
    // pick and switches the engine's track.
    Q_INVOKABLE void pickTrackRow(int order);
    // The Quality button: the picker on an adaptive stream, else a notice.
    Q_INVOKABLE void onQualityPressed();
    Q_INVOKABLE void showQualityPicker();
    // Activates the quality row of the given order (0 Auto … 3 Low).
    Q_INVOKABLE void pickQualityRow(int order);
    // Closes an open picker without a choice.
    Q_INVOKABLE void dismissPicker();
    QCoro::Task<void> changeQuality(QString value);
    bool trackPickerOpen() const { return _trackPickerOpen; }
    QVariantList trackRows() const { return _trackRows; }
    bool qualityPickerOpen() const { return _qualityPickerOpen; }
    QVariantList qualityRows() const;
    QString quality() const { return _quality; }
    bool pickerOpen() const { return _trackPickerOpen || _qualityPickerOpen; }
    // The row label of a track: its trimmed title, then its language in
    // parentheses unless empty or "und"; the fallback when both are empty.
    static QString labelFor(const std::optional<QString>& title, const std::optional<QString>& language, const QString& fallback);
    // The engine's audio track as the audio memory sees it.
    static CompatAudioTrack audioView(const EngineTrack& track);
    // What the track memories hold for this screen.
    QString audioPickId() const { return _audioPick; }
    QString subtitlePickId() const { return _subPick; }
    bool subtitlesOn() const { return _subsOn; }

signals:
    void pickerChanged();
    void argsChanged();
    void viewChanged();
    // The wedged card should take the focus.
    void focusWedgeCard();
    // The player left (after its route was popped or asked to pop).
    void exited();
    // The slider and the time label (also on every rebuild).
    void progressChanged();

private:
    bool mounted() const { return _started0 && !_disposed; }
    qint64 now() const;
    void log(const QString& line) const;
    // "PLAYER picker <which> shown" after the frame that draws it.
    void logPickerShown(const QString& which) const;
    void rebuild()
    {
        emit viewChanged();
        emit progressChanged();
    }
    std::shared_ptr<PlayerTimer> startTimer(int ms, bool periodic, std::function<void()> fire);
    static void cancel(std::shared_ptr<PlayerTimer>& timer);
    QCoro::Task<void> sleep(int ms);

    // Set-up and engine.
    QCoro::Task<void> setupPlayer();
    QCoro::Task<bool> createEngine();
    // The engine could not be made: the error overlay, Retry focused.
    void showEngineFailure();
    QCoro::Task<bool> propsBounded(std::shared_ptr<PlayerEngine> engine);
    void attachStreamListeners();
    void detachStreamListeners();
    void logPlayer(const QString& event) const;
    void onGuardRelock();
    // The screen stays awake while the picture plays.
    void updateWakeLock();

    // Opening.
    QCoro::Task<void> openStream();
    QCoro::Task<void> performOpen();
    void onPlaybackUpdate();
    void startProgressTimer();
    void onEndOfStream();

    // Recovery.
    void recover(const QString& reason);
    void scheduleReopen(int delayMs);
    void resetRecoveryState();
    void startWatchdog();
    void tickWatchdog();
    void startSetupDeadline();
    QCoro::Task<void> confirmWedgeInBackground(QString reason, int patienceMs = 45000);
    void showEngineWedged(const QString& reason);
    void healFalseWedge();
    QCoro::Task<void> switchRung(DecodeRung rung);
    QCoro::Task<void> disposeEngine();
    void releaseGrayCover();

    // Hooks filled by resume, progress and controls.
    QCoro::Task<void> loadResumePosition();
    void rearmResume();
    void recordWatch();
    void maybeApplyResume();
    void confirmOrRetryResume();
    void announceResume(qint64 targetMs);
    void persistVodProgress(bool force = false);
    void onVodEof();
    void markFinished();
    bool controlsKey(const TvKeyEvent& e);
    void desktopKey(DesktopPlayerKey action);
    void moveCursor(int step);
    void activateControl();
    void changeVolume(double delta);
    void applyFit();
    void replayFromStart();
    SeekCoalescer& coalescer();
    // A seek the person asked for: it settles the resume seek, and the
    // engine seeks to `target` (ms) once the requests pause.
    void noteUserSeek();
    void requestSeek(qint64 target);
    void showControls();
    void hideControls();
    void resetHideTimer();

    // Track memories and pickers.
    void startTrackMemories();
    void onEngineTracks();
    std::optional<QString> audioKey();
    void onAudioTracks();
    void applyAudioMemory();
    void rememberAudioPick(const EngineTrack& track);
    void onSubtitleTracks();
    void applySubtitleMemory();
    void rememberSubtitlePick(const std::optional<EngineTrack>& track);
    QCoro::Task<void> selectTrack(QString property, QString id);
    void showSnack(const QString& text, int ms);

    Deps _deps;
    bool _engineFailed = false;
    VideoParamsDiag _videoDiag{QStringLiteral("player")};
    QString _url, _title, _type, _logoUrl, _programmeHint, _storageIdArg, _posterUrl, _groupTitle;
    QPointer<QQuickItem> _videoItem;
    QPointer<Route> _route;

    std::shared_ptr<PlayerEngine> _engine;
    QList<QMetaObject::Connection> _subscriptions;
    DecodeRung _rung = DecodeRung::embed;
    QString _quality = QStringLiteral("auto");
    QElapsedTimer _uptime;
    int _guardEpoch = 0;
    bool _protectedEntry = false;
    QMetaObject::Connection _guardLink;
    QMetaObject::Connection _lifecycleLink;

    int _openGen = 0;
    bool _busy = false;
    bool _openIssued = false;
    bool _openCompleted = false;
    bool _staleMedia = false;
    bool _keepPosition = false;
    std::optional<qint64> _openStartedAt;
    bool _started = false;
    std::optional<qint64> _bufferingSince;
    double _lastLivePos = 0;
    qint64 _lastLiveMove = 0;
    bool _liveMoved = false;
    bool _liveEdgeJumped = false;
    std::optional<qint64> _stopMs, _openMs;
    qint64 _shownPosMs = 0, _shownDurMs = 0;
    std::optional<int> _lastVideoWidth;
    bool _adaptive = false;
    bool _loading = true;
    bool _playing = false;
    QString _errorText;
    std::shared_ptr<PlayerTimer> _progressTimer;
    std::shared_ptr<PlayerTimer> _liveEdgeTimer;
    int _retryStep = 0;
    bool _alternateUrl = false;
    std::shared_ptr<PlayerTimer> _reopenTimer;
    bool _reconnecting = false;
    std::shared_ptr<PlayerTimer> _watchdog;
    int _recoveries = 0;
    QString _lastReason;
    std::shared_ptr<PlayerTimer> _setupDeadline;
    bool _wedged = false;
    bool _wedgeConfirming = false;
    QString _wedgeDetail;
    std::shared_ptr<LockWatch> _lockWatch;
    bool _switchingRung = false;
    bool _grayCover = false;

    // Resume (filled in with progress saving).
    bool _resumeLoadDone = false;
    std::optional<qint64> _resumeTarget;
    std::optional<qint64> _loadedTarget;
    bool _resumeAnnounced = false;
    bool _finished = false;
    NearEndHold _nearEndHold;
    bool _watchRecorded = false;
    qint64 _lastSaved = 0;
    bool _startPending = false;
    bool _resumeSeekIssued = false;
    bool _resumeSettled = false;
    bool _resumeGaveUp = false;
    bool _userSeeked = false;
    int _resumeRetries = 0;
    qint64 _lastResumeAttempt = 0;

    // Controls.
    bool _controlsVisible = true;
    std::shared_ptr<PlayerTimer> _hideTimer;
    int _errorFocus = 0;
    bool _muted = false;
    double _volume = 100.0;
    std::optional<int> _cursor;
    std::unique_ptr<SeekCoalescer> _coalescer;
    int _fitIndex = 0;
    std::optional<qint64> _lastBackPress;
    bool _exiting = false;

    // Track memories and pickers.
    bool _audKeyDone = false;
    std::optional<QString> _audKey;
    QString _audioPick;
    bool _audioApplied = false;
    bool _subsOn = true;
    QString _subPick;
    bool _subApplied = false;
    bool _trackPickerOpen = false;
    QVariantList _trackRows;
    QList<EngineTrack> _pickerTracks; // the tracks behind the rows, by order (none for "Off")
    bool _qualityPickerOpen = false;
    // Background return.
    std::optional<qint64> _backgroundedAt;
    bool _wasPlaying = false;
    std::shared_ptr<PlayerTimer> _bgWatch;
    QMetaObject::Connection _lifeStateLink;

    bool _started0 = false; // start() ran
    bool _disposed = false;
    // Lives as long as the object; continuations check it after every await.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
