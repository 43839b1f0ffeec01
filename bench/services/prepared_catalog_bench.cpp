// The prepared catalogue service on 200,000 movies: whole-section search
// cold (names index read and scanned in a worker) and warm (pages from the
// cached hits), the exact hide-Arabic flags, the Arabic-first partition, and
// the catalogue stash moving a 100,000-channel database plus the prepared
// records out and back in.
#include "services/catalog_database.h"
#include "services/catalog_stash.h"
#include "services/prepared/arabic_flags.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "services/prepared/prepared_store_reader.h"
#include "support/bench_support.h"
#include "support/name_corpus.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMovies = 200000;
constexpr int kChannels = 100000;
const QString kSection = QStringLiteral("movies");

// The directory is removed when this static is destroyed. StashBench calls this function while it
// is being built, so the directory is complete first and is destroyed after the database and
// services that use it.
QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The index into records is the ordinal. A category lists the ordinals of its members, and
// positions holds one provider position per ordinal, so records must not be reordered once the
// other two are filled.
struct Section {
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> categories;
    QVector<quint32> positions;
};

// 200,000 movies over 60 categories, 6 of them Arabic, with the mixed
// Latin, Arabic and Cyrillic names of real panels, in A-to-Z order.
const Section& movies()
{
    static const Section s = [] {
        Section out;
        out.categories.resize(60);
        for (int c = 0; c < 60; ++c)
            out.categories[c].name = c % 10 == 0 ? QStringLiteral("AR | Movies %1").arg(c) : QStringLiteral("Movies %1").arg(c);
        // Sorting comes before the records are made, so ordinal i is also the A-to-Z rank, and ids
        // follow the sorted order.
        QStringList names = olvobench::generatedNames(kMovies, 11);
        names.sort(Qt::CaseInsensitive);
        for (int i = 0; i < kMovies; ++i) {
            // 31 shares no factor with 60, so any 60 neighbouring ordinals visit each category
            // once: 0, 31, 2, 33 and so on. Categories therefore span the whole alphabet, and
            // their ordinals are still appended in rising order.
            const int c = int((i * 31LL) % 60);
            out.records.append(PreparedRecord{QString::number(100000 + i), names.at(i),
                                              QStringLiteral("http://provider.example:8080/movie/u/p/%1.mkv").arg(100000 + i),
                                              QStringLiteral("https://image.tmdb.example/t/p/w600/%1.jpg").arg(i),
                                              out.categories[c].name, QStringLiteral("movie")});
            out.categories[c].ordinals.append(quint32(i));
            // 7919 shares no factor with 200,000, so this is a permutation: each position occurs
            // exactly once, in an order unlike A to Z. Ordinal 26, for example, gets 205,894 %
            // 200,000 = 5,894.
            out.positions.append(quint32((i * 7919LL) % kMovies));
        }
        return out;
    }();
    return s;
}

// Takes the target directory because two separate copies are needed: one for the search and flag
// benchmarks, and one that the stash benchmarks move about.
void writeMovies(const QString& dir)
{
    const Section& s = movies();
    PreparedStoreWriter::writeAll(s.categories, dir, {}, s.positions, 0, s.records, kSection, 0);
}

// The store is written on the first call only. Callers that fetch it inside a loop do so with the
// timer paused, so the writing stays out of the figures.
QString storeDir()
{
    static const QString dir = [] {
        const QString d = tempDir().filePath(QStringLiteral("prepared"));
        writeMovies(d);
        return d;
    }();
    return dir;
}

std::shared_ptr<PreparedStoreReader> openReader(PreparedCatalogService& svc, int generation)
{
    return olvobench::run(svc.reader(kSection, generation));
}

// The benchmark argument is an index into this array, so a new query also needs its own Arg in
// both search registrations.
const char* const kQueries[] = {"night", "night world"};

// A fresh service each round: no hits cached, the reader already open.
void BM_SearchCold(benchmark::State& state)
{
    const QString query = QString::fromLatin1(kQueries[state.range(0)]);
    int generation = 0;
    qint64 total = 0;
    for (auto _ : state) {
        // Creating the service and opening its reader are left out, so the timed part starts with
        // the reader ready and no search made on this service.
        state.PauseTiming();
        PreparedCatalogService svc(storeDir());
        openReader(svc, ++generation);
        state.ResumeTiming();
        auto page = olvobench::run(svc.searchSection(kSection, query, 60, 0, generation));
        // A missing page shows up as -1 matches, which keeps it apart from a search that found
        // nothing.
        total = page ? page->total : -1;
        state.PauseTiming();
        svc.invalidate(kSection);
        state.ResumeTiming();
    }
    state.counters["matches"] = double(total);
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_SearchCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Paging through the same query: the cached hits and a page of record reads.
void BM_SearchWarm(benchmark::State& state)
{
    const QString query = QString::fromLatin1(kQueries[state.range(0)]);
    PreparedCatalogService svc(storeDir());
    openReader(svc, 1);
    // Runs the search once before timing, so the loop measures later pages of a query the service
    // has already answered.
    olvobench::run(svc.searchSection(kSection, query, 60, 0, 1));
    int offset = 0;
    for (auto _ : state) {
        // Steps through 24 pages of 60: 60, 120, up to 1380, then 0 and round again.
        offset = (offset + 60) % 1440;
        auto page = olvobench::run(svc.searchSection(kSection, query, 60, offset, 1));
        benchmark::DoNotOptimize(page);
    }
    // Counted over the life of svc, so the untimed first search is included.
    state.counters["worker_runs"] = svc.searchRuns();
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_SearchWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The exact hide flags from switching on to the reader having them.
void BM_HideFlagsExact(benchmark::State& state)
{
    int generation = 0;
    qint64 flagged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PreparedCatalogService svc(storeDir());
        auto r = openReader(svc, ++generation);
        state.ResumeTiming();
        olvobench::run(svc.applyHideArabic(kSection, r, true));
        state.PauseTiming();
        // The flags are read back from the same reader that was passed to applyHideArabic, one
        // byte per hidden record with value 1. A reader without flags reports -1 instead of 0.
        flagged = r->hideFlags() ? r->hideFlags()->count('\x01') : -1;
        svc.invalidate(kSection);
        state.ResumeTiming();
    }
    state.counters["hidden"] = double(flagged);
}
BENCHMARK(BM_HideFlagsExact)->Unit(benchmark::kMillisecond)->Iterations(10);

// The exact hide flags computed on an index already in memory.
void BM_HideFlagsCompute(benchmark::State& state)
{
    const auto bytes = readWholeFile(prepared::filePath(storeDir(), kSection, "names"));
    // The index cannot be parsed from the names file alone: the record count and data size come
    // from the section's metadata, so both must belong to the same written store.
    const auto meta = PreparedStoreReader::readMetaSync(storeDir(), kSection);
    const auto index = NamesIndex::parse(*bytes, meta->count, meta->dataBytes);
    // One byte per category, set for 0, 10, 20, 30, 40 and 50. These are the categories movies()
    // names with "AR | ", so the mask must change together with that rule and with the category
    // count.
    const QByteArray mask = [] {
        QByteArray m(60, '\0');
        for (int c = 0; c < 60; c += 10)
            m[c] = 1;
        return m;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(hideArabicFlagsFromNames(*index, &mask));
}
BENCHMARK(BM_HideFlagsCompute)->Unit(benchmark::kMillisecond);

// The Arabic-first order of the whole section.
void BM_ArabicFirstPartition(benchmark::State& state)
{
    const auto bytes = readWholeFile(prepared::filePath(storeDir(), kSection, "names"));
    const auto meta = PreparedStoreReader::readMetaSync(storeDir(), kSection);
    const auto index = NamesIndex::parse(*bytes, meta->count, meta->dataBytes);
    // Worked out before the loop, so only the partition itself is timed.
    const QByteArray flags = arabicFlagsFromNames(*index);
    // The starting order is the identity, 0 to 199,999. Its length has to match the number of
    // records behind the flags, which is why both go back to kMovies.
    QVector<quint32> order(kMovies);
    for (int i = 0; i < kMovies; ++i)
        order[i] = quint32(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(partitionArabicFirst(order, flags, state.range(0) != 0));
    state.counters["arabic"] = double(flags.count('\x01'));
}
BENCHMARK(BM_ArabicFirstPartition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// From switching Arabic-first on to the reader having its flags.
void BM_ArabicFirstApply(benchmark::State& state)
{
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PreparedCatalogService svc(storeDir());
        svc.setFlagWaitLimits(10000, 10000);
        auto r = openReader(svc, ++generation);
        state.ResumeTiming();
        const ArabicFirstStatus s = olvobench::run(svc.applyArabicFirst(kSection, r, true));
        // Any other status is reported as an error, since the time would then not describe a
        // reader that has its flags.
        if (s != ArabicFirstStatus::active)
            state.SkipWithError("Arabic-first not active");
        // The first display page in the new order.
        benchmark::DoNotOptimize(r->categoryOrdinalAt(0, 0, PreparedOrder::az));
        state.PauseTiming();
        svc.invalidate(kSection);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArabicFirstApply)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---------------------------------------------------------------- stash

QCoro::Task<QString> answer(QString s) { co_return s; }

// Member order matters: ports() runs while stash is being initialised and reads root, and the
// callbacks it returns use db, prepared and now through this. Those must be declared before stash,
// and the object must stay at one address.
struct StashBench {
    QString root = tempDir().filePath(QStringLiteral("nobackup"));
    CatalogDatabase db{root};
    PreparedCatalogService prepared{root + QStringLiteral("/prepared")};
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    CatalogStash stash{ports()};

    StashBench()
    {
        QList<Channel> live;
        live.reserve(kChannels);
        const QStringList names = olvobench::generatedNames(kChannels, 5);
        for (int i = 0; i < kChannels; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = names.at(i);
            c.streamUrl = QStringLiteral("http://provider.example:8080/live/u/p/%1.ts").arg(i);
            c.logoUrl = QStringLiteral("http://logos.example/%1.png").arg(i);
            // 200 groups of 500 channels each.
            c.groupTitle = QStringLiteral("Group %1").arg(i % 200);
            c.type = QStringLiteral("live");
            live.append(c);
        }
        olvobench::run(db.replaceSection(QStringLiteral("live"), live));
        // The prepared member and the preparedDir port name this same path; if one of the three
        // differed, the stash would move a directory that the service does not read.
        writeMovies(root + QStringLiteral("/prepared"));
    }
    CatalogStashPorts ports()
    {
        CatalogStashPorts p;
        const QString dir = root;
        p.noBackupDir = [dir] { return dir; };
        p.preparedDir = [dir] { return answer(dir + QStringLiteral("/prepared")); };
        p.moveFileOut = [this](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileOut(path, c); };
        p.moveFileIn = [this](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileIn(path, c); };
        // Passes the stash's request on to the service for both section keys, although this
        // fixture writes only movies.
        p.invalidatePrepared = [this] {
            prepared.invalidate(QStringLiteral("movies"));
            prepared.invalidate(QStringLiteral("series"));
        };
        // Returns the time stored at construction, which nothing here advances, so stashed data
        // does not age between rounds.
        p.now = [this] { return now; };
        return p;
    }
    // Both stash benchmarks share this object, so a round must end with A's catalogue loaded again
    // or the next one starts from the wrong state.
    static StashBench& instance()
    {
        static StashBench b;
        return b;
    }
};

// A's catalogue is loaded; swapOut(A, B) saves it into the slot. Then the
// slot is set aside for A and restored, which puts A back for the next round.
void BM_StashSwapOut(benchmark::State& state)
{
    StashBench& b = StashBench::instance();
    bool saved = false;
    for (auto _ : state) {
        olvobench::run(b.stash.swapOut(QStringLiteral("A"), QStringLiteral("B")));
        state.PauseTiming();
        // Checked before the slot is emptied again below, so the "saved" counter tells whether the
        // last timed swap really left a database file in the slot.
        saved = QFile::exists(b.root + QStringLiteral("/stash/slot/catalog.db"));
        // No outgoing catalogue is named, so this call only sets A's slot aside as the incoming
        // one. The restore is tried only if that worked, because || stops at the first failure.
        const StashSwapResult back = olvobench::run(b.stash.swapOut(std::nullopt, QStringLiteral("A")));
        if (!back.incomingSetAside || !olvobench::run(b.stash.restoreIncoming()).ok)
            state.SkipWithError("restore failed");
        state.ResumeTiming();
    }
    state.counters["saved"] = saved ? 1 : 0;
    state.counters["db_MB"] = double(QFileInfo(b.root + QStringLiteral("/catalog.db")).size()) / 1e6;
}
BENCHMARK(BM_StashSwapOut)->Unit(benchmark::kMillisecond)->Iterations(5);

// The mirror image of the benchmark above: both swaps run with the timer paused, and the restore
// is timed together with the first use of what came back.
void BM_StashRestore(benchmark::State& state)
{
    StashBench& b = StashBench::instance();
    int live = 0;
    // The prepared service is shared between rounds, so each round asks for a new number: 101, 102
    // and so on.
    int generation = 100;
    for (auto _ : state) {
        state.PauseTiming();
        olvobench::run(b.stash.swapOut(QStringLiteral("A"), QStringLiteral("B")));
        const StashSwapResult back = olvobench::run(b.stash.swapOut(std::nullopt, QStringLiteral("A")));
        if (!back.incomingSetAside)
            state.SkipWithError("nothing set aside");
        state.ResumeTiming();
        const StashRestoreResult r = olvobench::run(b.stash.restoreIncoming());
        if (!r.ok)
            state.SkipWithError("restore failed");
        // Restored means usable: the first read of the database and an open
        // reader of the prepared movies.
        live = olvobench::run(b.db.sectionCount(QStringLiteral("live")));
        benchmark::DoNotOptimize(olvobench::run(b.prepared.reader(kSection, ++generation)));
    }
    // The fixture stored 100,000 live channels, so a lower figure means the restored database is
    // not complete.
    state.counters["live_rows"] = live;
}
BENCHMARK(BM_StashRestore)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
