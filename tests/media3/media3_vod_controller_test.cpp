/*
 * Drives the film controller against a scripted engine, an in-memory store and virtual time, so
 * that time limits, retries and seeks can be checked without real waiting. A test calls the
 * controller, whose native calls cross an in-process messenger to the fake engine, which records
 * them; the test then emits events the other way and looks at the snapshot, the recorded calls and
 * the store. Rig owns all of these parts and ties them together. Events carry a session id and an
 * open id, and both exist only after an open, so tests wait for opened() before they send any.
 */
#include "media3/media3_vod_controller.h"

#include "channels/binary_messenger.h"
#include "support/fake_media3_engine.h"
#include "support/fake_media3_vod.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using olvotest::FakeMedia3Engine;
using olvotest::VirtualTime;
namespace vod = olvotest::vod;

namespace {

const QString kFilm = QStringLiteral("http://panel.example:8080/movie/u/p/77.mkv");
constexpr qint64 kHour = 3600000;

// The default id is the key under which the tests put stored positions, so a film opened without
// arguments finds its entry.
Media3VodRequest film(const QString& id = QStringLiteral("77"), const QString& url = kFilm, bool uhd = false)
{
    Media3VodRequest r;
    r.channel.id = id;
    r.channel.name = QStringLiteral("Night Train (2019)");
    r.channel.streamUrl = url;
    r.channel.type = QStringLiteral("movie");
    r.channel.groupTitle = QStringLiteral("Films");
    r.uhd = uhd;
    return r;
}

// Takes the task and the flag by value, so both live in the coroutine's own frame and outlast the
// caller's scope.
QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    co_await task;
    *done = true;
}

// Starts a task without waiting for it. QCoro tasks run at once up to their first suspension, so
// the flag may already be true on return; tests use that to prove that a command finished without
// waiting.
std::shared_ptr<bool> started(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    markDone(std::move(task), done);
    return done;
}

// Answers what a test tells it and records what it was asked.
struct ScriptedChooser final : Media3VodTrackChooser {
    int audioAsks = 0;
    int subtitleAsks = 0;
    QList<int> audioRevs;
    QList<bool> autoEnables;
    // When left empty, the chooser answers with a keep decision and no track is selected
    // automatically.
    std::function<AudioDecision(const Media3VodTracks&)> audio;
    std::function<SubtitleDecision(const Media3VodTracks&)> subtitle;
    // True lets a viewer's pick count as a change, so that it is sent to the engine.
    bool changes = true;

    AudioDecision audioAfterTracks(const Media3VodTracks& t, const std::optional<AudioMemo>&, const std::optional<AudioPick>&) override
    {
        ++audioAsks;
        // The revision shows which track list the controller asked about, which matters where
        // several lists arrive in a row.
        audioRevs.append(t.rev);
        return audio ? audio(t) : AudioDecision{AudioKeep{}};
    }
    SubtitleDecision subtitleAfterTracks(const Media3VodTracks& t, bool autoEnable, const std::optional<SubtitlePick>&,
                                         const QString&) override
    {
        ++subtitleAsks;
        autoEnables.append(autoEnable);
        return subtitle ? subtitle(t) : SubtitleDecision{SubtitleKeep{}};
    }
    bool pickChangesSelection(const Media3VodTracks*, const Media3VodAudioTrack&) override { return changes; }
};

// The controller on the scripted engine and an in-memory store, on virtual time.
struct Rig {
    // The order of these members matters. The engine is built from the messenger and the clock, so
    // both come first, and destruction runs backwards: the controller goes before the bridge, and
    // the bridge before the engine.
    InProcessMessenger messenger;
    VirtualTime vt;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    std::shared_ptr<vod::MemoryVodStore> store = std::make_shared<vod::MemoryVodStore>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    bool audioLoaded = true;
    QString subtitleLanguage;
    QList<QPair<QString, QString>> remembered;
    QStringList unavailable;
    // The controller reads this through a lambda, so a test can change it while a title is open.
    bool wedged = false;
    // Answers the hand-over offers when the rig has a gate; while it is empty, every offer is
    // accepted.
    std::function<bool(const QString&, bool)> allow;
    QList<QPair<QString, bool>> asked;
    std::unique_ptr<Media3VodController> c;
    int notifications = 0;

    struct Options {
        bool gate = false;
        bool lowTier = false;
        // The native side says hello when the app listens.
        bool hello = true;
    };
    // A default argument of Options{} on the other constructor would not compile, because the
    // initial values of a nested struct are not usable until the enclosing class is complete.
    // Delegating from a constructor avoids that.
    Rig() : Rig(Options{}) {}
    explicit Rig(Options o)
    {
        // Has to be set before the bridge exists, since the hello is tied to the moment the app
        // starts listening.
        engine.setHelloOnListen(o.hello);
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        bridge->setVodParser(media3VodEventVariant);
        olvotest::settleNow(vt);
        // The dependencies hold raw pointers to the rig's members and lambdas that capture the
        // rig, so none of them may be used after the rig is gone.
        Media3VodDeps deps;
        deps.bridge = bridge.get();
        deps.clock = &vt;
        deps.timers = &vt;
        deps.store = store;
        deps.chooser = chooser;
        deps.lowTier = o.lowTier;
        deps.tier = o.lowTier ? DeviceTier::low : DeviceTier::mid;
        // The memory matches the tier: 2048 MB is below the 3072 MB cut and 4096 MB is above it,
        // so the reduction by memory does not contradict the tier set here.
        deps.totalMemMb = o.lowTier ? 2048 : 4096;
        deps.wedged = [this] { return wedged; };
        deps.markUnavailable = [this](const QString& reason) { unavailable.append(reason); };
        deps.prefs.audioLoaded = [this] { return audioLoaded; };
        deps.prefs.subtitlesLoaded = [] { return true; };
        // No earlier audio choice is ever found, so automatic audio depends on the chooser alone.
        deps.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(); };
        deps.prefs.audioRemember = [this](const std::optional<QString>&, const QString& language, const QString& labelKey) {
            remembered.append({language, labelKey});
        };
        deps.prefs.subtitleLanguage = [this] { return subtitleLanguage; };
        // Without the option this stays an empty function, and giving up then ends in the error
        // state instead of a hand-over.
        Media3VodController::FallbackGate gate;
        if (o.gate) {
            gate = [this](const QString& reason, bool uhd) {
                asked.append({reason, uhd});
                return allow ? allow(reason, uhd) : true;
            };
        }
        c = std::make_unique<Media3VodController>(deps, gate);
        // Connected after construction, so the count covers only changes that come later.
        QObject::connect(c.get(), &Media3VodController::snapshotChanged, [this](const Media3VodSnapshot&) { ++notifications; });
    }
    ~Rig()
    {
        // A store left hanging by a test is let go first; otherwise the shutdown below could wait
        // for a read or write that never returns.
        store->release();
        if (c) {
            c->dispose();
            // The condition is never true, so the full 10 s of virtual time run. Delayed answers
            // arrive while the engine, bridge and controller still exist.
            olvotest::settle(vt, [] { return false; }, 10000);
        }
    }

    const Media3VodSnapshot& snap() const { return c->snapshot(); }
    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    void now() { olvotest::settleNow(vt); }
    QList<FakeMedia3Engine::Call> calls(const QString& m) const { return engine.callsOf(m); }
    // Runs until `opens` native opens have gone out and returned.
    bool opened(int opens = 1)
    {
        // The call is recorded before its answer is back, hence the extra round after it. The
        // count is the total since the rig was built, so a test's second open is waited for with
        // 2.
        return settle([&] { return calls(QStringLiteral("open")).size() >= opens; }) && (now(), true);
    }
    // Gives -1 while there is no session.
    int sid() const { return c->sessionId().value_or(-1); }
    int oid() const { return snap().openId; }
    void push(const QVariantMap& m)
    {
        engine.emitEvent(m);
        now();
    }
    void send(const QString& type, const QVariantMap& fields = {}, std::optional<int> openId = std::nullopt)
    {
        // Uses the current open id unless the caller names another one.
        push(FakeMedia3Engine::event(type, sid(), openId.value_or(oid()), fields));
    }
    void state(const QString& s, bool playing)
    {
        send(QStringLiteral("state"), {{QStringLiteral("state"), s}, {QStringLiteral("isPlaying"), playing}});
    }
    // Timeline, ready and playing, first frame and a position.
    void playing(qint64 positionMs, qint64 durationMs = 2 * kHour)
    {
        // The duration comes first because seeking is refused while it is unknown.
        push(vod::timeline(sid(), oid(), durationMs));
        state(QStringLiteral("ready"), true);
        send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
        position(positionMs, durationMs);
    }
    void position(qint64 positionMs, qint64 durationMs = 2 * kHour) { push(vod::position(sid(), oid(), positionMs, durationMs)); }
    // Needs at least one recorded open, since last() on an empty list is invalid; callers check
    // opened() first.
    QVariantMap lastOpen() const { return calls(QStringLiteral("open")).last().args; }
    void error(const QString& category, std::optional<int> status = std::nullopt)
    {
        // The code and its name are the same for each category, so tests steer the outcome by the
        // category and the optional HTTP status alone.
        QVariantMap f{{QStringLiteral("category"), category}, {QStringLiteral("code"), 2004},
                      {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_BAD_HTTP_STATUS")}};
        if (status)
            f.insert(QStringLiteral("httpStatus"), *status);
        send(QStringLiteral("error"), f);
    }
};

} // namespace

// ------------------------------------------------------------------ core

TEST(Media3VodController, OpensWithTheVodArgumentsAndSeeksToTheStoredSpotOnceReady)
{
    Rig rig;
    rig.store->positions.insert(QStringLiteral("77"), 120000);
    rig.store->durations.insert(QStringLiteral("77"), 2 * kHour);
    rig.c->open(film());
    // The phase changes within the call itself, before any virtual time has passed.
    EXPECT_EQ(rig.snap().phase, Media3Phase::creating);
    ASSERT_TRUE(rig.opened());
    EXPECT_EQ(rig.engine.methods(), (QStringList{QStringLiteral("create"), QStringLiteral("open")}));
    const auto open = rig.lastOpen();
    EXPECT_EQ(open.value(QStringLiteral("url")).toString(), kFilm);
    EXPECT_EQ(open.value(QStringLiteral("mediaType")).toString(), QStringLiteral("progressive"));
    EXPECT_EQ(open.value(QStringLiteral("userAgent")).toString(), Media3Ops::streamUserAgent());
    // Only scheme and host remain in the referer; the port 8080 and the path are dropped.
    EXPECT_EQ(open.value(QStringLiteral("headers")).toMap().value(QStringLiteral("Referer")).toString(), QStringLiteral("http://panel.example/"));
    EXPECT_EQ(open.value(QStringLiteral("loadRetry")).toInt(), 3);
    EXPECT_EQ(open.value(QStringLiteral("playWhenReady")).toBool(), true);
    EXPECT_EQ(open.value(QStringLiteral("live")).toBool(), false);
    EXPECT_EQ(open.value(QStringLiteral("openId")).toInt(), rig.oid());
    // Range support not known yet: the stored spot is sought once ready.
    EXPECT_EQ(open.value(QStringLiteral("startPositionMs")).toLongLong(), 0);
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    EXPECT_EQ(rig.snap().textureId, 100 + rig.sid());

    rig.push(vod::timeline(rig.sid(), rig.oid(), 2 * kHour));
    // The duration alone is enough to allow seeking; nothing is known about ranges yet.
    EXPECT_TRUE(rig.snap().canSeek);
    rig.state(QStringLiteral("ready"), true);
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("seekTo")).size() == 1; }));
    const auto seek = rig.calls(QStringLiteral("seekTo")).first().args;
    EXPECT_EQ(seek.value(QStringLiteral("positionMs")).toLongLong(), 120000);
    // The resume lands on a sync point at or before the stored spot, so the viewer misses nothing.
    EXPECT_EQ(seek.value(QStringLiteral("mode")).toString(), QStringLiteral("previousSync"));

    rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
    rig.push(vod::seekDone(rig.sid(), rig.oid(), 120000));
    rig.state(QStringLiteral("ready"), true);
    rig.position(121000);
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
    EXPECT_EQ(rig.snap().resumedFrom, std::chrono::milliseconds(120000));
    EXPECT_EQ(rig.c->progress(), (Media3VodProgress{121000, 2 * kHour, 20000}));
    ASSERT_EQ(rig.store->watched.size(), 1);
    EXPECT_EQ(rig.store->watched.first().id, QStringLiteral("77"));
    EXPECT_EQ(rig.store->watched.first().groupTitle, QStringLiteral("Films"));
}

TEST(Media3VodController, StoredPositionsUnderElevenSecondsDoNotResume)
{
    // The two values lie 100 ms apart on either side of the limit, and 11000 itself already
    // resumes.
    for (const auto& [stored, resumes] : {std::pair{qint64(10900), false}, std::pair{qint64(11000), true}}) {
        Rig rig;
        rig.store->positions.insert(QStringLiteral("77"), stored);
        rig.c->open(film());
        ASSERT_TRUE(rig.opened());
        // With ranges proven here, a missing seek can only come from the stored value.
        rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("bytes"), 206));
        rig.push(vod::timeline(rig.sid(), rig.oid(), 2 * kHour));
        rig.state(QStringLiteral("ready"), true);
        rig.now();
        EXPECT_EQ(rig.calls(QStringLiteral("seekTo")).size(), resumes ? 1 : 0) << stored;
    }
}

TEST(Media3VodController, OnlyTheLastOfTwoQuickOpensRunsAndASecondTitleKeepsTheSession)
{
    Rig rig;
    rig.c->open(film(QStringLiteral("1"), QStringLiteral("http://a.example/one.mp4")));
    // No time passes between the two calls, so the first title must be dropped before it reaches
    // the engine. The different file endings also show which one ran: the playlist is opened as
    // hls.
    rig.c->open(film(QStringLiteral("2"), QStringLiteral("http://a.example/two.m3u8")));
    ASSERT_TRUE(rig.opened());
    rig.now();
    EXPECT_EQ(rig.calls(QStringLiteral("create")).size(), 1);
    ASSERT_EQ(rig.calls(QStringLiteral("open")).size(), 1);
    EXPECT_EQ(rig.lastOpen().value(QStringLiteral("url")).toString(), QStringLiteral("http://a.example/two.m3u8"));
    EXPECT_EQ(rig.lastOpen().value(QStringLiteral("mediaType")).toString(), QStringLiteral("hls"));

    // Another non-UHD title reuses the session; a UHD one gets a new one.
    rig.c->open(film(QStringLiteral("3"), QStringLiteral("http://a.example/three.mp4")));
    ASSERT_TRUE(rig.opened(2));
    EXPECT_EQ(rig.calls(QStringLiteral("create")).size(), 1);
    const int first = rig.sid();
    // The UHD flag is part of what a session is created with, so this title cannot share the old
    // one. The old session must be disposed, or two would stay open.
    rig.c->open(film(QStringLiteral("4"), QStringLiteral("http://a.example/four.mkv"), /*uhd=*/true));
    ASSERT_TRUE(rig.opened(3));
    EXPECT_EQ(rig.calls(QStringLiteral("create")).size(), 2);
    ASSERT_EQ(rig.calls(QStringLiteral("dispose")).size(), 1);
    EXPECT_EQ(rig.calls(QStringLiteral("dispose")).first().args.value(QStringLiteral("sessionId")).toInt(), first);
    EXPECT_NE(rig.sid(), first);
}

TEST(Media3VodController, CreatePastItsBoundFailsAndTheLateSessionIsReleased)
{
    Rig rig;
    // The engine does answer, but 500 ms after the controller has stopped waiting. The failure
    // therefore comes first and the session second.
    rig.engine.script(QStringLiteral("create"), FakeMedia3Engine::fallthrough(Media3VodController::kCreateBoundMs + 500));
    rig.c->open(film());
    ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
    ASSERT_TRUE(rig.snap().failure);
    EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("create-timeout"));
    EXPECT_EQ(rig.snap().failure->category, Media3ErrorCategory::timeout);
    // The controller never adopted the late session, so it has to release it itself; otherwise the
    // native player would stay alive with no owner.
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("dispose")).size() == 1; }));
    EXPECT_TRUE(rig.calls(QStringLiteral("open")).isEmpty());
}

TEST(Media3VodController, EventsOfOlderOpensChangeNothingAndOpenZeroIsAccepted)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    const int oid = rig.oid();
    // An event from the previous open and then one from a foreign session: each has one id right
    // and one wrong, so both ids must be checked.
    rig.push(vod::timeline(rig.sid(), oid - 1, kHour));
    rig.push(vod::timeline(rig.sid() + 1, oid, kHour));
    // Minus one stands for an unknown duration.
    EXPECT_EQ(rig.c->durationMs(), -1);
    // Open id 0 belongs to no particular open and is accepted as long as the session matches.
    rig.push(vod::timeline(rig.sid(), 0, kHour));
    EXPECT_EQ(rig.c->durationMs(), kHour);
    const int before = rig.notifications;
    rig.push(vod::timeline(rig.sid(), oid, kHour));
    EXPECT_EQ(rig.notifications, before) << "an unchanged snapshot wakes nobody";
}

TEST(Media3VodController, CoverFailsafeFiresForAPictureThatNeverComes)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    rig.state(QStringLiteral("ready"), true);
    // A quarter turn in either direction swaps the sides, so 1920 by 1080 is published as 1080 by
    // 1920.
    rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}, {QStringLiteral("rotation"), -90}});
    EXPECT_EQ(rig.snap().videoSize, QSizeF(1080, 1920));
    // Stops one millisecond short of the limit, then steps onto it, so a change in the timer shows
    // up in either direction.
    rig.vt.advance(Media3VodController::kCoverFailsafeMs - 1);
    EXPECT_FALSE(rig.snap().coverFailsafeFired);
    rig.vt.advance(1);
    EXPECT_TRUE(rig.snap().coverFailsafeFired);
    // The failsafe has its own flag; it must not pretend that a frame was drawn.
    EXPECT_FALSE(rig.snap().firstFrame);
}

TEST(Media3VodController, PauseBeforeTheSessionGoesOutWithTheOpen)
{
    Rig rig;
    rig.c->open(film());
    // With no session there is nobody to send a pause to. The wish is kept in the snapshot and
    // travels in the open arguments, which is why no separate pause call follows.
    auto paused = started(rig.c->pause());
    EXPECT_TRUE(*paused) << "nothing queued without a session";
    EXPECT_FALSE(rig.snap().playWhenReady);
    ASSERT_TRUE(rig.opened());
    EXPECT_EQ(rig.lastOpen().value(QStringLiteral("playWhenReady")).toBool(), false);
    EXPECT_TRUE(rig.calls(QStringLiteral("pause")).isEmpty());

    auto play = started(rig.c->togglePlayPause());
    ASSERT_TRUE(rig.settle([&] { return *play; }));
    EXPECT_TRUE(rig.snap().playWhenReady);
    EXPECT_EQ(rig.calls(QStringLiteral("play")).size(), 1);
}

TEST(Media3VodController, SuspendAndResumeReopenPausedAtTheSuspensionPoint)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // Proven ranges let the later reopen carry its start position directly instead of opening at 0
    // and seeking.
    rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("bytes"), 206));
    rig.playing(600000);
    // The text is cleaned before it is published: outer blanks go, line ends become plain newlines
    // and the empty line disappears.
    rig.send(QStringLiteral("cues"), {{QStringLiteral("text"), QStringLiteral("  Hello\r\n\r\nworld  ")}});
    EXPECT_EQ(rig.c->cue(), QStringLiteral("Hello\nworld"));

    auto suspended = started(rig.c->suspend());
    // The phase and the cue change at once, while the native release is still under way.
    EXPECT_EQ(rig.snap().phase, Media3Phase::suspended);
    EXPECT_EQ(rig.c->cue(), QString()) << "the cue goes with the picture";
    ASSERT_TRUE(rig.settle([&] { return *suspended; }));
    EXPECT_EQ(rig.calls(QStringLiteral("dispose")).size(), 1);
    EXPECT_FALSE(rig.c->sessionId());
    ASSERT_FALSE(rig.store->saves.isEmpty());
    EXPECT_EQ(rig.store->saves.last(), (QPair<qint64, bool>{600000, true})) << "suspending writes the position";

    rig.c->resume();
    ASSERT_TRUE(rig.opened(2));
    // Suspending gave the session up, so resuming has to create a new one.
    EXPECT_EQ(rig.calls(QStringLiteral("create")).size(), 2);
    // The film was playing when it was suspended, yet it comes back paused and waits for the
    // viewer.
    EXPECT_EQ(rig.lastOpen().value(QStringLiteral("playWhenReady")).toBool(), false);
    EXPECT_EQ(rig.lastOpen().value(QStringLiteral("startPositionMs")).toLongLong(), 600000);
    EXPECT_FALSE(rig.snap().playWhenReady);
}

TEST(Media3VodController, DisposeTwiceCompletesTogetherAndLaterCommandsDoNothing)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // The slow native answer leaves a window in which both disposals are pending. They must share
    // one native call and finish with it.
    rig.engine.script(QStringLiteral("dispose"), FakeMedia3Engine::fallthrough(1000));
    auto first = started(rig.c->dispose());
    auto second = started(rig.c->dispose());
    EXPECT_EQ(rig.snap().phase, Media3Phase::disposed);
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    ASSERT_TRUE(rig.settle([&] { return *first && *second; }));
    EXPECT_EQ(rig.calls(QStringLiteral("dispose")).size(), 1);

    // The count taken here is the baseline: after disposal, commands finish at once and reach the
    // engine with nothing.
    const int calls = rig.engine.calls().size();
    EXPECT_TRUE(*started(rig.c->play()));
    EXPECT_TRUE(*started(rig.c->setMuted(true)));
    EXPECT_TRUE(*started(rig.c->retry()));
    // Seeking reports its refusal through the return value, as it does while the duration is
    // unknown.
    EXPECT_FALSE(rig.c->seekBy(10));
    rig.now();
    EXPECT_EQ(rig.engine.calls().size(), calls);
}

// -------------------------------------------------------------- seeking

TEST(Media3VodController, SeeksWithin200MsBecomeOneAndThePublishedPositionJumps)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    EXPECT_FALSE(rig.c->seekBy(10)) << "duration unknown";
    rig.playing(60000);
    QList<qint64> shown;
    // Presses at 0, 150 and 300 ms each fall inside the 200 ms window of the one before and
    // restart it. Each adds 10 s to the position shown, not to the engine's, so 60000 grows to
    // 90000 and a single seek goes out about 200 ms after the last press.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.c->seekBy(10));
        shown.append(rig.c->progress().positionMs);
        rig.vt.advance(150);
    }
    EXPECT_EQ(shown, (QList<qint64>{70000, 80000, 90000}));
    ASSERT_TRUE(rig.settle([&] { return !rig.calls(QStringLiteral("seekTo")).isEmpty(); }));
    rig.now();
    ASSERT_EQ(rig.calls(QStringLiteral("seekTo")).size(), 1);
    EXPECT_EQ(rig.calls(QStringLiteral("seekTo")).first().args.value(QStringLiteral("positionMs")).toLongLong(), 90000);

    // Positions while the seek is pending keep the target on screen until 5 s after scheduling.
    rig.position(61000);
    EXPECT_EQ(rig.c->progress().positionMs, 90000);
    // Once this time is over the engine's positions are believed again, even though no seekDone
    // event ever came.
    rig.vt.advance(Media3VodController::kSeekInFlightMs);
    rig.position(62000);
    EXPECT_EQ(rig.c->progress().positionMs, 62000);

    // Clamped to the title.
    ASSERT_TRUE(rig.c->seekToMs(3 * kHour));
    EXPECT_EQ(rig.c->progress().positionMs, 2 * kHour);
    // Ten seconds short of nothing would do, but this goes 10800 s back from 7200 s, so the result
    // would be negative and stops at 0.
    ASSERT_TRUE(rig.c->seekBy(-3 * 3600));
    EXPECT_EQ(rig.c->progress().positionMs, 0);
}

TEST(Media3VodController, RangeAnswersTurnSeekingAndTheResumeOff)
{
    Rig rig;
    rig.store->positions.insert(QStringLiteral("77"), 300000);
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // The server states that it takes no ranges before playback begins, so the stored 300000 is
    // given up straight away.
    rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("none")));
    EXPECT_EQ(rig.snap().rangeState, Media3VodRangeState::none);
    EXPECT_TRUE(rig.snap().resumeSkipped);
    rig.playing(1000);
    EXPECT_FALSE(rig.snap().canSeek);
    EXPECT_FALSE(rig.c->seekBy(30));
    // Waiting 10 s with the title playing also rules out a resume seek that is merely late.
    rig.vt.advance(10000);
    EXPECT_TRUE(rig.calls(QStringLiteral("seekTo")).isEmpty()) << "no resume seek either";

    // "Bytes" with a capital letter is no answer the engine gives: unknown, seeking stays on.
    Rig other;
    other.c->open(film());
    ASSERT_TRUE(other.opened());
    other.push(vod::source(other.sid(), other.oid(), QStringLiteral("Bytes")));
    EXPECT_EQ(other.snap().rangeState, Media3VodRangeState::unknown);
    other.playing(1000);
    EXPECT_TRUE(other.snap().canSeek);
    // Proof that a range was ignored outweighs the known duration and turns seeking off during
    // playback.
    other.push(vod::rangeIgnored(other.sid(), other.oid()));
    EXPECT_EQ(other.snap().rangeState, Media3VodRangeState::ignored);
    EXPECT_FALSE(other.snap().canSeek);
}

TEST(Media3VodController, RefusedSeeksWithdrawAndNotSeekableTurnsSeekingOff)
{
    // A general error withdraws only the seek that failed, while a not-seekable answer holds for
    // the rest of this open.
    for (const bool notSeekable : {false, true}) {
        Rig rig;
        rig.c->open(film());
        ASSERT_TRUE(rig.opened());
        rig.playing(60000);
        if (notSeekable)
            vod::scriptNotSeekable(rig.engine);
        else
            rig.engine.script(QStringLiteral("seekTo"), FakeMedia3Engine::error(QStringLiteral("INTERNAL")));
        ASSERT_TRUE(rig.c->seekToMs(600000));
        ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("seekTo")).size() == 1; }));
        // The loop above ends when the call is recorded; this round lets the refusal travel back
        // to the controller.
        rig.now();
        EXPECT_EQ(rig.snap().canSeek, !notSeekable);
        EXPECT_EQ(rig.c->seekBy(10), !notSeekable);
        // The local buffering of the seek is undone: no stall is counted.
        rig.vt.advance(20000);
        EXPECT_EQ(rig.snap().phase, Media3Phase::playing) << notSeekable;
    }
}

TEST(Media3VodController, CompletedActsOnceAndFinishesTheTitle)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // Playback stands 30 s before the end, so it is the completed event that finishes the title.
    rig.playing(kHour - 30000, kHour);
    rig.push(vod::completed(rig.sid(), rig.oid()));
    // The same event again must not mark the title finished a second time.
    rig.push(vod::completed(rig.sid(), rig.oid()));
    rig.now();
    EXPECT_TRUE(rig.snap().completed);
    EXPECT_EQ(rig.store->finished, QStringList{QStringLiteral("77")});
}

TEST(Media3VodController, FlushReturnsAfterItsBoundWhenTheStoreHangs)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    rig.playing(120000);
    // From here on writes wait until release() is called, which lets the flush run into its time
    // limit.
    rig.store->hang = true;
    const auto before = rig.store->saves;
    auto flushed = started(rig.c->flush());
    rig.vt.advance(Media3VodController::kFlushBoundMs - 1);
    EXPECT_FALSE(*flushed);
    rig.vt.advance(1);
    EXPECT_TRUE(*flushed);
    // Flush gave up waiting, not writing: nothing is stored yet, and the same write lands with its
    // position once the store is released.
    EXPECT_EQ(rig.store->saves, before);
    rig.store->release();
    rig.now();
    ASSERT_EQ(rig.store->saves.size(), before.size() + 1);
    EXPECT_EQ(rig.store->saves.last(), (QPair<qint64, bool>{120000, true}));
}

TEST(Media3VodController, StoredReadThatHangsMeansNoResume)
{
    Rig rig;
    rig.store->positions.insert(QStringLiteral("77"), 300000);
    rig.store->hang = true;
    rig.c->open(film());
    rig.vt.advance(Media3VodController::kStoredReadBoundMs - 1);
    // The stored position is read before anything native happens, so a slow store delays the
    // session, but only up to this limit.
    EXPECT_TRUE(rig.calls(QStringLiteral("create")).isEmpty());
    ASSERT_TRUE(rig.opened());
    rig.playing(1000);
    rig.vt.advance(10000);
    // Timeline and playback are both there, so a resume would be possible by now. A read that ran
    // out of time counts as no stored position.
    EXPECT_TRUE(rig.calls(QStringLiteral("seekTo")).isEmpty());
}

// ------------------------------------------------------------- recovery

TEST(Media3VodController, NoPictureClimbsTheLadderThenGivesUp)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // One open may take 30 s to show a picture. The first retry then waits 500 ms and the second
    // 1000 ms, and when the third open also fails the controller stops.
    rig.vt.advance(29999);
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    rig.vt.advance(1);
    EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
    EXPECT_EQ(rig.snap().attempt, 1);
    rig.vt.advance(499);
    EXPECT_EQ(rig.calls(QStringLiteral("open")).size(), 1);
    ASSERT_TRUE(rig.opened(2));
    EXPECT_EQ(rig.calls(QStringLiteral("stop")).size(), 1) << "stopped before the reopen";

    // The 30 s start afresh with each open.
    rig.vt.advance(30000);
    EXPECT_EQ(rig.snap().attempt, 2);
    rig.vt.advance(999);
    EXPECT_EQ(rig.calls(QStringLiteral("open")).size(), 2);
    ASSERT_TRUE(rig.opened(3));

    rig.vt.advance(30000);
    EXPECT_EQ(rig.snap().phase, Media3Phase::error);
    ASSERT_TRUE(rig.snap().failure);
    EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("max-failures"));
    EXPECT_FALSE(rig.snap().fallback) << "no gate, no hand-over";
}

TEST(Media3VodController, PausedAtReadyDoesNotCountTowardTheMissingPicture)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // The player is ready but paused, so no picture can be expected and the 60 s that follow do
    // not count.
    rig.state(QStringLiteral("ready"), false);
    rig.vt.advance(60000);
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    rig.c->play();
    // Now the viewer wants playback: 29 s pass without effect, and one more reaches the full 30 s.
    rig.state(QStringLiteral("buffering"), false);
    rig.vt.advance(29000);
    EXPECT_EQ(rig.snap().phase, Media3Phase::buffering) << "playing restarts the clock";
    rig.vt.advance(1000);
    EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
}

TEST(Media3VodController, AStallAfterASeekGetsTheAllowanceAndMarksRangesIgnored)
{
    for (const bool seen206 : {false, true}) {
        Rig rig;
        rig.c->open(film());
        ASSERT_TRUE(rig.opened());
        if (seen206)
            rig.push(vod::source(rig.sid(), rig.oid(), QString(), 206));
        rig.playing(60000);
        ASSERT_TRUE(rig.c->seekToMs(1800000));
        ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("seekTo")).size() == 1; }));
        rig.state(QStringLiteral("buffering"), false);
        // 12 s would end playback without a seek. After one, 22 s are allowed, and the further 11
        // s below bring the stall to 23 s.
        rig.vt.advance(12000);
        EXPECT_EQ(rig.snap().phase, Media3Phase::playing) << "22 s within 30 s of a seek";
        rig.vt.advance(11000);
        EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
        // With no 206 seen, a stall after a seek is taken as a server that ignores ranges, and the
        // reopen starts at 0. With a 206 the ranges are proven, so the reopen goes to the seek
        // target of 1800000.
        EXPECT_EQ(rig.snap().rangeState, seen206 ? Media3VodRangeState::unknown : Media3VodRangeState::ignored);
        ASSERT_TRUE(rig.opened(2));
        EXPECT_EQ(rig.lastOpen().value(QStringLiteral("startPositionMs")).toLongLong(), seen206 ? 1800000 : 0);
    }
    // Without a seek the stall limit is 12 s.
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    rig.playing(60000);
    rig.state(QStringLiteral("buffering"), false);
    rig.vt.advance(11999);
    EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
    // A full second is added rather than one millisecond, which leaves room for a check that runs
    // at intervals.
    rig.vt.advance(1000);
    EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
}

TEST(Media3VodController, RangeGuardErrorReopensFromZeroOnceWithSeekingOff)
{
    Rig rig;
    rig.store->positions.insert(QStringLiteral("77"), 900000);
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // The header promises ranges but the status is 200, not 206, so they are not proven.
    rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("bytes"), 200));
    rig.playing(905000);
    vod::emitRangeGuardError(rig.engine, rig.sid(), rig.oid(), 905000);
    rig.now();
    EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
    EXPECT_EQ(rig.snap().attempt, 0) << "not a ladder step";
    EXPECT_FALSE(rig.snap().canSeek);
    ASSERT_TRUE(rig.opened(2));
    // Starting at any other position would need a range again and could fail in the same way.
    EXPECT_EQ(rig.lastOpen().value(QStringLiteral("startPositionMs")).toLongLong(), 0);
    EXPECT_TRUE(rig.snap().resumeSkipped);

    // The free restart is used up, so this one costs an attempt. Without that, a server that keeps
    // failing would be reopened forever.
    vod::emitRangeGuardError(rig.engine, rig.sid(), rig.oid(), 1000);
    rig.now();
    EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
    EXPECT_EQ(rig.snap().attempt, 1) << "the second goes through the ladder";
}

TEST(Media3VodController, HttpForbiddenEndsAtOnceWithoutAHandOverOffer)
{
    Rig rig({.gate = true});
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // A 403 skips the retries altogether, and the gate is not asked even though the rig has one.
    rig.error(QStringLiteral("http"), 403);
    ASSERT_EQ(rig.snap().phase, Media3Phase::error);
    EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("not-retryable"));
    EXPECT_EQ(rig.snap().failure->httpStatus, 403);
    EXPECT_EQ(rig.snap().failure->codeName, QStringLiteral("ERROR_CODE_IO_BAD_HTTP_STATUS"));
    EXPECT_TRUE(rig.asked.isEmpty());
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("stop")).size() == 1; }));
    // Far longer than the retry delays of 500 ms and 1 s, so a retry still waiting in a timer
    // would show up.
    rig.vt.advance(10000);
    EXPECT_EQ(rig.calls(QStringLiteral("open")).size(), 1);

    // The card's retry opens the title again on the same session.
    rig.c->retry();
    EXPECT_EQ(rig.snap().phase, Media3Phase::opening);
    EXPECT_FALSE(rig.snap().failure);
    ASSERT_TRUE(rig.opened(2));
    // The error stopped the player but kept its session, so no second create is needed.
    EXPECT_EQ(rig.calls(QStringLiteral("create")).size(), 1);
}

TEST(Media3VodController, TheMissingPictureLimitGrowsForUhdAndAPendingStart)
{
    // The base is 30 s; UHD adds 20 s and a pending start adds 10 s, which makes 60 s for both.
    // Each row has a stored position, but only an open that itself starts there counts as pending.
    struct Case {
        bool uhd;
        bool startPending;
        qint64 limitMs;
    } cases[] = {{false, false, 30000}, {true, false, 50000}, {false, true, 40000}, {true, true, 60000}};
    for (const auto& k : cases) {
        Rig rig;
        rig.store->positions.insert(QStringLiteral("77"), 600000);
        rig.c->open(film(QStringLiteral("77"), kFilm, k.uhd));
        ASSERT_TRUE(rig.opened());
        if (k.startPending) {
            // Ranges proven: the reopen starts at the stored spot.
            rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("bytes"), 206));
            rig.error(QStringLiteral("network"));
            ASSERT_TRUE(rig.opened(2));
            ASSERT_EQ(rig.lastOpen().value(QStringLiteral("startPositionMs")).toLongLong(), 600000);
        }
        // Read only now, because the error used to force the reopen has already taken one step of
        // the ladder.
        const int attempt = rig.snap().attempt;
        rig.vt.advance(k.limitMs - 1000);
        EXPECT_EQ(rig.snap().attempt, attempt) << k.uhd << k.startPending;
        rig.vt.advance(1000);
        EXPECT_EQ(rig.snap().attempt, attempt + 1) << k.uhd << k.startPending;
        EXPECT_EQ(rig.snap().phase, Media3Phase::reconnecting);
    }
}

TEST(Media3VodController, WithAGateTheGiveUpHandsTheTitleOver)
{
    Rig rig({.gate = true});
    rig.c->open(film(QStringLiteral("77"), kFilm, /*uhd=*/true));
    ASSERT_TRUE(rig.opened());
    // Two errors use up both retries; the third, after the loop, makes the controller give up.
    for (int open = 2; open <= 3; ++open) {
        rig.error(QStringLiteral("network"));
        ASSERT_EQ(rig.snap().phase, Media3Phase::reconnecting);
        ASSERT_TRUE(rig.opened(open));
    }
    rig.error(QStringLiteral("network"));
    // The reason is published for the screen to act on, and the gate receives the same reason
    // together with the UHD flag.
    EXPECT_EQ(rig.snap().fallback, QStringLiteral("max-failures"));
    EXPECT_EQ(rig.asked, (QList<QPair<QString, bool>>{{QStringLiteral("max-failures"), true}}));
    EXPECT_NE(rig.snap().phase, Media3Phase::error) << "the screen leaves; no card";
}

TEST(Media3VodController, RefusedOffersWaitThirtySecondsUnlessTheWedgeClears)
{
    Rig rig({.gate = true});
    // Each offer is refused, so the controller has to go on playing and decide when it may ask
    // again.
    rig.allow = [](const QString&, bool) { return false; };
    rig.wedged = true;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    // A software decoder on a big picture trips the playback monitor.
    rig.push(vod::tracks(rig.sid(), rig.oid(), 1, {vod::videoTrack(3840, 2160)}, {vod::audioTrack(0, QStringLiteral("en"), QStringLiteral("English"), true)}));
    rig.send(QStringLiteral("decoder"), {{QStringLiteral("kind"), QStringLiteral("video")}, {QStringLiteral("name"), QStringLiteral("c2.android.hevc")},
                                         {QStringLiteral("hardware"), false}});
    rig.vt.advance(3000);
    ASSERT_FALSE(rig.asked.isEmpty()) << "the monitor gave no verdict";
    // Later checks compare with this count, so the test does not depend on how many offers were
    // made so far.
    const int offers = rig.asked.size();
    rig.vt.advance(5000);
    EXPECT_EQ(rig.asked.size(), offers) << "not again within 30 s";
    // Clearing the wedge ends the 30 s wait early, after only about 5 s.
    rig.wedged = false;
    rig.vt.advance(1000);
    EXPECT_EQ(rig.asked.size(), offers + 1) << "offered again once the wedge cleared";
    rig.vt.advance(5000);
    // The new refusal starts a wait of its own; the cleared wedge counts once, not on each check.
    EXPECT_EQ(rig.asked.size(), offers + 1);
    EXPECT_FALSE(rig.snap().fallback);
}

TEST(Media3VodController, MissingEngineMarksTheRouterOnlyOffTheLowTier)
{
    // Only a missing handler on a device that is not low tier switches the
    // router's native availability off; a silent engine ("no hello") never.
    struct Case {
        const char* name;
        bool lowTier;
        bool hello;
        QStringList marked;
    };
    const QList<Case> cases = {
        {"missing handler", false, true, {QStringLiteral("missing-plugin")}},
        {"missing handler, low tier", true, true, {}},
        {"no hello", false, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig({.lowTier = k.lowTier, .hello = k.hello});
        // With hello the engine is present but has no create handler; without it the engine stays
        // silent and its handlers are left as they are.
        if (k.hello)
            rig.engine.removeMethod(QStringLiteral("create"));
        rig.c->open(film());
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
        // All three rows end in the same failure for the viewer; they differ only in what the
        // router is told.
        EXPECT_TRUE(rig.c->unavailable());
        EXPECT_EQ(rig.snap().failure->reason, QStringLiteral("unavailable"));
        EXPECT_EQ(rig.unavailable, k.marked);
    }
}

// ---------------------------------------------------------------- tracks

TEST(Media3VodController, AutomaticAudioNeedsTwoTracksAndRetriesAStaleAnswerOnce)
{
    Rig rig;
    // Always takes the last track, so a selection of group 1 must come from the chooser and not
    // from the track already playing.
    rig.chooser->audio = [](const Media3VodTracks& t) { return AudioDecision{AudioSelect{t.audio.last()}}; };
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    const QVariantList video{vod::videoTrack(1920, 1080)};
    // A list with one track does not use up the automatic choice; the list with two below is still
    // put to the chooser.
    rig.push(vod::tracks(rig.sid(), rig.oid(), 1, video, {vod::audioTrack(0, QStringLiteral("en"), QStringLiteral("English"), true)}));
    EXPECT_EQ(rig.chooser->audioAsks, 0) << "one audio track: nothing to choose";

    const QVariantList two{vod::audioTrack(0, QStringLiteral("en"), QStringLiteral("English"), true),
                           vod::audioTrack(1, QStringLiteral("fr"), QStringLiteral("Français"))};
    // Scripted twice, so both the first selection and its retry are answered as stale.
    vod::scriptStaleTracks(rig.engine, QStringLiteral("selectAudioTrack"));
    vod::scriptStaleTracks(rig.engine, QStringLiteral("selectAudioTrack"));
    rig.push(vod::tracks(rig.sid(), rig.oid(), 2, video, two));
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("selectAudioTrack")).size() == 1; }));
    // The retry works on a fresh list: the chooser is asked again with revision 3, and that
    // revision goes out with the call.
    rig.push(vod::tracks(rig.sid(), rig.oid(), 3, video, two));
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("selectAudioTrack")).size() == 2; }));
    rig.push(vod::tracks(rig.sid(), rig.oid(), 4, video, two));
    rig.vt.advance(5000);
    EXPECT_EQ(rig.calls(QStringLiteral("selectAudioTrack")).size(), 2) << "a second stale answer is not retried";
    EXPECT_EQ(rig.chooser->audioRevs, (QList<int>{2, 3}));
    EXPECT_EQ(rig.calls(QStringLiteral("selectAudioTrack")).last().args.value(QStringLiteral("rev")).toInt(), 3);
    EXPECT_EQ(rig.calls(QStringLiteral("selectAudioTrack")).last().args.value(QStringLiteral("group")).toInt(), 1);
}

TEST(Media3VodController, AutomaticAudioWaitsForLoadingPreferencesOnce)
{
    for (const bool loadsInTime : {true, false}) {
        Rig rig;
        rig.audioLoaded = false;
        rig.c->open(film());
        ASSERT_TRUE(rig.opened());
        const QVariantList two{vod::audioTrack(0, QStringLiteral("en"), QStringLiteral("English"), true),
                               vod::audioTrack(1, QStringLiteral("de"), QStringLiteral("Deutsch"))};
        // The preferences are not loaded, so the choice is put off and a wait begins.
        rig.push(vod::tracks(rig.sid(), rig.oid(), 1, {vod::videoTrack(1280, 720)}, two));
        rig.vt.advance(1000);
        // Arrives halfway through the wait. It replaces the list to choose from but neither asks
        // nor starts a second wait.
        rig.push(vod::tracks(rig.sid(), rig.oid(), 2, {vod::videoTrack(1280, 720)}, two));
        EXPECT_EQ(rig.chooser->audioAsks, 0);
        if (loadsInTime)
            rig.audioLoaded = true;
        // Two seconds after the first list the wait is over, and whether the preferences are there
        // decides if the chooser is asked.
        rig.vt.advance(1000);
        EXPECT_EQ(rig.chooser->audioAsks, loadsInTime ? 1 : 0);
        if (loadsInTime) {
            EXPECT_EQ(rig.chooser->audioRevs, QList<int>{2}) << "the tracks current after the wait";
        }
        rig.audioLoaded = true;
        // Preferences that load after the wait do not bring the choice back; it was spent for this
        // open.
        rig.push(vod::tracks(rig.sid(), rig.oid(), 3, {vod::videoTrack(1280, 720)}, two));
        EXPECT_EQ(rig.chooser->audioAsks, loadsInTime ? 1 : 0) << "once per open";
    }
}

TEST(Media3VodController, LowTierSubtitleGateFollowsThePictureSize)
{
    // Off the low tier the size does not matter. On it, either the UHD flag of the request or a
    // large picture blocks automatic subtitles, and the 3840 by 1600 row shows that a wide film
    // counts as large despite its low height.
    struct Case {
        bool lowTier;
        bool uhd;
        int width;
        int height;
        bool autoEnable;
    } cases[] = {
        {false, true, 3840, 2160, true}, {true, false, 3840, 2160, false}, {true, false, 1920, 1080, true},
        {true, true, 1920, 1080, false}, {true, false, 3840, 1600, false},
    };
    for (const auto& k : cases) {
        Rig rig({.lowTier = k.lowTier});
        rig.c->open(film(QStringLiteral("77"), kFilm, k.uhd));
        ASSERT_TRUE(rig.opened());
        rig.push(vod::tracks(rig.sid(), rig.oid(), 1, {vod::videoTrack(k.width, k.height)}, {}, {vod::textTrack(5, QStringLiteral("en"))}));
        ASSERT_EQ(rig.chooser->autoEnables.size(), 1);
        EXPECT_EQ(rig.chooser->autoEnables.first(), k.autoEnable) << k.lowTier << k.uhd << " " << k.width << "x" << k.height;
    }

    // Size unknown with a remembered language: asked again once the size is known.
    Rig rig({.lowTier = true});
    rig.subtitleLanguage = QStringLiteral("en");
    int asks = 0;
    // The first answer keeps things as they are and the second picks a track, so a selection
    // proves that the chooser was asked a second time.
    rig.chooser->subtitle = [&asks](const Media3VodTracks& t) {
        return ++asks == 1 ? SubtitleDecision{SubtitleKeep{}} : SubtitleDecision{SubtitleSelect{t.text.first()}};
    };
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    const QVariantList text{vod::textTrack(5, QStringLiteral("en"))};
    // A size of 0 by 0 means unknown and is treated like a large picture. The second list tells
    // nothing new, so it causes no further question.
    rig.push(vod::tracks(rig.sid(), rig.oid(), 1, {vod::videoTrack(0, 0)}, {}, text));
    rig.push(vod::tracks(rig.sid(), rig.oid(), 2, {vod::videoTrack(0, 0)}, {}, text));
    EXPECT_EQ(rig.chooser->autoEnables, QList<bool>{false});
    // The size is known and small enough now, which allows the one repeated question.
    rig.push(vod::tracks(rig.sid(), rig.oid(), 3, {vod::videoTrack(1920, 800)}, {}, text));
    EXPECT_EQ(rig.chooser->autoEnables, (QList<bool>{false, true}));
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("selectTextTrack")).size() == 1; }));
    EXPECT_EQ(rig.calls(QStringLiteral("selectTextTrack")).first().args.value(QStringLiteral("group")).toInt(), 5);
    EXPECT_EQ(rig.calls(QStringLiteral("selectTextTrack")).first().args.value(QStringLiteral("rev")).toInt(), 3);
}

TEST(Media3VodController, ViewerPicksAreSentAndRememberedUnlessCommentary)
{
    Rig rig;
    rig.c->open(film());
    ASSERT_TRUE(rig.opened());
    rig.push(vod::tracks(rig.sid(), rig.oid(), 7, {vod::videoTrack(1920, 1080)},
                         {vod::audioTrack(0, QStringLiteral("en"), QStringLiteral("English"), true),
                          vod::audioTrack(1, QStringLiteral("en"), QStringLiteral("Director's commentary")),
                          vod::audioTrack(2, QStringLiteral("it"), QStringLiteral("Italiano"))},
                         {vod::textTrack(4, QStringLiteral("eng"), true)}));
    // A copy of the track list, so the picks below keep referring to the same tracks whatever the
    // snapshot does next.
    const auto tracks = rig.snap().tracks;
    ASSERT_TRUE(tracks);
    // A commentary shares its language with the main track. The pick holds for this film, but its
    // language stays empty and nothing is remembered.
    rig.c->selectAudio(tracks->audio.at(1));
    ASSERT_TRUE(rig.c->userAudioPick());
    EXPECT_EQ(rig.c->userAudioPick()->language, QString());
    EXPECT_TRUE(rig.remembered.isEmpty());
    rig.c->selectAudio(tracks->audio.at(2));
    EXPECT_EQ(rig.c->userAudioPick()->language, QStringLiteral("it"));
    ASSERT_EQ(rig.remembered.size(), 1);
    EXPECT_EQ(rig.remembered.first().first, QStringLiteral("it"));
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("selectAudioTrack")).size() == 2; }));
    // The revision of the list that the viewer chose from goes along with the call; the engine can
    // answer that it is stale.
    EXPECT_EQ(rig.calls(QStringLiteral("selectAudioTrack")).last().args.value(QStringLiteral("rev")).toInt(), 7);

    rig.send(QStringLiteral("cues"), {{QStringLiteral("text"), QStringLiteral("Ciao")}});
    EXPECT_EQ(rig.c->cue(), QStringLiteral("Ciao"));
    // No track means subtitles off, which is sent as its own call instead of a track selection.
    rig.c->selectText(std::nullopt);
    EXPECT_EQ(rig.c->cue(), QString()) << "cleared before the engine confirms";
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("setTextEnabled")).size() == 1; }));
    rig.c->selectText(tracks->text.first());
    // The track says eng, but the pick holds the two-letter en, so a later comparison does not
    // depend on how a file spells its language.
    EXPECT_EQ(rig.c->userSubtitlePick(), (SubtitlePick{false, QStringLiteral("t4"), QStringLiteral("en")}));
}
