#pragma once

// The application's run-time state that every screen watches: device
// identity and record, the loaded catalogue, loading flags and texts, the
// last error, the language, the playlist switch and its progress. Screens
// call its operations; `changed(tag)` tells them something moved.

#include "l10n/app_localizations.h"
#include "models/auth_status.h"
#include "models/catalog_clear_result.h"
#include "models/playlist_data.h"
#include "models/playlist_entry.h"
#include "models/provider_link_state.h"
#include "providers/app_favorites.h"
#include "services/catalog_clear_job.h"
#include "services/playlist_subscription.h"
#include "services/playlist_switch_service.h"
#include "services/user_error_map.h"
#include "services/xtream_client.h"
#include "utils/app_lifecycle.h"
#include "core/shared_flight.h"

#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <QSet>

#include <optional>

class BrandingService;
class PlaylistsRefreshScheduler;
class CatalogSectionLoader;
class HttpClient;
class MacService;
class PlaylistService;
class Prefs;
class StorageService;
enum class SyncReason;

// What a new managed list changed for the active playlist.
enum class PlaylistsApplied { none, listChanged, activeRemoved, activeEdited };

// The managed playlists list as the state hub uses it (the playlists
// repository implements it; tests use fakes).
class PlaylistsRepo {
public:
    virtual ~PlaylistsRepo() = default;
    virtual std::optional<PlaylistEntry> byId(const QString& id) const = 0;
    virtual std::optional<QString> activeId() const = 0;
    virtual QCoro::Task<void> setActive(QString id) = 0;
    virtual QString scopeSuffixFor(const std::optional<QString>& id) const = 0;
    virtual int count() const = 0;
    // The identity keys of every managed playlist.
    virtual QSet<QString> identityKeys() const { return {}; }
    // The managed playlists in stored order.
    virtual QList<PlaylistEntry> playlistEntries() const { return {}; }

    virtual void restore(Prefs*) {}
    // Wall time of the last managed-list check (0 when never).
    virtual qint64 checkedAtMs() const { return 0; }
    // Takes the list of a fresh device record; `fallbackId` is set with
    // activeRemoved when another entry can take over.
    virtual PlaylistsApplied apply(const std::optional<PlaylistsSnapshot>&, std::optional<QString>* fallbackId)
    {
        if (fallbackId)
            fallbackId->reset();
        return PlaylistsApplied::none;
    }
    virtual QCoro::Task<void> stampCatalogOwner(std::optional<QString>) { co_return; }
    // The identity key the stored catalogue was stamped with (none when
    // unknown or cleared).
    virtual std::optional<QString> catalogOwner() const { return std::nullopt; }
    virtual void setCatalogStale(bool) {}
    virtual void raiseChangedNotice(const QString&) {}
    virtual void raiseSwitchedNotice(const QString&) {}
};

// What the hub is built over. Null members fall back to the process-wide
// instances; null functions are parts this build does not have.
struct AppProviderDeps {
    Prefs* prefs = nullptr;
    StorageService* storage = nullptr;
    MacService* mac = nullptr;
    BrandingService* branding = nullptr;
    PlaylistService* playlists = nullptr;
    CatalogSectionLoader* loader = nullptr;
    PlaylistsRepo* repo = nullptr;
    HttpClient* http = nullptr;
    // The provider account status (none: not asked).
    PlaylistSubscriptionService* subscriptions = nullptr;

    // The backend's device record for an identity (never throws; a failure
    // is a record with status "unknown").
    std::function<QCoro::Task<AuthStatus>(QString mac)> fetchDeviceRecord;
    // The one-time device report.
    std::function<QCoro::Task<bool>(QJsonObject report)> sendDeviceReport;
    // Readies the stored catalogue before it is read (the clear latch, an
    // old cache file moved into the database).
    std::function<QCoro::Task<void>()> prepareStoredCatalog;
    // True while the user's catalogue clear holds: start-up then loads nothing.
    std::function<bool()> catalogCleared;
    // Reads the stored catalogue (none when nothing is stored).
    std::function<QCoro::Task<PlaylistDataPtr>()> readStoredCatalog;
    // Checks a playlist entry before a switch.
    std::function<QCoro::Task<PlaylistProbeVerdict>(PlaylistEntry)> probe;
    // During a switch whose clear set the incoming playlist's earlier
    // catalogue aside (`incomingSetAside`): puts it back into the store and
    // answers that catalogue's time (ms since the epoch); none when it did
    // not come back. Unset: the switch always loads the live channels from
    // the provider.
    std::function<QCoro::Task<std::optional<qint64>>(CatalogClearContext)> restoreSetAside;
    // Releases the user's catalogue clear (a restored catalogue stands).
    std::function<QCoro::Task<void>()> releaseClearLatch;
    // Deletes the set-aside catalogue unless it belongs to one of these
    // playlists (identity keys); called whenever a managed list is applied.
    std::function<QCoro::Task<bool>(QSet<QString>)> dropSetAsideUnless;
    // Resets the watch history on the first start after an install.
    std::function<void()> installCheck;
    // The host's language ("de_DE", "nb", ...).
    std::function<QString()> hostLanguage;
    // Warms the logo cache with a loaded or restored catalogue (an empty one
    // after a clear only ends the running warm-up); not awaited.
    std::function<QCoro::Task<void>(PlaylistDataPtr)> scheduleLogoPrecache;
    // Where the last device record is kept (a private file).
    QString cachedRecordPath;
    // Folder of temporary downloads (cleared by the clear job).
    QString tempDir;
    // The movies and series preparer's folder of raw lists (cleared too).
    QString rawDownloadDir;
    QString appVersion = QStringLiteral("1.0.0");
    // Hands the sync host to cloud sync at the end of `init` (unset: the
    // app runs without sync).
    std::function<void(CloudSyncHost)> attachCloudSync;
    // Cloud sync hears of the group id of every fresh device record, of the
    // end of every start-up sync, and of every playlist switch.
    std::function<void(std::optional<QString> groupId)> adoptSyncGroup;
    std::function<void()> syncStartupSettled;
    std::function<void()> syncPlaylistChanged;
    // Asks cloud sync for a pull unless one ran recently (screens opening).
    std::function<void(SyncReason)> syncIfStale;
};

// The favourites (ids, toggling, resolving, the remote merge and the
// favourite links) are their own part of this state: they join as a member
// of their own type with its own source file, notifying "favorites".
class AppProvider : public QObject, private PlaylistSwitchHost {
    Q_OBJECT
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed FINAL)
    Q_PROPERTY(QString deviceId READ deviceIdText NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(bool isFirstLoad READ isFirstLoad NOTIFY changed FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY changed FINAL)
    Q_PROPERTY(bool deviceRecordPending READ deviceRecordPending NOTIFY changed FINAL)
    Q_PROPERTY(int providerState READ providerStateIndex NOTIFY changed FINAL)
    Q_PROPERTY(int liveLoadState READ liveLoadState NOTIFY changed FINAL)
    Q_PROPERTY(int moviesLoadState READ moviesLoadState NOTIFY changed FINAL)
    Q_PROPERTY(int seriesLoadState READ seriesLoadState NOTIFY changed FINAL)
    Q_PROPERTY(int liveCount READ liveCount NOTIFY changed FINAL)
    Q_PROPERTY(int moviesCount READ moviesCount NOTIFY changed FINAL)
    Q_PROPERTY(int seriesCount READ seriesCount NOTIFY changed FINAL)
    Q_PROPERTY(bool playlistSwitching READ playlistSwitching NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap sellerContact READ sellerContact NOTIFY changed FINAL)
    Q_PROPERTY(int favoritesCount READ favoritesCount NOTIFY changed FINAL)
public:
    // Languages the app speaks.
    static const QStringList& supportedLanguages();
    // Device record older than this is asked again at start.
    static constexpr qint64 kRecordMaxAgeMs = 30 * 60 * 1000;
    static constexpr qint64 kQuietRefreshGapMs = 5000;

    explicit AppProvider(AppProviderDeps deps = {}, QObject* parent = nullptr);
    ~AppProvider() override;

    // State.
    Prefs* prefs() const { return _prefsReady ? _prefs : nullptr; }
    bool initialised() const { return _initialised; }
    const QString& languageCode() const { return _languageCode; }
    QLocale currentLocale() const { return QLocale(_languageCode); }
    const AppLocalizations& strings() const { return _strings; }
    const std::optional<QString>& deviceId() const { return _deviceId; }
    QString deviceIdText() const { return _deviceId.value_or(QString()); }
    const std::optional<AuthStatus>& deviceRecord() const { return _record; }
    bool deviceRecordPending() const;
    ProviderLinkState providerState() const;
    int providerStateIndex() const { return static_cast<int>(providerState()); }
    std::optional<XtreamCredentials> creds() const;
    // The provider's series details for the current record
    // ("get_series_info", kept 1800 s by the client); asked whenever the
    // record names a server. None without one or on any failure.
    QCoro::Task<std::optional<QJsonObject>> getSeriesInfo(QString seriesId);
    static std::optional<QString> streamHostNameOf(const std::optional<AuthStatus>& record);
    PlaylistDataPtr playlistData() const { return _playlistData; }
    bool isLoading() const { return _isLoading; }
    bool isFirstLoad() const { return _isFirstLoad; }
    const QString& statusText() const { return _statusText; }
    const std::optional<QString>& errorText() const { return _errorText; }
    QString errorTextOrEmpty() const { return _errorText.value_or(QString()); }
    // What the load failure of `errorText` tells the user when the failure
    // itself said so (none: its text tells).
    std::optional<UserMsg> errorKind() const { return _errorKind; }
    CatalogSectionLoader& sectionLoader() const { return *_loader; }
    bool sectionLoading() const;
    int sectionsRevision() const;
    // 0 nothing, 1 loading, 2 loaded.
    int liveLoadState() const;
    int moviesLoadState() const;
    int seriesLoadState() const;
    int liveCount() const;
    int moviesCount() const;
    int seriesCount() const;
    bool playlistSwitching() const { return _switch.running(); }
    const std::optional<PlaylistSwitchProgress>& playlistSwitchProgress() const { return _switch.progress(); }
    PlaylistSwitchService& switchService() { return _switch; }
    QVariantMap sellerContact() const { return _sellerMap; }
    // The provider account of the current record, when it was asked for it.
    const std::optional<PlaylistSubscription>& playlistSub() const { return _playlistSub; }
    QCoro::Task<void> refreshProviderAccount(bool force = false);
    // The same; failures are logged, never thrown.
    QCoro::Task<void> refreshProviderAccountQuietly(bool force = false);
    bool startupSyncRunning() const { return _syncRunning; }
    // A playlists refresh may run now.
    bool _plCanRun() const;
    static bool plCanRun(bool initialised, bool identityKnown, bool syncRunning, bool switching,
                         std::optional<bool> lifecycleResumed);

    PlaylistsRefreshScheduler& refreshScheduler() { return *_refreshScheduler; }

    // Operations.
    QCoro::Task<void> init();
    void loadSavedLocale();
    void setLocale(const QString& code);
    // The canonical language code: lower case, the language alone, "no"
    // read as "nb" and old codes mapped.
    static QString canonicalLanguage(const QString& code);
    // The saved code, else the host's, else "en" (each counted when one of
    // the ten).
    static QString chooseLanguage(const std::optional<QString>& saved, const QString& host);

    QCoro::Task<void> startupSync();
    QCoro::Task<void> ensureAuthReady();
    QCoro::Task<void> refreshAuthStatus();
    QCoro::Task<void> refreshDeviceRecordQuietly();
    // A screen that shows synced lists opened: cloud sync pulls when stale.
    void syncIfStale(SyncReason reason);
    // The refresh entry: the device record first when it is not known, then
    // the channel list of the playlist in use reloaded from its provider;
    // false when the record has no playlist.
    QCoro::Task<bool> tryLoadPlaylist();
    QCoro::Task<void> loadPlaylist(bool force = false);
    QCoro::Task<PlaylistSwitchResult> switchPlaylist(QString id, bool reload = false);
    QCoro::Task<PlaylistSwitchResult> retryPlaylistLoad();
    Q_INVOKABLE void dismissPlaylistProgress() { _switch.dismissProgress(); }
    QCoro::Task<CatalogClearResult> clearCatalogCache();
    // The clear job; parts that arrive later register their steps here.
    CatalogClearJob& clearJob() { return _clearJob; }

    // The device-record fetch shared by every caller (at most one in flight).
    QCoro::Task<AuthStatus> fetchDeviceRecordShared(QString mac);

    // Favourites (their own part, `AppFavorites`).
    AppFavorites& favorites() { return *_favorites; }
    const AppFavorites& favorites() const { return *_favorites; }
    int favoritesCount() const { return _favorites->count(); }
    Q_INVOKABLE bool isFavoriteUrl(const QString& streamUrl) const { return _favorites->isFavoriteUrl(streamUrl); }
    bool isFavorite(const Channel& channel) const { return _favorites->isFavorite(channel); }
    QCoro::Task<void> loadFavorites() { return _favorites->loadFavorites(); }
    QCoro::Task<void> toggleFavorite(Channel channel, std::optional<FavExtras> extras = std::nullopt)
    {
        return _favorites->toggleFavorite(std::move(channel), std::move(extras));
    }
    QCoro::Task<bool> applyRemoteFavorites(QStringList urls) { return _favorites->applyRemoteFavorites(std::move(urls)); }
    void enrichFavoriteIdentity(const QString& url, const FavExtras& extras, const Channel& channel)
    {
        _favorites->enrichFavoriteIdentity(url, extras, channel);
    }

    // A new sync host over this state (its members read the state at call
    // time and do nothing once it is gone).
    CloudSyncHost _cloudHost();
    // The storage scope a stream URL belongs to (see
    // `StorageService::OwnerScopeResolver`).
    std::optional<QString> _ownerScopeOf(const QString& url, bool byHost) const;

signals:
    void changed(const QString& tag);

private:
    friend class AppFavorites;

    // Switch host.
    bool hasEntry(const QString& id) const override;
    std::optional<QString> activeId() const override;
    void prepare(const QString& id) override;
    QCoro::Task<PlaylistProbeVerdict> probe(QString id) override;
    QCoro::Task<CatalogClearResult> clear(QString id) override;
    QCoro::Task<bool> apply(QString id) override;
    QCoro::Task<bool> load(QString id, StageFn stage) override;

    void _notify(const QString& tag);
    // The record's server and login, blanks kept (none without a server).
    std::optional<XtreamCredentials> _looseCreds() const;
    QCoro::Task<void> runStartupSync();
    QCoro::Task<void> runLoad(bool force);
    QCoro::Task<void> refreshBrandingAndReport(QString mac, QString reseller);
    QCoro::Task<AuthStatus> doFetchRecord(QString mac);
    void _onFreshAuth(const AuthStatus& record);
    void readCachedRecord();
    void writeCachedRecord(const AuthStatus& record) const;
    QJsonObject deviceReport(const QString& mac) const;
    QCoro::Task<void> loadRemainingSections();
    QCoro::Task<void> stampCatalogOwner();
    QCoro::Task<bool> restoreSetAsideCatalog();
    QCoro::Task<void> refreshPlaylists();
    void onLifecycle(int state);
    void onLoaderChanged();
    void adoptCatalog();
    void precacheLogos(PlaylistDataPtr catalogue);
    bool hasCatalog() const;
    AuthStatus withActiveSource(AuthStatus record) const;
    std::optional<QString> recordSourceKey(const std::optional<AuthStatus>& record) const;
    void registerOwnClearSteps();
    QCoro::Task<CatalogClearResult> runClearJob(CatalogClearContext& context);

    AppProviderDeps _deps;
    Prefs* _prefs;
    StorageService* _storage;
    MacService* _mac;
    BrandingService* _branding;
    PlaylistService* _playlists;
    CatalogSectionLoader* _loader;
    PlaylistsRepo* _repo;

    bool _prefsReady = false;
    bool _initialised = false;
    QString _languageCode = QStringLiteral("en");
    AppLocalizations _strings;
    std::optional<QString> _deviceId;
    std::optional<AuthStatus> _record;
    std::optional<qint64> _recordFetchedAtMs;
    bool _firstFetchDone = false;
    std::optional<qint64> _lastRecordAttemptMs;
    PlaylistDataPtr _playlistData;
    bool _isLoading = false;
    bool _isFirstLoad = false;
    QString _statusText;
    std::optional<QString> _errorText;
    std::optional<UserMsg> _errorKind;
    QVariantMap _sellerMap;
    std::optional<PlaylistSubscription> _playlistSub;
    bool _syncRunning = false;
    std::optional<qint64> _lastQuietRefreshMs;
    bool _loadingRest = false;
    quint64 _clearEpoch = 0;
    AppLifecycleState _lifecycle = AppLifecycleState::resumed;

    SharedFlight<AuthStatus> _recordFlight;
    SharedFlight<bool> _syncFlight;
    SharedFlight<bool> _loadFlight;
    SharedFlight<bool> _firstFetchFlight;
    PlaylistSwitchService _switch;
    CatalogClearJob _clearJob;
    CatalogClearContext _switchContext;
    bool _firstFetchStarted = false;
    std::unique_ptr<PlaylistsRefreshScheduler> _refreshScheduler;
    std::unique_ptr<AppFavorites> _favorites;
};
