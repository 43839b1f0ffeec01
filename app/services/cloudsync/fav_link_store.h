#pragma once

#include "models/channel.h"
#include "services/cloudsync/fav_ident.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <list>
#include <optional>

class Prefs;

// A map that keeps insertion order; re-inserting moves an entry to the
// newest end.
template <class V>
class LinkedMap {
public:
    LinkedMap() = default;
    // A copy indexes its own entries.
    LinkedMap(const LinkedMap& other) : _order(other._order) { reindex(); }
    LinkedMap& operator=(const LinkedMap& other)
    {
        if (this != &other) {
            _order = other._order;
            reindex();
        }
        return *this;
    }
    LinkedMap(LinkedMap&&) noexcept = default;
    LinkedMap& operator=(LinkedMap&&) noexcept = default;

    bool contains(const QString& k) const { return _pos.contains(k); }
    qsizetype size() const { return qsizetype(_order.size()); }
    bool isEmpty() const { return _order.empty(); }
    const V* find(const QString& k) const
    {
        const auto it = _pos.constFind(k);
        return it == _pos.constEnd() ? nullptr : &(*it)->second;
    }
    // Removes `k` (when present) and inserts it at the newest end.
    void insertNewest(const QString& k, V v)
    {
        remove(k);
        _order.emplace_back(k, std::move(v));
        _pos.insert(k, std::prev(_order.end()));
    }
    // Replaces the value of `k` in its place; false when absent.
    bool replace(const QString& k, V v)
    {
        const auto it = _pos.find(k);
        if (it == _pos.end())
            return false;
        (*it)->second = std::move(v);
        return true;
    }
    std::optional<V> take(const QString& k)
    {
        const auto it = _pos.find(k);
        if (it == _pos.end())
            return std::nullopt;
        V v = std::move((*it)->second);
        _order.erase(*it);
        _pos.erase(it);
        return v;
    }
    bool remove(const QString& k) { return take(k).has_value(); }
    void removeOldest()
    {
        if (_order.empty())
            return;
        _pos.remove(_order.front().first);
        _order.pop_front();
    }
    void clear()
    {
        _order.clear();
        _pos.clear();
    }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(size());
        for (const auto& e : _order)
            out.append(e.first);
        return out;
    }
    auto begin() const { return _order.cbegin(); }
    auto end() const { return _order.cend(); }
    auto begin() { return _order.begin(); }
    auto end() { return _order.end(); }

private:
    void reindex()
    {
        _pos.clear();
        for (auto it = _order.begin(); it != _order.end(); ++it)
            _pos.insert(it->first, it);
    }

    using List = std::list<std::pair<QString, V>>;
    List _order;
    QHash<QString, typename List::iterator> _pos;
};

// What the favourites part has learnt about favourite URLs, kept across
// restarts in four preferences: links to local URLs, how each favourite was
// last seen (meta), its stored identity, and which favourites were made on
// this device. Maps load on first use; saves are deferred and coalesced
// (identities by 900 ms, their text made on a worker). UI thread only.
class FavLinkStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kLinksKey = QStringLiteral("olvo_fav_links_v1");
    static inline const QString kMetaKey = QStringLiteral("olvo_fav_meta_v1");
    static inline const QString kIdentKey = QStringLiteral("olvo_fav_ident_v1");
    static inline const QString kLocalKey = QStringLiteral("olvo_fav_local_v1");
    static constexpr qsizetype kMaxLinks = 2000;
    static constexpr qsizetype kMaxMeta = 800;
    static constexpr qsizetype kMaxIdent = 1500;
    static constexpr qsizetype kMaxLocal = 3000;
    static constexpr int kIdentSaveDelayMs = 900;
    static constexpr int kMaxNotedFromRows = 300;

    explicit FavLinkStore(Prefs& prefs, int identSaveDelayMs = kIdentSaveDelayMs, QObject* parent = nullptr);
    ~FavLinkStore() override;
    // A new store over the preferences store; nothing is read yet.
    static std::unique_ptr<FavLinkStore> load(Prefs& prefs);

    // The URLs whose identities eviction spares (the current favourites).
    // A callback that throws counts as none.
    void setKeepSet(std::function<QSet<QString>()> keepSet) { _keepSet = std::move(keepSet); }

    std::optional<QString> linkOf(const QString& favUrl);
    std::optional<FavRef> metaOf(const QString& url);
    std::optional<FavIdent> identOf(const QString& url);
    std::optional<FavIdent> identOfIfLoaded(const QString& url) const;
    std::optional<FavRef> refOf(const QString& url);
    bool isLocal(const QString& url);
    QSet<QString> foreignsOf(const QString& localUrl);
    QHash<QString, QSet<QString>> foreignsOfAll(const QSet<QString>& localUrls);

    void link(const QString& favUrl, const QString& localUrl);
    void unlink(const QString& favUrl);
    void repoint(const QString& oldLocal, const QString& newLocal);
    void noteAll(const QList<FavRef>& refs);
    void noteIdent(const QString& url, const FavIdent& identity);
    void dropIdent(const QString& url);
    void moveIdent(const QString& oldUrl, const QString& newUrl, const Channel& channel,
                   const std::optional<FavRef>& ref);
    int pruneIdent(const QSet<QString>& keep);
    int noteIdentFrom(const QList<Channel>& channels, const QSet<QString>& favUrls);
    bool enrichIdent(const QString& url, const FavExtras& extras);
    void markLocal(const QString& url);
    void unmarkLocal(const QString& url);
    // Writes a pending identity save at once.
    void flushIdent();
    // Writes every pending save at once (links, meta, local marks and
    // identities); the store's owner calls it at disposal.
    void flush();
    // Empties links and meta; identities and local marks stay.
    void clear();

private:
    void loadLinks();
    void loadMeta();
    void loadIdent();
    void loadLocal();
    void scheduleSave(bool& scheduled, void (FavLinkStore::*save)());
    void saveLinks();
    void saveMeta();
    void saveLocal();
    void requestIdentSave();
    // Writes the identities now (also those a worker is still encoding).
    void saveIdent();
    // The debounced save: the text is made on a worker from a copy and
    // stored when it comes back, unless a later save came first.
    void saveIdentInBackground();
    void applyIdent(const QString& url, const FavIdent& identity);
    void evictIdent();
    // Copies meta to a local URL; true when it changed anything.
    bool copyMeta(const FavRef& src, const QString& localUrl);
    void writeKey(const QString& key, const QByteArray& text);

    Prefs& _prefs;
    LinkedMap<QString> _links;
    LinkedMap<FavRef> _meta;
    LinkedMap<FavIdent> _ident;
    LinkedMap<bool> _local;
    LinkedMap<std::optional<FavIdent>> _pending; // none: a deletion
    bool _linksLoaded = false, _metaLoaded = false, _identLoaded = false, _localLoaded = false;
    bool _linksScheduled = false, _metaScheduled = false, _localScheduled = false;
    bool _identDirty = false;
    bool _identEncoding = false; // a worker is making the text of a save
    quint64 _identSave = 0;      // the newest save; an older text is dropped
    int _quitStep = 0;
    QTimer _identTimer;
    std::function<QSet<QString>()> _keepSet;
};
