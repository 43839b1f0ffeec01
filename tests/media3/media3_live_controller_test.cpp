/*
 * Drives a Media3LiveController through a method-channel bridge against a scripted engine, all on
 * virtual time. Rig wires the pieces: the controller's calls cross an in-process messenger to the
 * fake engine, and the events a test emits come back the same way and show up in the snapshot.
 * Time moves only when a test settles or advances the clock, so delays can be checked to the
 * millisecond. A typical test opens a request, waits with opened() until the engine has the open
 * call, then sends events that by default carry the current session and open id. When the
 * controller wants a fallback it asks a callback, and Rig logs each question in `asked`.
 */
#include "media3/media3_live_controller.h"

#include "channels/binary_messenger.h"
#include "support/fake_media3_engine.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using olvotest::FakeMedia3Engine;
using olvotest::VirtualTime;

namespace {

// The id doubles as the channel name. `uhd` is only what the request claims; the size of the
// picture can still turn a fallback question into a UHD one.
Media3Request request(const QString& id, const QString& url, bool uhd = false)
{
    Media3Request r;
    r.channel.id = id;
    r.channel.name = id;
    r.channel.streamUrl = url;
    r.channel.type = QStringLiteral("live");
    r.uhd = uhd;
    return r;
}

// The controller on a scripted engine, on virtual time.
struct Rig {
    // The declaration order matters. Members are destroyed in reverse, so the controller goes
    // first and the bridge next, while the engine, the clock and the messenger they were given
    // still exist.
    InProcessMessenger messenger;
    VirtualTime vt;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    QStringList unavailable;
    // Read through a callback, so a test can block or free the gate in the middle of a run.
    bool wedged = false;
    // The answer to a fallback question. While it is unset, each question is granted.
    std::function<bool(const QString&, bool)> allow;
    QList<QPair<QString, bool>> asked;
    std::unique_ptr<Media3LiveController> c;
    int notifications = 0;

    // Without `withFallback` the controller gets an empty callback, and giving up then ends in the
    // error phase. With `hello` false the engine does not announce itself, which the controller
    // reports as no-hello.
    explicit Rig(bool withFallback = false, bool hello = true)
    {
        // Has to be set before the bridge is built, because the settling right after that is when
        // a hello can arrive.
        engine.setHelloOnListen(hello);
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        olvotest::settleNow(vt);
        Media3LiveDeps deps;
        deps.bridge = bridge.get();
        deps.clock = &vt;
        deps.timers = &vt;
        deps.lowTier = false;
        deps.wedged = [this] { return wedged; };
        deps.markUnavailable = [this](const QString& reason) { unavailable.append(reason); };
        Media3LiveController::AllowFallback fallback;
        if (withFallback) {
            fallback = [this](const QString& reason, bool uhd) {
                // Logged before the answer is worked out, so refused questions count too.
                asked.append({reason, uhd});
                return allow ? allow(reason, uhd) : true;
            };
        }
        c = std::make_unique<Media3LiveController>(deps, fallback);
        QObject::connect(c.get(), &Media3LiveController::snapshotChanged, [this](const Media3Snapshot&) { ++notifications; });
    }
    ~Rig()
    {
        if (c) {
            // dispose() returns a coroutine task whose work can go on after the call and still
            // needs the bridge and the engine. The predicate stays false, so up to 10 s of virtual
            // time may pass before the members go away.
            c->dispose();
            olvotest::settle(vt, [] { return false; }, 10000);
        }
    }

    const Media3Snapshot& snap() const { return c->snapshot(); }
    void open(const Media3Request& r) { c->open(r); }
    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    void now() { olvotest::settleNow(vt); }
    // Runs until the open of the current request has gone out and returned.
    bool opened(int opens = 1) { return settle([&] { return engine.callsOf(QStringLiteral("open")).size() >= opens; }) && (now(), true); }
    // -1 stands for no session, as before the create has been answered.
    int sid() const { return c->sessionId().value_or(-1); }
    // The ids are read at the moment of the call, so after a reconnect an event belongs to the new
    // open. A stale event needs an explicit `openId`. Settling at the end lets a test check the
    // snapshot straight after the call.
    void send(const QString& type, const QVariantMap& fields = {}, std::optional<int> openId = std::nullopt)
    {
        engine.emitEvent(FakeMedia3Engine::event(type, sid(), openId.value_or(snap().openId), fields));
        now();
    }
    void readyPlaying() { send(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}}); }
    // Both events are needed. Ready and playing alone leave the phase at opening, as the cover
    // fail-safe test shows; the first frame turns it to playing.
    void pictureUp()
    {
        readyPlaying();
        send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
    }
    // The code and its name are fixed, since the tests tell failures apart by category and status.
    // Without a status the field is left out, not sent as 0.
    void error(const QString& category, std::optional<int> status = std::nullopt)
    {
        QVariantMap f{{QStringLiteral("category"), category}, {QStringLiteral("code"), 2001}, {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO")}};
        if (status)
            f.insert(QStringLiteral("httpStatus"), *status);
        send(QStringLiteral("error"), f);
    }
    QStringList openedUrls() const
    {
        QStringList out;
        for (const auto& call : engine.callsOf(QStringLiteral("open")))
            out.append(call.args.value(QStringLiteral("url")).toString());
        return out;
    }
};

// Two forms of one stream that differ only in the ending. The reconnect ladder switches between
// them, and the ending also decides the media type: .ts opens as progressive, .m3u8 as hls.
const QString kTs = QStringLiteral("http://panel.example:8080/live/u/p/42.ts");
const QString kM3u8 = QStringLiteral("http://panel.example:8080/live/u/p/42.m3u8");

} // namespace

TEST(Media3LiveController, OpensOnceAndOnlyTheLastOfTwoQuickOpensRuns)
{
    Rig rig;
    // The phase turns to creating inside open(), before the engine has answered. The second
    // request replaces the first before any open has gone out, so the engine sees one create and
    // one open with the second URL.
    rig.open(request(QStringLiteral("1"), QStringLiteral("http://a.example/one.ts")));
    EXPECT_EQ(rig.snap().phase, Media3Phase::creating);
    rig.open(request(QStringLiteral("2"), kTs));
    ASSERT_TRUE(rig.opened());
    EXPECT_EQ(rig.engine.methods(), (QStringList{QStringLiteral("create"), QStringLiteral("open")}));
    const auto open = rig.engine.callsOf(QStringLiteral("open")).first().args;
    EXPECT_EQ(open.value(QStringLiteral("url")).toString(), kTs);
    EXPECT_EQ(open.value(QStringLiteral("mediaType")).toString(), QStringLiteral("progressive"));
    EXPECT_EQ(open.value(QStringLiteral("userAgent")).toString(), Media3Ops::streamUserAgent());
    // The Referer keeps only scheme and host; port 8080 and the path are dropped.
    EXPECT_EQ(open.value(QStringLiteral("headers")).toMap().value(QStringLiteral("Referer")).toString(), QStringLiteral("http://panel.example/"));
    EXPECT_EQ(open.value(QStringLiteral("openId")).toInt(), rig.snap().openId);
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    EXPECT_EQ(rig.snap().textureId, 100 + rig.sid());

    // The session stays across channel changes.
    rig.pictureUp();
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
    rig.open(request(QStringLiteral("3"), kM3u8));
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    // opened() counts all opens since the rig was built, so the second channel waits for two. The
    // phase has already gone back to opening by then.
    ASSERT_TRUE(rig.opened(2));
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("create")).size(), 1);
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).last().args.value(QStringLiteral("mediaType")).toString(), QStringLiteral("hls"));
}

TEST(Media3LiveController, EventsOfOtherSessionsAndOlderOpensChangeNothing)
{
    Rig rig;
    rig.open(request(QStringLiteral("1"), kTs));
    ASSERT_TRUE(rig.opened());
    const int oid = rig.snap().openId;
    const QVariantMap size{{QStringLiteral("width"), 1280}, {QStringLiteral("height"), 720}};
    // One event has a foreign session with the current open, the next the right session with the
    // previous open, so each id has to be checked on its own. Both carry a valid size, which would
    // show in the snapshot if one slipped through.
    rig.engine.emitEvent(FakeMedia3Engine::event(QStringLiteral("videoSize"), rig.sid() + 1, oid, size));
    rig.send(QStringLiteral("videoSize"), size, oid - 1);
    rig.now();
    EXPECT_FALSE(rig.snap().videoSize);
    rig.send(QStringLiteral("videoSize"), size, 0);
    EXPECT_EQ(rig.snap().videoSize, QSizeF(1280, 720)) << "open 0 is not tied to an open";

    // Identical events do not wake listeners.
    const int before = rig.notifications;
    // The size equals the one already in the snapshot, and a stats report alone does not count as
    // a change. Without this, listeners would wake with each periodic report.
    rig.send(QStringLiteral("videoSize"), size);
    rig.send(QStringLiteral("stats"), {{QStringLiteral("bufferedAheadMs"), 3000}});
    EXPECT_EQ(rig.notifications, before);
}

TEST(Media3LiveController, VideoSizeAppliesAspectAndRotation)
{
    // Rotation wraps around in both directions: -90 acts as 270 and 450 as 90, and a sideways
    // picture swaps width and height. The pixel aspect widens the picture, 1920 x 1.5 = 2880. An
    // aspect of 0 or below counts as 1.
    struct Case {
        int rotation;
        double par;
        QSizeF size;
    } cases[] = {{0, 1.0, {1920, 1080}}, {-90, 1.0, {1080, 1920}}, {270, 1.0, {1080, 1920}}, {450, 1.0, {1080, 1920}},
                 {180, 1.5, {2880, 1080}}, {90, 0.0, {1080, 1920}}, {0, -2.0, {1920, 1080}}};
    for (const auto& c : cases) {
        Rig rig;
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.opened());
        rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080},
                                               {QStringLiteral("rotation"), c.rotation}, {QStringLiteral("par"), c.par}});
        EXPECT_EQ(rig.snap().videoSize, c.size) << c.rotation << " " << c.par;
        // The decoded size stays as reported, without rotation or aspect.
        EXPECT_EQ(rig.snap().decodedWidth, 1920);
        EXPECT_EQ(rig.snap().decodedHeight, 1080);
    }
}

TEST(Media3LiveController, HttpForbiddenShowsTheCardAtOnceNotFoundIsRetried)
{
    {
        Rig rig(/*withFallback=*/true);
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.opened());
        rig.error(QStringLiteral("http"), 403);
        ASSERT_EQ(rig.snap().phase, Media3Phase::error);
        ASSERT_TRUE(rig.snap().failure);
        EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("not-retryable"));
        EXPECT_EQ(rig.snap().failure->httpStatus, 403);
        EXPECT_EQ(rig.snap().failure->category, Media3ErrorCategory::http);
        EXPECT_EQ(rig.snap().failure->codeName, QStringLiteral("ERROR_CODE_IO"));
        EXPECT_TRUE(rig.asked.isEmpty()) << "no maximum-failures verdict for a refused request";
        ASSERT_TRUE(rig.settle([&] { return rig.engine.callsOf(QStringLiteral("stop")).size() == 1; }));
        // Longer than the longest ladder delay of 2000 ms, so a reconnect that was wrongly planned
        // would have gone out by now.
        rig.vt.advance(10000);
        EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).size(), 1) << "no reconnect";
    }
    {
        Rig rig;
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.opened());
        rig.error(QStringLiteral("http"), 404);
        EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
        EXPECT_EQ(rig.snap().attempt, 1);
        // One millisecond short of the delay nothing may be sent. Opening took no virtual time, so
        // the clock itself reads 500 when the second open goes out.
        rig.vt.advance(499);
        rig.now();
        EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).size(), 1);
        ASSERT_TRUE(rig.opened(2));
        EXPECT_EQ(rig.vt.now(), 500) << "the first reconnect waits 500 ms";
        // The first two calls are the create and the first open. The reconnect stops the old
        // stream before it opens again, and it keeps the session, so no second create appears.
        EXPECT_EQ(rig.engine.methods().mid(2), (QStringList{QStringLiteral("stop"), QStringLiteral("open")}));
        EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting) << "until the picture is up again";
        rig.pictureUp();
        EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
    }
}

TEST(Media3LiveController, LadderWalksUrlFormsAndTheSixthFailureGivesUp)
{
    for (const bool withFallback : {false, true}) {
        Rig rig(withFallback);
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.opened());
        QList<qint64> reopenedAt;
        // No picture comes up between the failures, so they form one run of attempts. Each pass
        // fails the current open and measures the wait until the next one, which grows to 2000 ms
        // and stays there.
        for (int i = 1; i <= 5; ++i) {
            const qint64 failedAt = rig.vt.now();
            rig.error(QStringLiteral("network"));
            ASSERT_EQ(rig.snap().phase, Media3Phase::reconnecting) << i;
            ASSERT_TRUE(rig.opened(i + 1)) << i;
            reopenedAt.append(rig.vt.now() - failedAt);
        }
        EXPECT_EQ(reopenedAt, (QList<qint64>{500, 1000, 2000, 2000, 2000}));
        // The list begins with the first open. The reconnects then take the same form, the other
        // form twice, the first one again and the other once more.
        EXPECT_EQ(rig.openedUrls(), (QStringList{kTs, kTs, kM3u8, kM3u8, kTs, kM3u8}));
        rig.error(QStringLiteral("network"));
        // The sixth failure uses up the ladder. A granted fallback is recorded in the snapshot,
        // while without a callback the same reason becomes the failure of the error phase. Neither
        // way leads to a seventh open.
        if (withFallback) {
            EXPECT_EQ(rig.snap().fallback, QStringLiteral("max-failures"));
            EXPECT_EQ(rig.asked, (QList<QPair<QString, bool>>{{QStringLiteral("max-failures"), false}}));
            EXPECT_NE(rig.snap().phase, Media3Phase::error) << "a fallback leaves the phase";
        } else {
            ASSERT_EQ(rig.snap().phase, Media3Phase::error);
            EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("max-failures"));
            EXPECT_EQ(rig.snap().failure->step, 3);
        }
        rig.vt.advance(10000);
        EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).size(), 6);
    }
}

TEST(Media3LiveController, BoundsTurnSlowCallsIntoFailuresAndLateSessionsAreReleased)
{
    {
        Rig rig;
        // The engine answers the create after 7000 ms, past the bound of 6000. The failure shows
        // at 6000, and the session that turns up a second later has no owner. It must be disposed,
        // or it would live on in the engine.
        rig.engine.script(QStringLiteral("create"), FakeMedia3Engine::fallthrough(7000));
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
        EXPECT_EQ(rig.vt.now(), 6000);
        EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("create-timeout"));
        EXPECT_EQ(rig.snap().failure->category, Media3ErrorCategory::timeout);
        ASSERT_TRUE(rig.settle([&] { return rig.engine.callsOf(QStringLiteral("dispose")).size() == 1; }));
        EXPECT_EQ(rig.vt.now(), 7000);
        EXPECT_EQ(rig.engine.callsOf(QStringLiteral("dispose"))[0].args.value(QStringLiteral("sessionId")).toInt(), 1);
        EXPECT_FALSE(rig.c->sessionId()) << "the late session is not adopted";
        EXPECT_TRUE(rig.engine.liveSessions().isEmpty());
    }
    {
        Rig rig;
        rig.engine.script(QStringLiteral("open"), FakeMedia3Engine::fallthrough(7000));
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
        EXPECT_EQ(rig.vt.now(), 6000);
        EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("open-timeout"));
        // Runs from 6000 to 8000, so the reply due at 7000 arrives in between.
        rig.vt.advance(2000);
        rig.now();
        EXPECT_EQ(rig.snap().phase, Media3Phase::error) << "the late reply changes nothing";
    }
    {
        Rig rig(/*withFallback=*/true);
        // The fallback is refused, so the failed open ends in the error phase after the question.
        // In the code name the space and the exclamation mark of the engine's error code each
        // become an underscore.
        rig.allow = [](const QString&, bool) { return false; };
        rig.engine.script(QStringLiteral("open"), FakeMedia3Engine::error(QStringLiteral("open fail!")));
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
        EXPECT_EQ(rig.snap().failure->codeName, QStringLiteral("open_fail_"));
        EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("open-failed"));
        EXPECT_EQ(rig.asked, (QList<QPair<QString, bool>>{{QStringLiteral("bridge"), false}})) << "offered as a bridge fallback first";
    }
}

TEST(Media3LiveController, AMissingOrSilentEngineIsMarkedUnavailable)
{
    // Each case takes away one thing: either nothing answers the create, or no hello comes. The
    // snapshot shows the same failure for both, and the reason given to markUnavailable tells them
    // apart.
    struct Case {
        const char* name;
        bool hello;
        bool createHandler;
        QString reason;
    } cases[] = {{"no handler", true, false, QStringLiteral("missing-plugin")}, {"no hello", false, true, QStringLiteral("no-hello")}};
    for (const auto& c : cases) {
        Rig rig(/*withFallback=*/true, c.hello);
        if (!c.createHandler)
            rig.engine.removeMethod(QStringLiteral("create"));
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; })) << c.name;
        EXPECT_TRUE(rig.c->unavailable());
        EXPECT_EQ(rig.unavailable, QStringList{c.reason}) << c.name;
        EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("unavailable"));
        EXPECT_TRUE(rig.asked.isEmpty()) << "an absent engine is no fallback";
    }
}

// A short rebuffer over the picture ends when the stream plays again: a
// live stream that plays on is never taken for one stuck in buffering.
TEST(Media3LiveController, AShortRebufferThatPlaysOnIsNotABufferStall)
{
    Rig rig;
    rig.open(request(QStringLiteral("1"), kTs));
    ASSERT_TRUE(rig.opened());
    rig.pictureUp();
    const auto buffering = [&] { rig.send(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("buffering")}, {QStringLiteral("isPlaying"), false}}); };
    // The position grows by 1000 ms with each report, so playback counts as moving and only the
    // buffering check is under test.
    const auto playsFor = [&](int fromSec, int seconds) {
        for (int s = fromSec; s < fromSec + seconds; ++s) {
            rig.send(QStringLiteral("stats"), {{QStringLiteral("positionMs"), s * 1000}, {QStringLiteral("bufferedAheadMs"), 4000}});
            rig.vt.advance(1000);
            rig.now();
        }
    };
    buffering();
    // After 2 s of buffering come 20 s of playback. That is longer than the 12 s stall bound, so a
    // stall timer left running from the rebuffer would reopen the stream in this stretch.
    rig.vt.advance(2000);
    rig.readyPlaying();
    playsFor(1, 20);
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).size(), 1) << "not reopened";
    EXPECT_EQ(rig.snap().attempt, 0);
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing);

    // A buffering spell that does not end is still one.
    buffering();
    // One second past the bound, and this time no ready state ends the buffering.
    rig.vt.advance(Media3LiveController::kBufferStallMs + 1000);
    rig.now();
    EXPECT_EQ(rig.snap().attempt, 1) << "12 s of buffering over the picture is a stall";
}

TEST(Media3LiveController, CoverFailsafeStopsTheNoPictureCheck)
{
    // The fail-safe depends on a known video size. The two runs differ only in that event: 3000 ms
    // after playback starts, it fires in the first and not in the second.
    for (const bool sizeKnown : {true, false}) {
        Rig rig;
        rig.open(request(QStringLiteral("1"), kTs));
        ASSERT_TRUE(rig.opened());
        if (sizeKnown)
            rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}});
        rig.readyPlaying();
        rig.vt.advance(2999);
        EXPECT_FALSE(rig.snap().coverFailsafeFired);
        rig.vt.advance(1);
        EXPECT_EQ(rig.snap().coverFailsafeFired, sizeKnown);
        // Keep the position moving so only the no-picture check could fire.
        for (int s = 1; s <= 31; ++s) {
            rig.send(QStringLiteral("stats"), {{QStringLiteral("positionMs"), s * 1000}, {QStringLiteral("bufferedAheadMs"), 4000}});
            rig.vt.advance(1000);
            rig.now();
        }
        // The 31 s of reports on top of the first 3 s go past the 30 s limit for a missing
        // picture. Where the fail-safe has fired that check is off, yet the phase stays at opening
        // because no first frame has come.
        if (sizeKnown) {
            EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
            EXPECT_EQ(rig.snap().attempt, 0) << "no no-first-frame failure after the fail-safe";
        } else {
            EXPECT_EQ(rig.snap().attempt, 1) << "30 s without a picture is a failure";
        }
    }
}

TEST(Media3LiveController, SuspendReleasesAndResumeCreatesAgain)
{
    Rig rig;
    rig.open(request(QStringLiteral("1"), kTs));
    ASSERT_TRUE(rig.opened());
    rig.pictureUp();
    const int first = rig.sid();
    rig.c->suspend();
    EXPECT_EQ(rig.snap().phase, Media3Phase::suspended);
    // Suspending gives the session back to the engine, so its texture must leave the snapshot as
    // well. Waiting for the dispose here also keeps it apart from the create that resume() starts.
    ASSERT_TRUE(rig.settle([&] { return rig.engine.callsOf(QStringLiteral("dispose")).size() == 1; }));
    EXPECT_FALSE(rig.snap().textureId);
    // The request outlives the suspension: resume() creates and opens again without another open()
    // from the test, and the new session has a new id.
    rig.c->resume();
    ASSERT_TRUE(rig.opened(2));
    EXPECT_NE(rig.sid(), first);
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("create")).size(), 2);
    EXPECT_FALSE(rig.snap().firstFrame) << "the first frame is awaited again";
    rig.pictureUp();
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing);

    // Mute goes out as a volume of 0.0.
    rig.c->setMuted(true);
    // The snapshot shows the mute at once, while the call to the engine goes out as the clock
    // settles.
    EXPECT_TRUE(rig.snap().muted);
    ASSERT_TRUE(rig.settle([&] { return rig.engine.callsOf(QStringLiteral("setVolume")).size() == 1; }));
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("setVolume"))[0].args.value(QStringLiteral("volume")).toDouble(), 0.0);
}

TEST(Media3LiveController, DisposeDuringAPendingReconnect)
{
    Rig rig;
    rig.open(request(QStringLiteral("1"), kTs));
    ASSERT_TRUE(rig.opened());
    rig.error(QStringLiteral("network"));
    ASSERT_EQ(rig.snap().phase, Media3Phase::reconnecting);
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters. A coroutine copies its
    // parameters into its frame, but the captures of a temporary lambda are gone at the end of the
    // statement. Both dispose() calls are made before either is awaited, so the second has to
    // share the release with the first.
    [](Media3LiveController* c, bool* done) -> QCoro::Task<void> {
        auto first = c->dispose();
        auto second = c->dispose();
        co_await first;
        co_await second;
        *done = true;
    }(rig.c.get(), &done);
    EXPECT_EQ(rig.snap().phase, Media3Phase::disposed);
    ASSERT_TRUE(rig.settle([&] { return done; }));
    // Well past the 500 ms of the first reconnect, so its timer would have fired if dispose() had
    // left it running.
    rig.vt.advance(10000);
    rig.now();
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).size(), 1) << "the reconnect never runs";
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("dispose")).size(), 1) << "released once";
    EXPECT_FALSE(rig.snap().textureId);
}

TEST(Media3LiveController, HealthVerdictsAreOfferedOnceInThirtySeconds)
{
    Rig rig(/*withFallback=*/true);
    rig.allow = [](const QString&, bool) { return false; };
    rig.open(request(QStringLiteral("1"), kTs, /*uhd=*/true));
    ASSERT_TRUE(rig.opened());
    // A picture decoded in software at UHD size trips "sw-big".
    rig.send(QStringLiteral("decoder"), {{QStringLiteral("kind"), QStringLiteral("video")}, {QStringLiteral("name"), QStringLiteral("c2.android.hevc")}, {QStringLiteral("hardware"), false}});
    rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 3840}, {QStringLiteral("height"), 2160}});
    // The question comes as soon as both decoder kind and size are known, at virtual time 0 and
    // without a first frame. The 30 s until the next question count from here.
    EXPECT_EQ(rig.asked, (QList<QPair<QString, bool>>{{QStringLiteral("sw-big"), true}}));
    EXPECT_EQ(rig.snap().videoDecoder, QStringLiteral("c2.android.hevc"));
    EXPECT_EQ(rig.snap().decoderHardware, false);
    rig.pictureUp();
    // Playback goes on with the position moving, one stats report a second.
    qint64 position = 0;
    const auto playFor = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            rig.vt.advance(1000);
            position += 1000;
            rig.send(QStringLiteral("stats"), {{QStringLiteral("bufferedAheadMs"), 4000}, {QStringLiteral("positionMs"), position}});
        }
    };
    playFor(29);
    EXPECT_EQ(rig.asked.size(), 1) << "refused: not asked again within 30 s";
    // Switched between second 29 and second 30, so the repeated question is the one that is
    // granted.
    rig.allow = [](const QString&, bool) { return true; };
    playFor(1);
    ASSERT_EQ(rig.asked.size(), 2);
    EXPECT_EQ(rig.snap().fallback, QStringLiteral("sw-big"));
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing) << "a fallback leaves the phase";
    EXPECT_TRUE(rig.c->decodedUhd());
    // A full minute passes without stats or a moving position, and still there is neither a
    // question nor a reopen.
    rig.vt.advance(60000);
    rig.now();
    EXPECT_EQ(rig.asked.size(), 2) << "after a fallback nothing more is asked";
    EXPECT_EQ(rig.engine.callsOf(QStringLiteral("open")).size(), 1);
}

TEST(Media3LiveController, AReasonRefusedWhileTheGateIsWedgedIsAskedAgainOnceItIsFree)
{
    Rig rig(/*withFallback=*/true);
    rig.allow = [](const QString&, bool) { return false; };
    // Blocked from the start, so the first refusal happens under a wedged gate. That refusal is
    // the kind that may be asked again early.
    rig.wedged = true;
    rig.open(request(QStringLiteral("1"), kTs));
    ASSERT_TRUE(rig.opened());
    rig.send(QStringLiteral("decoder"), {{QStringLiteral("kind"), QStringLiteral("video")}, {QStringLiteral("hardware"), false}});
    rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 3840}, {QStringLiteral("height"), 2160}});
    ASSERT_EQ(rig.asked.size(), 1);
    EXPECT_EQ(rig.asked[0], (QPair<QString, bool>{QStringLiteral("sw-big"), true})) << "a UHD picture makes the question UHD";
    rig.pictureUp();
    qint64 position = 0;
    const auto playFor = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            rig.vt.advance(1000);
            position += 1000;
            rig.send(QStringLiteral("stats"), {{QStringLiteral("bufferedAheadMs"), 4000}, {QStringLiteral("positionMs"), position}});
        }
    };
    playFor(4);
    EXPECT_EQ(rig.asked.size(), 1) << "still wedged: the repeat guard holds";
    rig.wedged = false;
    // One more report after the gate is freed brings the question back, at 5 s instead of 30. This
    // second refusal meets a free gate, so the usual 30 s apply and the 20 s that follow stay
    // quiet.
    playFor(1);
    EXPECT_EQ(rig.asked.size(), 2) << "the gate is free again: asked before the 30 s are up";
    playFor(20);
    EXPECT_EQ(rig.asked.size(), 2) << "refused with the gate free: the repeat guard holds again";
}

TEST(Media3LiveController, AStopThatNeverAnswersDoesNotHoldTheQueue)
{
    Rig rig;
    rig.engine.script(QStringLiteral("stop"), FakeMedia3Engine::never());
    rig.open(request(QStringLiteral("1"), kTs));
    ASSERT_TRUE(rig.opened());
    rig.error(QStringLiteral("http"), 403);
    ASSERT_EQ(rig.snap().phase, Media3Phase::error);
    ASSERT_TRUE(rig.settle([&] { return rig.engine.heldReplies() == 1; }));
    // One held reply means that the stop has reached the engine and hangs there, so the time noted
    // here is the start of its bound.
    const qint64 stoppedAt = rig.vt.now();
    rig.c->retry();
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    ASSERT_TRUE(rig.opened(2));
    // The new open queues behind the hanging stop. Without the bound it would wait forever, and a
    // shorter wait would mean that the stop had been skipped.
    EXPECT_EQ(rig.vt.now() - stoppedAt, Media3LiveController::kStopBoundMs) << "the retry waits for the stop's bound, no longer";
    rig.pictureUp();
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
    // The failure left by the 403 must be gone once the retry plays, or it would stay in the
    // snapshot beside a running picture.
    EXPECT_FALSE(rig.snap().failure);
}
