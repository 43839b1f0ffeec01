// Reading native live events, and a live controller fed 1,000 events a
// second through the event channel: how long one event holds the UI loop.

#include "media3/media3_bridge.h"
#include "media3/media3_events.h"
#include "media3/media3_live_controller.h"

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "channels/method_channel.h"
#include "support/bench_support.h"
#include "support/native_side.h"
#include "utils/clock.h"
#include "utils/player_timers.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// CPU time of this thread: what an event costs without the time the
// thread was preempted on a loaded machine.
qint64 threadCpuNs()
{
    // Widened to 64 bits before the multiplication, so the seconds cannot overflow: 2 s and 5 ns
    // give 2000000005.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Builds 8 video and 16 audio tracks, the 24 that BM_ParseTracks24 is named for. In each list only
// the first track is marked selected.
QVariantMap tracksEvent(int sessionId, int openId)
{
    QVariantList video;
    QVariantList audio;
    for (int i = 0; i < 8; ++i) {
        // Each step lowers size and bitrate together and keeps the 16:9 shape: the last track, i =
        // 7, is 800 by 450 at 2500000.
        video.append(QVariantMap{{QStringLiteral("width"), 1920 - i * 160}, {QStringLiteral("height"), 1080 - i * 90},
                                 {QStringLiteral("frameRate"), 25.0}, {QStringLiteral("mime"), QStringLiteral("video/avc")},
                                 {QStringLiteral("selected"), i == 0}, {QStringLiteral("bitrate"), 6000000 - i * 500000},
                                 {QStringLiteral("codecs"), QStringLiteral("avc1.640028")}, {QStringLiteral("supported"), true}});
    }
    for (int i = 0; i < 16; ++i) {
        audio.append(QVariantMap{{QStringLiteral("selected"), i == 0}, {QStringLiteral("supported"), true},
                                 {QStringLiteral("language"), QStringLiteral("en")}, {QStringLiteral("channels"), 2},
                                 {QStringLiteral("sampleRate"), 48000}, {QStringLiteral("bitrate"), 128000},
                                 {QStringLiteral("mime"), QStringLiteral("audio/mp4a-latm")}, {QStringLiteral("codecs"), QStringLiteral("mp4a.40.2")}});
    }
    return QVariantMap{{QStringLiteral("type"), QStringLiteral("tracks")}, {QStringLiteral("sessionId"), sessionId},
                       {QStringLiteral("openId"), openId}, {QStringLiteral("video"), video}, {QStringLiteral("audio"), audio}};
}

// The running totals are derived from t, so they grow from one event to the next as long as t
// does: t = 123456 gives droppedTotal 123 and renderedTotal 3086, one frame per 40 ms.
QVariantMap statsEvent(int sessionId, int openId, qint64 t)
{
    return QVariantMap{{QStringLiteral("type"), QStringLiteral("stats")}, {QStringLiteral("sessionId"), sessionId},
                       {QStringLiteral("openId"), openId}, {QStringLiteral("positionMs"), t}, {QStringLiteral("bufferedAheadMs"), 4000},
                       {QStringLiteral("droppedTotal"), t / 1000}, {QStringLiteral("bandwidthBps"), 8000000},
                       {QStringLiteral("javaHeapMb"), 40}, {QStringLiteral("nativeHeapMb"), 90}, {QStringLiteral("tMs"), t},
                       {QStringLiteral("renderedTotal"), t / 40}, {QStringLiteral("droppedToKeyframe"), 0},
                       {QStringLiteral("maxConsecDropped"), 1}, {QStringLiteral("decoderInits"), 1}, {QStringLiteral("rebuffers"), 0},
                       {QStringLiteral("rebufferMs"), 0}, {QStringLiteral("state"), QStringLiteral("ready")},
                       {QStringLiteral("skippedTotal"), 0}, {QStringLiteral("speed"), 1.0}, {QStringLiteral("durationMs"), -1}};
}

void BM_ParseTracks24(benchmark::State& state)
{
    // Built once and already held as a QVariant, so the loop times the parser and not the making
    // of the map.
    const QVariant raw = tracksEvent(1, 1);
    for (auto _ : state) {
        auto e = parseMedia3Event(raw);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseTracks24)->Unit(benchmark::kMicrosecond);

void BM_ParseStats(benchmark::State& state)
{
    const QVariant raw = statsEvent(1, 1, 123456);
    for (auto _ : state) {
        auto e = parseMedia3Event(raw);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseStats)->Unit(benchmark::kMicrosecond);

using NativeSide = BenchNativeSide;

// Opens one controller and loads it twice with the same mix: first through the channel with the
// event loop running, which shows how late the loop gets, then straight into the bridge, which
// shows the cost of single events.
void BM_ControllerAtAThousandEventsASecond(benchmark::State& state)
{
    for (auto _ : state) {
        NativeSide native;
        // The bridge keeps using the native side, and the controller the bridge, so they are
        // declared in this order and destroyed in the reverse one.
        MethodChannelMedia3Bridge bridge(&native.messenger.appSide(), &PlayerTimers::real());
        Media3LiveDeps deps;
        deps.bridge = &bridge;
        deps.lowTier = false;
        deps.wedged = [] { return false; };
        deps.markUnavailable = [](const QString&) {};
        Media3LiveController controller(deps, [](const QString&, bool) { return false; });
        Media3Request request;
        request.channel.id = QStringLiteral("1");
        request.channel.streamUrl = QStringLiteral("http://127.0.0.1:1/live/1.ts");
        // Run to its end before the snapshot below is read, because every event sent later carries
        // the openId found there.
        olvobench::run(controller.open(request));

        // The longest time one event held the loop: parsing and every
        // handler behind it, timed per event.
        qint64 longestNs = 0;
        // Kept beside the wall time: a long wall time with a short CPU time means the thread was
        // waiting or preempted, not busy with the event.
        qint64 longestCpuNs = 0;
        qint64 events = 0;
        std::vector<qint64> perEventNs;
        std::vector<qint64> gapsNs;
        const int oid = controller.snapshot().openId;
        // Calls route() directly, so the measured span holds the parsing and whatever handlers run
        // before route() returns; work they leave for the event loop is not in it.
        const auto emitOne = [&](const QVariantMap& ev) {
            QElapsedTimer t;
            t.start();
            const qint64 cpu0 = threadCpuNs();
            bridge.route(ev);
            longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpu0);
            const qint64 ns = t.nsecsElapsed();
            longestNs = std::max(longestNs, ns);
            perEventNs.push_back(ns);
            ++events;
        };
        // This event and the first frame go before the load, so the controller is told of a
        // playing stream first. Both pass through emitOne and count in its figures.
        emitOne(QVariantMap{{QStringLiteral("type"), QStringLiteral("state")}, {QStringLiteral("sessionId"), 1},
                            {QStringLiteral("openId"), oid}, {QStringLiteral("state"), QStringLiteral("ready")},
                            {QStringLiteral("isPlaying"), true}});
        emitOne(QVariantMap{{QStringLiteral("type"), QStringLiteral("firstFrame")}, {QStringLiteral("sessionId"), 1},
                            {QStringLiteral("openId"), oid}});
        // Through the channel at 1 ms intervals for 2 s: the event loop's
        // largest gap between two ticks of a 1 ms heartbeat.
        qint64 t = 0;
        QTimer feeder;
        feeder.setTimerType(Qt::PreciseTimer);
        // Every 50th event is a full track set and the others are stats. The stats time is t *
        // 1000, so each event moves the reported position on by one second although only about 1
        // ms has passed.
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            t += 1;
            native.sink->success(t % 50 == 0 ? tracksEvent(1, oid) : statsEvent(1, oid, t * 1000));
        });
        qint64 maxGapNs = 0;
        QElapsedTimer gap;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            // The first tick has no earlier one to measure from and only starts the clock, so n
            // ticks give n - 1 gaps. An undisturbed loop shows gaps near 1 ms; anything above that
            // is time the loop was held or late.
            if (gap.isValid()) {
                maxGapNs = std::max(maxGapNs, gap.nsecsElapsed());
                gapsNs.push_back(gap.nsecsElapsed());
            }
            gap.start();
        });
        feeder.start(1);
        heartbeat.start(1);
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        // Both timers are stopped before the direct pass, so t is advanced by that pass alone from
        // here on, and no event loop run later feeds further events in.
        feeder.stop();
        heartbeat.stop();
        // The same mix routed straight into the bridge, each event timed.
        for (int i = 0; i < 2000; ++i) {
            // t carries on from the channel pass, so the positions keep rising and the one in 50
            // mix is kept.
            t += 1;
            emitOne(t % 50 == 0 ? tracksEvent(1, oid) : statsEvent(1, oid, t * 1000));
        }
        // Counts only what went through emitOne: the two opening events and the 2000 direct ones,
        // 2002 in all.
        state.counters["events"] = double(events);
        // t has counted both passes, so taking off the 2000 direct events leaves those the feeder
        // sent: a final t of 3900 means 1900. Fewer than 2000 shows that timer ticks were missed.
        state.counters["channel_events"] = double(t - 2000);
        state.counters["longest_event_us"] = double(longestNs) / 1000.0;
        state.counters["longest_event_cpu_us"] = double(longestCpuNs) / 1000.0;
        state.counters["loop_max_gap_ms"] = double(maxGapNs) / 1e6;
        // Takes the samples by value, so sorting leaves the caller's order alone. With 2002
        // samples, 0.99 picks index 1981 and 0.5 index 1001; the cap at size - 1 keeps q = 1
        // inside the vector. No samples, as when the heartbeat ticked less than twice, gives 0.
        const auto pct = [](std::vector<qint64> v, double q) {
            if (v.empty())
                return 0.0;
            std::sort(v.begin(), v.end());
            return double(v[std::min(v.size() - 1, size_t(q * double(v.size())))]);
        };
        state.counters["event_p99_us"] = pct(perEventNs, 0.99) / 1000.0;
        state.counters["event_p50_us"] = pct(perEventNs, 0.5) / 1000.0;
        state.counters["loop_gap_p99_ms"] = pct(gapsNs, 0.99) / 1e6;
        // Finished while the bridge and the native side still exist, as the controller holds a
        // plain pointer to the bridge.
        olvobench::run(controller.dispose());
    }
}
// A single pass already lasts over two seconds, and the counters are assigned, not summed, so with
// more passes only the last would be reported.
BENCHMARK(BM_ControllerAtAThousandEventsASecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
