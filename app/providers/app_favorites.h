#pragma once

// The favourites part of the app state: one set of stream URLs kept apart
// from every catalogue (so a refresh, a reload, a playlist switch or a
// restart never loses one), its "favorites" preference, the favourite link
// store, and the hooks through which a change reaches cloud sync. Every
// change of the set is notified on the app state with the tag "favorites".
// UI thread only.

#include "models/channel.h"
#include "models/playlist_data.h"
#include "services/cloudsync/cloudsync_host.h"
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/cloudsync/fav_match.h"
#include "services/cw/cw_resolver.h"
#include "services/cw/seen_accounts.h"
#include "utils/async_result.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AppProvider;
class CatalogDatabase;
class FavLinkStore;
class PreparedCatalogService;
class Prefs;
class SqliteMasterSearchBackend;
struct MasterSearchPage;

// What one cross-playlist matching call learnt: the channels found per
// favourite URL (in the order found), the references settled, and the
// result of each reference that has one. Shared, so a caller that stops
// waiting can read what had arrived.
struct ForeignMatch {
    LinkedMap<Channel> into;
    QSet<QString> examined;
    QHash<QString, MatchResult> results;
};

// What the library shows: the favourites found on the line in use, and a
// placeholder row for each that is not there.
struct LibraryFavorites {
    QList<Channel> found;
    QList<Channel> unavailable;
};

// The answer for one unavailable favourite that may have a similar title.
struct SimilarOffer {
    std::optional<Channel> adopted;
    std::optional<Channel> offer;
    bool otherVersion = false;
    bool undecided = false;
};

// Long loops on the UI loop give it a turn whenever a slice of a few
// milliseconds is used up (checked every `every` steps, a power of two).
class LoopSlice {
public:
    static constexpr qint64 kSliceMs = 4;
    explicit LoopSlice(quint32 every = 256) : _mask(every - 1) { _clock.start(); }
    // True (and a new slice begins) when this step should yield first.
    bool due()
    {
        if ((++_steps & _mask) != 0 || _clock.elapsed() < kSliceMs)
            return false;
        _clock.restart();
        return true;
    }

private:
    QElapsedTimer _clock;
    quint32 _mask;
    quint32 _steps = 0;
};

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
    // Writes the link store's pending saves.
    ~AppFavorites() override;

    // The set, in order (the end holds the newest).
    const OrderedUrlSet& favoriteIds() const { return _ids; }
    int count() const { return int(_ids.size()); }
    // By the channel's own address (a playing TS stream's marker stripped).
    Q_INVOKABLE bool isFavoriteUrl(const QString& streamUrl) const;
    bool isFavorite(const Channel& channel) const { return isFavoriteUrl(channel.streamUrl); }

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

    // ---- catalogue lookups and cross-playlist matching
    // Parts used in place of the process-wide ones (tests, benchmarks).
    void setCatalogDatabase(CatalogDatabase* db) { _db = db; }
    void setPreparedCatalog(PreparedCatalogService* prepared) { _prepared = prepared; }
    // Tells cloud sync that a local URL now stands for a foreign favourite
    // URL (unset until the sync engine exists).
    using ForeignNote = std::function<void(const QString& local, const QString& foreign)>;
    void setNoteForeignFavorite(ForeignNote note) { _noteForeign = std::move(note); }

    // At most `limit` distinct channels of the current catalogue whose stream
    // URL is listed: the loaded live channels and radios, then the catalogue
    // database, then the prepared movies and series.
    QCoro::Task<QList<Channel>> resolveChannelsByUrls(QStringList urls, int limit = 400);
    // One page of the title search in the series section (kind "series") or
    // the movies section.
    QCoro::Task<CwSearch> searchTitles(QString kind, QString text, QString title, int timeoutMs, int offset = 0);
    // Finds the items of this device's lines that stand for the given
    // favourite references (links, same stream id on an own line, names),
    // within about 4 s; fills `state` as it goes.
    QCoro::Task<void> matchForeignTitles(QList<FavRef> refs, std::shared_ptr<ForeignMatch> state, bool extend = false,
                                         int nameBudget = 10);

    // ---- the library and the phone browser
    QCoro::Task<QList<Channel>> resolveFavoriteChannels(int limit);
    QCoro::Task<LibraryFavorites> resolveFavoritesForLibrary(int limit, bool matchNames = true);
    // Re-points favourites to the local URLs of their matches, in place.
    QCoro::Task<void> adoptFavoriteLinks(LinkedMap<Channel> matches);
    QCoro::Task<SimilarOffer> rederiveSimilarOffer(QString url);
    std::optional<Channel> similarOfferFor(const QString& url) const;
    QCoro::Task<std::optional<Channel>> adoptSimilarFavorite(QString url, Channel offer);
    int hiddenFavoriteDuplicates() const { return _hiddenFavoriteDuplicates; }
    // The favourites the last library resolution left to another of this
    // device's playlists.
    int otherLineFavorites() const { return _otherLineFavorites; }
    // How long the library waits for the matcher (ms; 0: it does not wait).
    void setLibraryMatchWaitMs(int ms) { _libraryMatchWaitMs = ms; }
    // Whether a parental PIN is set (default: the parental guard's answer).
    void setPinSetCheck(std::function<bool()> check) { _pinSetCheck = std::move(check); }

    // ---- what cloud sync reaches through its host
    // The pulled history rows that may be stored here: with lines, a row
    // without a title identity, not held locally, whose provider stream URL
    // is on none of the lines is left out. On any error, all of them.
    QList<RemoteHistoryEntry> _ownProviderRows(const QList<RemoteHistoryEntry>& rows) const;
    // The favourite link lookup, with several lines refusing to redirect a
    // favourite of another of this device's lines; empty without a store.
    CloudSyncHost::UrlMap _favoriteLinker();
    // Those of the URLs that are no favourite and on no other line of this
    // device (empty on any error).
    QSet<QString> _deletableSpellings(const QSet<QString>& urls) const;
    // The deletable foreign spellings linked to, or of the same signature
    // as, a local favourite URL.
    QSet<QString> foreignSpellings(const QString& localUrl);
    // The item's title identity merged with a loaded stored identity of its
    // URL; none on any error.
    std::optional<TitleIdentity> _identityOf(const Channel& channel);
    std::optional<FavoriteInfo> _favoriteInfoOf(const QString& url);
    // Whether a parental PIN is set (default: the parental guard's answer).
    bool pinSet() const;

    // Shared with the continue-watching and sync parts.
    bool _favEligible(const QString& url, const QList<SyncLine>& lines, const std::optional<SyncLine>& active,
                      FavLinkStore* links) const;
    bool _kindLoaded(const QString& kind) const;
    static bool _hasLookupName(const FavRef& ref);
    static bool _strongFound(const FavRef& ref, const MatchFound& found);
    static bool _isOwnOtherLine(const QString& url, const QList<SyncLine>& lines, const std::optional<SyncLine>& active);
    static QString _longestWord(const QString& text);
    static QString _longestAsciiWord(const QString& text);

    // Generic lookup of items by their stream URL (see the source).
    template <typename T>
    static QCoro::Task<QList<T>> lookupFavoriteKeys(QStringList urls,
                                                     std::function<QCoro::Task<QList<T>>(QStringList)> fetch,
                                                     std::function<QString(const T&)> key, bool newestFirst,
                                                     bool chunked, int limit);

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

    // Matching.
    struct Memo {
        MatchResult res;
        int rev = 0;
        size_t sig = 0;
    };
    struct Offer {
        Channel cand;
        int rev = 0;
    };
    // Positions of the loaded live channels and radios by stream URL (the
    // first of equal URLs; radios after the live list), for one catalogue.
    struct UrlIndex {
        PlaylistDataPtr data;
        QHash<QString, int> pos;
        const Channel& at(int p) const
        {
            return p < data->liveTv.size() ? data->liveTv[p] : data->radios[p - int(data->liveTv.size())];
        }
    };
    // The index of the current catalogue (built on first need, a slice at a
    // time); null without a catalogue.
    QCoro::Task<std::shared_ptr<const UrlIndex>> urlIndex();
    // The loaded channels of these URLs, in catalogue order.
    QCoro::Task<QList<Channel>> loadedChannelsOf(QStringList urls, int limit);
    // The items of these URLs wherever the line keeps them: the loaded
    // channels first, then the catalogue database (bounded in time), then
    // the prepared movies and series; each URL once, at most `limit`, only
    // URLs `wanted` accepts (all without it). `newestFirst` asks the stores
    // for the last URLs first. A store that fails is logged (under `what`)
    // and the next one asked.
    QCoro::Task<QList<Channel>> channelsInStores(QStringList urls, int limit, bool newestFirst,
                                                 std::function<bool(const QString& url)> wanted, QString what);
    static size_t _favSig(const FavRef& ref);
    CatalogDatabase& db() const;
    PreparedCatalogService& prepared() const;
    SqliteMasterSearchBackend& titleBackend(const QString& section);
    QCoro::Task<std::optional<MasterSearchPage>> _vodNameSearch(QString section, QString query, QString title, int revision,
                                                                int timeoutMs, int offset = 0);
    QCoro::Task<QSet<QString>> _matchLiveByName(QList<FavRef> refs, std::shared_ptr<ForeignMatch> state,
                                                std::function<bool()> late, std::shared_ptr<QHash<QString, MatchResult>> out,
                                                std::function<std::optional<QString>(const QString&)> linkOf);
    bool _rowClaimedByOther(const QString& offerUrl, const QString& favUrl, const QSet<QString>& matchedTargets,
                            const QHash<QString, QSet<QString>>* foreigns);
    void recordOffer(const QString& url, const Channel& cand, int rev);
    void forgetMatchMemory(const QString& url);
    static QCoro::Task<void> driveLibraryMatch(QPointer<AppFavorites> self, QList<FavRef> refs,
                                               std::shared_ptr<ForeignMatch> state, int nameBudget,
                                               std::shared_ptr<AsyncResult<bool>> done, std::shared_ptr<bool> abandoned);

    std::shared_ptr<const UrlIndex> _urlIndex;
    CatalogDatabase* _db = nullptr;
    PreparedCatalogService* _prepared = nullptr;
    ForeignNote _noteForeign;
    QHash<QString, Memo> _favMatchMemo;
    QHash<QString, int> _favExaminedRev;
    QHash<QString, int> _favExtendedRev;
    QHash<QString, int> _favLookupCount;
    std::map<QString, std::unique_ptr<SqliteMasterSearchBackend>> _titleSearchBackends;
    LinkedMap<Offer> _similarOffers;
    int _hiddenFavoriteDuplicates = 0;
    int _otherLineFavorites = 0;
    int _libraryMatchWaitMs = 1500;
    std::function<bool()> _pinSetCheck;
};

template <typename T>
QCoro::Task<QList<T>> AppFavorites::lookupFavoriteKeys(QStringList urls,
                                                        std::function<QCoro::Task<QList<T>>(QStringList)> fetch,
                                                        std::function<QString(const T&)> key, bool newestFirst,
                                                        bool chunked, int limit)
{
    if (limit < 1 || urls.isEmpty())
        co_return QList<T>();
    QStringList ordered;
    if (newestFirst) {
        ordered.reserve(urls.size());
        for (qsizetype i = urls.size() - 1; i >= 0; --i)
            ordered.append(urls[i]);
    } else {
        ordered = urls.mid(0, limit);
    }
    QList<T> items;
    if (chunked) {
        for (qsizetype at = 0; at < ordered.size() && items.size() < limit; at += 256) {
            auto part = fetch(ordered.mid(at, 256));
            items += co_await part;
        }
    } else {
        auto all = fetch(ordered);
        items = co_await all;
    }
    if (!newestFirst)
        co_return items;
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < urls.size(); ++i)
        position.insert(urls[i], i);
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        return position.value(key(a), -1) > position.value(key(b), -1);
    });
    if (items.size() > limit)
        items.resize(limit);
    std::reverse(items.begin(), items.end());
    co_return items;
}
