// Tracks of a playing film on real libmpv (no picture, no sound) over
// loopback: an audio or subtitle switch from the property set to the engine
// listing the new track as selected, beside the same switch through the
// engine layer alone. Then the audio memory: a burst of picks within its
// 600 ms window ends in one stored write.
#include "support/bench_support.h"

#include "screens/mpv_player_engine.h"
#include "services/audio_prefs.h"
#include "services/mpv_engine.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/audio_memory_policy.h"
#include "services/audio_title_key.h"

#include "fixture/fixture_server.h"
#include "fixture/track_media.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Both outlive a single benchmark: the first setUp() fills them and later calls reuse them.
FixtureServer* g_server = nullptr;
std::optional<TrackMedia> g_media;

bool setUp()
{
    // The server pointer also marks the set-up as done. A later call only reports whether there is
    // media, so a failed attempt is not repeated.
    if (g_server)
        return g_media.has_value();
    MpvEngine::prepareProcess();
    g_media = TrackMedia::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/tracks"));
    g_server = new FixtureServer;
    g_server->startInThread();
    if (g_media)
        installTrackMediaRoutes(*g_server, *g_media);
    return g_media.has_value();
}

// Polls on the calling thread. The condition is tested first, so one that already holds returns at
// once, and events are processed between tests so that signals can change it. False means that
// more than `ms` went by.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Empty when no track of the type is selected, which equals none of the ids waited for.
QString selectedOf(const PlayerEngine& e, const QString& type)
{
    for (const EngineTrack& t : e.tracks())
        if (t.type == type && t.selected)
            return t.id;
    return {};
}

// Switches between two tracks of `type` ("aid": audio 1 and 2, "sid": text
// 1 and 3) and times each until the engine lists it as selected.
void BM_TrackSwitch(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("no track media (ffmpeg)");
        return;
    }
    const bool audio = state.range(0) == 0;
    const QString property = audio ? QStringLiteral("aid") : QStringLiteral("sid");
    const QString type = audio ? QStringLiteral("audio") : QStringLiteral("sub");
    const QString ids[2] = {QStringLiteral("1"), audio ? QStringLiteral("2") : QStringLiteral("3")};
    PlayerEngineConfig cfg;
    std::shared_ptr<PlayerEngine> engine = olvobench::run(MpvPlayerEngine::createWith(cfg, "null", "null"));
    if (!engine) {
        state.SkipWithError("no engine");
        return;
    }
    // open() answers with an error text, empty on success. Playback is waited for separately, so
    // that loading the film does not count towards the first switch.
    const QString error = olvobench::run(engine->open(g_server->url(QStringLiteral("/media/tracks/film.mkv")).toString(), {}, std::nullopt));
    if (!error.isEmpty() || !waitFor([&] { return engine->playing(); }, 20000)) {
        state.SkipWithError("the film did not play");
        olvobench::run(engine->dispose());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // The increment comes first, so the order is ids[1], ids[0], ids[1] and so on. Each pass
        // after the first thus asks for the track not selected now; asking for the same one again
        // would meet the condition at once and time nothing.
        const QString id = ids[++n % 2];
        QElapsedTimer t;
        t.start();
        olvobench::run(engine->setProperty(property, id));
        if (!waitFor([&] { return selectedOf(*engine, type) == id; }, 5000)) {
            state.SkipWithError("the switch never showed");
            // Leaves the loop and not the function, so the engine is still disposed of below.
            break;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    olvobench::run(engine->dispose());
}
BENCHMARK(BM_TrackSwitch)->Arg(0)->Arg(1)->ArgNames({"sub"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The peer: the same switch through libmpv's own property layer, timed to
// its "track-list" reporting the selection.
void BM_TrackSwitchEngineLayer(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("no track media (ffmpeg)");
        return;
    }
    MpvEngineOptions o;
    o.vo = QStringLiteral("null");
    o.ao = QStringLiteral("null");
    std::unique_ptr<MpvEngine> mpv = olvobench::run(MpvEngine::create(o));
    if (!mpv) {
        state.SkipWithError("no engine");
        return;
    }
    // Kept current by the handler below, so the wait in the loop only compares two strings.
    QString selected;
    bool playing = false;
    mpv->observe(QStringLiteral("track-list"));
    QObject::connect(mpv.get(), &MpvEngine::propertyChanged, [&](const QString& name, const QVariant& v) {
        if (name != QLatin1String("track-list"))
            return;
        // Each report replaces the last one. Without clearing, an old id would linger after a list
        // with no selected audio track.
        selected.clear();
        for (const EngineTrack& t : MpvPlayerEngine::tracksFrom(v))
            if (t.type == QLatin1String("audio") && t.selected)
                selected = t.id;
    });
    // Not set back later, as only the start of the film is waited for.
    QObject::connect(mpv.get(), &MpvEngine::playbackRestart, [&] { playing = true; });
    olvobench::run(mpv->open(g_server->url(QStringLiteral("/media/tracks/film.mkv")).toString(), {}, std::nullopt));
    if (!waitFor([&] { return playing; }, 20000)) {
        state.SkipWithError("the film did not play");
        olvobench::run(mpv->dispose());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // Begins with "2" and alternates, the same order as the audio case of BM_TrackSwitch, so
        // the two figures can be compared.
        const QString id = ++n % 2 ? QStringLiteral("2") : QStringLiteral("1");
        QElapsedTimer t;
        t.start();
        olvobench::run(mpv->setProperty(QStringLiteral("aid"), id));
        if (!waitFor([&] { return selected == id; }, 5000)) {
            state.SkipWithError("the switch never showed");
            break;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    olvobench::run(mpv->dispose());
}
BENCHMARK(BM_TrackSwitchEngineLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A burst of picks inside the memory's window: one stored write at its end.
void BM_PickBurstWrites(benchmark::State& state)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    prefs.setCoalesceWrites(false);
    StorageService storage(&prefs);
    std::function<void()> pending;
    AudioPrefs::reset();
    // Stands in for a timer: the delay is ignored and the callback kept in `pending`, so the
    // window ends when the loop below calls it and no real time has to pass. The function handed
    // back cancels by emptying `pending`.
    AudioPrefs::install(&storage, [&pending](int, std::function<void()> fire) {
        pending = std::move(fire);
        return std::function<void()>([&pending] { pending = {}; });
    });
    AudioPrefs::ensureLoaded();
    const int picks = int(state.range(0));
    // Writes are counted by comparing the stored text before and after, so a burst can add 0, 1 or
    // 2: one for a change during the picks and one for a change when the window ends.
    int bursts = 0, writes = 0;
    for (auto _ : state) {
        const QString before = storage.getAudioMem().value_or(QString());
        // Titles do not repeat across bursts: with 8 picks, burst 0 uses films 0 to 7 and burst 2
        // films 16 to 23. Repeated picks could leave the stored text as it was, and a write would
        // go uncounted.
        for (int i = 0; i < picks; ++i)
            AudioPrefs::remember(AudioTitleKey::of(QStringLiteral("Film %1 (2001)").arg(bursts * picks + i), QStringLiteral("movie")),
                                 i % 2 ? QStringLiteral("fr") : QStringLiteral("en"), {});
        writes += storage.getAudioMem().value_or(QString()) != before; // none yet inside the window
        // Taken out before it is called, so that a cancel or a new schedule made while it runs
        // touches `pending` and not the running callback. The explicit reset is needed because a
        // moved-from std::function has an unspecified value.
        auto fire = std::move(pending);
        pending = {};
        const QString held = storage.getAudioMem().value_or(QString());
        // Nothing may have been scheduled, and calling an empty std::function throws.
        if (fire)
            fire();
        writes += storage.getAudioMem().value_or(QString()) != held;
        ++bursts;
    }
    // One stored write per burst gives 1.0; the lower bound of 1 avoids dividing by zero when no
    // burst ran.
    state.counters["writes_per_burst"] = double(writes) / double(std::max(1, bursts));
    // `storage` and `pending` are locals that the installed memory refers to, so it is detached
    // from them before they go out of scope.
    AudioPrefs::reset();
    AudioPrefs::install(nullptr);
}
// No manual time here: the figure covers the whole pass, the reads of the stored text included.
BENCHMARK(BM_PickBurstWrites)->Arg(8)->ArgNames({"picks"})->Unit(benchmark::kMicrosecond);

} // namespace
