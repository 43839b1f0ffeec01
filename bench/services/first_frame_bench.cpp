// Time from "loadfile" to the first frame (libmpv's playback-restart event)
// over loopback, through our engine layer and through the mpv program with
// the same options, side by side; and the create-to-dispose cycle of one
// engine instance. Streams: the fixture HLS live playlist, and raw MPEG-TS
// paced at its bit rate, joined on a keyframe and in the middle of a GOP.
//
// OLVO_BENCH_EXTRA="key=value;key=value" adds options to every run (for
// trying options one at a time).
#include "support/bench_support.h"
#include "support/mpv_peer.h"

#include "services/mpv_engine.h"
#include "services/mpv_safety.h"
#include "services/mpv_tuning.h"

#include "fixture/fixture_server.h"
#include "fixture/media_streams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

FixtureServer* g_server = nullptr;
std::optional<MediaFixtures> g_media;

bool setUp()
{
    if (g_server)
        return g_media.has_value();
    g_media = MediaFixtures::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/engine"));
    g_server = new FixtureServer;
    g_server->startInThread();
    if (g_media)
        installMediaRoutes(*g_server, *g_media);
    return g_media.has_value();
}

using Props = MpvTuning::PropertyList;

// The option sets compared: the engine's defaults, and ours.
Props optionSet(bool chosen)
{
    Props p;
    if (chosen)
        p = MpvTuning::streamProperties(true, false, QStringLiteral("max")) + MpvTuning::firstFrameProperties();
    const QString extra = qEnvironmentVariable("OLVO_BENCH_EXTRA");
    for (const QString& kv : extra.split(u';', Qt::SkipEmptyParts)) {
        const int eq = kv.indexOf(u'=');
        if (eq > 0)
            p.append({kv.left(eq), kv.mid(eq + 1)});
    }
    return p;
}

QString streamUrl(int stream)
{
    switch (stream) {
    case 0: return g_server->url("/media/live/index.m3u8").toString();
    case 1: return g_server->url("/media/raw.ts?join=key").toString();
    default: return g_server->url("/media/raw.ts?join=mid").toString();
    }
}

const char* streamName(int stream) { return stream == 0 ? "hls_live" : stream == 1 ? "ts_paced_keyframe" : "ts_paced_mid_gop"; }

// Args: stream (0 HLS, 1 TS keyframe, 2 TS mid-GOP), options (0 defaults, 1 ours), path (0 layer, 1 program).
void BM_FirstFrame(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("fixture media missing (ffmpeg)");
        return;
    }
    const int stream = int(state.range(0));
    const bool chosen = state.range(1) == 1;
    const bool program = state.range(2) == 1;
    if (program && QStandardPaths::findExecutable("mpv").isEmpty()) {
        state.SkipWithError("the mpv program is not installed");
        return;
    }
    const Props props = optionSet(chosen);
    const QString url = streamUrl(stream);
    for (auto _ : state) {
        const double secs = program ? olvobench::mpvProgramFirstFrame(url, props) : olvobench::layerFirstFrame(url, props);
        if (secs < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(secs);
    }
    state.SetLabel(QStringLiteral("%1 %2 %3")
                       .arg(streamName(stream), chosen ? "our-options" : "mpv-defaults", program ? "mpv-program" : "engine-layer")
                       .toStdString());
}
BENCHMARK(BM_FirstFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One engine instance created, initialised and disposed.
void BM_EngineCreateDispose(benchmark::State& state)
{
    for (auto _ : state) {
        MpvEngineOptions o;
        o.vo = "null";
        o.ao = "null";
        auto engine = olvobench::run(MpvEngine::create(o));
        olvobench::run(engine->dispose());
    }
}
BENCHMARK(BM_EngineCreateDispose)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
