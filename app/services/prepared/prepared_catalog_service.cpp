/*
 * Opens prepared sections and answers searches, stream-URL look-ups and requests for Arabic flags
 * from them, with the opens and scans made on pool threads. What belongs to a section lives in its
 * slot: the reader, the cached hits and flags, and the jobs under way, which later callers join
 * instead of starting their own. A search goes from the reader to the cached hits, then to the
 * runner of its lane, and may have the names file rebuilt on the way. Jobs hold the slot by shared
 * pointer and the service by a guarded one, so they can finish after the service is gone.
 */
#include "services/prepared/prepared_catalog_service.h"

#include "services/arabic_content.h"
#include "services/prepared/arabic_flags.h"
#include "services/prepared/prepared_loader_hookup.h"
#include "services/prepared/store_file.h"
#include "utils/search_keys.h"
#include "utils/clock.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>

namespace {
// Not owned. An installed service clears this in its destructor, so instance() does not hand out
// one that has been destroyed.
PreparedCatalogService* g_installed = nullptr;

QString namesPathOf(const QString& dir, const QString& section)
{
    return prepared::filePath(dir, section, "names");
}

// Opens the section; a section whose meta reads but which does not open is
// damaged and deleted — unless it is being written right now, when the
// writer's commit is what makes it look damaged.
std::shared_ptr<PreparedStoreReader> openOrDeleteDamaged(const QString& dir, const QString& section)
{
    // The usual case costs one open; the check below is made only when that fails.
    if (auto r = PreparedStoreReader::openSync(dir, section))
        return r;
    // Without readable meta there is nothing to call damaged, so nothing is deleted.
    if (!PreparedStoreReader::readMetaSync(dir, section))
        return nullptr;
    std::shared_ptr<PreparedStoreReader> again;
    // The check opens the section once more, because a commit may have finished since the first
    // try. If that open succeeds it answers false, and the reader it got is what the caller
    // receives.
    const bool deleted = deletePreparedSectionUnlessWriting(dir, section, [&] {
        again = PreparedStoreReader::openSync(dir, section);
        return !again && PreparedStoreReader::readMetaSync(dir, section).has_value();
    });
    if (deleted)
        qWarning() << "[Prepared] damaged section deleted:" << section;
    return again;
}

// Runs on a pool thread, so it takes its input by value. No result means that the names file could
// not be read, does not fit the count and data size, or that something threw.
std::optional<QByteArray> computeFlags(bool hide, QString path, qint64 count, qint64 dataBytes,
                                       std::optional<QByteArray> mask)
{
    try {
        const auto bytes = readWholeFile(path);
        if (!bytes)
            return std::nullopt;
        const auto index = NamesIndex::parse(*bytes, count, dataBytes);
        if (!index)
            return std::nullopt;
        // The mask counts for hiding alone; Arabic-first goes by the first letter of the name.
        if (hide)
            return hideArabicFlagsFromNames(*index, mask ? &*mask : nullptr);
        return arabicFlagsFromNames(*index);
    } catch (...) {
        return std::nullopt;
    }
}

// A QCoro task starts at once and runs on when the returned object is dropped, which is why the
// result of close() need not be kept.
void closeDetached(std::shared_ptr<PreparedStoreReader> reader)
{
    if (reader)
        reader->close(); // runs on by itself; the reader keeps itself alive
}
} // namespace

PreparedCatalogService::PreparedCatalogService(QString directory, QObject* parent)
    : QObject(parent), _dir(std::move(directory))
{
}

PreparedCatalogService::~PreparedCatalogService()
{
    if (g_installed == this)
        g_installed = nullptr;
}

PreparedCatalogService& PreparedCatalogService::instance()
{
    // An installed service takes precedence, but the default one, once made, stays alive behind it
    // and is returned again when the installed one goes.
    if (g_installed)
        return *g_installed;
    static PreparedCatalogService service;
    return service;
}

void PreparedCatalogService::installInstance(PreparedCatalogService* service)
{
    g_installed = service;
}

QString PreparedCatalogService::directory()
{
    // The default directory is looked up on first use, not in the constructor, and then
    // remembered.
    if (_dir.isEmpty())
        _dir = defaultPreparedStoreDir();
    return _dir;
}

QCoro::Task<QString> PreparedCatalogService::dirPath()
{
    co_return directory();
}

QCoro::Task<std::optional<PreparedMeta>> PreparedCatalogService::metaOf(QString section)
{
    const QString dir = directory();
    // Reads the meta from disk on each call and leaves the slot alone, so it neither opens a
    // section nor replaces its reader.
    QFuture<std::optional<PreparedMeta>> f = QtConcurrent::run(&PreparedStoreReader::readMetaSync, dir, section);
    std::optional<PreparedMeta> meta = co_await f;
    co_return meta;
}

QString PreparedCatalogService::generationKey(const PreparedMeta& meta)
{
    // Names the stored data itself, apart from the generation number callers pass: 1200 records in
    // 64000 bytes give "1200|64000". Cached flags and failed backfills are tied to this key.
    return QString::number(meta.count) + QLatin1Char('|') + QString::number(meta.dataBytes);
}

PreparedCatalogService::SlotPtr PreparedCatalogService::slotOf(const QString& section)
{
    // Makes the slot on first request, so the result is never null, and even a question such as
    // hasReader() leaves an empty slot behind.
    SlotPtr& s = _slots[section];
    if (!s)
        s = std::make_shared<Slot>();
    return s;
}

int PreparedCatalogService::hitsCacheSize(const QString& section)
{
    return int(slotOf(section)->hits.size());
}

bool PreparedCatalogService::hasReader(const QString& section)
{
    return bool(slotOf(section)->reader);
}

// ---------------------------------------------------------------- readers

QCoro::Task<PreparedCatalogService::ReaderPtr> PreparedCatalogService::reader(QString section, int generation)
{
    SlotPtr slot = slotOf(section);
    // Both parts are needed: a failed open leaves no reader and the generation -1, so the next
    // call tries again.
    if (slot->reader && slot->readerGeneration == generation) {
        // A copy: co_return of a non-const lvalue would move out of the slot.
        ReaderPtr open = slot->reader;
        co_return open;
    }
    std::shared_ptr<AsyncResult<ReaderPtr>> result;
    // Callers for the same generation share one open; a call for another generation starts its own
    // and takes over the slot's opening.
    if (slot->opening && slot->openingGeneration == generation) {
        result = slot->opening;
    } else {
        // The generation and the result are stored before runOpen is called, since it starts
        // running inside the call and compares itself with both when it ends.
        slot->openingGeneration = generation;
        result = std::make_shared<AsyncResult<ReaderPtr>>();
        slot->opening = result;
        runOpen(QPointer<PreparedCatalogService>(this), slot, directory(), section, generation, result);
    }
    ReaderPtr r = co_await AsyncResult<ReaderPtr>::wait(result);
    co_return r;
}

QCoro::Task<void> PreparedCatalogService::runOpen(QPointer<PreparedCatalogService> self, SlotPtr slot, QString dir,
                                                  QString section, int generation,
                                                  std::shared_ptr<AsyncResult<ReaderPtr>> result)
{
    ReaderPtr answer;
    try {
        // Runs before the first suspension, so by the time reader() waits, the old reader and all
        // that was derived from it have left the slot.
        if (self)
            self->invalidate(section);
        QFuture<ReaderPtr> f = QtConcurrent::run(&openOrDeleteDamaged, dir, section);
        ReaderPtr opened = co_await f;
        // Only the generation asked for last may fill the slot. If 5 is requested while 4 is still
        // opening, the reader opened for 4 is closed here and those waiting for 4 get the answer
        // for 5.
        if (slot->openingGeneration == generation) {
            slot->reader = opened;
            slot->readerGeneration = opened ? generation : -1;
            answer = opened;
        } else {
            closeDetached(opened);
            if (slot->opening && slot->opening != result) {
                std::shared_ptr<AsyncResult<ReaderPtr>> newer = slot->opening;
                answer = co_await AsyncResult<ReaderPtr>::wait(newer);
            } else {
                // The newer open has already finished, so its reader, or null if it failed, is in
                // the slot.
                answer = slot->reader;
            }
        }
    } catch (...) {
        answer = nullptr;
    }
    // A newer open may have taken this place, and clearing it then would let a further caller
    // start the same open twice.
    if (slot->opening == result)
        slot->opening.reset();
    // Reached on every path, exceptions included, or the waiters would hang. The slot is settled
    // first, so a waiter that calls reader() again does not join an open that is over.
    result->complete(answer);
}

void PreparedCatalogService::invalidate(const QString& section)
{
    SlotPtr slot = slotOf(section);
    // The reader is taken out of the slot before it is closed, so nobody is given one that is
    // closing. Jobs under way are not stopped; the flag jobs compare their reader with the slot's
    // before they store anything.
    ReaderPtr old = std::exchange(slot->reader, nullptr);
    slot->readerGeneration = -1;
    slot->hits.clear();
    // Lifts the pause after a failed names build, so a newly opened section may try at once.
    slot->failedBackfill.reset();
    slot->arabicFlags.reset();
    slot->arabicFlagsKey.clear();
    slot->hideFlags.reset();
    slot->hideFlagsKey.clear();
    closeDetached(std::move(old));
}

QCoro::Task<void> PreparedCatalogService::deleteSection(QString section)
{
    // The slot lets go of the reader and the caches first, so they do not outlive the files they
    // came from.
    invalidate(section);
    const QString dir = directory();
    co_await PreparedStoreWriter::deleteSectionAsync(dir, section);
}

// ---------------------------------------------------------------- search

_SearchOutcome PreparedCatalogService::_runSearchWorker(const _SearchJob& job)
{
    // Runs on a pool thread with everything it needs copied into the job. Hits left null mean that
    // the names file is absent or unusable; a search that matched nothing returns a hits object
    // without ordinals, and hitsJob relies on that difference.
    _SearchOutcome out;
    try {
        QElapsedTimer t;
        t.start();
        if (!QFileInfo::exists(job.namesPath))
            return out;
        const auto bytes = readWholeFile(job.namesPath);
        if (!bytes)
            return out;
        const auto index = NamesIndex::parse(*bytes, job.expectedCount, job.expectedDataBytes);
        if (!index)
            return out;
        // restart() returns the time so far and begins again, so reading with parsing and scanning
        // are timed apart.
        const qint64 readMs = t.restart();
        std::optional<quint32> category;
        // A negative category stands for no restriction and must not reach the unsigned
        // conversion.
        if (job.category >= 0)
            category = quint32(job.category);
        auto hits = searchNamesTokens(*index, job.tokens, job.mask ? &*job.mask : nullptr, job.hideArabic,
                                      job.maxHits, category);
        out.hits = std::move(hits);
        out.readMs = readMs;
        out.scanMs = t.elapsed();
    } catch (...) {
        // Drops whatever was filled in before the exception, so that a failure looks like an
        // unusable file.
        out = _SearchOutcome{};
    }
    return out;
}

QCoro::Task<std::optional<MasterSearchPage>> PreparedCatalogService::searchSection(QString section, QString query,
                                                                                   int limit, int offset,
                                                                                   int generation,
                                                                                   SearchOptions options)
{
    if (offset < 0)
        offset = 0;
    const std::function<bool()> callerStale = options.isStale;
    // Without a callback the caller is never stale. It is asked again after each wait, and a stale
    // caller gets no page at all, as opposed to a page that carries an error or waiting state.
    const auto stale = [callerStale] { return callerStale && callerStale(); };
    const QStringList tokens = searchTokens(query);
    // Decided before the reader is requested, so a query that is too short causes no open.
    if (tokens.isEmpty() || isSearchQueryTooShort(query))
        co_return MasterSearchPage::empty(MasterSearchState::tooShort, offset);

    ReaderPtr r = co_await reader(section, generation);
    if (stale())
        co_return std::nullopt;
    if (!r)
        co_return MasterSearchPage::empty(MasterSearchState::notReady, offset);

    QSet<QString> excluded = options.excludeCategories;
    QStringList categoryNames;
    categoryNames.reserve(r->categories().size());
    for (const PreparedCategory& c : r->categories())
        categoryNames.append(c.name);
    if (options.hideArabic)
        for (const QString& name : ArabicContent::arabicCategorySet(categoryNames))
            excluded.insert(name);

    std::optional<QByteArray> mask;
    QStringList maskKeyParts;
    // The mask holds one byte per category ordinal, and its key lists the excluded ordinals:
    // categories 2 and 5 give "2,5". Excluded names that the section does not have leave no mask
    // and an empty key, so such a search shares its cached hits with an unfiltered one.
    if (!excluded.isEmpty()) {
        QByteArray m(categoryNames.size(), '\0');
        bool any = false;
        for (qsizetype c = 0; c < categoryNames.size(); ++c) {
            if (excluded.contains(categoryNames.at(c))) {
                m[c] = 1;
                any = true;
                maskKeyParts.append(QString::number(c));
            }
        }
        if (any)
            mask = std::move(m);
    }
    const QString maskKey = maskKeyParts.join(QLatin1Char(','));

    const int maxHits = std::max(0, options.maxHits);
    const bool providerOrdering = options.order == PreparedOrder::provider;
    SlotPtr slot = slotOf(section);
    std::optional<_HitsResult> got;
    try {
        got = co_await getHits(slot, section, r, generation, tokens, maxHits, mask, maskKey, providerOrdering,
                               options.hideArabic, options.lane, options.waitForBackfill);
    } catch (...) {
        // For a caller that has moved on, staleness outranks the error, so no error page is
        // returned.
        if (stale())
            co_return std::nullopt;
        co_return MasterSearchPage::empty(MasterSearchState::error, offset);
    }
    // No result from the lane's runner is treated like a stale caller.
    if (!got || stale())
        co_return std::nullopt;
    // Without hits the state tells why: the names are still being prepared, or the search failed.
    if (!got->hits)
        co_return MasterSearchPage::empty(got->state, offset);

    const SearchHits& hits = *got->hits;
    const int kept = int(hits.ordinals.size());
    const int start = std::min(offset, kept);
    // With 50 hits kept, offset 40 and limit 20 give start 40 and end 50, so hasMore is false; a
    // total of 300 would also set capped. A limit of 0 or less returns the counts without rows.
    // The sum is made in 64 bits because a large limit would overflow an int.
    const int end = limit > 0 ? int(std::min<qint64>(qint64(start) + limit, kept)) : start;

    MasterSearchPage page;
    page.state = MasterSearchState::ok;
    page.offset = offset;
    page.end = end;
    page.total = int(hits.total);
    page.hasMore = end < kept;
    page.capped = kept < hits.total;
    if (end > start) {
        QVector<qint64> ords;
        ords.reserve(end - start);
        // Categories are looked up by ordinal, so the rows do not depend on the entries coming
        // back in the same number and order as they were requested.
        QHash<quint32, quint32> categoryOf;
        for (int i = start; i < end; ++i) {
            ords.append(hits.ordinals.at(i));
            categoryOf.insert(hits.ordinals.at(i), hits.categories.value(i, prepared::kNoCategory));
        }
        const QVector<PreparedEntry> entries = co_await r->_readEntriesRun(ords, stale);
        if (stale())
            co_return std::nullopt;
        // The reader was closed during the read, so the empty result says nothing about the hits
        // and is not shown as an empty page.
        if (entries.isEmpty() && r->isClosed())
            co_return std::nullopt;
        const auto& cats = r->categories();
        page.rows.reserve(entries.size());
        for (const PreparedEntry& e : entries) {
            MasterSearchRow row;
            Channel ch;
            ch.id = e.record.id;
            ch.name = e.record.name;
            ch.streamUrl = e.record.streamUrl;
            ch.logoUrl = e.record.logoUrl;
            ch.groupTitle = e.record.category.value_or(QString());
            ch.type = e.record.type;
            ch.catchupDays = 0;
            row.channel = std::move(ch);
            const quint32 c = categoryOf.value(e.ordinal, prepared::kNoCategory);
            // The category ordinal from the index comes first, then the name in the record, then
            // the fixed name for uncategorized items.
            if (c < quint32(cats.size()))
                row.categoryName = cats.at(c).name;
            else if (e.record.category && !e.record.category->isEmpty())
                row.categoryName = *e.record.category;
            else
                row.categoryName = Channel::kUncategorized;
            row.ord = int(e.ordinal);
            page.rows.append(std::move(row));
        }
    }
    co_return page;
}

QCoro::Task<std::optional<_HitsResult>> PreparedCatalogService::getHits(SlotPtr slot, QString section, ReaderPtr r,
                                                                        int generation, QStringList tokens,
                                                                        int maxHits, std::optional<QByteArray> mask,
                                                                        QString maskKey, bool providerOrdering,
                                                                        bool hideArabic, QString lane,
                                                                        bool waitForBackfill)
{
    std::optional<QVector<quint32>> providerPosition;
    // A section without a stored provider order keeps the index order, and its key then lacks the
    // "|p" mark.
    if (providerOrdering && r->providerOrder())
        providerPosition = r->providerOrder()->providerPosition;
    // Whatever changes the hits must be part of the key. Generation 3, the words "news live", a
    // maximum of 500 and the mask "2,5" give "3|news live|true|500|-1|2,5", followed by "|p" and
    // "|h" where they apply. The lane is left out, so lanes share cached hits.
    QString key = QString::number(generation) + QLatin1Char('|') + tokens.join(QLatin1Char(' ')) +
                  QStringLiteral("|true|") + QString::number(maxHits) + QStringLiteral("|-1|") + maskKey;
    if (providerPosition)
        key += QStringLiteral("|p");
    if (hideArabic)
        key += QStringLiteral("|h");

    for (auto it = slot->hits.begin(); it != slot->hits.end(); ++it) {
        if (it->first == key) {
            // Moves the entry to the back without copying it; the back is the most recently used
            // end, and hitsJob evicts from the front. A cached answer returns without a run in the
            // lane.
            slot->hits.splice(slot->hits.end(), slot->hits, it);
            _HitsResult res;
            res.state = MasterSearchState::ok;
            res.hits = slot->hits.back().second;
            res.cached = true;
            co_return res;
        }
    }

    _SearchJob job;
    job.namesPath = namesPathOf(directory(), section);
    job.tokens = tokens;
    job.maxHits = maxHits;
    job.category = -1;
    job.mask = mask;
    // The names file must match the reader's count and data size, because its ordinals are used to
    // read records from that very store.
    job.expectedCount = r->meta().count;
    job.expectedDataBytes = r->meta().dataBytes;
    job.hideArabic = hideArabic;

    // Each lane has a runner of its own, so searches in different lanes do not displace one
    // another.
    std::unique_ptr<LatestWinsRunner>& runner = slot->runners[lane];
    if (!runner)
        runner = std::make_unique<LatestWinsRunner>();
    QPointer<PreparedCatalogService> self(this);
    LatestWinsRunner::Job<_HitsResult> fn = [self, slot, section, r, job, key, providerPosition,
                                              waitForBackfill](LatestWinsRunner::IsStale isStale) {
        // The lambda is not a coroutine itself. hitsJob takes its arguments by value, so they live
        // in its own frame and last after the lambda and its captures are gone.
        return hitsJob(self, slot, section, r, job, key, providerPosition, waitForBackfill, isStale);
    };
    std::optional<_HitsResult> out = co_await runner->run<_HitsResult>(std::move(fn));
    co_return out;
}

QCoro::Task<_HitsResult> PreparedCatalogService::hitsJob(QPointer<PreparedCatalogService> self, SlotPtr slot,
                                                         QString section, ReaderPtr r, _SearchJob job,
                                                         QString cacheKey,
                                                         std::optional<QVector<quint32>> providerPosition,
                                                         bool waitForBackfill, LatestWinsRunner::IsStale isStale)
{
    _HitsResult res;
    if (self)
        ++self->_searchRuns;
    QFuture<_SearchOutcome> first = QtConcurrent::run(&PreparedCatalogService::_runSearchWorker, job);
    _SearchOutcome outcome = co_await first;
    // No hits object means that the names file is unusable, not that nothing matched.
    if (!outcome.hits) {
        if (!self) {
            res.state = MasterSearchState::error;
            co_return res;
        }
        // The caller is told that the section is being prepared, either because it does not want
        // to wait or because the section is busy. In the first case the rebuild is still
        // requested, so a later search can find the file ready.
        if (!waitForBackfill || self->sectionBusy(section)) {
            if (!waitForBackfill)
                self->ensureNames(slot, section, r);
            res.state = MasterSearchState::preparing;
            co_return res;
        }
        std::shared_ptr<AsyncResult<bool>> backfill = self->ensureNames(slot, section, r);
        bool ok = false;
        try {
            ok = co_await AsyncResult<bool>::wait(backfill);
        } catch (...) {
            ok = false;
        }
        // After the wait the search may be out of date or the service gone; either way the second
        // scan is spared.
        if (!ok || isStale() || !self) {
            res.state = MasterSearchState::error;
            co_return res;
        }
        ++self->_searchRuns;
        // The same job can run again, as the rebuilt file is held to the same count and data size.
        // A second failure is final, so this cannot loop.
        QFuture<_SearchOutcome> second = QtConcurrent::run(&PreparedCatalogService::_runSearchWorker, job);
        outcome = co_await second;
        if (!outcome.hits) {
            res.state = MasterSearchState::error;
            co_return res;
        }
        res.backfilled = true;
    }
    std::shared_ptr<const SearchHits> hits = outcome.hits;
    if (providerPosition)
        hits = reorderHitsByProvider(hits, *providerPosition);
    // Hits are cached after the reordering, which is why the provider order has to show in the
    // key. The newest goes to the back and the least recently used leaves from the front.
    slot->hits.emplace_back(cacheKey, hits);
    while (int(slot->hits.size()) > kHitsCacheEntries)
        slot->hits.pop_front();
    res.state = MasterSearchState::ok;
    res.hits = std::move(hits);
    res.readMs = outcome.readMs;
    res.scanMs = outcome.scanMs;
    co_return res;
}

// ---------------------------------------------------------------- names backfill

std::shared_ptr<AsyncResult<bool>> PreparedCatalogService::ensureNames(const SlotPtr& slot, const QString& section,
                                                                        const ReaderPtr& r)
{
    // One rebuild per section at a time; later callers wait for the same result.
    if (slot->backfill)
        return slot->backfill;
    auto result = std::make_shared<AsyncResult<bool>>();
    // Stored before the call because runBackfill may reach its end without suspending, for
    // instance when the file is already current. It then empties the slot again, so storing
    // afterwards would leave a finished job there, and the local result is returned instead of the
    // slot's.
    slot->backfill = result;
    runBackfill(QPointer<PreparedCatalogService>(this), slot, directory(), section, r, result);
    return result;
}

void PreparedCatalogService::backfillStarted()
{
    ++_backfillRuns;
    // The signal is sent only when the count leaves or returns to zero: two overlapping rebuilds
    // give one signal at the first start and one at the last end.
    if (++_activeBackfills == 1)
        emit backfillingChanged();
}

void PreparedCatalogService::backfillEnded()
{
    if (--_activeBackfills == 0)
        emit backfillingChanged();
}

QCoro::Task<void> PreparedCatalogService::runBackfill(QPointer<PreparedCatalogService> self, SlotPtr slot,
                                                      QString dir, QString section, ReaderPtr r,
                                                      std::shared_ptr<AsyncResult<bool>> result)
{
    bool answer = false;
    // Remembers whether backfillStarted() ran, so that the end is reported exactly for those runs,
    // also after an exception.
    bool counted = false;
    try {
        const QString path = namesPathOf(dir, section);
        const qint64 count = r->meta().count;
        const qint64 dataBytes = r->meta().dataBytes;
        const bool current = co_await namesIndexIsCurrent(path, count, dataBytes);
        if (current) {
            answer = true;
        } else {
            const QString key = generationKey(r->meta());
            const qint64 now = Clock::instance().monotonicMs();
            // After a failed build the same data is not tried again until kBackfillBlockMs have
            // passed, which keeps repeated searches from restarting a failing build. Other data
            // has another key and is not held back.
            const bool blocked = slot->failedBackfill && slot->failedBackfill->first == key &&
                                 now - slot->failedBackfill->second < kBackfillBlockMs;
            // A blocked or busy section answers false without starting a build.
            if (!blocked && self && !self->sectionBusy(section)) {
                self->backfillStarted();
                counted = true;
                QFuture<bool> f = QtConcurrent::run(&buildNamesIndexFromPrepared, dir, section, count, dataBytes);
                answer = co_await f;
                // The time of a failure is read anew here, so the pause counts from the end of the
                // build and not from its start.
                if (answer)
                    slot->failedBackfill.reset();
                else
                    slot->failedBackfill = std::make_pair(key, Clock::instance().monotonicMs());
            }
        }
    } catch (...) {
        answer = false;
    }
    if (counted && self)
        self->backfillEnded();
    // The slot is emptied before the waiters are told, so one that requests the names again gets a
    // fresh check.
    if (slot->backfill == result)
        slot->backfill.reset();
    result->complete(answer);
}

QCoro::Task<bool> PreparedCatalogService::ensureNamesIndex(QString section, int generation)
{
    ReaderPtr r = co_await reader(section, generation);
    if (!r)
        co_return false;
    // True means that the names file already matched or has now been built; a build refused
    // because the section is busy or paused gives false.
    std::shared_ptr<AsyncResult<bool>> backfill = ensureNames(slotOf(section), section, r);
    bool ok = false;
    try {
        ok = co_await AsyncResult<bool>::wait(backfill);
    } catch (...) {
        ok = false;
    }
    co_return ok;
}

// ---------------------------------------------------------------- stream URLs

QCoro::Task<QVector<PreparedRecord>> PreparedCatalogService::recordsByStreamUrls(QString section, QStringList urls)
{
    if (urls.isEmpty())
        co_return QVector<PreparedRecord>{};
    SlotPtr slot = slotOf(section);
    // Uses the generation that is open already, since any other number would make reader() drop
    // that reader and open the section anew.
    const int generation = slot->reader ? slot->readerGeneration : 0;
    ReaderPtr r = co_await reader(section, generation);
    if (!r)
        co_return QVector<PreparedRecord>{};
    // As a set, repeated URLs count once and the order of the request is lost, so callers must
    // match the records by their URL.
    const QSet<QString> wanted(urls.begin(), urls.end());
    const QString dataPath = prepared::filePath(directory(), section, "data");
    QFuture<QVector<quint32>> f = QtConcurrent::run(&findPreparedOrdinalsByStreamUrls, dataPath, wanted);
    const QVector<quint32> ords = co_await f;
    QVector<qint64> wide(ords.begin(), ords.end());
    QVector<PreparedRecord> records = co_await r->readOrdinals(wide);
    co_return records;
}

// ---------------------------------------------------------------- Arabic flags

std::optional<QByteArray> PreparedCatalogService::arabicCategoryMask(const PreparedStoreReader& r)
{
    return arabicCategoryMaskOf(r);
}

std::shared_ptr<AsyncResult<PreparedFlags>> PreparedCatalogService::flagJob(FlagKind kind, const SlotPtr& slot,
                                                                             const QString& section,
                                                                             const ReaderPtr& r, const QString& key,
                                                                             std::optional<QByteArray> mask)
{
    // Hiding and Arabic-first keep separate jobs, so one does not displace the other.
    auto& job = kind == FlagKind::hide ? slot->hideJob : slot->arabicJob;
    QString& jobKey = kind == FlagKind::hide ? slot->hideJobKey : slot->arabicJobKey;
    // A job is shared only for the same stored data. One with another key loses its place in the
    // slot but still runs on and answers its own waiters.
    if (job && jobKey == key)
        return job;
    auto result = std::make_shared<AsyncResult<PreparedFlags>>();
    job = result;
    jobKey = key;
    runFlagJob(QPointer<PreparedCatalogService>(this), kind, slot, directory(), section, r, key, std::move(mask),
               result);
    // Returns the local result because job refers to the slot's entry, which the run may already
    // have cleared.
    return result;
}

QCoro::Task<void> PreparedCatalogService::runFlagJob(QPointer<PreparedCatalogService> self, FlagKind kind,
                                                     SlotPtr slot, QString dir, QString section, ReaderPtr r,
                                                     QString key, std::optional<QByteArray> mask,
                                                     std::shared_ptr<AsyncResult<PreparedFlags>> result)
{
    PreparedFlags answer;
    try {
        const QString path = namesPathOf(dir, section);
        const qint64 count = r->meta().count;
        const qint64 dataBytes = r->meta().dataBytes;
        bool usable = co_await namesIndexIsCurrent(path, count, dataBytes);
        // The flags come from the names file, so an outdated or absent one is rebuilt first,
        // through the same backfill that searches use.
        if (!usable && self) {
            std::shared_ptr<AsyncResult<bool>> backfill = self->ensureNames(slot, section, r);
            usable = co_await AsyncResult<bool>::wait(backfill);
        }
        if (usable) {
            const bool hide = kind == FlagKind::hide;
            QFuture<std::optional<QByteArray>> f = QtConcurrent::run(&computeFlags, hide, path, count, dataBytes, mask);
            const std::optional<QByteArray> flags = co_await f;
            if (flags) {
                answer = std::make_shared<const QByteArray>(*flags);
                // If the section was reopened or invalidated meanwhile, the flags belong to the
                // old reader and stay out of the slot; the waiters still receive them.
                if (slot->reader == r) {
                    if (hide) {
                        slot->hideFlags = answer;
                        slot->hideFlagsKey = key;
                    } else {
                        slot->arabicFlags = answer;
                        slot->arabicFlagsKey = key;
                    }
                }
            }
        }
    } catch (...) {
        answer.reset();
    }
    auto& job = kind == FlagKind::hide ? slot->hideJob : slot->arabicJob;
    // A job with another key may have taken the place, and it must stay there for its callers to
    // find.
    if (job == result)
        job.reset();
    result->complete(answer);
}

QCoro::Task<void> PreparedCatalogService::applyHideArabic(QString section, ReaderPtr r, bool hide)
{
    if (!r)
        co_return;
    try {
        if (!hide) {
            r->setHideFlags(nullptr);
            co_return;
        }
        SlotPtr slot = slotOf(section);
        const QString key = generationKey(r->meta());
        if (slot->hideFlags && slot->hideFlagsKey == key) {
            r->setHideFlags(slot->hideFlags);
            co_return;
        }
        const std::optional<QByteArray> mask = arabicCategoryMask(*r);
        // Hides the records of Arabic categories at once, from the categories alone, while the
        // exact flags, which also judge the names, are being worked out.
        if (mask)
            r->setHideFlags(std::make_shared<const QByteArray>(categoryOnlyFlags(*r, *mask)));
        else
            r->setHideFlags(nullptr);
        std::shared_ptr<AsyncResult<PreparedFlags>> job = flagJob(FlagKind::hide, slot, section, r, key, mask);
        const int limit = _hideWaitMs;
        const std::optional<PreparedFlags> exact = co_await AsyncResult<PreparedFlags>::waitFor(job, limit);
        // If the wait ran out or the job failed, the category flags stay in force. The job runs on
        // after a timeout and leaves its flags in the slot for the next call.
        if (exact && *exact)
            r->setHideFlags(*exact);
    } catch (...) {
        // the reader keeps what it has
    }
}

QCoro::Task<ArabicFirstStatus> PreparedCatalogService::applyArabicFirst(QString section, ReaderPtr r, bool on)
{
    if (!r)
        co_return on ? ArabicFirstStatus::unavailable : ArabicFirstStatus::off;
    try {
        if (!on) {
            r->setArabicFlags(nullptr);
            co_return ArabicFirstStatus::off;
        }
        SlotPtr slot = slotOf(section);
        const QString key = generationKey(r->meta());
        if (slot->arabicFlags && slot->arabicFlagsKey == key) {
            r->setArabicFlags(slot->arabicFlags);
            // The status follows what the reader holds after the call, not what was handed to it.
            co_return r->arabicFlags() ? ArabicFirstStatus::active : ArabicFirstStatus::unavailable;
        }
        // There is no rough version as there is for hiding: the old flags are cleared and none are
        // set until the exact ones arrive.
        r->setArabicFlags(nullptr);
        std::shared_ptr<AsyncResult<PreparedFlags>> job =
            flagJob(FlagKind::arabicFirst, slot, section, r, key, std::nullopt);
        const int limit = _arabicFirstWaitMs;
        const std::optional<PreparedFlags> flags = co_await AsyncResult<PreparedFlags>::waitFor(job, limit);
        // The outer value is missing when the wait ran out, and the inner pointer is null when the
        // job ended without flags. After a timeout this call does not set the flags later, so the
        // caller has to apply Arabic-first again to pick them up.
        if (!flags)
            co_return ArabicFirstStatus::building;
        if (!*flags)
            co_return ArabicFirstStatus::unavailable;
        r->setArabicFlags(*flags);
        co_return r->arabicFlags() ? ArabicFirstStatus::active : ArabicFirstStatus::unavailable;
    } catch (...) {
        co_return ArabicFirstStatus::unavailable;
    }
}
