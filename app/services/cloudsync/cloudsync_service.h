#pragma once

// The cloud-sync engine: when this device synchronises with its sync group,
// one pass at a time, and what a pass's success or failure does (back-off,
// retry, pause, rate limit, leaving the group on a refusal). It reaches the
// app only through its `CloudSyncHost`; clock, timers, randomness, the
// preferences store, crash notes, the lifecycle source and the steps of a
// pass are injected, so tests run fresh engines on virtual time.

#include "services/cloudsync/cloudsync_api.h"
#include "services/cloudsync/cloudsync_backoff.h"
#include "services/cloudsync/cloudsync_host.h"
#include "services/cloudsync/cloudsync_queue.h"
#include "services/cloudsync/cloudsync_sink.h"
#include "services/cloudsync/cloudsync_store.h"
#include "services/cw/cw_wire_store.h"
#include "utils/app_lifecycle.h"
#include "utils/async_result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class PlayerTimer;
class PlayerTimers;
class Prefs;

enum class CloudSyncPhase { unpaired, idle, syncing, offline, paused, notPaired };
enum class SyncReason { resume, home, library, continueWatching, playlistChanged };
// What happens to this device's own lists when it joins another group.
enum class MergeChoice { merge, sharedOnly };

// The least time since the last pull that a trigger of the reason respects.
qint64 syncReasonGapMs(SyncReason reason);

struct CloudSyncStatus {
    CloudSyncPhase phase = CloudSyncPhase::unpaired;
    std::optional<QDateTime> lastSyncAt;
    int deviceCount = 0;
    std::optional<CloudSyncErrorKind> lastError;
    int pending = 0;
    // Operations the backend refused on their own and that were dropped
    // (this run).
    int dropped = 0;
    bool operator==(const CloudSyncStatus&) const = default;
};

class CloudSyncService;

using HistoryBucketFnT = std::function<QString(const SyncHistory&)>;

// The steps of a pass (first upload, push, pull), given the pass's epoch,
// group id and device identity. Each answers true to let the pass go on;
// false when it failed (already reported through `fail`) or was superseded.
// The pull reports its own success through `succeed`.
struct CloudSyncPassSteps {
    std::function<QCoro::Task<bool>(CloudSyncService&, quint64 epoch, QString groupId, QString mac)> seedPhase1;
    std::function<QCoro::Task<bool>(CloudSyncService&, quint64 epoch, QString groupId, QString mac)> flush;
    std::function<QCoro::Task<bool>(CloudSyncService&, quint64 epoch, QString groupId, QString mac, bool full)> pull;
};

struct CloudSyncDeps {
    Clock* clock = nullptr;         // the process clock when null
    PlayerTimers* timers = nullptr; // real UI-loop timers when null
    std::function<double()> random; // uniform in [0, 1); the system's when empty
    Prefs* prefs = nullptr;         // the process-wide store when null
    AppLifecycle* lifecycle = nullptr; // the app's lifecycle when null
    // Crash report context (the crash reporter when empty).
    std::function<void(QString key, bool value)> crashKey;
    std::function<void(QString event, QList<QPair<QString, double>> numbers)> crashEvent;
    // The wire client the push uses (none: nothing is pushed).
    std::shared_ptr<CloudSyncApi> api;
    // The steps of a pass; the push step defaults to the engine's own flush.
    CloudSyncPassSteps steps;
};

class CloudSyncService : public QObject, public SyncSink {
    Q_OBJECT
public:
    static constexpr qint64 kStartDelayMs = 12'000;
    static constexpr qint64 kSettledStartMaxMs = 4'000;
    static constexpr int kStartJitterMs = 6'000;
    static constexpr qint64 kPacedMs = 300'000;
    static constexpr qint64 kFullTickGuardMs = 450'000;
    static constexpr qint64 kIncGuardMs = 120'000;
    static constexpr qint64 kTriggerGapMs = 20'000;
    static constexpr qint64 kQuietMs = 20'000;
    static constexpr qint64 kFullByAgeMs = 300'000;
    static constexpr qint64 kResumeFullAwayMs = 300'000;
    static constexpr qint64 kUnpauseGapMs = 300'000;
    static constexpr qint64 kMaxSlowAheadMs = 1'200'000;
    static constexpr qint64 kSoonMs = 5'000;
    static constexpr int kPauseAttempts = 8;

    explicit CloudSyncService(CloudSyncDeps deps = {}, QObject* parent = nullptr);
    ~CloudSyncService() override;

    // The process-wide engine: the installed one, else one created on
    // first use.
    static CloudSyncService& instance();
    // Makes `engine` the process-wide engine (null: back to the default).
    static void installInstance(CloudSyncService* engine);

    // ---- entry points (none throws to its caller)
    void attachAfterInit(CloudSyncHost host);
    void adoptGroupFromAuth(const std::optional<QString>& groupId);
    void onStartupSettled();
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Asks for a pull unless one ran recently; completes when the pass it
    // started or joined has ended, or at once when it declines.
    QCoro::Task<void> syncIfStale(SyncReason reason, bool full = false);
    void syncSoon();
    // A manual full pass.
    QCoro::Task<void> syncNow();
    // The store, loaded (none when it cannot be).
    QCoro::Task<CloudSyncStore*> ensureReady();

    // ---- observables
    const CloudSyncStatus& status() const { return _status; }
    int remoteChanges() const { return _remoteChanges; }
    bool active() const { return _active; }
    bool foreground() const { return _foreground; }
    bool started() const { return _started; }
    bool paused() const { return _paused; }
    bool fullDue() const { return _fullDue; }
    // Active with nothing under way or queued: a poll of the devices is answered.
    bool idle() const { return _active && !_draining && _tasks.empty(); }
    quint64 epoch() const { return _epoch; }
    SyncQueue& queue() { return _queue; }
    const CloudSyncHost* host() const { return _host ? &*_host : nullptr; }
    // Armed timers, for diagnostics and tests: the due delay asked for, or none.
    std::optional<qint64> startTimerMs() const { return armedMs(_startTimer, _startArmedMs); }
    std::optional<qint64> pullTimerMs() const { return armedMs(_pullTimer, _pullArmedMs); }
    std::optional<qint64> retryTimerMs() const { return armedMs(_retryTimer, _retryArmedMs); }
    int backoffAttempts() const { return _backoff.attempts(); }
    int triggerFailures() const { return _triggerFailures; }
    std::optional<qint64> retryAfterUntil() const { return _retryAfterUntil; }

    // ---- used by the steps of a pass
    void succeed();
    void fail(const CloudSyncApiException& error);
    // Notes that a pull ended (`full`: a full one) and whether it changed local data.
    void notePullEnded(bool full, bool changed);
    void setDeviceCount(int count);
    // A reply took long: no pull is asked for before `untilMs`.
    void setSlowUntil(std::optional<qint64> untilMs) { _slowUntil = untilMs; }
    // A playback position was reported at `atMs`.
    void notePlayback(qint64 atMs) { _lastPlaybackAt = atMs; }
    // Wishes a pass (push only without `full`/`inc`).
    QCoro::Task<void> want(bool full = false, bool inc = false, bool manual = false);
    // Leaves the group (`kind` unauthorized: the backend refused it).
    void unpair(std::optional<CloudSyncErrorKind> kind);
    // Runs a task in the loop, never beside a pass or another task.
    QCoro::Task<void> enqueueTask(std::function<QCoro::Task<void>()> task);

    // ---- pairing and the group's devices (cloudsync_pairing.cpp)
    static constexpr int kMaxPairStartsPerHour = 6;
    static constexpr qint64 kPairStartWindowMs = 3'600'000;
    // The valid code, or a new one (at most six an hour); a device without a
    // group joins the new code's group at once.
    QCoro::Task<PairStartResult> startPairing();
    // When the current code expires (local ms), none when there is no valid one.
    std::optional<qint64> codeExpiresAtMs() const;
    int pairStartsLastHour() const;
    void forgetPairingCode();
    // Joins the group of a code typed on this device.
    QCoro::Task<PairClaimResult> claimCode(QString code, std::optional<MergeChoice> choice);
    QCoro::Task<bool> needsMergeQuestion();
    QCoro::Task<bool> localHasSyncData();
    QCoro::Task<QList<SyncDevice>> loadDevices();
    // The device list, or none at once while the engine is busy.
    QCoro::Task<std::optional<QList<SyncDevice>>> pollDevicesIfIdle();
    QCoro::Task<void> renameDevice(QString id, QString name);
    QCoro::Task<void> unlinkDevice(QString id);
    QCoro::Task<void> leaveGroup();
    bool privacyAcked();
    QCoro::Task<void> ackPrivacy();
    bool isPaired();
    // The letters and digits of a device identity, upper-cased.
    static QString alnumId(const QString& mac);
    // "atv" on a TV; otherwise this build's platform (a desktop is "linux",
    // "macos" or "windows").
    QString platformText() const;
    // This build's platform off a TV: "android", "windows", "macos", "linux".
    static QString buildPlatform();
    // "Android TV", "iOS", "Linux", ...; empty for a platform without a label.
    static QString platformLabel(const QString& platform);

    // ---- SyncSink: local changes become queued operations
    void onWatch(const Channel& item) override;
    void onPosition(const QString& id, qint64 positionMs, bool force) override;
    void onDuration(const QString& id, qint64 durationMs) override;
    void onContinueRemoved(const QList<Channel>& rows, const QString& scope) override;
    void onContinueRehomed(const Channel& from, const Channel& to, const QString& scope) override;
    void onContinueCleared() override;
    void onFavorite(const Channel& item, bool added) override;
    // A local favourite URL now stands for a foreign one.
    void noteForeignFavorite(const QString& localUrl, const QString& foreignUrl);

    // One title being watched here.
    struct TrackedRow {
        QString streamUrl;
        QString kind;
        QString name;
        std::optional<QString> logoUrl;
        std::optional<QString> idn;
        qint64 positionMs = 0;
        qint64 durationMs = 0;
        bool dirty = false;
        qint64 lastReportAt = 0;
        std::optional<qint64> watchedAtMs;
    };
    static constexpr int kMaxTracked = 50;
    static constexpr qint64 kDebounceMs = 3'000;
    static constexpr qint64 kPersistMs = 400;
    static constexpr qint64 kPositionTickMs = 60'000;
    static constexpr qint64 kSlowReplyMs = 8'000;
    static constexpr qint64 kMaxClockOffsetMs = 86'400'000;
    static constexpr qint64 kCutoffLifeMs = 604'800'000;
    static constexpr int kMaxFlushRequests = 2000;
    static bool _syncable(const QString& url);
    // Not blank and never syncable.
    static bool _neverSynced(const QString& url);
    // The title of this URL is being watched here: its row is dirty or was
    // reported less than 120 s ago.
    bool _playingHere(const QString& url) const;
    const LinkedMap<TrackedRow>& tracked() const { return _tracked; }
    const QHash<QString, qint64>& histTs() const { return _histTs; }
    std::optional<qint64> histCutoffMs() const { return _histCutoffMs; }
    qint64 clockOffsetMs() const { return _clockOffsetMs; }
    std::optional<qint64> slowUntil() const { return _slowUntil; }
    CwWireMap& wire() { return _wire; }
    std::optional<qint64> debounceTimerMs() const { return armedMs(_debounceTimer, _debounceArmedMs); }
    std::optional<qint64> positionTimerMs() const { return armedMs(_positionTimer, _positionArmedMs); }
    // The device's time corrected by the server's clock offset (ms).
    qint64 _stamp() const { return now() + _clockOffsetMs; }
    void _noteServerTime(const QDateTime& serverTime);
    void _noteLatency(qint64 ms);
    // The backend refused a change on its own and it was dropped.
    void _noteRefused();
    // A push went through: a refusal of an earlier pass is no longer news.
    void _notePushedThrough();
    void _expireCutoff();
    // Pushes the queue in batches; false when a push failed or the group changed.
    QCoro::Task<bool> _flush(quint64 epoch, QString groupId, QString mac);
    // Pulls the group's state (everything, or what changed since the cursor)
    // and merges its favourites; false when it failed (reported) or went stale.
    QCoro::Task<bool> _pull(quint64 epoch, QString groupId, QString mac, bool full);
    const QList<SyncDevice>& devices() const { return _devices; }
    const QHash<QString, QSet<QString>>& favSpellings() const { return _favSpellings; }
    const QHash<QString, QSet<QString>>& foreignFavs() const { return _foreignFavs; }
    const QHash<QString, QSet<QString>>& histSpellings() const { return _histSpellings; }
    void _persistNow();

    // ---- the history merge
    // Merges selected pulled rows (newest first) into continue watching;
    // `replace` for a full pull. True when storage changed.
    QCoro::Task<bool> _applyHistory(QList<SyncHistory> rows, bool replace);
    // One local continue-watching row with its identity and the owner scope
    // of its URL.
    struct LocalRec {
        LocalHistory row;
        CwIdentity identity;
        QString owner;
    };
    struct BatchIdentity {
        CwIdentity identity;
        QString scope;
        QString url;
    };
    // The local row a pulled row of a dead line stands for (an index into
    // `locals`, -1 for none).
    int _aliasTarget(const QString& url, const CwIdentity& identity, const QList<LocalRec>& locals,
                     const QHash<QString, int>& scopedWire, const QHash<QString, int>& plainWire,
                     const QList<BatchIdentity>& batch);
    // Folds identity-only entries into a native entry of the same title and
    // scope in the same batch.
    void _foldBatchTwins(QList<RemoteHistoryEntry>& entries, const QList<LocalRec>& locals);
    QString _scopeOfUrl(const QString& url);
    // The bucket of a pulled row by the scope owning its URL (empty without
    // the host's owner scope).
    HistoryBucketFnT _historyScopeFn();
    // As the owner-scope buckets, but a dead-line row a local row holds
    // counts in that row's scope.
    QCoro::Task<HistoryBucketFnT> _holderBucketFn(HistoryBucketFnT ownerScope);
    // The URLs of rows watched before the cutoff that may be deleted on the
    // server (at most 100).
    QStringList _cutoffPass(const QList<SyncHistory>& rows, qint64 cutoffMs);
    // Deletes those rows on the server; only a refusal of the group escapes.
    QCoro::Task<void> _cutoffDelete(QStringList urls, quint64 epoch);
    // Sends rows in batches of 100: favourites, then history, then history
    // deletes; a batch refused as bad request is skipped.
    QCoro::Task<void> _pushSeed(quint64 epoch, QString groupId, QString mac, QList<SyncFavorite> favorites,
                                QList<SyncHistory> history, QStringList histDeletes = {});
    // Sends one batch, with identity tokens while the carrier allows them;
    // the server's time.
    QCoro::Task<QDateTime> _pushNegotiated(QString mac, QString groupId, PushBatch batch);
    // ---- the first upload and the identity carrier
    // Uploads this device's favourites and films/series history once per
    // group; true when the pass may go on.
    QCoro::Task<bool> _seedPhase1(quint64 epoch, QString groupId, QString mac);
    // Uploads local favourites the group's list lacked.
    QCoro::Task<void> _seedFavorites(QStringList urls, quint64 epoch);
    std::optional<SyncFavorite> _favOf(const Channel& channel, const QString& url, qint64 addedAtMs);
    SyncFavorite _unresolvedFav(const QString& url, qint64 addedAtMs);
    std::optional<QString> _seedIdn(const Channel& channel, const QString& url);
    bool _carrierOn();
    void _loadCarrier();
    void _reprobeIfDue(bool manual);
    void _noteEcho(const PullResult& reply);
    void _setCarrier(CarrierState state, std::optional<int> cap = std::nullopt);
    void _carrierOff();
    void _carrierConfirmed();
    void _carrierBlamed(bool badRequest, int longestWire);
    void _noteSent(const PushBatch& batch, int cap);
    void _trackSent(const QString& key, const std::optional<QString>& logoUrl, const QString& token, int cap);
    static bool _anyTokenDecodes(const PullResult& reply);
    CarrierState carrier() const { return _carrier; }
    int carrierCap() const { return _carrierCap; }
    std::optional<qint64> carrierOffAtMs() const { return _carrierOffAtMs; }
    int carrierStrikes() const { return _carrierStrikes; }
    bool seedRan() const { return _seedRan; }
    // Catalogue items of the URLs by stream URL (none after `ms`).
    QCoro::Task<QHash<QString, Channel>> _resolve(QStringList urls, qint64 ms);
    CloudSyncHost::UrlMap _localizer();
    CloudSyncHost::LineState _lineStater();
    void _linkForeign(const QString& foreign, const QString& local);
    void _wirePutIn(const QString& scope, const std::optional<QString>& ik, const QString& url);

signals:
    void statusChanged();
    void remoteChangesChanged();

private:
    using Done = std::shared_ptr<AsyncResult<bool>>;

    qint64 now() const;
    std::optional<qint64> armedMs(const std::shared_ptr<PlayerTimer>& t, qint64 ms) const;
    std::shared_ptr<PlayerTimer> arm(qint64 ms, void (CloudSyncService::*fire)(), qint64* armedAt, bool periodic = false);
    static void cancel(std::shared_ptr<PlayerTimer>& t);
    bool isArmed(const std::shared_ptr<PlayerTimer>& t) const;

    CloudSyncStore* _loadStore();
    void _onStoreReady(CloudSyncStore& store);
    void _adopt(CloudSyncStore& store, const QString& id);
    void _activate();
    void _hookObserver();
    void _unhookObserver();
    void _attachSink(SyncSink* sink);
    void _armStart();
    void _onStartFired();
    void _onLifecycle(AppLifecycleState state);
    void _ensurePullTimer();
    qint64 _nextTick();
    void _onPacedTick();
    void _onPullTick();
    QCoro::Task<void> _requestPull(bool full);
    bool _slowWait(qint64 nowMs);
    std::optional<qint64> _quietLeft(qint64 nowMs);
    qint64 _triggerGap() const;
    void _onSoonFired();
    void _onSoonQuietFired();
    void _onRetryFired();
    void _cancelTimers();

    void _kick();
    static QCoro::Task<void> _drain(QPointer<CloudSyncService> self);
    QCoro::Task<void> _pass(bool full, bool inc, bool manual);
    QCoro::Task<std::optional<QString>> _mac();
    void _restoreFailures(int count);

    void _setPhase(CloudSyncPhase phase);
    void _publish();
    void _noteCrashContext(CloudSyncPhase phase);

    void _localChanged();
    bool _convertDirty(const QString* only = nullptr);
    void _onPosTick();
    void _onDebounceFired();
    void _onSlowDebounceFired();
    void _schedulePersist();
    void _markWireDirty();
    bool _deleteWireHandles(const Channel& row, const QString& scope);
    QSet<QString> _persistedForeign(const QString& url);
    std::optional<QString> _logoOf(const std::optional<QString>& url) const;
    std::optional<QString> _idnOf(const Channel& item) const;
    void _cancelLocalTimers();
    QCoro::Task<bool> _applyIncremental(PullResult reply, quint64 epoch);
    QCoro::Task<bool> _applyFull(PullResult reply, quint64 epoch);
    CloudSyncHost::UrlMap _favLinker();
    QList<SyncFavorite> _localizedFavorites(const QList<SyncFavorite>& pulled, const CloudSyncHost::UrlMap& linker);
    QCoro::Task<void> _adoptForeignLocalFavorites(CloudSyncHost::UrlMap linker, quint64 epoch);
    QStringList _hostFavorites();
    QCoro::Task<bool> _hostApplyFavorites(QStringList urls);
    QStringList _neverHeldOtherPlaylistFavorites(const QStringList& local, const QStringList& merged);

    CloudSyncStore& _requireStore();
    struct Creds {
        QString groupId;
        QString mac;
    };
    QCoro::Task<Creds> _creds();
    void _guard401(const CloudSyncApiException& error);
    CloudSyncApi& _api();
    QString _defaultName(const QString& mac) const;
    QList<qint64> _recentPairStarts(const CloudSyncStore& store) const;
    QCoro::Task<PairStartResult> _startPairingTask();
    QCoro::Task<PairClaimResult> _claimTask(QString code, std::optional<MergeChoice> choice);
    QCoro::Task<QList<SyncDevice>> _listDevices(Creds creds);
    QCoro::Task<void> _leaveTask();

    static QCoro::Task<void> awaitDone(Done done);
    static QCoro::Task<void> doneNow();

    CloudSyncDeps _deps;
    Clock* _clock;
    PlayerTimers* _timers;
    std::function<double()> _random;

    std::unique_ptr<CloudSyncStore> _store;
    std::optional<CloudSyncHost> _host;
    SyncQueue _queue;

    bool _attached = false;
    std::optional<qint64> _attachedAt;
    bool _storeReady = false;
    std::optional<QString> _pendingGroupId;
    bool _active = false;
    bool _observing = false;
    QMetaObject::Connection _lifecycleHook;
    bool _startupSettled = false;
    bool _started = false;
    bool _foreground = true;
    std::optional<qint64> _backgroundedAt;
    quint64 _epoch = 0;
    bool _seedRan = false;

    std::optional<qint64> _lastPullAt, _lastFullPullAt, _lastTriggerAt, _lastPlaybackAt;
    bool _fullDue = false;
    int _tickCount = 0;
    std::optional<qint64> _retryAfterUntil;
    std::optional<qint64> _lastUnpauseAt;
    std::optional<qint64> _slowUntil;
    int _triggerFailures = 0;
    qint64 _lastTriggerWait = 0;

    // Run loop.
    std::deque<std::function<QCoro::Task<void>()>> _tasks;
    bool _draining = false;
    bool _wantPass = false, _wantFull = false, _wantInc = false, _wantManual = false, _wantAuto = false;
    Done _wantDone;
    bool _passPulling = false, _passAuto = false;
    Done _passDone;
    Backoff _backoff;
    bool _paused = false;

    // Status.
    CloudSyncPhase _phase = CloudSyncPhase::unpaired;
    std::optional<CloudSyncErrorKind> _lastError;
    std::optional<QDateTime> _lastSyncAt;
    int _deviceCount = 0;
    CloudSyncStatus _status;
    int _remoteChanges = 0;

    // Local changes.
    LinkedMap<TrackedRow> _tracked;
    QHash<QString, qint64> _histTs;
    QHash<QString, QSet<QString>> _favSpellings, _foreignFavs, _histSpellings;
    CwWireMap _wire;
    bool _wireDirty = false;
    std::optional<qint64> _histCutoffMs;
    std::optional<QString> _rehomeUrl;
    qint64 _rehomeMs = 0;
    bool _isolate = false;
    int _idlePosTicks = 0;
    qint64 _clockOffsetMs = 0;
    Backoff _slowBackoff;
    int _dropped = 0;
    // The running pass dropped a change the backend refused.
    bool _droppedThisPass = false;
    // A change was refused and no push has gone through since: every
    // success, a pull-only pass included, still reports the refusal.
    bool _refusalStands = false;
    QList<SyncDevice> _devices;
    std::optional<PairStartResult> _pairCode;
    qint64 _pairCodeExpiresAt = 0;

    // Identity carrier.
    CarrierState _carrier = CarrierState::unknown;
    int _carrierCap = 1024;
    std::optional<qint64> _carrierOffAtMs;
    std::optional<QString> _carrierVersion;
    int _carrierServerErrors = 0;
    int _carrierStrikes = 0;
    std::optional<qint64> _strikeWindowAt;
    int _carrierMisses = 0;
    LinkedMap<QString> _sentTokens;
    int _carrierSent = 0;
    int _carrierEchoes = 0;

    std::shared_ptr<PlayerTimer> _startTimer, _pullTimer, _retryTimer, _soonTimer;
    std::shared_ptr<PlayerTimer> _debounceTimer, _positionTimer, _persistTimer;
    qint64 _startArmedMs = 0, _pullArmedMs = 0, _retryArmedMs = 0, _soonArmedMs = 0;
    qint64 _debounceArmedMs = 0, _positionArmedMs = 0, _persistArmedMs = 0;
};
