/*
 * Checks when a live preview may start, how a moving focus picks its target, and how the host
 * runs, ends and hands over the one preview it holds. The host tests build a rig with the real
 * engine gate and bridge on a scripted engine, so a start travels from the host through the gate
 * to a controller and on to engine calls. Scripted events come back the same way and change the
 * host's snapshot. Time is virtual: nothing that waits moves until a test advances or settles the
 * clock. The gate, the hand-over slot and the app lifecycle are shared by the process, so a test
 * has to leave them as it found them.
 */
#include "media3/media3_preview.h"

#include "channels/binary_messenger.h"
#include "support/fake_media3_engine.h"
#include "support/virtual_time.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Inputs that pass all the rules, so that a table row shows the effect of just what it changes.
Media3PreviewInputs permitting()
{
    Media3PreviewInputs in;
    in.appActive = true;
    in.blocked = false;
    in.fullscreen = false;
    in.isLive = true;
    in.lockedDown = true;
    in.type = QStringLiteral("live");
    in.uhd = false;
    in.urlValid = true;
    return in;
}

TEST(Media3PreviewPolicyTest, FirstRefusingRuleAnswers)
{
    using V = Media3PreviewVerdict;
    struct Case {
        const char* what;
        std::function<void(Media3PreviewInputs&)> change;
        V expected;
    };
    // Rows that break two rules at once fix the order, because the earlier rule must answer:
    // lock-down before radio, the live section before blocked, then the URL, UHD, paused and full
    // screen.
    const Case cases[] = {
        {"every input permits", [](Media3PreviewInputs&) {}, V::allow},
        {"radio", [](Media3PreviewInputs& i) { i.type = "radio"; }, V::radio},
        {"radio, not locked down", [](Media3PreviewInputs& i) { i.type = "radio"; i.lockedDown = false; }, V::notLockedDown},
        {"not the live section", [](Media3PreviewInputs& i) { i.isLive = false; i.blocked = true; }, V::notLive},
        {"blocked with a bad URL", [](Media3PreviewInputs& i) { i.blocked = true; i.urlValid = false; }, V::blocked},
        {"bad URL of a UHD channel", [](Media3PreviewInputs& i) { i.urlValid = false; i.uhd = true; }, V::badUrl},
        {"UHD while paused", [](Media3PreviewInputs& i) { i.uhd = true; i.appActive = false; }, V::uhd},
        {"paused at full screen", [](Media3PreviewInputs& i) { i.appActive = false; i.fullscreen = true; }, V::paused},
        {"full screen", [](Media3PreviewInputs& i) { i.fullscreen = true; }, V::fullscreen},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so no change leaks into the next one.
        Media3PreviewInputs in = permitting();
        c.change(in);
        EXPECT_EQ(Media3PreviewPolicy::decide(in), c.expected) << c.what;
    }
    EXPECT_EQ(media3PreviewVerdictText(V::notLockedDown), "Media3PreviewVerdict.notLockedDown");
    EXPECT_EQ(media3PreviewVerdictText(V::allow), "Media3PreviewVerdict.allow");
}

TEST(Media3PreviewFocusDriverTest, OnlyAnAllowedFocusWaitsAndCancelForgetsIt)
{
    Media3PreviewFocusDriver driver([](const Channel& c) {
        return c.type == "radio" ? Media3PreviewVerdict::radio : Media3PreviewVerdict::allow;
    });
    Channel news;
    news.name = "News";
    news.type = "live";
    Channel radio;
    radio.name = "Jazz";
    radio.type = "radio";

    EXPECT_EQ(driver.focusChanged(news), Media3PreviewVerdict::allow);
    ASSERT_TRUE(driver.pending());
    EXPECT_EQ(driver.pending()->name, "News");
    // A later focus replaces the earlier target, also when it is refused.
    EXPECT_EQ(driver.focusChanged(radio), Media3PreviewVerdict::radio);
    // A refused focus clears the earlier target as well; otherwise News would start while the
    // focus rests on Jazz.
    EXPECT_FALSE(driver.pending());

    driver.focusChanged(news);
    driver.cancel();
    EXPECT_FALSE(driver.takePending());

    driver.focusChanged(news);
    EXPECT_EQ(driver.takePending()->name, "News");
    EXPECT_FALSE(driver.takePending()); // taken once
    // With no channel there is nothing to pass to the rule, which here would allow anything but
    // radio; the driver must not answer allow by itself.
    EXPECT_FALSE(driver.focusChanged(std::nullopt) == Media3PreviewVerdict::allow);
}

} // namespace

// ---- The preview host and the hand-over slot, on a scripted engine ----

using olvotest::FakeMedia3Engine;
using olvotest::VirtualTime;

namespace {

const QString kNews = QStringLiteral("http://panel.example:8080/live/u/p/1.ts");
const QString kSport = QStringLiteral("http://panel.example:8080/live/u/p/2.ts");

Channel liveChannel(const QString& url)
{
    Channel c;
    // The last path segment serves as id and name, for example "1.ts" for kNews.
    c.id = url.section(QLatin1Char('/'), -1);
    c.name = c.id;
    c.streamUrl = url;
    c.type = QStringLiteral("live");
    return c;
}

// The host on the real engine gate and a scripted engine, all on virtual
// time. Every controller the host builds is kept in `made`.
struct PreviewRig {
    // The engine and the bridge are built on the messenger and the clock, so these two are
    // declared first and destroyed last.
    InProcessMessenger messenger;
    VirtualTime vt;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    // Weak pointers, so that the list does not keep a controller alive and an expired entry proves
    // that its last owner let go.
    QList<std::weak_ptr<Media3LiveController>> made;
    // Counts the waits requested by the host, not those made elsewhere on the gate.
    int idleWaits = 0;
    std::unique_ptr<Media3PreviewHost> host;
    std::unique_ptr<QSignalSpy> changes;

    PreviewRig()
    {
        // The gate must be on virtual time before the bridge and the host use it, or its bounds
        // would run on another clock.
        PlayerEngineGate::install(nullptr, &vt);
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        olvotest::settleNow(vt);
        host = std::make_unique<Media3PreviewHost>(deps());
        changes = std::make_unique<QSignalSpy>(host.get(), &Media3PreviewHost::changed);
    }
    ~PreviewRig()
    {
        // The host goes first and the clock then runs on with a condition that is never met, so
        // that releases still under way finish while engine and bridge exist. Only then does the
        // gate drop its pointer to the clock, which dies with the rig.
        host.reset();
        settle([] { return false; }, 60000);
        PlayerEngineGate::install(nullptr, nullptr);
    }

    Media3PreviewHostDeps deps()
    {
        Media3PreviewHostDeps d;
        d.timers = &vt;
        d.waitIdle = [this] {
            ++idleWaits;
            return PlayerEngineGate::waitIdle();
        };
        d.makeController = [this] {
            Media3LiveDeps ld;
            ld.bridge = bridge.get();
            ld.clock = &vt;
            ld.timers = &vt;
            ld.lowTier = false;
            ld.wedged = [] { return false; };
            ld.markUnavailable = [](const QString&) {};
            auto c = std::make_shared<Media3LiveController>(ld);
            // Kept weakly; the returned pointer makes the host the owner.
            made.append(c);
            return c;
        };
        return d;
    }

    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    void now() { olvotest::settleNow(vt); }
    int opens() const { return int(engine.callsOf(QStringLiteral("open")).size()); }
    // Starts a preview and runs until its open went out and returned.
    bool started(const QString& url)
    {
        const int before = opens();
        host->start(liveChannel(url));
        // The comma expression runs now() only after the open was seen and then yields true. That
        // lets the open's reply reach the host before the test goes on.
        return settle([&] { return opens() == before + 1; }) && (now(), true);
    }
    void send(const QString& type, const QVariantMap& fields = {})
    {
        // The event carries the latest session and the open id from the host's snapshot, so a
        // preview must be running when this is called.
        engine.emitEvent(FakeMedia3Engine::event(type, engine.lastSessionId(), host->snapshot()->openId, fields));
        now();
    }
    void error(const QString& category, std::optional<int> status = std::nullopt)
    {
        QVariantMap f{{QStringLiteral("category"), category}, {QStringLiteral("code"), 2001}, {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO")}};
        // Without a status the key is left out altogether rather than sent as zero.
        if (status)
            f.insert(QStringLiteral("httpStatus"), *status);
        send(QStringLiteral("error"), f);
    }
    // Sends what a starting stream reports, in order: ready and playing, the size, then the first
    // frame. Without the size the picture stays incomplete.
    void pictureUp(bool withSize = true)
    {
        send(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
        if (withSize)
            send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1280}, {QStringLiteral("height"), 720}});
        send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
    }
    // Counts the dispose calls that reached the engine, including those that have not returned
    // yet.
    int disposals() const { return int(engine.callsOf(QStringLiteral("dispose")).size()); }
};

struct Completion {
    bool done = false;
};

// Task and flag are taken by value and so live in the coroutine frame, which keeps the flag valid
// even if the wait outlasts the test body.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Completion> out)
{
    co_await task;
    out->done = true;
}

// The task starts at once, so the flag may already be set on return. That is how a test can tell a
// stop that had nothing to wait for.
std::shared_ptr<Completion> tracked(QCoro::Task<void> task)
{
    auto out = std::make_shared<Completion>();
    track(std::move(task), out);
    return out;
}

} // namespace

TEST(Media3PreviewHostTest, ShowsThePictureOnlyForThePreviewedUrlOnceItHasOne)
{
    PreviewRig rig;
    EXPECT_FALSE(rig.host->snapshot());
    EXPECT_FALSE(rig.host->showsPicture(kNews));
    ASSERT_TRUE(rig.started(kNews));
    const auto open = rig.engine.callsOf(QStringLiteral("open")).first().args;
    EXPECT_EQ(open.value(QStringLiteral("url")).toString(), kNews);
    EXPECT_TRUE(open.value(QStringLiteral("muted")).toBool()) << "a preview plays muted";
    EXPECT_TRUE(rig.host->observingLifecycle());
    // The texture exists before any frame is drawn, so having one must not count as a picture.
    ASSERT_TRUE(rig.host->snapshot()->textureId);
    EXPECT_FALSE(rig.host->showsPicture(kNews)) << "no frame yet";

    // A first frame without a known size is not a picture yet.
    rig.pictureUp(/*withSize=*/false);
    EXPECT_TRUE(rig.host->snapshot()->firstFrame);
    EXPECT_FALSE(rig.host->showsPicture(kNews));
    const int before = rig.changes->count();
    rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1280}, {QStringLiteral("height"), 720}});
    EXPECT_GT(rig.changes->count(), before) << "listeners hear of the new picture state";
    EXPECT_TRUE(rig.host->showsPicture(kNews));
    EXPECT_FALSE(rig.host->showsPicture(kSport));
    EXPECT_FALSE(rig.host->showsPicture(kNews + QLatin1Char(' '))) << "exact text only";

    // Another channel replaces the session: the old one is released first.
    ASSERT_TRUE(rig.started(kSport));
    // One dispose and one live session show that the old engine session was gone before the new
    // one opened, and that the two never piled up.
    EXPECT_EQ(rig.disposals(), 1);
    EXPECT_EQ(rig.engine.liveSessions().size(), 1);
    EXPECT_FALSE(rig.host->showsPicture(kNews));
    EXPECT_FALSE(rig.host->showsPicture(kSport)) << "the new session has no frame yet";
}

TEST(Media3PreviewHostTest, TheCoverFailsafeCountsAsAPicture)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    // Ready, playing and sized, but no first frame is ever sent.
    rig.send(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
    rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1280}, {QStringLiteral("height"), 720}});
    EXPECT_FALSE(rig.host->showsPicture(kNews));
    ASSERT_TRUE(rig.settle([&] { return rig.host->snapshot() && rig.host->snapshot()->coverFailsafeFired; }, 10000));
    // The failsafe does not pretend that a frame came. The picture is accepted because either
    // signal is enough once the size is known.
    EXPECT_FALSE(rig.host->snapshot()->firstFrame);
    EXPECT_TRUE(rig.host->showsPicture(kNews));
}

// Dropping the controller while it is still emitting its own signal could destroy the object in
// the middle of the call. The host therefore has to keep it through the notification and let go
// afterwards.
TEST(Media3PreviewHostTest, AFailingEngineEndsThePreviewInAMicrotaskNeverInsideTheNotification)
{
    struct Case {
        const char* what;
        std::function<void(PreviewRig&)> fail;
    };
    const Case cases[] = {
        {"refused request", [](PreviewRig& r) { r.error(QStringLiteral("http"), 403); }},
        {"second reconnect attempt",
         [](PreviewRig& r) {
             // The first network error raises the attempt to 1 and leads to a second open. The
             // preview survives that one, and the next error ends it.
             r.error(QStringLiteral("network"));
             EXPECT_EQ(r.host->snapshot()->attempt, 1);
             ASSERT_TRUE(r.settle([&] { return r.opens() == 2; }));
             r.now();
             EXPECT_TRUE(r.host->snapshot()) << "one reconnect attempt is tolerated";
             r.error(QStringLiteral("network"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewRig rig;
        ASSERT_TRUE(rig.started(kNews));
        rig.pictureUp();
        ASSERT_TRUE(rig.host->showsPicture(kNews));
        auto controller = rig.made.last().lock();
        // Listening after the host: what it sees at the failing change.
        bool heldDuringNotification = false;
        bool sawGivingUp = false;
        // Qt calls slots in the order they were connected, so the host has already reacted when
        // this one runs. If the snapshot is still there, the release was put off.
        const auto link = QObject::connect(controller.get(), &Media3LiveController::snapshotChanged, [&](const Media3Snapshot& s) {
            // Only the first failing change is recorded, since later ones may come after the host
            // has let go.
            if (!sawGivingUp && (s.phase == Media3Phase::error || s.attempt >= 2)) {
                sawGivingUp = true;
                heldDuringNotification = rig.host->snapshot().has_value();
            }
        });
        // The test's own strong pointer must go, or the controller could not expire below.
        controller.reset();
        const int changesBefore = rig.changes->count();
        c.fail(rig);
        EXPECT_TRUE(sawGivingUp);
        EXPECT_TRUE(heldDuringNotification) << "released inside the controller's own notification";
        ASSERT_TRUE(rig.settle([&] { return !rig.host->snapshot(); }));
        EXPECT_FALSE(rig.host->showsPicture(kNews));
        EXPECT_GT(rig.changes->count(), changesBefore);
        // The dispose call alone is not enough; the gate must also have seen it finish.
        ASSERT_TRUE(rig.settle([&] { return rig.disposals() == 1 && PlayerEngineGate::pendingDisposals() == 0; }));
        EXPECT_TRUE(rig.settle([&] { return rig.made.last().expired(); })) << "the released controller goes away";
        // Ten more seconds would bring out a retry still waiting on a timer.
        rig.vt.advance(10000);
        EXPECT_EQ(rig.engine.callsOf(QStringLiteral("create")).size(), 1) << "no retry inside the preview";
        QObject::disconnect(link);
    }
}

TEST(Media3PreviewHostTest, AMissingEngineEndsThePreview)
{
    PreviewRig rig;
    rig.engine.removeMethod(QStringLiteral("create"));
    rig.host->start(liveChannel(kNews));
    // The snapshot is also empty before the controller is built, so the first condition keeps this
    // from passing too early.
    ASSERT_TRUE(rig.settle([&] { return !rig.made.isEmpty() && !rig.host->snapshot(); }));
    EXPECT_EQ(rig.opens(), 0);
    EXPECT_TRUE(rig.settle([&] { return rig.made.last().expired(); }));
}

TEST(Media3PreviewHostTest, StopWithAwaitReleaseWaitsForTheEngineToGoIdle)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    // Dispose still does its work but takes 3000 ms, which gives the test a window in which the
    // session has ended while the native release runs.
    rig.engine.script(QStringLiteral("dispose"), FakeMedia3Engine::fallthrough(3000));
    auto stopped = tracked(rig.host->stop(/*awaitRelease=*/true));
    rig.now();
    EXPECT_FALSE(rig.host->snapshot()) << "the session ends at once";
    EXPECT_FALSE(stopped->done) << "the native release is still running";
    // One millisecond short of the release, the stop must still be waiting.
    rig.vt.advance(2999);
    rig.now();
    EXPECT_FALSE(stopped->done);
    ASSERT_TRUE(rig.settle([&] { return stopped->done; }, 1000));
    EXPECT_EQ(rig.engine.liveSessions().size(), 0) << "released before the stop completed";
}

TEST(Media3PreviewHostTest, AHangingReleaseHoldsAStopOnlyForItsBound)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    rig.engine.script(QStringLiteral("dispose"), FakeMedia3Engine::never());
    auto stopped = tracked(rig.host->stop(/*awaitRelease=*/true));
    // Stops one millisecond before the host's own limit. The release never returns, so passing
    // that limit is the only way the stop can finish.
    rig.vt.advance(Media3PreviewHost::kReleaseBoundMs - 1);
    rig.now();
    EXPECT_FALSE(stopped->done);
    ASSERT_TRUE(rig.settle([&] { return stopped->done; }, 1000));
    EXPECT_FALSE(PlayerEngineGate::wedged()) << "the step ends before the gate's own bound";
}

TEST(Media3PreviewHostTest, PlainStopsNotifyOnceAndALaterAwaitedStopStillWaits)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    rig.engine.script(QStringLiteral("dispose"), FakeMedia3Engine::fallthrough(3000));
    const int gen = rig.host->generation();
    rig.changes->clear();
    rig.host->stop();
    rig.host->stop();
    EXPECT_EQ(rig.changes->count(), 1) << "the second stop ended nothing";
    // A stop raises the generation even when nothing runs, because it must also cancel a start
    // that is still waiting.
    EXPECT_EQ(rig.host->generation(), gen + 2);
    EXPECT_EQ(rig.idleWaits, 1) << "plain stops never wait (only the start did)";

    // The session is already gone, so this stop has nothing to end itself, yet it must still wait
    // for the release the plain stops left behind.
    auto stopped = tracked(rig.host->stop(/*awaitRelease=*/true));
    rig.now();
    EXPECT_EQ(rig.idleWaits, 2) << "the release nobody waited for is waited for now";
    EXPECT_FALSE(stopped->done);
    ASSERT_TRUE(rig.settle([&] { return stopped->done; }));
    EXPECT_EQ(rig.changes->count(), 1);

    auto again = tracked(rig.host->stop(/*awaitRelease=*/true));
    // Checked without running the clock: the stop completed inside the call.
    EXPECT_TRUE(again->done);
    EXPECT_EQ(rig.idleWaits, 2) << "nothing left to wait for";
}

TEST(Media3PreviewHostTest, AStartThatFindsTheGenerationMovedIsDropped)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    rig.engine.script(QStringLiteral("dispose"), FakeMedia3Engine::fallthrough(3000));
    // Sport waits for News's release; a stop meanwhile cancels it.
    rig.host->start(liveChannel(kSport));
    rig.now();
    ASSERT_TRUE(rig.host->pendingStart());
    EXPECT_EQ(rig.host->pendingStart()->streamUrl, kSport);
    rig.host->stop();
    EXPECT_FALSE(rig.host->pendingStart());
    rig.vt.advance(10000);
    rig.now();
    // The one controller is that of News; Sport was dropped before it got as far as building its
    // own.
    EXPECT_EQ(rig.made.size(), 1);
    EXPECT_FALSE(rig.host->snapshot());

    // Of two starts waiting, only the later one opens.
    rig.host->start(liveChannel(kNews));
    // Makes the coming release slow again, so that both starts below are waiting at the same time.
    rig.engine.script(QStringLiteral("dispose"), FakeMedia3Engine::fallthrough(3000));
    ASSERT_TRUE(rig.settle([&] { return rig.host->snapshot().has_value(); }));
    rig.host->start(liveChannel(kSport));
    rig.host->start(liveChannel(kNews));
    // The opens are News from the beginning, News again after the stop, and the later of the two
    // waiting starts. Had Sport opened as well, the counts after the extra ten seconds would be
    // four.
    ASSERT_TRUE(rig.settle([&] { return rig.opens() == 3; }));
    rig.vt.advance(10000);
    rig.now();
    EXPECT_EQ(rig.made.size(), 3);
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).last().args.value(QStringLiteral("url")).toString(), kNews);
    EXPECT_EQ(rig.host->previewedChannel()->streamUrl, kNews);
}

TEST(Media3PreviewHostTest, DisposeReleasesForGoodAndDetaches)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    rig.pictureUp();
    rig.changes->clear();
    const int gen = rig.host->generation();
    rig.host->dispose();
    rig.host->dispose();
    EXPECT_TRUE(rig.host->disposed());
    // The second dispose does nothing, so the generation moves by one and not by two.
    EXPECT_EQ(rig.host->generation(), gen + 1);
    EXPECT_FALSE(rig.host->observingLifecycle());
    EXPECT_FALSE(rig.host->snapshot());
    EXPECT_EQ(rig.changes->count(), 0) << "a disposed host tells nobody";
    // The host is finished at once, but the engine's release still needs the clock to run.
    ASSERT_TRUE(rig.settle([&] { return rig.disposals() == 1; }));

    rig.host->start(liveChannel(kNews));
    rig.vt.advance(10000);
    rig.now();
    EXPECT_EQ(rig.made.size(), 1) << "no start after dispose";
}

TEST(Media3PreviewHostTest, TheAppGoingToTheBackgroundEndsThePreview)
{
    PreviewRig rig;
    ASSERT_TRUE(rig.started(kNews));
    AppLifecycle::instance().setState(AppLifecycleState::paused);
    EXPECT_FALSE(rig.host->snapshot());
    // Resuming must not bring the preview back. It also restores the shared lifecycle state for
    // the tests that follow.
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    EXPECT_FALSE(rig.host->snapshot()) << "the browser starts again from its focus";
    ASSERT_TRUE(rig.settle([&] { return rig.disposals() == 1; }));
}

TEST(Media3PreviewHandoffTest, TheRunningPreviewPassesToTheLiveScreenForItsUrlOnce)
{
    PreviewRig rig;
    EXPECT_FALSE(rig.host->handOver()) << "nothing runs";
    ASSERT_TRUE(rig.started(kNews));
    rig.pictureUp();
    // From here the controller sits in the slot and no longer with the host, still running.
    ASSERT_TRUE(rig.host->handOver());
    EXPECT_FALSE(rig.host->snapshot()) << "the host no longer owns it";
    EXPECT_FALSE(rig.host->showsPicture(kNews));

    // Asking for another URL must not empty the slot, or the next take would find nothing.
    EXPECT_FALSE(Media3PreviewHandoff::take(kSport)) << "another channel opens anew";
    auto adopted = Media3PreviewHandoff::take(kNews);
    ASSERT_TRUE(adopted) << "a different URL left the slot as it was";
    EXPECT_FALSE(Media3PreviewHandoff::take(kNews)) << "taken once";
    // The very same controller comes out, so its session and picture carry on.
    EXPECT_EQ(adopted.get(), rig.made.last().lock().get());
    EXPECT_EQ(adopted->snapshot().phase, Media3Phase::playing) << "still playing: not opened again";

    // Nothing of the host releases it: the taker owns it now.
    rig.host->stop(/*awaitRelease=*/true);
    rig.host->dispose();
    rig.vt.advance(10000);
    rig.now();
    EXPECT_EQ(rig.disposals(), 0);
    EXPECT_EQ(rig.engine.liveSessions().size(), 1);
    // Ownership includes the release: without this call the session would stay open.
    adopted->dispose();
    ASSERT_TRUE(rig.settle([&] { return rig.disposals() == 1; }));
}

// The slot holds one controller. Parking a second one hands the first back, so that the caller can
// dispose of it instead of losing a running session.
TEST(Media3PreviewHandoffTest, ParkingOverAnUntakenControllerAnswersItBack)
{
    PreviewRig rig;
    auto first = rig.deps().makeController();
    auto second = rig.deps().makeController();
    EXPECT_FALSE(Media3PreviewHandoff::park(kNews, first));
    EXPECT_EQ(Media3PreviewHandoff::park(kSport, second), first);
    EXPECT_FALSE(Media3PreviewHandoff::take(kNews)) << "the slot holds Sport now";
    // Also empties the shared slot again for the tests that follow.
    EXPECT_EQ(Media3PreviewHandoff::take(kSport), second);
    EXPECT_FALSE(Media3PreviewHandoff::take(QString())) << "an empty slot answers none";
}
