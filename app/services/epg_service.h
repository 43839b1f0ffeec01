#pragma once

#include "models/channel.h"
#include "services/epg/epg_refresh_job.h"
#include "services/epg/epg_store.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

class Clock;
class Prefs;
template <typename T>
class AsyncResult;

// notStored: the guide came whole and is shown, but its file could not be
// written (the next start does not have it).
enum class EpgUpdateResult { ok, failed, cancelled, empty, notStored };
QString epgUpdateResultText(EpgUpdateResult r); // "EpgUpdateResult.<name>"

struct EpgCacheInfo {
    QDateTime builtAt;     // local time of the scan
    QDateTime coversUntil; // local time of the last programme's end
    bool stillValid = false;
    qint64 wireBytes = 0;
};

// The programme on now and the one after it; either may be absent.
struct EpgNowNext {
    std::optional<EpgEntry> current;
    std::optional<EpgEntry> next;
};

// Where a provider's guide URL can come from; any field may be absent.
struct EpgUrlSources {
    std::optional<QString> playlistEpgUrl; // the catalogue's "epgUrl"
    std::optional<QString> playlistUrl;    // the device record's playlist URL
    std::optional<QString> xtreamUrl;
    std::optional<QString> xtreamPassword;
    std::optional<QString> xtreamUser;
};

// "EPG clear incomplete": some guide file or key could not be removed.
class EpgClearError : public std::runtime_error {
public:
    EpgClearError() : std::runtime_error("EPG clear incomplete") {}
};

struct EpgServiceDeps {
    QString directory;      // empty: AppPaths::noBackupDir()
    Prefs* prefs = nullptr; // null: the process-wide store
    Clock* clock = nullptr; // null: the process-wide clock
    EpgJobTimeouts timeouts;
};

// The on-device programme guide: derives the active provider's guide URL,
// runs one update at a time, restores the stored guide, answers schedule
// and now/next questions, and deletes every guide file on request. It holds
// one decoded store, tagged with its provider key, and never shows a store
// of another provider than the one expected. UI thread only.
class EpgService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int changed READ changed NOTIFY changedChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged FINAL)
public:
    using Deps = EpgServiceDeps;

    explicit EpgService(Deps deps = {}, QObject* parent = nullptr);
    ~EpgService() override;

    static EpgService& instance();
    // Installs a service for the process (tests); nullptr restores the default.
    static void installInstance(EpgService* service);

    static QString providerKey(const QString& url);
    static std::optional<QString> deriveEpgUrl(const EpgUrlSources& sources);
    static std::optional<QString> buildXtreamEpgUrl(const QString& base, const QString& password, const QString& user);

    void expectProvider(const QString& url);
    bool hasData() const;
    std::optional<EpgCacheInfo> cacheInfo() const;
    int changed() const { return _changed; }
    int dataVersion() const { return _dataVersion; }
    bool loading() const { return _loading; }
    bool updating() const { return _updating; }
    std::optional<EpgJobProgress> progress() const { return _progress; }

    // Now and next of a channel, by tvg-id and cleaned name.
    EpgNowNext entriesFor(const QString& tvgId, const QString& name) const;
    // The channel's whole schedule (empty when none).
    const EpgSchedule& _resolve(const QString& tvgId, const QString& name) const;

    // One update at a time: a call while one runs gets its result.
    QCoro::Task<EpgUpdateResult> update(QString url, QList<Channel> liveChannels);
    void cancelUpdate();
    // True when the provider's store is in memory afterwards.
    QCoro::Task<bool> restoreFromCache(QString url);
    QCoro::Task<void> load(QString url);
    // Throws EpgClearError after doing what it could.
    QCoro::Task<void> clearAll();

    QString directory() const;
    QString cacheFilePath(const QString& key) const;
    const EpgStore& store() const { return _store; }

signals:
    void changedChanged(int changed);
    void loadingChanged();
    void updatingChanged();
    void progressChanged();
    // The store was replaced or dropped (memoised indexes over it are stale).
    void storeReplaced();

private:
    QCoro::Task<void> driveUpdate(std::shared_ptr<AsyncResult<EpgUpdateResult>> run, QString url, QList<Channel> channels);
    QCoro::Task<EpgUpdateResult> updateImpl(QString url, QList<Channel> channels);
    QCoro::Task<std::optional<ScanFilter>> buildFilter(QList<Channel> channels, quint64 generation);
    QCoro::Task<void> driveRestore(std::shared_ptr<AsyncResult<bool>> previous, std::shared_ptr<AsyncResult<bool>> run,
                                   QString url, QString key);
    QCoro::Task<bool> restoreImpl(QString url, QString key);
    bool dataMatches() const;
    bool hasDataFor(const QString& key) const;
    void replaceStore(EpgStore store);
    void setProgress(std::optional<EpgJobProgress> p);
    void setLoading(bool on);
    void setUpdating(bool on);
    void publish();
    void pruneOtherProviders(const QString& key);
    void dropLegacy();
    Prefs& prefs() const;
    qint64 nowMs() const;

    Deps _deps;
    EpgStore _store;
    bool _loading = false;
    quint64 _generation = 0;
    std::optional<QString> _expectedUrl;
    std::optional<QString> _expectedKey;
    int _changed = 0;
    int _dataVersion = 0;
    bool _legacyDropped = false;
    std::shared_ptr<AsyncResult<bool>> _restoreRun;
    std::optional<QString> _restoreKey;
    std::optional<EpgJobProgress> _progress;
    std::shared_ptr<AsyncResult<EpgUpdateResult>> _updateRun;
    EpgRefreshJob* _job = nullptr;
    bool _stopRequested = false;
    bool _updating = false;
    std::shared_ptr<EpgCommitGate> _gate = std::make_shared<EpgCommitGate>();
};
