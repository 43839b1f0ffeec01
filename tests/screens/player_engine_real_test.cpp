// The player controller on real libmpv against the fixture server: every
// property of its lists is taken by this libmpv, the fixture streams reach
// playback, and a refused film shows its error overlay.
#include "screens/mpv_player_engine.h"
#include "screens/player_screen.h"

#include "fixture/fixture_server.h"
#include "fixture/media_streams.h"
#include "fixture/stream_routes.h"
#include "services/mpv_engine.h"
#include "services/mpv_tuning.h"
#include "services/player_engine_gate.h"

#include "support/playback_waits.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

class PlayerEngineRealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MpvEngine::prepareProcess();
        media = MediaFixtures::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/engine"));
        server = new FixtureServer;
        ASSERT_TRUE(server->startInThread());
        if (media) {
            installMediaRoutes(*server, *media);
            faults = std::make_shared<StreamFaults>();
            installStreamRoutes(*server, *media, faults);
        }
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
        faults->healAll();
    }

    std::unique_ptr<PlayerController> player(const QString& path, const QString& type)
    {
        auto p = std::make_unique<PlayerController>();
        PlayerController::Deps d = PlayerController::defaultDeps();
        d.createEngine = [](PlayerEngineConfig cfg) { return MpvPlayerEngine::createWith(cfg, "null", "null"); };
        d.qualityPref = [] { return QStringLiteral("auto"); };
        d.hlsBitrateFor = [](const QString&) { return QStringLiteral("max"); };
        d.log = [this](const QString& l) { logs << l; };
        p->setDeps(d);
        p->setArgs(server->url(path).toString(), "Fixture", type, {}, {}, "fx1");
        p->start();
        return p;
    }
    // Closes the screen and waits for its engine to be released.
    static void close(std::unique_ptr<PlayerController>& p)
    {
        p.reset();
        waitUntil([] { return PlayerEngineGate::pendingDisposals() == 0; }, 15000);
    }

    static inline std::optional<MediaFixtures> media;
    static inline FixtureServer* server = nullptr;
    static inline std::shared_ptr<StreamFaults> faults;
    QStringList logs;
};

TEST_F(PlayerEngineRealTest, LibmpvTakesEveryPropertyOfThePlayersLists)
{
    MpvEngineOptions o;
    o.vo = "null";
    o.ao = "null";
    o.extra += MpvTuning::subtitleOptions();
    auto engine = run(MpvEngine::create(o));
    ASSERT_TRUE(engine);
    for (bool live : {true, false}) {
        MpvTuning::PropertyList all = MpvTuning::streamProperties(live, !live, "8000000");
        all += MpvTuning::firstFrameProperties();
        all += MpvTuning::qualityProperties();
        all += MpvTuning::subtitleOptions();
        for (const auto& [k, v] : all)
            EXPECT_TRUE(run(engine->setProperty(k, v))) << k.toStdString() << "=" << v.toStdString();
    }
    run(engine->dispose());
}

TEST_F(PlayerEngineRealTest, FixtureStreamsReachPlayback)
{
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"/media/live/index.m3u8", "live"},
        {"/media/raw.ts?join=mid", "live"},
        {"/media/clip.mp4", "movie"},
        {"/live/u/p/7.m3u8", "live"},
        {"/live/u/p/8.ts?olv=ts", "live"},
        {"/movie/u/p/9.mp4", "movie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto p = player(c.path, c.type);
        ASSERT_TRUE(waitUntil([&] { return p->playing(); }, 20000)) << logs.join('\n').toStdString();
        EXPECT_FALSE(p->loading());
        // It keeps playing past the jump to the live edge (a jump the
        // player makes soon after the first frames): 1.5 s of media on.
        ASSERT_TRUE(playsOn(*p, 1.5)) << c.path;
        EXPECT_TRUE(p->playing()) << c.path;
        EXPECT_FALSE(p->engine()->buffering()) << c.path;
        EXPECT_EQ(p->retryStep(), 0);
        EXPECT_TRUE(p->errorText().isEmpty());
        if (QString(c.type) == "movie") {
            EXPECT_GT(p->shownDurationSecs(), 5.0);
        }
        // The engine's video parameters reach the player's describer.
        ASSERT_TRUE(p->lastVideoParams().has_value()) << c.path;
        EXPECT_TRUE(p->lastVideoParams()->startsWith("player|copyBack|640|360|")) << p->lastVideoParams()->toStdString();
        close(p);
    }
    for (const QString& l : logs)
        EXPECT_FALSE(l.contains("127.0.0.1")) << l.toStdString();
}

TEST_F(PlayerEngineRealTest, ARefusedFilmShowsTheOverlayAfterItsThirdFailure)
{
    auto p = player("/media/forbidden.ts", "movie");
    ASSERT_TRUE(waitUntil([&] { return p->errorOverlayVisible(); }, 20000)) << logs.join('\n').toStdString();
    EXPECT_EQ(p->errorText(), "Access denied by provider");
    EXPECT_EQ(logs.filter("recover: open-failed").size(), 3);
    close(p);
}

TEST_F(PlayerEngineRealTest, InjectedFaultsReachTheirOutcomeAndPlaybackReturnsAfterHealing)
{
    // A live channel answering 503 three times: the pill, then playback.
    faults->set("21", StreamFault::unavailable, 3);
    auto live = player("/live/u/p/21.m3u8", "live");
    ASSERT_TRUE(waitUntil([&] { return live->reconnecting(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return live->playing(); }, 20000)) << logs.join('\n').toStdString();
    EXPECT_FALSE(live->reconnecting());
    EXPECT_EQ(logs.filter("recover: open-failed").size(), 3);

    // A truncated segment: playback goes on.
    faults->set("21", StreamFault::truncated, 1);
    EXPECT_TRUE(playsOn(*live, 4.0)); // past the segment cut short
    EXPECT_TRUE(waitUntil([&] { return live->playing(); }, 10000));

    // The connection stalls: the watchdog reconnects; healed, it plays again.
    faults->set("21", StreamFault::stall);
    ASSERT_TRUE(waitUntil([&] { return live->reconnecting(); }, 30000)) << logs.join('\n').toStdString();
    faults->heal("21");
    ASSERT_TRUE(waitUntil([&] { return live->playing() && !live->reconnecting(); }, 30000)) << logs.join('\n').toStdString();
    close(live);

    // A film answering 404: the overlay after three tries; Retry after healing plays.
    faults->set("31", StreamFault::notFound);
    auto film = player("/movie/u/p/31.mkv", "movie");
    ASSERT_TRUE(waitUntil([&] { return film->errorOverlayVisible(); }, 20000));
    EXPECT_EQ(film->errorText(), "Could not play this stream");
    faults->heal("31");
    film->retry();
    EXPECT_TRUE(waitUntil([&] { return film->playing(); }, 20000));
    close(film);
}

} // namespace
