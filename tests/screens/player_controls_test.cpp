// The player's controls and its return paths on a scripted engine and
// virtual time: what the progress tick repaints, the slider, full screen
// over the host's window channel, the reopen behind the live badge and a
// return from the background (with the lifecycle registration that only
// some hosts make), a platform player view's named events, leaving near the
// end, and the picture-in-picture bridge that this host does not have.
#include "screens/player_screen.h"

#include "fake_player_engine.h"
#include "channels/host_channel_names.h"
#include "channels/method_channel.h"
#include "core/host_messenger.h"
#include "services/ios_pip_service.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/app_lifecycle.h"
#include "utils/desktop_window.h"
#include "utils/tv_remote_keys.h"

#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

// Answers each probe with a free lock, so opening an engine does not have to wait for another
// holder.
class FreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

// Runs a real PlayerController against fake engines, with timers and clock both taken from one
// VirtualTime, so nothing happens between two statements unless a test advances the time. Storage
// and parental guard are real objects over a preferences file in a temporary directory.
class PlayerControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The gate, the clock and the storage instance are process-wide pointers to members of
        // this fixture, which is why TearDown clears each of them before the members are
        // destroyed.
        PlayerEngineGate::install(&lock, &vt);
        Clock::install(&vt);
        prefs.setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(&prefs);
        StorageService::installInstance(storage.get());
        guard.init();
    }
    void TearDown() override
    {
        // The controller goes first, because its destructor still saves progress through the
        // storage and the clock, and its callbacks write to members declared after it.
        ctl.reset();
        // A minute of virtual time lets leftover timers run out while gate, storage and clock are
        // still installed.
        vt.advance(60000);
        // The lifecycle state is shared by the whole process. A test that stopped while the app
        // was hidden would otherwise pass that state on to the next one.
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        PlayerEngineGate::install(nullptr, nullptr);
        StorageService::installInstance(nullptr);
        Clock::install(nullptr);
    }

    // Starts a new controller, and may be called several times in a test. Clearing the list drops
    // only the fixture's references to the old engines; the previous controller lives until the
    // assignment replaces it, and leaves its title then. Storage and the counters carry over, so
    // tests compare counters with a value taken beforehand.
    PlayerController& open(const QString& url, const QString& type, const QString& id = "42", bool lifecycle = false)
    {
        engines.clear();
        ctl = std::make_unique<PlayerController>();
        PlayerController::Deps d;
        d.createEngine = [this](PlayerEngineConfig) -> QCoro::Task<std::shared_ptr<PlayerEngine>> {
            auto e = std::make_shared<FakePlayerEngine>();
            e->clock = &vt;
            // The fixture shares ownership with the controller, so a test can script the engine
            // and read what was asked of it.
            engines.push_back(e);
            co_return e;
        };
        d.timers = &vt;
        d.clock = &vt;
        d.guard = &guard;
        d.qualityPref = [] { return QStringLiteral("auto"); };
        d.hlsBitrateFor = [](const QString&) { return QStringLiteral("max"); };
        d.log = [this](const QString& line) { logs << line; };
        d.notice = [](const QString&) {};
        d.toggleFullScreen = [this] { ++fullScreens; };
        // Off by default, like a host that makes no lifecycle registration; only the background
        // test turns it on.
        d.lifecycleRegistration = lifecycle;
        ctl->setDeps(d);
        ctl->setArgs(url, "Title", type, {}, {}, id, {}, "General");
        QObject::connect(ctl.get(), &PlayerController::viewChanged, [this] { ++views; });
        QObject::connect(ctl.get(), &PlayerController::progressChanged, [this] { ++progress; });
        ctl->start();
        // Delivers events queued during the start, so that the first open has been made when the
        // test goes on.
        QCoreApplication::processEvents();
        return *ctl;
    }
    // The newest engine. The list must not be empty, so call it only after open() has created one.
    FakePlayerEngine& engine() { return *engines.back(); }

    // Each fixture starts 100,000,000 ms (almost 28 hours) after the one before:
    // 1,900,100,000,000, then 1,900,200,000,000. Time therefore does not run backwards between
    // tests, and a timestamp kept in a process-wide object does not end up in the future.
    static qint64 nextEpoch()
    {
        static qint64 epoch = 1'900'000'000'000LL;
        return epoch += 100'000'000LL;
    }
    // Declaration order matters from here on: the clock comes before the service and guard that
    // take its address, and the directory before the preferences whose path it supplies.
    // Destruction runs in reverse, so each outlives its users.
    VirtualTime vt{nextEpoch()};
    FreeLock lock;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService service{&prefs, &vt};
    ParentalGuard guard{&service, &vt};
    std::unique_ptr<StorageService> storage;
    std::vector<std::shared_ptr<FakePlayerEngine>> engines;
    std::unique_ptr<PlayerController> ctl;
    QStringList logs;
    int views = 0;
    int progress = 0;
    int fullScreens = 0;
};

TvKeyEvent down(int key) { return TvKeyEvent::make(TvKeyEvent::Down, key); }

// Counts the two signals separately: viewChanged stands for a rebuild of the screen,
// progressChanged for the cheap repaint of slider and label.
TEST_F(PlayerControlsTest, TheProgressTickRepaintsOnlyTheSliderAndTheTimeLabel)
{
    open("http://h.test/movie/u/p/7.mp4", "movie");
    engine().play(30, 600);
    EXPECT_EQ(ctl->timeLabel(), "00:30 / 10:00");
    // 30 s of 600 s is 0.05.
    EXPECT_DOUBLE_EQ(ctl->sliderValue(), 0.05);
    const int viewsBefore = views, progressBefore = progress;
    // The engine moves on between ticks without telling.
    for (int i = 1; i <= 5; ++i) {
        // Set directly instead of through play(), so the engine reports nothing and only the
        // controller's own 300 ms tick can notice the change.
        engine().pos = 30 + i * 0.3;
        vt.advance(300);
    }
    EXPECT_EQ(views, viewsBefore) << "nothing else is rebuilt by the tick";
    EXPECT_EQ(progress, progressBefore + 5);
    // The last position is 30 + 5 * 0.3 = 31.5 s; the label cuts the fraction off and does not
    // round up to 00:32.
    EXPECT_EQ(ctl->timeLabel(), "00:31 / 10:00");
    // A title over an hour; the label shows the position, the slider the
    // pending target.
    engine().play(3907, 7200);
    // 3907 s is 3600 + 5 * 60 + 7, hence 1:05:07. The hour appears only when there is one.
    EXPECT_EQ(ctl->timeLabel(), "1:05:07 / 2:00:00");
    ctl->seekBy(30);
    ctl->seekBy(30);
    // The second press adds to the pending target, not to the position: 3907 + 30 + 30 = 3967. No
    // time has passed, so the engine is still at 3907 and the label stays there.
    EXPECT_DOUBLE_EQ(ctl->sliderValue(), 3967.0 / 7200.0);
    EXPECT_EQ(ctl->timeLabel(), "1:05:07 / 2:00:00");
    // Hidden bars are not repainted at all.
    ctl->toggleControls();
    ASSERT_FALSE(ctl->controlsVisible());
    const int hiddenProgress = progress;
    engine().pos = 3950;
    // Three tick lengths, with a position that has changed, so a repaint would have had something
    // new to show.
    vt.advance(900);
    EXPECT_EQ(progress, hiddenProgress);

    // Before the duration is known the slider is empty and disabled.
    open("http://h.test/movie/u/p/8.mp4", "movie");
    // This engine was opened but never played, so its duration is unknown and the fraction must
    // come out as 0 without a division by it.
    EXPECT_FALSE(ctl->sliderEnabled());
    EXPECT_EQ(ctl->sliderValue(), 0.0);
    EXPECT_EQ(ctl->timeLabel(), "00:00 / 00:00");
}

// Seeks are held back until the slider has rested, so a drag costs the engine one jump. The stored
// position of 95 s gives the user's seek a pending resume to compete with.
TEST_F(PlayerControlsTest, DraggingTheSliderSendsOneSeekAfterThePauseAndOverridesTheResume)
{
    run(storage->setVodPosition("m5", 95000, true));
    run(storage->setVodDuration("m5", 600000));
    open("http://h.test/movie/u/p/m5.mp4", "movie", "m5");
    engine().play(2, 600); // opened at 95 s, not landed yet
    ASSERT_FALSE(ctl->resumeSettled());
    // The steps come 100 ms apart and each replaces the target before it is sent. The last one
    // wins: 0.45 * 600 s = 270 s.
    for (const double f : {0.2, 0.3, 0.45}) {
        ctl->seekToFraction(f);
        vt.advance(100);
    }
    EXPECT_TRUE(ctl->resumeSettled()) << "the user's seek wins over the resume";
    EXPECT_EQ(ctl->pendingSeekMs(), 270000);
    EXPECT_DOUBLE_EQ(ctl->sliderValue(), 0.45);
    EXPECT_TRUE(engine().seeks.empty());
    // Brings the time since the last step to 420 ms, enough for the single seek to go out.
    vt.advance(320);
    ASSERT_EQ(engine().seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(engine().seeks[0], 270.0);
    // Never past the ends; never on a live channel.
    ctl->seekToFraction(1.7);
    vt.advance(400);
    // 1.7 * 600 s would be 1020 s; the target is held at the duration.
    EXPECT_DOUBLE_EQ(engine().seeks.back(), 600.0);
    open("http://h.test/live/u/p/1.m3u8", "live");
    engine().play(10, 11); // near its edge: no jump to it
    ctl->seekToFraction(0.5);
    vt.advance(400);
    // open() made a new engine, so an empty list means that the channel received no seek at all.
    EXPECT_TRUE(engine().seeks.empty());
}

// Two halves: the key reaches the controller's injected callback, which only counts here, and then
// DesktopWindow is called directly over an in-process channel whose host side the test plays.
TEST_F(PlayerControlsTest, FullScreenGoesToTheHostsWindowChannelAndSwallowsItsErrors)
{
    open("http://h.test/live/u/p/1.m3u8", "live");
    engine().play(1);
    EXPECT_TRUE(ctl->onKey(down(Qt::Key_F)));
    EXPECT_EQ(fullScreens, 1);
    ctl.reset();

    InProcessMessenger messenger;
    HostMessenger::install(&messenger.appSide());
    QStringList calls;
    const MethodChannel host(&messenger.hostSide(), QString::fromLatin1(HostChannelNames::window));
    host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        calls << call.method;
        // The call has already been appended, so the first one sees size 1 and succeeds, and later
        // ones get the error.
        if (calls.size() == 1)
            result.success(true);
        else
            result.error("platform", "no window");
    });
    run(DesktopWindow::toggleFullScreen());
    run(DesktopWindow::toggleFullScreen()); // an error answer is swallowed
    EXPECT_EQ(calls, QStringList({"toggleFullScreen", "toggleFullScreen"}));
    host.setMethodCallHandler({});
    run(DesktopWindow::toggleFullScreen()); // no handler at all
    // The installed pointer refers to a local messenger, so it has to be withdrawn before the test
    // returns.
    HostMessenger::install(nullptr);
    run(DesktopWindow::toggleFullScreen()); // no host
    // Still two: the calls without a handler and without a host had nobody to reach, and returned
    // without throwing.
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(PlayerControlsTest, TheLiveBadgeReopensAtTheLiveEdgeUnlessAnOpenIsInFlight)
{
    open("http://h.test/live/u/p/1.m3u8", "live");
    engine().play(50);
    ASSERT_EQ(engine().openedUrls.size(), 1);
    ctl->goLive();
    // The list belongs to the newest engine, so two entries also show that the reopen used the
    // same engine and did not create another.
    EXPECT_EQ(engine().openedUrls.size(), 2) << "a channel playing normally is reopened too";
    EXPECT_EQ(ctl->lastReason(), "go-live");
    EXPECT_EQ(ctl->recoveries(), 1);
    EXPECT_EQ(ctl->retryStep(), 1);
    // The reopen's first tick has not come: a second press is dropped.
    engine().openAnswers.push_back("hang");
    // The scripted answer leaves this open unfinished, so busy() stays true and the next press
    // adds neither a URL nor a recovery.
    ctl->goLive();
    ASSERT_EQ(engine().openedUrls.size(), 3);
    ASSERT_TRUE(ctl->busy());
    ctl->goLive();
    EXPECT_EQ(engine().openedUrls.size(), 3);
    EXPECT_EQ(ctl->recoveries(), 2);

    // A film reopened this way continues where it was, with its position on screen.
    open("http://h.test/movie/u/p/9.mp4", "movie", "m9");
    engine().play(120, 600);
    ctl->bgReopen();
    ASSERT_EQ(engine().starts.size(), 2u);
    // The start position handed to the second open is where the film was, 120 s. The screen shows
    // it before the engine has reported anything new.
    EXPECT_EQ(engine().starts[1], 120.0);
    EXPECT_DOUBLE_EQ(ctl->shownPositionSecs(), 120.0);
    EXPECT_EQ(ctl->lastReason(), "bg-return");
}

// A channel is judged by how long it was away, with the limit between 400 and 600 ms. A film is
// judged by whether its picture moves in the seconds after the return. Without the registration
// neither check runs.
TEST_F(PlayerControlsTest, ReturnFromTheBackgroundReopensOnlyStaleOrFrozenStreams)
{
    struct Case {
        const char* name;
        QString type;
        bool registered;
        bool pausedBefore;
        qint64 awayMs;
        double movedIn3s; // how far a film's picture moves after its return
        int reopens;
    };
    const QList<Case> cases = {
        {"live away 0.4 s plays on", "live", true, false, 400, 0, 0},
        {"live away 0.6 s reopens", "live", true, false, 600, 0, 1},
        {"unregistered host never reopens", "live", false, false, 60000, 0, 0},
        {"film playing normally is left alone", "movie", true, false, 5000, 3.0, 0},
        {"frozen film reopens", "movie", true, false, 5000, 0.2, 1},
        {"film paused before leaving gets no check", "movie", true, true, 5000, 0, 0},
        {"unregistered film never reopens", "movie", false, false, 5000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.type == "live" ? "http://h.test/live/u/p/1.m3u8" : "http://h.test/movie/u/p/3.mp4", c.type, "m3", c.registered);
        const bool film = c.type != "live";
        engine().play(200, film ? 600 : 0);
        if (c.pausedBefore)
            engine().isPlaying = false;
        AppLifecycle::instance().setState(AppLifecycleState::hidden);
        vt.advance(c.awayMs);
        // Set again so that the film is still paused at its return, whatever the time away did to
        // the flag.
        if (c.pausedBefore)
            engine().isPlaying = false;
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        if (film) {
            // The position changes halfway, at 1.5 s, and the wait ends at 3.1 s, just past the
            // three seconds in which movement is measured. Moving 3.0 s counts as playing, 0.2 s
            // as frozen.
            vt.advance(1500);
            engine().pos = 200 + c.movedIn3s;
            vt.advance(1600);
        }
        // The first open is not a reopen, hence the minus one.
        EXPECT_EQ(int(engine().openedUrls.size()) - 1, c.reopens);
        if (c.reopens) {
            EXPECT_EQ(ctl->lastReason(), "bg-return");
            if (film) {
                EXPECT_EQ(engine().starts.back(), 200.0 + c.movedIn3s) << "reopened at its position";
            }
        }
    }
}

// The steps build on each other: each row starts from the state the row before left, so the
// unknown event after "paused" must still find the player paused.
TEST_F(PlayerControlsTest, ViewEventsDriveTheScreenAsTheEngineTicksWould)
{
    run(storage->setVodPosition("v1", 5000, true)); // too early to resume
    open("http://h.test/movie/u/p/v1.mp4", "movie", "v1");
    struct Step {
        const char* event;
        QVariantMap values;
        bool loading, playing;
        qint64 shownPosMs; // -1: not checked
        bool error;
    };
    const QList<Step> steps = {
        {"buffering", {}, true, false, -1, false},
        {"ready", {}, false, true, -1, false},
        {"position", {{"posMs", 61000}, {"durMs", 600000}}, false, true, 61000, false},
        {"position", {{"posMs", 62400.6}, {"durMs", 600000.0}}, false, true, 62401, false}, // other numbers round
        {"position", {{"posMs", "63000"}, {"durMs", 600000}}, false, true, 62401, false},   // texts are ignored
        {"position", {{"posMs", 64000}, {"durMs", 0}}, false, true, 62401, false},           // no duration yet
        {"position", {{"posMs", 64000}}, false, true, 62401, false},
        {"paused", {}, false, false, -1, false},
        {"nonsense", {}, false, false, -1, false},
        {"playing", {}, false, true, -1, false},
        {"error", {{"message", "HTTP 403 Forbidden"}}, false, false, -1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.event) + " " + QString::number(s.shownPosMs).toStdString());
        const int before = views;
        ctl->onViewEvent(s.event, s.values);
        EXPECT_EQ(ctl->loading(), s.loading);
        EXPECT_EQ(ctl->playing(), s.playing);
        if (s.shownPosMs >= 0) {
            // Seconds are held as a double, so the milliseconds are rounded before the exact
            // comparison.
            EXPECT_EQ(qint64(std::llround(ctl->shownPositionSecs() * 1000)), s.shownPosMs);
        }
        EXPECT_EQ(!ctl->errorText().isEmpty(), s.error);
        if (QLatin1String(s.event) == QLatin1String("nonsense")) {
            EXPECT_EQ(views, before) << "an unknown event changes nothing";
        }
    }
    EXPECT_EQ(ctl->errorText(), "Access denied by provider");
    EXPECT_EQ(ctl->errorFocus(), 0);
    // The position events saved progress; "ready" recorded the watch.
    EXPECT_EQ(storage->getVodPosition("v1"), 61000);
    EXPECT_EQ(storage->getContinueWatching().size(), 1);
    // The end of the title finishes it and takes it out of continue watching.
    ctl->onViewEvent("position", {{"posMs", 599000}, {"durMs", 600000}});
    // The error from the last step does not block this: the end is still accepted and finishes the
    // title.
    ctl->onViewEvent("ended", {});
    EXPECT_TRUE(ctl->finished());
    EXPECT_TRUE(storage->getContinueWatching().isEmpty());
}

// Being near the end is not enough, since a jump there may be a slip. The cases come to 14.5 + 1 =
// 15.5 s open, 3 s held at the end, and 5 + 2 = 7 s open with only 2 s held, which meets neither
// condition.
TEST_F(PlayerControlsTest, LeavingNearTheEndFinishesOnlyAfterAHoldOrAFifteenSecondOpen)
{
    struct Case {
        const char* name;
        qint64 playedBeforeMs; // since the open, before reaching the end
        qint64 nearEndMs;      // at the end before leaving
        bool finished;
    };
    const QList<Case> cases = {
        {"open ran 15 s", 14500, 1000, true},
        {"held at the end for 3 s", 0, 3000, true},
        {"neither", 5000, 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew for each case, because a finished one removes the position and the storage
        // outlives the controller.
        run(storage->setVodPosition("e1", 300000, true));
        run(storage->setVodDuration("e1", 600000));
        open("http://h.test/movie/u/p/e1.mp4", "movie", "e1");
        engine().play(300, 600); // landed at the stored spot
        vt.advance(c.playedBeforeMs);
        engine().play(590, 600);
        vt.advance(c.nearEndMs);
        engine().tick();
        ctl.reset(); // leaving saves with force
        if (c.finished) {
            EXPECT_FALSE(storage->getVodPosition("e1").has_value());
            EXPECT_TRUE(storage->getContinueWatching().isEmpty());
        } else {
            // Had 590 s been saved, the next open would resume ten seconds before the end.
            EXPECT_EQ(storage->getVodPosition("e1"), 300000) << "the earlier stored position stays";
        }
    }
}

TEST_F(PlayerControlsTest, TheSubtitlesButtonOpensTheTrackPickerOfFilmsOnly)
{
    // Both tracks are audio, so the picker opens for a film even without a subtitle track.
    const QList<EngineTrack> tracks = {{"1", "audio", "eng", "", "aac", true, false, true, 2, 0},
                                       {"2", "audio", "fra", "", "aac", false, false, false, 2, 0}};
    open("http://h.test/live/u/p/1.m3u8", "live");
    engine().setTracks(tracks);
    engine().play(1);
    ctl->toggleSubtitles();
    EXPECT_FALSE(ctl->trackPickerOpen()) << "a channel has no track picker";
    open("http://h.test/movie/u/p/9.mp4", "movie");
    engine().setTracks(tracks);
    engine().play(1, 600);
    ctl->toggleSubtitles();
    EXPECT_TRUE(ctl->trackPickerOpen());
}

// Counts what is sent on each channel.
class SpyMessenger final : public BinaryMessenger {
public:
    QStringList sent;
    BinaryMessenger::Handler handler;
    // Replies at once with empty bytes, so a caller that waits for an answer is not left hanging.
    void send(const QString& channel, const QByteArray&, Reply onReply) override
    {
        sent << channel;
        if (onReply)
            onReply(QByteArray());
    }
    void setMessageHandler(const QString& channel, Handler h) override
    {
        // Keeps the bridge's own handler, through which the test can play the native side.
        if (channel == QLatin1String(IosPip::kChannel))
            handler = std::move(h);
    }
};

// A bridge in the middle of a hand-off, as a host with a native side keeps it.
class PendingPip final : public IosPip {
public:
    using IosPip::IosPip;
    // Sets the two callbacks directly, because start() takes nothing on this host. The log is held
    // by pointer and must outlive the hand-off.
    void arm(QList<std::pair<QString, qint64>>* log)
    {
        _pendingRestore = [log](qint64 ms) { log->append({"restore", ms}); };
        _pendingClosed = [log](qint64 ms) { log->append({"closed", ms}); };
    }
};

TEST(IosPipTest, StartsNothingOnThisHostAndEachHandOffReportsOnce)
{
    SpyMessenger messenger;
    PendingPip pip(&messenger);
    ASSERT_TRUE(messenger.handler);
    EXPECT_FALSE(pip.available());
    int callbacks = 0;
    const bool took = run(pip.start({}, false, [&](qint64) { ++callbacks; }, [&](qint64) { ++callbacks; }, 95000,
                                    "http://h.test/movie/u/p/1.mp4"));
    EXPECT_FALSE(took);
    EXPECT_TRUE(messenger.sent.isEmpty()) << "nothing is sent on the channel";
    EXPECT_FALSE(pip.pending());
    // The refused start kept neither callback, so a late native call has nothing to report to.
    pip.onNativeCall("restore", QVariantMap{{"positionMs", 5000}});
    EXPECT_EQ(callbacks, 0);

    QList<std::pair<QString, qint64>> log;
    pip.arm(&log);
    pip.onNativeCall("resize", QVariantMap{{"positionMs", 1}}); // other methods change nothing
    EXPECT_TRUE(pip.pending());
    // One report ends the hand-off and drops both callbacks, so the "restore" after it is lost and
    // arm() is needed before each further report.
    pip.onNativeCall("closed", QVariantMap{{"positionMs", 4200}});
    pip.onNativeCall("restore", QVariantMap{{"positionMs", 4300}}); // already reported
    pip.arm(&log);
    pip.onNativeCall("restore", QVariantMap{{"positionMs", "12"}}); // not an integer: 0
    pip.arm(&log);
    pip.onNativeCall("restore", {});
    EXPECT_EQ(log, (QList<std::pair<QString, qint64>>{{"closed", 4200}, {"restore", 0}, {"restore", 0}}));

    // Through the channel, answered with nothing.
    pip.arm(&log);
    QByteArray reply;
    // Encoded as the native side would send it, to cover the decoding and the reply as well. The
    // log and the reply are read right after, so the handler has to finish within this call.
    messenger.handler(*StandardMethodCodec::encodeMethodCall({"closed", QVariantMap{{"positionMs", 777}}}),
                      [&](const QByteArray& r) { reply = r; });
    EXPECT_EQ(log.last(), (std::pair<QString, qint64>{"closed", 777}));
    EXPECT_TRUE(StandardMethodCodec::decodeEnvelope(reply).isSuccess());
}

TEST(IosPipTest, HandOffUrls)
{
    // A film keeps the URL that is open and ignores the route. A channel takes the route, trimmed,
    // without its query and with .ts turned into .m3u8; the last row shows this, as the open URL
    // "x" plays no part in the result.
    const struct {
        const char* open;
        bool live;
        const char* route;
        const char* want;
    } cases[] = {
        {"http://h/movie/1.mp4", false, "http://h/movie/1.mkv", "http://h/movie/1.mp4"},
        {"http://h/live/1.m3u8", true, "  http://h/live/1.ts?olv=ts ", "http://h/live/1.m3u8"},
        {"http://h/live/1.ts", true, "http://h/live/1.ts", "http://h/live/1.m3u8"},
        {"x", true, "http://h/live/1.m3u8", "http://h/live/1.m3u8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IosPip::pipUrl(c.open, c.live, c.route), QString(c.want)) << c.route;
}

} // namespace
