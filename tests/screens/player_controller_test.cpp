// The player screen's controller on a scripted engine and virtual time:
// URL forms and headers, the retry ladder of each kind of stream, the
// watchdog's limits, what the screen shows per tick, the engine-stuck card
// with its causes and its healing, disposal through the gate, the parental
// relock and the Back rule.
#include "screens/player_screen.h"

#include "fake_player_engine.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/engine_health_policy.h"
#include "utils/tv_remote_keys.h"

#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

// The engine lock as the gate sees it: free, or held until `freeAt`
// (virtual ms; -1 for good). A probe waits until the lock frees or its
// limit passes.
class ScriptedLock final : public EngineLockProbe {
public:
    // Keeps a reference to the clock, so the clock has to outlive the lock.
    explicit ScriptedLock(VirtualTime& vt) : _vt(vt) {}
    bool held = false;
    qint64 freeAt = -1;
    int probes = 0;

    // Answers at once when the lock is free or its time has passed, otherwise spends virtual time
    // as a real wait would. Whoever awaits it goes on only when a test advances the clock.
    QCoro::Task<LockProbeResult> tryEmpty(int limitMs) override
    {
        ++probes;
        const qint64 start = _vt.now();
        if (!held || (freeAt >= 0 && freeAt <= start))
            co_return LockProbeResult::free;
        // Strictly before the limit: asked at 1000 with a limit of 500, a lock that frees at 1499
        // is reported free at 1499, but one that frees at 1500 is reported held.
        if (freeAt >= 0 && freeAt < start + limitMs) {
            co_await _vt.sleep(int(freeAt - start));
            co_return LockProbeResult::free;
        }
        co_await _vt.sleep(limitMs);
        co_return LockProbeResult::held;
    }

private:
    VirtualTime& _vt;
};

class PlayerControllerTest : public ::testing::Test {
protected:
    // The gate, the clock, the storage instance and the memory of wedged streams are shared by the
    // whole process. Each test points them at its own members and clears what an earlier one left.
    void SetUp() override
    {
        PlayerEngineGate::install(&lock, &vt);
        Clock::install(&vt);
        prefs.setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(&prefs);
        StorageService::installInstance(storage.get());
        WedgedStreamMemory::instance().clear();
        guard.init();
    }
    void TearDown() override
    {
        // The controller goes first, while the gate and the clock it uses are still installed. The
        // minute of virtual time lets work it left behind run out; after that the shared pointers
        // are cleared, before the members they point at are destroyed.
        ctl.reset();
        vt.advance(60000);
        PlayerEngineGate::install(nullptr, nullptr);
        StorageService::installInstance(nullptr);
        Clock::install(nullptr);
        WedgedStreamMemory::instance().clear();
    }

    // Everything that would reach outside is scripted here: engines come from the factory below,
    // timers and clock are the virtual one, and notices and log lines land in lists.
    PlayerController::Deps deps()
    {
        PlayerController::Deps d;
        // The closure belongs to the controller's deps. A test may reset the controller while the
        // factory is held, and the resumed coroutine could then no longer read its captures; its
        // locals live in its own frame.
        d.createEngine = [this](PlayerEngineConfig cfg) -> QCoro::Task<std::shared_ptr<PlayerEngine>> {
            // (Read everything before a pause: the fixture may be gone after it.)
            auto hold = factoryHold;
            auto props = propsHold;
            auto surface = surfaceHold;
            auto answers = seedAnswers;
            auto* list = &engines;
            auto* clock = &vt;
            const bool software = softwareSeed;
            configs << cfg;
            // With a hold set, the controller has asked for an engine but gets none until the test
            // releases it.
            if (hold) {
                Hold::Awaiter aw{hold};
                co_await aw;
            }
            // The fake is fully set up before it is returned, because the controller may start its
            // first open straight away.
            auto e = std::make_shared<FakePlayerEngine>();
            e->propsHold = props;
            e->surfaceHold = surface;
            e->openAnswers = answers;
            e->clock = clock;
            e->software = software;
            list->push_back(e);
            co_return e;
        };
        d.timers = &vt;
        d.clock = &vt;
        d.guard = &guard;
        d.qualityPref = [] { return QStringLiteral("auto"); };
        d.hlsBitrateFor = [](const QString&) { return QStringLiteral("max"); };
        d.closeApp = [this] { ++closes; };
        d.log = [this](const QString& line) { logs << line; };
        d.notice = [this](const QString& text) { notices << text; };
        return d;
    }

    // Replaces any controller still there, and returns once the events queued by start() are
    // handled. With no hold and a free lock the engine normally exists by then and has had its
    // first open.
    PlayerController& open(const QString& url, const QString& type, const QString& title = "Channel", const QString& id = "42")
    {
        ctl = std::make_unique<PlayerController>();
        ctl->setDeps(deps());
        ctl->setArgs(url, title, type, {}, {}, id, {}, "General");
        QObject::connect(ctl.get(), &PlayerController::viewChanged, [this] { ++rebuilds; });
        QObject::connect(ctl.get(), &PlayerController::exited, [this] { ++exits; });
        // Started last: signals sent during start() would otherwise miss the counters.
        ctl->start();
        QCoreApplication::processEvents();
        return *ctl;
    }
    // The newest engine. It must not be called while `engines` is empty, as when the slot or the
    // factory is held.
    FakePlayerEngine& engine() { return *engines.back(); }
    // Each test starts later than the last: the OK debounce is process-wide.
    static qint64 nextEpoch()
    {
        static qint64 epoch = 1'700'000'000'000LL;
        // Each step is 100,000 seconds, nearly 28 hours, far more than a test here advances, so
        // the time spans of two tests do not overlap.
        return epoch += 100'000'000LL;
    }
    // The order of these members matters. The lock, the services and the guard take the clock's
    // address, so it is declared before them and destroyed after them; the same goes for the
    // directory and the preferences in it.
    VirtualTime vt{nextEpoch()};
    ScriptedLock lock{vt};
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService service{&prefs, &vt};
    ParentalGuard guard{&service, &vt};
    std::unique_ptr<StorageService> storage;
    QStringList notices;
    // Shared ownership keeps a fake readable after its controller is gone, which the disposal
    // tests need.
    std::vector<std::shared_ptr<FakePlayerEngine>> engines;
    QList<PlayerEngineConfig> configs;
    std::shared_ptr<Hold> factoryHold;
    // Handed to engines as they are made: while held, setting their properties does not finish.
    std::shared_ptr<Hold> propsHold;
    std::shared_ptr<Hold> surfaceHold; // new engines' surfaces are ready once released
    std::deque<QString> seedAnswers; // how the opens of new engines answer
    bool softwareSeed = false;       // new engines draw on a CPU rasterizer
    std::unique_ptr<PlayerController> ctl;
    QStringList logs;
    int rebuilds = 0;
    int exits = 0;
    int closes = 0;
};

TEST_F(PlayerControllerTest, DerivedValuesOfTheRouteArguments)
{
    struct Case {
        QString url, title, type, id;
        bool live, resumable, uhd;
        QString storage, logId;
    };
    // Without an id the whole address becomes the storage id, but the log gets just "url", so the
    // address stays out of it. The 4K mark comes from the title in the second row and from 2160 in
    // the address in the third. A catch-up programme is neither live nor resumable.
    const QList<Case> cases = {
        {"http://h.test/live/u/p/7.ts", "News HD", "live", "7", true, false, false, "7", "7"},
        {"http://h.test/movie/u/p/9.mkv", "Film 4K", "movie", "", false, true, true, "http://h.test/movie/u/p/9.mkv", "url"},
        {"http://h.test/2160/ep.mp4", "Episode 1080", "series", "ep_1", false, true, true, "ep_1", "ep_1"},
        {"http://h.test/c.ts", "Old show", "catchup", "c1", false, false, false, "c1", "c1"},
        {"http://h.test/r.mp3", "Radio", "radio", "r1", false, false, false, "r1", "r1"},
    };
    for (const Case& c : cases) {
        // No deps and no start(): these values follow from the arguments alone.
        PlayerController p;
        p.setArgs(c.url, c.title, c.type, "http://h.test/logo.png", "hint", c.id, {}, "Group");
        EXPECT_EQ(p.live(), c.live) << c.title.toStdString();
        EXPECT_EQ(p.resumable(), c.resumable) << c.title.toStdString();
        EXPECT_EQ(p.is4K(), c.uhd) << c.title.toStdString();
        EXPECT_EQ(p.effectiveStorageId(), c.storage);
        EXPECT_EQ(p.idForLog(), c.logId);
        const Channel ch = p.asChannel();
        // The channel carries the storage id, so an item opened without an id is still kept under
        // its address.
        EXPECT_EQ(ch.id, c.storage);
        EXPECT_EQ(ch.logoUrl, QString("http://h.test/logo.png"));
        EXPECT_EQ(ch.catchupDays, 0);
    }
}

TEST_F(PlayerControllerTest, UrlFormsAndRequestHeaders)
{
    struct Case {
        QString url, type, optimized;
    };
    // A live address swaps only its final .ts for .m3u8; the same letters in the host or in a
    // folder stay. One with ?olv=ts is left alone, and so is a film.
    const QList<Case> cases = {
        {"http://h.test/live/u/p/7.ts", "live", "http://h.test/live/u/p/7.m3u8"},
        {"http://ts.host.ts/a.ts/b/7.ts", "live", "http://ts.host.ts/a.ts/b/7.m3u8"},
        {"http://h.test/live/u/p/7.ts?olv=ts", "live", "http://h.test/live/u/p/7.ts?olv=ts"},
        {"http://h.test/movie/u/p/7.ts", "movie", "http://h.test/movie/u/p/7.ts"},
    };
    for (const Case& c : cases) {
        PlayerController p;
        p.setArgs(c.url, "x", c.type);
        EXPECT_EQ(p.optimizedUrl(), c.optimized) << c.url.toStdString();
    }
    const HeaderList h = PlayerController::headersFor("https://user:pw@h.test:8443/live/7.ts");
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h[0].first, "User-Agent");
    EXPECT_TRUE(h[0].second.contains("Android 11"));
    // The Referer is cut down to scheme and host: the user name, password, port and path of the
    // stream address are not passed on.
    EXPECT_EQ(h[1], qMakePair(QString("Referer"), QString("https://h.test/")));
    EXPECT_EQ(h[2], qMakePair(QString("Connection"), QString("keep-alive")));
}

TEST_F(PlayerControllerTest, ALiveChannelReconnectsForEverAlternatingItsUrlForms)
{
    open("http://h.test/live/u/p/7.ts", "live");
    ASSERT_EQ(engine().openedUrls.size(), 1);
    // Every open fails from now on.
    for (int i = 0; i < 8; ++i)
        engine().openAnswers.push_back("http 503 Service Unavailable");
    // The first open loaded but the stream never plays: the watchdog ends it.
    vt.advance(16000);
    // The first open answered well, so it is the missing picture that counts as the failure.
    EXPECT_EQ(ctl->lastReason(), "no-first-frame");
    EXPECT_TRUE(ctl->reconnecting());
    // The seventh open falls at 31,500 ms. This runs on to 46,000, so later attempts are in the
    // list too and mid() cuts them off.
    vt.advance(30000);
    const QStringList urls = engine().openedUrls.mid(0, 7);
    const QString m3u8 = "http://h.test/live/u/p/7.m3u8", ts = "http://h.test/live/u/p/7.ts";
    // The first retry repeats the same form, since one hiccup says little about it; from the
    // second retry on the forms take turns.
    EXPECT_EQ(urls, (QStringList{m3u8, m3u8, ts, m3u8, ts, m3u8, ts}));
    const std::vector<qint64>& openTimes = engine().openTimes;
    ASSERT_GE(openTimes.size(), 7u);
    // Measured from the second open on, because the gap before it also holds the watchdog's wait.
    // The delay doubles from one second and stays at four.
    const std::vector<qint64> gaps = {openTimes[2] - openTimes[1], openTimes[3] - openTimes[2], openTimes[4] - openTimes[3],
                                      openTimes[5] - openTimes[4], openTimes[6] - openTimes[5]};
    EXPECT_EQ(gaps, (std::vector<qint64>{1000, 2000, 4000, 4000, 4000}));
    // 16,000 ms until the watchdog's verdict plus the first delay of 500.
    EXPECT_EQ(openTimes[1], 16500);
    EXPECT_FALSE(ctl->errorOverlayVisible());
    EXPECT_TRUE(ctl->spinnerVisible());
    EXPECT_TRUE(ctl->reconnecting());
    // The path can carry an account's name and password, so no log line may show even the host.
    for (const QString& l : logs)
        EXPECT_FALSE(l.contains("h.test")) << l.toStdString();
}

TEST_F(PlayerControllerTest, AFilmGivesUpAtTheThirdFailureWithTheTextOfItsReason)
{
    struct Case {
        QString answer;
        QString text;
        std::vector<qint64> opens;
    };
    // Quick failures are retried after 500 and then 1000 ms. A hanging open first runs into its 15
    // s limit: 15,000 + 500 = 15,500, and 15,500 + 15,000 + 1000 = 31,500.
    const QList<Case> cases = {
        {"http 403 Forbidden", "Access denied by provider", {0, 500, 1500}},
        {"hang", "Network error — check connection", {0, 15500, 31500}},
        {"unrecognized file format", "Stream format not supported", {0, 500, 1500}},
        {"loading failed", "Could not play this stream", {0, 500, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        engines.clear();
        vt.advance(100000);
        const qint64 t0 = vt.now();
        // Seeded before open(), because the first open happens inside it, before the test can
        // reach the engine.
        seedAnswers = {c.answer, c.answer, c.answer};
        open("http://h.test/movie/u/p/9.mp4", "movie", "Film");
        vt.advance(60000);
        // Exactly three after a full minute: the ladder has ended and nothing goes on behind the
        // overlay.
        ASSERT_EQ(engine().openedUrls.size(), 3);
        std::vector<qint64> rel;
        for (qint64 t : engine().openTimes)
            rel.push_back(t - t0);
        EXPECT_EQ(rel, c.opens);
        EXPECT_TRUE(ctl->errorOverlayVisible());
        EXPECT_EQ(ctl->errorText(), c.text);
        EXPECT_FALSE(ctl->spinnerVisible());
        EXPECT_FALSE(ctl->wedged());

        // The overlay's keys: arrows move between Retry and Back; OK on Retry
        // starts a fresh ladder at once.
        EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Right)));
        EXPECT_EQ(ctl->errorFocus(), 1);
        EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Left)));
        EXPECT_EQ(ctl->errorFocus(), 0);
        // Makes the retried open fail as well, so that the delay after it can be measured.
        engine().openAnswers.push_back("http 403 Forbidden");
        EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return)));
        vt.advance(1);
        EXPECT_FALSE(ctl->errorOverlayVisible());
        EXPECT_EQ(engine().openedUrls.size(), 4);
        // 1 + 499 ms after OK: the delay is back at its first step of 500, so the old count was
        // dropped.
        vt.advance(499);
        EXPECT_EQ(engine().openedUrls.size(), 5);
        vt.advance(60000);
        ctl.reset();
    }
}

TEST_F(PlayerControllerTest, TheLadderResetsOnlyAfterRealPlayback)
{
    open("http://h.test/movie/u/p/9.mp4", "movie", "Film");
    engine().play(5, 600);
    vt.advance(1000);
    engine().startBuffering();
    // Buffering after playback is allowed 12 s; the thirteenth second makes sure the watchdog has
    // looked.
    vt.advance(13000);
    EXPECT_EQ(ctl->lastReason(), "buffer-stall");
    EXPECT_EQ(ctl->retryStep(), 1);
    vt.advance(500);
    ASSERT_EQ(engine().openedUrls.size(), 2);
    engine().play(6, 600);
    // The reopening did not clear the count by itself; the position the engine now reports does.
    EXPECT_EQ(ctl->retryStep(), 0);

    // A second stall after real playback starts over at 0.5 s.
    engine().startBuffering();
    vt.advance(13000);
    EXPECT_EQ(ctl->retryStep(), 1);
    vt.advance(500);
    ASSERT_EQ(engine().openedUrls.size(), 3);
    // That open loads but never shows a picture: the next failure is the
    // second in a row (1 s), then the overlay.
    vt.advance(16000);
    EXPECT_EQ(ctl->lastReason(), "no-first-frame");
    EXPECT_EQ(ctl->retryStep(), 2);
    // One millisecond short of the 1 s delay, then exactly on it.
    vt.advance(999);
    EXPECT_EQ(engine().openedUrls.size(), 3);
    vt.advance(1);
    EXPECT_EQ(engine().openedUrls.size(), 4);
    // The third failure in a row, after the stall and the first open without a picture, so a film
    // stops here.
    vt.advance(16000);
    EXPECT_TRUE(ctl->errorOverlayVisible());
    EXPECT_EQ(ctl->errorText(), "Could not play this stream");
}

TEST_F(PlayerControllerTest, WatchdogLimits)
{
    struct Case {
        const char* name;
        QString type;
        std::function<void(FakePlayerEngine&, VirtualTime&)> setUp;
        qint64 quietUntil; // no verdict at this time after the open …
        QString reason;    // … this one 1 s later
    };
    // Four limits: 15 s without a picture, 25 s if the engine says it is buffering, 12 s for
    // buffering after playback, 10 s for a live position that stands still. The live row reports
    // 100 and then 101, so the picture has moved once before it freezes.
    const QList<Case> cases = {
        {"no picture, idle", "movie", [](FakePlayerEngine&, VirtualTime&) {}, 15000, "no-first-frame"},
        {"no picture, buffering", "movie", [](FakePlayerEngine& e, VirtualTime&) { e.startBuffering(); }, 25000, "no-first-frame"},
        {"buffering after playing", "movie",
         [](FakePlayerEngine& e, VirtualTime&) {
             e.play(3, 600);
             e.startBuffering();
         },
         12000, "buffer-stall"},
        {"frozen live picture", "live",
         [](FakePlayerEngine& e, VirtualTime&) {
             e.play(100);
             e.play(101);
         },
         10000, "live-stall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engines.clear();
        vt.advance(100000);
        const qint64 t0 = vt.now();
        open("http://h.test/x/9.m3u8", c.type);
        c.setUp(engine(), vt);
        // Counted from the open and not from the last step, so time used by setUp could not shift
        // the limit.
        vt.advanceTo(t0 + c.quietUntil);
        EXPECT_EQ(ctl->recoveries(), 0);
        vt.advanceTo(t0 + c.quietUntil + 1000);
        // One recovery and not more: the verdict is given once, not again on each look.
        EXPECT_EQ(ctl->recoveries(), 1);
        EXPECT_EQ(ctl->lastReason(), c.reason);
        ctl.reset();
    }
}

TEST_F(PlayerControllerTest, FriendlyErrorTexts)
{
    // Matched by words found anywhere in the reason and in either case, as CODEC and "HTTP error
    // 403" show. A reason with no known word, or none at all, gets the general text.
    const QList<QPair<QString, QString>> cases = {
        {"open-failed: Unsupported CODEC", "Stream format not supported"},
        {"open-failed: unrecognized file format", "Stream format not supported"},
        {"open-failed: Network unreachable", "Network error — check connection"},
        {"open-failed: could not connect", "Network error — check connection"},
        {"open-failed: open timeout", "Network error — check connection"},
        {"open-failed: http 401", "Access denied by provider"},
        {"open-failed: HTTP error 403 Forbidden", "Access denied by provider"},
        {"no-first-frame", "Could not play this stream"},
        {"", "Could not play this stream"},
    };
    for (const auto& [reason, text] : cases)
        EXPECT_EQ(PlayerController::friendlyError(reason), text) << reason.toStdString();
}

TEST_F(PlayerControllerTest, ALiveTickRedrawsOnlyWhenItsViewChanges)
{
    for (const QString type : {"live", "movie"}) {
        engines.clear();
        open("http://h.test/x/9.m3u8", type);
        engine().play(10, type == "live" ? 0 : 600);
        // Taken after the first picture, so the redraws that come with starting are not counted.
        const int before = rebuilds;
        for (int i = 0; i < 3; ++i) {
            // A film's position moves and its progress has to be redrawn at each tick. The live
            // ticks change nothing the screen shows, so they must cost no redraw.
            engine().pos += type == "live" ? 0 : 1;
            engine().tick();
        }
        EXPECT_EQ(rebuilds - before, type == "live" ? 0 : 3) << type.toStdString();
        EXPECT_TRUE(ctl->playing());
        EXPECT_FALSE(ctl->loading());
        ctl.reset();
    }
}

TEST_F(PlayerControllerTest, AHeldEngineSlotShowsTheCardAndHealsOntoANewEngine)
{
    lock.held = true;
    open("http://h.test/live/7.m3u8", "live");
    vt.runUntil([&] { return ctl->wedged(); }, 60000);
    ASSERT_TRUE(ctl->wedged());
    // The card came up before any engine was made: the controller waits for the engine slot first
    // and creates nothing while that is held.
    EXPECT_TRUE(engines.empty());
    EXPECT_TRUE(ctl->wedgeDetail().startsWith("W:slot-held"));
    EXPECT_EQ(PlayerEngineGate::wedgeReason(), QString("lock-held"));
    // The stuck address is remembered for the whole process, which is why SetUp and TearDown clear
    // that memory.
    EXPECT_TRUE(WedgedStreamMemory::instance().contains("http://h.test/live/7.m3u8"));
    // Keys while the card shows go to the card.
    int focusAsks = 0;
    QObject::connect(ctl.get(), &PlayerController::focusWedgeCard, [&] { ++focusAsks; });
    // The key counts as handled, but all it does is ask the card to take the focus.
    EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Up)));
    EXPECT_EQ(focusAsks, 1);

    // The lock frees by itself in three seconds. No key is pressed: the controller has to notice
    // it, make its first engine, open the stream and forget the address.
    lock.freeAt = vt.now() + 3000;
    vt.advance(6000);
    EXPECT_FALSE(ctl->wedged());
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(engine().openedUrls, QStringList{"http://h.test/live/7.m3u8"});
    EXPECT_FALSE(WedgedStreamMemory::instance().contains("http://h.test/live/7.m3u8"));
    EXPECT_TRUE(logs.filter("PLAYER rung-switch").size() == 1);
}

TEST_F(PlayerControllerTest, TheFinerScalersAreLeftOutOnACpuRasterizer)
{
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "CPU rasterizer" : "GPU");
        engines.clear();
        // Set before open(), as the factory copies it into the engine it makes.
        softwareSeed = software;
        open("http://h.test/movie/9.mp4", "movie");
        ASSERT_TRUE(waitUntil([&] { return !engines.empty() && !engine().openedUrls.isEmpty(); }));
        // The stream's own tuning is set either way, before the open.
        EXPECT_TRUE(engine().properties.contains("cache=yes"));
        EXPECT_EQ(engine().properties.contains("scale=spline36"), !software);
        EXPECT_EQ(engine().properties.filter("sigmoid-upscaling").isEmpty(), software);
        ctl.reset();
    }
}

TEST_F(PlayerControllerTest, TheFirstOpenWaitsForThePictureSurfaceThatIsMadeWhileThePropertiesAreSet)
{
    surfaceHold = std::make_shared<Hold>();
    open("http://h.test/movie/9.mp4", "movie");
    ASSERT_TRUE(waitUntil([&] { return !engines.empty() && engine().properties.contains("cache=yes"); }));
    // The properties are already set, so the surface is the one thing the open still waits for.
    vt.advance(2000);
    // Two virtual seconds change nothing: the wait does not give up and open early.
    EXPECT_TRUE(engine().openedUrls.isEmpty()) << "an open before the render context plays the sound alone";
    // Only the render context tells what draws the picture.
    engine().software = true;
    surfaceHold->release();
    ASSERT_TRUE(waitUntil([&] { return !engine().openedUrls.isEmpty(); }));
    // `software` was set after the properties but before the release, so the choice of scalers has
    // to be made once the surface is ready.
    EXPECT_TRUE(engine().properties.filter("scale=").isEmpty()) << "the finer scalers chosen before the renderer was known";
}

TEST_F(PlayerControllerTest, SlowPropertiesWedgeOnlyWhileTheLockIsHeld)
{
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "lock held" : "lock free");
        engines.clear();
        // Free at first so that the engine gets made; the lock is taken only when the properties
        // are already hanging.
        lock.held = false;
        propsHold = std::make_shared<Hold>();
        open("http://h.test/movie/9.mp4", "movie");
        ASSERT_EQ(engines.size(), 1u);
        lock.held = held;
        // Too early for a verdict in both cases. By 29 s the held lock has confirmed the wedge,
        // while a free one leaves the set-up merely slow.
        vt.advance(8000);
        EXPECT_FALSE(ctl->wedged());
        vt.advance(21000);
        EXPECT_EQ(ctl->wedged(), held);
        EXPECT_TRUE(engine().openedUrls.isEmpty());
        if (held) {
            EXPECT_TRUE(ctl->wedgeDetail().startsWith("W:props-timeout"));
        } else {
            // A slow set-up is not thrown away: once the properties finish, the stream opens on
            // the same engine.
            propsHold->release();
            vt.advance(1);
            EXPECT_EQ(engine().openedUrls.size(), 1);
        }
        // Released in both cases, so that no coroutine stays parked on the hold into the next
        // round.
        propsHold->release();
        propsHold.reset();
        ctl.reset();
        PlayerEngineGate::install(&lock, &vt);
    }
}

TEST_F(PlayerControllerTest, ASetUpThatNeverOpensIsConfirmedAfterItsDeadline)
{
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "lock held" : "lock free");
        lock.held = false;
        // Here the factory itself hangs, so there is no engine whose steps could time out; only
        // the deadline over the whole set-up can notice it.
        factoryHold = std::make_shared<Hold>();
        open("http://h.test/movie/9.mp4", "movie");
        lock.held = held;
        vt.advance(30000);
        EXPECT_FALSE(ctl->wedged());
        // 46 s in all. Passing the deadline is not enough: the lock is asked, and only a held one
        // brings the card.
        vt.advance(16000);
        EXPECT_EQ(ctl->wedged(), held);
        if (held) {
            EXPECT_TRUE(ctl->wedgeDetail().startsWith("W:setup-deadline"));
        }
        // The controller goes while its factory is still paused; the release after it lets that
        // coroutine finish with nobody waiting for the engine.
        ctl.reset();
        factoryHold->release();
        factoryHold.reset();
        PlayerEngineGate::install(&lock, &vt);
    }
}

TEST_F(PlayerControllerTest, AnOpenTimeOutWithAHeldLockWedgesAndAClosedWedgedScreenKeepsItsEngine)
{
    open("http://h.test/live/7.m3u8", "live");
    engine().media = true;
    // Set after the first open has loaded, so these answers are for the reopenings alone.
    engine().openAnswers = {"hang", "hang", "hang", "hang", "hang", "hang"};
    engine().play(1);
    engine().startBuffering();
    vt.advance(13000); // buffer-stall, reopen; the reopen hangs
    // Taken only now, so the wedge is found through the open that times out and not through the
    // slot or the set-up.
    lock.held = true;
    // The retry delay of 500 ms and the 15 s open limit make the 15,500; the rest leaves time for
    // the lock to be confirmed as held.
    vt.advance(15500 + 45000 + 1000);
    ASSERT_TRUE(ctl->wedged());
    EXPECT_TRUE(ctl->wedgeDetail().startsWith("W:open-timeout"));
    EXPECT_FALSE(ctl->spinnerVisible());
    const int opensAtWedge = engine().openedUrls.size();
    vt.advance(20000);
    EXPECT_EQ(engine().openedUrls.size(), opensAtWedge); // nothing of the ladder runs

    // Own references to the engine and to its count of stops, to compare once the controller has
    // let go.
    auto wedgedEngine = engines.front();
    const int stopsAtWedge = wedgedEngine->stops;
    ctl->dispose();
    // A wedged engine is left alone: no disposal is queued for it, and it gets neither another
    // stop nor a dispose.
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 0);
    vt.advance(10000);
    EXPECT_FALSE(wedgedEngine->disposed);
    EXPECT_EQ(wedgedEngine->stops, stopsAtWedge);
}

TEST_F(PlayerControllerTest, ClosingAPlayingScreenDisposesItsEngineThroughTheGate)
{
    open("http://h.test/live/7.m3u8", "live");
    engine().play(1);
    auto e = engines.front();
    ctl->dispose();
    vt.advance(100);
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 0);
    // Stopped once and then disposed, with nothing left waiting in the gate.
    EXPECT_EQ(e->stops, 1);
    EXPECT_TRUE(e->disposed);
}

TEST_F(PlayerControllerTest, AProtectedItemLeavesWhenTheGuardRelocks)
{
    service.setPin("1234");
    guard.markUnlocked();
    open("http://h.test/movie/9.mp4", "movie", "Film", "cwx_9");
    engine().play(3, 600);
    // 1300 s is longer than the unlock lasts. A film that is already running may go on; only an
    // explicit lock ends it.
    vt.advance(1300 * 1000); // the unlock period lapses: no exit
    EXPECT_EQ(exits, 0);
    guard.markUnlocked();
    guard.lockNow(); // the app left the front
    // The relock leaves through the same signal as Back does, and leaves once.
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(ctl->exiting());
}

TEST_F(PlayerControllerTest, BackHidesTheControlsOfAPlayingScreenAndLeavesOtherwise)
{
    open("http://h.test/movie/9.mp4", "movie");
    // Releasing the key is taken but does nothing; Back acts on the press, so one push cannot
    // count twice.
    EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Escape)));
    EXPECT_EQ(exits, 0);
    engine().play(3, 600);
    ASSERT_TRUE(ctl->controlsVisible());
    // With a picture running, the first Back just hides the bars.
    EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Escape)));
    EXPECT_FALSE(ctl->controlsVisible());
    vt.advance(100);
    ctl->onSystemBack(); // within 160 ms of the last: ignored
    EXPECT_EQ(exits, 0);
    // 100 + 60 ms is exactly 160, and that is already late enough.
    vt.advance(60);
    ctl->onSystemBack();
    EXPECT_EQ(exits, 1);
    // The screen is on its way out, so another Back must not send a second exit.
    ctl->onSystemBack();
    EXPECT_EQ(exits, 1);

    // Before the first picture Back leaves at once.
    open("http://h.test/movie/9.mp4", "movie");
    // No time has passed since the last Back, yet this one counts: the 160 ms belong to one
    // controller. The counter of exits runs on over both.
    ctl->onSystemBack();
    EXPECT_EQ(exits, 2);
}

// Stores a position and duration (ms) for `id` as an earlier visit left them.
void storeResume(StorageService& s, const QString& id, qint64 posMs, qint64 durMs)
{
    // Both writes are run to their end, so a player opened next finds them in the store.
    run(s.setVodPosition(id, posMs, true));
    run(s.setVodDuration(id, durMs));
}

TEST_F(PlayerControllerTest, AFilmOpensAtItsStoredPositionUnlessItIsTooEarlyOrAtTheEnd)
{
    struct Case {
        qint64 saved, dur;
        std::optional<double> start;
        bool keptInStore;
    };
    // The store holds milliseconds and the engine gets seconds: 95,000 becomes 95.0. 10,999 is cut
    // to 10 whole seconds and ignored, but the entry stays; 590,000 of 600,000 is close enough to
    // the end to be dropped.
    const QList<Case> cases = {
        {95000, 600000, 95.0, true},
        {10999, 600000, std::nullopt, true}, // 10 whole seconds are ignored
        {590000, 600000, std::nullopt, false}, // a leftover at the end is removed
    };
    for (const Case& c : cases) {
        engines.clear();
        storeResume(*storage, "m1", c.saved, c.dur);
        open("http://h.test/movie/u/p/m1.mp4", "movie", "Film", "m1");
        ASSERT_EQ(engine().starts.size(), 1u);
        EXPECT_EQ(engine().starts[0], c.start) << c.saved;
        // The removal runs as a task of its own, so it gets a moment before the store is read.
        vt.advance(10);
        EXPECT_EQ(storage->getVodPosition("m1").has_value(), c.keptInStore) << c.saved;
        ctl.reset();
    }
    // A catch-up programme neither loads nor saves a position.
    engines.clear();
    storeResume(*storage, "c1", 95000, 600000);
    open("http://h.test/c.ts", "catchup", "Old show", "c1");
    EXPECT_EQ(engine().starts[0], std::nullopt);
    engine().play(40, 600);
    // Longer than the 5 s between two saves, so a film would have stored 46 s by now.
    vt.advance(6000);
    engine().play(46, 600);
    EXPECT_EQ(storage->getVodPosition("c1"), 95000);
}

// A playlist that gave a film another id than the one its row was stored
// under (two addresses once shared the provider's stream id "1"): the film
// opens where that row left it, and the other address never does.
TEST_F(PlayerControllerTest, AFilmOpensAtThePositionOfTheRowStoredUnderItsOldId)
{
    // The row as it was kept under the id "1", with the address it was played from.
    Channel old;
    old.id = "1";
    old.name = "Alpha";
    old.streamUrl = "http://vod.one.example/movie/alice/secret/1.mp4";
    old.type = "movie";
    run(storage->addRecentlyWatched(old));
    storeResume(*storage, "1", 95000, 600000);

    open("http://vod.two.example/movie/bob/hunter2/1.mkv", "movie", "Beta", "b7e1c2d3a4f50617");
    ASSERT_EQ(engine().starts.size(), 1u);
    // This address also ends in stream number 1, but host and account differ, so the other film's
    // position must not be taken over.
    EXPECT_EQ(engine().starts[0], std::nullopt);
    ctl.reset();

    engines.clear();
    // Same address under a new id: the row is found by its address, and the position comes from
    // the row's old id.
    open(old.streamUrl, "movie", "Alpha", "a0f1e2d3c4b5a697");
    ASSERT_EQ(engine().starts.size(), 1u);
    EXPECT_EQ(engine().starts[0], 95.0);
}

TEST_F(PlayerControllerTest, TheResumeJumpIsConfirmedOrSentAgainThenGivenUp)
{
    storeResume(*storage, "m1", 95000, 600000);
    open("http://h.test/movie/u/p/m1.mp4", "movie", "Film", "m1");
    // Landed where it should: settled and announced once.
    engine().play(95.2, 600);
    EXPECT_TRUE(ctl->resumeSettled());
    EXPECT_EQ(notices, QStringList{"Resumed from 01:35"});

    // Opened at 95 s but the engine keeps showing 2 s: re-sends 6, 5 and 7 s
    // apart (the first deadline is 3 s after the open), then it gives up.
    ctl.reset();
    engines.clear();
    notices.clear();
    // Read again because the first visit has played since and may have saved; this is the value
    // the failed jump has to leave alone.
    const std::optional<qint64> stored = storage->getVodPosition("m1");
    ASSERT_TRUE(stored.has_value());
    open("http://h.test/movie/u/p/m1.mp4", "movie", "Film", "m1");
    const qint64 t0 = vt.now();
    std::vector<qint64> seeks;
    // Every half second the engine reports 2 s again. A step in which the list of seeks grows is
    // one where the controller sent the jump again.
    for (int ms = 0; ms <= 40000; ms += 500) {
        vt.advanceTo(t0 + ms);
        const size_t before = engine().seeks.size();
        engine().play(2, 600);
        if (engine().seeks.size() > before)
            seeks.push_back(ms);
    }
    EXPECT_EQ(seeks, (std::vector<qint64>{6000, 11000, 18000}));
    EXPECT_TRUE(ctl->resumeGaveUp());
    EXPECT_TRUE(notices.isEmpty());
    // Given up, the early position is not saved over the stored spot.
    ctl.reset();
    // Closing the screen saves nothing either; otherwise the 2 s would wipe out the place the
    // viewer had reached.
    EXPECT_EQ(storage->getVodPosition("m1"), stored);
}

TEST_F(PlayerControllerTest, ProgressIsSavedEveryFiveSecondsAndAFinishedFilmLeavesContinueWatching)
{
    open("http://h.test/movie/u/p/m2.mp4", "movie", "Film", "m2");
    engine().play(4, 600);
    EXPECT_FALSE(storage->getVodPosition("m2").has_value()); // 4 s is never saved
    vt.advance(5000);
    engine().play(30, 600);
    // The fake is told seconds and the store keeps milliseconds, for position and duration alike.
    EXPECT_EQ(storage->getVodPosition("m2"), 30000);
    EXPECT_EQ(storage->getVodDuration("m2"), 600000);
    vt.advance(2000);
    engine().play(32, 600);
    EXPECT_EQ(storage->getVodPosition("m2"), 30000); // less than 5 s after the last save
    EXPECT_EQ(storage->getContinueWatching().size(), 1);

    // Near the end for 3 s: finished, and out of continue watching.
    engine().play(590, 600);
    // One report near the end is not enough: a seek there by mistake would otherwise remove the
    // film from the list.
    vt.advance(3000);
    engine().play(593, 600);
    vt.advance(10);
    EXPECT_TRUE(ctl->finished());
    // The entry and the position both go, so the next visit starts from the beginning.
    EXPECT_TRUE(storage->getContinueWatching().isEmpty());
    EXPECT_FALSE(storage->getVodPosition("m2").has_value());
    // Played again well before the end: not finished any more.
    engine().play(100, 600);
    EXPECT_FALSE(ctl->finished());
}

TvKeyEvent down(int key) { return TvKeyEvent::make(TvKeyEvent::Down, key); }

TEST_F(PlayerControllerTest, KeysByStreamKindAndControlsVisibility)
{
    // `pauses` counts the play or pause orders that reached the engine, and a cursor of -1 means
    // that no control is selected.
    struct Case {
        const char* name;
        QString type;
        bool shown;
        int key;
        // What follows, checked on the fake engine and the screen.
        int pauses;
        bool seekPending;
        int cursor;
        bool shownAfter;
    };
    // The same key differs by kind: Right seeks in a film, but live cannot seek, so the cursor
    // goes from none to the first control. Hidden bars matter for OK, which then only shows them,
    // and not for K, which acts at once.
    const QList<Case> cases = {
        {"space pauses a film", "movie", true, Qt::Key_Space, 1, false, -1, true},
        {"space on live does nothing", "live", true, Qt::Key_Space, 0, false, -1, true},
        {"K acts with hidden bars", "movie", false, Qt::Key_K, 1, false, -1, true},
        {"right seeks a film", "movie", true, Qt::Key_Right, 0, true, -1, true},
        {"right moves the cursor on live", "live", true, Qt::Key_Right, 0, false, 0, true},
        {"OK with hidden bars only shows them", "movie", false, Qt::Key_Return, 0, false, -1, true},
        {"OK with the cursor at none plays or pauses", "movie", true, Qt::Key_Return, 1, false, -1, true},
        {"another key shows the bars", "live", false, Qt::Key_A, 0, false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engines.clear();
        vt.advance(1000); // past the OK debounce of the previous case
        open("http://h.test/x/9.m3u8", c.type);
        engine().play(30, c.type == "live" ? 0 : 600);
        QCoreApplication::processEvents();
        if (!c.shown)
            vt.advance(5000); // the bars hide by themselves while playing
        ASSERT_EQ(ctl->controlsVisible(), c.shown);
        EXPECT_TRUE(ctl->onKey(down(c.key)));
        EXPECT_EQ(int(engine().pauses.size()), c.pauses);
        // Pending and not yet sent: the seek waits for further presses first.
        EXPECT_EQ(ctl->pendingSeekMs().has_value(), c.seekPending);
        EXPECT_EQ(ctl->controlCursor(), c.cursor);
        EXPECT_EQ(ctl->controlsVisible(), c.shownAfter);
        // Held keys repeat nothing.
        EXPECT_FALSE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Repeat, c.key)));
        EXPECT_EQ(int(engine().pauses.size()), c.pauses);
        ctl.reset();
    }
}

TEST_F(PlayerControllerTest, SeeksWithinTheCoalescingDelayAddUpToOneClampedSeek)
{
    open("http://h.test/movie/9.mp4", "movie");
    engine().play(100, 600);
    // Each press adds 10 s to the waiting target and not to the engine's position, which is still
    // 100: 110, 120, 130. The 100 ms between presses are shorter than the delay, so nothing is
    // sent yet.
    for (int i = 0; i < 3; ++i) {
        ctl->onKey(down(Qt::Key_L));
        vt.advance(100);
    }
    EXPECT_EQ(ctl->pendingSeekMs(), 130000);
    EXPECT_TRUE(engine().seeks.empty());
    // 420 ms after the last press the sum goes out as one seek.
    vt.advance(320);
    ASSERT_EQ(engine().seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(engine().seeks[0], 130.0);
    // Never past the ends.
    engine().play(595, 600);
    ctl->onKey(down(Qt::Key_Right));
    vt.advance(400);
    // Held at the duration of 600 and, below, at 0, since 4 s less one step back would be
    // negative.
    EXPECT_DOUBLE_EQ(engine().seeks.back(), 600.0);
    engine().play(4, 600);
    ctl->onKey(down(Qt::Key_J));
    vt.advance(400);
    EXPECT_DOUBLE_EQ(engine().seeks.back(), 0.0);
    // A seek still waiting when the screen closes is dropped.
    ctl->onKey(down(Qt::Key_Right));
    // Keeps the engine in reach: after the reset the test reads its list of seeks once more.
    auto e = engines.back();
    const size_t before = e->seeks.size();
    ctl.reset();
    vt.advance(1000);
    EXPECT_EQ(e->seeks.size(), before);
}

TEST_F(PlayerControllerTest, VolumeStepsClampAndUnmuteRestoresTheKeptLevel)
{
    open("http://h.test/x/9.m3u8", "live");
    engine().play(1);
    ctl->onKey(down(Qt::Key_Up));
    // The level starts at the top, so a step up leaves it at 100; two steps of 5 down then give
    // 90.
    EXPECT_EQ(ctl->volume(), 100.0);
    ctl->onKey(down(Qt::Key_Down));
    ctl->onKey(down(Qt::Key_Down));
    EXPECT_EQ(ctl->volume(), 90.0);
    ctl->onKey(down(Qt::Key_M));
    EXPECT_TRUE(ctl->muted());
    // The engine is set to 0 while the controller keeps the 90 for later.
    EXPECT_EQ(engine().volumes.back(), 0.0);
    ctl->onKey(down(Qt::Key_M));
    EXPECT_FALSE(ctl->muted());
    EXPECT_EQ(engine().volumes.back(), 90.0); // not a sudden 100
    ctl->onKey(down(Qt::Key_M));
    ctl->onKey(down(Qt::Key_Up)); // a volume key unmutes at the new level
    EXPECT_FALSE(ctl->muted());
    // The step counts from the kept 90 and not from the muted 0.
    EXPECT_EQ(engine().volumes.back(), 95.0);
    // 25 steps of 5 are 125, more than the 95 left, so the level has to stop at 0.
    for (int i = 0; i < 25; ++i)
        ctl->onKey(down(Qt::Key_Down));
    EXPECT_EQ(ctl->volume(), 0.0);
}

TEST_F(PlayerControllerTest, TheCursorStopsAtMuteUnlessTheStreamIsAdaptive)
{
    for (const int tracks : {1, 2}) {
        engines.clear();
        open("http://h.test/x/9.m3u8", "live");
        // Set before play(), so the count is known when the screen first takes in the playing
        // stream.
        engine().videoTracks = tracks;
        engine().play(1);
        for (int i = 0; i < 6; ++i)
            ctl->onKey(down(Qt::Key_Right));
        // Six presses are more than there are controls, so the cursor has to stop and not wrap
        // round. A second video track adds one more stop, 3 after 2.
        EXPECT_EQ(ctl->controlCursor(), tracks == 1 ? 2 : 3);
        for (int i = 0; i < 6; ++i)
            ctl->onKey(down(Qt::Key_Left));
        // Left stops at the first control and does not go back to -1.
        EXPECT_EQ(ctl->controlCursor(), 0);
        // Fit on the cursor cycles contain, cover, fill.
        ctl->onKey(down(Qt::Key_Right));
        // Lets the OK debounce pass, which is shared with the previous round.
        vt.advance(200);
        ctl->onKey(down(Qt::Key_Return));
        EXPECT_EQ(ctl->fitIndex(), 1);
        // Index 1 is cover, which the engine gets as a full panscan.
        EXPECT_TRUE(engine().properties.contains("panscan=1.0"));
        ctl.reset();
    }
}

TEST_F(PlayerControllerTest, ResumeTimesAreWrittenWithHoursOnlyFromOneHour)
{
    // 307 s is 5 minutes and 7 seconds; an hour more makes 3907 s. Minutes keep two digits in both
    // forms, while the hour is written without a leading zero.
    EXPECT_EQ(PlayerController::formatResumeTime(307000), "05:07");
    EXPECT_EQ(PlayerController::formatResumeTime(3907000), "1:05:07");
    EXPECT_EQ(PlayerController::formatResumeTime(0), "00:00");
}

} // namespace
