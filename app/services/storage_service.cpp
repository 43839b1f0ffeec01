/*
 * Keeps viewing state and player preferences as plain keys in a Prefs store, with each watch list
 * held as a string list of JSON rows. Writers of viewing state copy the scope, wait for the shared
 * write lock, read a whole list, build a new one and write it back, then raise the revision where
 * listeners should reload and tell the sync sink where it follows that state. Getters and most
 * preference setters skip the lock and go straight to the store. An item's position and duration
 * live outside its row, under keys made from its id, so code that changes a row's id has to move
 * those keys too.
 */
#include "services/storage_service.h"

#include "services/cloudsync/cloudsync_sink.h"
#include "services/live_engine_policy.h"
#include "services/prefs.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSet>

#include <atomic>
#include <exception>

namespace {

const QString kContinue = QStringLiteral("continue_watching");
const QString kRecentLive = QStringLiteral("recently_watched_live");
// Has to stay equal to the literal in positionKey and durationKey, since clearRecentlyWatched
// finds both kinds of key by this prefix.
const QString kPositionPrefix = QStringLiteral("vod_position_");
const QString kScopeMark = QStringLiteral("~pl:");
const QString kLastUpdated = QStringLiteral("home_last_updated");
const QString kExtras = QStringLiteral("extras");

// Not owned here: whoever installs a service keeps it alive until another one, or nullptr, is
// installed.
std::atomic<StorageService*> g_installed{nullptr};

// Is `key` the list `base` of some scope (bare, or followed by a scope suffix)?
bool isListKeyOfAnyScope(const QString& key, const QString& base)
{
    if (!key.startsWith(base))
        return false;
    // The scope mark has to follow the base directly: "continue_watching~pl:0a1b2c3d" and the bare
    // "continue_watching" pass, while "continue_watching_x" does not.
    return key.size() == base.size() || QStringView(key).mid(base.size()).startsWith(kScopeMark);
}


// Equal ids or equal stream URLs are enough. Empty values never match, so two rows that both lack
// a URL are not taken for the same title.
bool sameTitle(const Channel& a, const Channel& b)
{
    if (!a.id.isEmpty() && a.id == b.id)
        return true;
    return !a.streamUrl.isEmpty() && a.streamUrl == b.streamUrl;
}

QString encodeRow(const CwRow& row)
{
    // The extras sit inside the channel's own JSON object under one more key, which is left out
    // when there are none.
    QJsonObject o = row.channel.toJson();
    if (!row.extras.isEmpty())
        o.insert(kExtras, row.extras);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A live TS stream plays under the raw-TS marker; what is stored, keyed and
// told to sync is the channel's own address (rows stored under the marked
// one are read as the channel's own).
Channel ownAddress(Channel c)
{
    c.streamUrl = LiveEnginePolicy::stripRawTsMarker(c.streamUrl);
    c.id = LiveEnginePolicy::stripRawTsMarker(c.id);
    return c;
}

// Gives nothing for text that is not a JSON object or not a channel. readRows skips such entries,
// so the next rewrite of the list no longer contains them.
std::optional<CwRow> decodeRow(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    auto ch = Channel::fromJson(o);
    if (!ch)
        return std::nullopt;
    // A missing extras key reads as an empty object, which matches what encodeRow leaves out.
    return CwRow{ownAddress(*ch), o.value(kExtras).toObject()};
}

} // namespace

StorageService::StorageService(Prefs* prefs, QObject* parent) : QObject(parent), _prefs(prefs) {}

StorageService& StorageService::instance()
{
    if (StorageService* s = g_installed.load())
        return *s;
    // Created on first use and never deleted, so it stays valid for callers that run during
    // process exit.
    static StorageService* shared = new StorageService(nullptr);
    return *shared;
}

void StorageService::installInstance(StorageService* service) { g_installed.store(service); }

// Looked up on each call, so a service built without a store follows the process-wide one.
Prefs& StorageService::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }

void StorageService::setScope(const QString& suffix)
{
    // Setting the same scope again raises no revision, which spares listeners a needless reload.
    if (suffix == _scope)
        return;
    _scope = suffix;
    bumpRevision();
}

void StorageService::bumpRevision()
{
    // Counted up before the signal, so a slot that reads the property already sees the new number.
    ++_revision;
    emit revisionChanged(_revision);
}

QList<CwRow> StorageService::readRows(const QString& key) const
{
    QList<CwRow> out;
    const auto list = prefs().getStringList(key);
    if (!list)
        return out;
    out.reserve(list->size());
    for (const QString& s : *list) {
        if (auto row = decodeRow(s))
            out.append(*row);
    }
    return out;
}

void StorageService::writeRows(const QString& key, const QList<CwRow>& rows)
{
    QStringList list;
    list.reserve(rows.size());
    for (const CwRow& r : rows)
        list.append(encodeRow(r));
    prefs().setStringList(key, list); // an empty list removes the key
}

QList<Channel> StorageService::getContinueWatching() const
{
    QList<Channel> out;
    for (const CwRow& r : readRows(scopedKey(kContinue)))
        out.append(r.channel);
    return out;
}

std::optional<CwEntry> StorageService::getContinueEntry(const QString& id) const
{
    for (const CwRow& r : readRows(scopedKey(kContinue))) {
        if (r.channel.id == id)
            return CwEntry{r.channel, r.extras.isEmpty() ? std::nullopt : CwExtras::fromJson(r.extras)};
    }
    return std::nullopt;
}

QList<Channel> StorageService::getRecentlyWatchedLive() const
{
    QList<Channel> out;
    for (const CwRow& r : readRows(scopedKey(kRecentLive)))
        out.append(r.channel);
    return out;
}

std::optional<qint64> StorageService::getVodPosition(const QString& id) const
{
    return prefs().getInt(positionKey(id, _scope));
}

std::optional<qint64> StorageService::getVodDuration(const QString& id) const
{
    return prefs().getInt(durationKey(id, _scope));
}

QString StorageService::keptIdOf(const QString& id, const QString& streamUrl) const
{
    // Stored rows are read with the raw-TS marker stripped, so the address has to lose it as well
    // before the two can be compared.
    const QString url = LiveEnginePolicy::stripRawTsMarker(streamUrl);
    if (url.isEmpty() || getVodPosition(id))
        return id;
    for (const CwRow& r : readRows(scopedKey(kContinue))) {
        // Example: item "b" has no position, but a row "a" at the same URL has 90000 stored, so
        // the answer is "a". A row without a position of its own is passed over.
        if (r.channel.streamUrl == url && r.channel.id != id && !r.channel.id.isEmpty() && getVodPosition(r.channel.id))
            return r.channel.id;
    }
    return id;
}

// The id is taken by value because the coroutine may be suspended at the lock after the caller's
// string is gone.
QCoro::Task<> StorageService::setVodPosition(QString id, qint64 positionMs, bool force)
{
    const QString scope = _scope;
    auto guard = co_await _writes.lock();
    // Position 0 is valid and is stored; only negative values are turned away.
    if (id.isEmpty() || positionMs < 0) {
        qDebug() << "[StorageService] position ignored (empty id or negative)";
        co_return;
    }
    try {
        prefs().setInt(positionKey(id, scope), positionMs);
        // Only a forced write raises the revision. Other position updates are stored and reported
        // to the sink without making listeners reload.
        if (force)
            bumpRevision();
    } catch (...) {
        qWarning() << "[StorageService] setVodPosition failed";
        co_return;
    }
    // Reached only after the value was stored, so the sink does not hear of a position that failed
    // to write.
    toSink("StorageService", "onPosition", [&](SyncSink& s) { s.onPosition(id, positionMs, force); });
}

QCoro::Task<> StorageService::setVodDuration(QString id, qint64 durationMs)
{
    const QString scope = _scope;
    auto guard = co_await _writes.lock();
    // Unlike a position, a duration of 0 is refused, so a length that is not known yet cannot
    // overwrite a stored one.
    if (id.isEmpty() || durationMs < 1)
        co_return;
    try {
        prefs().setInt(durationKey(id, scope), durationMs);
    } catch (...) {
        qWarning() << "[StorageService] setVodDuration failed";
        co_return;
    }
    toSink("StorageService", "onDuration", [&](SyncSink& s) { s.onDuration(id, durationMs); });
}

QCoro::Task<> StorageService::addRecentlyWatched(Channel channel)
{
    const QString scope = _scope;
    auto guard = co_await _writes.lock();
    const QString type = channel.typeLower();
    // Catch-up watches are recorded in neither list.
    if (type == QLatin1String("catchup"))
        co_return;
    const Channel row = ownAddress(channel.watchRecordCopy());
    if (row.id.isEmpty()) {
        qDebug() << "[StorageService] watch without id or stream URL ignored";
        co_return;
    }
    try {
        if (type == QLatin1String("live") || type == QLatin1String("radio")) {
            const QString key = kRecentLive + scope;
            const QList<CwRow> old = readRows(key);
            // The new row goes first and the older ones follow in order, without those of the same
            // title. With 30 other rows stored, 29 stay and the last one drops out.
            QList<CwRow> rows{CwRow{row, {}}};
            for (const CwRow& r : old)
                if (!sameTitle(r.channel, row) && rows.size() < kRecentLiveMax)
                    rows.append(r);
            // Watching the channel that is already on top with the same data changes nothing, so
            // neither the store nor the listeners are touched.
            if (rows != old) {
                writeRows(key, rows);
                bumpRevision();
            }
            // Live and radio end here: this list is kept on the device and the sink is not told
            // about it.
            co_return;
        }

        const QString key = kContinue + scope;
        const QList<CwRow> old = readRows(key);
        CwRow fresh{row, {}};
        QList<Channel> replaced;
        QList<CwRow> rest;
        bool mergedExtras = false;
        // Splits the old list into rows of other titles, kept in order, and rows of this title,
        // which give up their extras and saved position to the new row.
        for (const CwRow& r : old) {
            if (!sameTitle(r.channel, row)) {
                rest.append(r);
                continue;
            }
            // The earlier row of this title folds into the new one.
            if (!mergedExtras && !r.extras.isEmpty()) {
                // The first non-empty extras in list order win; those of later duplicates are
                // dropped.
                fresh.extras = r.extras;
                mergedExtras = true;
            }
            // The same title can sit under another id when only the URL matched. Rows with an
            // equal id must skip this block, since its removals would delete the position the new
            // row is about to use.
            if (r.channel.id != row.id) {
                replaced.append(r.channel);
                Prefs& p = prefs();
                const auto pos = p.getInt(positionKey(r.channel.id, scope));
                const auto dur = p.getInt(durationKey(r.channel.id, scope));
                // A value already under the new id wins, also among several old rows. If "a" holds
                // 90000 and "c" holds 40000, and "a" comes first, 90000 is kept and 40000 goes
                // away with its key.
                if (pos && !p.getInt(positionKey(row.id, scope)))
                    p.setInt(positionKey(row.id, scope), *pos);
                if (dur && !p.getInt(durationKey(row.id, scope)))
                    p.setInt(durationKey(row.id, scope), *dur);
                p.remove(positionKey(r.channel.id, scope));
                p.remove(durationKey(r.channel.id, scope));
            }
        }
        QList<CwRow> rows{fresh};
        for (const CwRow& r : rest) {
            // The new row counts towards the limit of 30, so at most 29 others stay. Rows that
            // fall off the end leave their position and duration keys in the store.
            if (rows.size() >= kContinueWatchingMax)
                break;
            rows.append(r);
        }
        // Guards only the store and the revision: the sink calls below run even when the list came
        // out the same.
        if (rows != old) {
            writeRows(key, rows);
            bumpRevision();
        }

        // One synchronous step, in the order cloud sync relies on.
        for (const Channel& from : replaced)
            toSink("StorageService", "onContinueRehomed", [&](SyncSink& s) { s.onContinueRehomed(from, row, scope); });
        // Follows the re-homing calls, so the sink has seen old ids move to this row before it
        // hears of the watch.
        toSink("StorageService", "onWatch", [&](SyncSink& s) { s.onWatch(row); });
        // Read back from the store instead of being remembered, so values carried over from a
        // replaced row are reported under the new id.
        if (auto dur = prefs().getInt(durationKey(row.id, scope)))
            toSink("StorageService", "onDuration", [&](SyncSink& s) { s.onDuration(row.id, *dur); });
        if (auto pos = prefs().getInt(positionKey(row.id, scope)))
            toSink("StorageService", "onPosition", [&](SyncSink& s) { s.onPosition(row.id, *pos, true); });
    } catch (...) {
        qWarning() << "[StorageService] addRecentlyWatched failed";
    }
}

QCoro::Task<> StorageService::removeContinueWatching(QString id)
{
    // The scope is copied into the task's parameter during this call, so a later scope change does
    // not redirect a removal still waiting for the lock.
    return removeContinueIn(std::move(id), _scope, "removeContinueWatching");
}

QCoro::Task<> StorageService::_removeContinueWatchingIn(QString id, QString scope)
{
    return removeContinueIn(std::move(id), std::move(scope), "_removeContinueWatchingIn");
}

QCoro::Task<> StorageService::removeContinueIn(QString id, QString scope, const char* op)
{
    auto guard = co_await _writes.lock();
    try {
        Prefs& p = prefs();
        // Done before the list is read and whether or not a row has this id, so a position without
        // a row can be removed too.
        p.remove(positionKey(id, scope));
        p.remove(durationKey(id, scope));
        const QString key = kContinue + scope;
        const QList<CwRow> old = readRows(key);
        QList<CwRow> rows;
        QList<Channel> removed;
        for (const CwRow& r : old) {
            // Collects every row with the id, not just the first, so duplicates leave together and
            // the sink gets them in one call.
            if (r.channel.id == id)
                removed.append(r.channel);
            else
                rows.append(r);
        }
        // With no matching row the list is left unwritten.
        if (!removed.isEmpty())
            writeRows(key, rows);
        // Raised even when no row was found, because a stored position may have gone.
        bumpRevision();
        if (!removed.isEmpty())
            toSink("StorageService", "onContinueRemoved", [&](SyncSink& s) { s.onContinueRemoved(removed, scope); });
    } catch (...) {
        qWarning() << "[StorageService]" << op << "failed";
    }
}

QCoro::Task<> StorageService::removeRecentlyWatchedLive(QString id)
{
    const QString scope = _scope;
    auto guard = co_await _writes.lock();
    try {
        const QString key = kRecentLive + scope;
        const QList<CwRow> old = readRows(key);
        QList<CwRow> rows;
        for (const CwRow& r : old)
            if (r.channel.id != id)
                rows.append(r);
        // Rows are only ever left out here, so comparing sizes is enough to see a change.
        if (rows.size() != old.size())
            writeRows(key, rows);
        bumpRevision();
    } catch (...) {
        qWarning() << "[StorageService] removeRecentlyWatchedLive failed";
    }
}

QCoro::Task<> StorageService::clearRecentlyWatched()
{
    auto guard = co_await _writes.lock();
    try {
        Prefs& p = prefs();
        // The removed rows matter only to a sink; without one, the lists are dropped without being
        // decoded.
        const bool tell = activeSyncSink() != nullptr;
        QList<Channel> removed;
        QStringList doomed;
        // Keys are gathered first and removed together at the end, so the lists can still be read
        // during the loop.
        const QStringList keys = p.keys();
        for (const QString& k : keys) {
            if (isListKeyOfAnyScope(k, kContinue)) {
                if (tell)
                    for (const CwRow& r : readRows(k))
                        removed.append(r.channel);
                doomed.append(k);
            } else if (isListKeyOfAnyScope(k, kRecentLive) || k.startsWith(kPositionPrefix)) {
                // Durations are caught as well, since their keys start with the position prefix,
                // and so are the keys of every scope.
                doomed.append(k);
            }
        }
        p.removeAll(doomed);
        bumpRevision();
        // The removed rows are reported before the clearing itself, so the sink gets them while
        // they still mean something to it.
        if (!removed.isEmpty())
            toSink("StorageService", "onContinueRemoved", [&](SyncSink& s) { s.onContinueRemoved(removed, QString()); });
        toSink("StorageService", "onContinueCleared", [&](SyncSink& s) { s.onContinueCleared(); });
    } catch (...) {
        qWarning() << "[StorageService] clearRecentlyWatched failed";
    }
}

std::optional<QDateTime> StorageService::getLastUpdated() const
{
    auto v = prefs().getInt(kLastUpdated);
    // Zero and negative values count as never updated.
    if (!v || *v <= 0)
        return std::nullopt;
    qint64 ms = *v;
    // Example: 1700000000 is below the limit and becomes 1700000000000. Read as milliseconds, the
    // limit falls in 1973, so a present-day millisecond value always lies above it.
    if (ms < 100'000'000'000LL)
        ms *= 1000; // written in seconds by older builds
    return QDateTime::fromMSecsSinceEpoch(ms);
}

void StorageService::setLastUpdated(const QDateTime& time)
{
    if (!time.isValid())
        return;
    prefs().setInt(kLastUpdated, time.toMSecsSinceEpoch());
}

// Engine preferences.
QString StorageService::getLiveEnginePref() const { return LiveEnginePolicy::normalizePrefOr(prefs().getString(QStringLiteral("live_engine_pref"))); }
// Unlike the normalised getter, this one lets a caller tell a missing setting from a stored one.
std::optional<QString> StorageService::getLiveEnginePrefRaw() const { return prefs().getString(QStringLiteral("live_engine_pref")); }
// Normalised on the way in as well as on the way out, so the raw getter normally returns a
// normalised value too.
void StorageService::setLiveEnginePref(const QString& pref) { prefs().setString(QStringLiteral("live_engine_pref"), LiveEnginePolicy::normalizePrefOr(pref)); }
QStringList StorageService::getLiveEngineForceMpv() const { return prefs().getStringList(QStringLiteral("live_engine_force_mpv")).value_or(QStringList()); }
QStringList StorageService::getLiveEngineForceMedia3() const { return prefs().getStringList(QStringLiteral("live_engine_force_media3")).value_or(QStringList()); }
QStringList StorageService::getLiveEngineAutoMpv() const { return prefs().getStringList(QStringLiteral("live_engine_auto_mpv")).value_or(QStringList()); }
QStringList StorageService::getVodEngineForceMpv() const { return prefs().getStringList(QStringLiteral("vod_engine_force_mpv")).value_or(QStringList()); }
// Takes no list: it can only empty the setting. An empty list removes the key, and the getter then
// falls back to an empty list.
void StorageService::setLiveEngineForceMpv() { prefs().setStringList(QStringLiteral("live_engine_force_mpv"), {}); }
void StorageService::setLiveEngineForceMedia3() { prefs().setStringList(QStringLiteral("live_engine_force_media3"), {}); }
void StorageService::setLiveEngineAutoMpv(const QStringList& list) { prefs().setStringList(QStringLiteral("live_engine_auto_mpv"), list); }
void StorageService::setVodEngineForceMpv(const QStringList& list) { prefs().setStringList(QStringLiteral("vod_engine_force_mpv"), list); }
std::optional<QString> StorageService::getVodEnginePref() const { return prefs().getString(QStringLiteral("vod_engine_pref")); }
void StorageService::setVodEnginePref(const QString& pref) { prefs().setString(QStringLiteral("vod_engine_pref"), pref); }
// Comparing the optional with true makes a missing value read as false.
bool StorageService::getVodEngineSeeded() const { return prefs().getBool(QStringLiteral("vod_engine_seeded")) == true; }
void StorageService::setVodEngineSeeded() { prefs().setBool(QStringLiteral("vod_engine_seeded"), true); }
std::optional<QString> StorageService::getEngineLedger() const { return prefs().getString(QStringLiteral("engine_ledger_v1")); }
void StorageService::setEngineLedger(const QString& text) { prefs().setString(QStringLiteral("engine_ledger_v1"), text); }
void StorageService::clearEngineLedger() { prefs().remove(QStringLiteral("engine_ledger_v1")); }
std::optional<QString> StorageService::getPlayerLabTeardown() const { return prefs().getString(QStringLiteral("player_lab_teardown")); }
std::optional<QString> StorageService::getPlayerLabPath() const { return prefs().getString(QStringLiteral("player_lab_path")); }
std::optional<QString> StorageService::getPlayerLabSurface() const { return prefs().getString(QStringLiteral("player_lab_surface")); }
std::optional<bool> StorageService::getPlayerLabOverlay() const { return prefs().getBool(QStringLiteral("player_lab_overlay")); }

// Quality, track and fit preferences.
QString StorageService::getQualityPref() const { return prefs().getString(QStringLiteral("quality_pref")).value_or(QStringLiteral("auto")); }
// Stored as given; "auto" is only the getter's answer when nothing is stored.
void StorageService::setQualityPref(const QString& quality) { prefs().setString(QStringLiteral("quality_pref"), quality); }
std::optional<QString> StorageService::getAudioMem() const { return prefs().getString(QStringLiteral("audio_mem_v1")); }

void StorageService::setAudioMem(const QString& text)
{
    // Empty text removes the key, so the getter reports no value instead of an empty string.
    if (text.isEmpty())
        prefs().remove(QStringLiteral("audio_mem_v1"));
    else
        prefs().setString(QStringLiteral("audio_mem_v1"), text);
}

std::optional<QString> StorageService::getSubLang() const { return prefs().getString(QStringLiteral("sub_lang")); }
std::optional<qint64> StorageService::getSubSize() const { return prefs().getInt(QStringLiteral("sub_size")); }
std::optional<qint64> StorageService::getSubColor() const { return prefs().getInt(QStringLiteral("sub_color")); }
std::optional<bool> StorageService::getSubBox() const { return prefs().getBool(QStringLiteral("sub_box")); }

void StorageService::setSubLang(const QString& lang)
{
    // An empty language clears the choice, again by removing the key.
    if (lang.isEmpty())
        prefs().remove(QStringLiteral("sub_lang"));
    else
        prefs().setString(QStringLiteral("sub_lang"), lang);
}

void StorageService::setSubSize(qint64 size) { prefs().setInt(QStringLiteral("sub_size"), size); }
void StorageService::setSubColor(qint64 color) { prefs().setInt(QStringLiteral("sub_color"), color); }
void StorageService::setSubBox(bool on) { prefs().setBool(QStringLiteral("sub_box"), on); }
std::optional<QString> StorageService::getFastFitPref() const { return prefs().getString(QStringLiteral("fast_fit_pref")); }

QCoro::Task<> StorageService::setFastFitPref(QString text)
{
    // Waits its turn in the write queue, unlike the other preference setters here, which write at
    // once.
    auto guard = co_await _writes.lock();
    prefs().setString(QStringLiteral("fast_fit_pref"), text);
}
