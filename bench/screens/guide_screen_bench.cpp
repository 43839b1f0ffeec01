// The programme guide opened over a stored guide of 5,000 live channels and
// 100,000 programmes: from creating the screen to its first drawn frame with
// the category rail, once with the index cached (a reopening) and once with
// the index built on the UI loop; the longest block of the UI loop while the
// index is built and while the parental filter walks the channels; and
// whether a reopening adopts the cached index before any frame. Figures
// only: nothing fails on a number.
#include "screens/epg_guide_screen.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/bench_support.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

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
class MemoryGuide final : public GuideSource, public GuideUpdateSource {
public:
    MemoryGuide()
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
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<Channel> live;
    QHash<QString, EpgSchedule> schedules;

    qint64 nowMs() const override { return now; }
    int epgDataVersion() const override { return 7; }
    bool epgHasData() const override { return true; }
    bool epgLoading() const override { return false; }
    std::optional<QString> deriveEpgUrl() override { return QStringLiteral("http://provider.example/xmltv.php"); }
    QCoro::Task<void> loadEpg(QString) override { co_return; }
    bool providerRestoring() const override { return false; }
    QList<Channel> liveChannels() const override { return live; }
    QCoro::Task<GuideIndexPtr> buildIndex(QList<Channel> channels, std::function<bool()> isCancelled,
                                          std::function<void(double)> onProgress, int version) override
    {
        if (GuideIndexPtr hit = GuideIndexCache::lookup(channels, version))
            co_return hit;
        const QHash<QString, EpgSchedule>* all = &schedules;
        GuideProgrammesOf of = [all](const Channel& c) { return all->value(c.id); };
        auto build = buildGuideIndex(channels, std::move(of), std::move(isCancelled), std::move(onProgress));
        GuideIndexPtr index = co_await build;
        if (index)
            GuideIndexCache::store(channels, version, index);
        co_return index;
    }
    QCoro::Task<void> openPlayer(QObject*, Channel) override { co_return; }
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

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// How late a 1 ms timer fires at worst: the longest block of the UI loop,
// counted only while `counting` holds when the timer fires.
class Lateness {
public:
    Lateness()
    {
        _timer.setInterval(1);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const double late = _since.nsecsElapsed() / 1e6 - 1.0;
            _all = std::max(_all, late);
            if (!counting || counting())
                _worst = std::max(_worst, late);
            _since.start();
        });
    }
    std::function<bool()> counting;
    double all() const { return std::max(0.0, _all); }
    void start()
    {
        _worst = 0;
        _all = 0;
        _since.start();
        _timer.start();
    }
    double stop()
    {
        _timer.stop();
        return std::max(0.0, _worst);
    }

private:
    QTimer _timer;
    QElapsedTimer _since;
    double _worst = 0;
    double _all = 0;
};

struct Screen {
    QQuickWindow window;
    QQmlEngine engine;
    WindowFrameScheduler frames;
    ManualClock clock;
    Prefs prefs{tempDir().filePath("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    std::unique_ptr<EpgGuideScreenState> state;
    QQuickItem* view = nullptr;

    Screen()
    {
        window.resize(1280, 820);
        engine.addImportPath(QStringLiteral("qrc:/"));
        frames.setWindow(&window);
        guard.init();
        window.show();
    }
    ~Screen()
    {
        delete view;
        state.reset();
    }
    // Creates the state and its view and starts it.
    void open()
    {
        EpgGuideDeps d;
        d.source = &guide();
        d.guard = &guard;
        d.frames = &frames;
        d.snack = [](QString, QString, int) {};
        d.typing = []() { return false; };
        d.languageCode = QStringLiteral("en");
        state = std::make_unique<EpgGuideScreenState>();
        state->setDeps(d);
        QQmlComponent component(&engine, EpgGuideScreen::viewUrl());
        view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state.get())}}));
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 820));
        state->start();
    }
    void close()
    {
        delete view;
        view = nullptr;
        state.reset();
    }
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

void BM_OpenBuildingTheIndex(benchmark::State& st)
{
    Screen s;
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
    // The whole open: filter, build and the adoption that creates the
    // grid's first rows in the view.
    st.counters["ui_block_ms_open"] = withGrid;
}
BENCHMARK(BM_OpenBuildingTheIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The parental lock restricting: the filter walks the 5,000 channels in
// slices before the index is built.
void BM_OpenWithTheParentalFilter(benchmark::State& st)
{
    Screen s;
    s.parental.setPin(QStringLiteral("1234"));
    s.parental.setLockedGroups({QStringLiteral("Group 7")});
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
    // The whole open: filter, build and the adoption that creates the
    // grid's first rows in the view.
    st.counters["ui_block_ms_open"] = withGrid;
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
