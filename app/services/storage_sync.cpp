// What cloud sync reads from and writes into continue watching.
#include "services/storage_service.h"

#include "services/cloudsync/cloudsync_sink.h"
#include "services/prefs.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// A list is stored under this prefix plus its scope, so the empty scope has the bare key.
const QString kContinue = QStringLiteral("continue_watching");
// A non-empty scope starts with this mark and keeps it: the key "continue_watching~pl:x" gives the
// scope "~pl:x", and prefix plus scope gives the key again.
const QString kScopeMark = QStringLiteral("~pl:");

bool isHistoryKind(const QString& kind) { return kind == QLatin1String("movie") || kind == QLatin1String("series"); }

// The stored row an entry stands for: the same id, or (for a row with a
// link) the same stream URL.
qsizetype rowOf(const QList<CwRow>& rows, const RemoteHistoryEntry& e, const QString& url)
{
    // The first row that passes either test wins, so an earlier row with the same URL beats a
    // later one with the same id. An empty url leaves the id as the sole test.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Channel& c = rows[i].channel;
        if (c.id == e.id || (!url.isEmpty() && c.streamUrl.trimmed() == url))
            return i;
    }
    return -1;
}

// A keep-local answer; a test that fails keeps the row.
bool keeps(const std::function<bool(const QString&)>& keepLocal, const QString& url)
{
    // Without a test no local row is protected.
    if (!keepLocal)
        return false;
    try {
        return keepLocal(url);
    } catch (...) {
        return true;
    }
}

} // namespace

QStringList StorageService::continueScopes() const
{
    QStringList scopes;
    for (const QString& k : prefs().keys()) {
        if (!k.startsWith(kContinue))
            continue;
        // Other prefs may share the prefix, so what follows it must be nothing or start with the
        // mark; "continue_watching_x" is not a list.
        const QString rest = k.mid(kContinue.size());
        if (rest.isEmpty() || rest.startsWith(kScopeMark))
            scopes.append(rest);
    }
    return scopes;
}

std::optional<QString> StorageService::ownerScopeOf(const QString& url, bool byHost) const
{
    // With no owner lookup installed, any URL belongs to the scope in use. An empty optional from
    // the lookup means that no scope owns the URL.
    if (!_ownerScope)
        return _scope;
    return _ownerScope(url, byHost);
}

QString StorageService::ownerScopeKeyOf(const QString& url) const
{
    // No owner and a lookup that throws both come out as the empty string, which is also the key
    // of the unnamed scope.
    try {
        return ownerScopeOf(url.trimmed(), false).value_or(QString());
    } catch (...) {
        return QString();
    }
}

QCoro::Task<QList<LocalHistory>> StorageService::historySnapshotForSync()
{
    // The write lock is held over the whole read, so that a row and its position come from the
    // same state; the two methods below write under the same lock.
    auto guard = co_await _writes.lock();
    QList<LocalHistory> out;
    try {
        Prefs& p = prefs();
        for (const QString& scope : continueScopes()) {
            for (const CwRow& r : readRows(kContinue + scope)) {
                // Rows stored for an identity alone have no URL and are left out.
                if (r.channel.streamUrl.trimmed().isEmpty())
                    continue;
                LocalHistory h;
                h.channel = r.channel;
                // A missing key reads as 0, the counterpart of applyRemoteHistory, which removes
                // the key when the value is 0.
                h.positionMs = p.getInt(positionKey(r.channel.id, scope)).value_or(0);
                h.durationMs = p.getInt(durationKey(r.channel.id, scope)).value_or(0);
                h.scope = scope;
                if (!r.extras.isEmpty())
                    h.extras = CwExtras::fromJson(r.extras);
                out.append(h);
            }
        }
    } catch (const std::exception& e) {
        // The rows gathered before the failure are still returned, so the snapshot can be partial.
        qWarning().noquote() << "[StorageService] history snapshot cut short:" << e.what();
    }
    co_return out;
}

// Works in two passes: first it assigns the entries to scopes, then it merges each of those scopes
// as entries first, newest first, with the unmatched stored rows behind. With replace, unmatched
// rows go unless keepLocal holds them. The result tells whether stored rows or positions changed.
QCoro::Task<bool> StorageService::applyRemoteHistory(QList<RemoteHistoryEntry> entries,
                                                     std::function<bool(const QString&)> keepLocal, bool replace)
{
    auto guard = co_await _writes.lock();
    bool anyChanged = false;
    try {
        Prefs& p = prefs();
        const QStringList scopes = continueScopes();
        // Lists are read once per scope and shared by both passes. The lambda below returns a
        // reference into this hash, which a later insert can invalidate.
        QHash<QString, QList<CwRow>> rowsOf;
        const auto rows = [&](const QString& scope) -> QList<CwRow>& {
            auto it = rowsOf.find(scope);
            if (it == rowsOf.end())
                it = rowsOf.insert(scope, readRows(kContinue + scope));
            return *it;
        };

        // Where each entry goes; the first entry of a URL wins.
        QHash<QString, QList<RemoteHistoryEntry>> placed;
        // Keeps the scopes in order of first placement, since a QHash has no order of its own.
        QStringList order;
        QSet<QString> seenUrls;
        const auto place = [&](const QString& scope, const RemoteHistoryEntry& e) {
            if (!placed.contains(scope))
                order.append(scope);
            placed[scope].append(e);
        };
        // Tries the exact owner first, then the owner by host, so a scope is found in all cases.
        const auto identityScope = [&](const QString& url) {
            if (auto s = ownerScopeOf(url, false))
                return *s;
            if (auto s = ownerScopeOf(url, true))
                return *s;
            return _scope; // a title from elsewhere shows in the playlist in use
        };
        for (RemoteHistoryEntry e : entries) {
            const QString url = e.url.trimmed();
            if (url.isEmpty() || e.id.trimmed().isEmpty() || !isHistoryKind(e.kind) || seenUrls.contains(url))
                continue;
            // Marked only after the checks above, so an unusable entry does not block a later good
            // one with the same URL.
            seenUrls.insert(url);
            e.url = url;
            if (e.local) {
                // A local entry goes back to the list that already holds it, by id and URL
                // together. Its own scope key is tried first, then the scope in use, then the
                // rest, because the same title may stand in several lists.
                QStringList candidates;
                if (e.scopeKey)
                    candidates << *e.scopeKey;
                candidates << _scope << scopes;
                std::optional<QString> holder;
                for (const QString& s : candidates) {
                    const QList<CwRow>& list = rows(s);
                    const bool holds = std::any_of(list.begin(), list.end(), [&](const CwRow& r) {
                        return r.channel.id == e.id && r.channel.streamUrl.trimmed() == url;
                    });
                    if (holds) {
                        holder = s;
                        break;
                    }
                }
                place(holder ? *holder : identityScope(url), e);
            } else if (e.cwIdentity) {
                place(identityScope(url), e);
            } else if (auto s = ownerScopeOf(url, false)) {
                // A plain link that no scope owns is dropped here; the fallback to the scope in
                // use is for local entries and those with an identity.
                place(*s, e);
            }
        }
        // A full replace always settles the playlist in use, even when the
        // group holds nothing for it.
        if (replace && !placed.contains(_scope))
            order.append(_scope);

        for (const QString& scope : order) {
            // Empty for the scope that a full replace added without entries; the merge below then
            // just clears the rows that are not kept.
            QList<RemoteHistoryEntry> mine = placed.value(scope);
            // The stable sort leaves entries with equal times in the order they came in.
            std::stable_sort(mine.begin(), mine.end(),
                             [](const RemoteHistoryEntry& a, const RemoteHistoryEntry& b) { return a.watchedAtMs > b.watchedAtMs; });
            // This is a copy, as the cached list is replaced further down while the old rows are
            // still the base of comparison.
            const QList<CwRow> old = rows(scope);
            // One flag per stored row, set once the row is in front, so that it is not appended a
            // second time from the old list.
            QList<bool> taken(old.size(), false);
            QList<CwRow> front;
            QStringList droppedIds;
            bool positionsChanged = false;
            // Zero is stored as an absent key. Comparing before writing keeps the changed flag
            // false when a sync brings the same values again.
            const auto setInt = [&](const QString& key, qint64 value) {
                if (value > 0) {
                    if (p.getInt(key) != value) {
                        p.setInt(key, value);
                        positionsChanged = true;
                    }
                } else if (p.getInt(key)) {
                    p.remove(key);
                    positionsChanged = true;
                }
            };
            for (const RemoteHistoryEntry& e : mine) {
                // An entry with an identity is stored without its URL, so it also matches a stored
                // row by id alone.
                const QString linkUrl = e.cwIdentity ? QString() : e.url;
                const qsizetype at = rowOf(old, e, linkUrl);
                if (at >= 0 && taken[at])
                    continue; // two entries for one stored row: the newer one stands
                // A protected row moves to the entry's place but keeps its own content and
                // positions.
                if (at >= 0 && keeps(keepLocal, old[at].channel.streamUrl.trimmed())) {
                    taken[at] = true;
                    front.append(old[at]);
                    continue;
                }
                // The same test guards a missing row: if the local state is to be kept, the entry
                // is not added.
                if (at < 0 && keeps(keepLocal, e.url))
                    continue;
                // Starting from the stored channel preserves the fields that are not assigned
                // below.
                Channel ch = at >= 0 ? old[at].channel : Channel();
                ch.id = e.id;
                ch.name = e.name;
                ch.streamUrl = linkUrl;
                ch.logoUrl = e.logoUrl;
                ch.groupTitle = e.groupTitle.value_or(QString());
                ch.type = e.kind;
                std::optional<CwExtras> extras =
                    e.cwIdentity ? std::optional<CwExtras>(e.cwIdentity->toExtras()) : CwExtras::fromWire(e.url, e.identity);
                QJsonObject stored;
                // Extras from the entry win; if it brings none, those of the matched row stay, and
                // a new row gets an empty object.
                if (extras && !extras->isEmpty())
                    stored = extras->toJson();
                else if (at >= 0)
                    stored = old[at].extras;
                if (at >= 0) {
                    taken[at] = true;
                    // A match by URL can change the row's id, which leaves the position keys of
                    // the former id without a row.
                    if (old[at].channel.id != e.id)
                        droppedIds << old[at].channel.id;
                }
                front.append(CwRow{ch, stored});
                // A negative position becomes 0 and so removes the key, while one above the limit
                // is cut to the limit.
                setInt(positionKey(e.id, scope), std::clamp<qint64>(e.positionMs, 0, syncwire::kMaxPositionMs));
                setInt(durationKey(e.id, scope), std::max<qint64>(e.durationMs, 0));
            }
            QList<CwRow> next = front;
            // Stored rows that no entry matched keep their relative order behind the synced ones.
            for (qsizetype i = 0; i < old.size(); ++i) {
                if (taken[i])
                    continue;
                if (replace && !keeps(keepLocal, old[i].channel.streamUrl.trimmed())) {
                    droppedIds << old[i].channel.id;
                    continue;
                }
                next.append(old[i]);
            }
            // The cut is made at the end, so unmatched old rows are the first to go.
            if (next.size() > kContinueWatchingMax)
                next.resize(kContinueWatchingMax);
            // A dropped id may still belong to another row, for example when one entry renames row
            // A to B by its URL and another entry brings id A. Its positions must then stay.
            QSet<QString> liveIds;
            for (const CwRow& r : next)
                liveIds.insert(r.channel.id);
            for (const QString& id : droppedIds) {
                if (liveIds.contains(id))
                    continue;
                if (p.getInt(positionKey(id, scope)) || p.getInt(durationKey(id, scope))) {
                    p.remove(positionKey(id, scope));
                    p.remove(durationKey(id, scope));
                    positionsChanged = true;
                }
            }
            // The comparison includes the order, so rows that merely moved count as a change too.
            if (next != old) {
                writeRows(kContinue + scope, next);
                rowsOf.insert(scope, next);
                anyChanged = true;
            }
            anyChanged = anyChanged || positionsChanged;
        }
        qDebug().noquote() << QStringLiteral("[StorageService] remote history: %1 entries, %2 scopes, replace=%3, changed=%4")
                                  .arg(entries.size())
                                  .arg(order.size())
                                  .arg(replace)
                                  .arg(anyChanged);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[StorageService] applyRemoteHistory failed:" << e.what();
    }
    // Runs after a caught failure as well, so scopes finished before it still bump the revision.
    if (anyChanged)
        bumpRevision();
    co_return anyChanged;
}

// Puts channel in the place of the entry's stored row, folds duplicates into it, carries the
// playback position over and then informs cloud sync. Returns false without writing when the
// channel has no id or no row has the entry's id.
QCoro::Task<bool> StorageService::rehomeContinue(CwEntry entry, Channel channel)
{
    // Copied before the wait for the lock, as the scope in use can change while the coroutine is
    // suspended.
    const QString scope = _scope;
    auto guard = co_await _writes.lock();
    try {
        if (channel.id.isEmpty())
            co_return false;
        const QString key = kContinue + scope;
        const QList<CwRow> old = readRows(key);
        const QString fromId = entry.channel.id;
        qsizetype found = -1;
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (old[i].channel.id == fromId) {
                found = i;
                break;
            }
        }
        if (found < 0)
            co_return false;

        Prefs& p = prefs();
        QList<Channel> replaced;
        // When id and URL both stay the same, the row is only refreshed and sync is told of no
        // move.
        if (old[found].channel.id != channel.id || old[found].channel.streamUrl != channel.streamUrl)
            replaced.append(old[found].channel);
        // Moves position and duration to the new id. A value already there wins: with 90000 stored
        // for the new id, an adopted 5000 is just deleted.
        const auto adopt = [&](const QString& id) {
            if (id == channel.id)
                return;
            const auto pos = p.getInt(positionKey(id, scope));
            const auto dur = p.getInt(durationKey(id, scope));
            if (pos && !p.getInt(positionKey(channel.id, scope)))
                p.setInt(positionKey(channel.id, scope), *pos);
            if (dur && !p.getInt(durationKey(channel.id, scope)))
                p.setInt(durationKey(channel.id, scope), *dur);
            p.remove(positionKey(id, scope));
            p.remove(durationKey(id, scope));
        };
        // Adopted before the folded rows, so the position of the row being moved takes precedence
        // over theirs.
        adopt(fromId);

        // Identity-only rows of the same title, and other rows of the same
        // item, fold into the moved row.
        const std::optional<CwIdentity> title = CwIdentity::fromChannel(channel);
        const QString url = channel.streamUrl.trimmed();
        QList<CwRow> rows;
        rows.reserve(old.size());
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (i == found) {
                // The new row keeps the old index and starts with empty extras.
                rows.append(CwRow{channel, {}});
                continue;
            }
            const CwRow& r = old[i];
            const CwEntry other{r.channel, r.extras.isEmpty() ? std::nullopt : CwExtras::fromJson(r.extras)};
            bool fold = r.channel.id == channel.id || (!url.isEmpty() && r.channel.streamUrl.trimmed() == url);
            // Title identity is compared only for rows that have nothing but an identity; a row
            // with its own different link stays separate.
            if (!fold && title && other.identityOnly()) {
                const auto id = other.identity();
                fold = id && id->same(*title);
            }
            if (fold) {
                adopt(r.channel.id);
                if (r.channel.id != channel.id)
                    replaced.append(r.channel);
                continue;
            }
            rows.append(r);
        }
        // Rows are stored before the sink is called, so a sink that reads the list sees the new
        // state.
        writeRows(key, rows);
        bumpRevision();
        // One synchronous step, in the order cloud sync relies on.
        for (const Channel& from : replaced)
            toSink("StorageService", "onContinueRehomed", [&](SyncSink& s) { s.onContinueRehomed(from, channel, scope); });
        toSink("StorageService", "onWatch", [&](SyncSink& s) { s.onWatch(channel); });
        // Read back after all adoptions, so the sink gets the merged values; a missing one is not
        // reported.
        if (const auto dur = p.getInt(durationKey(channel.id, scope)))
            toSink("StorageService", "onDuration", [&](SyncSink& s) { s.onDuration(channel.id, *dur); });
        if (const auto pos = p.getInt(positionKey(channel.id, scope)))
            toSink("StorageService", "onPosition", [&](SyncSink& s) { s.onPosition(channel.id, *pos, true); });
        co_return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[StorageService] rehomeContinue failed:" << e.what();
    }
    co_return false;
}
