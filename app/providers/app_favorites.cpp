/*
 * Keeps the ordered favourites in memory, writes them to the preferences and passes changes on to
 * the link store, the sync sink and the views. A user's toggle is undone if it cannot be written,
 * while a list from the cloud stays in memory and is retried by a timer. The second half gathers
 * the provider lines of this device and builds on them the account tracking, the retired-login
 * test and the URL maps that cloud sync uses.
 */
#include "providers/app_favorites.h"

#include "providers/app_provider.h"
#include "services/cloudsync/cloudsync_sink.h"
#include "services/cloudsync/cloudsync_localize.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/cw/cw_resolver.h"
#include "services/live_engine_policy.h"
#include "services/master_search.h"
#include "services/prefs.h"
#include "services/storage_notices.h"

#include <QDebug>

#include <stdexcept>

// ---------------------------------------------------------------- ordered set

OrderedUrlSet::OrderedUrlSet(const QStringList& list)
{
    // Filling through append drops duplicates and keeps the first place of each: a, b, a becomes
    // a, b.
    _order.reserve(list.size());
    for (const QString& url : list)
        append(url);
}

bool OrderedUrlSet::append(const QString& url)
{
    // The hash set answers membership and the list keeps the order; both have to change together.
    // False means nothing changed.
    if (_members.contains(url))
        return false;
    _members.insert(url);
    _order.append(url);
    return true;
}

bool OrderedUrlSet::remove(const QString& url)
{
    // Testing the set first spares an unknown URL the linear search through the list.
    if (!_members.remove(url))
        return false;
    _order.removeOne(url);
    return true;
}

// ---------------------------------------------------------------- state

AppFavorites::AppFavorites(AppProvider& app, QObject* parent) : QObject(parent), _app(app)
{
    _retry.setSingleShot(true);
    _retry.setInterval(kRetryDelayMs);
    connect(&_retry, &QTimer::timeout, this, &AppFavorites::retryWrite);
}

AppFavorites::~AppFavorites()
{
    // Writes out what the link store still holds. The store is made on first use, so there may be
    // none.
    if (_favLinkStore)
        _favLinkStore->flush();
}

// Dereferenced without a test, so the preferences must be set before anything here reads or
// writes; _links() tests for itself.
Prefs& AppFavorites::store() const { return *_app._prefs; }

void AppFavorites::notify() { _app._notify(kFavoritesKey); }

void AppFavorites::replaceIds(OrderedUrlSet ids)
{
    // The signal follows the number of favourites, not the content: swapping 5 URLs for 5 others
    // emits nothing here, so callers also need notify().
    const int before = count();
    _ids = std::move(ids);
    if (count() != before)
        emit countChanged();
}

FavLinkStore* AppFavorites::_links()
{
    Prefs* prefs = _app.prefs();
    if (!prefs)
        return nullptr;
    if (!_favLinkStore) {
        _favLinkStore = FavLinkStore::load(*prefs);
        // The store asks for the favourites when it needs them, so it sees the current set, not
        // the one from the time it was loaded.
        _favLinkStore->setKeepSet([this]() { return _ids.members(); });
    }
    return _favLinkStore.get();
}

bool AppFavorites::persist()
{
    // Always writes the whole list, so a later successful write makes up for any failed one. On
    // failure the set in memory stands and the timer starts again, which repeats until a flush
    // succeeds.
    store().setStringList(kFavoritesKey, _ids.list());
    if (store().flush()) {
        _writePending = false;
        _retry.stop();
        return true;
    }
    qWarning().noquote() << "[AppProvider] favorites not written; retrying (" << count() << "entries )";
    _writePending = true;
    _retry.start();
    return false;
}

void AppFavorites::persistAndNotify()
{
    // Views are told even when the write failed, because the set in memory has changed and stays
    // so. The exception then reports only the missing write, which the timer still retries.
    const bool written = persist();
    notify();
    if (!written)
        throw std::runtime_error("favorites not written");
}

void AppFavorites::retryWrite()
{
    // A toggle may have saved the list since the timer was started, and then there is nothing left
    // to write.
    if (_writePending)
        persist();
}

QCoro::Task<void> AppFavorites::loadFavorites()
{
    replaceIds(OrderedUrlSet(store().getStringList(kFavoritesKey).value_or(QStringList())));
    notify();
    co_return;
}

bool AppFavorites::isFavoriteUrl(const QString& streamUrl) const
{
    // Stored addresses carry no marker, since toggleFavorite strips it too, so a player's marked
    // address still finds its favourite.
    return _ids.contains(LiveEnginePolicy::stripRawTsMarker(streamUrl));
}

namespace {
// The mark of a favourite hearted on this device, set or cleared.
void setLocalMark(FavLinkStore& links, const QString& url, bool local)
{
    if (local)
        links.markLocal(url);
    else
        links.unmarkLocal(url);
}
} // namespace

QCoro::Task<void> AppFavorites::toggleFavorite(Channel channel, std::optional<FavExtras> extras)
{
    // The channel's own address is the favourite, never a player's marked one.
    channel.streamUrl = LiveEnginePolicy::stripRawTsMarker(channel.streamUrl);
    // The stripped address is the one key for the set, the identity and the local mark. The sink
    // gets the channel with the same address.
    const QString url = channel.streamUrl;
    // 1. Membership, before anything waits.
    const bool added = !_ids.contains(url);
    if (added)
        _ids.append(url);
    else
        _ids.remove(url);
    emit countChanged();
    // 2. Identity (what it was is kept, should the change have to be undone).
    std::optional<FavIdent> identBefore;
    // Both old values are read before anything is overwritten, as the undo further down depends on
    // them.
    bool localBefore = false;
    try {
        if (FavLinkStore* links = _links()) {
            identBefore = links->identOf(url);
            localBefore = links->isLocal(url);
            if (added) {
                if (auto ident = FavIdent::fromChannel(channel, extras))
                    links->noteIdent(url, *ident);
            } else {
                links->dropIdent(url);
            }
        }
    } catch (const std::exception& e) {
        // A failure here is only logged: identity is an extra, and the toggle goes on without it.
        qWarning().noquote() << "[AppProvider] favourite identity not noted:" << e.what();
    }
    // 3. Cloud sync.
    toSink("AppProvider", "onFavorite", [&](SyncSink& s) { s.onFavorite(channel, added); });
    // 4. Local mark.
    try {
        if (FavLinkStore* links = _links())
            setLocalMark(*links, url, added);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] favourite mark not set:" << e.what();
    }
    // 5. and 6. A change the device cannot keep is undone, everywhere it
    // went, and the user is told: the heart never shows what the next start
    // would not have.
    if (storage_notices::saveUserChange(store(), [&] { store().setStringList(kFavoritesKey, _ids.list()); })) {
        // The list just saved includes whatever an earlier failed write was missing, so the
        // pending retry is dropped.
        _writePending = false;
        _retry.stop();
        notify();
        co_return;
    }
    qWarning().noquote() << "[AppProvider] favourite not written; the change is undone";
    // The undo mirrors the steps above: membership, then identity and mark, then the sink.
    if (added)
        _ids.remove(url);
    else
        _ids.append(url);
    emit countChanged();
    try {
        if (FavLinkStore* links = _links()) {
            // No earlier identity means the one noted by this toggle has to go, or it would stay
            // behind for a URL that is no favourite.
            if (identBefore)
                links->noteIdent(url, *identBefore);
            else
                links->dropIdent(url);
            setLocalMark(*links, url, localBefore);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] favourite identity not put back:" << e.what();
    }
    // The sink has already heard of the change, so it gets the opposite one: an add is followed by
    // a remove.
    toSink("AppProvider", "onFavorite", [&](SyncSink& s) { s.onFavorite(channel, !added); });
    notify();
    // Thrown after notify(), so the views already show the restored state when the caller learns
    // of the failure.
    throw std::runtime_error("favorites not written");
}

QCoro::Task<bool> AppFavorites::applyRemoteFavorites(QStringList urls)
{
    OrderedUrlSet cleaned;
    for (const QString& url : urls) {
        if (!url.trimmed().isEmpty())
            cleaned.append(url);
    }
    // Over the cap the end of the list is kept and the start dropped. Were the cap 3, a, b, c, d,
    // e would be cut from position 2 to c, d, e.
    if (cleaned.size() > kRemoteCap)
        cleaned = OrderedUrlSet(cleaned.list().mid(cleaned.size() - kRemoteCap));
    // Order counts: the same URLs in another order are a change and get written. An equal list
    // returns false without a write or a notification.
    if (cleaned.list() == _ids.list())
        co_return false;
    replaceIds(std::move(cleaned));
    persistAndNotify();
    co_return true;
}

void AppFavorites::_noteFavorites(const QList<FavRef>& refs)
{
    try {
        if (FavLinkStore* links = _links())
            links->noteAll(refs);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] pulled favourites not noted:" << e.what();
    }
}

void AppFavorites::enrichFavoriteIdentity(const QString& url, const FavExtras& extras, const Channel& channel)
{
    try {
        if (!_ids.contains(url))
            return;
        FavLinkStore* links = _links();
        if (!links)
            return;
        // A favourite without an identity gets one from the row, marked as noted from there. An
        // existing identity is only enriched with the extras, not replaced by the row's.
        if (!links->identOf(url)) {
            if (auto ident = FavIdent::fromChannel(channel, extras, FavIdent::notedFromRow))
                links->noteIdent(url, *ident);
        } else {
            links->enrichIdent(url, extras);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] favourite identity not enriched:" << e.what();
    }
}

// ---------------------------------------------------------------- lines

AppFavorites::Lines AppFavorites::_syncLines() const
{
    Lines out;
    const auto add = [&out](const std::optional<SyncLine>& line) {
        if (!line)
            return;
        // The same line can be both the device record's and a saved playlist's; it is listed once.
        // The active line is added first, so it leads the list when there is one.
        for (const SyncLine& l : out.all) {
            if (l.sameLine(*line))
                return;
        }
        out.all.append(*line);
    };
    try {
        if (const auto& record = _app.deviceRecord()) {
            const QString xtream = record->xtreamUrl.value_or(QString()).trimmed();
            // An Xtream address takes precedence over the playlist URL when the record has both.
            out.active = !xtream.isEmpty()
                ? SyncLine::tryCreate(*record->xtreamUrl, record->xtreamUsername.value_or(QString()),
                                      record->xtreamPassword.value_or(QString()))
                : SyncLine::fromM3uUrl(record->playlistUrl);
            add(out.active);
        }
        if (_app._repo) {
            for (const PlaylistEntry& e : _app._repo->playlistEntries()) {
                if (e.type == PlaylistType::xtream)
                    add(SyncLine::tryCreate(e.xtreamUrl.value_or(e.url), e.username.value_or(QString()),
                                            e.password.value_or(QString())));
                else
                    add(SyncLine::fromM3uUrl(e.url));
            }
        }
    } catch (const std::exception& e) {
        // Lines gathered before the failure are still returned, so callers may get a shorter list
        // but no exception from here.
        qWarning().noquote() << "[AppProvider] lines cut short:" << e.what();
    }
    return out;
}

std::optional<QString> AppFavorites::_activeAccountKey() const
{
    if (const auto line = activeLine())
        return line->accountKey();
    return std::nullopt;
}

void AppFavorites::_noteSeenAccount()
{
    try {
        if (const auto key = _activeAccountKey())
            SeenAccounts::note(store(), *key);
    } catch (...) {
    }
}

void AppFavorites::_onAccountMaybeChanged()
{
    // Two missing keys compare equal, so the revision moves only on a real change, which includes
    // going from an account to none.
    const std::optional<QString> key = _activeAccountKey();
    if (key == _accountKey)
        return;
    _accountKey = key;
    ++_accountRevision;
    _noteSeenAccount();
}

bool AppFavorites::isRetiredLogin(const QString& url) const
{
    try {
        const auto login = CwResolver::loginOf(url);
        const auto parts = FavMatch::parse(url);
        if (!login || !parts)
            return false;
        // Retired means seen on this device before and used by no line now. If "h|ann" was seen
        // and the only line left is bob's on h, a URL of ann's is retired; once a line of ann's is
        // back, it is not.
        if (!SeenAccounts::read(&store()).contains(parts->host + u'|' + login->user))
            return false;
        for (const SyncLine& line : lines()) {
            if (line.user == login->user && SyncLocalize::hostPart(line.authority()) == parts->host)
                return false;
        }
        return true;
    } catch (...) {
        // What cannot be judged counts as not retired.
        return false;
    }
}

std::function<std::optional<QString>(const QString&)> AppFavorites::_syncLocalizer() const
{
    try {
        // The map owns its copy of the lines and needs neither this object nor later lookups.
        // Without lines the function is empty, so callers test it before use.
        Lines l = _syncLines();
        if (l.all.isEmpty())
            return {};
        return [all = std::move(l.all), active = std::move(l.active)](const QString& url) {
            return SyncLocalize::localize(url, all, active);
        };
    } catch (...) {
        return {};
    }
}

std::function<FavLine(const QString&)> AppFavorites::_lineStateOf() const
{
    try {
        // Unlike the localizer, this gives a working map even when there are no lines; only a
        // failure leaves it empty.
        Lines l = _syncLines();
        return [all = std::move(l.all), active = std::move(l.active)](const QString& url) {
            return FavMatch::lineState(url, all, active);
        };
    } catch (...) {
        return {};
    }
}
