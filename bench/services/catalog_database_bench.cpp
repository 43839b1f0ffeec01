// The catalogue database on a 100,000-row live section: saves (changed and
// unchanged), pages at three depths, a two-token search, a 1,000-URL lookup,
// and the longest time the UI loop went without running while each ran.
#include "services/catalog_database.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr int kRows = 100000;

QList<Channel> makeSection(int n, const QString& variant)
{
    static const char* const kWords[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Drama", "Comedy"};
    QList<Channel> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Channel c;
        c.id = QString::number(100000 + i);
        c.name = QStringLiteral("%1 %2 Channel %3 HD").arg(QLatin1String(kWords[i % 8]), variant).arg(i);
        c.streamUrl = QStringLiteral("http://provider.example:8080/live/user/pass/%1.ts").arg(100000 + i);
        c.logoUrl = QStringLiteral("http://logos.example/%1.png").arg(i);
        c.groupTitle = QStringLiteral("Group %1").arg(i / 400);
        c.tvgId = QStringLiteral("ch%1.example").arg(i);
        c.type = QStringLiteral("live");
        out.append(std::move(c));
    }
    return out;
}

// Records the longest gap between two turns of the UI event loop while a
// call is awaited (the benchmark's own bookkeeping in between is left out).
class UiStallProbe {
public:
    UiStallProbe()
    {
        // 1 ms ticks: fine enough for an 8 ms bound, without spinning the
        // UI thread (which would compete with the database thread for a CPU).
        _timer.setInterval(1);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _clock.start();
    }
    void start() { _timer.start(); }
    void stop() { _timer.stop(); }
    // Brackets one awaited call.
    void begin()
    {
        _last = _clock.nsecsElapsed();
        _lastCpu = threadCpuNs();
        _active = true;
    }
    void end()
    {
        tick();
        _active = false;
    }
    double maxGapMs() const { return double(_maxGapNs) / 1e6; }
    // The same gap counted in CPU time of the UI thread: the part that is
    // our own work, not the machine's scheduling.
    double maxCpuGapMs() const { return double(_maxCpuGapNs) / 1e6; }

private:
    void tick()
    {
        if (!_active)
            return;
        const qint64 now = _clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        _maxGapNs = std::max(_maxGapNs, now - _last);
        _maxCpuGapNs = std::max(_maxCpuGapNs, cpu - _lastCpu);
        _last = now;
        _lastCpu = cpu;
    }
    static qint64 threadCpuNs()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _maxGapNs = 0;
    qint64 _lastCpu = 0;
    qint64 _maxCpuGapNs = 0;
    bool _active = false;
};

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<CatalogDatabase> db;
    QList<Channel> a = makeSection(kRows, QStringLiteral("a"));
    QList<Channel> b = makeSection(kRows, QStringLiteral("b"));

    Fixture()
    {
        db = std::make_unique<CatalogDatabase>(dir.path());
        olvobench::run(db->replaceSection(QStringLiteral("live"), a));
    }
    static Fixture& get()
    {
        static Fixture f;
        return f;
    }
};

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return olvobench::run(std::move(task));
}

template <typename T>
T probed(UiStallProbe& probe, QCoro::Task<T>&& task)
{
    probe.begin();
    T result = olvobench::run(std::move(task));
    probe.end();
    return result;
}

void reportStall(benchmark::State& state, const UiStallProbe& probe)
{
    state.counters["ui_max_block_ms"] = probe.maxGapMs();
    state.counters["ui_max_busy_ms"] = probe.maxCpuGapMs();
}

// The probe while nothing but the event loop runs (registered first, before
// any result waits to be freed): the floor that the machine's own
// scheduling puts under every ui_max_block_ms figure.
void BM_UiLoopIdleBaseline(benchmark::State& state)
{
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        probe.begin();
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        probe.end();
    }
    probe.stop();
    reportStall(state, probe);
}
BENCHMARK(BM_UiLoopIdleBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplaceSectionChanged(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    bool useB = true;
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        const bool wrote = probed(probe, f.db->replaceSectionIfChanged(QStringLiteral("live"), useB ? f.b : f.a));
        if (!wrote)
            state.SkipWithError("expected a write");
        useB = !useB;
    }
    probe.stop();
    // Leave the section as the other benchmarks expect it.
    if (!useB)
        await(f.db->replaceSectionIfChanged(QStringLiteral("live"), f.a));
    reportStall(state, probe);
}
BENCHMARK(BM_ReplaceSectionChanged)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_ReplaceSectionUnchanged(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        if (probed(probe, f.db->replaceSectionIfChanged(QStringLiteral("live"), f.a)))
            state.SkipWithError("expected no write");
    }
    probe.stop();
    reportStall(state, probe);
}
BENCHMARK(BM_ReplaceSectionUnchanged)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SectionPage60(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    const int offset = int(state.range(0));
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        const QList<Channel> page =
            probed(probe, f.db->sectionPage(QStringLiteral("live"), std::nullopt, false, false, 60, offset));
        if (page.size() != std::min(60, kRows - offset))
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    probe.stop();
    reportStall(state, probe);
}
BENCHMARK(BM_SectionPage60)->Arg(0)->Arg(50000)->Arg(99940)->Unit(benchmark::kMicrosecond);

void BM_SectionPage60InCategory(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        const QList<Channel> page =
            probed(probe, f.db->sectionPage(QStringLiteral("live"), QStringLiteral("Group 200"), false, false, 60, 300));
        if (page.size() != 60)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    probe.stop();
    reportStall(state, probe);
}
BENCHMARK(BM_SectionPage60InCategory)->Unit(benchmark::kMicrosecond);

void BM_SearchTwoTokens(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        const CatalogSearchPage page = probed(probe, f.db->sectionSearchPage(
            QStringLiteral("live"), {QStringLiteral("sport"), QStringLiteral("99")}, {}, false, 60, 0));
        if (page.rows.isEmpty())
            state.SkipWithError("no hits");
        benchmark::DoNotOptimize(page);
    }
    probe.stop();
    reportStall(state, probe);
}
BENCHMARK(BM_SearchTwoTokens)->Unit(benchmark::kMillisecond);

void BM_ChannelsByStreamUrls1000(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    QStringList urls;
    for (int i = 0; i < 1000; ++i)
        urls.append(f.a[(i * 97) % kRows].streamUrl);
    UiStallProbe probe;
    probe.start();
    for (auto _ : state) {
        const QList<Channel> found = probed(probe, f.db->channelsByStreamUrls(urls));
        if (found.size() != 1000)
            state.SkipWithError("missing items");
        benchmark::DoNotOptimize(found);
    }
    probe.stop();
    reportStall(state, probe);
}
BENCHMARK(BM_ChannelsByStreamUrls1000)->Unit(benchmark::kMillisecond);

void BM_ReadSectionWhole(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    UiStallProbe probe;
    probe.start();
    // Results are kept until the end: dropping a 100,000-item list costs the
    // UI thread about as much as reading it, and that is the caller's cost.
    QList<QList<Channel>> kept;
    for (auto _ : state) {
        const QList<Channel> all = probed(probe, f.db->readSection(QStringLiteral("live")));
        if (all.size() != kRows)
            state.SkipWithError("short read");
        kept.append(all);
    }
    probe.stop();
    kept.clear();
    reportStall(state, probe);
}
BENCHMARK(BM_ReadSectionWhole)->Unit(benchmark::kMillisecond)->Iterations(5);



} // namespace
