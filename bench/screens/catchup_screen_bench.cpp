// The catch-up screen over 60,000 archive channels in 800 categories (run
// under Xvfb with QT_QPA_PLATFORM=xcb for frame figures): from the push of
// its route to the first swapped frame that shows channel rows, once while
// the index is built and once with the index cached (the reopen), and the
// longest stretch the UI loop went without turning meanwhile.
#include "navigation/navigator.h"
#include "screens/catchup_screen.h"
#include "services/catchup/catchup_availability.h"
#include "services/prefs.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

class BigSource final : public CatchupSource {
public:
    QList<Channel> live;
    QList<Channel> liveChannels() const override { return live; }
    std::optional<AuthStatus> auth() const override
    {
        AuthStatus r;
        r.xtreamUrl = QStringLiteral("http://127.0.0.1:1");
        r.xtreamUsername = QStringLiteral("bench");
        r.xtreamPassword = QStringLiteral("p");
        return r;
    }
    bool providerRestoring() const override { return false; }
    std::optional<CatchupCreds> credsFor(const Channel&) const override { return std::nullopt; }
    QCoro::Task<CatchupArchivePtr> loadArchive(QString, CatchupCancelled) override { co_return archive; }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    CatchupArchivePtr archive;
};

QList<Channel> bigList()
{
    QList<Channel> out;
    out.reserve(60'000);
    for (int i = 0; i < 60'000; ++i) {
        Channel c;
        c.id = QString::number(10'000 + i);
        c.name = QStringLiteral("Channel %1 HD").arg(i);
        c.groupTitle = QStringLiteral("Category %1").arg(i % 800);
        c.type = QStringLiteral("live");
        c.catchupDays = 3;
        c.streamUrl = QStringLiteral("http://127.0.0.1:1/live/u/p/%1.ts").arg(10'000 + i);
        out.append(c);
    }
    return out;
}

struct Screen {
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CatchupAvailability avail{CatchupAvailability::Deps{nullptr, &prefs}};
    CatchupRepository repo;
    olvobench::StackWindow win;
    std::shared_ptr<BigSource> source = std::make_shared<BigSource>();

    Screen()
    {
        repo._prefs = &prefs;
        win.open({1280, 820});
        source->live = bigList();
    }

    // Push to the first swapped frame with channel rows; the longest gap
    // between turns of the UI loop meanwhile (ms) goes to `stall`.
    double open(double* stall)
    {
        auto* state = new CatchupScreenState();
        state->setSource(source);
        CatchupScreenDeps deps;
        deps.availability = &avail;
        deps.repo = &repo;
        state->setDeps(deps);
        auto* route = new Route(CatchupScreen::viewUrl(),
                                {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}}, RouteTransition{});
        state->setParent(route);
        state->setRoute(route);
        QElapsedTimer gap;
        double worst = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        QElapsedTimer t;
        t.start();
        gap.start();
        tick.start();
        state->start();
        win.nav.pushRoute(route);
        for (;;) {
            win.frames.next(t, 10'000);
            if (t.elapsed() >= 10'000 || (state->_ready() && olvobench::findVisiblePrefixed(win.stack, QStringLiteral("catchup-ch-"))))
                break;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        tick.stop();
        *stall = worst;
        win.nav.popRoute(route);
        olvobench::runLoopFor(400);
        return ms;
    }
};

// The opens of one benchmark: mean and worst time to the first frame, and
// the worst stall.
struct Opens {
    double worst = 0, sum = 0, worstStall = 0;
    int runs = 0;

    void add(double ms, double stall)
    {
        worst = std::max(worst, ms);
        worstStall = std::max(worstStall, stall);
        sum += ms;
        ++runs;
    }
    void report(benchmark::State& state) const
    {
        state.counters["first_frame_ms_mean"] = sum / std::max(1, runs);
        state.counters["first_frame_ms_worst"] = worst;
        state.counters["ui_stall_ms_worst"] = worstStall;
    }
};

void BM_OpenBuildingTheIndex(benchmark::State& state)
{
    Screen s;
    Opens opens;
    double stall = 0;
    for (auto _ : state) {
        CatchupIndexCache::invalidate();
        const double ms = s.open(&stall);
        opens.add(ms, stall);
    }
    opens.report(state);
}
BENCHMARK(BM_OpenBuildingTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReopenWithTheCachedIndex(benchmark::State& state)
{
    Screen s;
    Opens opens;
    double stall = 0;
    s.open(&stall); // builds and caches the index
    for (auto _ : state) {
        const double ms = s.open(&stall);
        opens.add(ms, stall);
    }
    opens.report(state);
}
BENCHMARK(BM_ReopenWithTheCachedIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
