// The playlist manager with 20 playlists (run under Xvfb with
// QT_QPA_PLATFORM=xcb for frame figures): from the push of its route to the
// first swapped frame with every card built, and how many card looks one
// focus move changes.
#include "navigation/navigator.h"
#include "screens/playlists_screen.h"
#include "services/playlists_repository.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"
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

// Fills one repository and opens one window, then in each pass pushes a new playlist screen, waits
// for its frame, moves the focus once and pops the screen. Frame times are gathered over the
// passes, while the card and look counts are overwritten and so show the last pass. The event loop
// runs between the steps to let one step settle before the next is measured.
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
    olvobench::StackWindow win;
    win.open({1920, 1080});
    QQuickItem* stack = win.stack;
    Navigator& nav = win.nav;
    double worst = 0, sum = 0;
    int runs = 0, cards = 0, lookChanges = 0;
    for (auto _ : state) {
        PlaylistsAppPort port;
        port.progress = [] { return std::optional<PlaylistSwitchProgress>(); };
        auto* screen = new PlaylistsScreen(std::make_unique<AppPlaylistsHost>(port, &repo), PlaylistsStatusSource{});
        Route* route = olvobench::screenRoute(QStringLiteral("qrc:/Olvo/screens/PlaylistsScreen.qml"), screen);
        QElapsedTimer t;
        // Started after the screen object and its route exist, so their construction is not in the
        // frame time, but the push is.
        t.start();
        nav.pushRoute(route);
        // Counted as soon as the push returns, so it shows the cards built by the push itself and
        // not ones added later.
        cards = olvobench::countPrefixed(stack, QStringLiteral("playlist-card-"));
        const double ms = win.frames.next(t, 2000);
        worst = std::max(worst, ms);
        sum += ms;
        ++runs;
        // These waits are part of the benchmark's own time per iteration, so the push must be read
        // from the counters instead.
        olvobench::runLoopFor(100);
        // One focus move: how many card looks change.
        QQuickItem* first = olvobench::findItem(stack, QStringLiteral("playlist-card-p0"));
        // Gives the Down key a known starting card. The wait that follows lets the looks changed
        // by this step settle before the signals are connected.
        if (first)
            first->forceActiveFocus();
        olvobench::runLoopFor(50);
        std::vector<QMetaObject::Connection> conns;
        lookChanges = 0;
        for (int i = 0; i < 20; ++i) {
            // A playlist has two controllers to watch, one on its card and one on its "more" item,
            // so up to 40 connections. Items that are not found are skipped.
            for (const char* prefix : {"playlist-card-p", "playlist-more-p"}) {
                QQuickItem* item = olvobench::findItem(stack, QLatin1String(prefix) + QString::number(i));
                auto* ctl = item ? item->property("controller").value<CinemaFocusCardController*>() : nullptr;
                if (ctl)
                    conns.push_back(QObject::connect(ctl, &CinemaFocusCardController::lookChanged, [&] { ++lookChanges; }));
            }
        }
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(win.window.get(), &down);
        // Disconnected right after sendEvent, so only changes made while the key is being handled
        // are counted, and those caused by the pop are not.
        for (auto& cn : conns)
            QObject::disconnect(cn);
        nav.pop();
        olvobench::runLoopFor(50);
    }
    state.counters["push_to_frame_mean_ms"] = sum / std::max(1, runs);
    state.counters["push_to_frame_worst_ms"] = worst;
    state.counters["cards_built"] = cards;
    state.counters["looks_changed_per_move"] = lookChanges;
}
BENCHMARK(BM_PushTwentyPlaylistsToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
