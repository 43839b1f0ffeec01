// The guide's grid in a real window (run it under xvfb-run): 5,000 channels
// of 120 programmes each, ten categories of 500 rows. A held Down through
// the 500 rows of one category and a held Right through the day, each key
// sent to the window as the remote's auto-repeat does once the frame that
// draws the key before it is on screen: the time from the key to the frame
// that draws it (median, 99th percentile, worst), and the longest
// block of the UI loop (lateness of a 1 ms timer) with the UI thread's own
// processor time inside it (the rest it waited), and the same split in
// CPU time (the key's handling, the frame's polish and sync that hold the
// UI loop, the render thread's drawing), which a busy machine does not
// stretch the way it stretches wall time when it takes the core away
// mid-frame. Peer in the same run: a
// plain QML ListView of Repeater rows over the same programmes, each row
// placing its cells in QML without the row-layout function, scrolled row by
// row the same way. Then the channel search over 100,000 channels: the time
// of one query and the longest slice. Figures only: nothing fails on a
// number.
#include "screens/epg_guide_screen.h"
#include "services/epg_guide_search.h"
#include "support/bench_support.h"
#include "support/guide_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

// Qt's hook table for tools that follow objects (qhooks_p.h).
namespace QHooks {
enum HookIndex { AddQObject = 3 };
}
extern quintptr Q_CORE_EXPORT qtHookData[];

#include <algorithm>
#include <atomic>
#include <ctime>
#include <pthread.h>

namespace {

constexpr int kChannels = 5000;
constexpr int kPerChannel = 120;
constexpr int kRowsPerCategory = 500;

qint64 benchNow() { return (QDateTime::currentMSecsSinceEpoch() / 60'000) * 60'000; }

class GridGuide final : public olvobench::MemoryGuideSource {
public:
    GridGuide() : MemoryGuideSource(benchNow(), 3, false)
    {
        const qint64 start = (now / 1'800'000) * 1'800'000 - 24 * 3'600'000;
        live.reserve(kChannels);
        for (int i = 0; i < kChannels; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = QStringLiteral("Channel %1").arg(i);
            c.groupTitle = QStringLiteral("Category %1").arg(i / kRowsPerCategory);
            c.streamUrl = QStringLiteral("http://provider.example/live/%1.ts").arg(i);
            c.type = QStringLiteral("live");
            live.append(c);
            EpgSchedule s;
            s.reserve(kPerChannel);
            const qint64 shift = (i % 6) * 300'000;
            for (int k = 0; k < kPerChannel; ++k) {
                EpgEntry e;
                e.title = QStringLiteral("Programme %1 of channel %2").arg(k).arg(i);
                e.start = QDateTime::fromMSecsSinceEpoch(start + shift + qint64(k) * 1'800'000, Qt::UTC);
                e.stop = QDateTime::fromMSecsSinceEpoch(start + shift + qint64(k + 1) * 1'800'000, Qt::UTC);
                s.append(e);
            }
            schedules.insert(c.id, s);
        }
    }
};

GridGuide& guide()
{
    static GridGuide g;
    return g;
}

using olvobench::Lateness;

struct Stats {
    double median = 0, p99 = 0, worst = 0;
};
Stats statsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    s.worst = v.back();
    return s;
}

double cpuMsOf(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double threadCpuMs() { return cpuMsOf(CLOCK_THREAD_CPUTIME_ID); }

// Where a frame's time goes: from the start of the frame (after
// animations) to its swap. With the threaded render loop (the one a
// virtual display gets) the UI thread polishes, then waits while the
// render thread syncs the items into the scene graph, then goes on while
// the render thread draws; with the basic loop all three run on the UI
// thread. The CPU split reads each thread's own clock (the UI thread's
// from the render thread through its clock id), which a busy machine does
// not stretch the way it stretches wall time: polish (UI thread), sync
// (render thread, the UI thread blocked) and render (the render thread's
// own part of drawing and swapping, without the rasterizer's workers).
struct FrameCost {
    QElapsedTimer since;
    double last = 0;
    clockid_t uiClock{};
    double uiAt = 0, syncAt = 0, renderAt = 0;
    double polishCpu = 0, syncCpu = 0, renderCpu = 0;
    void watch(QQuickWindow* w)
    {
        pthread_getcpuclockid(pthread_self(), &uiClock);
        QObject::connect(
            w, &QQuickWindow::afterAnimating, w,
            [this] {
                since.start();
                uiAt = cpuMsOf(uiClock);
            },
            Qt::DirectConnection);
        QObject::connect(
            w, &QQuickWindow::beforeSynchronizing, w,
            [this] {
                polishCpu = cpuMsOf(uiClock) - uiAt;
                syncAt = threadCpuMs();
            },
            Qt::DirectConnection);
        QObject::connect(
            w, &QQuickWindow::afterSynchronizing, w,
            [this] {
                renderAt = threadCpuMs();
                syncCpu = renderAt - syncAt;
            },
            Qt::DirectConnection);
        QObject::connect(
            w, &QQuickWindow::frameSwapped, w,
            [this] {
                last = since.isValid() ? since.nsecsElapsed() / 1e6 : 0;
                renderCpu = threadCpuMs() - renderAt;
            },
            Qt::DirectConnection);
    }
};

// The guide screen over the grid's programmes, started and settled.
struct GuideWindow : olvobench::GuideScreenWindow {
    olvobench::SwapWatch swaps;
    FrameCost cost;
    std::vector<double> handleMs; // the key's own handling, bindings and list work
    std::vector<double> frameMs;  // the frame after it
    // The same in CPU time: the key's handling and the frame's polish on
    // the UI thread, the sync it waits for, their sum (what the key keeps
    // the UI loop from turning), and the render thread's drawing.
    std::vector<double> handleCpuMs, polishCpuMs, syncCpuMs, keyCpuMs, renderCpuMs;

    GuideWindow()
    {
        swaps.watch(&window);
        cost.watch(&window);
        open(&guide());
        while (!state->ready())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        olvobench::runLoopFor(300);
    }
};

// Sends one key event (a press, or an auto-repeat press) and waits for
// the frame that draws it; answers the time from the key to that frame, or
// -1 when the key moved nothing (the end of the row or of the reachable
// time).
double keyToFrame(GuideWindow& g, int key, bool repeat)
{
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    const GuideCur before = g.state->cur();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QGuiApplication::sendEvent(&g.window, &down);
    if (g.state->cur() == before)
        return -1;
    g.handleMs.push_back(t.nsecsElapsed() / 1e6);
    g.handleCpuMs.push_back(threadCpuMs() - cpu0);
    g.swaps.changed();
    g.window.update();
    const double ms = g.swaps.waitForChange(t, 500);
    g.frameMs.push_back(g.cost.last);
    g.polishCpuMs.push_back(g.cost.polishCpu);
    g.syncCpuMs.push_back(g.cost.syncCpu);
    g.renderCpuMs.push_back(g.cost.renderCpu);
    g.keyCpuMs.push_back(g.handleCpuMs.back() + g.cost.polishCpu + g.cost.syncCpu);
    return ms;
}

// A held key repeats once the remote's repeat delay has passed: the move
// into the grid and its fade of the rail are over by then.
void settleBeforeHolding() { olvobench::runLoopFor(400); }

void release(QQuickWindow& window, int key)
{
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &up);
    QCoreApplication::processEvents();
}

void report(benchmark::State& st, const std::vector<double>& keyMs, double block, double blockCpu)
{
    const Stats s = statsOf(keyMs);
    st.counters["ui_block_cpu_ms"] = blockCpu;
    st.counters["key_to_frame_median_ms"] = s.median;
    st.counters["key_to_frame_p99_ms"] = s.p99;
    st.counters["key_to_frame_worst_ms"] = s.worst;
    st.counters["ui_block_ms_worst"] = block;
    st.counters["keys"] = double(keyMs.size());
}

// Every object made in the process, through Qt's object hooks: the item
// churn of a run (items, their bindings' helpers, the list's own objects).
std::atomic<qint64> s_objectsMade{0};
void countObject(QObject*) { s_objectsMade.fetch_add(1, std::memory_order_relaxed); }
qint64 objectsMade()
{
    static const bool installed = [] {
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&countObject);
        return true;
    }();
    (void)installed;
    return s_objectsMade.load();
}

// The split of each key's time: its handling (the state, the bindings, the
// list's item work) and the frame after it; the cell items the run made.
void reportSplit(benchmark::State& st, GuideWindow& g, qint64 madeBefore)
{
    const Stats h = statsOf(g.handleMs), f = statsOf(g.frameMs);
    st.counters["handle_median_ms"] = h.median;
    st.counters["handle_worst_ms"] = h.worst;
    st.counters["frame_median_ms"] = f.median;
    st.counters["frame_worst_ms"] = f.worst;
    st.counters["objects_made"] = double(objectsMade() - madeBefore);
    const Stats hc = statsOf(g.handleCpuMs), pc = statsOf(g.polishCpuMs), sc = statsOf(g.syncCpuMs),
                kc = statsOf(g.keyCpuMs), rc = statsOf(g.renderCpuMs);
    st.counters["cpu_handle_median_ms"] = hc.median;
    st.counters["cpu_handle_worst_ms"] = hc.worst;
    st.counters["cpu_polish_median_ms"] = pc.median;
    st.counters["cpu_sync_median_ms"] = sc.median;
    st.counters["cpu_ui_key_median_ms"] = kc.median;
    st.counters["cpu_ui_key_p99_ms"] = kc.p99;
    st.counters["cpu_ui_key_worst_ms"] = kc.worst;
    st.counters["cpu_render_median_ms"] = rc.median;
    st.counters["cpu_render_p99_ms"] = rc.p99;
}

void BM_GuideHeldDown500Rows(benchmark::State& st)
{
    GuideWindow g;
    g.state->key(Qt::Key_Right); // into the grid
    std::vector<double> keyMs;
    Lateness late;
    double block = 0;
    qint64 made = 0;
    for (auto _ : st) {
        g.state->key(Qt::Key_Home);
        settleBeforeHolding();
        made = objectsMade();
        late.start();
        for (int i = 0; i < kRowsPerCategory - 1; ++i) {
            const double ms = keyToFrame(g, Qt::Key_Down, i > 0);
            if (ms < 0)
                break;
            keyMs.push_back(ms);
        }
        release(g.window, Qt::Key_Down);
        block = std::max(block, late.stop());
    }
    st.counters["last_row"] = g.state->cur().row;
    report(st, keyMs, block, late.worstCpu());
    reportSplit(st, g, made);
}
BENCHMARK(BM_GuideHeldDown500Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GuideHeldRightThroughTheDay(benchmark::State& st)
{
    GuideWindow g;
    g.state->key(Qt::Key_Right);
    std::vector<double> keyMs;
    Lateness late;
    double block = 0;
    qint64 made = 0;
    for (auto _ : st) {
        g.state->_jumpToNow();
        settleBeforeHolding();
        made = objectsMade();
        late.start();
        for (int i = 0; i < 48; ++i) { // 24 h of half-hour programmes, as far as the view may go
            const double ms = keyToFrame(g, Qt::Key_Right, i > 0);
            if (ms < 0)
                break;
            keyMs.push_back(ms);
        }
        release(g.window, Qt::Key_Right);
        block = std::max(block, late.stop());
    }
    report(st, keyMs, block, late.worstCpu());
    reportSplit(st, g, made);
}
BENCHMARK(BM_GuideHeldRightThroughTheDay)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: a plain ListView of Repeater rows over the same programmes,
// each row placing its cells in QML; Down moves the current row.
const char* kPeerQml = R"(
import QtQuick
ListView {
    id: list
    width: 1080; height: 700
    property var rows: []
    property real viewStart: 0
    property real pxPerMs: 932 / 10800000
    model: rows
    clip: true
    highlightMoveDuration: 0
    delegate: Item {
        required property var modelData
        required property int index
        width: list.width; height: 52
        Text { x: 10; width: 130; text: modelData.name; elide: Text.ElideRight; y: 16 }
        Repeater {
            model: modelData.programmes
            Rectangle {
                required property var modelData
                readonly property real shownFrom: Math.max(list.viewStart, modelData.start)
                readonly property real shownTo: Math.min(modelData.stop, list.viewStart + 10800000)
                visible: shownTo > shownFrom
                x: 148 + (shownFrom - list.viewStart) * list.pxPerMs
                y: 3; height: 45
                width: Math.max(14, (shownTo - shownFrom) * list.pxPerMs - 2)
                radius: 8
                border.width: list.currentIndex === parent.index ? 2 : 1
                Text { x: 8; y: 5; width: parent.width - 14; text: parent.modelData.title; elide: Text.ElideRight }
            }
        }
    }
}
)";

void BM_PeerPlainListViewHeldDown(benchmark::State& st)
{
    QQuickWindow window;
    window.resize(1280, 820);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kPeerQml, QUrl());
    QVariantList rows;
    const qint64 now = guide().now;
    for (int i = 0; i < kRowsPerCategory; ++i) {
        const Channel& c = guide().live.at(i);
        QVariantList progs;
        for (const EpgEntry& e : guide().schedules.value(c.id))
            progs.append(QVariantMap{{QStringLiteral("title"), e.title},
                                     {QStringLiteral("start"), double(e.start.toMSecsSinceEpoch())},
                                     {QStringLiteral("stop"), double(e.stop.toMSecsSinceEpoch())}});
        rows.append(QVariantMap{{QStringLiteral("name"), c.name}, {QStringLiteral("programmes"), progs}});
    }
    auto* list = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("rows"), rows}, {QStringLiteral("viewStart"), double((now / 1'800'000) * 1'800'000)}}));
    if (!list) {
        st.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    list->setParentItem(window.contentItem());
    list->setY(120);
    window.show();
    olvobench::runLoopFor(300);
    olvobench::SwapWatch swaps;
    swaps.watch(&window);
    std::vector<double> keyMs;
    Lateness late;
    double block = 0;
    qint64 made = 0;
    for (auto _ : st) {
        list->setProperty("currentIndex", 0);
        made = objectsMade();
        late.start();
        // Bounded: on a starved machine the peer stops after a minute and
        // reports the keys it got through.
        QElapsedTimer cap;
        cap.start();
        for (int i = 0; i < kRowsPerCategory - 1 && cap.elapsed() < 60'000; ++i) {
            QElapsedTimer t;
            t.start();
            QMetaObject::invokeMethod(list, "incrementCurrentIndex");
            swaps.changed();
            window.update();
            keyMs.push_back(swaps.waitForChange(t, 500));
        }
        block = std::max(block, late.stop());
    }
    st.counters["objects_made"] = double(objectsMade() - made);
    delete list;
    report(st, keyMs, block, late.worstCpu());
}
BENCHMARK(BM_PeerPlainListViewHeldDown)->Unit(benchmark::kMillisecond)->Iterations(1);

// The channel search over 100,000 channels, sliced on the UI loop.
void BM_GuideSearch100k(benchmark::State& st)
{
    QList<Channel> channels;
    channels.reserve(100'000);
    const char* words[] = {"Sport", "News", "Kids", "Movies", "Music", "Docs", "Comedy", "Series"};
    for (int i = 0; i < 100'000; ++i) {
        Channel c;
        c.id = QString::number(i);
        c.name = QStringLiteral("%1 %2 HD %3").arg(QLatin1String(words[i % 8])).arg(i / 8).arg(i % 97);
        c.type = QStringLiteral("live");
        channels.append(c);
    }
    GuideSearchCorpusPtr corpus = olvobench::run(buildGuideSearchCorpus(channels, QByteArray(100'000, '\1'), [] { return false; }));
    const QStringList queries = {QStringLiteral("spo"), QStringLiteral("news 12"), QStringLiteral("kids hd"),
                                 QStringLiteral("comedy 4")};
    Lateness late;
    double block = 0, worstQuery = 0;
    int q = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        late.start();
        bool done = false;
        QCoro::connect(searchGuideChannels(corpus, queries.at(q++ % queries.size()), [] { return false; }, 60), qApp,
                       [&](std::optional<GuideSearchResult>) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        block = std::max(block, late.stop());
        const double ms = t.nsecsElapsed() / 1e6;
        worstQuery = std::max(worstQuery, ms);
        st.SetIterationTime(ms / 1000.0);
    }
    st.counters["query_ms_worst"] = worstQuery;
    st.counters["slice_ms_worst"] = block;
}
BENCHMARK(BM_GuideSearch100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
