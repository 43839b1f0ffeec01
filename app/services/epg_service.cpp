/*
 * Keeps one provider's programme guide in memory and on disk: it derives the URL, refreshes the
 * guide through a job, restores it from a file and wipes it. Callers of update and
 * restoreFromCache wait on a shared AsyncResult, so a matching later call joins the run in
 * progress. A new store enters through replaceStore, which raises the data version, and publish
 * then tells the UI. Stale work is recognised by _stopRequested after a cancel and by _generation
 * after a clear; both may move while a coroutine is suspended, so they are read again after it
 * resumes.
 */
#include "services/epg_service.h"

#include "services/app_paths.h"
#include "services/epg_guide_index.h"
#include "services/prefs.h"
#include "models/text_sanitizer.h"
#include "utils/async_result.h"
#include "utils/clock.h"
#include "utils/form_query.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <atomic>
#include <chrono>

namespace {
std::atomic<EpgService*> g_installed{nullptr};

const QString kStorePrefix = QStringLiteral("epg_v7_");
const QString kStoreSuffix = QStringLiteral(".ekv");
const QString kLegacyIndex = QStringLiteral("epg_index_v6.json");
const QStringList kLegacyKeys = {QStringLiteral("epg_cache_v6"), QStringLiteral("epg_ts_v6")};

struct RestoreOut {
    std::optional<EpgStore> store;
    bool corrupt = false;
};

// Runs on a worker thread and touches nothing but its own file. Only a format error sets corrupt;
// a file that can't be opened, or another exception, leaves both fields unset, and restoreImpl
// then keeps the file.
RestoreOut readStore(const QString& path)
{
    RestoreOut out;
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray bytes = f.readAll();
        out.store = EpgStore::decode(bytes);
    } catch (const EpgFormatError&) {
        out.corrupt = true;
    } catch (...) {
    }
    return out;
}

bool isStoreFile(const QString& name)
{
    return name.startsWith(kStorePrefix) && name.endsWith(kStoreSuffix);
}

// Form encoding: "a b+c" becomes "a+b%2Bc". A literal plus is already escaped when the spaces are
// replaced, so the two can't be confused.
QString encodeQueryComponent(const QString& v)
{
    QByteArray e = QUrl::toPercentEncoding(v);
    e.replace("%20", "+");
    return QString::fromLatin1(e);
}
} // namespace

QString epgUpdateResultText(EpgUpdateResult r)
{
    // Indexed by the enum's value, so the order must follow the declaration of EpgUpdateResult.
    static const char* const kNames[] = {"ok", "failed", "cancelled", "empty", "notStored"};
    return QStringLiteral("EpgUpdateResult.") + QLatin1String(kNames[int(r)]);
}

EpgService::EpgService(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

EpgService::~EpgService()
{
    // The job belongs to the coroutine in updateImpl; _job only points at it, so it is cancelled
    // here and not deleted.
    if (_job)
        _job->cancel();
}

EpgService& EpgService::instance()
{
    if (EpgService* s = g_installed.load())
        return *s;
    static EpgService* shared = new EpgService();
    return *shared;
}

void EpgService::installInstance(EpgService* service) { g_installed.store(service); }

Prefs& EpgService::prefs() const { return _deps.prefs ? *_deps.prefs : Prefs::instance(); }
qint64 EpgService::nowMs() const { return (_deps.clock ? *_deps.clock : Clock::instance()).nowMs(); }

QString EpgService::directory() const
{
    return _deps.directory.isEmpty() ? AppPaths::instance().noBackupDir() : _deps.directory;
}

QString EpgService::cacheFilePath(const QString& key) const
{
    return directory() + QLatin1Char('/') + kStorePrefix + key + kStoreSuffix;
}

// ---- URLs -------------------------------------------------------------------

QString EpgService::providerKey(const QString& url)
{
    // Trimming first gives the same key for a URL with stray spaces around it. The 12 hex digits
    // serve both as part of the file name and as the tag compared with the store's source.
    return QString::fromLatin1(QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

std::optional<QString> EpgService::buildXtreamEpgUrl(const QString& base, const QString& password, const QString& user)
{
    QString b = base.trimmed();
    // All trailing slashes go, so that exactly one stands before the script name.
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    const QString u = user.trimmed(), p = password.trimmed();
    if (b.isEmpty() || u.isEmpty() || p.isEmpty())
        return std::nullopt;
    return b + QStringLiteral("/xmltv.php?username=") + encodeQueryComponent(u) + QStringLiteral("&password=")
        + encodeQueryComponent(p);
}

// Tries the sources in order: the playlist's own guide URL, then the Xtream fields, then
// credentials found in the playlist URL's query. The scheme test is case-sensitive.
std::optional<QString> EpgService::deriveEpgUrl(const EpgUrlSources& s)
{
    auto isHttp = [](const QString& t) {
        return t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"));
    };
    // Splits only at a comma that is followed by a new http or https URL, so a comma inside a URL
    // doesn't cut it.
    static const QRegularExpression kSplit(QStringLiteral(",\\s*(?=https?://)"));
    const QString guide = s.playlistEpgUrl.value_or(QString()).trimmed();
    const QString first = guide.split(kSplit).value(0).trimmed();
    if (isHttp(first))
        return first;
    if (auto x = buildXtreamEpgUrl(s.xtreamUrl.value_or(QString()), s.xtreamPassword.value_or(QString()),
                                   s.xtreamUser.value_or(QString())))
        return x;
    const QString playlist = s.playlistUrl.value_or(QString()).trimmed();
    if (playlist.isEmpty() || !isHttp(playlist))
        return std::nullopt;
    // Tolerant: a raw space in the URL is read as "%20".
    const QUrl url(playlist);
    if (!url.isValid())
        return std::nullopt;
    const QUrlQuery q(url);
    // The second parameter name counts only when the first is missing or empty.
    auto item = [&](const QString& a, const QString& b) {
        QString v = formQueryValue(q, a);
        if (v.isEmpty())
            v = formQueryValue(q, b);
        return v;
    };
    const QString user = item(QStringLiteral("username"), QStringLiteral("user"));
    const QString pass = item(QStringLiteral("password"), QStringLiteral("pass"));
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;
    // Only scheme and authority are carried over, which keeps a port such as 8080 but drops the
    // playlist's path and other parameters.
    return buildXtreamEpgUrl(url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded), pass, user);
}

// ---- state ------------------------------------------------------------------

void EpgService::expectProvider(const QString& url)
{
    // Once the key changes, dataMatches hides a store of another provider at once, even before
    // that store is replaced.
    if (_expectedUrl == url)
        return;
    _expectedUrl = url;
    _expectedKey = providerKey(url);
}

// Until a provider has been expected, whatever store is loaded counts as matching.
bool EpgService::dataMatches() const { return !_expectedKey || *_expectedKey == _store.source; }

bool EpgService::hasData() const { return _store.channelCount > 0 && _store.programmeCount > 0 && dataMatches(); }

// Compares with the given key and not the expected one, so a restore can ask about its own
// provider.
bool EpgService::hasDataFor(const QString& key) const
{
    return _store.channelCount > 0 && _store.programmeCount > 0 && _store.source == key;
}

std::optional<EpgCacheInfo> EpgService::cacheInfo() const
{
    if (!hasData())
        return std::nullopt;
    EpgCacheInfo i;
    i.builtAt = QDateTime::fromMSecsSinceEpoch(_store.scannedAtMs).toLocalTime();
    i.coversUntil = QDateTime::fromMSecsSinceEpoch(_store.latestStopMs).toLocalTime();
    // The guide counts as valid while its last programme has not ended, however old the scan is.
    i.stillValid = nowMs() < _store.latestStopMs;
    i.wireBytes = _store.wireBytes;
    return i;
}

// Gives a reference that may point into _store, so it must not be kept across replaceStore. The
// static empty schedule lets the no-match case return a reference too.
const EpgSchedule& EpgService::_resolve(const QString& tvgId, const QString& name) const
{
    static const EpgSchedule kNone;
    if (_store.channelCount <= 0 || _store.programmeCount <= 0 || !dataMatches())
        return kNone;
    const int index = _store.resolve(name, tvgId);
    return index >= 0 ? _store.scheduleOf(index) : kNone;
}

// A programme runs from its start up to, but not including, its stop. With 10:00–11:00 and
// 11:00–12:00 in the list, 11:00 gives the second as current and no next.
EpgNowNext EpgService::entriesFor(const QString& tvgId, const QString& name) const
{
    EpgNowNext out;
    const EpgSchedule& list = _resolve(tvgId, name);
    if (list.isEmpty())
        return out;
    const qint64 now = nowMs();
    for (const EpgEntry& e : list) {
        const qint64 start = e.start.toMSecsSinceEpoch(), stop = e.stop.toMSecsSinceEpoch();
        if (now < start) {
            // The first future entry in list order wins, so this relies on the schedule being
            // sorted by start.
            if (!out.next)
                out.next = e;
        } else if (now < stop) {
            // If programmes overlap, the last one in the list that is on now is kept.
            out.current = e;
        }
    }
    return out;
}

void EpgService::replaceStore(EpgStore store)
{
    // The store and version change before the signal, so slots already read the new data. Callers
    // still have to publish.
    _store = std::move(store);
    ++_dataVersion;
    emit storeReplaced();
}

void EpgService::publish()
{
    ++_changed;
    emit changedChanged(_changed);
}

void EpgService::setProgress(std::optional<EpgJobProgress> p)
{
    _progress = std::move(p);
    emit progressChanged();
}

void EpgService::setLoading(bool on)
{
    if (_loading == on)
        return;
    _loading = on;
    emit loadingChanged();
}

void EpgService::setUpdating(bool on)
{
    if (_updating == on)
        return;
    _updating = on;
    emit updatingChanged();
}

// ---- update -----------------------------------------------------------------

QCoro::Task<EpgUpdateResult> EpgService::update(QString url, QList<Channel> liveChannels)
{
    // A call during a run joins it and its own URL and channels are ignored. The local pointer
    // keeps the result alive after driveUpdate resets _updateRun.
    std::shared_ptr<AsyncResult<EpgUpdateResult>> run = _updateRun;
    if (!run) {
        run = std::make_shared<AsyncResult<EpgUpdateResult>>();
        // Registered before the signals below, so a slot that calls update again joins this run.
        _updateRun = run;
        setUpdating(true);
        setProgress(EpgJobProgress{});
        // Not awaited: a QCoro task starts at once and runs on after its task object is dropped.
        driveUpdate(run, std::move(url), std::move(liveChannels));
    }
    auto task = AsyncResult<EpgUpdateResult>::wait(run);
    const EpgUpdateResult r = co_await task;
    co_return r;
}

// Turns an exception into a result, so that waiters are woken in that case too.
QCoro::Task<void> EpgService::driveUpdate(std::shared_ptr<AsyncResult<EpgUpdateResult>> run, QString url,
                                          QList<Channel> channels)
{
    EpgUpdateResult r = EpgUpdateResult::failed;
    try {
        auto task = updateImpl(std::move(url), std::move(channels));
        r = co_await task;
    } catch (...) {
        r = _stopRequested ? EpgUpdateResult::cancelled : EpgUpdateResult::failed;
    }
    // Reset before completing, so a waiter that calls update as it resumes starts a new run and
    // doesn't join the finished one.
    if (_updateRun == run)
        _updateRun.reset();
    run->complete(r);
}

// Collects the ids and cleaned names the scan should keep; none means it was stopped. The list is
// taken by value because it has to outlive each suspension.
QCoro::Task<std::optional<ScanFilter>> EpgService::buildFilter(QList<Channel> channels, quint64 generation)
{
    ScanFilter f;
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const Channel& c = channels[i];
        const QString id = c.tvgId.value_or(QString());
        if (!id.isEmpty() && isRealTvgId(id))
            f.tvgIds << id;
        const QString name = TextSanitizer::clean(c.name);
        if (!name.isEmpty())
            f.names << name;
        if (i % 32 == 31 && slice.elapsed() >= 5) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Both marks change on this same thread, so they need checking only after a yield.
            if (_stopRequested || _generation != generation)
                co_return std::nullopt;
            slice.restart();
        }
    }
    co_return f;
}

QCoro::Task<EpgUpdateResult> EpgService::updateImpl(QString url, QList<Channel> channels)
{
    // clearAll raises _generation, so a differing value later means the guide was wiped during
    // this update.
    const quint64 g = _generation;
    const QString key = providerKey(url);
    expectProvider(url);
    // Clears a request left by an earlier cancel or clear, which would otherwise stop this run at
    // its first check.
    _stopRequested = false;
    auto stopped = [this, g] { return _stopRequested || _generation != g; };
    // Every ordinary exit goes through here. Updating ends before publish, so listeners to the
    // change see the update as over.
    auto finish = [this](EpgUpdateResult r, bool adopted) {
        _job = nullptr;
        setUpdating(false);
        setProgress(std::nullopt);
        if (adopted)
            publish();
        qDebug().noquote() << "[EpgService] update" << epgUpdateResultText(r);
        return r;
    };

    auto building = buildFilter(std::move(channels), g);
    std::optional<ScanFilter> filter = co_await building;
    if (!filter || stopped())
        co_return finish(EpgUpdateResult::cancelled, false);
    if (filter->isEmpty())
        co_return finish(EpgUpdateResult::empty, false);
    const QString path = cacheFilePath(key);
    if (stopped())
        co_return finish(EpgUpdateResult::cancelled, false);

    auto job = std::make_unique<EpgRefreshJob>(url, path, std::move(*filter), nowMs(), key, _deps.timeouts, _gate);
    EpgRefreshJob* raw = job.get();
    _job = raw;
    connect(raw, &EpgRefreshJob::progressChanged, this, [this, raw](const EpgJobProgress& p) {
        // Progress that arrives after finish has cleared _job is dropped, so none reappears once
        // the update has ended.
        if (_job == raw)
            setProgress(p);
    });
    auto running = raw->run();
    EpgJobResult r = co_await running;
    job.reset();
    if (!r.ok) {
        qDebug().noquote() << "[EpgService] job failed:" << r.reason;
        // The job reports its reason as text; any reason but these two counts as a failure.
        const EpgUpdateResult out = r.reason == QLatin1String("cancelled") ? EpgUpdateResult::cancelled
            : r.reason == QLatin1String("empty")                            ? EpgUpdateResult::empty
                                                                            : EpgUpdateResult::failed;
        co_return finish(out, false);
    }
    // The job may succeed although clearAll ran meanwhile; adopting its store would bring the
    // wiped guide back.
    if (_generation != g)
        co_return finish(EpgUpdateResult::cancelled, false);
    qDebug().noquote() << "[EpgService] stored" << r.channels << "channels," << r.programmes << "programmes," << r.wireBytes
                       << "wire bytes," << r.xmlBytes << "XML bytes";
    replaceStore(std::move(r.store));
    // Pruning and the legacy clean-up are skipped here, as those older files may be all that the
    // next start can use.
    if (!r.stored) {
        // Shown from memory; the files on disk stay as they were.
        qWarning().noquote() << "[EpgService] the guide is held in memory only: its file could not be written";
        co_return finish(EpgUpdateResult::notStored, true);
    }
    pruneOtherProviders(key);
    dropLegacy();
    co_return finish(EpgUpdateResult::ok, true);
}

void EpgService::cancelUpdate()
{
    if (!_updating)
        return;
    // The flag stops the filter phase, when there is no job yet; the job's own cancel covers the
    // rest. _updating stays set until the run unwinds into finish.
    _stopRequested = true;
    if (_job)
        _job->cancel();
}

void EpgService::pruneOtherProviders(const QString& key)
{
    const QDir dir(directory());
    if (!dir.exists())
        return;
    const QString own = kStorePrefix + key + kStoreSuffix;
    QFileInfoList others;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        if (isStoreFile(fi.fileName()) && fi.fileName() != own)
            others << fi;
    std::sort(others.begin(), others.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    // Starts at 1 to spare the newest of the other files, so switching back to that provider can
    // still restore. With others aged 1, 2 and 3 days, only the first stays.
    for (qsizetype i = 1; i < others.size(); ++i)
        QFile::remove(others[i].absoluteFilePath());
}

void EpgService::dropLegacy()
{
    // Called once a current guide has been stored or restored, and does its work once per service
    // object.
    if (_legacyDropped)
        return;
    _legacyDropped = true;
    const QString legacy = directory() + QLatin1Char('/') + kLegacyIndex;
    if (QFile::exists(legacy))
        QFile::remove(legacy);
    prefs().removeAll(kLegacyKeys);
}

// ---- restore ----------------------------------------------------------------

QCoro::Task<bool> EpgService::restoreFromCache(QString url)
{
    const QString key = providerKey(url);
    std::shared_ptr<AsyncResult<bool>> run;
    // A request for the same provider joins the running restore; one for another provider is
    // queued behind it and becomes the run that later calls compare with.
    if (_restoreRun && _restoreKey == key) {
        run = _restoreRun;
    } else {
        std::shared_ptr<AsyncResult<bool>> previous = _restoreRun;
        run = std::make_shared<AsyncResult<bool>>();
        _restoreRun = run;
        _restoreKey = key;
        driveRestore(previous, run, url, key);
    }
    auto task = AsyncResult<bool>::wait(run);
    const bool ok = co_await task;
    co_return ok;
}

QCoro::Task<void> EpgService::driveRestore(std::shared_ptr<AsyncResult<bool>> previous,
                                           std::shared_ptr<AsyncResult<bool>> run, QString url, QString key)
{
    // Waiting for the earlier restore keeps them in request order, so the provider asked for last
    // is also the one expected last.
    if (previous && !previous->done()) {
        try {
            auto waiting = AsyncResult<bool>::wait(previous);
            co_await waiting;
        } catch (...) {
        }
    }
    bool ok = false;
    try {
        auto task = restoreImpl(std::move(url), key);
        ok = co_await task;
    } catch (...) {
        ok = false;
    }
    // A newer request may have taken these fields over; they must then stay, or later calls
    // couldn't join it.
    if (_restoreRun == run) {
        _restoreRun.reset();
        _restoreKey.reset();
    }
    run->complete(ok);
}

QCoro::Task<bool> EpgService::restoreImpl(QString url, QString key)
{
    expectProvider(url);
    if (hasDataFor(key))
        co_return true;
    // The running update will deliver a store itself, so the file is not read alongside it.
    if (_updating)
        co_return false;
    const quint64 g = _generation;
    if (_store.hasData() && _store.source != key)
        replaceStore(EpgStore());
    setLoading(true);
    // Taken after the drop above, so that this restore's own replacement doesn't count as a
    // change.
    const int v = _dataVersion;
    auto done = [this](bool ok) {
        setLoading(false);
        publish();
        return ok;
    };
    const QString path = cacheFilePath(key);
    if (!QFile::exists(path))
        co_return done(false);
    // The lambda copies the path and never touches the service, which belongs to the UI thread.
    QFuture<RestoreOut> future = QtConcurrent::run([path] { return readStore(path); });
    RestoreOut out = co_await future;
    if (_generation != g)
        co_return done(false);
    if (out.store && out.store->channelCount > 0 && out.store->programmeCount > 0 && out.store->source == key) {
        // An update may have put this provider's guide in memory during the read; that one is kept
        // over the file's.
        if (hasDataFor(key))
            co_return done(true);
        qDebug().noquote() << "[EpgService] restored" << out.store->channelCount << "channels,"
                           << out.store->programmeCount << "programmes";
        replaceStore(std::move(*out.store));
        done(true);
        dropLegacy();
        co_return true;
    }
    // An update during the read may have written a new file to this path, so the file is removed
    // only if nothing has moved since.
    const bool untouched = _generation == g && !_updating && _dataVersion == v;
    if ((out.corrupt || out.store) && untouched) {
        qDebug().noquote() << "[EpgService] dropped an unusable guide file";
        QFile::remove(path);
    }
    co_return done(false);
}

QCoro::Task<void> EpgService::load(QString url)
{
    auto task = restoreFromCache(std::move(url));
    co_await task;
}

// ---- clear ------------------------------------------------------------------

QCoro::Task<void> EpgService::clearAll()
{
    // Raised first, so that updates and restores now suspended drop their results when they
    // resume.
    ++_generation;
    {
        // The gate is shared with the refresh job, so its generation is changed under the lock.
        QMutexLocker l(&_gate->lock);
        ++_gate->generation;
    }
    // Held locally because driveUpdate resets the member when the run ends.
    std::shared_ptr<AsyncResult<EpgUpdateResult>> running = _updateRun;
    _stopRequested = true;
    if (_job)
        _job->cancel();
    // Memory is emptied and published before the wait, so the screens don't show the old guide
    // until the job stops.
    replaceStore(EpgStore());
    GuideIndexCache::forget();
    publish();
    if (running) {
        try {
            // Waits at most 5 seconds; an exception from the wait is swallowed, so the deletion
            // goes ahead regardless.
            auto waiting = AsyncResult<EpgUpdateResult>::waitFor(running, 5000);
            co_await waiting;
        } catch (...) {
        }
    }
    bool incomplete = false;
    {
        // Held for the whole deletion, so that no holder of this lock can write a guide file in
        // between.
        QMutexLocker l(&_gate->lock);
        const QString dirPath = directory();
        const QDir dir(dirPath);
        if (!dirPath.isEmpty() && dir.exists()) {
            for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System)) {
                const QString name = fi.fileName();
                // Matches the stores of all providers, their temporary files and the legacy index;
                // other files in the directory are left alone.
                const bool ours = (name.startsWith(kStorePrefix)
                                   && (name.endsWith(kStoreSuffix) || name.endsWith(QLatin1String(".ekv.tmp"))))
                    || name == kLegacyIndex;
                // A failed removal is only noted, so the remaining files still get their turn.
                if (ours && !QFile::remove(fi.absoluteFilePath()))
                    incomplete = true;
            }
        }
    }
    prefs().removeAll(kLegacyKeys);
    for (const QString& k : kLegacyKeys)
        if (prefs().contains(k))
            incomplete = true;
    // Thrown last, when everything that could be removed is gone.
    if (incomplete)
        throw EpgClearError();
}
