// The native live screen's logic against the scripted native side: the zap
// index, the remote keys over the controls, Back with its arming and
// debounce, the ways the screen closes (a locked-down screen never hands
// over), a fallback under a dialog, adopting the browser preview's
// session, the notices, the relock, the lifecycle and the teardown.
#include "screens/media3_live_screen.h"

#include "media3/media3_preview.h"

#include "channels/binary_messenger.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/tv_remote_keys.h"

#include "support/fake_media3_engine.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

const QString kUrl = QStringLiteral("http://panel.example/live/u/p/42.m3u8");

// Answers every probe with "free" without suspending, so the engine gate does not hold up an open
// in these tests.
class FreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

// Stands in for the navigator. Setting current to false plays a dialog lying over the screen, and
// setting it back plays the dialog closing; the test then has to call routeBecameCurrent() itself.
struct FakeRoute final : Media3ScreenRoute {
    bool current = true;
    QList<Media3ExitResult> pops;
    std::function<void()> onPop;
    bool exists() const override { return true; }
    bool isCurrent() const override { return current; }
    bool isActive() const override { return current; }
    void popWith(const Media3ExitResult& result) override
    {
        // The result is stored before onPop runs, so the hook can look at the state at the very
        // moment of the pop.
        pops << result;
        current = false;
        if (onPop)
            onPop();
    }
    // Leaves no entry in pops, so a removal without a result cannot be taken for a normal close.
    void removeWithoutResult() override { current = false; }
    void popAbove() override { current = true; }
};

// The default group "News" is not protected. The Rig locks only "Night", so tests choose
// protection through the group.
Channel channel(const QString& id, const QString& url, const QString& group = QStringLiteral("News"))
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    c.streamUrl = url;
    c.type = QStringLiteral("live");
    c.groupTitle = group;
    c.logoUrl = QStringLiteral("http://panel.example/logo/") + id + QStringLiteral(".png");
    return c;
}

// Each rig's clock starts later than the last one's: the OK debounce is
// process-wide and reads the installed clock.
qint64 nextEpoch()
{
    static qint64 epoch = 1'950'000'000'000LL;
    // The step of 100,000,000 ms is nearly 28 hours, far more than one test advances its clock, so
    // no rig starts at a time an earlier one has already reached.
    return epoch += 100'000'000LL;
}

TvKeyEvent key(int k, TvKeyEvent::Type type = TvKeyEvent::Down) { return TvKeyEvent::make(type, k); }

// The engine, bridge, guard and route around one screen, on virtual time.
struct Rig {
    // Tests fill this with designated initializers, which must follow the order of declaration; a
    // new option has to be placed with that in mind.
    struct Options {
        bool lockedDown = false;
        QString group = QStringLiteral("News");
        QString livePref = QStringLiteral("media3");
        bool recordRecent = true;
        QList<Channel> zapList = {};
        int zapIndex = 0;
        // The preview's controller parked in the hand-over slot.
        std::shared_ptr<Media3LiveController> parked = nullptr;
        // Park it in the app's own slot and let the screen take it from there.
        bool appSlot = false;
        // False lets a test change the engine, the route or the parked preview first and call
        // openScreen() itself.
        bool open = true;
    };

    // Declared first because the members below take its address, so it is also destroyed last.
    VirtualTime vt{nextEpoch()};
    FreeLock lock;
    InProcessMessenger messenger;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    std::unique_ptr<StorageService> storage;
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    FakeRoute route;
    QList<Channel> recorded;
    QStringList taken;
    int chromeRequests = 0;
    Options options;
    std::unique_ptr<Media3LiveScreen> screen;

    Rig() : Rig(Options{}) {}
    explicit Rig(Options o) : options(std::move(o))
    {
        // The clock and the gate are process-wide, so they are installed before anything that may
        // read them is built.
        Clock::install(&vt);
        PlayerEngineGate::install(&lock, &vt);
        prefs.setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(&prefs);
        // The picture size is process-wide as well; without the reset a test would start with the
        // mode an earlier one chose.
        FitPrefs::reset();
        FitPrefs::install(storage.get());
        parental.setPin(QStringLiteral("4321"));
        parental.setLockedGroups({QStringLiteral("Night")});
        guard.init();
        // The guard starts unlocked, so a channel in the protected group can open and a later
        // relock has something to close.
        guard.markUnlocked();
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        settleNow(vt);
        if (options.open)
            openScreen();
    }
    ~Rig()
    {
        // The screen goes first, and its disposal is run to the end on virtual time while the
        // clock, gate and bridge still exist. Only then are the process-wide pointers cleared,
        // because they point into this rig.
        screen.reset();
        olvotest::settle(vt, [] { return PlayerEngineGate::pendingDisposals() == 0; }, 20000);
        PlayerEngineGate::install(nullptr, nullptr);
        FitPrefs::install(nullptr);
        FitPrefs::reset();
        Clock::install(nullptr);
    }

    Media3LiveDeps controllerDeps()
    {
        Media3LiveDeps d;
        d.bridge = bridge.get();
        d.clock = &vt;
        d.timers = &vt;
        d.lowTier = false;
        // The engine counts as healthy, and markUnavailable does nothing, so a test that removes
        // "create" leaves no mark behind through this callback.
        d.wedged = [] { return false; };
        d.markUnavailable = [](const QString&) {};
        return d;
    }

    void openScreen(Channel c = channel(QStringLiteral("42"), kUrl))
    {
        // The group from the options replaces the one in the passed channel, so a test sets
        // protection through Options::group even when it brings its own channel.
        c.groupTitle = options.group;
        Media3LiveScreenInputs in;
        in.channel = c;
        in.zapList = options.zapList;
        in.zapIndex = options.zapIndex;
        in.lockedDown = options.lockedDown;
        // Locking down takes away both ways to the standard player: the user's own choice and the
        // automatic fallback.
        in.allowStandard = !options.lockedDown;
        in.fallbackEnabled = !options.lockedDown;
        in.recordRecent = options.recordRecent;
        Media3LiveScreenDeps deps;
        deps.makeController = [this](Media3LiveController::AllowFallback allow) {
            return std::make_shared<Media3LiveController>(controllerDeps(), std::move(allow));
        };
        if (options.appSlot) {
            if (options.parked) {
                // With takePreview left unset, the screen has to look in the app's own hand-over
                // slot. The exchange empties options.parked, so the rig keeps no owner of its own.
                EXPECT_EQ(Media3PreviewHandoff::park(kUrl, std::exchange(options.parked, nullptr)), nullptr);
            }
        } else {
            deps.takePreview = [this](const QString& url) {
                // Notes the URL even when no preview is parked, so a test can check that the
                // screen asked. The exchange hands a preview out once only.
                taken << url;
                return std::exchange(options.parked, nullptr);
            };
        }
        deps.timers = &vt;
        deps.guard = &guard;
        deps.route = &route;
        deps.engineWedged = [] { return false; };
        deps.recordWatch = [this](const Channel& record) { recorded << record; };
        deps.livePref = [this] { return options.livePref; };
        deps.forceMedia3Ids = [] { return QSet<QString>(); };
        deps.applyChrome = [this] { ++chromeRequests; };
        screen = std::make_unique<Media3LiveScreen>(in, deps);
    }

    Media3LiveController* c() const { return screen->controller(); }
    const Media3Snapshot& snap() const { return c()->snapshot(); }
    // The qualified name is needed, because this member hides the support function of the same
    // name.
    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    void now() { settleNow(vt); }
    int calls(const QString& m) const { return int(engine.callsOf(m).size()); }
    // After the engine has seen the open, now() lets the replies already queued reach the
    // controller. The comma expression makes the result true, and after a timeout now() is
    // skipped.
    bool opened(int opens = 1) { return settle([&] { return calls(QStringLiteral("open")) >= opens; }) && (now(), true); }
    int sid() const { return c()->sessionId().value_or(-1); }
    void send(const QString& type, const QVariantMap& fields = {})
    {
        // The event carries the session and open ids of this moment, so it counts as belonging to
        // the current open. It needs a screen with a controller; before that, events are emitted
        // directly.
        engine.emitEvent(FakeMedia3Engine::event(type, sid(), snap().openId, fields));
        now();
    }
    void state(const QString& s, bool playing) { send(QStringLiteral("state"), {{QStringLiteral("state"), s}, {QStringLiteral("isPlaying"), playing}}); }
    // Opened and playing with a picture, armed.
    void playing()
    {
        // The order is that of a real start: open, ready, first picture, and then the arming time.
        // An ASSERT that fails here returns to the test, which carries on.
        ASSERT_TRUE(opened());
        state(QStringLiteral("ready"), true);
        send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
        ASSERT_TRUE(screen->pictureShows());
        vt.advance(Media3LiveScreen::kArmingMs);
        ASSERT_TRUE(screen->armed());
    }
    void error(const QString& category, std::optional<int> status = std::nullopt)
    {
        // The code and its name are the same for every error; the tests tell errors apart by
        // category and HTTP status. The status is left out unless given, since not every failure
        // has one.
        QVariantMap f{{QStringLiteral("category"), category}, {QStringLiteral("code"), 4001}, {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_DECODING")}};
        if (status)
            f.insert(QStringLiteral("httpStatus"), *status);
        send(QStringLiteral("error"), f);
    }
    bool key(int k, TvKeyEvent::Type type = TvKeyEvent::Down)
    {
        // The leading :: picks the free function that builds the event, as this member has the
        // same name.
        const bool used = screen->onKey(::key(k, type));
        // Every press through this helper costs 150 ms of virtual time. Tests that measure a delay
        // after it subtract that amount, and tests of shorter gaps call onKey directly.
        vt.advance(150); // past the OK debounce of the same key
        return used;
    }
    std::optional<Media3ExitResult> popped() const { return route.pops.isEmpty() ? std::nullopt : std::optional(route.pops.last()); }
};

} // namespace

// ------------------------------------------------------------- opening

TEST(Media3LiveScreen, TheZapIndexIsThePositionOfTheChannelElseTheClampedIndex)
{
    const Channel a = channel("a", "http://h.test/a.ts"), b = channel("b", "http://h.test/b.ts"), c = channel("c", "http://h.test/c.ts");
    // Another id with the same address as b, to show that channels are matched by stream URL.
    Channel bAgain = channel("b2", "http://h.test/b.ts");
    struct Case {
        QList<Channel> list;
        Channel ch;
        int zapIndex;
        int expected;
    };
    // A match beats the given index, and the first match wins: in {a, bAgain, b} with index 2 the
    // answer is 1. Without a match the index is clamped, so 9 in a list of three becomes 2 and -4
    // becomes 0. An empty list gives 0.
    const QList<Case> cases = {
        {{a, b, c}, b, 0, 1},
        {{a, b, c}, b, 2, 1},
        {{a, b, c}, channel("x", "http://h.test/x.ts"), 9, 2},
        {{a, b, c}, channel("x", "http://h.test/x.ts"), -4, 0},
        {{a, bAgain, b}, b, 2, 1},
        {{}, b, 5, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Media3LiveScreen::initialIndex(k.ch, k.list, k.zapIndex), k.expected) << k.ch.id.toStdString() << " " << k.zapIndex;

    // The index travels in the result.
    Rig rig({.zapList = {a, b, c}, .zapIndex = 9, .open = false});
    // The rig passes index 9, but b sits at position 1, so the result below must carry 1.
    rig.openScreen(b);
    rig.screen->onBack();
    ASSERT_TRUE(rig.popped());
    EXPECT_EQ(rig.popped()->zapIndex, 1);
    EXPECT_EQ(rig.popped()->channel.streamUrl, b.streamUrl);
}

TEST(Media3LiveScreen, OpensItsOwnSessionOrAdoptsThePreviewsUnmuted)
{
    {
        Rig rig;
        ASSERT_TRUE(rig.opened());
        EXPECT_FALSE(rig.screen->adopted());
        // The hand-over slot is asked even when it turns out to be empty; only then does the
        // screen open a session of its own.
        EXPECT_EQ(rig.taken, QStringList{kUrl});
        EXPECT_EQ(rig.engine.callsOf("open").first().args.value("url").toString(), kUrl);
        EXPECT_EQ(rig.chromeRequests, 1);
        rig.screen.reset();
        EXPECT_EQ(rig.chromeRequests, 2) << "restored at disposal";
    }
    for (const bool appSlot : {false, true}) {
        SCOPED_TRACE(appSlot ? "the app's hand-over slot" : "an injected slot");
        // The browser's preview plays the channel muted and parks it.
        Rig rig({.appSlot = appSlot, .open = false});
        // The preview uses the same bridge and engine as the screen, so the calls counted below
        // cover both of them.
        auto preview = std::make_shared<Media3LiveController>(rig.controllerDeps());
        Media3Request r;
        r.channel = channel("42", kUrl);
        preview->setMuted(true);
        preview->open(r);
        ASSERT_TRUE(rig.settle([&] { return rig.calls("open") == 1; }));
        // send() reads its ids from the screen's controller, and there is no screen yet, so the
        // preview's own ids go in here.
        rig.engine.emitEvent(FakeMedia3Engine::event("state", preview->sessionId().value_or(-1), preview->snapshot().openId,
                                                     {{"state", "ready"}, {"isPlaying", true}}));
        rig.engine.emitEvent(FakeMedia3Engine::event("firstFrame", preview->sessionId().value_or(-1), preview->snapshot().openId,
                                                     {{"sinceOpenMs", 250}}));
        rig.now();
        ASSERT_TRUE(preview->snapshot().firstFrame);
        ASSERT_TRUE(preview->snapshot().muted);
        // Muting the preview may already have set the volume. Only the one call more that the
        // take-over makes is of interest.
        const int volumes = rig.calls("setVolume");
        rig.options.parked = preview;
        rig.openScreen();
        rig.now();
        EXPECT_TRUE(rig.screen->adopted());
        // The very same controller, not a copy of its state; this is why the test keeps its own
        // pointer to the preview.
        EXPECT_EQ(rig.c(), preview.get());
        EXPECT_FALSE(rig.snap().muted);
        ASSERT_EQ(rig.calls("setVolume"), volumes + 1);
        EXPECT_GT(rig.engine.callsOf("setVolume").last().args.value("volume").toDouble(), 0.0);
        EXPECT_EQ(rig.calls("open"), 1) << "not opened again";
        EXPECT_EQ(rig.calls("create"), 1);
        EXPECT_TRUE(rig.screen->property("textureOnly").toBool());
        EXPECT_FALSE(rig.screen->hidePicture());
        // The first frame came before the screen existed, so recording cannot wait for another
        // one.
        EXPECT_EQ(rig.recorded.size(), 1) << "its picture already shows";
        EXPECT_EQ(Media3PreviewHandoff::take(kUrl), nullptr) << "taken once";
    }
}

// ------------------------------------------------------------------ keys

TEST(Media3LiveScreen, RemoteKeysWalkTheControlsOnlyOnceArmed)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked down" : "standard offered");
        Rig rig({.lockedDown = locked});
        ASSERT_TRUE(rig.opened());
        rig.state("ready", true);
        rig.send("firstFrame", {{"sinceOpenMs", 300}});
        // OK within 400 ms of opening does nothing.
        EXPECT_TRUE(rig.screen->onKey(key(Qt::Key_Return)));
        EXPECT_TRUE(rig.screen->controlsVisible());
        rig.vt.advance(Media3LiveScreen::kArmingMs);

        EXPECT_TRUE(rig.key(Qt::Key_Right));
        EXPECT_EQ(rig.screen->controlFocus(), 0) << "Right from no focus";
        // Six more steps from 0 would pass the end. The focus stops at the last control, 3 or 4,
        // and does not wrap round.
        for (int i = 0; i < 6; ++i)
            rig.key(Qt::Key_Right);
        EXPECT_EQ(rig.screen->controlFocus(), locked ? 3 : 4);
        EXPECT_EQ(rig.screen->maxControl(), locked ? 3 : 4);
        rig.key(Qt::Key_Left);
        EXPECT_EQ(rig.screen->controlFocus(), locked ? 2 : 3);
        // Down takes the focus off the controls, and -1 stands for no focus.
        rig.key(Qt::Key_Down);
        EXPECT_EQ(rig.screen->controlFocus(), -1);
        rig.key(Qt::Key_Up);
        EXPECT_EQ(rig.screen->controlFocus(), 0) << "Up jumps to Back";
        // Clears the focus again, so that a repeat which did act would show as a change from -1.
        rig.key(Qt::Key_Down);

        // Repeats and releases are consumed without action; other keys pass.
        EXPECT_TRUE(rig.key(Qt::Key_Right, TvKeyEvent::Repeat));
        EXPECT_TRUE(rig.key(Qt::Key_Return, TvKeyEvent::Up));
        EXPECT_EQ(rig.screen->controlFocus(), -1);
        EXPECT_FALSE(rig.key(Qt::Key_A));
        EXPECT_FALSE(rig.key(Qt::Key_MediaPlay));

        // OK without a focused control hides; OK while hidden shows.
        rig.key(Qt::Key_Return);
        EXPECT_FALSE(rig.screen->controlsVisible());
        rig.key(Qt::Key_Return);
        EXPECT_TRUE(rig.screen->controlsVisible());

        // Channel keys only show the controls; the channel stays.
        rig.screen->hideControls();
        EXPECT_TRUE(rig.key(Qt::Key_ChannelUp));
        EXPECT_TRUE(rig.screen->controlsVisible());
        rig.screen->hideControls();
        rig.key(Qt::Key_Down);
        EXPECT_TRUE(rig.screen->controlsVisible()) << "Down while hidden shows";
        rig.screen->hideControls();
        rig.key(Qt::Key_Left);
        EXPECT_TRUE(rig.screen->controlsVisible());
        // Left was spent on showing the controls; had it also moved the focus, this would not be
        // -1.
        EXPECT_EQ(rig.screen->controlFocus(), -1) << "the first arrow only shows";
        rig.now();
        // A channel change would have needed another open.
        EXPECT_EQ(rig.calls("open"), 1);

        // The picture-size control cycles the fit with its notice.
        rig.key(Qt::Key_Right);
        rig.key(Qt::Key_Right);
        ASSERT_EQ(rig.screen->controlFocus(), 1);
        rig.key(Qt::Key_Return);
        EXPECT_EQ(rig.screen->fitMode(), FitMode::contain);
        EXPECT_EQ(rig.screen->fitPillText(), "Picture size: Fit");
        // The new mode is stored as well, not just shown.
        EXPECT_EQ(FitPrefs::current(), FitMode::contain);
        rig.key(Qt::Key_Return);
        EXPECT_EQ(rig.screen->fitPillText(), "Picture size: Fill");
        // The helper has already used 150 ms since the second press, so this stops 1 ms before the
        // notice's end. Counted from the first press, which came 150 ms earlier, the notice would
        // be gone by now.
        rig.vt.advance(Media3LiveScreen::kFitPillMs - 150 - 1);
        EXPECT_TRUE(rig.screen->fitPillShowing()) << "restarted by the second press";
        rig.vt.advance(1);
        EXPECT_FALSE(rig.screen->fitPillShowing());

        // The last control: the compatible player when offered, nothing otherwise.
        rig.screen->activate(4);
        EXPECT_EQ(rig.popped().has_value(), !locked);
        if (!locked) {
            EXPECT_EQ(rig.popped()->reason, "standard");
            EXPECT_TRUE(rig.popped()->useStandard);
        }
    }
}

TEST(Media3LiveScreen, TheControlsHideFourSecondsAfterTheLastKey)
{
    Rig rig;
    rig.playing();
    // This puts the key 100 ms before a deadline counted from the first picture. The helper's own
    // 150 ms run past that deadline, so controls that still show prove the timer restarted.
    rig.vt.advance(Media3LiveScreen::kHideMs - Media3LiveScreen::kArmingMs - 100);
    rig.key(Qt::Key_Right); // restarts the timer
    EXPECT_TRUE(rig.screen->controlsVisible());
    // Again less the 150 ms already spent: the controls last until 1 ms before the full time after
    // the key and go with the next one.
    rig.vt.advance(Media3LiveScreen::kHideMs - 150 - 1);
    EXPECT_TRUE(rig.screen->controlsVisible());
    rig.vt.advance(1);
    EXPECT_FALSE(rig.screen->controlsVisible());
    EXPECT_EQ(rig.screen->controlFocus(), -1);
}

// ------------------------------------------------------------------ Back

TEST(Media3LiveScreen, BackHidesTheControlsOverAPictureAndLeavesOtherwise)
{
    {
        // Two Backs within 160 ms count once.
        Rig rig;
        rig.playing();
        // Sent directly, because the helper's 150 ms would use up nearly all of the 160 ms under
        // test.
        EXPECT_TRUE(rig.screen->onKey(key(Qt::Key_Escape)));
        EXPECT_FALSE(rig.screen->controlsVisible());
        EXPECT_TRUE(rig.screen->onKey(key(Qt::Key_Escape, TvKeyEvent::Up)));
        rig.vt.advance(Media3LiveScreen::kBackDebounceMs - 1);
        rig.screen->onKey(key(Qt::Key_Escape));
        EXPECT_TRUE(rig.route.pops.isEmpty()) << "the second Back within 160 ms is the same press";
        // Now 160 ms after the first Back. The ignored press at 159 ms did not start the wait
        // anew, or the next Back would be ignored too.
        rig.vt.advance(1);
        // Escape and GoBack both act as Back. Of these two presses at the same instant only the
        // first counts, hence one pop.
        rig.screen->onKey(key(TvKeys::GoBack));
        rig.screen->onKey(key(TvKeys::GoBack));
        ASSERT_EQ(rig.route.pops.size(), 1);
        EXPECT_EQ(rig.popped()->reason, "back");
        EXPECT_FALSE(rig.popped()->useStandard);
        EXPECT_FALSE(rig.popped()->fallbackReason);
        EXPECT_FALSE(rig.popped()->openedStandard());
    }
    {
        // Before the first picture Back leaves at once.
        Rig rig;
        ASSERT_TRUE(rig.opened());
        ASSERT_TRUE(rig.screen->spinnerShowing());
        // One Back is enough here, although the controls show: with no picture under them there is
        // nothing to go back to.
        rig.screen->onBack();
        ASSERT_EQ(rig.route.pops.size(), 1);
    }
    {
        // While reconnecting too, although a picture showed.
        Rig rig;
        rig.playing();
        rig.error("network");
        ASSERT_EQ(rig.snap().phase, Media3Phase::reconnecting);
        EXPECT_TRUE(rig.screen->spinnerShowing());
        EXPECT_TRUE(rig.screen->reconnecting());
        // The spinner covers the old picture while reconnecting, so Back leaves in one step
        // instead of hiding the controls first.
        rig.screen->onBack();
        ASSERT_EQ(rig.route.pops.size(), 1);
    }
    {
        // A dialog above refuses the close.
        Rig rig;
        rig.playing();
        rig.screen->hideControls();
        rig.route.current = false;
        rig.screen->onBack();
        // The refused close must not leave the screen marked as exiting, as it still has to be
        // closed later.
        EXPECT_FALSE(rig.screen->exiting());
        EXPECT_TRUE(rig.route.pops.isEmpty());
    }
}

// ------------------------------------------------------------- closing

TEST(Media3LiveScreen, TheEngineMissingAndAFallbackCloseAFreeScreenButNotALockedOne)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked down" : "free");
        {
            Rig rig({.lockedDown = locked, .open = false});
            // Must come before the screen opens, which is why the rig starts with open = false.
            rig.engine.removeMethod("create");
            rig.openScreen();
            // Waits for either outcome, so a screen that takes the wrong one fails in the checks
            // below and not by timeout.
            ASSERT_TRUE(rig.settle([&] { return rig.popped().has_value() || rig.screen->cardShowing(); }));
            ASSERT_TRUE(rig.c()->unavailable());
            if (locked) {
                EXPECT_TRUE(rig.route.pops.isEmpty());
                EXPECT_TRUE(rig.screen->cardShowing());
                ASSERT_NE(rig.screen->statusCard(), nullptr);
                EXPECT_FALSE(rig.screen->statusCard()->standardLabel()) << "no compatible player when locked down";
            } else {
                ASSERT_TRUE(rig.popped());
                EXPECT_EQ(rig.popped()->reason, "unavailable");
                EXPECT_TRUE(rig.popped()->openedStandard());
            }
        }
        {
            // A stream the native engine cannot decode.
            Rig rig({.lockedDown = locked});
            rig.playing();
            // Stays at -1 if the pop never happens, which fails the check for at least 1 further
            // down.
            int disposalsAtPop = -1;
            // Read inside the pop itself. The disposal may still be pending or may already have
            // reached the engine, so the two are added and either one is enough.
            rig.route.onPop = [&] { disposalsAtPop = PlayerEngineGate::pendingDisposals() + rig.calls("dispose"); };
            rig.error("unsupported");
            ASSERT_TRUE(rig.settle([&] { return rig.popped().has_value() || rig.screen->cardShowing(); }));
            if (locked) {
                EXPECT_TRUE(rig.route.pops.isEmpty());
                EXPECT_FALSE(rig.snap().fallback);
                // The question the controller puts before falling back; for a locked-down screen
                // the answer is no.
                EXPECT_FALSE(rig.screen->allowFallback("unsupported", false));
            } else {
                ASSERT_TRUE(rig.popped());
                EXPECT_EQ(rig.popped()->reason, "fallback");
                EXPECT_EQ(rig.popped()->fallbackReason, "unsupported");
                EXPECT_FALSE(rig.popped()->useStandard);
                EXPECT_TRUE(rig.screen->teardownBegun());
                EXPECT_GE(disposalsAtPop, 1) << "the controller goes to the engine gate before the pop";
                rig.screen.reset();
                // Still 1 from the opening. An ordinary disposal would make it 2 by restoring the
                // chrome.
                EXPECT_EQ(rig.chromeRequests, 1) << "a fallback leaves the chrome to the standard player";
            }
        }
    }
}

TEST(Media3LiveScreen, AFallbackUnderADialogIsActedOnAfterItCloses)
{
    Rig rig;
    rig.playing();
    rig.route.current = false; // a dialog over the screen
    rig.error("unsupported");
    // The controller has already decided to fall back; only the screen's reaction is held back
    // while the dialog is on top.
    ASSERT_TRUE(rig.settle([&] { return rig.snap().fallback.has_value(); }));
    EXPECT_TRUE(rig.route.pops.isEmpty());
    EXPECT_FALSE(rig.screen->teardownBegun());
    // The controller has stopped: nothing of it changes any more.
    rig.state("ready", false);
    EXPECT_TRUE(rig.route.pops.isEmpty());
    rig.route.current = true; // the dialog closed
    // With the controller silent, this call is what makes the screen look at the pending fallback
    // again.
    rig.screen->routeBecameCurrent();
    ASSERT_EQ(rig.route.pops.size(), 1);
    EXPECT_EQ(rig.popped()->reason, "fallback");
    EXPECT_EQ(rig.popped()->fallbackReason, "unsupported");
}

TEST(Media3LiveScreen, AMissingEngineUnderADialogIsActedOnAfterItClosesUnlessLockedDown)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked down" : "free");
        Rig rig({.lockedDown = locked, .open = false});
        rig.engine.removeMethod("create");
        rig.route.current = false; // a dialog over the screen
        rig.openScreen();
        // Waiting for a pop would never end here, as the route is not current; the controller's
        // error phase is the sign that the missing engine was noticed.
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
        ASSERT_TRUE(rig.c()->unavailable());
        EXPECT_TRUE(rig.route.pops.isEmpty()) << "nothing happens under the dialog";
        rig.route.current = true; // the dialog closed
        rig.screen->routeBecameCurrent();
        if (locked) {
            EXPECT_TRUE(rig.route.pops.isEmpty()) << "a locked screen shows the card instead";
            EXPECT_TRUE(rig.screen->cardShowing());
        } else {
            ASSERT_EQ(rig.route.pops.size(), 1);
            EXPECT_EQ(rig.popped()->reason, "unavailable");
        }
    }
}

TEST(Media3LiveScreen, ARelockClosesAProtectedChannel)
{
    // "Night" is the group the rig locks and "News" is free, so the same relock must close one
    // channel and leave the other playing.
    for (const QString& group : {QStringLiteral("Night"), QStringLiteral("News")}) {
        Rig rig({.group = group});
        rig.playing();
        // Going to the background and coming back is what locks the guard again. The lifecycle is
        // process-wide, so ending on resumed also leaves it in order for the next test.
        AppLifecycle::instance().setState(AppLifecycleState::paused);
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        if (group == QLatin1String("Night")) {
            ASSERT_EQ(rig.route.pops.size(), 1);
            EXPECT_EQ(rig.popped()->reason, "relock");
            EXPECT_FALSE(rig.popped()->openedStandard());
        } else {
            EXPECT_TRUE(rig.route.pops.isEmpty()) << "not protected at open";
        }
    }
}

// A relock that comes while a dialog is over the screen closes the
// protected channel once the dialog goes, as a fallback does.
TEST(Media3LiveScreen, ARelockUnderADialogIsActedOnAfterItCloses)
{
    Rig rig({.group = QStringLiteral("Night")});
    rig.playing();
    rig.route.current = false; // a dialog over the screen
    AppLifecycle::instance().setState(AppLifecycleState::paused);
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    rig.now();
    EXPECT_TRUE(rig.route.pops.isEmpty()) << "nothing happens under the dialog";
    rig.route.current = true; // the dialog closed
    rig.screen->routeBecameCurrent();
    // The relock was held back under the dialog and is acted on exactly once when the route is
    // current again.
    ASSERT_EQ(rig.route.pops.size(), 1);
    EXPECT_EQ(rig.popped()->reason, "relock");
    EXPECT_FALSE(rig.popped()->openedStandard());
}

TEST(Media3LiveScreen, LeavingTheAppSuspendsTheSessionAndComingBackResumesIt)
{
    Rig rig;
    rig.playing();
    AppLifecycle::instance().setState(AppLifecycleState::hidden);
    // Suspending goes through calls to the engine, so it is waited for on virtual time and not
    // expected at once.
    ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::suspended; }, 10000));
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    // Coming back needs a second open, since the session was suspended and not just paused. The
    // screen stays where it is.
    ASSERT_TRUE(rig.settle([&] { return rig.calls("open") == 2; }, 10000));
    EXPECT_TRUE(rig.route.pops.isEmpty());
}

// --------------------------------------------------- notices and the card

TEST(Media3LiveScreen, TheChannelIsRecordedOnceAtItsFirstPictureAndNeverForCatchUp)
{
    for (const bool record : {true, false}) {
        Rig rig({.recordRecent = record});
        ASSERT_TRUE(rig.opened());
        rig.state("ready", true);
        // Ready and playing are not enough; the channel counts as watched only when a picture
        // shows.
        EXPECT_TRUE(rig.recorded.isEmpty());
        rig.send("firstFrame", {{"sinceOpenMs", 300}});
        // Buffering and getting ready again must not record the channel a second time.
        rig.state("buffering", false);
        rig.state("ready", true);
        // An ASSERT, because first() below needs an entry in the list.
        ASSERT_EQ(rig.recorded.size(), record ? 1 : 0);
        if (record) {
            const Channel& r = rig.recorded.first();
            EXPECT_EQ(r.id, "42");
            EXPECT_EQ(r.streamUrl, kUrl);
            EXPECT_EQ(r.type, "live");
            EXPECT_EQ(r.catchupDays, 0);
            EXPECT_EQ(r.logoUrl, rig.screen->channel().logoUrl);
        }
    }
}

TEST(Media3LiveScreen, TheBufferingSpinnerWaits700MsOverAPicture)
{
    Rig rig;
    rig.playing();
    rig.state("buffering", false);
    ASSERT_TRUE(rig.snap().buffering);
    // The controller reports buffering at once, but the screen holds the spinner back so that a
    // short stall does not cover the picture.
    EXPECT_FALSE(rig.screen->spinnerShowing());
    rig.vt.advance(Media3LiveScreen::kBufferingSpinnerMs - 1);
    EXPECT_FALSE(rig.screen->spinnerShowing());
    rig.vt.advance(1);
    EXPECT_TRUE(rig.screen->spinnerShowing());
    rig.state("ready", true);
    EXPECT_FALSE(rig.screen->spinnerShowing());
    // The flag behind the delay is cleared as well, so the next stall has to wait its full time
    // again.
    EXPECT_FALSE(rig.screen->bufferingSpinner());
}

TEST(Media3LiveScreen, KeysGoToTheCardWhileItShowsAndTheRootGetsThemBackAfter)
{
    Rig rig;
    rig.playing();
    // The screen only asks for focus by signal; the spies count the requests, for the card and for
    // the root.
    QSignalSpy cardFocus(rig.screen.get(), &Media3LiveScreen::cardFocusWanted);
    QSignalSpy rootFocus(rig.screen.get(), &Media3LiveScreen::rootFocusWanted);
    rig.error("http", 403);
    ASSERT_TRUE(rig.settle([&] { return rig.screen->cardShowing(); }));
    EXPECT_FALSE(rig.screen->spinnerShowing());
    ASSERT_NE(rig.screen->statusCard(), nullptr);
    EXPECT_TRUE(rig.screen->statusCard()->standardLabel());
    // The key is consumed and turned into one request to focus the card, which then handles
    // further keys.
    EXPECT_TRUE(rig.key(Qt::Key_Right));
    EXPECT_EQ(cardFocus.size(), 1);
    EXPECT_EQ(rig.screen->controlFocus(), -1) << "keys do not reach the controls under the card";
    // Retrying takes the card away, and the root must ask for the focus back once or the remote
    // would reach nothing.
    rig.screen->retry();
    ASSERT_TRUE(rig.settle([&] { return !rig.screen->cardShowing(); }));
    EXPECT_EQ(rootFocus.size(), 1);
    // The card's Back leaves with "back".
    rig.error("http", 403);
    ASSERT_TRUE(rig.settle([&] { return rig.screen->cardShowing(); }));
    rig.screen->cardBack();
    ASSERT_EQ(rig.route.pops.size(), 1);
    EXPECT_EQ(rig.popped()->reason, "back");
}

TEST(Media3LiveScreen, AHungDisposalLetsTheEngineGateGoAfterFourSeconds)
{
    Rig rig;
    rig.playing();
    // The engine never answers the dispose, so only the screen's own time limit can let the gate
    // go.
    rig.engine.setDefault("dispose", FakeMedia3Engine::never());
    rig.screen.reset();
    rig.now();
    // The gate still holds back the next player while it waits for the old one to finish.
    ASSERT_EQ(PlayerEngineGate::pendingDisposals(), 1);
    rig.vt.advance(Media3LiveScreen::kDisposeWaitMs - 1);
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 1);
    rig.vt.advance(1);
    rig.now();
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 0);
    // Running into the limit releases the gate without declaring the engine wedged, so later opens
    // are not refused for it.
    EXPECT_FALSE(PlayerEngineGate::wedged());
}
