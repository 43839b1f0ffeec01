// The home screen's hot paths: reading the resume list over the store's
// largest viewing state (30 continue-watching and 30 live entries, each
// title with a position and a duration), and text widths from the cached
// measurer against laying the text out with QTextLayout each time (the
// peer, same run).
#include "screens/home_screen.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/bench_support.h"
#include "widgets/home_v2/home_v2_metrics.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTextLayout>

namespace {

// The members are declared in the order they depend on each other: prefs keeps its file inside
// dir, and storage takes a pointer to prefs. C++ builds them in that order and destroys them in
// reverse, so reordering them would leave storage or prefs built on something that does not exist
// yet.
struct FullStore {
    FullStore() : prefs(dir.filePath(QStringLiteral("prefs.json"))), storage(&prefs)
    {
        for (int i = 0; i < StorageService::kContinueWatchingMax; ++i) {
            Channel c;
            c.id = QStringLiteral("m%1").arg(i);
            c.name = QStringLiteral("Film number %1 (2020)").arg(i);
            // Types repeat in threes: i = 0 is a series, 1 and 2 are movies, 3 is a series again.
            c.type = i % 3 == 0 ? QStringLiteral("series") : QStringLiteral("movie");
            c.streamUrl = QStringLiteral("http://127.0.0.1/movie/%1.mp4").arg(i);
            c.groupTitle = QStringLiteral("Drama");
            olvobench::run(storage.addRecentlyWatched(c));
            // Positions stay well inside the duration: entry 0 stands at 600'000 of 5'400'000,
            // about 11 percent, and each later entry 1'000 further on, so the titles are part
            // watched and differ from one another.
            olvobench::run(storage.setVodPosition(c.id, 600'000 + i * 1000, true));
            olvobench::run(storage.setVodDuration(c.id, 5'400'000));
        }
        // Live entries get the recently-watched record only; no position or duration is written
        // for them.
        for (int i = 0; i < StorageService::kRecentLiveMax; ++i) {
            Channel c;
            c.id = QStringLiteral("l%1").arg(i);
            c.name = QStringLiteral("Channel %1 HD").arg(i);
            c.type = QStringLiteral("live");
            c.streamUrl = QStringLiteral("http://127.0.0.1/live/%1.ts").arg(i);
            c.groupTitle = QStringLiteral("News");
            olvobench::run(storage.addRecentlyWatched(c));
        }
    }
    QTemporaryDir dir;
    Prefs prefs;
    StorageService storage;
};

void BM_ReadResumeFullStore(benchmark::State& state)
{
    // Filled before the loop, so the store's writes stay out of the measured time.
    FullStore store;
    for (auto _ : state) {
        HomeResumeRead read = readHomeResume(store.storage, ParentalGuard::instance(), HomeScreen::kMaxResume);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadResumeFullStore)->Unit(benchmark::kMicrosecond);

// Both width benchmarks walk this same list, so their figures compare directly. One iteration
// covers all eight texts: divide by eight for the cost of one width.
const QStringList& texts()
{
    static const QStringList t = {QStringLiteral("Live TV"), QStringLiteral("Movies"), QStringLiteral("Series"),
                                  QStringLiteral("My Library"), QStringLiteral("Watch live channels"),
                                  QStringLiteral("Thousands of movies"), QStringLiteral("Popular TV shows"),
                                  QStringLiteral("Favorites \u00B7 Continue \u00B7 History")};
    return t;
}

void BM_TextWidthCachedMeasure(benchmark::State& state)
{
    // Kept across iterations: the first pass fills the cache and later ones read from it. Declared
    // inside the loop, it would start empty each time.
    HomeV2TextMeasure measure;
    const HomeV2TextStyle style = HomeV2Type::style(400, Qt::white, 18, 1.2);
    for (auto _ : state)
        for (const QString& t : texts())
            benchmark::DoNotOptimize(measure.width(t, style));
}
BENCHMARK(BM_TextWidthCachedMeasure)->Unit(benchmark::kMicrosecond);

// The peer: one QTextLayout per text, every time.
void BM_TextWidthLayoutEachTime(benchmark::State& state)
{
    const QFont font = HomeV2Type::style(400, Qt::white, 18, 1.2).font();
    for (auto _ : state) {
        for (const QString& t : texts()) {
            QTextLayout layout(t, font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Wide enough that no text wraps, so the single line holds the whole text and its
            // natural width is the full width.
            line.setLineWidth(1e9);
            benchmark::DoNotOptimize(line.naturalTextWidth());
            layout.endLayout();
        }
    }
}
BENCHMARK(BM_TextWidthLayoutEachTime)->Unit(benchmark::kMicrosecond);

} // namespace
