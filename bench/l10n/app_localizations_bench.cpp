// Text lookups run during every view build: they must not allocate.
#include "l10n/app_localizations.h"

#include "support/alloc_counter.h"

#include <benchmark/benchmark.h>



namespace {

// The count is read here after the loop has ended, and the division is done in doubles, so one
// stray allocation over 1000 passes shows as 0.001 and not as 0.
void reportAllocations(benchmark::State& state, long long before)
{
    state.counters["allocs/iter"] = benchmark::Counter(
        double(olvobench::allocations() - before) / double(state.iterations()));
}

void BM_AccessorByKey(benchmark::State& state)
{
    // Made before the counter is read, so whatever this request allocates stays out of the result.
    const auto l = AppLocalizations::forLanguageCode(QStringLiteral("de"));
    int i = 0;
    const long long before = olvobench::allocations();
    for (auto _ : state) {
        const QString& t = l.text(static_cast<L10nKey>(i));
        benchmark::DoNotOptimize(t.size());
        // Wrapping at kKeyCount keeps the cast within the valid keys, and the loop visits the keys
        // in turn instead of timing one.
        if (++i == TranslationTables::kKeyCount)
            i = 0;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_AccessorByKey);

void BM_NamedAccessor(benchmark::State& state)
{
    const auto l = AppLocalizations::forLanguageCode(QStringLiteral("ar"));
    const long long before = olvobench::allocations();
    for (auto _ : state) {
        QString t = l.exitConfirm();
        benchmark::DoNotOptimize(t.size());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_NamedAccessor);

void BM_LookupByName(benchmark::State& state)
{
    const auto l = AppLocalizations::forLanguageCode(QStringLiteral("fr"));
    // Built once outside the loop, so only the lookup by name is timed and counted.
    const QString key = QStringLiteral("settingsClearCacheHint");
    const long long before = olvobench::allocations();
    for (auto _ : state) {
        QString t = l.text(key);
        benchmark::DoNotOptimize(t.size());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_LookupByName);

// Reports time only, with no allocation counter: filling in the arguments has to produce a new
// string.
void BM_FilledText(benchmark::State& state)
{
    const auto l = AppLocalizations::forLanguageCode(QStringLiteral("fi"));
    for (auto _ : state) {
        QString t = l.loadDownloadingPct(QStringLiteral("Movies"), 42, QStringLiteral("3.0"), QStringLiteral("12.5"));
        benchmark::DoNotOptimize(t.size());
    }
}
BENCHMARK(BM_FilledText);

void BM_FirstUseMerge(benchmark::State& state)
{
    // The first request of each language builds its merged table; later
    // ones reuse it, so this measures one build per language at most.
    for (auto _ : state) {
        for (const auto& code : TranslationTables::kLanguageCodes)
            benchmark::DoNotOptimize(&TranslationTables::tableForLang(QString(code)));
    }
}
// One pass only, since further passes would find the tables built: ten passes would report about a
// tenth of the cost.
BENCHMARK(BM_FirstUseMerge)->Iterations(1);

} // namespace
