// The history merge: pulled watch-history rows find where their title lives
// on this device (the catalogue under the same or another URL, a localised
// URL, an existing continue-watching row, or nowhere: an identity-only row)
// and become continue-watching rows; the history buckets and the deletion
// cutoff of a full pull.
#include "services/cloudsync/cloudsync_service.h"

#include "services/cloudsync/cloudsync_apply.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"
#include "services/xtream_client.h"
#include "utils/async_result.h"
#include "utils/clock.h"
#include "utils/player_timers.h"

#include <QCoroTimer>
#include <QDebug>

#include <algorithm>

#include <chrono>
#include <exception>
#include <memory>

namespace {

// Time limits in milliseconds for the host lookups. `_applyHistory` resolves twice and matches
// once, so these waits add up to about 3 + 6 + 3 = 12 s at worst.
constexpr qint64 kResolveMs = 3'000;
constexpr qint64 kMatchMs = 6'000;
// Limit of one `_cutoffPass`; older rows beyond it are not part of that result.
constexpr int kCutoffUrls = 100;
constexpr int kSeedBatch = 100;
// Joins scope and URL into one hash key. Without a separator, scope "a" with "bc" and scope "ab"
// with "c" would give the same key.
const QChar kScopeSep(0x0001);

// Lets no exception out, because `bounded` starts it without awaiting it; a failure reaches the
// waiting side as an empty value.
template <typename T>
QCoro::Task<void> driveOptional(QCoro::Task<T> task, std::shared_ptr<AsyncResult<std::optional<T>>> result)
{
    try {
        T value = co_await std::move(task);
        result->complete(std::optional<T>(std::move(value)));
    } catch (...) {
        result->complete(std::nullopt);
    }
}

// The task's value; none on error or when it took longer than `ms` on the
// engine's timers (the late value is dropped).
template <typename T>
QCoro::Task<std::optional<T>> bounded(PlayerTimers* timers, QCoro::Task<T> task, qint64 ms)
{
    // Shared by the driver, the timer and this frame, so a task that ends after the time-out still
    // completes into a live object.
    auto result = std::make_shared<AsyncResult<std::optional<T>>>();
    driveOptional(std::move(task), result);
    std::shared_ptr<PlayerTimer> timer;
    // A task that finished without suspending has its result already and needs no timer.
    if (!result->done())
        timer = timers->start(int(std::max<qint64>(ms, 0)), false, [result] { result->complete(std::nullopt); });
    auto wait = AsyncResult<std::optional<T>>::wait(result);
    std::optional<T> value = co_await wait;
    if (timer)
        timer->cancel();
    co_return value;
}

// A zero sleep gives the event loop a turn during long merges.
QCoro::Task<void> loopTurn() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

// A token that cannot be decoded is treated like a missing one, so the row itself still takes part
// in the merge.
std::optional<TitleIdentity> decodeToken(const std::optional<QString>& token)
{
    if (!token)
        return std::nullopt;
    try {
        return IdentityCodec::decode(*token);
    } catch (...) {
        return std::nullopt;
    }
}

// Puts the fields of a pulled row into a Channel, so its identity is derived by the same
// `CwIdentity::fromChannel` that serves catalogue items.
Channel rowChannel(const QString& name, const QString& url, const std::optional<QString>& logo, const QString& kind)
{
    Channel c;
    c.name = name;
    c.streamUrl = url;
    c.logoUrl = logo;
    c.type = kind;
    return c;
}

// One pulled row on its way through the merge.
struct Pulled {
    SyncHistory h;
    // The URL the row will be stored under. It starts as the pulled URL and may be replaced by a
    // title match, the localizer, a relocation or a local row.
    QString target;
    std::optional<TitleIdentity> token;
    bool dead = false;       // on a line of none of this device's lines, target open
    // A candidate from the localizer for a dead row; it becomes the target once the second
    // catalogue lookup confirms it.
    std::optional<QString> relocation;
    int heldBy = -1;         // index of the local row it stands for
    // Set when neither a relocation nor a local row takes the dead row, which is then stored by
    // identity alone.
    std::optional<SyncForeignId> foreign;
    bool dropped = false;
    bool redirected = false; // target set by the localizer (second lookup)
};

} // namespace

// ---------------------------------------------------------------- host accessors

QCoro::Task<QHash<QString, Channel>> CloudSyncService::_resolve(QStringList urls, qint64 ms)
{
    // A missing host, a time-out and an exception all end in an empty map, which callers read as
    // "not in the catalogue". Found items are keyed by their own stream URL.
    QHash<QString, Channel> out;
    if (urls.isEmpty() || ms <= 0 || !_host || !_host->resolveUrls)
        co_return out;
    std::optional<QList<Channel>> items;
    try {
        auto ask = bounded(_timers, _host->resolveUrls(std::move(urls)), ms);
        items = co_await ask;
    } catch (...) {
    }
    if (items)
        for (const Channel& c : *items)
            out.insert(c.streamUrl, c);
    co_return out;
}

CloudSyncHost::UrlMap CloudSyncService::_localizer()
{
    // A failing host gives an empty function, so the result has to be tested before it is called.
    try {
        if (_host && _host->localizer)
            return _host->localizer();
    } catch (...) {
    }
    return {};
}

CloudSyncHost::LineState CloudSyncService::_lineStater()
{
    // An empty result switches off the handling of dead lines in `_applyHistory` and the holder
    // buckets in `_holderBucketFn`.
    try {
        if (_host && _host->lineStateOf)
            return _host->lineStateOf();
    } catch (...) {
    }
    return {};
}

void CloudSyncService::_linkForeign(const QString& foreign, const QString& local)
{
    // Linking is an extra; a failure here must not stop the merge that asked for it.
    try {
        if (_host && _host->link)
            _host->link(foreign, local);
    } catch (...) {
    }
}

void CloudSyncService::_wirePutIn(const QString& scope, const std::optional<QString>& ik, const QString& url)
{
    if (!ik || ik->isEmpty())
        return;
    // Merely marks the records as changed. The caller schedules one save after its loop instead of
    // one per row.
    if (_wire.put(scope, *ik, url.trimmed()))
        _wireDirty = true;
}

QString CloudSyncService::_scopeOfUrl(const QString& url)
{
    // A failure gives the empty scope, so rows whose owner cannot be determined are compared
    // within one common scope.
    try {
        if (_host && _host->ownerScopeKeyOf)
            return _host->ownerScopeKeyOf(url);
    } catch (...) {
    }
    return QString();
}

// ---------------------------------------------------------------- buckets and cutoff

HistoryBucketFnT CloudSyncService::_historyScopeFn()
{
    if (!_host || !_host->ownerScopeKeyOf)
        return {};
    // The returned function may outlive the service; the guarded pointer then makes it answer with
    // the empty bucket.
    QPointer<CloudSyncService> self(this);
    return [self](const SyncHistory& row) { return self ? self->_scopeOfUrl(row.streamUrl) : QString(); };
}

QCoro::Task<HistoryBucketFnT> CloudSyncService::_holderBucketFn(HistoryBucketFnT ownerScope)
{
    // Builds a bucket function that counts a row on a dead line under the scope of the local row
    // holding the same URL, instead of the scope its URL suggests. Without line states, a snapshot
    // or rows in it, the plain owner scope stays in use.
    const CloudSyncHost::LineState lines = _lineStater();
    if (!lines || !_host || !_host->historySnapshot)
        co_return ownerScope;
    QList<LocalHistory> snapshot;
    try {
        auto read = _host->historySnapshot();
        snapshot = co_await read;
    } catch (...) {
        co_return ownerScope;
    }
    if (snapshot.isEmpty())
        co_return ownerScope;
    QHash<QString, QString> holder;
    for (const LocalHistory& h : snapshot) {
        const QString u = h.channel.streamUrl.trimmed();
        // The first snapshot row with a URL decides its scope; later ones with the same URL are
        // ignored.
        if (!holder.contains(u))
            holder.insert(u, h.scope);
    }
    co_return [ownerScope, lines, holder](const SyncHistory& row) -> QString {
        const auto it = holder.constFind(row.streamUrl.trimmed());
        if (it != holder.constEnd()) {
            // A failing state query falls through to the owner scope below.
            try {
                if (lines(row.streamUrl) == FavLine::dead)
                    return *it;
            } catch (...) {
            }
        }
        return ownerScope ? ownerScope(row) : QString();
    };
}

QStringList CloudSyncService::_cutoffPass(const QList<SyncHistory>& rows, qint64 cutoffMs)
{
    // Collects URLs last watched at or before the cutoff for deletion. A URL is spared when it
    // cannot be synced, has a queued change, is playing here or carries a newer local stamp.
    QStringList out;
    for (const SyncHistory& row : rows) {
        if (row.watchedAt.toMSecsSinceEpoch() > cutoffMs)
            continue;
        if (out.size() >= kCutoffUrls)
            break;
        const QString t = row.streamUrl.trimmed();
        if (!_syncable(t))
            continue;
        // Queue and player are asked under the raw and the trimmed spelling, since either one may
        // be in use there.
        if (_queue.hasPendingFor(row.streamUrl) || _queue.hasPendingFor(t))
            continue;
        if (_playingHere(row.streamUrl) || _playingHere(t))
            continue;
        // A missing stamp counts as 0 and so as old. With a cutoff of 5000, a stamp of 5000 is
        // listed and one of 5001 is kept. The second test keeps two spellings that trim to the
        // same text from being listed twice.
        if (_histTs.value(t, 0) <= cutoffMs && !out.contains(t))
            out.append(t);
    }
    return out;
}

QCoro::Task<void> CloudSyncService::_cutoffDelete(QStringList urls, quint64 epoch)
{
    if (urls.isEmpty())
        co_return;
    QPointer<CloudSyncService> self(this);
    // The stamps go before the upload is tried, so they are gone even when the push below fails.
    for (const QString& u : urls)
        _histTs.remove(u);
    _schedulePersist();
    const std::optional<QString> group = _store ? _store->groupId() : std::nullopt;
    auto ask = _mac();
    const std::optional<QString> mac = co_await ask;
    // The wait for `_mac()` may have seen the service destroyed or the epoch moved on; the
    // deletions then belong to a state that no longer applies.
    if (!self || !group || !mac || _epoch != epoch)
        co_return;
    try {
        auto push = _pushSeed(epoch, *group, *mac, {}, {}, urls);
        co_await push;
    } catch (const CloudSyncApiException& e) {
        // Lost authorisation is passed on for the caller to handle. Other sync errors are logged
        // and end here, so a failed cleanup does not fail its caller.
        if (e.kind == CloudSyncErrorKind::unauthorized)
            throw;
        qDebug().noquote() << "[CloudSync] cutoff deletes left for the next full pull";
    }
}

QCoro::Task<void> CloudSyncService::_pushSeed(quint64 epoch, QString groupId, QString mac, QList<SyncFavorite> favorites,
                                              QList<SyncHistory> history, QStringList histDeletes)
{
    QPointer<CloudSyncService> self(this);
    // Splits the upload into batches of one kind each: 250 favourites give 100, 100 and 50 rows.
    // Favourites go first, then history, then deletions.
    QList<PushBatch> batches;
    for (qsizetype i = 0; i < favorites.size(); i += kSeedBatch) {
        PushBatch b;
        b.favoritesUpsert = favorites.mid(i, kSeedBatch);
        batches.append(b);
    }
    for (qsizetype i = 0; i < history.size(); i += kSeedBatch) {
        PushBatch b;
        b.historyUpsert = history.mid(i, kSeedBatch);
        batches.append(b);
    }
    for (qsizetype i = 0; i < histDeletes.size(); i += kSeedBatch) {
        PushBatch b;
        b.historyDelete = histDeletes.mid(i, kSeedBatch);
        batches.append(b);
    }
    for (const PushBatch& batch : batches) {
        // Checked again before each batch, so a service that is gone or a new epoch stops the
        // remaining uploads.
        if (!self || _epoch != epoch || batch.isEmpty())
            co_return;
        try {
            auto push = _pushNegotiated(mac, groupId, batch);
            const QDateTime serverTime = co_await push;
            // The push was awaited, so members may be touched only after this second check; a
            // reply for an old epoch must not move the current time marks.
            if (self && _epoch == epoch) {
                _noteServerTime(serverTime);
                _notePushedThrough();
            }
        } catch (const CloudSyncApiException& e) {
            // A refusal concerns the content of this batch, so it is noted and the next batch
            // follows. Other errors would hit the later batches as well and end the upload.
            if (e.kind != CloudSyncErrorKind::badRequest)
                throw;
            if (self && _epoch == epoch)
                _noteRefused();
            qWarning().noquote() << QStringLiteral("[CloudSync] the backend refused an upload batch of %1 rows; skipped")
                                        .arg(batch.length());
        }
    }
}

// ---------------------------------------------------------------- the merge

int CloudSyncService::_aliasTarget(const QString& url, const CwIdentity& identity, const QList<LocalRec>& locals,
                                   const QHash<QString, int>& scopedWire, const QHash<QString, int>& plainWire,
                                   const QList<BatchIdentity>& batch)
{
    // Finds the local row that stands for a pulled title, from the strongest evidence to the
    // weakest: the same URL, the same identity in the same scope, a recorded URL, then a loose
    // match that must be unique. The result is an index into `locals`, or -1.
    const QString t = url.trimmed();
    for (int i = 0; i < locals.size(); ++i)
        if (locals[i].row.channel.streamUrl.trimmed() == t)
            return i;
    const QString scope = _scopeOfUrl(url);
    // The record made for this scope is preferred. The plain map is the fallback and holds just
    // those URLs that were recorded for a single local row.
    int wireRow = scopedWire.value(scope + kScopeSep + url, -1);
    if (wireRow < 0)
        wireRow = plainWire.value(url, -1);
    const QString ik = identity.ik();
    int firstSame = -1;
    bool wireIsSame = false;
    for (int i = 0; i < locals.size(); ++i) {
        if (locals[i].owner != scope || locals[i].identity.ik() != ik)
            continue;
        if (firstSame < 0)
            firstSame = i;
        // When several rows share the identity, the one that also has this URL on record is
        // preferred to the first.
        if (i == wireRow)
            wireIsSame = true;
    }
    if (wireIsSame)
        return wireRow;
    if (firstSame >= 0)
        return firstSame;
    if (wireRow >= 0)
        return wireRow;
    // Loose rule: exactly one candidate among the local rows and the other
    // titles of this batch in that scope.
    int count = 0;
    // One local row and one other batch title that both fit make a count of 2, and the result is
    // -1, because a guess could move progress to the wrong title.
    int first = -1;
    QSet<QString> localUrls;
    for (int i = 0; i < locals.size(); ++i) {
        localUrls.insert(locals[i].row.channel.streamUrl);
        if (locals[i].owner == scope && identity.sameForAlias(locals[i].identity)) {
            if (first < 0)
                first = i;
            ++count;
        }
    }
    // Titles whose URL is already a local row were counted above. If the sole candidate is a batch
    // title, `first` is still -1, so no local row is returned.
    for (const BatchIdentity& b : batch)
        if (b.scope == scope && !localUrls.contains(b.url) && identity.sameForAlias(b.identity))
            ++count;
    return count == 1 ? first : -1;
}

void CloudSyncService::_foldBatchTwins(QList<RemoteHistoryEntry>& entries, const QList<LocalRec>& locals)
{
    // Joins identity-only entries with an ordinary entry of the same title, so one title does not
    // end up as two rows. Entries with `cwIdentity` set are the ones folded away; the others are
    // possible targets.
    if (entries.size() < 2)
        return;
    const bool anyForeign = std::any_of(entries.begin(), entries.end(), [](const RemoteHistoryEntry& e) {
        return bool(e.cwIdentity);
    });
    if (!anyForeign)
        return;
    try {
        // The work is done on a copy that replaces `entries` at the very end, so an exception
        // leaves the list as it came in.
        QList<RemoteHistoryEntry> work = entries;
        struct Native {
            int at;
            CwIdentity identity;
            QString scope;
        };
        QList<Native> natives;
        for (int i = 0; i < work.size(); ++i) {
            const RemoteHistoryEntry& e = work[i];
            if (e.cwIdentity)
                continue;
            Channel c = rowChannel(e.name, e.url, e.logoUrl, e.kind);
            c.id = e.id;
            c.groupTitle = e.groupTitle.value_or(QString());
            const std::optional<CwIdentity> id = CwIdentity::fromChannel(c);
            if (!id || id->info.key.isEmpty())
                continue;
            natives.append(Native{i, *id, _scopeOfUrl(e.url)});
        }
        if (natives.isEmpty())
            return;
        QSet<QString> localUrls;
        for (const LocalRec& l : locals)
            localUrls.insert(l.row.channel.streamUrl.trimmed());
        // Folded entries are flagged and removed after the loop, because `Native::at` refers to
        // positions in `work`.
        QList<bool> folded(work.size(), false);
        bool any = false;
        for (int i = 0; i < work.size(); ++i) {
            if (!work[i].cwIdentity || work[i].cwIdentity->info.key.isEmpty())
                continue;
            const CwIdentity& fid = *work[i].cwIdentity;
            const QString scope = _scopeOfUrl(work[i].url);
            // Points into `natives`, which is complete by now; appending to it later could leave
            // this pointer dangling.
            const Native* target = nullptr;
            for (const Native& n : natives)
                if (n.scope == scope && n.identity.ik() == fid.ik()) {
                    target = &n;
                    break;
                }
            // The loose match counts local rows as rivals too. If the single candidate is a local
            // row, `first` stays null and nothing is folded.
            if (!target) {
                int count = 0;
                const Native* first = nullptr;
                for (const Native& n : natives)
                    if (n.scope == scope && fid.sameForAlias(n.identity)) {
                        if (!first)
                            first = &n;
                        ++count;
                    }
                for (const LocalRec& l : locals)
                    if (l.owner == scope && fid.sameForAlias(l.identity))
                        ++count;
                if (count == 1 && first)
                    target = first;
            }
            if (!target)
                continue;
            RemoteHistoryEntry& into = work[target->at];
            const RemoteHistoryEntry& from = work[i];
            // A URL that is itself a local row is not recorded as another title's spelling.
            if (!localUrls.contains(from.url.trimmed()))
                _wirePutIn(into.scopeKey.value_or(_scopeOfUrl(into.url)), target->identity.ik(), from.url);
            _histSpellings[into.url].insert(from.url);
            // The later viewing supplies the progress. If the target was watched at 5000 and the
            // twin at 9000 with duration 0, the target takes position and time from the twin and
            // keeps its own duration.
            if (into.watchedAtMs < from.watchedAtMs) {
                into.positionMs = from.positionMs;
                if (from.durationMs >= 1)
                    into.durationMs = from.durationMs;
                into.watchedAtMs = from.watchedAtMs;
            }
            folded[i] = true;
            any = true;
        }
        if (!any)
            return;
        QList<RemoteHistoryEntry> out;
        for (int i = 0; i < work.size(); ++i)
            if (!folded[i])
                out.append(work[i]);
        entries = out;
        if (_wireDirty)
            _schedulePersist();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] batch twins left unfolded:" << e.what();
    }
}

QCoro::Task<bool> CloudSyncService::_applyHistory(QList<SyncHistory> selected, bool replace)
{
    // Coordinates the whole merge. It pauses at several awaits and checks `self` after each one,
    // because the service may be destroyed meanwhile. `replace` marks a full pull. The result
    // tells whether storage reported a change.
    QPointer<CloudSyncService> self(this);
    QList<Pulled> rows;
    rows.reserve(selected.size());
    QStringList urls;
    for (const SyncHistory& h : selected) {
        Pulled p;
        p.h = h;
        p.target = h.streamUrl;
        p.token = decodeToken(h.token);
        rows.append(p);
        urls.append(h.streamUrl);
    }

    // 1. The catalogue.
    QHash<QString, Channel> resolved;
    {
        // A failed or late lookup looks like an empty catalogue, so the rows go on to the next
        // steps instead of being lost.
        auto ask = _resolve(urls, kResolveMs);
        resolved = co_await ask;
        if (!self)
            co_return false;
    }
    // 2. The same films under other URLs of this device.
    LinkedMap<Channel> matched;
    {
        QList<FavRef> refs;
        // Title matching depends on a meaningful name, so rows with a fallback name are left out,
        // as are rows that are no films or were resolved already.
        for (const Pulled& p : rows)
            if (p.h.kind == QLatin1String("movie") && !resolved.contains(p.h.streamUrl)
                && !syncNameIsFallback(p.h.name, p.h.streamUrl))
                refs.append(FavRef{p.h.streamUrl, p.h.kind, p.h.name, p.h.logoUrl, {}, {}, {}, std::nullopt, p.h.token});
        if (!refs.isEmpty() && _host && _host->matchForeignTitles) {
            try {
                auto ask = bounded(_timers, _host->matchForeignTitles(std::move(refs)), kMatchMs);
                const std::optional<LinkedMap<Channel>> found = co_await ask;
                if (found)
                    matched = *found;
            } catch (...) {
            }
            if (!self)
                co_return false;
        }
    }
    // 3. Line states, the localizer and the local history.
    const CloudSyncHost::LineState lines = _lineStater();
    const CloudSyncHost::UrlMap localize = _localizer();
    // Stays empty when reading fails; the merge then goes on as if there were no local rows.
    QList<LocalHistory> snapshot;
    if (_host && _host->historySnapshot) {
        try {
            auto read = _host->historySnapshot();
            snapshot = co_await read;
        } catch (...) {
            snapshot.clear();
        }
        if (!self)
            co_return false;
    }
    // A missing localizer, an empty answer and an exception all become "no other URL".
    const auto localized = [&](const QString& url) -> std::optional<QString> {
        if (!localize)
            return std::nullopt;
        try {
            const std::optional<QString> to = localize(url);
            return to && !to->isEmpty() ? to : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    };

    // 4. Targets.
    bool anyDead = false;
    // The first rule that fits decides: a catalogue hit keeps the pulled URL, then comes a title
    // match. The localizer is followed directly when line states are unavailable; otherwise dead
    // rows are marked for step 6.
    for (Pulled& p : rows) {
        const QString& url = p.h.streamUrl;
        if (resolved.contains(url))
            continue;
        if (const Channel* m = matched.find(url); m && !m->streamUrl.isEmpty()) {
            p.target = m->streamUrl;
            if (p.target != url) {
                // The spelling recorded here is used in step 10, which stamps the pulled URL
                // together with the target.
                _histSpellings[p.target].insert(url);
                _linkForeign(url, p.target);
            }
            continue;
        }
        if (!lines) {
            if (const auto to = localized(url)) {
                p.target = *to;
                if (*to != url) {
                    _histSpellings[*to].insert(url);
                    // The localizer's URL has not been checked against the catalogue, so the row
                    // is marked for the second lookup.
                    p.redirected = true;
                }
            }
            continue;
        }
        // A failing query leaves `unknown`, and the row then keeps its own URL instead of being
        // treated as dead.
        FavLine state = FavLine::unknown;
        try {
            state = lines(url);
        } catch (...) {
        }
        if (state == FavLine::dead) {
            p.dead = true;
            anyDead = true;
            // Relocation candidates are sought for films alone; other kinds on a dead line go
            // straight to the alias search.
            if (p.h.kind == QLatin1String("movie"))
                if (const auto to = localized(url); to && *to != url)
                    p.relocation = *to;
        }
    }

    // 5. The second catalogue lookup; the known items.
    QHash<QString, Channel> known = resolved;
    {
        QStringList more;
        for (const Pulled& p : rows) {
            if (p.redirected)
                more.append(p.target);
            if (p.relocation)
                more.append(*p.relocation);
        }
        if (!more.isEmpty()) {
            auto ask = _resolve(more, kResolveMs);
            const QHash<QString, Channel> second = co_await ask;
            if (!self)
                co_return false;
            for (auto it = second.begin(); it != second.end(); ++it)
                known.insert(it.key(), it.value());
        }
        // Matched items are keyed by their own URL, not by the pulled one, because later steps
        // look up `p.target`.
        for (const auto& [url, item] : matched)
            known.insert(item.streamUrl, item);
    }

    // 6. Rows of dead lines.
    QList<LocalRec> locals;
    // The local index serves rows on dead lines. Without one, no entry gets a foreign identity
    // either, so `_foldBatchTwins` returns before it would need `locals`.
    if (anyDead) {
        QSet<QString> localUrls;
        for (const LocalHistory& h : snapshot) {
            if (const std::optional<CwIdentity> id = h.identity()) {
                locals.append(LocalRec{h, *id, _scopeOfUrl(h.channel.streamUrl)});
                localUrls.insert(h.channel.streamUrl.trimmed());
            }
        }
        QHash<QString, int> scopedWire, plainWire;
        QSet<QString> ambiguous;
        for (int i = 0; i < locals.size(); ++i) {
            for (const QString& w : _wire.urlsFor(locals[i].row.scope, locals[i].identity.ik())) {
                scopedWire.insert(locals[i].owner + kScopeSep + w, i);
                if (ambiguous.contains(w))
                    continue;
                // A URL recorded for two different rows proves nothing without its scope. It is
                // removed and remembered as ambiguous, so a third row with the same URL does not
                // put it back.
                if (const auto it = plainWire.constFind(w); it != plainWire.constEnd()) {
                    if (*it != i) {
                        plainWire.remove(w);
                        ambiguous.insert(w);
                    }
                } else {
                    plainWire.insert(w, i);
                }
            }
        }
        // Relocation onto a localised URL of the catalogue.
        for (Pulled& p : rows) {
            // A relocation counts once the second lookup has found the URL. The row then stops
            // being dead and is treated like a catalogue row, with its old URL recorded under the
            // new title.
            if (!p.dead || !p.relocation || !known.contains(*p.relocation))
                continue;
            p.dead = false;
            p.target = *p.relocation;
            _histSpellings[p.target].insert(p.h.streamUrl);
            const std::optional<CwIdentity> id = CwIdentity::fromChannel(known.value(p.target));
            _wirePutIn(_scopeOfUrl(p.target), id ? std::optional<QString>(id->ik()) : std::nullopt, p.h.streamUrl);
        }
        // The titles the rest of the batch lands on.
        QList<BatchIdentity> batch;
        QSet<QString> batchTargets;
        for (const Pulled& p : rows) {
            // Dead rows have no settled target yet, and several rows on one target count as one
            // title; duplicates would make the loose match look ambiguous.
            if (p.dead || batchTargets.contains(p.target))
                continue;
            batchTargets.insert(p.target);
            std::optional<QString> logo = p.h.logoUrl;
            if (!logo && known.contains(p.target))
                logo = known.value(p.target).logoUrl;
            const std::optional<CwIdentity> id = CwIdentity::fromChannel(rowChannel(p.h.name, p.target, logo, p.h.kind));
            if (id && !id->info.key.isEmpty())
                batch.append(BatchIdentity{*id, _scopeOfUrl(p.target), p.target});
        }
        int open = 0;
        for (Pulled& p : rows) {
            if (!p.dead)
                continue;
            // Identity work on many rows would hold up the event loop, so it pauses after every 25
            // dead rows.
            if (++open % 25 == 0) {
                auto turn = loopTurn();
                co_await turn;
                if (!self)
                    co_return false;
            }
            const std::optional<CwIdentity> id = CwIdentity::fromChannel(
                rowChannel(p.h.name, p.h.streamUrl, p.h.logoUrl, p.h.kind), CwExtras::fromWire(p.h.streamUrl, p.token));
            int held = -1;
            // The alias search needs a usable identity key and a real name; a fallback name could
            // match an unrelated title.
            if (id && !id->info.key.isEmpty() && !syncNameIsFallback(p.h.name, p.h.streamUrl))
                held = _aliasTarget(p.h.streamUrl, *id, locals, scopedWire, plainWire, batch);
            if (held >= 0) {
                const LocalRec& l = locals[held];
                p.heldBy = held;
                p.target = l.row.channel.streamUrl;
                _histSpellings[p.target].insert(p.h.streamUrl);
                // Recorded so that a later pull finds this row through its URL. A URL that has a
                // local row of its own needs no such record.
                if (!localUrls.contains(p.h.streamUrl.trimmed()))
                    _wirePutIn(l.row.scope, l.identity.ik(), p.h.streamUrl);
                continue;
            }
            // No local row stands for the title, so it gets an identity-only row. If no identity
            // can be derived, the row is left out of this merge.
            p.foreign = SyncIdentity::deriveForeign(p.h, p.token);
            if (!p.foreign) {
                p.dropped = true;
                continue;
            }
            _wirePutIn(_scopeOfUrl(p.h.streamUrl), p.foreign->identity.ik(), p.h.streamUrl);
        }
        if (_wireDirty)
            _schedulePersist();
    }

    // 7. Entries.
    bool pin = false;
    // A failing query counts as no PIN being set.
    try {
        pin = _host && _host->parentalPinSet && _host->parentalPinSet();
    } catch (...) {
    }
    QList<RemoteHistoryEntry> entries;
    QSet<QString> foreignIds;
    QSet<int> heldDone;
    std::optional<QHash<QString, int>> bySignature;
    for (const Pulled& p : rows) {
        if (p.dropped)
            continue;
        const qint64 watched = p.h.watchedAt.toMSecsSinceEpoch();
        if (p.foreign) {
            // Rows leading to the same foreign id collapse into the first one, so with input
            // sorted newest first the latest progress stays.
            if (foreignIds.contains(p.foreign->id))
                continue;
            foreignIds.insert(p.foreign->id);
            RemoteHistoryEntry e;
            e.url = p.h.streamUrl;
            e.id = p.foreign->id;
            e.kind = p.h.kind;
            e.name = p.h.name;
            e.logoUrl = p.h.logoUrl;
            e.positionMs = p.h.positionMs;
            e.durationMs = p.h.durationMs;
            e.watchedAtMs = watched;
            e.cwIdentity = p.foreign->identity;
            e.identity = p.token;
            entries.append(e);
            continue;
        }
        // The incremental selection compared the stamp of the pulled URL. Once the target is
        // another URL, that one's stamp has to be compared as well, or older progress could
        // overwrite newer.
        if (!replace && p.target != p.h.streamUrl && _histTs.value(p.target, 0) >= watched)
            continue;
        if (p.heldBy >= 0) {
            // Several pulled rows may stand for one local row; the first one supplies the entry.
            if (heldDone.contains(p.heldBy))
                continue;
            heldDone.insert(p.heldBy);
            const LocalRec& l = locals[p.heldBy];
            const QString localUrl = l.row.channel.streamUrl;
            const qint64 localStamp = _histTs.value(localUrl, 0);
            // A tie goes to the local row. With a local stamp of 5000 and a pulled time of 4000,
            // the entry carries local position, duration and 5000. It is still written, so that
            // step 10 can stamp the pulled spellings.
            const bool localWins = localStamp >= watched;
            RemoteHistoryEntry e;
            e.url = localUrl;
            e.id = l.row.channel.id;
            e.name = l.row.channel.name;
            e.groupTitle = l.row.channel.groupTitle;
            e.kind = p.h.kind;
            e.logoUrl = l.row.channel.logoUrl ? l.row.channel.logoUrl : p.h.logoUrl;
            e.positionMs = localWins ? l.row.positionMs : p.h.positionMs;
            // A pulled duration of 0 means unknown and does not replace the local one.
            e.durationMs = localWins || p.h.durationMs < 1 ? l.row.durationMs : p.h.durationMs;
            e.watchedAtMs = localWins ? localStamp : watched;
            e.identity = p.token;
            e.local = true;
            e.scopeKey = l.row.scope;
            entries.append(e);
            continue;
        }
        std::optional<Channel> local;
        // Looks for a local row under the target, then under the pulled URL, and at last by
        // signature. The row found helps `SyncIdentity::derive` determine the id.
        for (const LocalHistory& h : snapshot)
            if (h.channel.streamUrl == p.target)
                local = h.channel;
        if (!local)
            for (const LocalHistory& h : snapshot)
                if (h.channel.streamUrl == p.h.streamUrl)
                    local = h.channel;
        const bool isKnown = known.contains(p.target);
        if (!local && !isKnown && !snapshot.isEmpty()) {
            // The signature map is built on first need and then reused, since it requires a
            // signature for the whole snapshot.
            if (!bySignature) {
                bySignature.emplace();
                for (int i = 0; i < snapshot.size(); ++i)
                    bySignature->insert(SyncKey::signature(snapshot[i].channel.streamUrl), i);
            }
            const int at = bySignature->value(SyncKey::signature(p.h.streamUrl), -1);
            if (at >= 0)
                local = snapshot[at].channel;
        }
        const std::optional<Channel> item = isKnown ? std::optional<Channel>(known.value(p.target)) : std::nullopt;
        const std::optional<SyncDerivedId> derived = SyncIdentity::derive(p.h, local, pin, item);
        // Without a derived id the row cannot be stored and is skipped.
        if (!derived)
            continue;
        RemoteHistoryEntry e;
        e.url = p.target;
        e.id = derived->id;
        e.groupTitle = derived->groupTitle;
        e.kind = p.h.kind;
        e.name = p.h.name;
        e.positionMs = p.h.positionMs;
        e.durationMs = p.h.durationMs;
        e.watchedAtMs = watched;
        e.logoUrl = p.h.logoUrl ? p.h.logoUrl : (item ? item->logoUrl : std::nullopt);
        e.identity = p.token;
        entries.append(e);
    }

    // 8. Twins of one title in one batch.
    _foldBatchTwins(entries, locals);

    // 9. Storage.
    if (entries.isEmpty() && !replace)
        co_return false;
    // An empty list gets this far in a full pull, where storage still has to replace its rows; an
    // empty incremental merge has returned already.
    bool changed = false;
    if (_host && _host->applyRemoteHistory) {
        // Tells storage which local rows must stay. If the service is gone it answers true, the
        // choice that loses nothing. A queued change protects a row in both modes; playing here or
        // having a URL that cannot be synced matters in a full pull alone.
        auto keepLocal = [self, replace](const QString& url) {
            if (!self)
                return true;
            if (self->_queue.hasPendingFor(url))
                return true;
            return replace && (self->_playingHere(url) || _neverSynced(url));
        };
        try {
            auto apply = _host->applyRemoteHistory(entries, keepLocal, replace);
            changed = co_await apply;
        } catch (...) {
            // A storage failure is reported as "no change", and the stamps below are raised all
            // the same.
            changed = false;
        }
        if (!self)
            co_return false;
    }
    // 10. Stamps, whatever storage answered.
    for (const RemoteHistoryEntry& e : entries) {
        // Stamps only move forward. The default of -1 lets a time of 0 be recorded for a URL that
        // has no stamp yet.
        const auto raise = [&](const QString& url) {
            if (_histTs.value(url, -1) < e.watchedAtMs)
                _histTs.insert(url, e.watchedAtMs);
        };
        raise(e.url);
        // The other spellings get the same stamp; otherwise the next incremental pull would select
        // the same row again under its pulled URL.
        for (const QString& s : _histSpellings.value(e.url))
            raise(s);
    }
    _schedulePersist();
    co_return changed;
}
