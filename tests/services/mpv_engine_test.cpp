// The engine layer against real libmpv (no video or audio output) playing
// the fixture server's media over loopback.
#include "services/engine_lock.h"
#include "services/mpv_engine.h"
#include "services/mpv_safety.h"
#include "services/mpv_tuning.h"
#include "services/player_engine_gate.h"

#include "fixture/fixture_server.h"
#include "fixture/media_streams.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <mpv/client.h>

using namespace olvotest;

namespace {

// The null outputs let playback run on a machine without a display or a sound device.
MpvEngineOptions headless()
{
    MpvEngineOptions o;
    o.vo = "null";
    o.ao = "null";
    return o;
}

// The value nothing covers both a wait that ran out and an address that open refused.
enum class Outcome { firstFrame, failed, nothing };

// Far beyond any bound of the engine layer: only a hang exceeds it.
constexpr qint64 kHangMs = 20000;

struct OpenResult {
    Outcome outcome = Outcome::nothing;
    qint64 ms = 0;
    QString error;
};

// Opens `url` and waits for the first frame or the end of the file.
OpenResult openAndWait(MpvEngine& engine, const QString& url, int timeoutMs)
{
    OpenResult r;
    // A playback restart is taken as the first frame. Both handlers act only while the outcome is
    // nothing, so the first event decides and a later end of file cannot turn a success into a
    // failure.
    QMetaObject::Connection a = QObject::connect(&engine, &MpvEngine::playbackRestart, [&] {
        if (r.outcome == Outcome::nothing)
            r.outcome = Outcome::firstFrame;
    });
    QMetaObject::Connection b = QObject::connect(&engine, &MpvEngine::endFile, [&](MpvEndReason reason, const QString& e) {
        // Ends for other reasons, such as a stop, are not counted as the stream's own failure.
        if (r.outcome == Outcome::nothing && (reason == MpvEndReason::error || reason == MpvEndReason::eof)) {
            r.outcome = Outcome::failed;
            r.error = e;
        }
    });
    QElapsedTimer t;
    t.start();
    const bool issued = run(engine.open(url));
    // A refused open brings no event, so waiting would only use up the timeout.
    if (issued)
        waitUntil([&] { return r.outcome != Outcome::nothing; }, timeoutMs);
    r.ms = t.elapsed();
    // The handlers refer to the local r, while the engine lives on and may signal again when it is
    // stopped. They must be gone before this function returns.
    QObject::disconnect(a);
    QObject::disconnect(b);
    return r;
}

// Runs each test against a new engine, while the media and the server are made once for the suite
// because making them is slow to repeat.
class MpvEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = MediaFixtures::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/engine"));
        server = new FixtureServer;
        ASSERT_TRUE(server->startInThread());
        // Without media the server runs with no media routes; SetUp then fails each test with a
        // message that names the cause.
        if (media)
            installMediaRoutes(*server, *media);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(media.has_value()) << "ffmpeg could not make the fixture media";
        PlayerEngineGate::install(nullptr, nullptr);
    }

    // Blocks until the engine is ready. A test that needs other options passes its own in place of
    // the headless ones.
    static std::unique_ptr<MpvEngine> create(MpvEngineOptions o = headless())
    {
        auto e = run(MpvEngine::create(o));
        return e;
    }

    static inline std::optional<MediaFixtures> media;
    static inline FixtureServer* server = nullptr;
};

TEST_F(MpvEngineTest, PlaysEachFixtureStreamOrFailsAsExpected)
{
    struct Case {
        const char* path;
        Outcome expected;
    };
    const Case cases[] = {
        {"/media/live/index.m3u8", Outcome::firstFrame},
        {"/media/raw.ts?join=key", Outcome::firstFrame},
        {"/media/raw.ts?join=mid", Outcome::firstFrame},
        {"/media/clip.mp4", Outcome::firstFrame},
        {"/media/stall/index.m3u8", Outcome::firstFrame},
        {"/media/forbidden.ts", Outcome::failed},
        {"/media/missing.m3u8", Outcome::failed},
        {"/media/unavailable.m3u8", Outcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new engine for each address, so a failed stream leaves nothing behind for the next
        // case.
        auto engine = create();
        ASSERT_TRUE(engine);
        // Sets the properties the player uses, so the streams open under its tuning and not under
        // bare defaults.
        for (const auto& [k, v] : MpvTuning::streamProperties(true, false, "max"))
            run(engine->setProperty(k, v));
        const OpenResult r = openAndWait(*engine, server->url(c.path).toString(), 15000);
        // Cast to int because gtest can print a number but not the name of an enum value.
        EXPECT_EQ(int(r.outcome), int(c.expected)) << r.error.toStdString();

        // Started after the open, so the bound covers only stop and dispose.
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(run(engine->stop()));
        run(engine->dispose());
        // A stalled or refused stream never hangs the engine (a generous
        // bound: the machine may be busy; speed belongs to the benchmark).
        EXPECT_LT(t.elapsed(), kHangMs);
        EXPECT_TRUE(engine->isDisposed());
    }
}

TEST_F(MpvEngineTest, StalledStreamStopsAndDisposesWhileItsReadIsBlocked)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    const OpenResult r = openAndWait(*engine, server->url("/media/stall/index.m3u8").toString(), 15000);
    // Playback has to begin first: the test is about a read that blocks in mid-stream, not about a
    // failed open.
    ASSERT_EQ(int(r.outcome), int(Outcome::firstFrame));
    // The engine is reading the next segment, whose answer stops short.
    ASSERT_TRUE(waitUntil([&] { return server->requestCount("/media/stall/seg_001.ts") > 0; }, 30000));
    // From here the read is blocked, so stop and dispose must succeed without waiting for the
    // server's missing bytes.
    QElapsedTimer t;
    t.start();
    run(engine->stop());
    run(engine->dispose());
    EXPECT_LT(t.elapsed(), kHangMs);
}

TEST_F(MpvEngineTest, StreamThatNeverAnswersStopsAndDisposesWithinBounds)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    // mpv counts this in seconds. The wait below lasts 1.5 s, well under 5 s, so the engine is
    // still waiting for its answer when it is stopped and no outcome is expected.
    run(engine->setProperty("network-timeout", "5"));
    const OpenResult r = openAndWait(*engine, server->url("/media/never.ts").toString(), 1500);
    EXPECT_EQ(int(r.outcome), int(Outcome::nothing));
    QElapsedTimer t;
    t.start();
    run(engine->stop());
    run(engine->dispose());
    EXPECT_LT(t.elapsed(), kHangMs);
    // Nothing holds the lock afterwards: the next engine is handed out at once.
    EXPECT_TRUE(run(PlayerEngineGate::acquireEngineSlot()));
}

TEST_F(MpvEngineTest, RefusesNonNetworkSchemesBeforeTheyReachTheEngine)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    int starts = 0;
    QObject::connect(engine.get(), &MpvEngine::startFile, [&] { ++starts; });
    // Besides foreign schemes the list has a bare path, an http address with one slash, one
    // without a host, one with a line break and an empty text.
    const char* refused[] = {
        "file:///etc/passwd", "/etc/passwd", "fd://0", "mf://*.jpg", "av://lavfi:testsrc", "lavfi://testsrc",
        "edl://%5%/etc/passwd", "memory://hello", "concat:/a|/b", "ytdl://x", "appending://x", "null://",
        "http:/one-slash", "http://", "http://host/a\nb", "",
    };
    for (const char* u : refused) {
        SCOPED_TRACE(u);
        // open itself must say no; the counter below then shows that mpv was not given the address
        // either.
        EXPECT_FALSE(run(engine->open(QString::fromUtf8(u))));
    }
    EXPECT_EQ(starts, 0);
    // The engine starts files in the order it was given them: once a good
    // address has started, any refused one that got through would have too.
    ASSERT_TRUE(run(engine->open(server->url("/media/clip.mp4").toString())));
    ASSERT_TRUE(waitUntil([&] { return starts > 0; }, 30000));
    EXPECT_EQ(starts, 1);
    run(engine->dispose());
}

TEST_F(MpvEngineTest, HlsSegmentsCannotPivotToLocalFiles)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    // This option also carries the protocol whitelist. Setting it with a text that names no
    // whitelist must not remove the one the engine put there.
    run(engine->setProperty("demuxer-lavf-o", "fflags=+discardcorrupt"));
    const OpenResult r = openAndWait(*engine, server->url("/media/pivot.m3u8").toString(), 8000);
    // Both a failure and no result within 8 s are accepted; only a decoded frame would show that
    // the local segment was read.
    EXPECT_NE(int(r.outcome), int(Outcome::firstFrame));
    run(engine->dispose());
}

TEST_F(MpvEngineTest, SafeOptionsHoldAfterThePlayerSetsItsOwn)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    // The player's list comes after creation and writes some of the same options, so the checks
    // below read what is in force afterwards.
    for (const auto& [k, v] : MpvTuning::streamProperties(true, false, "max"))
        run(engine->setProperty(k, v));
    EXPECT_EQ(run(engine->getProperty("tls-verify")).toBool(), true);
    EXPECT_FALSE(run(engine->getProperty("tls-ca-file")).toString().isEmpty());
    EXPECT_EQ(run(engine->getProperty("ytdl")).toBool(), false);
    for (const char* name : {"demuxer-lavf-o", "stream-lavf-o"}) {
        SCOPED_TRACE(name);
        // mpv returns a key and value list as a map, and the whitelist inside it is one text
        // separated by commas. Splitting it avoids a match on part of a longer protocol name.
        const QVariantMap opts = run(engine->getProperty(name)).toMap();
        const QStringList protocols = opts.value("protocol_whitelist").toString().split(',');
        EXPECT_TRUE(protocols.contains("https"));
        EXPECT_FALSE(protocols.contains("file"));
    }
    // The player's own flag stands next to the whitelist, so the two are merged and neither
    // replaces the other.
    EXPECT_EQ(run(engine->getProperty("demuxer-lavf-o")).toMap().value("fflags").toString(), "+discardcorrupt");
    EXPECT_EQ(run(engine->getProperty("user-agent")).toString(), MpvEngineOptions::defaultUserAgent());
    run(engine->dispose());
}

// The player sets its lists in one call: the same guards hold, and a
// refused property ends the list there.
TEST_F(MpvEngineTest, APropertyListInOneCallKeepsTheGuardsAndStopsAtTheFirstRefusal)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    const MpvTuning::PropertyList stream = MpvTuning::streamProperties(true, false, "max");
    // The result is the number of properties set, so the full size means that none was refused.
    EXPECT_EQ(run(engine->setProperties(stream)), int(stream.size()));
    for (const char* name : {"demuxer-lavf-o", "stream-lavf-o"}) {
        SCOPED_TRACE(name);
        const QStringList protocols = run(engine->getProperty(name)).toMap().value("protocol_whitelist").toString().split(',');
        EXPECT_TRUE(protocols.contains("https"));
        EXPECT_FALSE(protocols.contains("file"));
    }
    EXPECT_EQ(run(engine->getProperty("demuxer-lavf-o")).toMap().value("fflags").toString(), "+discardcorrupt");

    // The unknown name stands in the middle to show both sides: cache-secs before it takes effect,
    // and the readahead after it is never reached, which gives a count of 1.
    const MpvTuning::PropertyList refused = {{"cache-secs", "5"}, {"no-such-property", "1"}, {"demuxer-readahead-secs", "7"}};
    EXPECT_EQ(run(engine->setProperties(refused)), 1);
    EXPECT_DOUBLE_EQ(run(engine->getProperty("cache-secs")).toDouble(), 5.0);
    EXPECT_NE(run(engine->getProperty("demuxer-readahead-secs")).toDouble(), 7.0);
    run(engine->dispose());
    // A disposed engine sets nothing, so even the valid first entry is not counted.
    EXPECT_EQ(run(engine->setProperties(refused)), 0);
}

TEST_F(MpvEngineTest, BlockedOperationMakesTheProbeReportHeld)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    bool blockedDone = false;
    // Starts the blocking operation without waiting for it. The engine and the flag go in as
    // parameters because the lambda object is gone after this statement, while the coroutine still
    // runs.
    [](MpvEngine* e, bool* done) -> QCoro::Task<void> {
        std::function<bool(mpv_handle*)> block = [](mpv_handle*) {
            // Holds the engine lock for 1.8 s. The probe below has to give up sooner than that to
            // report the lock as held.
            QThread::msleep(1800);
            return true;
        };
        co_await e->runRaw(std::move(block));
        *done = true;
    }(engine.get(), &blockedDone);

    EXPECT_FALSE(run(PlayerEngineGate::engineSlotFree()));
    EXPECT_TRUE(PlayerEngineGate::wedged());
    EXPECT_EQ(PlayerEngineGate::wedgeReason().value_or(""), "lock-held");

    ASSERT_TRUE(waitUntil([&] { return blockedDone; }, 30000));
    // Asking again is what clears the mark: the probe now gets through, and wedged is false
    // afterwards.
    EXPECT_TRUE(run(PlayerEngineGate::engineSlotFree()));
    EXPECT_FALSE(PlayerEngineGate::wedged());
    run(engine->dispose());
}

TEST_F(MpvEngineTest, EngineEventsArriveOnTheUiThreadAndObservedValuesUpdate)
{
    auto engine = create();
    ASSERT_TRUE(engine);
    // Observed before the change, so that the change is reported and lastValue has something to
    // return.
    engine->observe("pause");
    QThread* seenOn = nullptr;
    QObject::connect(engine.get(), &MpvEngine::propertyChanged, [&](const QString& name, const QVariant&) {
        if (name == "pause")
            seenOn = QThread::currentThread();
    });
    run(engine->setPause(true));
    ASSERT_TRUE(waitUntil([&] { return engine->lastValue("pause").toBool(); }, 30000));
    // A null seenOn, when no signal came, fails here as well. The handler has no lock, so it
    // relies on running on this thread.
    EXPECT_EQ(seenOn, QThread::currentThread());
    run(engine->dispose());
}

} // namespace

TEST(EngineLockTest, RunsOperationsInTheOrderAskedAndTimedOutWaitersLeaveTheLine)
{
    EngineLock lock;
    QList<int> order;
    bool done[3] = {};
    // The first operation takes 300 ms and the others 10 ms, so if they ran side by side the later
    // ones would finish first and the order would show it.
    for (int i = 0; i < 3; ++i) {
        // Pointers and the index are parameters, not captures, because each coroutine outlives the
        // lambda that started it.
        [](EngineLock* lock, QList<int>* order, int i, bool* done) -> QCoro::Task<void> {
            auto op = [order, i] {
                QThread::msleep(i == 0 ? 300 : 10);
                order->append(i); // one worker thread: no race
            };
            co_await lock->run(std::move(op));
            *done = true;
        }(&lock, &order, i, &done[i]);
    }
    // A waiter with a short limit gives up while the first operation runs.
    EXPECT_FALSE(run(lock.tryEmpty(100)));
    // Operations 1 and 2 are in line. The one running is not counted, and neither is the waiter
    // that gave up after 100 ms.
    EXPECT_EQ(lock.waiting(), 2);
    ASSERT_TRUE(waitUntil([&] { return done[0] && done[1] && done[2]; }, 30000));
    EXPECT_EQ(order, (QList<int>{0, 1, 2}));
    EXPECT_FALSE(lock.isHeld());
    // With the line empty the same short limit is enough.
    EXPECT_TRUE(run(lock.tryEmpty(100)));
}

TEST(EngineLockTest, ExceptionOfAnOperationReachesTheCallerAndFreesTheLock)
{
    EngineLock lock;
    // (Caught inside a coroutine: an exception must not leave `run`'s loop.)
    auto attempt = [](EngineLock* lock) -> QCoro::Task<bool> {
        // The return type is written out because a body that only throws would be deduced as void.
        auto op = []() -> int { throw std::runtime_error("boom"); };
        // Only the type that was thrown is caught, so the result is true only if the exception
        // crosses from the worker with its type intact.
        try {
            co_await lock->run(std::move(op));
        } catch (const std::runtime_error&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(run(attempt(&lock)));
    // A lock still held after a throw would block the operations that come after it.
    EXPECT_FALSE(lock.isHeld());
}

// Every scheme the engine's allow-list admits gets past FFmpeg's protocol
// whitelist: it fails on the closed port, not on a refused protocol.
TEST_F(MpvEngineTest, EveryAdmittedSchemeOpensThroughTheProtocolWhitelist)
{
    // Listening lets the system pick a free port. The number is read before close, since a closed
    // server reports 0.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(probe.serverPort());
    probe.close(); // nothing listens there now
    const char* schemes[] = {"http", "https", "rtmp", "rtmps", "rtsp", "rtsps", "udp", "rtp", "srt", "mms", "mmsh", "mmst"};
    for (const char* scheme : schemes) {
        const QString url = QStringLiteral("%1://127.0.0.1:%2/live/stream").arg(QString::fromLatin1(scheme), port);
        SCOPED_TRACE(url.toStdString());
        // Ties this list to the engine's own: a scheme dropped from the allow-list fails here and
        // not as an unclear open error.
        ASSERT_TRUE(MpvSafety::isAllowedUrl(url));
        auto engine = create();
        ASSERT_TRUE(engine);
        QStringList refusals;
        bool ended = false;
        QObject::connect(engine.get(), &MpvEngine::logMessage, [&](const QString&, const QString& text) {
            // The connection is bound to fail, so the end of the file proves nothing; only these
            // two log texts tell a refused protocol from a closed port.
            if (text.contains(QLatin1String("whitelist")) || text.contains(QLatin1String("No protocol handler")))
                refusals << text;
        });
        // The reason does not matter here, it only cuts the wait short.
        QObject::connect(engine.get(), &MpvEngine::endFile, [&](MpvEndReason, const QString&) { ended = true; });
        ASSERT_TRUE(run(engine->open(url)));
        // A refused protocol ends the open at once; a socket that waits for
        // data (udp, rtp) is stopped after a while.
        waitUntil([&] { return ended; }, 3000);
        EXPECT_TRUE(refusals.isEmpty()) << refusals.join(QLatin1Char('\n')).toStdString();
        run(engine->stop());
        run(engine->dispose());
    }
}
