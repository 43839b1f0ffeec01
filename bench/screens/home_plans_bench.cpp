// The home's text-fitting plans: the nav bar's width plan and the section
// tiles' layout, computed from scratch (a fresh measurer each time) and
// memoised (an unchanged key), side by side in one run.
#include "support/bench_support.h"
#include "widgets/home_v2/home_v2_nav.h"
#include "widgets/home_v2/home_v2_tiles.h"

#include <benchmark/benchmark.h>

namespace {

// Fixed status content for the nav plan. The uncached benchmark calls this inside its timed loop,
// so building the struct counts towards its figure.
HomeV2StatusInfo pill()
{
    HomeV2StatusInfo i;
    i.color = QColor(0x37, 0xD2, 0x7A);
    i.label = QStringLiteral("Active");
    i.expiryLine = QStringLiteral("Playlist: 02/01/2027");
    i.devicesLine = QStringLiteral("1 of 2 devices");
    i.versionLabel = QStringLiteral("v1.0");
    return i;
}

// Matched by index with kSubs: entry 0 pairs "Live TV" with "Watch live channels". Keep both lists
// the same length and in the same order.
const QStringList kTitles = {QStringLiteral("Live TV"), QStringLiteral("Movies"), QStringLiteral("Series"), QStringLiteral("My Library")};
const QStringList kSubs = {QStringLiteral("Watch live channels"), QStringLiteral("Thousands of movies"),
                           QStringLiteral("Popular TV shows"), QStringLiteral("Favorites \u00B7 Continue \u00B7 History")};

void BM_NavPlanUncached(benchmark::State& state)
{
    const HomeV2Metrics m = HomeV2Metrics::of(QSizeF(1280, 820));
    for (auto _ : state) {
        // Must stay inside the loop: a measurer kept between iterations would answer from its
        // cache. The lambda below holds it by reference, which is valid for the whole compute()
        // call.
        HomeV2TextMeasure measure; // nothing cached
        benchmark::DoNotOptimize(HomeV2NavPlan::compute(m, QStringLiteral("Sample TV Store"), pill(), true,
                                                        [&](const QString& t, const HomeV2TextStyle& s) { return measure.width(t, s); }));
    }
}
BENCHMARK(BM_NavPlanUncached)->Unit(benchmark::kMicrosecond);

void BM_TileLayoutUncached(benchmark::State& state)
{
    const HomeV2Metrics m = HomeV2Metrics::of(QSizeF(1280, 820));
    // One count per title, by index; the fourth, "My Library", has none, so the layout also
    // handles a tile without a count.
    const QList<std::optional<QString>> counts = {QStringLiteral("24"), QStringLiteral("12"), QStringLiteral("6"), std::nullopt};
    for (auto _ : state) {
        HomeV2TextMeasure measure;
        benchmark::DoNotOptimize(HomeV2TileLayout::compute(m, kTitles, kSubs, counts,
                                                           [&](const QString& t, const HomeV2TextStyle& s) { return measure.width(t, s); }));
    }
}
BENCHMARK(BM_TileLayoutUncached)->Unit(benchmark::kMicrosecond);

// The view's path on a focus move: the same key, the kept plan.
void BM_TilesMemoised(benchmark::State& state)
{
    // Size and counts match the uncached tile benchmark (1280 by 820; 24, 12, 6) and are set once
    // before the loop. Changing one inside it would alter the key and time a fresh layout instead
    // of the memo.
    HomeV2TilesModel model;
    model.setViewWidth(1280);
    model.setViewHeight(820);
    model.setCounts({24, 12, 6});
    for (auto _ : state) {
        model.relayout();
        benchmark::DoNotOptimize(model.layout());
    }
}
BENCHMARK(BM_TilesMemoised)->Unit(benchmark::kMicrosecond);

// Same idea for the nav bar: only the view size is set, and it never changes during the loop, so
// replan() keeps meeting the key it already has.
void BM_NavMemoised(benchmark::State& state)
{
    HomeV2NavModel model;
    model.setViewWidth(1280);
    model.setViewHeight(820);
    for (auto _ : state) {
        model.replan();
        benchmark::DoNotOptimize(model.plan());
    }
}
BENCHMARK(BM_NavMemoised)->Unit(benchmark::kMicrosecond);

} // namespace
