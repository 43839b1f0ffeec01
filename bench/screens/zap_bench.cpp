// Channel change in the real player screen, on an X display (run under
// xvfb-run with QT_QPA_PLATFORM=xcb): the playing player is popped and the
// next channel's pushed, timed to the first frame the screen draws after
// its engine starts playing, with the player's set-up spans (route push,
// resume lookup, engine slot with the previous engine's disposal, engine
// creation, properties, render context and the wait for it, open) as counters: each step's
// length and its end after the change began. The previous engine's disposal
// is split into its stop, the wait for its render context to go and the end
// of its core; the moment the engine played and the draw after it close the list. Beside it, in the same run, the first frame of
// the same URL with the same options through the mpv program and through
// the engine layer alone. The HLS change runs twice: right after the
// previous channel's first frame, and once the previous channel has played
// for about a second (a live playlist reader that has all the segments
// sleeps in 100 ms steps and notices the stop only at the next one, so the
// previous engine's end depends on where in that step the change falls: the
// settled change is spread over five points of it). Then recovery, from the fault to the next drawn
// frame after it heals: a live stall, a live channel answering 503 three
// times, and a film answering 404 (to its error overlay).
#include "support/bench_support.h"
#include "support/mpv_peer.h"
#include "support/player_shell.h"

#include "navigation/navigator.h"
#include "screens/player_route.h"
#include "screens/player_screen.h"
#include "services/mpv_engine.h"
#include "services/mpv_tuning.h"
#include "services/player_engine_gate.h"
#include "utils/olvo_perf.h"
#include "widgets/mpv_video_item.h"

#include "fixture/fixture_server.h"
#include "fixture/media_streams.h"
#include "fixture/stream_routes.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <map>

namespace {

FixtureServer* g_server = nullptr;
std::shared_ptr<StreamFaults> g_faults;
std::optional<MediaFixtures> g_media;
int g_next = 100;

bool setUp()
{
    if (g_server)
        return g_media.has_value();
    g_media = MediaFixtures::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/engine"));
    g_server = new FixtureServer;
    g_server->startInThread();
    g_faults = std::make_shared<StreamFaults>();
    if (g_media)
        installStreamRoutes(*g_server, *g_media, g_faults);
    return g_media.has_value();
}

using Screen = olvobench::PlayerScreenParts;
using olvobench::playerScreenOf;
using olvobench::playerShell;

Channel channel(const QString& path, const QString& type, const QString& id)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Bench ") + id;
    c.streamUrl = g_server->url(path).toString();
    c.type = type;
    c.groupTitle = QStringLiteral("Bench");
    return c;
}

// Waits for the engine to play and the screen to draw a frame after that;
// `playingAt` (when given) takes the moment it played, in ms of `since`.
bool waitDrawn(const Screen& s, int timeoutMs, const QElapsedTimer* since = nullptr, double* playingAt = nullptr)
{
    if (!s.player || !s.video)
        return false;
    if (!olvobench::waitFor([&] { return s.player->playing(); }, timeoutMs))
        return false;
    if (since && playingAt)
        *playingAt = double(since->nsecsElapsed()) / 1e6;
    const int seen = s.video->framesRendered();
    return olvobench::waitFor([&] { return s.video->framesRendered() > seen; }, timeoutMs);
}

// Streams: 0 HLS live, 1 paced TS joined mid-GOP, 2 HLS live changed once
// the previous channel has played for a while.
QString zapPath(int stream, int id)
{
    return stream != 1 ? QStringLiteral("/live/b/b/%1.m3u8").arg(id) : QStringLiteral("/live/b/b/%1.ts?olv=ts").arg(id);
}

// The player's set-up spans of one change: each span's end, in ms after the
// change began, and its length.
struct ZapSpans {
    QMutex lock;
    QElapsedTimer since;
    std::map<std::string, std::pair<double, double>> seen;
    void start()
    {
        QMutexLocker l(&lock);
        seen.clear();
        since.start();
        OlvoPerf::setSink([this](const QString& name, qint64 ms, const QVariantMap&) {
            if (!name.startsWith(QLatin1String("player.")))
                return;
            QMutexLocker l(&lock);
            seen[name.mid(7).toStdString()] = {double(since.nsecsElapsed()) / 1e6, double(ms)};
        });
    }
    void report(benchmark::State& state)
    {
        OlvoPerf::setSink({});
        QMutexLocker l(&lock);
        for (const auto& [name, at] : seen) {
            state.counters[name + "_end_ms"] = at.first;
            state.counters[name + "_ms"] = at.second;
        }
    }
};

// Args: stream (see `zapPath`), path (0 screen, 1 mpv program, 2 engine layer).
void BM_Zap(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture media missing (ffmpeg)");
        return;
    }
    const int stream = int(state.range(0));
    const int path = int(state.range(1));
    MpvTuning::PropertyList props = MpvTuning::streamProperties(true, false, QStringLiteral("max")) + MpvTuning::firstFrameProperties();
    for (auto _ : state) {
        const int id = g_next++;
        const QString url = g_server->url(zapPath(stream, id)).toString();
        double secs = -1;
        if (path == 1) {
            secs = olvobench::mpvProgramFirstFrame(url, props);
        } else if (path == 2) {
            secs = olvobench::layerFirstFrame(url, props);
        } else {
            olvobench::PlayerShell& sh = playerShell();
            if (sh.nav.depth() == 0) {
                // A channel already playing, to change from.
                Route* first = PlayerRoute::push(sh.nav, channel(zapPath(stream, id + 1000), "live", QString::number(id + 1000)));
                if (!waitDrawn(playerScreenOf(first), 20000)) {
                    state.SkipWithError("the first channel did not play");
                    return;
                }
                if (stream == 2) {
                    // 1 s, then 0, 23, 46, 69 or 92 ms more in turn.
                    static int settled = 0;
                    const int ms = 1000 + 23 * (settled++ % 5);
                    QElapsedTimer played;
                    played.start();
                    olvobench::waitFor([&] { return played.elapsed() >= ms; }, ms + 1000);
                }
            }
            ZapSpans spans;
            QElapsedTimer t;
            t.start();
            spans.start();
            sh.nav.pop();
            Route* next = PlayerRoute::push(sh.nav, channel(zapPath(stream, id), "live", QString::number(id)));
            double playingAt = -1;
            if (waitDrawn(playerScreenOf(next), 20000, &t, &playingAt))
                secs = t.nsecsElapsed() / 1e9;
            spans.report(state);
            // When the engine played, and how long the screen took to draw after that.
            state.counters["playing_end_ms"] = playingAt;
            if (secs >= 0)
                state.counters["drawn_after_playing_ms"] = secs * 1e3 - playingAt;
        }
        if (secs < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(secs);
    }
    if (path == 0)
        playerShell().clear();
    static const char* streams[] = {"hls_live", "ts_paced_mid_gop", "hls_live_settled"};
    static const char* paths[] = {"player-screen", "mpv-program", "engine-layer"};
    state.SetLabel(std::string(streams[stream]) + " " + paths[path]);
}
BENCHMARK(BM_Zap)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Args: 0 live stall (fault to the next drawn frame after healing),
// 1 live 503 three times (push to the first drawn frame), 2 film 404 (push to the overlay).
void BM_Recovery(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture media missing (ffmpeg)");
        return;
    }
    const int kind = int(state.range(0));
    olvobench::PlayerShell& sh = playerShell();
    for (auto _ : state) {
        sh.clear();
        const int id = g_next++;
        const QString sid = QString::number(id);
        double secs = -1;
        QElapsedTimer t;
        if (kind == 0) {
            const Screen s = playerScreenOf(PlayerRoute::push(sh.nav, channel(QStringLiteral("/live/b/b/%1.m3u8").arg(id), "live", sid)));
            if (waitDrawn(s, 20000)) {
                g_faults->set(sid, StreamFault::stall);
                t.start();
                if (olvobench::waitFor([&] { return s.player->reconnecting(); }, 30000)) {
                    g_faults->heal(sid);
                    if (olvobench::waitFor([&] { return !s.player->reconnecting(); }, 30000) && waitDrawn(s, 20000))
                        secs = t.nsecsElapsed() / 1e9;
                }
            }
        } else if (kind == 1) {
            g_faults->set(sid, StreamFault::unavailable, 3);
            t.start();
            const Screen s = playerScreenOf(PlayerRoute::push(sh.nav, channel(QStringLiteral("/live/b/b/%1.m3u8").arg(id), "live", sid)));
            if (waitDrawn(s, 30000))
                secs = t.nsecsElapsed() / 1e9;
        } else {
            g_faults->set(sid, StreamFault::notFound);
            t.start();
            const Screen s = playerScreenOf(PlayerRoute::push(sh.nav, channel(QStringLiteral("/movie/b/b/%1.mp4").arg(id), "movie", sid)));
            if (s.player && olvobench::waitFor([&] { return s.player->errorOverlayVisible(); }, 30000))
                secs = t.nsecsElapsed() / 1e9;
        }
        g_faults->heal(sid);
        if (secs < 0) {
            state.SkipWithError("the player did not recover");
            return;
        }
        state.SetIterationTime(secs);
    }
    sh.clear();
    static const char* kinds[] = {"live_stall_to_frame", "live_503x3_to_frame", "film_404_to_overlay"};
    state.SetLabel(kinds[kind]);
}
BENCHMARK(BM_Recovery)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
