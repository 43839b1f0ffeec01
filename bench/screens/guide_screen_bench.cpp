// The programme guide opened over a stored guide of 5,000 live channels and
// 100,000 programmes: from creating the screen to its first drawn frame with
// the category rail, once with the index cached (a reopening) and once with
// the index built on the UI loop; the longest block of the UI loop while the
// index is built and while the parental filter walks the channels; and
// whether a reopening adopts the cached index before any frame. Figures
// only: nothing fails on a number.
#include "screens/epg_guide_screen.h"
#include "support/bench_support.h"
#include "support/guide_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChannels = 5000;
constexpr int kPerChannel = 20;

// A guide source over programmes in memory; the index is built by the real
// builder.
class MemoryGuide final : public olvobench::MemoryGuideSource, public GuideUpdateSource {
public:
    MemoryGuide() : MemoryGuideSource(QDateTime::currentMSecsSinceEpoch(), 7, true)
    {
        const qint64 start = (now / 1'800'000) * 1'800'000 - 4 * 3'600'000;
        live.reserve(kChannels);
        for (int i = 0; i < kChannels; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = QStringLiteral("Channel %1 HD").arg(i);
            c.groupTitle = QStringLiteral("Group %1").arg(i % 60);
            c.streamUrl = QStringLiteral("http://provider.example/live/%1.ts").arg(i);
            c.type = QStringLiteral("live");
            live.append(c);
            EpgSchedule s;
            for (int k = 0; k < kPerChannel; ++k) {
                EpgEntry e;
                e.title = QStringLiteral("Programme %1").arg(k);
                e.start = QDateTime::fromMSecsSinceEpoch(start + qint64(k) * 1'800'000 + (i % 4) * 300'000, Qt::UTC);
                e.stop = QDateTime::fromMSecsSinceEpoch(start + qint64(k + 1) * 1'800'000 + (i % 4) * 300'000, Qt::UTC);
                s.append(e);
            }
            schedules.insert(c.id, s);
        }
    }
    GuideUpdateSource* updates() override { return this; }
    QCoro::Task<GuideUpdateResult> update(QString, QList<Channel>) override { co_return GuideUpdateResult::ok; }
    std::optional<GuideCacheInfo> cacheInfo() const override
    {
        return GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(now - 3'600'000), true, 12 * 1048576};
    }
    QCoro::Task<bool> restoreCache(QString) override { co_return true; }
    std::optional<GuideUpdateProgress> updateProgress() const override { return std::nullopt; }
    void cancelUpdate() override {}
    bool isUpdating() const override { return false; }
};

MemoryGuide& guide()
{
    static MemoryGuide g;
    return g;
}

using olvobench::Lateness;

struct Screen : olvobench::GuideScreenWindow {
    void open() { GuideScreenWindow::open(&guide()); }
    // Runs the loop until the rail is there, then draws one frame. With a
    // probe: the longest block of the loop meanwhile.
    void untilRailDrawn(Lateness* probe = nullptr, double* worst = nullptr, double* withGrid = nullptr)
    {
        if (probe) {
            probe->counting = {};
            probe->start();
        }
        while (!state->ready())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (probe) {
            *worst = std::max(*worst, probe->stop());
            *withGrid = std::max(*withGrid, probe->all());
        }
        window.grabWindow();
    }
};

void BM_OpenWithCachedIndex(benchmark::State& st)
{
    Screen s;
    GuideIndexCache::forget();
    s.open();
    s.untilRailDrawn(); // builds and caches the index once
    s.close();
    int adoptedAtStart = 0, runs = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        s.open();
        adoptedAtStart += s.state->ready() ? 1 : 0;
        ++runs;
        s.untilRailDrawn();
        st.SetIterationTime(t.nsecsElapsed() / 1e9);
        st.PauseTiming();
        s.close();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["adopted_in_first_frame"] = double(adoptedAtStart) / std::max(1, runs);
}
BENCHMARK(BM_OpenWithCachedIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Opens `s` with no index cached, once an iteration: the time to the rail
// drawn, and the longest block of the whole open (filter, build and the
// adoption that creates the grid's first rows in the view).
void opensBuildingTheIndex(benchmark::State& st, Screen& s)
{
    Lateness late;
    double worst = 0, withGrid = 0;
    for (auto _ : st) {
        GuideIndexCache::forget();
        QElapsedTimer t;
        t.start();
        s.open();
        s.untilRailDrawn(&late, &worst, &withGrid);
        st.SetIterationTime(t.nsecsElapsed() / 1e9);
        st.PauseTiming();
        s.close();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["ui_block_ms_open"] = withGrid;
}

void BM_OpenBuildingTheIndex(benchmark::State& st)
{
    Screen s;
    opensBuildingTheIndex(st, s);
}
BENCHMARK(BM_OpenBuildingTheIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The parental lock restricting: the filter walks the 5,000 channels in
// slices before the index is built.
void BM_OpenWithTheParentalFilter(benchmark::State& st)
{
    Screen s;
    s.parental.setPin(QStringLiteral("1234"));
    s.parental.setLockedGroups({QStringLiteral("Group 7")});
    opensBuildingTheIndex(st, s);
}
BENCHMARK(BM_OpenWithTheParentalFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// Runs `task` on the loop to its end while the probe watches.
template <class T>
T onLoop(QCoro::Task<T> task, Lateness& probe, double* worst)
{
    std::optional<T> out;
    bool finished = false;
    probe.counting = {};
    probe.start();
    QCoro::connect(std::move(task), qApp, [&](T value) {
        out = std::move(value);
        finished = true;
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    *worst = std::max(*worst, probe.stop());
    return std::move(*out);
}

// The index build alone, as the screen runs it: sliced on the UI loop.
void BM_IndexBuildSliced(benchmark::State& st)
{
    Lateness late;
    double worst = 0;
    const QHash<QString, EpgSchedule>* all = &guide().schedules;
    for (auto _ : st) {
        GuideIndexPtr index = onLoop(buildGuideIndex(
                                         guide().live, [all](const Channel& c) { return all->value(c.id); },
                                         [] { return false; }),
                                     late, &worst);
        benchmark::DoNotOptimize(index);
    }
    st.counters["ui_block_ms_worst"] = worst;
}
BENCHMARK(BM_IndexBuildSliced)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parental filter alone over the 5,000 channels, the lock restricting
// (a new list each run, so the memo does not answer).
void BM_ParentalFilterSliced(benchmark::State& st)
{
    Screen s;
    s.parental.setPin(QStringLiteral("1234"));
    s.parental.setLockedGroups({QStringLiteral("Group 7")});
    GuideIndexCache::forget();
    s.open();
    s.untilRailDrawn();
    Lateness late;
    double worst = 0;
    qsizetype kept = 0;
    for (auto _ : st) {
        EpgGuideScreenState::forgetVisibleMemo();
        std::optional<QList<Channel>> out = onLoop(s.state->_visibleChannelsSliced(s.state->indexGen()), late, &worst);
        kept = out ? out->size() : -1;
    }
    st.counters["ui_block_ms_worst"] = worst;
    st.counters["kept"] = double(kept);
}
BENCHMARK(BM_ParentalFilterSliced)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
