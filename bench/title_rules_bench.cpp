// Throughput of the name rules over 100,000 generated names, single thread.
#include "support/bench_support.h"
#include "support/name_corpus.h"

#include "services/adult_matcher.h"
#include "services/arabic_content.h"
#include "services/cloudsync/fav_match.h"
#include "services/display_title.h"
#include "utils/search_keys.h"
#include "models/text_sanitizer.h"
#include "utils/collation_key.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kNames = 100'000;

// Built on the first call and kept for the whole run, so the benchmarks share the same names.
// Callers fetch the list before their timed loop, which keeps the generation out of the figures.
const QStringList& names()
{
    static const QStringList n = olvobench::generatedNames(kNames);
    return n;
}

// Holds the search key of each name at the name's own index; BM_CollationKeyFromNormalized relies
// on that pairing.
const QStringList& keys()
{
    static const QStringList k = [] {
        QStringList out;
        for (const QString& n : names())
            out.append(normalizeSearchKey(n));
        return out;
    }();
    return k;
}

// One iteration is a pass over the whole list, and items are counted per name: three iterations
// over 100,000 names report 300,000 items. DoNotOptimize keeps the compiler from dropping calls
// whose results nobody uses. The callable is a template parameter, so no std::function call is
// added to each name.
template <class F>
void overNames(benchmark::State& state, const QStringList& list, F&& f)
{
    for (auto _ : state)
        for (const QString& n : list)
            benchmark::DoNotOptimize(f(n));
    state.SetItemsProcessed(state.iterations() * list.size());
}

void BM_NormalizeSearchKey(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return normalizeSearchKey(n); }); }
void BM_NormalizeSearchKeyFast(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return normalizeSearchKeyFast(n); }); }
void BM_NormalizeSearchKeyInto(benchmark::State& st)
{
    // Lives outside the lambda so that one buffer serves all names. Only its size is returned, as
    // returning the string would add a copy to the measured work.
    QString buf;
    overNames(st, names(), [&](const QString& n) {
        normalizeSearchKeyInto(n, buf);
        return buf.size();
    });
}
// Needs a name and its ready key side by side, so it walks both lists by index instead of using
// overNames(). Normalising is done beforehand and is not timed.
void BM_CollationKeyFromNormalized(benchmark::State& st)
{
    const QStringList& n = names();
    const QStringList& k = keys();
    for (auto _ : st)
        for (qsizetype i = 0; i < n.size(); ++i)
            benchmark::DoNotOptimize(collationKeyFromNormalized(k[i], n[i]));
    st.SetItemsProcessed(st.iterations() * n.size());
}
// Starts from the name alone, unlike the benchmark above, which is given the search key.
void BM_CollationKeyWithSearchKey(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return collationKeyOf(n); }); }
void BM_TextSanitizerClean(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return TextSanitizer::clean(n); }); }
void BM_AdultMatcherName(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return AdultMatcher::isAdultName(n); }); }
void BM_AdultMatcherCategory(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return AdultMatcher::isAdultCategory(n); }); }
// Categories as a catalogue has them: 100,000 items over 400 distinct names.
void BM_AdultMatcherCategoryOfItems(benchmark::State& st)
{
    QStringList cats;
    const QStringList& n = names();
    // 7919 shares no factor with 400, so every 400 consecutive items visit each of the first 400
    // names once, in scattered order: 0, 319, 238 and so on. The largest product, 791,892,081,
    // still fits an int.
    for (int i = 0; i < kNames; ++i)
        cats.append(n[(i * 7919) % 400]);
    overNames(st, cats, [](const QString& c) { return AdultMatcher::isAdultCategory(c); });
}
void BM_ArabicCategoryOfItems(benchmark::State& st)
{
    // The same mix as for the adult categories, so the two figures can be compared.
    QStringList cats;
    const QStringList& n = names();
    for (int i = 0; i < kNames; ++i)
        cats.append(n[(i * 7919) % 400]);
    overNames(st, cats, [](const QString& c) { return ArabicContent::isArabicCategory(c); });
}
void BM_ArabicName(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return ArabicContent::isArabicName(n); }); }
// Lays all keys in one UTF-8 buffer and tests byte ranges of it. Each range begins at the space
// before its key: "ab" and "cde" give " ab cde" with ranges 0 to 3 and 3 to 7. Offsets are stored
// because the buffer may move while it grows.
void BM_KeyBytesAreArabic(benchmark::State& st)
{
    QByteArray index;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (const QString& k : keys()) {
        const qsizetype start = index.size();
        index += ' ' + k.toUtf8();
        spans.emplace_back(start, index.size());
    }
    for (auto _ : st)
        for (const auto& [a, b] : spans)
            benchmark::DoNotOptimize(keyBytesAreArabic(index, a, b));
    st.SetItemsProcessed(st.iterations() * qsizetype(spans.size()));
}
void BM_FavMatchInfo(benchmark::State& st) { overNames(st, names(), [](const QString& n) { return FavMatch::info(n).key.size(); }); }
// Every name is treated as a "series" title, so other kinds are not measured here.
void BM_DisplayTitleOf(benchmark::State& st)
{
    overNames(st, names(), [](const QString& n) { return DisplayTitle::of(n, QStringLiteral("series")).name.size(); });
}

} // namespace

// Times are per pass over 100,000 items, hence milliseconds: 50 ms a pass is 500 ns a name.
BENCHMARK(BM_NormalizeSearchKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeSearchKeyFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeSearchKeyInto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollationKeyFromNormalized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollationKeyWithSearchKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSanitizerClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdultMatcherName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdultMatcherCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdultMatcherCategoryOfItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArabicCategoryOfItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArabicName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyBytesAreArabic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavMatchInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayTitleOf)->Unit(benchmark::kMillisecond);
