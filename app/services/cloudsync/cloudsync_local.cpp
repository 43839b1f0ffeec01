// The engine's local side: viewing and favourite events become queued
// operations, and the queue is pushed in batches.
#include "services/cloudsync/cloudsync_service.h"

#include "models/text_sanitizer.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cw/cw_identity.h"
#include "services/live_engine_policy.h"
#include "services/xtream_client.h"
#include "utils/clock.h"
#include "utils/player_timers.h"

#include <QDebug>
#include <QTimeZone>
#include <QUrl>

#include <exception>

namespace {

// The length limit is applied after cleaning, so it counts the characters that are really sent.
// The fallback stands in when cleaning leaves nothing, for example for a name made only of
// characters the sanitizer removes.
QString cleanName(const QString& name, const QString& fallback)
{
    QString n = TextSanitizer::clean(name);
    if (n.size() > syncwire::kMaxNameChars)
        n.truncate(syncwire::kMaxNameChars);
    return n.isEmpty() ? fallback : n;
}

bool isHistoryKind(const QString& type) { return type == QLatin1String("movie") || type == QLatin1String("series"); }

QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); }

} // namespace

// Gate for every URL that is queued from an event. It tests the text as given, so callers trim
// first; a URL exactly kMaxUrlChars long still passes.
bool CloudSyncService::_syncable(const QString& url)
{
    return !url.isEmpty() && url.size() <= syncwire::kMaxUrlChars && XtreamClient::isValidStreamUrl(url);
}

// Not the plain opposite of _syncable: a blank URL is false in both, because there is nothing to
// judge.
bool CloudSyncService::_neverSynced(const QString& url)
{
    const QString t = url.trimmed();
    return !t.isEmpty() && !_syncable(t);
}

// Tells whether a URL is in use on this device: its tracked row holds unqueued progress or was
// reported on less than two minutes ago. A clean row last reported 119'999 ms ago counts, one at
// 120'000 ms does not. The scan compares URLs because _tracked is keyed by item id.
bool CloudSyncService::_playingHere(const QString& url) const
{
    const qint64 n = now();
    for (const auto& [id, row] : _tracked)
        if (row.streamUrl == url && (row.dirty || n - row.lastReportAt < 120'000))
            return true;
    return false;
}

// Accepts only http and https addresses with a host. What is returned is the trimmed input, not
// the form QUrl would write, so the spelling of the address is kept.
std::optional<QString> CloudSyncService::_logoOf(const std::optional<QString>& url) const
{
    if (!url)
        return std::nullopt;
    const QString t = url->trimmed();
    if (t.isEmpty() || t.size() > syncwire::kMaxUrlChars)
        return std::nullopt;
    const QUrl u(t);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return t;
}

// The token is an optional extra: a missing callback, an unknown identity or an exception all give
// none, and the event is still queued without it.
std::optional<QString> CloudSyncService::_idnOf(const Channel& item) const
{
    try {
        if (!_host || !_host->identityOf)
            return std::nullopt;
        const std::optional<TitleIdentity> identity = _host->identityOf(item);
        return identity ? IdentityCodec::encode(*identity) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- sink events

void CloudSyncService::onWatch(const Channel& item)
{
    if (!_active)
        return;
    try {
        if (!isHistoryKind(item.type))
            return;
        const QString url = LiveEnginePolicy::stripRawTsMarker(item.streamUrl.trimmed());
        if (!_syncable(url))
            return;
        // Removing before inserting moves an item that is watched again to the newest end, so the
        // trimming loop below evicts the rows left alone longest. The row also starts anew, with
        // no progress marked as dirty.
        _tracked.remove(item.id);
        // True when onContinueRehomed has just announced this URL: the row was moved, not freshly
        // watched. Such a row carries the old viewing time instead of the current one.
        const bool rehomed = _rehomeUrl == url;
        TrackedRow row;
        row.streamUrl = url;
        row.kind = item.type;
        row.name = cleanName(item.name, QStringLiteral("?"));
        row.logoUrl = _logoOf(item.logoUrl);
        row.idn = _idnOf(item);
        row.lastReportAt = now();
        if (rehomed)
            row.watchedAtMs = _rehomeMs;
        _tracked.insertNewest(item.id, row);
        while (_tracked.size() > kMaxTracked)
            _tracked.removeOldest();
        // A moved row must not look newer than its last real viewing, so it takes the carried
        // time, and never lowers a known one: with 5000 stored and 3000 carried, 5000 stays. A
        // real viewing takes the current stamp.
        if (rehomed)
            _histTs[url] = std::max(_histTs.value(url, 0), _rehomeMs);
        else
            _histTs[url] = _stamp();
        _schedulePersist();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] watch event dropped:" << e.what();
    }
}

// Only updates the tracked row and does not mark it dirty: the duration travels with the next
// history operation that a position report causes. An untracked id is ignored.
void CloudSyncService::onDuration(const QString& id, qint64 durationMs)
{
    if (!_active)
        return;
    if (const TrackedRow* r = _tracked.find(id)) {
        TrackedRow row = *r;
        row.durationMs = std::max<qint64>(durationMs, 0);
        _tracked.replace(id, row);
    }
}

void CloudSyncService::onPosition(const QString& id, qint64 positionMs, bool force)
{
    if (!_active)
        return;
    try {
        const TrackedRow* found = _tracked.find(id);
        if (!found)
            return;
        TrackedRow row = *found;
        // An unforced report means real playback, so the time carried over from a re-homed row no
        // longer applies and _convertDirty will stamp the current time. A forced report keeps the
        // carried time.
        if (!force)
            row.watchedAtMs.reset();
        const qint64 n = now();
        // A forced report without a carried time is noted as 17 seconds in the past: at n =
        // 100'000 the field becomes 83'000. In the other cases it is the current time.
        _lastPlaybackAt = (force && !row.watchedAtMs) ? n - 17'000 : n;
        row.lastReportAt = n;
        row.positionMs = std::max<qint64>(positionMs, 0);
        // Whole seconds are compared, so 9'999 ms gives 9 and marks nothing, while 10'000 ms does.
        // A row that is already dirty stays dirty when the position drops below the limit.
        if (row.positionMs / 1000 >= 10)
            row.dirty = true;
        // The row must be written back before _convertDirty runs, since that reads it from
        // _tracked again.
        _tracked.replace(id, row);
        if (force) {
            if (_convertDirty(&id))
                _localChanged();
        } else if (row.dirty && _foreground && !isArmed(_positionTimer)) {
            // Unforced progress is collected and queued by the tick, not on each report. While the
            // app is in the background no tick is started here and the row simply stays dirty.
            _idlePosTicks = 0;
            _positionTimer = arm(kPositionTickMs, &CloudSyncService::_onPosTick, &_positionArmedMs, true);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] position event dropped:" << e.what();
    }
}

// Queues collected progress at intervals and stops itself after two idle ticks in a row. One idle
// tick followed by new progress sets the count back to 0; once stopped, the next dirty position in
// onPosition starts the timer again.
void CloudSyncService::_onPosTick()
{
    if (!_active)
        return;
    if (_convertDirty()) {
        _idlePosTicks = 0;
        _localChanged();
        return;
    }
    if (++_idlePosTicks >= 2)
        cancel(_positionTimer);
}

// Turns dirty rows into history operations, either one row or, with null, all of them. It returns
// whether anything was queued and leaves the call to _localChanged to the caller. The ids are
// copied first because rows are replaced during the loop.
bool CloudSyncService::_convertDirty(const QString* only)
{
    bool queued = false;
    const QStringList ids = only ? QStringList{*only} : _tracked.keys();
    for (const QString& id : ids) {
        const TrackedRow* found = _tracked.find(id);
        if (!found || !found->dirty)
            continue;
        TrackedRow row = *found;
        row.dirty = false;
        qint64 time = _stamp();
        bool explicitTime = false;
        if (row.watchedAtMs) {
            const qint64 at = *row.watchedAtMs;
            row.watchedAtMs.reset();
            // A re-homed row for which no earlier viewing time was known carries 0. It is marked
            // clean without an operation, so that the move alone is not sent as a viewing.
            if (at < 1) {
                _tracked.replace(id, row);
                continue;
            }
            time = at;
            explicitTime = true;
        }
        _tracked.replace(id, row);
        SyncHistory h;
        h.streamUrl = row.streamUrl;
        h.kind = row.kind;
        h.name = row.name;
        h.logoUrl = row.logoUrl;
        h.positionMs = row.positionMs;
        h.durationMs = row.durationMs;
        h.watchedAt = utc(time);
        h.token = row.idn;
        _queue.put(SyncOp::histUpsert(h));
        queued = true;
        // A carried time may not push back a newer known one: with 9000 stored and 5000 carried,
        // 9000 stays. A current stamp is stored in any case.
        if (!(explicitTime && _histTs.value(row.streamUrl, 0) >= time))
            _histTs[row.streamUrl] = time;
    }
    return queued;
}

// A failing or absent callback gives an empty set, so the deletion that asked goes ahead with the
// spellings held in memory.
QSet<QString> CloudSyncService::_persistedForeign(const QString& url)
{
    try {
        if (_host && _host->foreignSpellings)
            return _host->foreignSpellings(url);
    } catch (...) {
    }
    return {};
}

void CloudSyncService::onContinueRemoved(const QList<Channel>& rows, const QString& scope)
{
    if (!_active)
        return;
    try {
        bool changed = false;
        for (const Channel& row : rows) {
            const QString type = row.type.toLower();
            // Live and radio rows are not part of the synced history; onWatch does not track them
            // either.
            if (type == QLatin1String("live") || type == QLatin1String("radio"))
                continue;
            const QString url = row.streamUrl.trimmed();
            if (_syncable(url)) {
                _queue.put(SyncOp::histDelete(url));
                // The same title may be known under other URLs, so each of those is deleted too:
                // first the ones in memory, then the persisted ones not yet listed. Both sets are
                // sorted because QSet has no fixed order, which keeps the order of the operations
                // repeatable.
                QStringList spellings = _histSpellings.value(url).values();
                spellings.sort();
                QStringList persisted = _persistedForeign(url).values();
                persisted.sort();
                for (const QString& s : persisted)
                    if (!spellings.contains(s))
                        spellings.append(s);
                for (const QString& s : spellings) {
                    if (s == url)
                        continue;
                    _queue.put(SyncOp::histDelete(s));
                    _histTs.remove(s);
                }
                _tracked.remove(row.id);
                _histTs.remove(url);
                changed = true;
            }
            // Runs even when the row's own URL cannot be synced, because the URLs recorded for its
            // identity may still be syncable.
            if (_deleteWireHandles(row, scope))
                changed = true;
        }
        if (changed)
            _localChanged();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] removal event dropped:" << e.what();
    }
}

// Deletes the URLs recorded in _wire for this row's identity within the scope. The result tells
// only whether an operation was queued; the map can change without one, which is why it is marked
// for saving here and not by the caller.
bool CloudSyncService::_deleteWireHandles(const Channel& row, const QString& scope)
{
    const std::optional<CwIdentity> identity = CwIdentity::fromChannel(row);
    if (!identity)
        return false;
    const QString id = identity->ik();
    const QStringList urls = _wire.urlsFor(scope, id);
    if (urls.isEmpty())
        return false;
    bool queued = false;
    for (const QString& u : urls) {
        _histTs.remove(u);
        if (_syncable(u)) {
            _queue.put(SyncOp::histDelete(u));
            queued = true;
        }
    }
    _wire.removeKey(scope, id);
    _markWireDirty();
    return queued;
}

void CloudSyncService::onContinueRehomed(const Channel& from, const Channel& to, const QString& scope)
{
    if (!_active)
        return;
    try {
        const std::optional<CwIdentity> fromIdentity = CwIdentity::fromChannel(from);
        const std::optional<CwIdentity> toIdentity = CwIdentity::fromChannel(to);
        if (!fromIdentity || !toIdentity)
            return;
        const QString fromId = fromIdentity->ik();
        const QString toId = toIdentity->ik();
        const QString oldUrl = from.streamUrl.trimmed();
        const QString newUrl = to.streamUrl.trimmed();
        // The newest time known for the old URL or any URL recorded for the old identity: 4000 and
        // 7000 give 7000, none gives 0. It has to be read before the move below takes those URLs
        // away from the old identity.
        qint64 newest = 0;
        if (!oldUrl.isEmpty())
            newest = std::max(newest, _histTs.value(oldUrl, 0));
        for (const QString& u : _wire.urlsFor(scope, fromId))
            newest = std::max(newest, _histTs.value(u, 0));
        _rehomeUrl = newUrl;
        _rehomeMs = newest;
        // The watch event of the new row follows in the same step; after it
        // the note is gone.
        QPointer<CloudSyncService> self(this);
        // The queued call runs only once control is back in the event loop, after the watch event
        // has used the note. Comparing the URL keeps it from clearing the note of a later
        // re-homing, and the guarded pointer covers destruction in between.
        QMetaObject::invokeMethod(
            this,
            [self, newUrl] {
                if (self && self->_rehomeUrl == newUrl)
                    self->_rehomeUrl.reset();
            },
            Qt::QueuedConnection);
        const bool moved = _wire.move(scope, fromId, toId);
        // The old URL stays recorded under the new identity, so removing the moved row later also
        // queues a deletion for the old one.
        bool added = false;
        if (_syncable(oldUrl) && oldUrl != newUrl)
            added = _wire.put(scope, toId, oldUrl);
        if (added || moved)
            _markWireDirty();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] re-home event dropped:" << e.what();
    }
}

// Clearing queues no deletion per row. It records a cutoff time, in memory and in the store, and
// asks for a full pass through _fullDue.
void CloudSyncService::onContinueCleared()
{
    if (!_active)
        return;
    try {
        _histCutoffMs = _stamp();
        if (_store)
            _store->setHistCutoffMs(_histCutoffMs);
        // The viewing times have to go first, as the list of URLs comes from the map that is
        // emptied next.
        for (const QString& u : _wire.allUrls())
            _histTs.remove(u);
        if (!_wire.isEmpty()) {
            _wire.clear();
            _markWireDirty();
        }
        _fullDue = true;
        _localChanged();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] clear event dropped:" << e.what();
    }
}

// Drops the cutoff from memory and store once it is kCutoffLifeMs old; without a cutoff it does
// nothing.
void CloudSyncService::_expireCutoff()
{
    if (_histCutoffMs && _stamp() - *_histCutoffMs >= kCutoffLifeMs) {
        _histCutoffMs.reset();
        if (_store)
            _store->setHistCutoffMs(std::nullopt);
    }
}

void CloudSyncService::onFavorite(const Channel& item, bool added)
{
    if (!_active)
        return;
    try {
        const QString url = LiveEnginePolicy::stripRawTsMarker(item.streamUrl.trimmed());
        if (!_syncable(url))
            return;
        if (added) {
            static const QStringList kinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                           QStringLiteral("radio")};
            SyncFavorite f;
            f.streamUrl = url;
            // Any type outside the four known kinds is sent as "live".
            f.kind = kinds.contains(item.type) ? item.type : QStringLiteral("live");
            f.name = cleanName(item.name, QStringLiteral("Favorite"));
            f.logoUrl = _logoOf(item.logoUrl);
            f.addedAt = utc(_stamp());
            f.token = _idnOf(item);
            _queue.put(SyncOp::favUpsert(f));
        } else {
            // Spellings gathered in memory may also be favourites of their own or belong to
            // another line, so the host filters them. If that fails none of them is used: deleting
            // too little is preferred to removing another favourite.
            QSet<QString> spellings = _favSpellings.value(url);
            spellings.unite(_foreignFavs.value(url));
            if (!spellings.isEmpty() && _host && _host->deletableSpellings) {
                try {
                    spellings = _host->deletableSpellings(spellings);
                } catch (...) {
                    spellings.clear();
                }
            }
            QStringList aliases = spellings.values();
            aliases.sort();
            QStringList persisted = _persistedForeign(url).values();
            persisted.sort();
            for (const QString& s : persisted)
                if (!aliases.contains(s))
                    aliases.append(s);
            // The URL itself is already the target of the operation and must not appear among its
            // aliases.
            aliases.removeAll(url);
            _queue.put(SyncOp::favDelete(url, aliases));
        }
        _localChanged();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] favourite event dropped:" << e.what();
    }
}

// Remembers under which foreign URL a local favourite is also known; onFavorite reads this when
// the favourite is removed.
void CloudSyncService::noteForeignFavorite(const QString& localUrl, const QString& foreignUrl)
{
    if (localUrl.isEmpty() || foreignUrl.isEmpty() || localUrl == foreignUrl)
        return;
    _foreignFavs[localUrl].insert(foreignUrl);
}

// ---------------------------------------------------------------- debounce and persistence

void CloudSyncService::_localChanged()
{
    // A new local change lifts a pause and restarts the backoff, so it gets a prompt attempt.
    // After a tooLarge error the pause stays.
    if (_paused && _lastError != CloudSyncErrorKind::tooLarge) {
        _paused = false;
        _backoff.reset();
    }
    _publish();
    _schedulePersist();
    // In the foreground every change restarts the wait, so a burst of changes ends in one push. In
    // the background the push is requested at once.
    if (_foreground) {
        cancel(_debounceTimer);
        _debounceTimer = arm(kDebounceMs, &CloudSyncService::_onDebounceFired, &_debounceArmedMs);
    } else {
        want();
    }
}

void CloudSyncService::_onDebounceFired()
{
    _debounceTimer.reset();
    if (isArmed(_retryTimer))
        return; // the retry pushes
    const qint64 n = now();
    // After slow replies the push waits out the rest of the slow period plus one debounce: with
    // _slowUntil at 50'000 and n at 30'000 that is 20'000 ms + kDebounceMs.
    if (_slowUntil && _slowWait(n)) {
        _debounceTimer = arm(*_slowUntil - n + kDebounceMs, &CloudSyncService::_onSlowDebounceFired, &_debounceArmedMs);
        return;
    }
    want();
}

// Does not test the slow period again, so a push is put off by it only once per wait.
void CloudSyncService::_onSlowDebounceFired()
{
    _debounceTimer.reset();
    if (isArmed(_retryTimer))
        return;
    want();
}

// Unlike the debounce, a running timer is left alone, so steady changes cannot keep postponing the
// write. In the background it writes immediately.
void CloudSyncService::_schedulePersist()
{
    if (!_foreground) {
        _persistNow();
        return;
    }
    if (!isArmed(_persistTimer))
        _persistTimer = arm(kPersistMs, &CloudSyncService::_persistNow, &_persistArmedMs);
}

void CloudSyncService::_markWireDirty()
{
    _wireDirty = true;
    _schedulePersist();
}

void CloudSyncService::_persistNow()
{
    cancel(_persistTimer);
    if (!_store || !_active)
        return;
    try {
        // An empty queue is stored as no value. Queue and viewing times are written on each call,
        // the wire map only when it was marked dirty.
        _store->setQueueJson(_queue.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(_queue.encode())));
        _store->setHistTs(_histTs);
        if (_wireDirty) {
            _wireDirty = false;
            _store->setCwWireJson(_wire.encode());
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] persist failed:" << e.what();
    }
}

// ---------------------------------------------------------------- server time, latency and the push

void CloudSyncService::_noteServerTime(const QDateTime& serverTime)
{
    if (!serverTime.isValid())
        return;
    // Server time minus device time, limited in both directions so that an absurd reply cannot
    // shift the stamps without bound.
    const qint64 offset = std::clamp(serverTime.toMSecsSinceEpoch() - now(), -kMaxClockOffsetMs, kMaxClockOffsetMs);
    const qint64 before = _clockOffsetMs;
    _clockOffsetMs = offset;
    // Small jitter is not written to the store: a change from 400 to 1400 ms is used in memory
    // only, one to 1401 ms is saved.
    if (std::abs(offset - before) > 1000 && _store)
        _store->setClockOffsetMs(offset);
}

// Each slow reply in a row takes the next backoff step as the new slow period; a single quick
// reply ends the period and resets the steps.
void CloudSyncService::_noteLatency(qint64 ms)
{
    if (ms <= kSlowReplyMs) {
        _slowBackoff.reset();
        _slowUntil.reset();
        return;
    }
    _slowUntil = now() + _slowBackoff.next().count();
}

void CloudSyncService::_noteRefused()
{
    _droppedThisPass = true;
    _refusalStands = true;
}

// A successful push clears the standing refusal only if nothing was dropped in this pass;
// otherwise the later successes would hide the loss.
void CloudSyncService::_notePushedThrough()
{
    if (!_droppedThisPass)
        _refusalStands = false;
}

// Pushes the queue batch by batch. False means that it stopped on an error, a missing API or a
// changed epoch; true does not promise an empty queue, since the loop also ends after
// kMaxFlushRequests requests.
QCoro::Task<bool> CloudSyncService::_flush(quint64 epoch, QString groupId, QString mac)
{
    QPointer<CloudSyncService> self(this);
    std::shared_ptr<CloudSyncApi> api = _deps.api;
    if (!api)
        co_return false;
    for (int request = 0; request < kMaxFlushRequests && !_queue.isEmpty(); ++request) {
        const QList<SyncOp> ops = _isolate ? _queue.takeSnapshotOps(1) : _queue.takeSnapshotOps();
        if (ops.isEmpty())
            break;
        const qint64 started = now();
        std::optional<CloudSyncApiException> refused;
        QDateTime serverTime;
        try {
            auto push = _pushNegotiated(mac, groupId, SyncQueue::batchFor(ops));
            serverTime = co_await push;
        } catch (const CloudSyncApiException& e) {
            refused = e;
        }
        // The service may have been destroyed or its epoch changed while the push was suspended,
        // so this comes before any member is touched, also after a refusal.
        if (!self || _epoch != epoch)
            co_return false;
        if (refused) {
            // Other errors say nothing against the operations themselves, so they are left
            // unacknowledged and stay queued for a later attempt.
            if (refused->kind != CloudSyncErrorKind::badRequest) {
                fail(*refused);
                co_return false;
            }
            if (ops.size() == 1) {
                // Refused on its own: it can never be sent; drop it and say so.
                _queue.ack(ops);
                ++_dropped;
                _noteRefused();
                qWarning().noquote() << QStringLiteral("[CloudSync] the backend refused a %1 operation; dropped (%2 so far)")
                                            .arg(QLatin1String(SyncOp::typeTag(ops.first().type)))
                                            .arg(_dropped);
                _schedulePersist();
                _publish();
            } else {
                // A refused batch does not tell which operation is at fault, so the following
                // requests carry one each. With three queued and one bad, the batch fails, two go
                // through singly and only the bad one is dropped: four requests in all.
                _isolate = true;
            }
            continue;
        }
        _noteLatency(now() - started);
        _notePushedThrough();
        _queue.ack(ops);
        _noteServerTime(serverTime);
        _backoff.reset();
        _schedulePersist();
        _publish();
    }
    _isolate = false;
    co_return true;
}
