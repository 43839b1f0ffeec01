// The native film screen's own logic against the scripted native side: the
// back rule and its debounce, the ways the screen closes and what each waits
// for, the parental relock, a route above the screen, and the teardown.
#include "screens/media3_vod_screen.h"

#include "channels/binary_messenger.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"

#include "support/fake_media3_engine.h"
#include "support/fake_media3_vod.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

constexpr qint64 kHour = 3600000;
const QString kFilm = QStringLiteral("http://panel.example/movie/u/p/77.mkv");

class FreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

// The screen's route in a stack the test arranges.
struct FakeRoute final : Media3ScreenRoute {
    bool present = true;
    bool current = true;
    bool active = true;
    std::optional<Media3ExitResult> popped;
    int removed = 0;
    int poppedAbove = 0;
    std::function<void()> onPop;

    bool exists() const override { return present; }
    bool isCurrent() const override { return current; }
    bool isActive() const override { return active; }
    void popWith(const Media3ExitResult& result) override
    {
        popped = result;
        current = active = false;
        if (onPop)
            onPop();
    }
    void removeWithoutResult() override
    {
        ++removed;
        current = active = false;
    }
    void popAbove() override
    {
        ++poppedAbove;
        current = true;
    }
};

struct Rig {
    struct Options {
        bool lockedDown = false;
        QString group = QStringLiteral("General");
        std::optional<qint64> storedMs = std::nullopt;
    };

    VirtualTime vt{1'900'000'000'000LL};
    FreeLock lock;
    InProcessMessenger messenger;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    std::shared_ptr<vod::MemoryVodStore> store = std::make_shared<vod::MemoryVodStore>();
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    FakeRoute route;
    bool scrubbing = false;
    int scrubCancels = 0;
    Media3VodController* c = nullptr;
    std::unique_ptr<Media3VodScreen> screen;

    Rig() : Rig(Options{}) {}
    explicit Rig(Options o)
    {
        PlayerEngineGate::install(&lock, &vt);
        prefs.setCoalesceWrites(false);
        parental.setPin(QStringLiteral("4321"));
        parental.setLockedGroups({QStringLiteral("Night")});
        guard.init();
        guard.markUnlocked();
        if (o.storedMs) {
            store->positions.insert(QStringLiteral("77"), *o.storedMs);
            store->durations.insert(QStringLiteral("77"), 2 * kHour);
        }
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        bridge->setVodParser(media3VodEventVariant);
        settleNow(vt);

        Media3VodScreenInputs in;
        in.channel.id = QStringLiteral("77");
        in.channel.name = QStringLiteral("Film");
        in.channel.streamUrl = kFilm;
        in.channel.type = QStringLiteral("movie");
        in.channel.groupTitle = o.group;
        in.lockedDown = o.lockedDown;
        in.allowStandard = !o.lockedDown;
        in.fallbackEnabled = !o.lockedDown;

        Media3VodScreenDeps deps;
        deps.makeController = [this](Media3VodController::FallbackGate gate) {
            Media3VodDeps d;
            d.bridge = bridge.get();
            d.clock = &vt;
            d.timers = &vt;
            d.store = store;
            d.wedged = [] { return false; };
            d.markUnavailable = [](const QString&) {};
            d.prefs.audioLoaded = [] { return true; };
            d.prefs.subtitlesLoaded = [] { return true; };
            d.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(); };
            d.prefs.audioRemember = [](const std::optional<QString>&, const QString&, const QString&) {};
            d.prefs.subtitleLanguage = [] { return QString(); };
            auto made = std::make_shared<Media3VodController>(d, std::move(gate));
            c = made.get();
            return made;
        };
        deps.timers = &vt;
        deps.guard = &guard;
        deps.route = &route;
        deps.engineWedged = [] { return false; };
        deps.scrubRunning = [this] { return scrubbing; };
        deps.cancelScrub = [this] {
            scrubbing = false;
            ++scrubCancels;
        };
        screen = std::make_unique<Media3VodScreen>(in, deps);
    }
    ~Rig()
    {
        store->release();
        screen.reset();
        settle([] { return PlayerEngineGate::pendingDisposals() == 0; }, 20000);
        PlayerEngineGate::install(nullptr, nullptr);
    }

    const Media3VodSnapshot& snap() const { return c->snapshot(); }
    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    void now() { settleNow(vt); }
    int calls(const QString& m) const { return int(engine.callsOf(m).size()); }
    bool opened(int opens = 1) { return settle([&] { return calls(QStringLiteral("open")) >= opens; }) && (now(), true); }
    int sid() const { return c->sessionId().value_or(-1); }
    int oid() const { return snap().openId; }
    void push(const QVariantMap& m)
    {
        engine.emitEvent(m);
        now();
    }
    void send(const QString& type, const QVariantMap& fields = {})
    {
        push(FakeMedia3Engine::event(type, sid(), oid(), fields));
    }
    void state(const QString& s, bool playing) { send(QStringLiteral("state"), {{QStringLiteral("state"), s}, {QStringLiteral("isPlaying"), playing}}); }
    // Opened, playing with a picture, at `positionMs`.
    void playTo(qint64 positionMs)
    {
        ASSERT_TRUE(opened());
        push(vod::source(sid(), oid(), QStringLiteral("bytes"), 206));
        push(vod::timeline(sid(), oid(), 2 * kHour));
        state(QStringLiteral("ready"), true);
        send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
        for (qint64 pos = 1000; pos <= positionMs; pos += 1000) {
            vt.advance(1000);
            push(vod::position(sid(), oid(), pos, 2 * kHour));
        }
        ASSERT_EQ(snap().phase, Media3Phase::playing);
    }
    void networkError()
    {
        send(QStringLiteral("error"), {{QStringLiteral("category"), QStringLiteral("network")}, {QStringLiteral("code"), 2001},
                                       {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_NETWORK_CONNECTION_FAILED")}});
    }
};

} // namespace

// ------------------------------------------------------------------ Back

TEST(Media3VodScreen, BackLeavesBeforeThePictureAndOtherwiseHidesTheControlsFirst)
{
    {
        Rig rig;
        ASSERT_TRUE(rig.opened());
        ASSERT_TRUE(rig.screen->spinnerShowing());
        rig.screen->onBack();
        ASSERT_TRUE(rig.route.popped) << "no picture yet: Back leaves at once";
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
        EXPECT_FALSE(rig.route.popped->useStandard);
        EXPECT_FALSE(rig.route.popped->fallbackReason);
        EXPECT_EQ(rig.route.popped->channel.id, QStringLiteral("77"));
    }
    {
        Rig rig;
        rig.playTo(5000);
        rig.screen->showControls();
        rig.screen->onBack();
        EXPECT_FALSE(rig.route.popped);
        EXPECT_FALSE(rig.screen->controlsVisible()) << "the first Back over a playing title hides the controls";
        rig.screen->onBack();
        EXPECT_FALSE(rig.route.popped) << "a second Back within 160 ms is swallowed";
        rig.vt.advance(Media3VodScreen::kBackDebounceMs - 1);
        rig.screen->onBack();
        EXPECT_FALSE(rig.route.popped);
        rig.vt.advance(Media3VodScreen::kBackDebounceMs);
        rig.screen->onBack();
        ASSERT_TRUE(rig.route.popped) << "controls hidden: Back leaves";
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
    }
}

TEST(Media3VodScreen, BackWhileScrubbingOnlyCancelsTheScrub)
{
    Rig rig;
    rig.playTo(5000);
    rig.screen->hideControls();
    rig.scrubbing = true;
    rig.screen->onBack();
    EXPECT_EQ(rig.scrubCancels, 1);
    EXPECT_FALSE(rig.route.popped);
    EXPECT_FALSE(rig.screen->exiting());
    rig.vt.advance(Media3VodScreen::kBackDebounceMs);
    rig.screen->onBack();
    ASSERT_TRUE(rig.route.popped) << "the next Back follows the back rule";
    EXPECT_EQ(rig.scrubCancels, 1);
}

TEST(Media3VodScreen, BackLeavesOverTheStatusCard)
{
    Rig rig;
    ASSERT_TRUE(rig.opened());
    rig.send(QStringLiteral("error"), {{QStringLiteral("category"), QStringLiteral("http")}, {QStringLiteral("code"), 2004},
                                       {QStringLiteral("httpStatus"), 403},
                                       {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_BAD_HTTP_STATUS")}});
    ASSERT_TRUE(rig.settle([&] { return rig.screen->cardShowing(); }));
    EXPECT_FALSE(rig.screen->spinnerShowing());
    EXPECT_TRUE(rig.screen->controlsVisible());
    rig.screen->onBack();
    ASSERT_TRUE(rig.route.popped);
    EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
}

// ------------------------------------------------------------ closing

TEST(Media3VodScreen, TheStandardPlayerWaitsForTheSaveAndBackDoesNot)
{
    struct Case {
        bool standard;
        bool popsBeforeSave;
    };
    for (const Case k : {Case{true, false}, Case{false, true}}) {
        Rig rig;
        rig.playTo(120000);
        std::optional<qint64> savedAtPop;
        rig.route.onPop = [&] { savedAtPop = rig.store->positions.contains(QStringLiteral("77")) ? std::optional<qint64>(rig.store->positions.value(QStringLiteral("77"))) : std::nullopt; };
        rig.store->positions.remove(QStringLiteral("77"));
        rig.store->hang = true;
        if (k.standard) {
            rig.screen->useStandard();
        } else {
            rig.screen->hideControls();
            rig.screen->onBack();
        }
        EXPECT_TRUE(rig.screen->exiting());
        rig.now();
        EXPECT_EQ(rig.route.popped.has_value(), k.popsBeforeSave) << k.standard;
        rig.store->release();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000)) << k.standard;
        EXPECT_EQ(rig.route.popped->useStandard, k.standard);
        EXPECT_EQ(rig.route.popped->reason, k.standard ? QStringLiteral("standard") : QStringLiteral("back"));
        EXPECT_EQ(rig.route.popped->openedStandard(), k.standard);
        if (k.standard) {
            EXPECT_EQ(savedAtPop, 120000) << "the standard player finds the position";
            EXPECT_EQ(rig.calls(QStringLiteral("dispose")), 1) << "a hand-over tears down before the pop";
            EXPECT_TRUE(rig.screen->teardownBegun());
        } else {
            EXPECT_FALSE(savedAtPop);
            EXPECT_EQ(rig.calls(QStringLiteral("dispose")), 0) << "other closes tear down at disposal";
            rig.screen.reset();
            ASSERT_TRUE(rig.settle([&] { return PlayerEngineGate::pendingDisposals() == 0; }));
            EXPECT_EQ(rig.calls(QStringLiteral("dispose")), 1);
            EXPECT_EQ(rig.store->positions.value(QStringLiteral("77")), 120000) << "the unawaited flush still saved";
        }
    }
}

TEST(Media3VodScreen, ALockedScreenNeverHandsOver)
{
    // The engine missing and the retries used up, on a free and on a locked screen.
    for (const bool locked : {false, true}) {
        {
            Rig rig({.lockedDown = locked});
            rig.engine.removeMethod(QStringLiteral("create"));
            ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value() || rig.screen->cardShowing(); }));
            if (locked) {
                EXPECT_FALSE(rig.route.popped);
                EXPECT_TRUE(rig.screen->cardShowing());
                EXPECT_FALSE(rig.screen->offerStandard());
                rig.screen->useStandard();
                EXPECT_FALSE(rig.screen->exiting()) << "no compatible player when locked down";
            } else {
                ASSERT_TRUE(rig.route.popped);
                EXPECT_EQ(rig.route.popped->reason, QStringLiteral("unavailable"));
                EXPECT_TRUE(rig.route.popped->openedStandard());
            }
        }
        {
            Rig rig({.lockedDown = locked});
            ASSERT_TRUE(rig.opened());
            for (int open = 2; open <= 3; ++open) {
                rig.networkError();
                ASSERT_TRUE(rig.opened(open));
            }
            rig.networkError();
            ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value() || rig.screen->cardShowing(); }));
            if (locked) {
                EXPECT_FALSE(rig.route.popped);
                EXPECT_FALSE(rig.snap().fallback);
            } else {
                ASSERT_TRUE(rig.route.popped);
                EXPECT_EQ(rig.route.popped->reason, QStringLiteral("fallback"));
                EXPECT_EQ(rig.route.popped->fallbackReason, QStringLiteral("max-failures"));
                EXPECT_FALSE(rig.route.popped->useStandard);
            }
        }
    }
}

TEST(Media3VodScreen, ARelockClosesAProtectedTitleAndReplacesAHandOver)
{
    {
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(3000);
        rig.guard.lockNow();
        ASSERT_TRUE(rig.route.popped);
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
    }
    {
        Rig rig;
        rig.playTo(3000);
        rig.guard.lockNow();
        EXPECT_FALSE(rig.route.popped) << "the title was not protected at open";
    }
    {
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(20000);
        rig.store->hang = true;
        rig.screen->useStandard();
        rig.now();
        rig.guard.lockNow();
        EXPECT_FALSE(rig.route.popped);
        rig.store->release();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000));
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
        EXPECT_FALSE(rig.route.popped->useStandard);
        EXPECT_FALSE(rig.route.popped->fallbackReason);
        EXPECT_FALSE(rig.route.popped->openedStandard());
    }
}

TEST(Media3VodScreen, ARouteAboveRefusesOrAbandonsTheClose)
{
    {
        // A dialog above: the close is refused.
        Rig rig;
        ASSERT_TRUE(rig.opened());
        rig.route.current = false;
        rig.screen->onBack();
        EXPECT_FALSE(rig.screen->exiting());
        EXPECT_FALSE(rig.route.popped);
    }
    {
        // A dialog comes up during the hand-over's flush: abandoned, the viewer stays.
        Rig rig;
        rig.playTo(20000);
        rig.store->hang = true;
        rig.screen->useStandard();
        rig.now();
        rig.route.current = false;
        rig.store->release();
        ASSERT_TRUE(rig.settle([&] { return !rig.screen->exiting(); }, 1000));
        EXPECT_FALSE(rig.route.popped);
        EXPECT_EQ(rig.route.removed, 0);
        EXPECT_FALSE(rig.screen->teardownBegun());
        EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
        rig.route.current = true;
        rig.screen->useStandard();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000)) << "a later close goes through";
    }
    {
        // The same with the guard relocked meanwhile: the route goes without a result.
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(20000);
        rig.store->hang = true;
        rig.screen->useStandard();
        rig.now();
        rig.route.current = false;
        rig.guard.lockNow();
        rig.store->release();
        ASSERT_TRUE(rig.settle([&] { return rig.route.removed == 1; }, 1000));
        EXPECT_FALSE(rig.route.popped);
        EXPECT_TRUE(rig.screen->teardownBegun());
    }
    {
        // The track dialog above: a fallback closes it with the screen.
        Rig rig;
        ASSERT_TRUE(rig.opened());
        rig.screen->setTrackDialogOpen(true);
        rig.route.current = false;
        for (int open = 2; open <= 3; ++open) {
            rig.networkError();
            ASSERT_TRUE(rig.opened(open));
        }
        rig.networkError();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }));
        EXPECT_EQ(rig.route.poppedAbove, 1);
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("fallback"));
    }
}

TEST(Media3VodScreen, AHungDisposalLetsTheEngineGateGoAfterFourSeconds)
{
    Rig rig;
    rig.playTo(2000);
    rig.engine.setDefault(QStringLiteral("dispose"), FakeMedia3Engine::never());
    rig.screen.reset();
    rig.now();
    ASSERT_EQ(PlayerEngineGate::pendingDisposals(), 1);
    rig.vt.advance(Media3VodScreen::kDisposeWaitMs - 1);
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 1);
    rig.vt.advance(1);
    rig.now();
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 0);
    EXPECT_FALSE(PlayerEngineGate::wedged());
}

// ------------------------------------------------------- notices, lifecycle

TEST(Media3VodScreen, TheResumeNoticesShowOnceAndTheSkippedOneWaitsForThePicture)
{
    {
        Rig rig({.storedMs = 120000});
        ASSERT_TRUE(rig.opened());
        rig.push(vod::timeline(rig.sid(), rig.oid(), 2 * kHour));
        rig.state(QStringLiteral("ready"), true);
        ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("seekTo")) == 1; }));
        rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
        rig.push(vod::seekDone(rig.sid(), rig.oid(), 120000));
        rig.state(QStringLiteral("ready"), true);
        rig.push(vod::position(rig.sid(), rig.oid(), 121000, 2 * kHour));
        ASSERT_EQ(rig.screen->resumePillMs(), 120000);
        rig.vt.advance(Media3VodScreen::kPillMs - 1);
        EXPECT_EQ(rig.screen->resumePillMs(), 120000);
        rig.vt.advance(1);
        EXPECT_FALSE(rig.screen->resumePillMs());
        rig.push(vod::position(rig.sid(), rig.oid(), 122000, 2 * kHour));
        EXPECT_FALSE(rig.screen->resumePillMs()) << "once per resumed position";
    }
    {
        Rig rig({.storedMs = 300000});
        ASSERT_TRUE(rig.opened());
        rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("none")));
        ASSERT_TRUE(rig.snap().resumeSkipped);
        EXPECT_FALSE(rig.screen->resumeSkippedPill()) << "no picture yet";
        rig.push(vod::timeline(rig.sid(), rig.oid(), 2 * kHour));
        rig.state(QStringLiteral("ready"), true);
        rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
        EXPECT_TRUE(rig.screen->resumeSkippedPill());
        rig.vt.advance(Media3VodScreen::kPillMs);
        EXPECT_FALSE(rig.screen->resumeSkippedPill());
    }
}

TEST(Media3VodScreen, LeavingTheAppSuspendsAndRelocksAProtectedTitle)
{
    {
        Rig rig;
        rig.playTo(20000);
        rig.scrubbing = true;
        AppLifecycle::instance().setState(AppLifecycleState::hidden);
        EXPECT_EQ(rig.scrubCancels, 1);
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::suspended; }, 10000));
        rig.screen->hideControls();
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase != Media3Phase::suspended; }, 10000));
        EXPECT_TRUE(rig.screen->controlsVisible());
        EXPECT_FALSE(rig.route.popped) << "an unprotected title stays";
    }
    {
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(3000);
        AppLifecycle::instance().setState(AppLifecycleState::paused);
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        ASSERT_TRUE(rig.route.popped);
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
    }
}
