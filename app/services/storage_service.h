#pragma once

#include "models/channel.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cw/cw_entry.h"
#include "utils/async_mutex.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class Prefs;

// One stored continue-watching row: the item and the identity extras object
// stored with it (empty when none).
struct CwRow {
    Channel channel;
    QJsonObject extras;

    bool operator==(const CwRow&) const = default;
};

// Every per-playlist viewing state (continue watching, recently watched live,
// resume positions and durations) and the player, engine, track and fit
// preferences, over the preferences store.
//
// Per-playlist keys carry the scope suffix of the active playlist at their
// very end ("continue_watching~pl:0a1b2c3d"); the legacy scope uses the bare
// keys. Positions and durations are whole milliseconds. Changes of viewing
// state run one at a time through the write queue (a write returns a task
// that may be dropped; it runs at once when the queue is idle), raise
// `revision` and are reported to the active sync sink. Nothing here fails
// toward the caller: errors are logged and the operation ends.
class StorageService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged FINAL)
public:
    // A service over `prefs` (the process-wide store when null).
    explicit StorageService(Prefs* prefs = nullptr, QObject* parent = nullptr);

    static StorageService& instance();
    // Installs a service for the process (tests); nullptr restores the default.
    static void installInstance(StorageService* service);

    static constexpr int kContinueWatchingMax = 30;
    static constexpr int kRecentLiveMax = 30;

    // Scope.
    QString scope() const { return _scope; }
    void setScope(const QString& suffix);
    // `base` with the current scope suffix appended.
    QString scopedKey(const QString& base) const { return base + _scope; }
    static QString positionKey(const QString& id, const QString& scope) { return QStringLiteral("vod_position_") + id + scope; }
    static QString durationKey(const QString& id, const QString& scope)
    {
        return QStringLiteral("vod_position_") + id + QStringLiteral("_dur") + scope;
    }

    // Raised on every stored change of viewing state and every scope change.
    int revision() const { return _revision; }

    // Viewing state of the current scope.
    QList<Channel> getContinueWatching() const;
    // The row with that id and its extras (`CwExtras::fromJson` of the
    // stored object; none when there are none or they do not read).
    std::optional<CwEntry> getContinueEntry(const QString& id) const;
    QList<Channel> getRecentlyWatchedLive() const;
    std::optional<qint64> getVodPosition(const QString& id) const;
    std::optional<qint64> getVodDuration(const QString& id) const;
    // The id the viewing state of the item `id` at `streamUrl` is kept
    // under: `id`, unless no position is kept under it and a
    // continue-watching row of the same address keeps one under another id
    // (a row stored before the playlist gave the item the id it has now).
    QString keptIdOf(const QString& id, const QString& streamUrl) const;

    QCoro::Task<> setVodPosition(QString id, qint64 positionMs, bool force = false);
    QCoro::Task<> setVodDuration(QString id, qint64 durationMs);
    QCoro::Task<> addRecentlyWatched(Channel channel);
    QCoro::Task<> removeContinueWatching(QString id);
    QCoro::Task<> _removeContinueWatchingIn(QString id, QString scope);
    QCoro::Task<> removeRecentlyWatchedLive(QString id);
    // A continue-watching row known only by its title identity ("cwx_" id,
    // no stream URL) of the same title as `channel` moves onto the channel's
    // id and stream URL, with its resume position; otherwise nothing.
    QCoro::Task<> adoptByIdentity(Channel channel);
    // Empties recently watched and continue watching of every scope and
    // drops every stored position and duration.
    QCoro::Task<> clearRecentlyWatched();

    // ---- cloud sync
    // Where a stream URL belongs: the scope suffix of the playlist that owns
    // it (with `byHost`, of a playlist on the same server whatever the
    // login); none when no playlist owns it. The app state installs it;
    // without one every URL belongs to the current scope.
    using OwnerScopeResolver = std::function<std::optional<QString>(const QString& url, bool byHost)>;
    void setOwnerScopeResolver(OwnerScopeResolver resolver) { _ownerScope = std::move(resolver); }
    // The scope key of the playlist that owns the URL; "" when none does or
    // on any error.
    QString ownerScopeKeyOf(const QString& url) const;
    // Every continue-watching row with a stream URL, of every scope, with its
    // position, duration and scope (in the write queue).
    QCoro::Task<QList<LocalHistory>> historySnapshotForSync();
    // Stores pulled history rows, each in the scope it belongs to (in the
    // write queue). A row whose URL `keepLocal` answers true for stays as it
    // is. With `replace`, the rows of each scope that received entries, and
    // of the current scope, that are neither pulled nor kept are removed;
    // other scopes are left alone. Tells the sync sink nothing. True when
    // any scope changed (the revision then moves once).
    QCoro::Task<bool> applyRemoteHistory(QList<RemoteHistoryEntry> entries, std::function<bool(const QString&)> keepLocal,
                                         bool replace);
    // Moves the current scope's row of `entry` onto `channel` (its position
    // goes along when the channel has none) and folds identity-only rows of
    // the same title into it; cloud sync hears each row re-homed, then the
    // watch, the duration and a forced position of the new id. False when
    // no row has the entry's id.
    QCoro::Task<bool> rehomeContinue(CwEntry entry, Channel channel);

    // Last catalogue update ("home_last_updated", milliseconds; a stored
    // value below 10^11 is read as seconds).
    std::optional<QDateTime> getLastUpdated() const;
    void setLastUpdated(const QDateTime& time);

    // Engine preferences.
    QString getLiveEnginePref() const;
    std::optional<QString> getLiveEnginePrefRaw() const;
    void setLiveEnginePref(const QString& pref);
    QStringList getLiveEngineForceMpv() const;
    QStringList getLiveEngineForceMedia3() const;
    QStringList getLiveEngineAutoMpv() const;
    QStringList getVodEngineForceMpv() const;
    void setLiveEngineForceMpv();
    void setLiveEngineForceMedia3();
    void setLiveEngineAutoMpv(const QStringList& list);
    void setVodEngineForceMpv(const QStringList& list);
    std::optional<QString> getVodEnginePref() const;
    void setVodEnginePref(const QString& pref);
    bool getVodEngineSeeded() const;
    void setVodEngineSeeded();
    std::optional<QString> getEngineLedger() const;
    void setEngineLedger(const QString& text);
    void clearEngineLedger();
    std::optional<QString> getPlayerLabTeardown() const;
    std::optional<QString> getPlayerLabPath() const;
    std::optional<QString> getPlayerLabSurface() const;
    std::optional<bool> getPlayerLabOverlay() const;

    // Quality, track and fit preferences.
    QString getQualityPref() const;
    void setQualityPref(const QString& quality);
    std::optional<QString> getAudioMem() const;
    void setAudioMem(const QString& text);
    std::optional<QString> getSubLang() const;
    std::optional<qint64> getSubSize() const;
    std::optional<qint64> getSubColor() const;
    std::optional<bool> getSubBox() const;
    void setSubLang(const QString& lang);
    void setSubSize(qint64 size);
    void setSubColor(qint64 color);
    void setSubBox(bool on);
    std::optional<QString> getFastFitPref() const;
    QCoro::Task<> setFastFitPref(QString text);

    // The queue every viewing-state write runs through (operations added
    // elsewhere take it too).
    AsyncMutex& writeQueue() { return _writes; }
    Prefs& prefs() const;

signals:
    void revisionChanged(int revision);

private:
    QList<CwRow> readRows(const QString& key) const;
    void writeRows(const QString& key, const QList<CwRow>& rows);
    void bumpRevision();
    QCoro::Task<> removeContinueIn(QString id, QString scope, const char* op);

    std::optional<QString> ownerScopeOf(const QString& url, bool byHost) const;
    // Every scope that holds a continue-watching list.
    QStringList continueScopes() const;

    Prefs* _prefs;
    QString _scope;
    OwnerScopeResolver _ownerScope;
    int _revision = 0;
    AsyncMutex _writes;
};
