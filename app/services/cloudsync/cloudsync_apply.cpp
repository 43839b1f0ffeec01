/*
 * Computes how pulled favourites and history rows combine with the local state; the results go
 * back to the caller and nothing is stored here. `localSignatureIndex` and `pulledSignatures` do
 * the slow hashing in slices beforehand, and their results feed the two favourites merges, which
 * run without a pause. The history selectors filter the rows, sort them newest first and then pass
 * them to `capHistory`. That order matters, because the cap keeps the first rows it meets.
 */
#include "services/cloudsync/cloudsync_apply.h"

#include "services/cloudsync/sync_key.h"
#include "services/xtream_client.h"
#include "utils/resume_policy.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

QSet<QString> setOf(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// A row without a valid time counts as 0, so an incremental selection drops it even where no stamp
// exists.
qint64 watchedMs(const SyncHistory& h) { return h.watchedAt.isValid() ? h.watchedAt.toMSecsSinceEpoch() : 0; }

// Below one minute, which includes an unknown duration of 0, a title does not count as finished.
bool finished(const SyncHistory& h) { return h.durationMs >= 60'000 && ResumePolicy::isFinished(h.positionMs, h.durationMs); }

// The stable sort keeps the pulled order among equal times, so the same input passes the same rows
// through the cap.
QList<SyncHistory> newestFirst(QList<SyncHistory> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SyncHistory& a, const SyncHistory& b) { return watchedMs(a) > watchedMs(b); });
    return rows;
}

} // namespace

// The empty URL gives false, so callers must not read false as "can be synced".
bool neverSyncedUrl(const QString& url)
{
    return !url.isEmpty() && (url.size() > syncwire::kMaxUrlChars || !XtreamClient::isValidStreamUrl(url));
}

QStringList serverOnlyUrls(const QList<SyncFavorite>& pulled, const QSet<QString>& local)
{
    QStringList out;
    for (const SyncFavorite& f : pulled)
        if (!local.contains(f.streamUrl))
            out.append(f.streamUrl);
    return out;
}

// The list is taken by value because the coroutine pauses and must not depend on the caller's
// copy.
QCoro::Task<SignatureIndex> localSignatureIndex(QStringList local)
{
    SignatureIndex index;
    for (qsizetype i = 0; i < local.size(); ++i) {
        const QString sig = SyncKey::signature(local[i]);
        // Without this test a later URL of the same signature would replace the first one.
        if (!index.contains(sig))
            index.insert(sig, local[i]);
        // The zero timer returns to the event loop: 1000 URLs pause after the 400th and the 800th.
        if ((i + 1) % 400 == 0) {
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
        }
    }
    co_return index;
}

namespace {

// The prepared map merely saves work; a URL it lacks is computed on the spot with the same result.
QString signatureOf(const QString& url, const QHash<QString, QString>* known)
{
    if (known) {
        const auto it = known->constFind(url);
        if (it != known->constEnd())
            return *it;
    }
    return SyncKey::signature(url);
}

} // namespace

QCoro::Task<QHash<QString, QString>> pulledSignatures(QList<SyncFavorite> pulled, QSet<QString> local)
{
    QHash<QString, QString> out;
    int done = 0;
    for (const SyncFavorite& f : pulled) {
        if (local.contains(f.streamUrl) || out.contains(f.streamUrl))
            continue;
        out.insert(f.streamUrl, SyncKey::signature(f.streamUrl));
        // Counts computed signatures, so skipped local URLs and duplicates do not bring a pause
        // nearer.
        if (++done % 400 == 0) {
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
        }
    }
    co_return out;
}

// Starts from the local list and appends, so local order and entries stay. A pulled URL waiting
// for its queued deletion is not brought back.
FavoritesMerge mergeIncrementalFavorites(const QStringList& local, const SyncQueue& queue,
                                         const QList<SyncFavorite>& pulled, const std::optional<SignatureIndex>& index,
                                         const QHash<QString, QString>* pulledSigs)
{
    FavoritesMerge m;
    m.favorites = local;
    QSet<QString> present = setOf(local);
    const QSet<QString> deleted = setOf(queue.pendingDeleteUrls());
    for (const SyncFavorite& f : pulled) {
        const QString& url = f.streamUrl;
        if (present.contains(url) || deleted.contains(url))
            continue;
        if (index) {
            // With A local and B pulled under the same signature, `spellings[A]` gets B and the
            // list stays as it is; appending B would show the title twice.
            const QString twin = index->value(signatureOf(url, pulledSigs));
            if (!twin.isEmpty() && twin != url) {
                m.spellings[twin].insert(url);
                continue;
            }
        }
        present.insert(url);
        m.favorites.append(url);
    }
    return m;
}

// The order of the result is pulled URLs, queued additions, then remaining local ones. With local
// [A, B] and pulled [C, B2], where B2 shares the signature of B, the list becomes [C, B]. With
// `keepLocal` it is [C, B, A], and A is put in `seed`.
FavoritesMerge mergeFullFavorites(const QStringList& local, const SyncQueue& queue, const QList<SyncFavorite>& pulled,
                                  const std::optional<SignatureIndex>& index, bool keepLocal,
                                  const QHash<QString, QString>* pulledSigs)
{
    FavoritesMerge m;
    const QSet<QString> localSet = setOf(local);
    const QSet<QString> deleted = setOf(queue.pendingDeleteUrls());
    QSet<QString> seen;
    const auto add = [&](const QString& url) {
        if (seen.contains(url))
            return false;
        seen.insert(url);
        m.favorites.append(url);
        return true;
    };
    for (const SyncFavorite& f : pulled) {
        QString url = f.streamUrl;
        if (deleted.contains(url))
            continue;
        // An exact local URL is kept as it is; looking up its signature could swap it for another
        // local spelling.
        if (!localSet.contains(url) && index) {
            const QString twin = index->value(signatureOf(url, pulledSigs));
            if (!twin.isEmpty() && twin != url) {
                m.spellings[twin].insert(url);
                // A queued deletion of the local spelling also holds back the pulled one.
                if (deleted.contains(twin))
                    continue;
                url = twin;
            }
        }
        add(url);
    }
    // Queued additions may not have reached the group yet, so their absence from the pull does not
    // mean removal.
    for (const QString& url : queue.pendingUpsertUrls())
        if (!deleted.contains(url))
            add(url);
    for (const QString& url : local) {
        if (deleted.contains(url) || seen.contains(url))
            continue;
        // Without `keepLocal`, a local URL missing from the pull was removed from the group and is
        // dropped, unless it could not have been uploaded in the first place.
        if (keepLocal) {
            add(url);
            m.seed.append(url);
        } else if (neverSyncedUrl(url)) {
            add(url);
        }
    }
    return m;
}

QList<SyncHistory> capHistory(const QList<SyncHistory>& rows, const HistoryBucketFn& bucket)
{
    if (!bucket)
        return rows.mid(0, kHistoryBucketCap);
    QList<SyncHistory> out;
    QHash<QString, int> taken;
    for (const SyncHistory& h : rows) {
        QString b;
        try {
            b = bucket(h);
        } catch (...) {
            b.clear();
        }
        // A new bucket starts at 0, and the reference lets the increment below update the map
        // directly.
        int& n = taken[b];
        if (n < kHistoryBucketCap) {
            ++n;
            out.append(h);
        }
    }
    return out;
}

QList<SyncHistory> selectHistoryIncremental(const QList<SyncHistory>& pulled, const SyncQueue& queue,
                                            const QHash<QString, qint64>& stamps, std::optional<qint64> cutoffMs,
                                            const HistoryBucketFn& bucket)
{
    QList<SyncHistory> taken;
    for (const SyncHistory& h : pulled) {
        if (queue.hasPendingFor(h.streamUrl))
            continue;
        const qint64 at = watchedMs(h);
        // An equal stamp counts as already known, so pulling the same row again changes nothing.
        if (stamps.value(h.streamUrl, 0) >= at || finished(h))
            continue;
        if (!cutoffMs || at > *cutoffMs)
            taken.append(h);
    }
    return capHistory(newestFirst(taken), bucket);
}

// Stamps are not consulted here, and only a queued deletion holds a row back; a queued update does
// not.
QList<SyncHistory> selectHistoryFull(const QList<SyncHistory>& pulled, const SyncQueue& queue,
                                     std::optional<qint64> cutoffMs, const HistoryBucketFn& bucket)
{
    QSet<QString> deleted;
    for (const SyncOp& op : queue.ops())
        if (op.type == SyncOp::Type::histDelete)
            deleted.insert(op.streamUrl);
    QList<SyncHistory> taken;
    for (const SyncHistory& h : pulled) {
        if (deleted.contains(h.streamUrl) || finished(h))
            continue;
        if (cutoffMs && *cutoffMs >= watchedMs(h))
            continue;
        taken.append(h);
    }
    return capHistory(newestFirst(taken), bucket);
}
