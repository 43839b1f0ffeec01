// The phone browser's data side: 100,000 live channels in 2,000 categories
// with the parental guard restricting (names, counts and the "all" list,
// and the longest stretch of work between two yields), a page of 60 read
// at random offsets of a 200,000-title movies section from catalog.db and
// from the prepared store, and a 15-page scroll through the controller
// (the pages it keeps), and the category sheet over 5,000 names: its
// search keys at opening and one filter pass per typed fragment.
#include "screens/browser_data.h"
#include "screens/phone_browser/phone_browser_backend.h"
#include "screens/phone_browser/phone_browser_controller.h"
#include "screens/phone_browser/phone_page_rules.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "support/bench_support.h"
#include "support/name_corpus.h"
#include "utils/channel_sort.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kLive = 100000;
constexpr int kMovies = 200000;

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

struct Parts {
    ManualClock clock;
    Prefs prefs{tempDir().filePath("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    CatalogSectionLoader loader;
    PreparedCatalogService prepared{tempDir().filePath("prepared")};
    CatalogDatabase db{tempDir().path()};
    PlaylistDataPtr live;

    Parts()
    {
        guard.init();
        parental.setPin(QStringLiteral("1234"));
        parental.setLockedGroups({QStringLiteral("Cat 7"), QStringLiteral("Cat 1500")});
        const QStringList names = olvobench::generatedNames(kLive, 11);
        auto d = std::make_shared<PlaylistData>();
        d->liveTv.reserve(kLive);
        for (int i = 0; i < kLive; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = names.at(i);
            c.streamUrl = QStringLiteral("http://provider.example:8080/live/u/p/%1.ts").arg(i);
            c.groupTitle = QStringLiteral("Cat %1").arg(i % 2000);
            c.type = QStringLiteral("live");
            d->liveTv.append(c);
        }
        live = d;
        // The PIN and the locked groups are on disk before anything is timed.
        prefs.flush();
    }
    PhoneBackendSources sources(bool usePrepared)
    {
        PhoneBackendSources s;
        s.catalog = [this] { return live; };
        s.loader = &loader;
        s.prepared = &prepared;
        s.database = &db;
        s.guard = &guard;
        s.usePrepared = [usePrepared](CatalogSection) { return usePrepared; };
        s.order = ChannelSortMode::providerDefault;
        s.hideArabic = false;
        s.seriesArabicFirst = false;
        return s;
    }
};

Parts& parts()
{
    static Parts p;
    return p;
}

void buildMovies()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    const QStringList names = olvobench::generatedNames(kMovies, 5);
    QList<Channel> rows;
    QVector<PreparedRecord> records;
    PreparedCategory big{QStringLiteral("Big"), {}};
    rows.reserve(kMovies);
    for (int i = 0; i < kMovies; ++i) {
        Channel c;
        c.id = QString::number(i);
        c.name = names.at(i);
        c.streamUrl = QStringLiteral("http://provider.example:8080/movie/u/p/%1.mkv").arg(i);
        c.groupTitle = QStringLiteral("Big");
        c.type = QStringLiteral("movie");
        rows.append(c);
        records.append({c.id, c.name, c.streamUrl, std::nullopt, c.groupTitle, c.type});
        big.ordinals.append(quint32(i));
    }
    olvobench::run(parts().db.replaceSection(QStringLiteral("movies"), rows));
    QVector<quint32> positions;
    for (int i = 0; i < kMovies; ++i)
        positions.append(quint32(i));
    PreparedStoreWriter::writeAll({big}, tempDir().filePath("prepared"), {}, positions, 0, records,
                                  QStringLiteral("movies"), 0);
}

// Names, counts and the visible "all" list of the live section, from a
// cold shared index, with the guard restricting.
void BM_LiveNamesCountsAll(benchmark::State& state)
{
    Parts& p = parts();
    qint64 longest[3] = {0, 0, 0};
    double spent[3] = {0, 0, 0};
    // The first walk of the "all" list works out the guard's facts of the
    // list; later walks (another backend, a guard change) only read them.
    // So the process's first open (names, counts and the first "all", the
    // first run of the benchmark) is what a user meets first.
    static double firstAll = -1;
    static qint64 firstAllSlice = 0;
    static double firstOpen = -1;
    static double firstOpenCpu = -1;
    for (auto _ : state) {
        BrowserIndexCache::reset();
        ServicesPhoneBrowserBackend backend(p.sources(false));
        QElapsedTimer t;
        QElapsedTimer open;
        const qint64 cpu0 = olvobench::threadCpuNs();
        open.start();
        backend.resetSlices();
        t.start();
        const QStringList names = olvobench::run(backend.categoryNames(ContentSection::live));
        spent[0] += t.nsecsElapsed() / 1e6;
        longest[0] = std::max(longest[0], backend.longestSliceNs());
        backend.resetSlices();
        t.start();
        const PhoneCounts counts = olvobench::run(backend.categoryCounts(ContentSection::live));
        spent[1] += t.nsecsElapsed() / 1e6;
        longest[1] = std::max(longest[1], backend.longestSliceNs());
        backend.resetSlices();
        t.start();
        const PhoneListingPtr all = olvobench::run(backend.listing(ContentSection::live, PhoneCat::all()));
        spent[2] += t.nsecsElapsed() / 1e6;
        longest[2] = std::max(longest[2], backend.longestSliceNs());
        if (firstAll < 0) {
            firstAll = t.nsecsElapsed() / 1e6;
            firstAllSlice = backend.longestSliceNs();
            firstOpen = open.nsecsElapsed() / 1e6;
            firstOpenCpu = (olvobench::threadCpuNs() - cpu0) / 1e6;
        }
        benchmark::DoNotOptimize(names.size() + counts.size() + all->total());
    }
    const double n = double(state.iterations());
    state.counters["names_ms"] = spent[0] / n;
    state.counters["counts_ms"] = spent[1] / n;
    state.counters["all_ms"] = spent[2] / n;
    state.counters["slice_names_ms"] = double(longest[0]) / 1e6;
    state.counters["slice_counts_ms"] = double(longest[1]) / 1e6;
    state.counters["slice_all_ms"] = double(longest[2]) / 1e6;
    state.counters["first_all_ms"] = firstAll;
    state.counters["first_slice_all_ms"] = double(firstAllSlice) / 1e6;
    state.counters["first_open_ms"] = firstOpen;
    state.counters["first_open_cpu_ms"] = firstOpenCpu;
}
BENCHMARK(BM_LiveNamesCountsAll)->Unit(benchmark::kMillisecond);

void BM_ListingRead60(benchmark::State& state)
{
    buildMovies();
    Parts& p = parts();
    const bool prepared = state.range(0) == 1;
    ServicesPhoneBrowserBackend backend(p.sources(prepared));
    const PhoneListingPtr listing = olvobench::run(backend.listing(ContentSection::movies, PhoneCat::category("Big")));
    if (listing->total() != kMovies) {
        state.SkipWithError("section not built");
        return;
    }
    QRandomGenerator rng(42);
    for (auto _ : state) {
        const int offset = int(rng.bounded(kMovies - 60));
        const PhonePage page = olvobench::run(listing->read(offset, 60));
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_ListingRead60)->Arg(0)->Arg(1)->ArgNames({"prepared"})->Unit(benchmark::kMicrosecond);

// Fifteen pages scrolled down and back through the controller.
void BM_ScrollFifteenPages(benchmark::State& state)
{
    buildMovies();
    Parts& p = parts();
    ServicesPhoneBrowserBackend backend(p.sources(true));
    int kept = 0;
    for (auto _ : state) {
        PhoneBrowserController ctl(&backend, ContentSection::movies,
                                   PhoneBrowserController::Deps{&p.guard, nullptr, DeviceTier::mid});
        ctl.goToCategory(QStringLiteral("Big"));
        while (!ctl.listing() || ctl.listLoading())
            QCoreApplication::processEvents();
        for (int page = 0; page < 15; ++page) {
            const int index = page * ctl.pageSize();
            while (!ctl.itemAt(index))
                QCoreApplication::processEvents();
            kept = std::max(kept, int(ctl.storedPages().size()));
        }
    }
    state.counters["pages_kept"] = kept;
}
BENCHMARK(BM_ScrollFifteenPages)->Unit(benchmark::kMillisecond);

void BM_CategorySheetOpen(benchmark::State& state)
{
    const QStringList names = olvobench::generatedNames(5000, 11);
    for (auto _ : state) {
        PhoneSheetFilter f(names);
        benchmark::DoNotOptimize(f.rowCount(3));
    }
}
BENCHMARK(BM_CategorySheetOpen)->Unit(benchmark::kMillisecond);

void BM_CategorySheetFilter(benchmark::State& state)
{
    const QStringList names = olvobench::generatedNames(5000, 11);
    PhoneSheetFilter f(names);
    const QStringList fragments = {"a", "sp", "news", "hd", "ال", "zzzz"};
    int i = 0;
    for (auto _ : state) {
        f.setText(fragments.at(i++ % fragments.size()));
        benchmark::DoNotOptimize(f.rowCount(3));
    }
}
BENCHMARK(BM_CategorySheetFilter)->Unit(benchmark::kMicrosecond);

} // namespace
