// A film played on the native engine and then handed to the standard
// player: the position the native side reached reaches the standard
// player through the real storage service, written by the native side's
// last flush before it lets go.
#include "media3/media3_vod_controller.h"
#include "screens/player_screen.h"

#include "channels/binary_messenger.h"
#include "fake_player_engine.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"

#include "support/fake_media3_engine.h"
#include "support/fake_media3_vod.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

// Plays a film on a scripted native engine, closes it, then opens the same film in the standard
// player and checks the offset its engine is started at. Scripted events reach the native
// controller over the in-process messenger, the controller saves through the StorageService, and
// the standard player looks up the same id there. One virtual clock serves both halves. Flush,
// dispose and the standard player's start have to follow in that order.
class FreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

// Both arguments are copied into the coroutine frame: the shared flag outlives a caller that lets
// go of it, while the raw controller pointer has to stay valid until the flag turns true.
QCoro::Task<void> leaveNative(Media3VodController* native, std::shared_ptr<bool> done)
{
    auto flush = native->flush();
    co_await flush;
    auto dispose = native->dispose();
    co_await dispose;
    *done = true;
}

const QString kId = QStringLiteral("m7");
const QString kUrl = QStringLiteral("http://h.test/movie/u/p/m7.mkv");

} // namespace

TEST(NativeVodHandover, TheStandardPlayerResumesWhereTheNativeEngineLeftOff)
{
    VirtualTime vt{1'900'000'000'000LL};
    FreeLock lock;
    PlayerEngineGate::install(&lock, &vt);
    Clock::install(&vt);
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    prefs.setCoalesceWrites(false);
    auto storage = std::make_unique<StorageService>(&prefs);
    // Installed as a bare pointer and still owned by this test. The standard player's deps further
    // down carry no storage, so this instance is what the two players share.
    StorageService::installInstance(storage.get());
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    guard.init();

    // The native side: a scripted engine, the real storage behind the store.
    InProcessMessenger messenger;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    MethodChannelMedia3Bridge bridge(&messenger.appSide(), &vt);
    bridge.setVodParser(media3VodEventVariant);
    settleNow(vt);
    Media3VodDeps deps;
    deps.bridge = &bridge;
    deps.clock = &vt;
    deps.timers = &vt;
    deps.store = std::make_shared<StorageMedia3VodStore>(storage.get());
    deps.lowTier = false;
    deps.wedged = [] { return false; };
    deps.markUnavailable = [](const QString&) {};
    deps.prefs.audioLoaded = [] { return true; };
    deps.prefs.subtitlesLoaded = [] { return true; };
    deps.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(); };
    deps.prefs.audioRemember = [](const std::optional<QString>&, const QString&, const QString&) {};
    deps.prefs.subtitleLanguage = [] { return QString(); };
    auto native = std::make_unique<Media3VodController>(deps, [](const QString&, bool) { return true; });

    Media3VodRequest request;
    request.channel.id = kId;
    request.channel.name = QStringLiteral("Film");
    request.channel.streamUrl = kUrl;
    request.channel.type = QStringLiteral("movie");
    request.channel.groupTitle = QStringLiteral("General");
    native->open(request);
    ASSERT_TRUE(settle(vt, [&] { return !engine.callsOf(QStringLiteral("open")).isEmpty(); }));
    settleNow(vt);
    const int sid = native->sessionId().value_or(-1);
    const int oid = native->snapshot().openId;
    // Each event is settled before the next goes out, so the controller handles them one by one
    // and in order.
    const auto push = [&](const QVariantMap& m) {
        engine.emitEvent(m);
        settleNow(vt);
    };
    push(vod::source(sid, oid, QStringLiteral("bytes"), 206));
    push(vod::timeline(sid, oid, 2 * 3600000));
    push(FakeMedia3Engine::event(QStringLiteral("state"), sid, oid, {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}}));
    push(FakeMedia3Engine::event(QStringLiteral("firstFrame"), sid, oid, {{QStringLiteral("sinceOpenMs"), 300}}));
    // Two minutes of playback, one position event every 250 ms; the last
    // periodic save lands before 120 s.
    for (qint64 pos = 1000; pos <= 119000; pos += 250) {
        // Clock and position advance by the same 250 ms, which is playback at normal speed.
        vt.advance(250);
        push(vod::position(sid, oid, pos, 2 * 3600000));
    }
    // The last event jumps 1,000 ms ahead in 250 ms of clock time, so 120,000 ms is reported while
    // the stored position is still behind it.
    vt.advance(250);
    push(vod::position(sid, oid, 120000, 2 * 3600000));
    ASSERT_EQ(native->snapshot().phase, Media3Phase::playing);
    const auto periodic = storage->getVodPosition(kId);
    ASSERT_TRUE(periodic.has_value());
    // Without this gap the check after the flush would prove nothing, since a periodic save could
    // have stored 120,000 already.
    EXPECT_LT(*periodic, 120000);

    // The screen leaves: the flush is awaited before the title moves on.
    auto left = std::make_shared<bool>(false);
    // The returned task is dropped, but a QCoro coroutine starts at once and runs on without it;
    // the shared flag tells when it is through.
    leaveNative(native.get(), left);
    ASSERT_TRUE(settle(vt, [&] { return *left; }));
    EXPECT_EQ(storage->getVodPosition(kId), 120000);
    EXPECT_EQ(storage->getVodDuration(kId), 2 * 3600000);
    EXPECT_EQ(engine.callsOf(QStringLiteral("dispose")).size(), 1);
    native.reset();

    // The standard player on the same film starts at 120 s.
    std::vector<std::shared_ptr<FakePlayerEngine>> engines;
    PlayerController::Deps d;
    d.createEngine = [&engines, &vt](PlayerEngineConfig) -> QCoro::Task<std::shared_ptr<PlayerEngine>> {
        // Captures live in the closure and not in the coroutine frame, so the two addresses are
        // copied into locals the frame holds itself.
        auto* list = &engines;
        auto* clock = &vt;
        auto e = std::make_shared<FakePlayerEngine>();
        e->clock = clock;
        list->push_back(e);
        co_return e;
    };
    d.timers = &vt;
    d.clock = &vt;
    d.guard = &guard;
    d.qualityPref = [] { return QStringLiteral("auto"); };
    d.hlsBitrateFor = [](const QString&) { return QStringLiteral("max"); };
    d.closeApp = [] {};
    d.log = [](const QString&) {};
    d.notice = [](const QString&) {};
    auto ctl = std::make_unique<PlayerController>();
    ctl->setDeps(d);
    ctl->setArgs(kUrl, QStringLiteral("Film"), QStringLiteral("movie"), {}, {}, kId, {}, QStringLiteral("General"));
    ctl->start();
    ASSERT_TRUE(waitUntil([&] { return !engines.empty() && !engines.back()->starts.empty(); }));
    // Storage counts in milliseconds and the engine starts in seconds: 120,000 becomes 120.0.
    EXPECT_EQ(engines.back()->starts.front(), 120.0);

    // The controller goes first; timers still due within the next minute then run while storage,
    // gate and clock are installed.
    ctl.reset();
    vt.advance(60000);
    // The three globals point at locals of this test, so they are cleared before those go out of
    // scope.
    StorageService::installInstance(nullptr);
    PlayerEngineGate::install(nullptr, nullptr);
    Clock::install(nullptr);
}
