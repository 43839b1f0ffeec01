// The continue-watching page with a full history (30 films and episodes,
// 30 live channels; run under Xvfb with QT_QPA_PLATFORM=xcb for frame
// figures): from the push of its route to its first swapped frame, and to
// the first frame that shows the rows.
#include "navigation/navigator.h"
#include "screens/continue_watching_screen.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds one history entry as the compact JSON text of a channel. The type also becomes a segment
// of the stream path: id "4001" with type "movie" ends in /movie/me/pw/4001.mkv.
QString rowText(const QString& id, const QString& name, const QString& type)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.groupTitle = QStringLiteral("Group");
    c.streamUrl = QStringLiteral("http://127.0.0.1/") + type + QStringLiteral("/me/pw/") + id + QStringLiteral(".mkv");
    return QString::fromUtf8(QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact));
}

void BM_PushFullHistoryToFirstFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    StorageService storage(&prefs);
    QStringList cw, live;
    for (int i = 0; i < 30; ++i) {
        // Every third entry is an episode, so the 30 split into 10 episodes (ep_0, ep_3 up to
        // ep_27) and 20 films with plain numeric ids (4001, 4002, 4004 and on).
        const bool episode = i % 3 == 0;
        const QString id = episode ? QStringLiteral("ep_%1").arg(i) : QString::number(4000 + i);
        cw << rowText(id, episode ? QStringLiteral("Show %1 S1 E%2").arg(i).arg(i % 9 + 1) : QStringLiteral("Film %1 (2001)").arg(i),
                      episode ? QStringLiteral("series") : QStringLiteral("movie"));
        // Positions run from 600,000 to 629,000 of 6,000,000, so each title stands a little over a
        // tenth of the way in.
        prefs.setInt(StorageService::positionKey(id, {}), 600'000 + i * 1000);
        prefs.setInt(StorageService::durationKey(id, {}), 6'000'000);
        live << rowText(QStringLiteral("l%1").arg(i), QStringLiteral("Channel %1").arg(i), QStringLiteral("live"));
    }
    prefs.setStringList(QStringLiteral("continue_watching"), cw);
    prefs.setStringList(QStringLiteral("recently_watched_live"), live);

    olvobench::StackWindow win;
    win.open({1920, 1080});
    double firstSum = 0, rowsSum = 0, rowsWorst = 0;
    int runs = 0, tiles = 0;
    for (auto _ : state) {
        ContinueWatchingScreen::Deps deps;
        deps.storage = &storage;
        deps.isTv = [] { return true; };
        Route* route = ContinueWatchingScreen::route(deps);
        // The route carries the screen among its properties; it is fetched here because the wait
        // below polls its loading state.
        auto* screen = route->properties().value(QStringLiteral("screen")).value<ContinueWatchingScreen*>();
        QElapsedTimer t;
        t.start();
        win.nav.pushRoute(route);
        firstSum += win.frames.next(t, 2000);
        // The clock is not restarted after the first frame, so the rows figure also counts from
        // the push, and the 2,000 ms limit covers both waits.
        while (screen->loading() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double rows = win.frames.next(t, 2000);
        rowsSum += rows;
        rowsWorst = std::max(rowsWorst, rows);
        ++runs;
        // Counted before the pop, while the page is still on the stack; the counter reports the
        // last run's number.
        tiles = olvobench::countPrefixed(win.stack, QStringLiteral("cw-tile-"));
        win.nav.pop();
        olvobench::runLoopFor(50);
    }
    state.counters["push_to_first_frame_mean_ms"] = firstSum / std::max(1, runs);
    state.counters["push_to_rows_frame_mean_ms"] = rowsSum / std::max(1, runs);
    state.counters["push_to_rows_frame_worst_ms"] = rowsWorst;
    state.counters["tiles_built"] = tiles;
}
// The benchmark's own time covers the whole loop body, including the pop and the 50 ms settling;
// the latencies are in the counters.
BENCHMARK(BM_PushFullHistoryToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
