// Resume and controls of the real player screen, on an X display (run under
// xvfb-run with QT_QPA_PLATFORM=xcb and OLVO_AUDIO_OUTPUT=null):
// - a film with a stored position of 95 s, from the push of its screen to
//   the first frame drawn there; beside it, in the same run, the mpv program
//   opening the same URL with "--start=95" and the same options;
// - a +30 s seek made of three +10 s presses, from the moment the
//   coalescer hands it to the engine to the engine's restart and to the next
//   drawn frame; beside it the engine layer's seek alone;
// - with the bars shown and the progress timer running, the longest block
//   of the UI loop over a few seconds of playback (beside the same playback
//   with the bars hidden), and what one progress tick costs in bindings
//   beside a whole rebuild.
// - a burst of five audio picks in the track picker of a multi-track film,
//   100 ms apart: how many times the audio memory is written (once, after
//   the burst).
// Each figure is the median of 5. The film is made with ffmpeg on first use
// (2.5 minutes, 640 × 360) in build/media/resume/.
#include "support/bench_support.h"
#include "support/mpv_peer.h"
#include "support/player_shell.h"

#include "navigation/navigator.h"
#include "screens/mpv_player_engine.h"
#include "screens/player_route.h"
#include "screens/player_screen.h"
#include "services/mpv_engine.h"
#include "services/mpv_tuning.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "widgets/mpv_video_item.h"

#include "fixture/fixture_server.h"
#include "fixture/track_media.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kStoredMs = 95000;
constexpr qint64 kFilmMs = 150000;

FixtureServer* g_server = nullptr;
QString g_film;
QTemporaryDir* g_home = nullptr;
Prefs* g_prefs = nullptr;
StorageService* g_storage = nullptr;
int g_next = 1;

// A 150 s film with a keyframe every 2 s, made once.
QString ensureFilm()
{
    const QString dir = QStringLiteral(OLVO_BINARY_DIR "/media/resume");
    const QString path = dir + QStringLiteral("/film.mp4");
    if (QFileInfo(path).size() > 0)
        return path;
    QDir().mkpath(dir);
    const QString part = path + QStringLiteral(".part.mp4");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi",
              "-i", "sine=frequency=440:sample_rate=48000", "-t", QString::number(kFilmMs / 1000), "-c:v", "libx264", "-preset",
              "ultrafast", "-pix_fmt", "yuv420p", "-g", "50", "-keyint_min", "50", "-sc_threshold", "0", "-c:a", "aac", "-b:a",
              "64k", "-movflags", "+faststart", part});
    if (!ff.waitForFinished(180000) || ff.exitCode() != 0)
        return {};
    QFile::remove(path);
    return QFile::rename(part, path) ? path : QString();
}

bool setUp()
{
    if (g_server)
        return !g_film.isEmpty();
    g_film = ensureFilm();
    g_server = new FixtureServer;
    g_server->startInThread();
    const QString film = g_film;
    g_server->route(QStringLiteral("/movie/b/b/film.mp4"), [film](const FixtureRequest&) {
        return FixtureResponse::file(film, "video/mp4");
    });
    // The screens read and save positions in a store of their own.
    g_home = new QTemporaryDir;
    g_prefs = new Prefs(g_home->filePath(QStringLiteral("prefs.json")));
    g_storage = new StorageService(g_prefs);
    StorageService::installInstance(g_storage);
    return !g_film.isEmpty();
}

QString filmUrl() { return g_server->url(QStringLiteral("/movie/b/b/film.mp4")).toString(); }

using Screen = olvobench::PlayerScreenParts;
using olvobench::playerScreenOf;
using olvobench::playerShell;

// Pushes the film with a stored position of 95 s (a new id each time, so
// nothing learned from the last run carries over).
Route* pushFilm(const QString& id, bool stored)
{
    if (stored) {
        olvobench::run(g_storage->setVodPosition(id, kStoredMs, true));
        olvobench::run(g_storage->setVodDuration(id, kFilmMs));
    }
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Bench film ") + id;
    c.streamUrl = filmUrl();
    c.type = QStringLiteral("movie");
    c.groupTitle = QStringLiteral("Bench");
    return PlayerRoute::push(playerShell().nav, c);
}

// Waits for a frame drawn while the engine plays at or after `fromSecs`.
bool waitDrawnAt(const Screen& s, double fromSecs, int timeoutMs)
{
    if (!s.player || !s.video)
        return false;
    if (!olvobench::waitFor([&] { return s.player->playing() && s.player->engine() && s.player->engine()->position() >= fromSecs; },
                            timeoutMs))
        return false;
    const int seen = s.video->framesRendered();
    return olvobench::waitFor([&] { return s.video->framesRendered() > seen; }, timeoutMs);
}

MpvTuning::PropertyList filmProps()
{
    return MpvTuning::streamProperties(false, false, QStringLiteral("max")) + MpvTuning::firstFrameProperties();
}

// Args: path (0 player screen from its push, 1 mpv program with --start=95).
void BM_ResumeOpen(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture film missing (ffmpeg)");
        return;
    }
    const int path = int(state.range(0));
    double landedAt = 0;
    for (auto _ : state) {
        double secs = -1;
        if (path == 1) {
            MpvTuning::PropertyList props = filmProps();
            props.append({QStringLiteral("start"), QString::number(kStoredMs / 1000)});
            secs = olvobench::mpvProgramFirstFrame(filmUrl(), props);
        } else {
            playerShell().clear();
            const QString id = QStringLiteral("resume-%1").arg(g_next++);
            QElapsedTimer t;
            t.start();
            const Screen s = playerScreenOf(pushFilm(id, true));
            if (waitDrawnAt(s, kStoredMs / 1000.0 - 5, 20000)) {
                secs = t.nsecsElapsed() / 1e9;
                landedAt = s.player->engine()->position();
            }
        }
        if (secs < 0) {
            state.SkipWithError("no first frame at the stored position");
            return;
        }
        state.SetIterationTime(secs);
    }
    if (path == 0) {
        state.counters["landed_s"] = landedAt;
        playerShell().clear();
    }
    state.SetLabel(path == 0 ? "player-screen stored 95 s" : "mpv-program --start=95");
}
BENCHMARK(BM_ResumeOpen)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Args: path (0 player screen: three +10 s presses, timed from the
// coalescer's hand-off; 1 engine layer: one +30 s seek alone), measure
// (0 to the engine's restart, 1 to the next drawn frame; the layer has no
// video output and reports the restart only).
void BM_CoalescedSeek(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture film missing (ffmpeg)");
        return;
    }
    const int path = int(state.range(0));
    const int measure = int(state.range(1));
    for (auto _ : state) {
        double secs = -1;
        if (path == 1) {
            MpvEngineOptions o;
            o.vo = QStringLiteral("null");
            o.ao = QStringLiteral("null");
            auto engine = olvobench::run(MpvEngine::create(o));
            if (engine) {
                for (const auto& [k, v] : filmProps())
                    olvobench::run(engine->setProperty(k, v));
                int restarts = 0;
                QObject::connect(engine.get(), &MpvEngine::playbackRestart, [&] { ++restarts; });
                olvobench::run(engine->open(filmUrl()));
                if (olvobench::waitFor([&] { return restarts > 0; }, 15000)) {
                    olvobench::waitFor([] { return false; }, 1500); // plays a little first
                    const int before = restarts;
                    QElapsedTimer t;
                    t.start();
                    olvobench::run(engine->seek(30, false));
                    if (olvobench::waitFor([&] { return restarts > before; }, 15000))
                        secs = t.nsecsElapsed() / 1e9;
                }
                olvobench::run(engine->dispose());
            }
        } else {
            playerShell().clear();
            const Screen s = playerScreenOf(pushFilm(QStringLiteral("seek-%1").arg(g_next++), false));
            if (waitDrawnAt(s, 1.0, 20000)) {
                auto* mpv = dynamic_cast<MpvPlayerEngine*>(s.player->engine());
                int restarts = 0;
                if (mpv)
                    QObject::connect(mpv->mpv(), &MpvEngine::playbackRestart, [&] { ++restarts; });
                const double from = s.player->engine()->position();
                for (int i = 0; i < 3; ++i) {
                    s.player->seekBy(10);
                    olvobench::waitFor([] { return false; }, 60);
                }
                // The hand-off: the pending target leaves the coalescer.
                olvobench::waitFor([&] { return !s.player->pendingSeekMs().has_value(); }, 2000);
                QElapsedTimer t;
                t.start();
                const int before = restarts;
                const int seen = s.video->framesRendered();
                bool done = false;
                // (The reported position jumps to the target at once; the
                // picture there comes with the engine's restart.)
                done = olvobench::waitFor([&] { return restarts > before; }, 15000);
                if (done && measure == 1) {
                    const int atRestart = s.video->framesRendered();
                    done = olvobench::waitFor([&] { return s.video->framesRendered() > std::max(seen, atRestart); }, 15000)
                           && s.player->engine()->position() >= from + 25;
                }
                if (done && mpv)
                    secs = t.nsecsElapsed() / 1e9;
            }
        }
        if (secs < 0) {
            state.SkipWithError("the seek did not land");
            return;
        }
        state.SetIterationTime(secs);
    }
    if (path == 0)
        playerShell().clear();
    state.SetLabel(path == 1 ? "engine-layer seek +30 to restart"
                             : (measure == 0 ? "player-screen 3x+10 to restart" : "player-screen 3x+10 to drawn frame"));
}
BENCHMARK(BM_CoalescedSeek)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The longest block of the UI loop over 4 s of playback with the bars up
// and the progress timer running; also how many blocks reached 8 ms.
// Arg: 1 bars shown, 0 bars hidden (the same playback without them).
void BM_UiLoopWithBars(benchmark::State& state)
{
    const bool bars = state.range(0) == 1;
    if (!setUp()) {
        state.SkipWithError("fixture film missing (ffmpeg)");
        return;
    }
    double worstMs = 0;
    int over8 = 0;
    for (auto _ : state) {
        playerShell().clear();
        const Screen s = playerScreenOf(pushFilm(QStringLiteral("bars-%1").arg(g_next++), false));
        if (!waitDrawnAt(s, 0.5, 20000)) {
            state.SkipWithError("the film did not play");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double worst = 0;
        int blocks = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double gapMs = (now - last) / 1e6 - 1.0; // beyond the probe's own 1 ms
            last = now;
            worst = std::max(worst, gapMs);
            if (gapMs >= 8)
                ++blocks;
        });
        probe.start(1);
        // The bars stay up: shown again whenever the auto-hide took them.
        QTimer reshow;
        QObject::connect(&reshow, &QTimer::timeout, [&] {
            if (s.player->controlsVisible() != bars)
                s.player->toggleControls();
        });
        if (s.player->controlsVisible() != bars)
            s.player->toggleControls();
        reshow.start(500);
        QEventLoop loop;
        QTimer::singleShot(4000, &loop, &QEventLoop::quit);
        loop.exec();
        reshow.stop();
        probe.stop();
        worstMs = worst;
        over8 = blocks;
        state.SetIterationTime(worst / 1000.0);
    }
    state.counters["blocks_8ms"] = over8;
    state.counters["worst_last_ms"] = worstMs;
    playerShell().clear();
    state.SetLabel(bars ? "longest UI-loop block, bars shown" : "longest UI-loop block, bars hidden");
}
BENCHMARK(BM_UiLoopWithBars)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// What one progress tick costs the UI thread in bindings with the bars up:
// the tick's own notice (slider and time label) beside a whole rebuild of
// the screen's bindings, per notice, over 2,000 of them.
// Arg: 0 the progress notice, 1 a rebuild.
void BM_TickBindings(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture film missing (ffmpeg)");
        return;
    }
    const bool whole = state.range(0) == 1;
    playerShell().clear();
    const Screen s = playerScreenOf(pushFilm(QStringLiteral("tick-%1").arg(g_next++), false));
    if (!waitDrawnAt(s, 0.5, 20000)) {
        state.SkipWithError("the film did not play");
        return;
    }
    s.player->togglePlayPause(); // held on its picture: only the notices change anything
    olvobench::waitFor([] { return false; }, 300);
    for (auto _ : state) {
        if (!s.player->controlsVisible())
            s.player->toggleControls();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 2000; ++i)
            QMetaObject::invokeMethod(s.player, whole ? "viewChanged" : "progressChanged", Qt::DirectConnection);
        state.SetIterationTime(t.nsecsElapsed() / 1e9 / 2000);
    }
    playerShell().clear();
    state.SetLabel(whole ? "one rebuild of every binding" : "one progress tick (slider and time label)");
}
BENCHMARK(BM_TickBindings)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Five audio picks 100 ms apart in the track picker of the multi-track
// film; the writes of the audio memory counted until 1.5 s after the last.
void BM_PicksBurst(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture film missing (ffmpeg)");
        return;
    }
    static const std::optional<TrackMedia> tracks = TrackMedia::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/bench_tracks"));
    if (!tracks) {
        state.SkipWithError("multi-track film missing (ffmpeg)");
        return;
    }
    static const bool routed = [] {
        const QString film = tracks->film;
        g_server->route(QStringLiteral("/movie/b/b/tracks.mkv"),
                        [film](const FixtureRequest&) { return FixtureResponse::file(film, "video/x-matroska"); });
        return true;
    }();
    (void)routed;
    int writes = 0;
    const QMetaObject::Connection counting = QObject::connect(g_prefs, &Prefs::changed, [&](const QString& key) {
        if (key.startsWith(QLatin1String("audio_mem_v1")))
            ++writes;
    });
    double perBurst = 0;
    for (auto _ : state) {
        playerShell().clear();
        Channel c;
        c.id = QStringLiteral("picks-%1").arg(g_next++);
        c.name = QStringLiteral("Bench tracks ") + c.id;
        c.streamUrl = g_server->url(QStringLiteral("/movie/b/b/tracks.mkv")).toString();
        c.type = QStringLiteral("movie");
        c.groupTitle = QStringLiteral("Bench");
        const Screen s = playerScreenOf(PlayerRoute::push(playerShell().nav, c));
        if (!waitDrawnAt(s, 0.2, 20000)
            || !olvobench::waitFor([&] { return s.player->engine() && s.player->engine()->tracks().size() > 2; }, 10000)) {
            state.SkipWithError("the film did not play with its tracks");
            return;
        }
        olvobench::waitFor([] { return false; }, 700); // the memory's own first choice settles
        writes = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 5; ++i) {
            s.player->showTrackPicker();
            s.player->pickTrackRow(i % 2 == 0 ? 1 : 2); // the second and third audio rows in turn
            olvobench::waitFor([] { return false; }, 100);
        }
        olvobench::waitFor([] { return false; }, 1500);
        perBurst = writes;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    QObject::disconnect(counting);
    playerShell().clear();
    state.counters["writes_per_burst"] = perBurst;
    state.SetLabel("five audio picks 100 ms apart");
}
BENCHMARK(BM_PicksBurst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
