// The playlist manager with 20 playlists (run under Xvfb with
// QT_QPA_PLATFORM=xcb for frame figures): from the push of its route to the
// first swapped frame with every card built, and how many card looks one
// focus move changes.
#include "navigation/navigator.h"
#include "screens/playlists_screen.h"
#include "services/playlists_repository.h"
#include "support/bench_support.h"
#include "widgets/playlists/cinema_focus_card.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = findItem(c, name))
            return hit;
    return nullptr;
}

int countPrefixed(QQuickItem* root, const QString& prefix)
{
    if (!root)
        return 0;
    int n = root->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem* c : root->childItems())
        n += countPrefixed(c, prefix);
    return n;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_PushTwentyPlaylistsToFirstFrame(benchmark::State& state)
{
    PlaylistsRepository repo;
    PlaylistsSnapshot snap;
    for (int i = 0; i < 20; ++i) {
        PlaylistEntry e;
        e.id = QStringLiteral("p%1").arg(i);
        e.name = QStringLiteral("Playlist number %1").arg(i + 1);
        e.url = QStringLiteral("http://host%1.example/list.m3u").arg(i);
        e.type = i % 2 ? PlaylistType::xtream : PlaylistType::m3u;
        snap.playlists.append(e);
    }
    snap.max = 20;
    repo.apply(snap);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Olvo\nWindow { width: 1920; height: 1080; visible: true; property alias stack: s\n"
              "NavigatorStack { id: s; anchors.fill: parent; focus: true } }",
              QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
    Navigator nav;
    Navigator::setRoot(&nav);
    QQuickItem* stack = window->property("stack").value<QQuickItem*>();
    stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
    nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/widgets/GlowFocusCard.qml")), {}, RouteTransition{}));
    window->requestActivate();
    for (int i = 0; i < 100 && !window->isActive(); ++i)
        spin(20);
    spin(300);
    bool swapped = false;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { swapped = true; }, Qt::DirectConnection);
    double worst = 0, sum = 0;
    int runs = 0, cards = 0, lookChanges = 0;
    for (auto _ : state) {
        PlaylistsAppPort port;
        port.progress = [] { return std::optional<PlaylistSwitchProgress>(); };
        auto* screen = new PlaylistsScreen(std::make_unique<AppPlaylistsHost>(port, &repo), PlaylistsStatusSource{});
        auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/PlaylistsScreen.qml")),
                                {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}}, RouteTransition{});
        screen->setParent(route);
        screen->attachRoute(route);
        QElapsedTimer t;
        t.start();
        nav.pushRoute(route);
        cards = countPrefixed(stack, QStringLiteral("playlist-card-"));
        swapped = false;
        while (!swapped && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        sum += ms;
        ++runs;
        spin(100);
        // One focus move: how many card looks change.
        QQuickItem* first = findItem(stack, QStringLiteral("playlist-card-p0"));
        if (first)
            first->forceActiveFocus();
        spin(50);
        std::vector<QMetaObject::Connection> conns;
        lookChanges = 0;
        for (int i = 0; i < 20; ++i) {
            for (const char* prefix : {"playlist-card-p", "playlist-more-p"}) {
                QQuickItem* item = findItem(stack, QLatin1String(prefix) + QString::number(i));
                auto* ctl = item ? item->property("controller").value<CinemaFocusCardController*>() : nullptr;
                if (ctl)
                    conns.push_back(QObject::connect(ctl, &CinemaFocusCardController::lookChanged, [&] { ++lookChanges; }));
            }
        }
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &down);
        for (auto& cn : conns)
            QObject::disconnect(cn);
        nav.pop();
        spin(50);
    }
    state.counters["push_to_frame_mean_ms"] = sum / std::max(1, runs);
    state.counters["push_to_frame_worst_ms"] = worst;
    state.counters["cards_built"] = cards;
    state.counters["looks_changed_per_move"] = lookChanges;
    Navigator::setRoot(nullptr);
}
BENCHMARK(BM_PushTwentyPlaylistsToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
