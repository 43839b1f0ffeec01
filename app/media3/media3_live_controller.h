#pragma once

// Plays one live channel at a time on the native engine. It owns one native
// session (created on the first open, kept across channel changes, released
// on suspend and dispose), watches playback through the engine's events and
// a one-second watchdog, reconnects along a bounded ladder of attempts and
// URL forms, and raises a fallback when a health verdict is accepted by the
// screen. Native operations run one after another on an operation queue;
// stale work is dropped by a request ticket and an open generation. All
// time comes from an injected clock and timers.

#include "media3/media3_bridge.h"
#include "media3/media3_engine_ops.h"
#include "media3/media3_events.h"
#include "media3/media3_fallback_offers.h"
#include "media3/media3_fallback_policy.h"
#include "media3/media3_health_monitor.h"
#include "media3/media3_tuning.h"
#include "models/channel.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class PlayerTimer;
class PlayerTimers;

struct Media3Request {
    Channel channel;
    bool uhd = false;
};

struct Media3SnapshotPatch;

struct Media3Snapshot {
    Media3Phase phase = Media3Phase::idle;
    std::optional<int> textureId;
    std::optional<QSizeF> videoSize;
    bool firstFrame = false;
    bool buffering = false;
    bool muted = false;
    std::optional<Media3Failure> failure;
    std::optional<QString> videoDecoder;
    bool audioMissing = false;
    int attempt = 0;
    int openId = 0;
    bool coverFailsafeFired = false;
    std::optional<int> decodedWidth;
    std::optional<int> decodedHeight;
    std::optional<bool> decoderHardware;
    std::optional<QString> fallback;

    Media3Snapshot copy(const Media3SnapshotPatch& patch) const;
    bool operator==(const Media3Snapshot&) const = default;
};

// New values for any subset of a snapshot's fields; a clear flag wins over a
// value given for the same field.
struct Media3SnapshotPatch {
    std::optional<Media3Phase> phase;
    std::optional<int> textureId;
    std::optional<QSizeF> videoSize;
    std::optional<bool> firstFrame;
    std::optional<bool> buffering;
    std::optional<bool> muted;
    std::optional<Media3Failure> failure;
    std::optional<QString> videoDecoder;
    std::optional<bool> audioMissing;
    std::optional<int> attempt;
    std::optional<int> openId;
    std::optional<bool> coverFailsafeFired;
    std::optional<int> decodedWidth;
    std::optional<int> decodedHeight;
    std::optional<bool> decoderHardware;
    std::optional<QString> fallback;
    bool clearTexture = false;
    bool clearVideoSize = false; // with both decoded sizes
    bool clearFailure = false;
    bool clearDecoder = false;   // name and hardware flag
    bool clearFallback = false;
};

// What the controller needs from around it beyond the engine's own; an
// empty tier takes the device's.
struct Media3LiveDeps : Media3EngineDeps {
    std::optional<bool> lowTier;
};

class Media3LiveController : public QObject {
    Q_OBJECT
public:
    // Asked when a health verdict offers a fallback: reason and UHD in, true
    // to fall back. An exception counts as a refusal.
    using AllowFallback = std::function<bool(const QString& reason, bool uhd)>;

    static constexpr int kCreateBoundMs = 6000;
    static constexpr int kOpenBoundMs = 6000;
    static constexpr int kReleaseBoundMs = 6000;
    static constexpr int kStopBoundMs = 4000;
    static constexpr int kVolumeBoundMs = 2000;
    static constexpr int kWatchdogMs = 1000;
    static constexpr int kNoFirstFrameMs = 30000;
    static constexpr int kNoFirstFrameUhdMs = 50000;
    static constexpr int kBufferStallMs = 12000;
    static constexpr int kPositionStallMs = 10000;
    static constexpr int kCoverFailsafeMs = 3000;
    static constexpr int kFallbackRepeatMs = Media3FallbackOffers::kRepeatMs;

    explicit Media3LiveController(Media3LiveDeps deps, AllowFallback allowFallback = {},
                                  std::optional<Media3Tuning> fixedTuning = std::nullopt, QObject* parent = nullptr);
    ~Media3LiveController() override;

    QCoro::Task<void> open(Media3Request request);
    QCoro::Task<void> resume();
    QCoro::Task<void> suspend();
    QCoro::Task<void> retry();
    QCoro::Task<void> setMuted(bool muted);
    QCoro::Task<void> dispose();

    const Media3Snapshot& snapshot() const { return _snap; }
    bool lowTier() const { return _lowTier; }
    bool unavailable() const { return _unavailable; }
    const std::optional<QString>& videoMime() const { return _videoMime; }
    bool decodedUhd() const { return _play.uhdSeen(); }
    int engineId() const { return _engineId; }
    std::optional<qint64> timeToPictureMs() const { return _timeToPicture; }
    std::optional<int> sessionId() const { return _session; }
    qint64 nowMs() const;

signals:
    void snapshotChanged(const Media3Snapshot& snapshot);
    void snapshotsClosed();

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> op);
    QCoro::Task<void> openOp(int ticket);
    QCoro::Task<bool> createSession(int ticket);
    QCoro::Task<void> nativeOpen(int ticket);
    QCoro::Task<void> reopenOp(int ticket);
    QCoro::Task<void> releaseOp();
    QCoro::Task<void> stopOp(std::optional<int> sessionId);
    QCoro::Task<void> volumeOp(bool muted);

    bool current(int ticket) const { return !_disposed && ticket == _ticket; }
    Media3Tuning chooseTuning() const;
    void publish(const Media3SnapshotPatch& patch);
    void markUnavailable(const QString& reason);
    void onFault(const Media3Ops::Fault& fault);
    void failTerminally(const Media3Failure& failure);
    void queueStopBehindCard();
    void failPlayback(Media3FailureKind kind, const std::optional<Media3ErrorEvent>& error = std::nullopt);
    bool fallbackCheck();
    void resetLadder();
    void resetObservation();
    void cancelTimers();
    void startWatchdog();
    void onWatchdog();
    void onEvent(const Media3Event& event);
    void pictureUp();
    void tryAudioOnlyStart();
    void checkCover();
    bool readyPlaying() const { return _watch.readyPlaying(); }

    Media3LiveDeps _deps;
    AllowFallback _allowFallback;
    std::optional<Media3Tuning> _fixedTuning;
    bool _lowTier = false;
    int _engineId = 0;
    Media3Snapshot _snap;
    bool _closed = false;

    Media3Ops::SerialQueue _queue;
    std::optional<Media3Request> _request;
    int _ticket = 0;
    int _gen = 0;
    std::optional<int> _session;
    bool _sessionUhd = false;
    std::optional<Media3Tuning> _sessionTuning;

    bool _disposed = false;
    bool _disposeDone = false;
    bool _suspended = false;
    bool _unavailable = false;
    bool _terminal = false;
    bool _opened = false;
    bool _fellBack = false;

    int _step = 0;
    int _failures = 0;
    bool _toggle = false;
    int _attempts = 0;

    Media3Ops::PlayWatch _watch;
    qint64 _lastPosition = -1;
    bool _positionFlowing = false;
    qint64 _bufferedAhead = 0;
    bool _bufferedKnown = false;
    bool _audioOnly = false;
    bool _audioOnlyPlaying = false;
    std::optional<qint64> _timeToPicture;
    std::optional<QString> _videoMime;

    qint64 _openStartedAt = 0;
    std::optional<qint64> _positionChangedAt;

    std::shared_ptr<PlayerTimer> _watchdog;
    std::shared_ptr<PlayerTimer> _reconnect;
    Media3Ops::CoverTimer _cover;

    Media3HealthMonitor _play;
    Media3HealthMonitor _err;
    Media3FallbackOffers _offers;

    QMetaObject::Connection _events;
    std::shared_ptr<bool> _alive;
};
