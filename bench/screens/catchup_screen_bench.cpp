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

QQuickItem* findPrefixed(QQuickItem* root, const QString& prefix)
{
    if (!root)
        return nullptr;
    if (root->objectName().startsWith(prefix) && root->isVisible())
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = findPrefixed(c, prefix))
            return hit;
    return nullptr;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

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
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QQuickItem* stack = nullptr;
    std::shared_ptr<BigSource> source = std::make_shared<BigSource>();

    Screen()
    {
        repo._prefs = &prefs;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Olvo\nWindow { width: 1280; height: 820; visible: true; property alias stack: s\n"
                  "NavigatorStack { id: s; anchors.fill: parent; focus: true } }",
                  QUrl());
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        Navigator::setRoot(&nav);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/widgets/GlowFocusCard.qml")), {}, RouteTransition{}));
        window->requestActivate();
        for (int i = 0; i < 100 && !window->isActive(); ++i)
            spin(20);
        spin(300);
        source->live = bigList();
    }
    ~Screen() { Navigator::setRoot(nullptr); }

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
        bool swapped = false;
        auto conn = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { swapped = true; },
                                     Qt::DirectConnection);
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
        nav.pushRoute(route);
        for (;;) {
            swapped = false;
            while (!swapped && t.elapsed() < 10'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (t.elapsed() >= 10'000 || (state->_ready() && findPrefixed(stack, QStringLiteral("catchup-ch-"))))
                break;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        tick.stop();
        QObject::disconnect(conn);
        *stall = worst;
        nav.popRoute(route);
        spin(400);
        return ms;
    }
};

void BM_OpenBuildingTheIndex(benchmark::State& state)
{
    Screen s;
    double worst = 0, sum = 0, stall = 0, worstStall = 0;
    int runs = 0;
    for (auto _ : state) {
        CatchupIndexCache::invalidate();
        const double ms = s.open(&stall);
        worst = std::max(worst, ms);
        worstStall = std::max(worstStall, stall);
        sum += ms;
        ++runs;
    }
    state.counters["first_frame_ms_mean"] = sum / std::max(1, runs);
    state.counters["first_frame_ms_worst"] = worst;
    state.counters["ui_stall_ms_worst"] = worstStall;
}
BENCHMARK(BM_OpenBuildingTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReopenWithTheCachedIndex(benchmark::State& state)
{
    Screen s;
    double stall = 0, worst = 0, sum = 0, worstStall = 0;
    s.open(&stall); // builds and caches the index
    int runs = 0;
    for (auto _ : state) {
        const double ms = s.open(&stall);
        worst = std::max(worst, ms);
        worstStall = std::max(worstStall, stall);
        sum += ms;
        ++runs;
    }
    state.counters["first_frame_ms_mean"] = sum / std::max(1, runs);
    state.counters["first_frame_ms_worst"] = worst;
    state.counters["ui_stall_ms_worst"] = worstStall;
}
BENCHMARK(BM_ReopenWithTheCachedIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
