// A native VOD controller fed position events (one per 250 ms of playback)
// and a full track set (24 tracks of each kind): how long one event holds
// the UI loop, parsing and every handler behind it; and how long a flush
// (the last write when the viewer leaves) holds it before it returns to the
// loop.

#include "media3/media3_bridge.h"
#include "media3/media3_vod_controller.h"

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "channels/method_channel.h"
#include "support/bench_support.h"
#include "support/native_side.h"
#include "utils/player_timers.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// The fields arrive by value and the three common keys are inserted last, so a caller's map is
// left unchanged and a field of the same name would be replaced.
QVariantMap vodEvent(const QString& type, int oid, QVariantMap fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    fields.insert(QStringLiteral("sessionId"), 1);
    fields.insert(QStringLiteral("openId"), oid);
    return fields;
}

// The video tracks share group 0 and differ by index, while each audio and text track has a group
// of its own: 1 to 24 for audio, 30 to 53 for text, so no two kinds overlap. The selected audio
// track is English; the odd ones are French, the language the benchmark's audio memo asks for.
QVariantMap tracksEvent(int oid, int rev)
{
    QVariantList video;
    QVariantList audio;
    QVariantList text;
    for (int i = 0; i < 24; ++i) {
        video.append(QVariantMap{{QStringLiteral("group"), 0}, {QStringLiteral("index"), i},
                                 {QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080},
                                 {QStringLiteral("frameRate"), 23.976}, {QStringLiteral("mime"), QStringLiteral("video/avc")},
                                 {QStringLiteral("selected"), i == 0}, {QStringLiteral("hwCapable"), true}});
        audio.append(QVariantMap{{QStringLiteral("group"), 1 + i}, {QStringLiteral("index"), 0},
                                 {QStringLiteral("id"), QStringLiteral("1/%1").arg(i)}, {QStringLiteral("selected"), i == 0},
                                 {QStringLiteral("supported"), true}, {QStringLiteral("mime"), QStringLiteral("audio/eac3")},
                                 {QStringLiteral("language"), i % 2 ? QStringLiteral("fr") : QStringLiteral("en")},
                                 {QStringLiteral("label"), QStringLiteral("English Dolby Digital Plus 5.1")},
                                 {QStringLiteral("channels"), 6}, {QStringLiteral("default"), i == 0}});
        text.append(QVariantMap{{QStringLiteral("group"), 30 + i}, {QStringLiteral("index"), 0},
                                {QStringLiteral("id"), QStringLiteral("3/%1").arg(i)}, {QStringLiteral("supported"), true},
                                {QStringLiteral("language"), QStringLiteral("ar")}, {QStringLiteral("label"), QStringLiteral("Arabic")}});
    }
    return vodEvent(QStringLiteral("tracks"), oid,
                    {{QStringLiteral("rev"), rev}, {QStringLiteral("video"), video}, {QStringLiteral("audio"), audio}, {QStringLiteral("text"), text}});
}

using NativeSide = BenchNativeSide;

// Positions kept in memory, answered at once.
class MemoryStore final : public Media3VodStore {
public:
    // Whatever the key, the stored spot is ten minutes into a film of two hours. The timeline,
    // seek and position events below use the same two numbers and have to change with them.
    QCoro::Task<std::optional<qint64>> position(QString) override { co_return std::optional<qint64>(600000); }
    QCoro::Task<std::optional<qint64>> duration(QString) override { co_return std::optional<qint64>(7200000); }
    QCoro::Task<void> savePosition(QString, qint64 positionMs, bool) override
    {
        // Only the newest position is kept; the key and the flag are ignored.
        last = positionMs;
        co_return;
    }
    QCoro::Task<void> saveDuration(QString, qint64) override { co_return; }
    QCoro::Task<void> finish(QString) override { co_return; }
    QCoro::Task<void> recordWatch(Channel) override { co_return; }
    // Read after the flushes for the saved_ms counter; it stays 0 if nothing was ever saved.
    qint64 last = 0;
};

// Works on its own copy, so the samples keep their order. Of 20 samples, 0.5 picks index 10, the
// eleventh smallest; an empty vector gives 0.
double percentile(std::vector<qint64> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(q * double(v.size())))]);
}

// Takes one controller through a whole viewing: open, resume at the stored spot, track sets,
// position events up to the end, then repeated flushes from the middle of the film. Each kind of
// event is timed into its own vector.
void BM_VodControllerPositionsAndTracks(benchmark::State& state)
{
    for (auto _ : state) {
        NativeSide native;
        MethodChannelMedia3Bridge bridge(&native.messenger.appSide(), &PlayerTimers::real());
        // Set before the open, so the first VOD event routed already meets its parser.
        bridge.setVodParser(media3VodEventVariant);
        // Shared with the controller's deps, and kept here as well so the last saved position can
        // be read at the end.
        auto store = std::make_shared<MemoryStore>();
        Media3VodDeps deps;
        deps.bridge = &bridge;
        deps.store = store;
        deps.lowTier = false;
        deps.wedged = [] { return false; };
        deps.markUnavailable = [](const QString&) {};
        // Both preferences report themselves loaded, so the track handling never has to wait for
        // them.
        deps.prefs.audioLoaded = [] { return true; };
        deps.prefs.subtitlesLoaded = [] { return true; };
        // Always answers French, while the track sets mark an English track as selected, so the
        // remembered choice and the current one differ.
        deps.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(AudioMemo{QStringLiteral("fr"), {}}); };
        deps.prefs.audioRemember = [](const std::optional<QString>&, const QString&, const QString&) {};
        deps.prefs.subtitleLanguage = [] { return QStringLiteral("ar"); };
        Media3VodController controller(deps, [](const QString&, bool) { return false; });
        Media3VodRequest request;
        request.channel.id = QStringLiteral("77");
        request.channel.name = QStringLiteral("Night Train (2019)");
        request.channel.type = QStringLiteral("movie");
        request.channel.streamUrl = QStringLiteral("http://127.0.0.1:1/movie/77.mkv");
        olvobench::run(controller.open(request));
        // Read only after the open has finished; every event below is stamped with this id.
        const int oid = controller.snapshot().openId;

        std::vector<qint64> positionNs;
        std::vector<qint64> tracksNs;
        // Times route() alone, since the event map is built by the caller before the clock starts.
        // The target vector is passed in, so the opening events, which go to setupNs and are not
        // reported, stay out of the percentiles.
        const auto timed = [&](const QVariantMap& ev, std::vector<qint64>& into) {
            QElapsedTimer t;
            t.start();
            bridge.route(ev);
            into.push_back(t.nsecsElapsed());
        };
        std::vector<qint64> setupNs;
        timed(vodEvent(QStringLiteral("source"), oid, {{QStringLiteral("acceptRanges"), QStringLiteral("bytes")}, {QStringLiteral("status"), 206}}),
              setupNs);
        timed(vodEvent(QStringLiteral("timeline"), oid, {{QStringLiteral("durationMs"), 7200000}, {QStringLiteral("seekable"), true}}), setupNs);
        timed(vodEvent(QStringLiteral("state"), oid, {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}}),
              setupNs);
        timed(vodEvent(QStringLiteral("firstFrame"), oid), setupNs);
        // The resume seek to the stored spot lands.
        olvobench::run(controller.flush());
        // Reports the seek as done at 600000, the position the store handed out, so the resume
        // ends where it was meant to.
        timed(vodEvent(QStringLiteral("seek"), oid, {{QStringLiteral("phase"), QStringLiteral("done")}, {QStringLiteral("toMs"), 600000}}), setupNs);
        timed(vodEvent(QStringLiteral("state"), oid, {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}}),
              setupNs);
        // The revision rises from 1 to 20, so each set comes as a newer one and not as a repeat.
        for (int i = 0; i < 20; ++i)
            timed(tracksEvent(oid, i + 1), tracksNs);
        // Two hours of playback at one position event per 250 ms.
        for (qint64 pos = 600000; pos < 7200000; pos += 250) {
            // Positions run from 600000 to 7199750 in steps of 250, which makes 26,400 events. The
            // buffer is always reported 30 seconds ahead.
            timed(vodEvent(QStringLiteral("position"), oid,
                           {{QStringLiteral("positionMs"), pos}, {QStringLiteral("durationMs"), 7200000},
                            {QStringLiteral("bufferedMs"), pos + 30000}, {QStringLiteral("state"), QStringLiteral("ready")},
                            {QStringLiteral("seekable"), true}, {QStringLiteral("playWhenReady"), true}}),
                  positionNs);
            // Once per minute of playback, or every 240 events, the event loop gets a turn, so
            // work queued by the handlers does not pile up over the whole run. It happens outside
            // the timed span.
            if (pos % 60000 == 0)
                QCoreApplication::processEvents();
        }
        // The part of a flush that runs before it returns to the loop, away
        // from the end (each one writes the position).
        timed(vodEvent(QStringLiteral("position"), oid,
                       {{QStringLiteral("positionMs"), 3600000}, {QStringLiteral("durationMs"), 7200000},
                        {QStringLiteral("bufferedMs"), 3630000}, {QStringLiteral("state"), QStringLiteral("ready")},
                        {QStringLiteral("seekable"), true}, {QStringLiteral("playWhenReady"), true}}),
              setupNs);
        std::vector<qint64> flushNs;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            // Calling flush() runs its body up to the first point where it has to wait, and that
            // part is what holds the loop. The clock is read before the task is driven any
            // further.
            auto task = controller.flush();
            flushNs.push_back(t.nsecsElapsed());
            // Each task is run to its end before the next flush starts, so no flush is measured
            // with an earlier one still pending. The task can only be moved, not copied.
            olvobench::run(std::move(task));
        }
        state.counters["position_events"] = double(positionNs.size());
        state.counters["position_p50_us"] = percentile(positionNs, 0.5) / 1000.0;
        state.counters["position_p99_us"] = percentile(positionNs, 0.99) / 1000.0;
        // Taking the maximum needs at least one sample, as the end iterator may not be read. The
        // fixed loop counts see to that: 26,400 positions, 20 track sets and 200 flushes.
        state.counters["position_max_us"] = double(*std::max_element(positionNs.begin(), positionNs.end())) / 1000.0;
        state.counters["tracks_p50_us"] = percentile(tracksNs, 0.5) / 1000.0;
        state.counters["tracks_max_us"] = double(*std::max_element(tracksNs.begin(), tracksNs.end())) / 1000.0;
        state.counters["flush_p50_us"] = percentile(flushNs, 0.5) / 1000.0;
        state.counters["flush_max_us"] = double(*std::max_element(flushNs.begin(), flushNs.end())) / 1000.0;
        // Not a timing but a check on the run: it shows which position last reached the store.
        state.counters["saved_ms"] = double(store->last);
        // Run to its end while the bridge the controller points to is still alive.
        olvobench::run(controller.dispose());
    }
}
// One pass holds all the samples the percentiles need; the counters are overwritten on each pass,
// so further ones would only replace them.
BENCHMARK(BM_VodControllerPositionsAndTracks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
