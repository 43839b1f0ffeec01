// ParentalGuard::filterVisible over a 100,000-channel catalogue while the
// guard restricts: the first filter of a run, a fresh computation after the
// revision changed (lock, unlock, lapse), and the memoised answer for the
// same list.
#include "models/channel.h"
#include "services/adult_matcher.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/bench_support.h"
#include "utils/clock.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int kChannels = 100'000;

// Index i decides everything: channel 107 is "AR | XXX Night 107" in category 107, and channel 413
// falls in category 13, "Adults Only".
QList<Channel> catalogue()
{
    static const QStringList prefixes = {"UK | ", "DE: ", "FR - ", "AR | ", "US: ", "", "ES | ", "IT: "};
    static const QStringList words = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Cinema", "Series", "Drama", "Comedy"};
    QList<Channel> list;
    list.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        Channel c;
        c.id = QString::number(100000 + i);
        c.type = QStringLiteral("live");
        c.streamUrl = QStringLiteral("http://panel.example:8080/live/u/p/%1.ts").arg(i);
        const QString word = words[i % words.size()];
        // About 2 % adult names, and 400 categories of which 10 are adult or locked.
        if (i % 50 == 7)
            c.name = prefixes[i % prefixes.size()] + QStringLiteral("XXX Night %1").arg(i);
        else
            c.name = prefixes[i % prefixes.size()] + word + QStringLiteral(" %1 HD").arg(i);
        // Each category gets 250 channels. Because 400 is a multiple of 50, the XXX names fall
        // only in the eight categories 7, 57, up to 357, and not evenly over all of them.
        const int cat = i % 400;
        if (cat == 13)
            c.groupTitle = QStringLiteral("Adults Only");
        else if (cat == 14)
            c.groupTitle = QStringLiteral("For Adults +18");
        else
            c.groupTitle = prefixes[cat % prefixes.size()] + words[cat % words.size()] + QStringLiteral(" %1").arg(cat);
        list.append(c);
    }
    return list;
}

// Member order is construction order and matters here: prefs needs dir, service needs prefs and
// clock, and guard needs service and clock. Destruction runs the other way, so the objects go
// before what they point to.
struct Setup {
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ManualClock clock;
    ParentalService service{&prefs, &clock};
    ParentalGuard guard{&service, &clock};
    QList<Channel> list = catalogue();
    Setup()
    {
        guard.init();
        service.setPin(QStringLiteral("1234"));
        QSet<QString> locked;
        // The first 400 channels have i equal to their category, so list[cat] carries the title of
        // category cat. Locking 0 to 7 leaves out 13 and 14, which gives the 10 categories
        // mentioned above.
        for (int cat = 0; cat < 8; ++cat)
            locked.insert(list[cat].groupTitle);
        service.setLockedGroups(locked);
    }
};

// One instance serves the three benchmarks, so guard state left by one carries into the next.
// Building the catalogue happens on the first call, outside the timed loops.
Setup& setup()
{
    static Setup s;
    return s;
}
}

static void BM_FilterVisible_Fresh(benchmark::State& state)
{
    Setup& s = setup();
    qsizetype kept = 0;
    for (auto _ : state) {
        // Inside the timed loop, so the cost of locking is part of the result.
        s.guard.lockNow(); // a new revision: the memo cannot answer
        const QList<Channel> out = s.guard.filterVisible(s.list);
        kept = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["channels"] = kChannels;
    state.counters["visible"] = double(kept);
    state.counters["rss_mb"] = double(olvobench::residentBytes()) / 1e6;
    // The inverted rate is elapsed seconds divided by channels handled. A 5 ms pass over 100,000
    // channels gives 5e-8, which the console prints as 50n.
    state.counters["ns_per_channel"] = benchmark::Counter(double(kChannels) * state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterVisible_Fresh)->Unit(benchmark::kMillisecond);

// The first filter of a run: the adult matcher sees every name once.
static void BM_FilterVisible_FirstPass(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        // Repeated in the loop because otherwise only the first iteration would be a first pass.
        s.guard.setAdultMatcher({&AdultMatcher::isAdultName, &AdultMatcher::isAdultCategory}); // forgets verdicts
        const QList<Channel> out = s.guard.filterVisible(s.list);
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["ns_per_channel"] = benchmark::Counter(double(kChannels) * state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterVisible_FirstPass)->Unit(benchmark::kMillisecond);

static void BM_FilterVisible_Memoised(benchmark::State& state)
{
    Setup& s = setup();
    // Fills the memo before timing starts. The counter is read after this call, so "recomputed"
    // covers the loop alone and stays 0 if the memo answered every time.
    s.guard.filterVisible(s.list);
    const int before = s.guard.filterComputations();
    for (auto _ : state) {
        const QList<Channel> out = s.guard.filterVisible(s.list);
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["recomputed"] = s.guard.filterComputations() - before;
}
BENCHMARK(BM_FilterVisible_Memoised)->Unit(benchmark::kNanosecond);
