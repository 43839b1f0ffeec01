// Pairing and the group's devices: codes for other devices, joining the
// group behind a typed code, the device list, rename, unlink and leaving.
// Every call to the backend runs as a task of the engine's loop, so none
// overlaps a pass or another.
#include "services/cloudsync/cloudsync_service.h"

#include "services/prefs.h"
#include "utils/clock.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

namespace {

// Awaits the task built by `make` and parks its value in `out`. Both arguments are taken by value,
// so they live in the coroutine frame for as long as the task is suspended. When `make` throws,
// `out` stays empty.
template <typename T>
QCoro::Task<void> into(std::shared_ptr<std::optional<T>> out, std::function<QCoro::Task<T>()> make)
{
    auto t = make();
    T value = co_await t;
    *out = std::move(value);
}

// Runs `make` as a task of the engine's loop and hands back its result.
template <typename T>
QCoro::Task<T> asTask(CloudSyncService* engine, std::function<QCoro::Task<T>()> make)
{
    // The queue's own task carries no value, so the result comes back through this shared slot.
    // The slot is dereferenced only after `queued` has been awaited, because it is empty until
    // `into` has finished.
    auto out = std::make_shared<std::optional<T>>();
    auto queued = engine->enqueueTask([out, make]() { return into<T>(out, make); });
    co_await queued;
    T value = std::move(**out);
    co_return value;
}

CloudSyncApiException localError(CloudSyncErrorKind kind) { return CloudSyncApiException(kind, 0); }

} // namespace

// ---------------------------------------------------------------- helpers

CloudSyncStore& CloudSyncService::_requireStore()
{
    // A store that cannot be loaded surfaces as `cancelled`, so callers can use the returned
    // reference without a null test.
    CloudSyncStore* store = _loadStore();
    if (!store)
        throw localError(CloudSyncErrorKind::cancelled);
    return *store;
}

CloudSyncApi& CloudSyncService::_api()
{
    if (!_deps.api)
        throw localError(CloudSyncErrorKind::cancelled);
    return *_deps.api;
}

// Group id and MAC that a backend call needs. The group id is read before the MAC is awaited, and
// if either is absent the result is a locally made `unauthorized`. Callers await this outside
// their try blocks, so that local error never reaches `_guard401` and does not unpair the device.
QCoro::Task<CloudSyncService::Creds> CloudSyncService::_creds()
{
    const std::optional<QString> groupId = _store ? _store->groupId() : std::nullopt;
    auto ask = _mac();
    const std::optional<QString> mac = co_await ask;
    if (!groupId || !mac)
        throw localError(CloudSyncErrorKind::unauthorized);
    co_return Creds{*groupId, *mac};
}

// Turns an `unauthorized` reply into a local unpair, but only while sync is active. Other error
// kinds pass through untouched, and callers decide themselves whether to rethrow.
void CloudSyncService::_guard401(const CloudSyncApiException& error)
{
    if (error.kind == CloudSyncErrorKind::unauthorized && _active)
        unpair(CloudSyncErrorKind::unauthorized);
}

// Reduces a MAC to upper-case ASCII letters and digits, so that different spellings compare equal:
// "1a:2b" and "1A-2B" both give "1A2B". `_leaveTask` relies on this to find its own device in the
// group's list.
QString CloudSyncService::alnumId(const QString& mac)
{
    QString out;
    for (const QChar c : mac.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    }
    return out;
}

QString CloudSyncService::platformText() const
{
    bool tv = false;
    // A host callback that is missing or throws counts as "not a TV", and the build's platform is
    // used. A positive answer wins over the build's platform.
    try {
        tv = _host && _host->isTv && _host->isTv();
    } catch (...) {
    }
    if (tv)
        return QStringLiteral("atv");
    return buildPlatform();
}

QString CloudSyncService::buildPlatform()
{
#if defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// The lookup is exact and its keys are lower case, as `SyncDevice::platform` is. An unknown
// platform yields a null string, which the caller has to handle.
QString CloudSyncService::platformLabel(const QString& platform)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("ios"), QStringLiteral("iOS")},         {QStringLiteral("macos"), QStringLiteral("macOS")},
        {QStringLiteral("android"), QStringLiteral("Android")}, {QStringLiteral("atv"), QStringLiteral("Android TV")},
        {QStringLiteral("firetv"), QStringLiteral("Fire TV")},  {QStringLiteral("windows"), QStringLiteral("Windows")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},
    };
    return labels.value(platform);
}

QString CloudSyncService::_defaultName(const QString& mac) const
{
    // The last four characters of the normalised MAC: "1a:2b:3c" becomes "1A2B3C", then "2B3C". A
    // shorter id is used whole. It is also the name itself when the host offers no default or
    // throws.
    const QString id = alnumId(mac).right(4);
    try {
        if (_host && _host->defaultDeviceName)
            return _host->defaultDeviceName(id);
    } catch (...) {
    }
    return id;
}

// Pairing starts still inside the sliding window. A start exactly `kPairStartWindowMs` old no
// longer counts. The stored list is not changed here; `_startPairingTask` writes the trimmed list
// back.
QList<qint64> CloudSyncService::_recentPairStarts(const CloudSyncStore& store) const
{
    const qint64 from = now() - kPairStartWindowMs;
    QList<qint64> kept;
    for (const qint64 t : store.pairStarts()) {
        if (t > from)
            kept << t;
    }
    return kept;
}

// ---------------------------------------------------------------- codes for other devices

std::optional<qint64> CloudSyncService::codeExpiresAtMs() const
{
    // An expired code is reported as absent without being cleared, so `_pairCode` may still hold a
    // value. Test through this method before dereferencing it.
    if (_pairCode && _pairCodeExpiresAt > now())
        return _pairCodeExpiresAt;
    return std::nullopt;
}

int CloudSyncService::pairStartsLastHour() const
{
    // Uses only a store that is already loaded; before that the count reads as 0.
    if (!_store)
        return 0;
    return int(_recentPairStarts(*_store).size());
}

void CloudSyncService::forgetPairingCode()
{
    _pairCode.reset();
    _pairCodeExpiresAt = 0;
}

QCoro::Task<PairStartResult> CloudSyncService::startPairing()
{
    _requireStore();
    // A code that is still valid is handed out again without queueing a task, so reopening the
    // pairing view neither calls the backend nor uses up one of the allowed starts.
    if (codeExpiresAtMs()) {
        PairStartResult copy = *_pairCode;
        co_return copy;
    }
    auto task = asTask<PairStartResult>(this, [this]() { return _startPairingTask(); });
    PairStartResult result = co_await task;
    co_return result;
}

QCoro::Task<PairStartResult> CloudSyncService::_startPairingTask()
{
    // Checked again because an earlier task in the queue may have created a code while this one
    // waited. Without it, two quick requests would produce two codes.
    if (codeExpiresAtMs()) {
        PairStartResult copy = *_pairCode;
        co_return copy;
    }
    CloudSyncStore& store = _requireStore();
    QList<qint64> starts = _recentPairStarts(store);
    // Refused before the backend is contacted. Only successful starts are recorded below, so a
    // failed call does not count towards the limit.
    if (starts.size() >= kMaxPairStartsPerHour)
        throw localError(CloudSyncErrorKind::rateLimited);
    auto ask = _mac();
    const std::optional<QString> mac = co_await ask;
    if (!_host || !mac)
        throw localError(CloudSyncErrorKind::badRequest);
    auto call = _api().pairStart(_defaultName(*mac), *mac, platformText());
    const PairStartResult result = co_await call;
    // `starts` holds only recent entries, so saving it also drops those that have left the window.
    starts << now();
    _store->setPairStarts(starts);
    _pairCode = result;
    // The lifetime is turned into an absolute time: 300 seconds give now + 300000 ms. The cast
    // makes the product 64-bit, so a long lifetime cannot overflow an int.
    _pairCodeExpiresAt = now() + qint64(result.expiresInSec) * 1000;
    // A device without a group joins the one its new code belongs to; a paired device keeps its
    // group id. The new epoch makes a pull still running drop its result, and the pending seed
    // makes the next full pull keep and upload local favourites.
    if (!_store->groupId()) {
        ++_epoch;
        _store->setGroupId(result.syncGroupId);
        _store->setRejectedGid(std::nullopt);
        _store->setSeedPending(true);
        _seedRan = false;
        _activate();
        want();
    }
    co_return result;
}

// ---------------------------------------------------------------- joining a group

QCoro::Task<bool> CloudSyncService::localHasSyncData()
{
    // Favourites are asked first because they need no await; the history snapshot is taken only
    // when there are none. Any failure counts as having no data.
    try {
        if (!_host)
            co_return false;
        if (_host->favorites && !_host->favorites().isEmpty())
            co_return true;
        if (!_host->historySnapshot)
            co_return false;
        auto snap = _host->historySnapshot();
        const QList<LocalHistory> rows = co_await snap;
        co_return !rows.isEmpty();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> CloudSyncService::needsMergeQuestion()
{
    auto ready = ensureReady();
    CloudSyncStore* store = co_await ready;
    // An existing membership is enough to ask, even with no local data, since changing groups
    // raises the same question.
    if (store && store->groupId())
        co_return true;
    auto local = localHasSyncData();
    const bool has = co_await local;
    co_return has;
}

QCoro::Task<PairClaimResult> CloudSyncService::claimCode(QString code, std::optional<MergeChoice> choice)
{
    _requireStore();
    auto task = asTask<PairClaimResult>(this, [this, code, choice]() { return _claimTask(code, choice); });
    PairClaimResult result = co_await task;
    co_return result;
}

QCoro::Task<PairClaimResult> CloudSyncService::_claimTask(QString code, std::optional<MergeChoice> choice)
{
    CloudSyncStore& store = _requireStore();
    auto ask = _mac();
    const std::optional<QString> mac = co_await ask;
    if (!_host || !mac)
        throw localError(CloudSyncErrorKind::badRequest);
    const bool wasPaired = store.groupId().has_value();
    auto local = localHasSyncData();
    const bool hasLocal = co_await local;
    // Stays empty when the device has neither a group nor local data, and then all three flags
    // below are false whatever `choice` says. Otherwise a missing choice means merge.
    std::optional<MergeChoice> effective;
    if (wasPaired || hasLocal)
        effective = choice.value_or(MergeChoice::merge);
    // Merging takes one of two routes. A paired device sends the merge flag to the backend; an
    // unpaired one with local data seeds its own favourites after joining. For example, unpaired
    // with data and no choice gives `mergeFlag` false and `seed` true.
    const bool mergeFlag = wasPaired && effective == MergeChoice::merge;
    const bool seed = !wasPaired && hasLocal && effective == MergeChoice::merge;
    const bool sharedOnly = effective == MergeChoice::sharedOnly;

    // Nothing of the old membership has been touched yet, so a refused code throws from here and
    // leaves the device in its present group.
    auto call = _api().pairClaim(code, _defaultName(*mac), *mac, mergeFlag, platformText());
    const PairClaimResult result = co_await call;

    // From here to the end there is no suspension, so other code on this thread cannot see a
    // half-switched state. Raising the epoch first marks any pull begun for the old group as
    // stale.
    ++_epoch;
    forgetPairingCode();
    cancel(_debounceTimer);
    cancel(_retryTimer);
    cancel(_positionTimer);
    // Only the shared-only choice discards changes waiting in the queue, here and in the stored
    // copy below. With any other outcome they remain queued for the new group.
    if (sharedOnly) {
        _queue.clear();
        _tracked.clear();
    }
    _histTs.clear();
    _favSpellings.clear();
    _foreignFavs.clear();
    _histSpellings.clear();
    _paused = false;
    _isolate = false;
    _backoff.reset();
    _lastError.reset();
    _refusalStands = false;

    _store->setGroupId(result.syncGroupId);
    _store->setRejectedGid(std::nullopt);
    // Without a stored `since`, `_pull` is forced to be a full one, so the new group's state is
    // read from the beginning and not from the old group's time mark.
    _store->setSince(std::nullopt);
    _store->setAdoptedPending(false);
    _store->setSeedPending(seed);
    if (sharedOnly)
        _store->setQueueJson(std::nullopt);
    _store->setHistTs({});
    _store->setCwWireJson(std::nullopt);
    _store->setHistCutoffMs(std::nullopt);

    // The in-memory counterparts of the store values reset above. Both sides must be cleared
    // together, or facts about the old group would survive in one of them.
    _wire.clear();
    _wireDirty = false;
    _histCutoffMs.reset();
    _seedRan = false;
    _fullDue = true;
    _started = true;
    _active = false;
    _activate();
    _ensurePullTimer();
    want(true);
    co_return result;
}

// ---------------------------------------------------------------- the group's devices

QCoro::Task<QList<SyncDevice>> CloudSyncService::_listDevices(Creds creds)
{
    // A failed call throws before the cached list and the count are replaced, so the last known
    // devices stay in place.
    auto call = _api().devicesList(creds.groupId, creds.mac);
    QList<SyncDevice> list = co_await call;
    _devices = list;
    setDeviceCount(int(list.size()));
    _publish();
    co_return list;
}

QCoro::Task<QList<SyncDevice>> CloudSyncService::loadDevices()
{
    // The outer lambda captures `this` but is not a coroutine itself. The inner one is, and it
    // captures nothing: its state arrives as parameters, which are copied into the coroutine
    // frame. Captures would live in the lambda object, which can be gone before the coroutine
    // resumes. Rename, unlink and leave use the same shape.
    auto task = asTask<QList<SyncDevice>>(this, [this]() -> QCoro::Task<QList<SyncDevice>> {
        return [](CloudSyncService* self) -> QCoro::Task<QList<SyncDevice>> {
            auto c = self->_creds();
            const Creds creds = co_await c;
            try {
                auto list = self->_listDevices(creds);
                QList<SyncDevice> out = co_await list;
                co_return out;
            } catch (const CloudSyncApiException& e) {
                self->_guard401(e);
                throw;
            }
        }(this);
    });
    QList<SyncDevice> list = co_await task;
    co_return list;
}

QCoro::Task<std::optional<QList<SyncDevice>>> CloudSyncService::pollDevicesIfIdle()
{
    // An empty optional means the poll was skipped, which differs from an empty device list.
    // Errors from `loadDevices` still reach the caller.
    if (!idle())
        co_return std::nullopt;
    auto load = loadDevices();
    QList<SyncDevice> list = co_await load;
    co_return list;
}

QCoro::Task<void> CloudSyncService::renameDevice(QString id, QString name)
{
    // The task returns a bool only because `asTask` stores its result in a `std::optional`, which
    // cannot hold void.
    auto task = asTask<bool>(this, [this, id, name]() -> QCoro::Task<bool> {
        return [](CloudSyncService* self, QString id, QString name) -> QCoro::Task<bool> {
            auto c = self->_creds();
            const Creds creds = co_await c;
            try {
                auto call = self->_api().devicesRename(name, creds.groupId, creds.mac, id);
                co_await call;
            } catch (const CloudSyncApiException& e) {
                // A device that is no longer in the group counts as renamed, and the call ends
                // normally.
                if (e.kind != CloudSyncErrorKind::notFound) {
                    self->_guard401(e);
                    throw;
                }
            }
            co_return true;
        }(this, id, name);
    });
    co_await task;
}

QCoro::Task<void> CloudSyncService::unlinkDevice(QString id)
{
    auto task = asTask<bool>(this, [this, id]() -> QCoro::Task<bool> {
        return [](CloudSyncService* self, QString id) -> QCoro::Task<bool> {
            auto c = self->_creds();
            const Creds creds = co_await c;
            try {
                auto call = self->_api().devicesUnlink(creds.groupId, creds.mac, id);
                co_await call;
            } catch (const CloudSyncApiException& e) {
                // `notFound` means the device is already gone, which is the wanted outcome, so the
                // refresh below still runs.
                if (e.kind != CloudSyncErrorKind::notFound) {
                    self->_guard401(e);
                    throw;
                }
            }
            // The unlink is done by now, so an API error while refreshing the list is not passed
            // on as a failed unlink. An `unauthorized` reply still unpairs this device.
            try {
                auto list = self->_listDevices(creds);
                co_await list;
            } catch (const CloudSyncApiException& e) {
                self->_guard401(e);
            }
            co_return true;
        }(this, id);
    });
    co_await task;
}

QCoro::Task<void> CloudSyncService::leaveGroup()
{
    auto task = asTask<bool>(this, [this]() -> QCoro::Task<bool> {
        return [](CloudSyncService* self) -> QCoro::Task<bool> {
            auto leave = self->_leaveTask();
            co_await leave;
            co_return true;
        }(this);
    });
    co_await task;
}

// Leaves in two steps: the backend drops this device, then the local pairing ends. An error other
// than `unauthorized` or a `notFound` unlink escapes before `unpair`, so the device stays paired
// and leaving can be tried again.
QCoro::Task<void> CloudSyncService::_leaveTask()
{
    auto c = _creds();
    const Creds creds = co_await c;
    try {
        auto call = _api().devicesList(creds.groupId, creds.mac);
        const QList<SyncDevice> list = co_await call;
        const QString own = alnumId(creds.mac);
        std::optional<QString> ownId;
        for (const SyncDevice& d : list) {
            if (alnumId(d.mac) == own)
                ownId = d.id;
        }
        // When the list does not contain this device there is nothing to unlink, and only the
        // local side is ended.
        if (ownId) {
            try {
                auto unlink = _api().devicesUnlink(creds.groupId, creds.mac, *ownId);
                co_await unlink;
            } catch (const CloudSyncApiException& e) {
                if (e.kind != CloudSyncErrorKind::notFound)
                    throw;
            }
        }
    } catch (const CloudSyncApiException& e) {
        // A group that no longer accepts this device has nothing left to leave, so the local
        // unpair goes ahead.
        if (e.kind != CloudSyncErrorKind::unauthorized)
            throw;
    }
    unpair(std::nullopt);
}

// ---------------------------------------------------------------- privacy notice, membership

bool CloudSyncService::privacyAcked()
{
    CloudSyncStore* store = _loadStore();
    return store && store->privacyAck();
}

QCoro::Task<void> CloudSyncService::ackPrivacy()
{
    // Throws `cancelled` when there is no store, whereas `privacyAcked` answers false in that
    // case.
    _requireStore().setPrivacyAck();
    co_return;
}

bool CloudSyncService::isPaired()
{
    // Loads the store if needed, so it can be asked before sync has started; no store reads as not
    // paired.
    CloudSyncStore* store = _loadStore();
    return store && store->groupId().has_value();
}
