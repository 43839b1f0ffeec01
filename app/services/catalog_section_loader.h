#pragma once

#include "models/auth_status.h"
#include "models/playlist_data.h"
#include "services/prepare_stage.h"
#include "models/section_status.h"
#include "services/user_error_map.h"
#include "services/xtream_client.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class PlaylistService;

// Where the loader stores sections (the catalogue database in the app).
class SectionStore {
public:
    virtual ~SectionStore() = default;
    // Stores the section when it differs from what is stored; true when it did.
    virtual QCoro::Task<bool> replaceSectionIfChanged(QString section, QList<Channel> items) = 0;
    // Stores the sections of one load, in order, as parts of one catalogue;
    // true when any changed. Here one after another.
    virtual QCoro::Task<bool> replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections);
    // False when a store of several sections began and never ended: what is
    // stored then is part of a catalogue.
    virtual QCoro::Task<bool> writtenWhole() { co_return true; }
    virtual QCoro::Task<int> sectionCount(QString section) = 0;
    // Last successful sync of the section (ms since the epoch), or none.
    virtual QCoro::Task<std::optional<qint64>> lastSyncMs(QString section) = 0;
};

// Count and sync time of a prepared movies or series section.
struct PreparedSectionInfo {
    int count = 0;
    std::optional<qint64> lastSyncMs;
};

// Builds a prepared movies or series section from a provider login:
// (credentials, force, progress(stage text, fraction), stage(stage,
// received, total), store folder, section key) → the section's info.
// Throws on failure.
using SectionPrepareFn = std::function<QCoro::Task<PreparedSectionInfo>(
    XtreamCredentials, bool, std::function<void(QString, double)>,
    std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)>, QString, QString)>;
// Reads the info of a prepared section from its meta file, or none.
using PreparedInfoFn = std::function<QCoro::Task<std::optional<PreparedSectionInfo>>(QString section)>;

// Loads and refreshes the live, movies and series sections one at a time,
// with a status per section that every screen reads.
class CatalogSectionLoader : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged FINAL)
public:
    explicit CatalogSectionLoader(QObject* parent = nullptr);
    static CatalogSectionLoader& instance();

    // Outside parts (set once at start; tests set their own).
    void setStore(SectionStore* store) { _store = store; }
    void setPlaylistService(PlaylistService* service) { _playlists = service; }
    void setPreparer(SectionPrepareFn fn) { _prepare = std::move(fn); }
    void setPreparedInfo(PreparedInfoFn fn) { _preparedInfo = std::move(fn); }
    void setPreparedDir(QString dir) { _preparedDir = std::move(dir); }
    void setHttp(HttpClient* http) { _http = http; }
    void setRetryPolicy(XtreamRetryPolicy p) { _retry = std::move(p); }
    void setUserAgent(QString ua) { _userAgent = std::move(ua); }
    // The device identity sent to the playlist proxy.
    void setDeviceIdentity(std::function<QString()> fn) { _mac = std::move(fn); }
    // Called after a section was stored (the app releases the clear latch).
    void setOnSectionStored(std::function<void(CatalogSection)> fn) { _onStored = std::move(fn); }
    // Called with a load failure's short code (diagnostics, crash reports).
    void setOnFailure(std::function<void(CatalogSection, QString)> fn) { _onFailure = std::move(fn); }
    // Called when a section downloaded whole could not be stored (its items
    // are held in memory for this run), with the store's error text.
    void setOnNotStored(std::function<void(CatalogSection, QString)> fn) { _onNotStored = std::move(fn); }
    // Called with the live channels whenever a live load is adopted.
    void setOnLiveAdopted(std::function<void(const QList<Channel>&)> fn) { _onLiveAdopted = std::move(fn); }
    // Upper bound of the wait for a running catalogue reset (90 s).
    void setResetWaitMs(int ms) { _resetWaitMs = ms; }

    int revision() const { return _revision; }
    std::optional<CatalogSection> runningSection() const { return _running; }
    std::optional<QString> lastError() const { return _lastError; }
    // What the last failure tells the user (none while `lastError` is none).
    std::optional<UserMsg> lastErrorKind() const { return _lastErrorKind; }
    bool liveCameBackEmpty() const { return _liveCameBackEmpty; }
    int liveCount() const { return statusOf(CatalogSection::live).count; }
    int moviesCount() const { return statusOf(CatalogSection::movies).count; }
    int seriesCount() const { return statusOf(CatalogSection::series).count; }
    SectionStatus statusOf(CatalogSection section) const;
    // The in-memory catalogue the loads produced (live channels and radios,
    // and the movies and series of playlist files).
    PlaylistDataPtr catalog() const { return _catalog; }
    void setCatalog(PlaylistDataPtr data);

    // Loads the section unless it has data (always with `forceRefresh`).
    // Nothing when the section already loads; while another section loads
    // the request is dropped (listeners are notified). Waits first for a
    // running catalogue reset (at most 90 s). Failures end in the status.
    QCoro::Task<void> ensureSectionLoaded(CatalogSection section, bool forceRefresh = false);
    // Re-reads count and last sync of each section from the stores.
    QCoro::Task<void> refreshStatuses(bool notify = true);
    // False for live; movies and series are prepared when the attached
    // record has a provider login, or no record is attached yet.
    bool usePreparedFor(CatalogSection section) const;

    // A catalogue reset (clear job, playlist switch) begins and ends. Loads
    // wait for it; its end empties the statuses and moves the revision on.
    void beginReset();
    void endReset();

signals:
    void changed();
    void revisionChanged();
    void catalogChanged();

private:
    struct JobResult {
        bool stored = false;
        int count = 0;
        // The store's error when the items are held in memory only.
        std::optional<QString> notStored;
    };
    QCoro::Task<void> runJob(CatalogSection section, bool force, int generation);
    QCoro::Task<JobResult> loadLive(std::optional<XtreamCredentials> creds, const AuthStatus& record, bool force,
                                    int generation);
    QCoro::Task<JobResult> loadVod(CatalogSection section, std::optional<XtreamCredentials> creds, const AuthStatus& record,
                                   bool force, int generation);
    QCoro::Task<PlaylistData> fetchM3uCatalog(const AuthStatus& record);
    void setStatus(CatalogSection s, SectionStatus st, bool notify = true);
    void stage(CatalogSection s, const QString& stageName, qint64 received = 0, qint64 total = -1,
               std::optional<double> fraction = std::nullopt);
    void bumpRevision();
    void adopt(std::function<void(PlaylistData&)> change);

    SectionStore* _store = nullptr;
    PlaylistService* _playlists = nullptr;
    SectionPrepareFn _prepare;
    PreparedInfoFn _preparedInfo;
    QString _preparedDir;
    HttpClient* _http = nullptr;
    XtreamRetryPolicy _retry;
    QString _userAgent;
    std::function<QString()> _mac;
    std::function<void(CatalogSection)> _onStored;
    std::function<void(CatalogSection, QString)> _onFailure;
    std::function<void(const QList<Channel>&)> _onLiveAdopted;
    std::function<void(CatalogSection, QString)> _onNotStored;
    int _resetWaitMs = 90000;

    QHash<int, SectionStatus> _status;
    int _revision = 0;
    int _generation = 0; // moves on at each reset: results of older jobs are dropped
    int _resetDepth = 0;
    std::optional<CatalogSection> _running;
    QSet<int> _staleRunning; // sections whose job began before the last reset
    QSet<int> _memoryOnly;   // sections of this run that the store could not keep
    std::optional<QString> _lastError;
    std::optional<UserMsg> _lastErrorKind;
    bool _liveCameBackEmpty = false;
    PlaylistDataPtr _catalog;
};

// A load failure with its short code, and what it tells the user when its
// own facts say so before its text (see `M3uFetchResult::kind`).
struct SectionLoadError {
    QString message;
    QString code;
    std::optional<UserMsg> kind = std::nullopt;
};
