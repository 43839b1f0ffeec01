/*
 * Loads catalogue sections on request and publishes them as an in-memory catalogue plus a status
 * per section. ensureSectionLoaded waits out a reset, claims the single running slot and hands
 * over to runJob, which takes the live or the movies/series path and turns the result or exception
 * into a status. Each co_await lets other calls in, so jobs carry the generation they started
 * with; beginReset and endReset raise it, and a job that finds another number drops its result. A
 * failed database write does not fail a load: the items are still adopted and the section is
 * marked as held in memory.
 */
#include "services/catalog_section_loader.h"
#include "services/device_diagnostics.h"
#include "services/prepared/prepared_loader_hookup.h"
#include "services/prepared/prepared_store.h"
#include "services/prepared/section_preparer.h"

#include "services/catalog_clear_latch.h"
#include "services/catalog_load_diagnostics.h"
#include "services/catalog_section_store.h"
#include "services/crash/crash_reporter.h"
#include "services/m3u_catalog.h"
#include "services/playlist_service.h"
#include "services/storage_notices.h"
#include "services/user_error_map.h"
#include "services/xtream_catalog.h"
#include "utils/clock.h"
#include "utils/olvo_perf.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTimer>

#include <chrono>
#include <tuple>

namespace {

int idx(CatalogSection s) { return int(s); }

// The status becomes part of the code, so an HTTP 403 gives "http403". Network leaves the switch
// and shares the final "net" with a value outside the listed kinds.
QString codeForXtream(const XtreamError& e)
{
    switch (e.kind()) {
    case XtreamError::Kind::Auth: return QStringLiteral("auth");
    case XtreamError::Kind::Timeout: return QStringLiteral("timeout");
    case XtreamError::Kind::Http: return QStringLiteral("http%1").arg(e.status());
    case XtreamError::Kind::BadBody: return QStringLiteral("json");
    case XtreamError::Kind::Cancelled: return QStringLiteral("cancelled");
    case XtreamError::Kind::Network: break;
    }
    return QStringLiteral("net");
}

// A write of the store: whether it rewrote anything, and the store's error
// text when it failed (the items are then held in memory only).
QCoro::Task<std::pair<bool, std::optional<QString>>> storeWrite(QCoro::Task<bool> write)
{
    std::pair<bool, std::optional<QString>> out{false, std::nullopt};
    try {
        // A QCoro task keeps an exception until it is awaited, so a write that failed before this
        // point still throws here, inside the try, and ends up as text in the second member.
        out.first = co_await write;
    } catch (const SectionLoadError& e) {
        out.second = e.message;
    } catch (const std::exception& e) {
        out.second = QString::fromUtf8(e.what());
    }
    co_return out;
}

} // namespace

// Writes the sections one after another, each in its own call. The first exception leaves the
// loop: sections before it stay written and those after it are not started.
QCoro::Task<bool> SectionStore::replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections)
{
    bool changed = false;
    for (auto& [section, items] : sections) {
        auto write = replaceSectionIfChanged(section, std::move(items));
        // The await stands left of || on purpose: with `changed` first, a true value would skip
        // it, so the next write would start before this one ended and its exception would go
        // unseen.
        changed = (co_await write) || changed;
    }
    co_return changed;
}

CatalogSectionLoader::CatalogSectionLoader(QObject* parent) : QObject(parent), _catalog(std::make_shared<PlaylistData>())
{
    // Radios have no status of their own; they are loaded and stored together with live.
    for (CatalogSection s : {CatalogSection::live, CatalogSection::movies, CatalogSection::series})
        _status.insert(idx(s), SectionStatus{});
}

CatalogSectionLoader& CatalogSectionLoader::instance()
{
    // The lambda runs once, on first use, and connects the store and callbacks before a caller can
    // see the loader. The loader is not deleted, so references to it stay valid until the process
    // ends.
    static CatalogSectionLoader* shared = [] {
        auto* loader = new CatalogSectionLoader();
        static CatalogDatabaseSectionStore store;
        loader->setStore(&store);
        loader->setPlaylistService(&PlaylistService::instance());
        loader->setOnSectionStored([](CatalogSection) {
            // A stored section ends a user's "cleared" state.
            auto release = CatalogClearLatch::instance().clear();
            Q_UNUSED(release);
        });
        loader->setOnNotStored([](CatalogSection, QString) { storage_notices::shownNotSaved(); });
        loader->setOnFailure([](CatalogSection, QString code) {
            CrashReporter::instance().nonFatal(QStringLiteral("catalog_load_failure"));
            DeviceDiagnostics::instance().noteCatalog(code);
        });
        attachPreparedStore(*loader, SectionPreparer::instance());
        return loader;
    }();
    return *shared;
}

SectionStatus CatalogSectionLoader::statusOf(CatalogSection section) const { return _status.value(idx(section)); }

void CatalogSectionLoader::setCatalog(PlaylistDataPtr data)
{
    // Null becomes an empty catalogue, because adopt() dereferences _catalog without a check. The
    // section statuses are left as they are.
    _catalog = data ? std::move(data) : std::make_shared<PlaylistData>();
    emit catalogChanged();
}

void CatalogSectionLoader::setStatus(CatalogSection s, SectionStatus st, bool notify)
{
    // An equal status emits nothing, so repeated progress reports with the same numbers do not
    // wake listeners. Callers that set several statuses pass notify = false and leave the signal
    // to a later step.
    if (_status.value(idx(s)) == st)
        return;
    _status.insert(idx(s), std::move(st));
    if (notify)
        emit changed();
}

void CatalogSectionLoader::stage(CatalogSection s, const QString& stageName, qint64 received, qint64 total,
                                 std::optional<double> fraction)
{
    // Starts from the current status, so count, hasData and lastSync of an earlier load stay
    // visible while the new one runs.
    SectionStatus st = statusOf(s);
    st.loading = true;
    st.stage = stageName;
    st.received = received;
    st.total = total;
    st.fraction = fraction;
    setStatus(s, std::move(st));
}

void CatalogSectionLoader::bumpRevision()
{
    ++_revision;
    emit revisionChanged();
}

void CatalogSectionLoader::adopt(std::function<void(PlaylistData&)> change)
{
    // Changes a copy and swaps the pointer, so whoever holds the previous catalogue keeps an
    // unchanged snapshot. The Qt lists share their data until modified, which keeps the copy
    // cheap. `change` runs before this returns, so its lambdas may capture locals by reference.
    auto next = std::make_shared<PlaylistData>(*_catalog);
    change(*next);
    _catalog = std::move(next);
    emit catalogChanged();
}

bool CatalogSectionLoader::usePreparedFor(CatalogSection section) const
{
    // Live is not read from the prepared store. Movies and series are, unless the attached record
    // lacks Xtream credentials, as with a playlist file; then they live in the section store.
    if (section == CatalogSection::live)
        return false;
    if (!_playlists || !_playlists->attachedRecord())
        return true;
    return PlaylistService::xtreamCredsFor(*_playlists->attachedRecord()).has_value();
}

void CatalogSectionLoader::beginReset()
{
    // Counts nested resets; each call needs its endReset, since ensureSectionLoaded holds loads
    // back while the depth is above zero.
    ++_resetDepth;
    // Loads running now belong to the catalogue being reset: none of them
    // stores, adopts or commits a prepared section from here on.
    // (Live downloads have names of their own; a movies or series build
    // has one raw file per section.)
    if (_running && *_running != CatalogSection::live)
        _staleRunning.insert(idx(*_running));
    // The number moves at both ends of a reset. A job started at 4 is stale once this makes it 5;
    // one started at 5, after waiting too long for the reset, becomes stale when endReset makes it
    // 6.
    ++_generation;
    PreparedCommitFence::advance();
}

void CatalogSectionLoader::endReset()
{
    if (_resetDepth > 0)
        --_resetDepth;
    ++_generation;
    _liveCameBackEmpty = false;
    for (CatalogSection s : {CatalogSection::live, CatalogSection::movies, CatalogSection::series})
        _status.insert(idx(s), SectionStatus{});
    // Frees the slot although the old job may still be unwinding. That job sees the changed
    // generation and leaves _running alone, as it may belong to a newer job by then.
    _running.reset();
    _lastError.reset();
    _lastErrorKind.reset();
    // Must be emptied with the catalogue: refreshStatuses skips the sections listed here and would
    // keep showing counts of items that are gone.
    _memoryOnly.clear();
    _catalog = std::make_shared<PlaylistData>();
    bumpRevision();
    emit catalogChanged();
    emit changed();
}

QCoro::Task<void> CatalogSectionLoader::refreshStatuses(bool notify)
{
    // Part of a catalogue (an end came between its sections' writes) counts
    // as none: the load after this one brings the whole of it again.
    bool whole = true;
    if (_store) {
        auto check = _store->writtenWhole();
        whole = co_await check;
        if (!whole)
            qDebug() << "[SectionLoader] the stored catalogue was not written whole; it is loaded again";
    }
    for (CatalogSection s : {CatalogSection::live, CatalogSection::movies, CatalogSection::series}) {
        SectionStatus st = statusOf(s);
        if (_memoryOnly.contains(idx(s)))
            continue; // held in memory: the store does not have it
        // Prepared sections are judged by their own info, so `whole` does not affect them. A
        // missing info counts as zero items and no sync time, meaning not loaded yet.
        if (usePreparedFor(s) && _preparedInfo) {
            const std::optional<PreparedSectionInfo> info = co_await _preparedInfo(catalogSectionKey(s));
            st.count = info ? info->count : 0;
            st.lastSync = info ? info->lastSyncMs : std::nullopt;
        } else if (_store && whole) {
            st.count = co_await _store->sectionCount(catalogSectionKey(s));
            st.lastSync = co_await _store->lastSyncMs(catalogSectionKey(s));
        } else if (_store) {
            st.count = 0;
            st.lastSync.reset();
        }
        st.hasData = st.count > 0;
        // A movies or series section stored by an earlier load is loaded,
        // even when it holds nothing: a live-only playlist file is not
        // downloaded again for its empty movies and series.
        if (s != CatalogSection::live && st.lastSync)
            st.loaded = true;
        // Set silently, so that listeners get one changed() after the loop instead of up to three
        // with half the sections refreshed.
        setStatus(s, std::move(st), false);
    }
    if (notify)
        emit changed();
}

QCoro::Task<void> CatalogSectionLoader::ensureSectionLoaded(CatalogSection section, bool forceRefresh)
{
    if (_resetDepth > 0) {
        const int asked = _generation;
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms, for _resetWaitMs at most. If the reset is still open after that, the
        // generation is unchanged and the load goes on; the later endReset makes it stale.
        while (_resetDepth > 0 && waited.elapsed() < _resetWaitMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        // Asked for the catalogue that the reset ended: the next one is
        // loaded by whoever set it up.
        if (_generation != asked) {
            emit changed();
            co_return;
        }
    }
    // A job of the catalogue before the last reset may still be finishing
    // (it stores and commits nothing): the new one starts after it, so the
    // two never share their downloads.
    if (_staleRunning.contains(idx(section))) {
        QElapsedTimer waited;
        waited.start();
        while (_staleRunning.contains(idx(section)) && waited.elapsed() < _resetWaitMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    // Tested after the waits, because a reset or another job may have changed the status
    // meanwhile. `loaded` counts as well as hasData, so a section that was loaded and found empty
    // is not downloaded at each visit.
    if (!forceRefresh && (statusOf(section).hasData || statusOf(section).loaded))
        co_return;
    // The same section is already on its way, and its progress reaches listeners through the
    // status. This holds for a forced refresh too: it joins the running job instead of starting a
    // second one.
    if (_running == section)
        co_return;
    if (_running) {
        emit changed(); // dropped: nothing is queued
        co_return;
    }
    // No co_await lies between the test of _running and this line, so two calls on the loader's
    // thread cannot both claim the slot.
    _running = section;
    const int generation = _generation;
    co_await runJob(section, forceRefresh, generation);
    // After a reset the slot may already be held by a job of the new catalogue, so a stale job
    // removes just its own mark. That lets a call waiting above for this section proceed.
    if (generation == _generation)
        _running.reset();
    else
        _staleRunning.remove(idx(section));
    emit changed();
}

QCoro::Task<void> CatalogSectionLoader::runJob(CatalogSection section, bool force, int generation)
{
    const QString key = catalogSectionKey(section);
    if (section == CatalogSection::live)
        _liveCameBackEmpty = false;
    stage(section, QStringLiteral("checking"));
    // A copy held in this coroutine's frame. loadLive and loadVod take it by reference across
    // their awaits, so it has to outlive them, and a change of the attached record does not reach
    // a running job.
    const std::optional<AuthStatus> record = _playlists ? _playlists->attachedRecord() : std::nullopt;
    JobResult result;
    std::optional<SectionLoadError> failure;
    if (!record || !record->hasPlaylist()) {
        failure = SectionLoadError{QStringLiteral("No playlist"), QStringLiteral("empty")};
    } else {
        const std::optional<XtreamCredentials> creds = PlaylistService::xtreamCredsFor(*record);
        try {
            // The specific exceptions come before std::exception, so that their own codes and
            // kinds are kept; what is left is reported as "net".
            if (section == CatalogSection::live)
                result = co_await loadLive(creds, *record, force, generation);
            else
                result = co_await loadVod(section, creds, *record, force, generation);
        } catch (const XtreamError& e) {
            failure = SectionLoadError{e.message(), codeForXtream(e), user_error_map::classifyException(e)};
        } catch (const SectionLoadError& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = SectionLoadError{QString::fromUtf8(e.what()), QStringLiteral("net"), user_error_map::classifyException(e)};
        }
    }
    // Has to come before the status is touched: endReset has already put fresh statuses in place,
    // and a late failure or count would overwrite them.
    if (generation != _generation)
        co_return; // a reset happened meanwhile: this result is stale
    // A local file or database that could not be written is the device's
    // storage, whatever step met it.
    if (failure && user_error_map::isStorageFailure(failure->message)) {
        // Replaces the code chosen above. A full disk during a download, for example, may arrive
        // as "net" from the general handler and is reported as "storage" instead.
        failure->code = QStringLiteral("storage");
        failure->kind = UserMsg::storage;
    }

    SectionStatus st = statusOf(section);
    st.loading = false;
    st.received = 0;
    st.total = -1;
    st.fraction.reset();
    // count, hasData and loaded are not changed on failure, so data of an earlier load stays
    // usable beside the error. The error text is set before setStatus emits, so a listener that
    // reads it then gets the matching one.
    if (failure) {
        st.stage = failure->code == QLatin1String("cancelled") ? QStringLiteral("cancelled") : QStringLiteral("error");
        st.errorCode = failure->code;
        _lastError = failure->message;
        _lastErrorKind = failure->kind.value_or(user_error_map::classifyError(failure->message));
        CatalogLoadDiagnostics::record(failure->code);
        qWarning().noquote() << "[SectionLoader]" << key << "failed:" << failure->code;
        if (_onFailure)
            _onFailure(section, failure->code);
        setStatus(section, std::move(st));
        co_return;
    }
    st.stage = QStringLiteral("idle");
    st.errorCode.reset();
    st.count = result.count;
    st.hasData = result.count > 0;
    st.loaded = true;
    st.lastSync = Clock::instance().nowMs();
    _lastError.reset();
    _lastErrorKind.reset();
    qDebug().noquote() << "[SectionLoader]" << key << "loaded:" << result.count << "items";
    // A live load without prepared stores carries the movies and series too.
    QList<CatalogSection> written = {section};
    // In this case loadLive has written all four lists in one go, so they share one outcome:
    // either movies and series are in the store with live, or all are held in memory.
    if (section == CatalogSection::live && !usePreparedFor(CatalogSection::movies))
        written << CatalogSection::movies << CatalogSection::series;
    for (CatalogSection s : written) {
        if (result.notStored)
            _memoryOnly.insert(idx(s));
        else
            _memoryOnly.remove(idx(s));
    }
    if (result.notStored)
        qWarning().noquote() << "[SectionLoader]" << key << "shown from memory, not stored:" << *result.notStored;
    setStatus(section, std::move(st));
    if (result.notStored && _onNotStored)
        _onNotStored(section, *result.notStored);
    // An unchanged section was only compared, not rewritten, so the revision stays and its
    // observers have nothing to reload. Prepared movies and series report stored = true after each
    // build and so do raise it.
    if (result.stored)
        bumpRevision();
    if (result.count > 0 && _onStored)
        _onStored(section);
}

QCoro::Task<PlaylistData> CatalogSectionLoader::fetchM3uCatalog(const AuthStatus& record)
{
    const QString url = record.playlistUrl.value_or(QString());
    PlaylistService* service = _playlists;
    // (kept out of the await expression: GCC 12 mishandles a conditional
    // with temporaries inside a coroutine's await operand)
    QString mac;
    if (_mac)
        mac = _mac();
    const M3uFetchResult fetched = co_await service->fetchM3u(url, mac);
    // Turned into an exception so that both callers end in runJob's handlers with the service's
    // own text, code and kind.
    if (!fetched.ok)
        throw SectionLoadError{fetched.error, fetched.code, fetched.kind};
    // Conversion of large playlists runs in a worker on a copy.
    QFuture<PlaylistData> future = QtConcurrent::run([p = fetched.playlist] { return m3uToCatalog(p); });
    co_return co_await future;
}

// Both sources fill `channels` and `radios`; from there on the path is shared: check the
// generation, refuse an empty result, store, check again, adopt. `m3u` is set for a playlist file,
// whose movies and series come with the same download.
QCoro::Task<CatalogSectionLoader::JobResult> CatalogSectionLoader::loadLive(std::optional<XtreamCredentials> creds,
                                                                           const AuthStatus& record, bool force,
                                                                           int generation)
{
    const CatalogSection live = CatalogSection::live;
    const bool hadLive = statusOf(live).hasData;
    QList<Channel> channels, radios;
    std::optional<PlaylistData> m3u;
    if (creds) {
        XtreamClient client(*creds, _http);
        client.setRetryPolicy(_retry);
        client.setUserAgent(_userAgent);
        if (force)
            client.invalidateSectionCache(QStringLiteral("live"));
        stage(live, QStringLiteral("categories"));
        const XtreamPrelude prelude = co_await client.fetchSectionPrelude(QStringLiteral("live"));
        stage(live, QStringLiteral("downloading"));
        OlvoPerfSpan download = OlvoPerf::begin(QStringLiteral("live.download"));
        QString dir = _playlists->workDir();
        QDir().mkpath(dir);
        // Eight hex digits padded with zeros, so 255 gives "000000ff". With a name per download, a
        // live job outdated by a reset can finish writing and delete its file without touching
        // that of the next job.
        const QString path = dir + QStringLiteral("/olv_live_raw_%1.json").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        co_await client.downloadActionToFile(XtreamClient::streamsActionFor(QStringLiteral("live")), path,
                                             [this, live](qint64 received, qint64 total) {
                                                 // A fraction needs a known total: 250 of 1000 bytes
                                                 // gives 0.25, while a total of 0 or less gives none
                                                 // and avoids the division.
                                                 stage(live, QStringLiteral("downloading"), received, total,
                                                       total > 0 ? std::optional<double>(double(received) / double(total))
                                                                 : std::nullopt);
                                             });
        download.end();
        stage(live, QStringLiteral("preparing"));
        // The worker gets copies, since it runs on another thread. The raw file is removed whether
        // or not it parsed; a failed parse yields empty lists and so ends as the "empty" failure
        // below.
        QFuture<XtreamLiveLists> future = QtConcurrent::run([path, prelude, c = *creds] {
            OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("live.parse"));
            std::optional<XtreamLiveLists> lists = xtreamLiveFromFile(path, prelude.categoriesById, c);
            QFile::remove(path);
            return lists ? std::move(*lists) : XtreamLiveLists{};
        });
        const XtreamLiveLists lists = co_await future;
        channels = lists.live;
        radios = lists.radios;
    } else {
        stage(live, QStringLiteral("downloading"));
        OlvoPerfSpan fetch = OlvoPerf::begin(QStringLiteral("live.fetch"));
        PlaylistData data = co_await fetchM3uCatalog(record);
        fetch.end();
        stage(live, QStringLiteral("preparing"));
        channels = data.liveTv;
        radios = data.radios;
        m3u = std::move(data);
    }
    // Before the empty test, so that a stale download neither sets _liveCameBackEmpty for the new
    // catalogue nor writes to its store.
    if (generation != _generation)
        co_return JobResult{};
    // Radios alone are enough. With 0 channels and 12 radios the load succeeds with count 0:
    // hasData is false, but `loaded` keeps it from being repeated.
    if (channels.isEmpty() && radios.isEmpty()) {
        // Set when there was no live list before this load. If there was one, an empty answer is
        // just a failed refresh and the earlier list stays.
        if (!hadLive)
            _liveCameBackEmpty = true;
        throw SectionLoadError{QStringLiteral("Playlist returned 0 channels"), QStringLiteral("empty")};
    }
    stage(live, QStringLiteral("saving"));
    bool stored = false;
    OlvoPerfSpan saving = OlvoPerf::begin(QStringLiteral("live.store"));
    std::optional<QString> notStored;
    if (_store) {
        // The live list and the radios (a playlist file's movies and series
        // too) are stored as one catalogue.
        QList<std::pair<QString, QList<Channel>>> parts = {{QStringLiteral("live"), channels},
                                                            {QStringLiteral("radios"), radios}};
        if (m3u) {
            parts.append({QStringLiteral("movies"), m3u->movies});
            parts.append({QStringLiteral("series"), m3u->series});
        }
        auto write = storeWrite(_store->replaceSectionsIfChanged(std::move(parts)));
        std::tie(stored, notStored) = co_await write;
    }
    saving.end();
    // A reset may have begun during the write, and adopting now would put the old channels into
    // the new catalogue.
    if (generation != _generation)
        co_return JobResult{};
    OlvoPerfSpan adopting = OlvoPerf::begin(QStringLiteral("live.adopt"));
    adopt([&](PlaylistData& d) {
        d.liveTv = channels;
        d.radios = radios;
        if (m3u) {
            d.movies = m3u->movies;
            d.series = m3u->series;
            d.metadata = m3u->metadata;
        }
    });
    if (m3u) {
        for (auto [s, list] : {std::pair{CatalogSection::movies, &m3u->movies}, std::pair{CatalogSection::series, &m3u->series}}) {
            SectionStatus st = statusOf(s);
            st.count = int(list->size());
            st.hasData = st.count > 0;
            st.loaded = true; // the same download: empty means none, not "not yet"
            st.lastSync = Clock::instance().nowMs();
            // Silent, because runJob sets the live status right after this and ensureSectionLoaded
            // ends with changed(), so listeners see the three sections together.
            setStatus(s, std::move(st), false);
        }
    }
    if (_onLiveAdopted)
        _onLiveAdopted(channels);
    adopting.end();
    // Downloaded whole: shown from memory even when it could not be stored.
    co_return JobResult{stored, int(channels.size()), notStored};
}

// With credentials the work goes to _prepare, and just the item count comes back: nothing is
// adopted into the in-memory catalogue. Without them the whole playlist file is downloaded, and
// the list of the asked section is stored and adopted.
QCoro::Task<CatalogSectionLoader::JobResult> CatalogSectionLoader::loadVod(CatalogSection section,
                                                                          std::optional<XtreamCredentials> creds,
                                                                          const AuthStatus& record, bool force,
                                                                          int generation)
{
    const QString key = catalogSectionKey(section);
    if (creds) {
        if (!_prepare)
            throw SectionLoadError{QStringLiteral("Movies and series cannot be prepared here"), QStringLiteral("db")};
        const PreparedSectionInfo info = co_await _prepare(
            *creds, force,
            [this, section](QString stageText, double fraction) {
                // This callback brings no byte counts, so those of the last report are carried
                // over instead of being reset to zero.
                stage(section, stageText, statusOf(section).received, statusOf(section).total, fraction);
            },
            [this, section](PrepareStage s, std::optional<qint64> received, std::optional<qint64> total) {
                // Not shown as a stage: runJob sets the final status itself, once it has checked
                // the generation.
                if (s == PrepareStage::ready)
                    return;
                // A missing total becomes -1, the same value runJob sets when idle, and leaves the
                // fraction empty.
                stage(section, prepareStageName(s), received.value_or(0), total.value_or(-1),
                      (received && total && *total > 0) ? std::optional<double>(double(*received) / double(*total))
                                                        : std::nullopt);
            },
            _preparedDir, key);
        if (generation != _generation)
            co_return JobResult{};
        co_return JobResult{true, info.count, std::nullopt};
    }
    stage(section, QStringLiteral("downloading"));
    PlaylistData data = co_await fetchM3uCatalog(record);
    // The empty result is not shown as zero items; runJob makes the same comparison and returns
    // before reading it.
    if (generation != _generation)
        co_return JobResult{};
    QList<Channel> items = section == CatalogSection::movies ? data.movies : data.series;
    stage(section, QStringLiteral("saving"));
    bool stored = false;
    std::optional<QString> notStored;
    if (_store) {
        // The store gets its own QList, so `items` is still complete for adopt() when the write
        // fails.
        auto write = storeWrite(_store->replaceSectionIfChanged(key, items));
        std::tie(stored, notStored) = co_await write;
    }
    // A clear or switch that began during the write owns the catalogue now.
    if (generation != _generation)
        co_return JobResult{};
    adopt([&](PlaylistData& d) {
        (section == CatalogSection::movies ? d.movies : d.series) = items;
    });
    co_return JobResult{stored, int(items.size()), notStored};
}
