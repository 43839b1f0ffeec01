#pragma once

// Plays one film or episode on the native engine for the native VOD
// screen. It creates a native session (kept across opens of titles of the
// same UHD class), opens the title where the viewer stopped, turns the
// engine's events into one immutable snapshot plus a progress value and a
// subtitle cue, and carries out the screen's commands. Native work runs one
// job after another on an operation queue; work of an older open
// generation, and events of an older open id, change nothing. Seeking is
// coalesced, progress is written through a `Media3VodStore`, a watchdog and
// a bounded reopen ladder recover failed attempts, and a health verdict the
// screen's gate accepts hands the title over to the standard player. Every
// bound and timer runs on the injected clock and timers.

#include "media3/media3_bridge.h"
#include "media3/media3_engine_ops.h"
#include "media3/media3_fallback_offers.h"
#include "media3/media3_health_monitor.h"
#include "media3/media3_vod_events.h"
#include "media3/media3_vod_policies.h"
#include "media3/media3_vod_store.h"
#include "media3/media3_vod_track_chooser.h"
#include "media3/media3_tuning.h"
#include "media3/vod_resume_session.h"
#include "models/channel.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class OneShotWait;
class PlayerTimer;
class PlayerTimers;

struct Media3VodRequest {
    Channel channel;
    bool uhd = false;
    // Keys every stored position of the title: the id, or the stream URL
    // when the id is empty.
    QString storageId() const { return channel.id.isEmpty() ? channel.streamUrl : channel.id; }
};

// The audio and subtitle preferences as the controller reads them; empty
// members take the app's `AudioPrefs` and `SubtitlePrefs`.
struct Media3VodPrefs {
    std::function<bool()> audioLoaded;
    std::function<bool()> subtitlesLoaded;
    std::function<std::optional<AudioMemo>(const std::optional<QString>& titleKey)> audioLookup;
    std::function<void(const std::optional<QString>& titleKey, const QString& language, const QString& labelKey)> audioRemember;
    std::function<QString()> subtitleLanguage;
};

// What the controller needs from around it beyond the engine's own; empty
// members take the app's own (the storage service, the device tier).
struct Media3VodDeps : Media3EngineDeps {
    std::shared_ptr<Media3VodStore> store;
    std::shared_ptr<Media3VodTrackChooser> chooser;
    Media3VodPrefs prefs;
    std::optional<bool> lowTier;
    std::optional<DeviceTier> tier;
    std::optional<int> totalMemMb;
};

class Media3VodController : public QObject {
    Q_OBJECT
public:
    // Asked when a health verdict offers the hand-over: reason and UHD in,
    // true to hand the title to the standard player. An exception refuses.
    using FallbackGate = std::function<bool(const QString& reason, bool uhd)>;

    static constexpr int kCreateBoundMs = 6000;
    static constexpr int kOpenBoundMs = 6000;
    static constexpr int kDisposeBoundMs = 6000;
    static constexpr int kStopBoundMs = 4000;
    static constexpr int kPlayPauseBoundMs = 3000;
    static constexpr int kVolumeBoundMs = 2000;
    static constexpr int kSeekBoundMs = 3000;
    static constexpr int kTrackBoundMs = 3000;
    static constexpr int kStoredReadBoundMs = 3000;
    static constexpr int kFlushBoundMs = 400;
    static constexpr int kPrefsSettleMs = 300;
    static constexpr int kAudioPrefsWaitMs = 2000;
    static constexpr int kSeekDebounceMs = 200;
    static constexpr int kSeekInFlightMs = 5000;
    static constexpr int kSeekAllowanceMs = 30000;
    static constexpr int kWatchdogMs = 1000;
    static constexpr int kCoverFailsafeMs = 3000;
    static constexpr int kOfferRepeatMs = Media3FallbackOffers::kRepeatMs;
    static constexpr int kLoadRetry = 3;

    explicit Media3VodController(Media3VodDeps deps = {}, FallbackGate gate = {}, QObject* parent = nullptr);
    ~Media3VodController() override;

    QCoro::Task<void> open(Media3VodRequest request);
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> togglePlayPause();
    QCoro::Task<void> setMuted(bool muted);
    QCoro::Task<void> retry();
    QCoro::Task<void> replay();
    QCoro::Task<void> suspend();
    QCoro::Task<void> resume();
    QCoro::Task<void> dispose();
    bool seekBy(double seconds);
    bool seekToMs(qint64 ms);
    QCoro::Task<void> flush();
    QCoro::Task<void> selectAudio(Media3VodAudioTrack track);
    QCoro::Task<void> selectText(std::optional<Media3VodTextTrack> track);

    const Media3VodSnapshot& snapshot() const { return _snap; }
    const Media3VodProgress& progress() const { return _progress; }
    const QString& cue() const { return _cue; }
    bool canSeek() const;
    qint64 durationMs() const { return _duration; }
    qint64 effectivePositionMs() const;
    bool decodedUhd() const { return _play.uhdSeen(); }
    bool lowTier() const { return _lowTier; }
    bool unavailable() const { return _unavailable; }
    const std::optional<QString>& videoMime() const { return _videoMime; }
    const Media3HealthMonitor& playbackMonitor() const { return _play; }
    int engineId() const { return _engineId; }
    std::optional<int> sessionId() const { return _session; }
    const VodResumeSession* resumeSession() const { return _resume.get(); }
    const std::optional<AudioPick>& userAudioPick() const { return _userAudio; }
    const std::optional<SubtitlePick>& userSubtitlePick() const { return _userSubtitle; }
    qint64 nowMs() const;

signals:
    void snapshotChanged(const Media3VodSnapshot& snapshot);
    void progressChanged(const Media3VodProgress& progress);
    void cueChanged(const QString& cue);
    void snapshotsClosed();

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> job);

    QCoro::Task<void> openJob(int gen);
    QCoro::Task<void> readStored(int gen);
    QCoro::Task<bool> settlePrefs(std::function<bool()> ready, int boundMs);
    QCoro::Task<bool> createSession(int gen);
    QCoro::Task<void> nativeOpen(int gen);
    QCoro::Task<void> reopenJob(int gen);
    QCoro::Task<void> stopJob(std::optional<int> sessionId);
    QCoro::Task<void> disposeSessionJob();
    QCoro::Task<void> suspendJob(int gen);
    QCoro::Task<void> playPauseJob(int gen, bool play);
    QCoro::Task<void> volumeJob(bool muted);
    QCoro::Task<void> seekJob(int gen, qint64 targetMs, bool playAfter, QString mode, int stateCount,
                              Media3PlayState statBefore, std::optional<qint64> bufferingBefore);
    QCoro::Task<void> audioJob(int gen, Media3VodAudioTrack track, int rev, bool automatic);
    QCoro::Task<void> textJob(int gen, std::optional<Media3VodTextTrack> track, int rev, bool automatic);
    QCoro::Task<void> waitAudioPrefs(int gen);

    bool current(int gen) const { return !_disposed && gen == _gen; }
    void publish(const Media3VodSnapshot::Change& change);
    void setProgress(const Media3VodProgress& progress);
    void setCue(const QString& cue);
    void resetPlayback();
    void resetRecovery();
    void stopTimers();
    void refreshSeek();
    bool actingAllowed() const;
    void scheduleSeek(qint64 targetMs);
    void onSeekDebounce();

    bool seekInFlight(qint64 now) const { return _seekIssuedAt && now - *_seekIssuedAt < kSeekInFlightMs; }
    bool allowanceOpen(qint64 now) const { return _seekAllowanceFrom && now - *_seekAllowanceFrom < kSeekAllowanceMs; }
    void progressTick();
    void writeProgress(qint64 positionMs, bool force, std::shared_ptr<OneShotWait> done = {});
    void finishInBackground(std::shared_ptr<OneShotWait> done = {});
    void coverCheck();
    QCoro::Task<void> begin(bool startPaused);
    QCoro::Task<void> issueSeek(qint64 targetMs, bool playAfter, const QString& mode);

    void onGeneralEvent(const Media3Event& event);
    void onVodEvent(const QVariant& event);
    void handleVod(const Media3VodEvent& event);
    void onState(const Media3StateEvent& e);
    void onFirstFrame();
    void onVideoSize(const Media3VideoSize& e);
    void onPosition(const Media3VodPosition& e);
    void onTimeline(const Media3VodTimeline& e);
    void onSource(const Media3VodSource& e);
    void onSeekDone(const Media3VodSeekDone& e);
    void onCompleted();
    void onTracks(const Media3VodTracksPtr& tracks);
    void autoAudio();
    void autoSubtitles();
    void subtitleSizeRetry();
    enum class SizeGate { allow, refuse, unknown };
    SizeGate sizeGate() const;

    void startWatchdog();
    void onWatchdog();
    void onErrorEvent(const Media3ErrorEvent& e, int openId);
    void rangeGuardReopen(qint64 positionMs);
    void failAttempt(Media3VodFailureKind kind, const std::optional<Media3ErrorEvent>& error, std::optional<qint64> positionMs);
    void failTerminally(const Media3Failure& failure);
    void onFault(const Media3Ops::Fault& fault, int gen);
    void markUnavailable(const QString& reason);
    void stopBehindCard();
    bool handoverCheck();
    bool uhd() const;

    Media3VodDeps _deps;
    FallbackGate _gate;
    bool _lowTier = false;
    DeviceTier _tier = DeviceTier::mid;
    int _memMb = 0;
    int _engineId = 0;

    Media3VodSnapshot _snap;
    Media3VodProgress _progress;
    QString _cue;
    bool _quiet = false;
    bool _closed = false;

    Media3Ops::SerialQueue _queue;
    std::optional<Media3VodRequest> _request;
    std::unique_ptr<VodResumeSession> _resume;
    int _gen = 0;
    int _openIds = 0;
    int _openId = 0;
    std::optional<int> _session;
    bool _sessionUhd = false;

    bool _opened = false;
    bool _suspended = false;
    bool _unavailable = false;
    bool _disposed = false;
    bool _disposeDone = false;
    bool _failing = false;
    bool _storedReadDone = false;

    Media3Ops::PlayWatch _watch;
    int _stateCount = 0;
    qint64 _openStartedAt = 0;
    bool _playedBefore = false;
    std::optional<QString> _videoMime;
    std::optional<qint64> _statsAhead;

    // Timeline.
    qint64 _duration = -1;
    qint64 _lastPosition = 0;
    bool _seekable = true;
    bool _notSeekable = false;
    Media3VodRangeState _rangeState = Media3VodRangeState::unknown;
    QString _acceptRanges;
    bool _seen206 = false;
    bool _rangeSuspicion = false;
    std::optional<qint64> _pendingSeek;
    bool _seekPending = false;
    qint64 _seekScheduledAt = 0;
    std::optional<qint64> _seekIssuedAt;
    std::optional<qint64> _seekAllowanceFrom;
    bool _seekSawBuffering = false;
    bool _resumeSkippedShown = false;

    // Recovery.
    int _step = 0;
    int _failures = 0;
    int _attempts = 0;
    int _rangeGuardReopens = 0;
    std::optional<Media3VodErrorExtra> _errorExtra;
    int _errorExtraOpenId = 0;
    bool _fallbackFired = false;
    Media3FallbackOffers _offers;

    // Tracks.
    std::optional<AudioPick> _userAudio;
    std::optional<SubtitlePick> _userSubtitle;
    bool _audioApplied = false;
    bool _audioStaleRetried = false;
    bool _audioWaiting = false;
    bool _audioWaited = false;
    bool _subsApplied = false;
    bool _subsWaitForSize = false;
    bool _subsStaleRetried = false;

    std::shared_ptr<PlayerTimer> _watchdog;
    std::shared_ptr<PlayerTimer> _retryTimer;
    Media3Ops::CoverTimer _cover;
    std::shared_ptr<PlayerTimer> _seekTimer;

    Media3HealthMonitor _play;
    Media3HealthMonitor _err;

    QMetaObject::Connection _generalSub;
    QMetaObject::Connection _vodSub;
    std::shared_ptr<bool> _alive;
};
