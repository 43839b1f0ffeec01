// The pull: the group's state comes in and its favourites merge into the
// local ones.
#include "services/cloudsync/cloudsync_service.h"

#include "services/cloudsync/cloudsync_apply.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"
#include "utils/clock.h"

#include <QDebug>
#include <QTimeZone>

#include <exception>

// A missing or throwing host callback reads as an empty list, so callers cannot tell a failure
// from having no favourites.
QStringList CloudSyncService::_hostFavorites()
{
    try {
        if (_host && _host->favorites)
            return _host->favorites();
    } catch (...) {
    }
    return {};
}

// False covers both "nothing changed" and "could not be applied"; host exceptions end here and do
// not abort the pull.
QCoro::Task<bool> CloudSyncService::_hostApplyFavorites(QStringList urls)
{
    try {
        if (!_host || !_host->applyRemoteFavorites)
            co_return false;
        auto apply = _host->applyRemoteFavorites(std::move(urls));
        const bool changed = co_await apply;
        co_return changed;
    } catch (...) {
        co_return false;
    }
}

// May return an empty function. Callers must test it before calling, and then leave URLs as they
// are.
CloudSyncHost::UrlMap CloudSyncService::_favLinker()
{
    try {
        if (_host && _host->favoriteLinker)
            return _host->favoriteLinker();
    } catch (...) {
    }
    return {};
}

// Rewrites pulled URLs to the form this device uses, keeping length and order. The host is told
// about the rows first, with their original URLs, and that happens even without a linker.
QList<SyncFavorite> CloudSyncService::_localizedFavorites(const QList<SyncFavorite>& pulled,
                                                          const CloudSyncHost::UrlMap& linker)
{
    if (!pulled.isEmpty() && _host && _host->noteFavorites) {
        try {
            QList<FavRef> refs;
            refs.reserve(pulled.size());
            for (const SyncFavorite& f : pulled)
                refs.append(FavRef{f.streamUrl, f.kind, f.name, f.logoUrl, {}, {}, {}, std::nullopt, f.token});
            _host->noteFavorites(refs);
        } catch (...) {
        }
    }
    if (!linker || pulled.isEmpty())
        return pulled;
    QList<SyncFavorite> out;
    out.reserve(pulled.size());
    for (const SyncFavorite& f : pulled) {
        std::optional<QString> to;
        try {
            to = linker(f.streamUrl);
        } catch (...) {
        }
        if (!to || *to == f.streamUrl) {
            out.append(f);
            continue;
        }
        // Remembers which group URL stands behind the local one. If the linker maps X to Y, the
        // row is kept as Y and `_foreignFavs[Y]` gains X.
        _foreignFavs[*to].insert(f.streamUrl);
        SyncFavorite local = f;
        local.streamUrl = *to;
        out.append(local);
    }
    return out;
}

// Applies the same rewriting to favourites already stored here. Two entries that end up at one URL
// collapse into the first position: with B mapped to A, the list A, B, C becomes A, C.
QCoro::Task<void> CloudSyncService::_adoptForeignLocalFavorites(CloudSyncHost::UrlMap linker, quint64 epoch)
{
    if (!linker || !_host)
        co_return;
    const QStringList local = _hostFavorites();
    if (local.isEmpty())
        co_return;
    QStringList next;
    QSet<QString> seen;
    bool changed = false;
    for (const QString& url : local) {
        QString target = url;
        try {
            if (const auto to = linker(url); to && *to != url) {
                _foreignFavs[*to].insert(url);
                target = *to;
                changed = true;
            }
        } catch (...) {
        }
        if (!seen.contains(target)) {
            seen.insert(target);
            next.append(target);
        }
    }
    // Written only if the linker changed something; a plain duplicate alone does not cause a
    // write. The epoch test keeps a list made for an earlier membership from being applied.
    if (changed && _epoch == epoch) {
        auto apply = _hostApplyFavorites(next);
        co_await apply;
    }
}

QStringList CloudSyncService::_neverHeldOtherPlaylistFavorites(const QStringList& local, const QStringList& merged)
{
    // A local favourite of another of this device's playlists that never
    // came in a pull was never the group's: a full pull has no say on it.
    const CloudSyncHost::LineState lines = _lineStater();
    // Both host callbacks are needed to tell these favourites apart. Without them none is spared
    // and the merge result stands.
    if (!lines || !_host || !_host->favoriteInfoOf)
        return {};
    const QSet<QString> kept(merged.begin(), merged.end());
    const QStringList deletes = _queue.pendingDeleteUrls();
    const QSet<QString> deleted(deletes.begin(), deletes.end());
    QStringList out;
    for (const QString& url : local) {
        // Skips what the merge already kept, what the user has deleted but not yet sent, and
        // repeats. Sparing a pending delete would bring the favourite back.
        if (kept.contains(url) || deleted.contains(url) || out.contains(url))
            continue;
        try {
            if (lines(url) == FavLine::ownOther && !_host->favoriteInfoOf(url))
                out.append(url);
        } catch (...) {
        }
    }
    return out;
}

QCoro::Task<bool> CloudSyncService::_applyIncremental(PullResult reply, quint64 epoch)
{
    if (reply.favorites.isEmpty() && reply.history.isEmpty())
        co_return false;
    QPointer<CloudSyncService> self(this);
    _expireCutoff();
    bool changed = false;
    if (!reply.favorites.isEmpty()) {
        const QList<SyncFavorite> pulled = _localizedFavorites(reply.favorites, _favLinker());
        QStringList local = _hostFavorites();
        std::optional<SignatureIndex> index;
        // Signatures are needed only to match a pulled row whose URL is not held locally. When
        // every pulled URL is known, or there are no local favourites, this work is skipped.
        if (!local.isEmpty() && !serverOnlyUrls(pulled, QSet<QString>(local.begin(), local.end())).isEmpty()) {
            auto build = localSignatureIndex(local);
            index = co_await build;
            // During an await the service may be destroyed or the group changed. `self` must be
            // tested first, because reading `_epoch` on a destroyed object is not allowed.
            if (!self || _epoch != epoch)
                co_return false;
        }
        QHash<QString, QString> sigs;
        if (index) {
            auto compute = pulledSignatures(pulled, QSet<QString>(local.begin(), local.end()));
            sigs = co_await compute;
            if (!self || _epoch != epoch)
                co_return false;
        }
        // Read again because favourites may have been edited during the awaits above; merging into
        // the earlier copy would undo such an edit.
        local = _hostFavorites();
        const FavoritesMerge merge = mergeIncrementalFavorites(local, _queue, pulled, index, &sigs);
        // An incremental reply covers only part of the group, so its spellings are added to the
        // known ones. `_applyFull` replaces the whole map.
        for (auto it = merge.spellings.begin(); it != merge.spellings.end(); ++it)
            _favSpellings[it.key()].unite(it.value());
        // Equal length is taken as nothing to write, and the host is not called.
        if (merge.favorites.size() != local.size()) {
            auto apply = _hostApplyFavorites(merge.favorites);
            changed = co_await apply;
            if (!self)
                co_return false;
        }
    }
    if (!reply.history.isEmpty()) {
        const QList<SyncHistory> selected =
            selectHistoryIncremental(reply.history, _queue, _histTs, _histCutoffMs, _historyScopeFn());
        if (!selected.isEmpty()) {
            auto apply = _applyHistory(selected, false);
            const bool historyChanged = co_await apply;
            if (!self)
                co_return false;
            changed = historyChanged || changed;
        }
    }
    co_return changed;
}

QCoro::Task<bool> CloudSyncService::_applyFull(PullResult reply, quint64 epoch)
{
    QPointer<CloudSyncService> self(this);
    // Read once at the start, because the flags are cleared only at the end and the whole pass
    // must follow one decision.
    const bool keepLocal = _store && (_store->adoptedPending() || _store->seedPending());
    // A reply at the cap may leave out favourites the group holds: local
    // ones it lacks are kept, and the first full pull uploads them (the
    // group's list cannot show them missing).
    const bool capped = reply.favorites.size() >= syncwire::kMaxFavorites;
    // `since` is saved by `_pull` after a pull has been applied, so its absence marks the first
    // full pull for this group.
    const bool firstFull = _store && !_store->since();
    const CloudSyncHost::UrlMap linker = _favLinker();
    const QList<SyncFavorite> pulled = _localizedFavorites(reply.favorites, linker);
    {
        // Runs before the local list is read, so both sides of the merge use the same URL form.
        auto adopt = _adoptForeignLocalFavorites(linker, epoch);
        co_await adopt;
    }
    if (!self || _epoch != epoch)
        co_return false;
    QStringList local = _hostFavorites();
    std::optional<SignatureIndex> index;
    if (!local.isEmpty() && !serverOnlyUrls(pulled, QSet<QString>(local.begin(), local.end())).isEmpty()) {
        auto build = localSignatureIndex(local);
        index = co_await build;
        if (!self || _epoch != epoch)
            co_return false;
    }
    QHash<QString, QString> sigs;
    if (index) {
        auto compute = pulledSignatures(pulled, QSet<QString>(local.begin(), local.end()));
        sigs = co_await compute;
        if (!self || _epoch != epoch)
            co_return false;
    }
    local = _hostFavorites();
    const FavoritesMerge merge = mergeFullFavorites(local, _queue, pulled, index, keepLocal || capped, &sigs);
    _favSpellings = merge.spellings;
    QStringList merged = merge.favorites;
    // When local favourites are kept anyway there is nothing to spare; otherwise these are put
    // back after the merge left them out.
    const QStringList spared = keepLocal || capped ? QStringList() : _neverHeldOtherPlaylistFavorites(local, merged);
    merged.append(spared);
    bool changed = false;
    {
        auto apply = _hostApplyFavorites(merged);
        changed = co_await apply;
    }
    if (!self || _epoch != epoch)
        co_return false;
    _expireCutoff();
    const std::optional<qint64> cutoff = _histCutoffMs;
    HistoryBucketFnT bucket = _historyScopeFn();
    // The costlier bucket function is built only when the reply has more rows than
    // `kHistoryBucketCap`.
    if (bucket && reply.history.size() > kHistoryBucketCap) {
        auto build = _holderBucketFn(bucket);
        bucket = co_await build;
        if (!self || _epoch != epoch)
            co_return false;
    }
    const QList<SyncHistory> selected = selectHistoryFull(reply.history, _queue, cutoff, bucket);
    // Deletions due to the cutoff come before the selected rows are applied. The copy taken above
    // keeps one cutoff for the selection and the deletion, even across awaits.
    if (cutoff) {
        auto remove = _cutoffDelete(_cutoffPass(reply.history, *cutoff), epoch);
        co_await remove;
        if (!self || _epoch != epoch)
            co_return false;
    }
    // While local data is being kept, an empty history skips this step, so it has no effect on the
    // rows here. In other full pulls an empty history is still applied.
    if (!(keepLocal && reply.history.isEmpty())) {
        auto apply = _applyHistory(selected, true);
        const bool historyChanged = co_await apply;
        if (!self || _epoch != epoch)
            co_return false;
        changed = historyChanged || changed;
    }
    if (!spared.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[CloudSync] %1 favourites of other playlists the group never held kept and uploaded")
                                  .arg(spared.size());
        auto seed = _seedFavorites(spared, epoch);
        co_await seed;
        if (!self || _epoch != epoch)
            co_return false;
    }
    // Only the first full pull uploads these. Later pulls at the cap still keep the local
    // favourites but do not send them again.
    if (!keepLocal && capped && firstFull && !merge.seed.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[CloudSync] the group's list came at its cap; %1 local favourites kept and uploaded")
                                  .arg(merge.seed.size());
        auto seed = _seedFavorites(merge.seed, epoch);
        co_await seed;
        if (!self || _epoch != epoch)
            co_return false;
    }
    if (keepLocal) {
        if (!merge.seed.isEmpty()) {
            auto seed = _seedFavorites(merge.seed, epoch);
            co_await seed;
            if (!self || _epoch != epoch)
                co_return false;
        }
        // Cleared last. Any early return above leaves the flags set, so the next full pull keeps
        // and seeds the local favourites again.
        if (_store) {
            _store->setAdoptedPending(false);
            _store->setSeedPending(false);
        }
    }
    co_return changed;
}

// One pull from request to saved time mark. Returns true only when the reply was fully handled; a
// failure or a change of epoch gives false and leaves `since` as it was.
QCoro::Task<bool> CloudSyncService::_pull(quint64 epoch, QString groupId, QString mac, bool full)
{
    QPointer<CloudSyncService> self(this);
    // This copy keeps the API object alive across the await, even if the service goes away
    // meanwhile.
    std::shared_ptr<CloudSyncApi> api = _deps.api;
    if (!api || !_store)
        co_return false;
    _lastTriggerAt = now();
    const std::optional<QDateTime> since = _store->since();
    full = full || !since;
    const qint64 started = now();
    PullResult reply;
    try {
        // Asks from two seconds before the saved mark, so rows written close to it are not missed:
        // a mark of 12:00:10 asks from 12:00:08. Rows can therefore arrive twice, and applying
        // them must tolerate that.
        auto pull = api->statePull(groupId, mac, full ? std::nullopt : std::optional<QDateTime>(since->addSecs(-2)));
        reply = co_await pull;
    } catch (const CloudSyncApiException& e) {
        // An error from a superseded epoch is dropped, so it cannot put the new membership into a
        // failed state. A full pull that failed stays due.
        if (self && _epoch == epoch) {
            if (full)
                _fullDue = true;
            fail(e);
        }
        co_return false;
    }
    if (!self || _epoch != epoch)
        co_return false;
    _noteLatency(now() - started);
    _noteServerTime(reply.serverTime);
    _noteEcho(reply);
    // An empty list leaves the known devices and their count unchanged.
    if (!reply.devices.isEmpty()) {
        _devices = reply.devices;
        setDeviceCount(int(_devices.size()));
    }
    bool changed = false;
    try {
        auto apply = full ? _applyFull(reply, epoch) : _applyIncremental(reply, epoch);
        changed = co_await apply;
    } catch (const CloudSyncApiException& e) {
        if (self && _epoch == epoch) {
            // The reply may be partly applied at this point, so even a failed incremental pull is
            // followed by a full one.
            _fullDue = true;
            fail(e);
        }
        co_return false;
    }
    if (!self || _epoch != epoch)
        co_return false;
    // Saved only after everything was applied, and taken from the server's clock, not this
    // device's. Saving it earlier would let a failed pull skip the rows it never applied.
    _store->setSince(reply.serverTime);
    notePullEnded(full, changed);
    succeed();
    co_return true;
}
