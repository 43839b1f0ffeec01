// The sync host: what cloud sync reads from and changes in the app state.
#include "providers/app_favorites.h"
#include "providers/app_provider.h"

#include "services/cloudsync/cloudsync_service.h"
#include "services/cloudsync/cloudsync_sink.h"
#include "services/device_performance.h"
#include "services/mac_service.h"
#include "services/storage_service.h"

#include <QDebug>
#include <QPointer>

#include <exception>

// ---------------------------------------------------------------- favourites side

QList<RemoteHistoryEntry> AppFavorites::_ownProviderRows(const QList<RemoteHistoryEntry>& rows) const
{
    try {
        // With no lines to judge by, every row is kept: an empty list means ownership is unknown,
        // not that all rows are foreign.
        const QList<SyncLine> lines = _syncLines().all;
        if (lines.isEmpty())
            return rows;
        QList<RemoteHistoryEntry> out;
        out.reserve(rows.size());
        for (const RemoteHistoryEntry& r : rows) {
            // A row is left out only when all four tests agree: it has no cwIdentity, is not
            // local, its URL can be parsed, and no line of this device owns it. A URL that cannot
            // be parsed is therefore kept.
            const bool foreign = !r.cwIdentity && !r.local && FavMatch::parse(r.url).has_value()
                && !FavMatch::isOwnLine(r.url, lines);
            if (!foreign)
                out.append(r);
        }
        return out;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] own-line filter failed:" << e.what();
        // A failed filter lets all rows through. The caller compares list sizes, so it then sees
        // nothing as left out.
        return rows;
    }
}

CloudSyncHost::UrlMap AppFavorites::_favoriteLinker()
{
    // The map is empty, and must be tested before it is called, when there is no link store.
    FavLinkStore* store = _links();
    if (!store)
        return {};
    // The map may be held longer than the store lives, so it captures a guarded pointer and
    // answers nothing once the store is gone.
    QPointer<FavLinkStore> links(store);
    const Lines l = _syncLines();
    // With one line or none there is no other playlist to protect, so the map skips the ownership
    // check and returns the stored link as it is.
    if (l.all.size() <= 1) {
        return [links](const QString& url) -> std::optional<QString> {
            return links ? links->linkOf(url) : std::nullopt;
        };
    }
    return [links, all = l.all, active = l.active](const QString& url) -> std::optional<QString> {
        if (!links)
            return std::nullopt;
        const std::optional<QString> to = links->linkOf(url);
        // No link, or a link to the URL itself, moves nothing, so the ownership check is not
        // needed for it.
        if (!to || *to == url)
            return to;
        // A favourite of another playlist of this device stays where it is.
        if (_isOwnOtherLine(url, all, active))
            return std::nullopt;
        return to;
    };
}

QSet<QString> AppFavorites::_deletableSpellings(const QSet<QString>& urls) const
{
    // A spelling may be deleted only if it is not a favourite now and does not belong to another
    // line of this device. For {a, b, c} with a still hearted and b on a second playlist, only c
    // comes back.
    try {
        const Lines l = _syncLines();
        QSet<QString> out;
        for (const QString& u : urls) {
            if (!_ids.contains(u) && !_isOwnOtherLine(u, l.all, l.active))
                out.insert(u);
        }
        return out;
    } catch (...) {
        // When the lines cannot be judged the answer is the empty set, so a failure never offers a
        // spelling for deletion.
        return {};
    }
}

QSet<QString> AppFavorites::foreignSpellings(const QString& localUrl)
{
    FavLinkStore* store = _links();
    if (!store)
        return {};
    const QSet<QString> spellings = store->foreignsOf(localUrl);
    if (spellings.isEmpty())
        return spellings;
    return _deletableSpellings(spellings);
}

std::optional<TitleIdentity> AppFavorites::_identityOf(const Channel& channel)
{
    try {
        // The channel's own data is the base and the stored identity is merged with it. If nothing
        // is stored, or the merge yields nothing, the base is returned, which may itself be empty.
        std::optional<TitleIdentity> identity = TitleIdentityOf::fromChannel(channel);
        if (FavLinkStore* store = _links()) {
            if (const auto stored = store->identOfIfLoaded(channel.streamUrl)) {
                if (auto merged = stored->toIdentity(identity))
                    return merged;
            }
        }
        return identity;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<FavoriteInfo> AppFavorites::_favoriteInfoOf(const QString& url)
{
    try {
        FavLinkStore* store = _links();
        if (!store)
            return std::nullopt;
        // The noted reference is required, as name, kind and logo come from it. The stored
        // identity only refines the result, so its absence still gives an answer.
        const std::optional<FavRef> ref = store->refOf(url);
        if (!ref)
            return std::nullopt;
        std::optional<TitleIdentity> identity = ref->identity();
        if (const auto stored = store->identOf(url)) {
            if (auto merged = stored->toIdentity(identity))
                identity = merged;
        }
        return FavoriteInfo{ref->name, ref->kind, ref->logo.value_or(QString()), identity};
    } catch (...) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- app state side

std::optional<QString> AppProvider::_ownerScopeOf(const QString& url, bool byHost) const
{
    const AppFavorites::Lines lines = _favorites->_syncLines();
    // One store for everything, or a URL no line can be judged by: the
    // playlist in use.
    if (lines.all.isEmpty())
        return _storage->scope();
    const std::optional<FavUrlParts> parts = FavMatch::parse(url);
    if (!parts)
        return _storage->scope();
    // Strict ownership asks whether the URL belongs to this very line. With byHost the login is
    // ignored, and a line on the same host, or on one that counts as the same provider, is enough.
    const auto owns = [&](const SyncLine& line) {
        if (!byHost)
            return FavMatch::isOwnLine(url, {line});
        // The account key starts with the host, parted from the user by a bar: "h|ann" gives "h",
        // which is compared with the host of the URL.
        const QString host = line.accountKey().section(QLatin1Char('|'), 0, 0);
        return host == parts->host || FavMatch::sameProvider(host, parts->host);
    };
    // Saved playlists are asked before the active line, since an entry yields its own scope while
    // the active line can only name the scope in use. The first entry that owns the URL wins, so
    // with byHost two logins on one host resolve to the earlier entry.
    if (_repo) {
        for (const PlaylistEntry& e : _repo->playlistEntries()) {
            const std::optional<SyncLine> line = e.type == PlaylistType::xtream
                ? SyncLine::tryCreate(e.xtreamUrl.value_or(e.url), e.username.value_or(QString()), e.password.value_or(QString()))
                : SyncLine::fromM3uUrl(e.url);
            if (line && owns(*line))
                return _repo->scopeSuffixFor(e.id);
        }
    }
    if (lines.active && owns(*lines.active))
        return _storage->scope();
    // The URL can be judged but no line owns it. This differs from the early returns above, which
    // fall back to the scope in use.
    return std::nullopt;
}

namespace {

// Wraps a value already at hand in a task, so both arms of the conditionals below have the same
// type when the app state is gone.
template <typename T>
QCoro::Task<T> readyTask(T value)
{
    co_return value;
}

// A free coroutine rather than a coroutine lambda: its arguments live in its own frame, while
// captures would die with the lambda object. The service is held by plain pointer and has to
// outlive the call. An empty address becomes no value.
QCoro::Task<std::optional<QString>> macOf(MacService* mac)
{
    auto ask = mac->getMacAddress();
    const QString id = co_await ask;
    co_return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QCoro::Task<LinkedMap<Channel>> matchInto(AppFavorites* favorites, QList<FavRef> refs)
{
    // The match writes its finds into this shared state, which both sides hold during the wait.
    // The result is read from it only after the match has ended.
    auto state = std::make_shared<ForeignMatch>();
    auto match = favorites->matchForeignTitles(std::move(refs), state);
    co_await match;
    LinkedMap<Channel> found = state->into;
    co_return found;
}

} // namespace

CloudSyncHost AppProvider::_cloudHost()
{
    // The host may be kept longer than the provider. Callbacks that need the app state test this
    // pointer at each call and fall back to an empty, false or null answer.
    QPointer<AppProvider> self(this);
    CloudSyncHost h;
    h.mac = [self]() { return self ? macOf(self->_mac) : readyTask<std::optional<QString>>(std::nullopt); };
    h.favorites = [self]() { return self ? self->_favorites->favoriteIds().list() : QStringList(); };
    h.applyRemoteFavorites = [self](QStringList urls) {
        return self ? self->_favorites->applyRemoteFavorites(std::move(urls)) : readyTask(false);
    };
    h.historySnapshot = [self]() {
        return self ? self->_storage->historySnapshotForSync() : readyTask(QList<LocalHistory>());
    };
    h.applyRemoteHistory = [self](QList<RemoteHistoryEntry> rows, std::function<bool(const QString&)> keepLocal,
                                  bool replace) {
        if (!self)
            return readyTask(false);
        // Rows of providers this device has no line for are never handed to the storage; their
        // URLs go into the keep test instead.
        const QList<RemoteHistoryEntry> own = self->_favorites->_ownProviderRows(rows);
        // The URLs of the rows left out stay as they are here, even in a
        // full replace.
        QSet<QString> foreign;
        // The filter only removes rows, so equal sizes mean none was left out. With 5 rows in and
        // 3 kept, the URLs of the other 2 become foreign, unless a kept row has the same URL.
        if (own.size() != rows.size()) {
            QSet<QString> kept;
            for (const RemoteHistoryEntry& r : own)
                kept.insert(r.url);
            for (const RemoteHistoryEntry& r : rows)
                if (!kept.contains(r.url))
                    foreign.insert(r.url);
        }
        // Left-out URLs are kept whatever the caller's own test says, and that test may be empty,
        // so it is checked before it is called.
        auto keep = [keepLocal = std::move(keepLocal), foreign](const QString& url) {
            return foreign.contains(url) || (keepLocal && keepLocal(url));
        };
        return self->_storage->applyRemoteHistory(own, keep, replace);
    };
    h.resolveUrls = [self](QStringList urls) {
        return self ? self->_favorites->resolveChannelsByUrls(std::move(urls)) : readyTask(QList<Channel>());
    };
    h.parentalPinSet = [self]() { return self && self->_favorites->pinSet(); };
    h.isTv = []() { return DevicePerformance::instance().isTv(); };
    // The language is read at each call, so the name follows a later change; English serves once
    // the app state is gone. The TV test comes first, so an Android TV does not get the phone
    // name.
    h.defaultDeviceName = [self](QString id) {
        const AppLocalizations l = AppLocalizations::forLanguageCode(self ? self->_languageCode : QStringLiteral("en"));
        if (DevicePerformance::instance().isTv())
            return l.cloudSyncDeviceDefaultTv(id);
#if defined(Q_OS_ANDROID)
        return l.cloudSyncDeviceDefaultPhone(id);
#else
        return l.cloudSyncDeviceDefaultDesktop(CloudSyncService::platformLabel(CloudSyncService::buildPlatform()), id);
#endif
    };
    h.appVersion = _deps.appVersion;
    h.attachSink = [](SyncSink* sink) {
        setActiveSyncSink(sink);
        return sink;
    };
    // The maps made here and by lineStateOf hold a copy of the lines at the time of asking. Ask
    // again after a playlist changed, and test for null first.
    h.localizer = [self]() -> CloudSyncHost::UrlMap { return self ? self->_favorites->_syncLocalizer() : nullptr; };
    h.favoriteLinker = [self]() -> CloudSyncHost::UrlMap { return self ? self->_favorites->_favoriteLinker() : nullptr; };
    h.noteFavorites = [self](QList<FavRef> refs) {
        if (self)
            self->_favorites->_noteFavorites(refs);
    };
    h.matchForeignTitles = [self](QList<FavRef> refs) {
        return self ? matchInto(self->_favorites.get(), std::move(refs)) : readyTask(LinkedMap<Channel>());
    };
    h.foreignSpellings = [self](QString url) { return self ? self->_favorites->foreignSpellings(url) : QSet<QString>(); };
    h.deletableSpellings = [self](QSet<QString> urls) {
        return self ? self->_favorites->_deletableSpellings(urls) : QSet<QString>();
    };
    h.link = [self](QString foreign, QString local) {
        if (FavLinkStore* links = self ? self->_favorites->_links() : nullptr)
            links->link(foreign, local);
    };
    h.clearLinks = [self]() {
        if (FavLinkStore* links = self ? self->_favorites->_links() : nullptr)
            links->clear();
    };
    h.identityOf = [self](Channel channel) { return self ? self->_favorites->_identityOf(channel) : std::nullopt; };
    h.ownerScopeKeyOf = [self](QString url) { return self ? self->_storage->ownerScopeKeyOf(url) : QString(); };
    h.lineStateOf = [self]() -> CloudSyncHost::LineState { return self ? self->_favorites->_lineStateOf() : nullptr; };
    h.favoriteInfoOf = [self](QString url) { return self ? self->_favorites->_favoriteInfoOf(url) : std::nullopt; };
    return h;
}
