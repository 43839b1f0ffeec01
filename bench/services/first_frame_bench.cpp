// Time from "loadfile" to the first frame (libmpv's playback-restart event)
// over loopback, through our engine layer and through the mpv program with
// the same options, side by side; and the create-to-dispose cycle of one
// engine instance. Streams: the fixture HLS live playlist, and raw MPEG-TS
// paced at its bit rate, joined on a keyframe and in the middle of a GOP.
//
// OLVO_BENCH_EXTRA="key=value;key=value" adds options to every run (for
// trying options one at a time).
#include "support/bench_support.h"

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

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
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

// One first-frame time through our layer, in seconds (negative on failure).
double layerFirstFrame(const QString& url, const Props& props)
{
    MpvEngineOptions o;
    o.vo = "null";
    o.ao = "null";
    auto engine = olvobench::run(MpvEngine::create(o));
    if (!engine)
        return -1;
    for (const auto& [k, v] : props)
        olvobench::run(engine->setProperty(k, v));
    bool first = false, failed = false;
    QObject::connect(engine.get(), &MpvEngine::playbackRestart, [&] { first = true; });
    QObject::connect(engine.get(), &MpvEngine::endFile, [&](MpvEndReason r, const QString&) {
        if (r == MpvEndReason::error)
            failed = true;
    });
    QElapsedTimer t;
    t.start();
    olvobench::run(engine->open(url));
    waitFor([&] { return first || failed; }, 15000);
    const double secs = first ? t.nsecsElapsed() / 1e9 : -1;
    olvobench::run(engine->dispose());
    return secs;
}

// The mpv program's option text for a property (FFmpeg maps keep our
// protocol list, as in the layer).
QString cliOption(const QString& key, const QString& value)
{
    QString v = value;
    if (key == "demuxer-lavf-o" || key == "stream-lavf-o") {
        const auto map = MpvSafety::withProtocolWhitelist(MpvSafety::parseKeyValues(value));
        QStringList parts;
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + "=%" + QString::number(it.value().toUtf8().size()) + "%" + it.value();
        v = parts.join(',');
    }
    return "--" + key + "=" + v;
}

// One first-frame time through the mpv program, driven over its IPC socket.
double programFirstFrame(const QString& url, const Props& props)
{
    QTemporaryDir dir;
    const QString sock = dir.filePath("mpv.sock");
    QStringList args = {"--no-config", "--idle=yes", "--vo=null", "--ao=null", "--terminal=no",
                        "--ytdl=no", "--load-scripts=no", "--input-ipc-server=" + sock,
                        "--tls-verify=yes", "--user-agent=" + MpvEngineOptions::defaultUserAgent(),
                        "--demuxer-max-bytes=25165824", "--demuxer-max-back-bytes=25165824",
                        cliOption("demuxer-lavf-o", ""), cliOption("stream-lavf-o", "")};
    for (const auto& [k, v] : props)
        args << cliOption(k, v);
    QProcess mpv;
    mpv.start("mpv", args);
    if (!mpv.waitForStarted(5000))
        return -1;
    QLocalSocket s;
    QElapsedTimer connectWait;
    connectWait.start();
    while (s.state() != QLocalSocket::ConnectedState && connectWait.elapsed() < 5000) {
        s.connectToServer(sock);
        if (!s.waitForConnected(100))
            QThread::msleep(20);
    }
    if (s.state() != QLocalSocket::ConnectedState) {
        mpv.kill();
        mpv.waitForFinished();
        return -1;
    }
    const QByteArray cmd = QJsonDocument(QJsonObject{{"command", QJsonArray{"loadfile", url}}}).toJson(QJsonDocument::Compact) + "\n";
    QElapsedTimer t;
    t.start();
    s.write(cmd);
    s.flush();
    bool first = false, failed = false;
    QByteArray buf;
    while (!first && !failed && t.elapsed() < 15000) {
        if (!s.waitForReadyRead(50))
            continue;
        buf += s.readAll();
        int nl;
        while ((nl = buf.indexOf('\n')) >= 0) {
            const QJsonObject ev = QJsonDocument::fromJson(buf.left(nl)).object();
            buf.remove(0, nl + 1);
            const QString name = ev.value("event").toString();
            if (name == "playback-restart")
                first = true;
            else if (name == "end-file" && ev.value("reason").toString() == "error")
                failed = true;
        }
    }
    const double secs = first ? t.nsecsElapsed() / 1e9 : -1;
    s.write("{\"command\":[\"quit\"]}\n");
    s.flush();
    if (!mpv.waitForFinished(3000)) {
        mpv.kill();
        mpv.waitForFinished();
    }
    return secs;
}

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
        const double secs = program ? programFirstFrame(url, props) : layerFirstFrame(url, props);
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
