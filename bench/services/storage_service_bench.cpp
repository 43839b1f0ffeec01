// Cost of the viewing-state writes on a realistic store: 30 continue-watching
// rows among 5,000 stored keys. Every change writes the whole store as a new
// file renamed into place, so time and bytes per call grow with the store.
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

constexpr int kStoredKeys = 5000;
constexpr int kRows = 30;
const QString kScope = QStringLiteral("~pl:3f2a9c1b");

Channel movie(int i)
{
    Channel c;
    c.id = QString::number(100000 + i);
    c.name = QStringLiteral("Some Movie Title %1 (2019)").arg(i);
    c.streamUrl = QStringLiteral("http://provider.example:8080/movie/user123/pass456/%1.mkv").arg(100000 + i);
    c.logoUrl = QStringLiteral("https://images.example/t/p/w300/abcdefghijklmnop%1.jpg").arg(i);
    c.groupTitle = QStringLiteral("Movies | Action");
    c.type = QStringLiteral("movie");
    return c;
}

// A store holding kStoredKeys keys, kRows of them continue-watching rows in
// the scope, the rest positions, durations and assorted settings.
void fill(Prefs& prefs, StorageService& storage)
{
    storage.setScope(kScope);
    for (int i = 0; i < kRows; ++i)
        olvobench::run(storage.addRecentlyWatched(movie(i)));
    int n = prefs.keys().size();
    for (int i = 0; n < kStoredKeys; ++i) {
        prefs.setInt(StorageService::positionKey(QString::number(200000 + i), kScope), 1000LL * i);
        if (++n < kStoredKeys) {
            prefs.setInt(StorageService::durationKey(QString::number(200000 + i), kScope), 5'400'000);
            ++n;
        }
    }
    prefs.flush();
}

struct Fixture {
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    StorageService storage{&prefs};
    Fixture()
    {
        // Filled with one write at the end, then every change writes at once.
        prefs.setCoalesceWrites(true);
        fill(prefs, storage);
        prefs.setCoalesceWrites(false);
    }
};

void report(benchmark::State& state, const Prefs& prefs, int writes0)
{
    const double calls = static_cast<double>(state.iterations());
    state.counters["writes_per_call"] = (prefs.writeCount() - writes0) / calls;
    state.counters["bytes_per_call"] = (prefs.writeCount() - writes0) * static_cast<double>(prefs.lastWriteBytes()) / calls;
    state.counters["store_keys"] = prefs.keys().size();
}

void BM_AddRecentlyWatched(benchmark::State& state)
{
    Fixture f;
    const int writes0 = f.prefs.writeCount();
    int i = 0;
    for (auto _ : state) {
        // The oldest row comes back to the front: the list changes every call.
        olvobench::run(f.storage.addRecentlyWatched(movie(i % kRows)));
        ++i;
    }
    report(state, f.prefs, writes0);
}
BENCHMARK(BM_AddRecentlyWatched)->Unit(benchmark::kMicrosecond);

void BM_SetVodPosition(benchmark::State& state)
{
    Fixture f;
    const int writes0 = f.prefs.writeCount();
    qint64 pos = 1;
    for (auto _ : state) {
        olvobench::run(f.storage.setVodPosition(movie(static_cast<int>(pos % kRows)).id, pos * 1000, false));
        ++pos;
    }
    report(state, f.prefs, writes0);
}
BENCHMARK(BM_SetVodPosition)->Unit(benchmark::kMicrosecond);

void BM_PrefsLoad5000Keys(benchmark::State& state)
{
    Fixture f;
    const QString path = f.prefs.filePath();
    qint64 bytes = f.prefs.lastWriteBytes();
    for (auto _ : state) {
        Prefs loaded(path);
        benchmark::DoNotOptimize(loaded.contains(QStringLiteral("x")));
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PrefsLoad5000Keys)->Unit(benchmark::kMicrosecond);

} // namespace
