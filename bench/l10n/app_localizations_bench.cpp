// Text lookups run during every view build: they must not allocate.
#include "l10n/app_localizations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void reportAllocations(benchmark::State& state, long long before)
{
    state.counters["allocs/iter"] = benchmark::Counter(
        double(g_allocations.load() - before) / double(state.iterations()));
}

void BM_AccessorByKey(benchmark::State& state)
{
    const auto l = AppLocalizations::forLanguageCode(QStringLiteral("de"));
    int i = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        const QString& t = l.text(static_cast<L10nKey>(i));
        benchmark::DoNotOptimize(t.size());
        if (++i == TranslationTables::kKeyCount)
            i = 0;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_AccessorByKey);

void BM_NamedAccessor(benchmark::State& state)
{
    const auto l = AppLocalizations::forLanguageCode(QStringLiteral("ar"));
    const long long before = g_allocations.load();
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
    const QString key = QStringLiteral("settingsClearCacheHint");
    const long long before = g_allocations.load();
    for (auto _ : state) {
        QString t = l.text(key);
        benchmark::DoNotOptimize(t.size());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_LookupByName);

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
BENCHMARK(BM_FirstUseMerge)->Iterations(1);

} // namespace
