#pragma once

#include "models/playlist_notice.h"
#include "models/playlists_snapshot.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class Prefs;

enum class PlaylistsChangeKind { none, listChanged, activeRemoved, activeEdited };

// What a new managed list changed for the active playlist.
struct PlaylistsChange {
    PlaylistsChangeKind kind = PlaylistsChangeKind::none;
    std::optional<QString> fallbackId; // only with activeRemoved: the default, else the first entry

    static QString kindName(PlaylistsChangeKind kind);
    // "PlaylistsChange(<kind>)".
    QString toString() const;
    bool operator==(const PlaylistsChange&) const = default;
};

// The device's copy of the managed playlist list, the active playlist, the
// owner of the loaded catalogue and of the unsuffixed per-playlist keys, and
// the storage scope of each playlist. Everything is kept in the preferences
// store given to `restore`; before that nothing is written.
class PlaylistsRepository : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)
public:
    explicit PlaylistsRepository(QObject* parent = nullptr);

    static PlaylistsRepository& instance();

    static inline const QString kListKey = QStringLiteral("olvo_playlists_v1");
    static inline const QString kCheckedAtKey = QStringLiteral("olvo_playlists_checked_at_ms");
    static inline const QString kActiveKey = QStringLiteral("olvo_active_playlist_v1");
    static inline const QString kLegacyOwnerKey = QStringLiteral("olvo_legacy_scope_owner_v1");
    static inline const QString kCatalogOwnerKey = QStringLiteral("olvo_catalog_owner_v1");
    static inline const QString kCatalogStaleKey = QStringLiteral("olvo_catalog_stale_v1");
    static inline const QString kScopePrefix = QStringLiteral("~pl:");

    // Wall-clock milliseconds (the process clock unless replaced).
    std::function<qint64()> clockMs;

    void restore(Prefs* prefs);
    PlaylistsChange apply(const std::optional<PlaylistsSnapshot>& snapshot);
    QCoro::Task<> setActive(std::optional<QString> id);
    QCoro::Task<> stampCatalogOwner(std::optional<QString> key);
    void setCatalogStale(bool stale);
    void raiseNotice(const PlaylistNotice& notice);
    // The notice was shown: none is pending any more (no notification).
    void clearNotice() { _notice.reset(); }

    const std::optional<PlaylistsSnapshot>& snapshot() const { return _snapshot; }
    const std::optional<QString>& activeId() const { return _activeId; }
    const std::optional<QString>& catalogOwner() const { return _catalogOwner; }
    const std::optional<QString>& legacyScopeOwner() const { return _legacyScopeOwner; }
    qint64 checkedAtMs() const { return _checkedAtMs; }
    bool catalogStale() const { return _catalogStale; }
    const std::optional<PlaylistNotice>& notice() const { return _notice; }

    std::optional<PlaylistEntry> active() const;
    int count() const;
    bool chipVisible(bool suppressed) const { return count() >= 2 && !suppressed; }

    QString scopeSuffixFor(const std::optional<QString>& id) const;
    QString scopeSuffixForStreamUrl(const QString& url) const;

    // The text two lists are compared by ("-" for none): ids, names, types
    // and hosts, but no credentials or URL paths.
    static QString signatureOf(const std::optional<PlaylistsSnapshot>& snapshot);

signals:
    void changed();
    void noticeChanged();

private:
    PlaylistsChange applyImpl(const PlaylistsSnapshot& incoming);
    void writeList();

    Prefs* _prefs = nullptr;
    std::optional<PlaylistsSnapshot> _snapshot;
    std::optional<QString> _activeId;
    std::optional<QString> _catalogOwner;
    std::optional<QString> _legacyScopeOwner;
    qint64 _checkedAtMs = 0;
    bool _catalogStale = false;
    std::optional<PlaylistNotice> _notice;
};
