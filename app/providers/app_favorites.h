#pragma once

// The favourites part of the app state: one set of stream URLs kept apart
// from every catalogue (so a refresh, a reload, a playlist switch or a
// restart never loses one), its "favorites" preference, the favourite link
// store, and the hooks through which a change reaches cloud sync. Every
// change of the set is notified on the app state with the tag "favorites".
// UI thread only.

#include "models/channel.h"
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/fav_match.h"
#include "services/cw/seen_accounts.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class FavLinkStore;
class Prefs;

// An insertion-ordered set of texts: a newly added text goes to the end.
class OrderedUrlSet {
public:
    OrderedUrlSet() = default;
    // The list as a set: a duplicate keeps its first position.
    explicit OrderedUrlSet(const QStringList& list);

    bool contains(const QString& url) const { return _members.contains(url); }
    qsizetype size() const { return _order.size(); }
    bool isEmpty() const { return _order.isEmpty(); }
    const QStringList& list() const { return _order; }
    const QSet<QString>& members() const { return _members; }
    // False when already present.
    bool append(const QString& url);
    // False when absent.
    bool remove(const QString& url);

private:
    QStringList _order;
    QSet<QString> _members;
};

class AppFavorites : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    static inline const QString kFavoritesKey = QStringLiteral("favorites");
    static constexpr qsizetype kRemoteCap = 5000;
    static constexpr int kRetryDelayMs = 1000;

    explicit AppFavorites(AppProvider& app, QObject* parent = nullptr);
    // Writes pending identity saves of the link store.
    ~AppFavorites() override;

    // The set, in order (the end holds the newest).
    const OrderedUrlSet& favoriteIds() const { return _ids; }
    int count() const { return int(_ids.size()); }
    Q_INVOKABLE bool isFavoriteUrl(const QString& streamUrl) const { return _ids.contains(streamUrl); }
    bool isFavorite(const Channel& channel) const { return _ids.contains(channel.streamUrl); }

    // Replaces the set by the stored list and notifies.
    QCoro::Task<void> loadFavorites();
    // Flips the favourite state of `channel` at once, then notes or drops its
    // identity, tells cloud sync, sets or clears the local mark, writes the
    // set and notifies. The task fails when the set could not be written
    // (the change stands and the write is retried).
    QCoro::Task<void> toggleFavorite(Channel channel, std::optional<FavExtras> extras = std::nullopt);
    // Takes a pulled list (blanks and repeats dropped, the last 5000 kept);
    // true when the set changed.
    QCoro::Task<bool> applyRemoteFavorites(QStringList urls);
    // Remembers name, logo and category of pulled favourites.
    void _noteFavorites(const QList<FavRef>& refs);
    // Adds what a detail screen learnt to the stored identity of a favourite.
    void enrichFavoriteIdentity(const QString& url, const FavExtras& extras, const Channel& channel);
    // The link store over the preferences; null before the app state has
    // its preferences store.
    FavLinkStore* _links();

    // A failed write of the set waits for its retry.
    bool writePending() const { return _writePending; }
    // The retry of a failed write (runs 1 s after a failure; tests call it).
    void retryWrite();
    const QTimer& retryTimer() const { return _retry; }

    // ---- provider lines (built afresh on every call, never cached)
    struct Lines {
        std::optional<SyncLine> active;
        QList<SyncLine> all; // the active line first, then the managed playlists in order
    };
    Lines _syncLines() const;
    QList<SyncLine> lines() const { return _syncLines().all; }
    std::optional<SyncLine> activeLine() const { return _syncLines().active; }
    std::optional<QString> _activeAccountKey() const;
    // Records the active account in the seen accounts.
    void _noteSeenAccount();
    // The URL's login is an account this device used that none of its lines
    // carries any more.
    bool isRetiredLogin(const QString& url) const;
    // A URL onto one of this device's lines (the lines of the moment); none
    // without lines.
    std::function<std::optional<QString>(const QString&)> _syncLocalizer() const;
    std::function<FavLine(const QString&)> _lineStateOf() const;
    // Called when the record or the playlist in use may have changed: a new
    // account key moves the account revision and is noted as seen.
    void _onAccountMaybeChanged();
    int accountRevision() const { return _accountRevision; }

signals:
    void countChanged();

private:
    // Replaces the whole set (notifies nothing).
    void replaceIds(OrderedUrlSet ids);
    // Writes the set; false (and a retry armed) when the file was not written.
    bool persist();
    // Writes the set, notifies, and fails when the write failed.
    void persistAndNotify();
    void notify();
    Prefs& store() const;

    AppProvider& _app;
    OrderedUrlSet _ids;
    std::unique_ptr<FavLinkStore> _favLinkStore;
    bool _writePending = false;
    QTimer _retry;
    std::optional<QString> _accountKey;
    int _accountRevision = 0;
};
