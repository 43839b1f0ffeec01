// The player's tracks on real libmpv (no picture, no sound) against the
// multi-track film and the two-rendition HLS film over loopback: a French
// pick in one episode makes the next start in French, a remembered French
// subtitle language shows the French text and never the forced one, and a
// quality change reopens a film where it was on the lower rendition.
#include "screens/mpv_player_engine.h"
#include "screens/player_screen.h"

#include "fixture/fixture_server.h"
#include "fixture/track_media.h"
#include "services/audio_prefs.h"
#include "services/mpv_engine.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/subtitle_prefs.h"

#include "support/playback_waits.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

// The media and the server are made once and shared by the suite; storage, preferences and player
// are new for each test. A player is opened through play() and ends through close(), which
// TearDown calls for a test that left one open.
class PlayerTracksRealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MpvEngine::prepareProcess();
        media = TrackMedia::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/tracks"));
        server = new FixtureServer;
        ASSERT_TRUE(server->startInThread());
        // Without media no routes are installed, and SetUp then fails each test before it can open
        // a URL.
        if (media)
            installTrackMediaRoutes(*server, *media);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(media.has_value()) << "ffmpeg could not make the track media";
        PlayerEngineGate::install(nullptr, nullptr);
        // The storage has to be installed before a player starts. The audio and subtitle
        // preferences are reached through static calls, so they are reset here and in TearDown to
        // keep one test's picks out of the next.
        storage = std::make_unique<StorageService>(&prefs);
        StorageService::installInstance(storage.get());
        AudioPrefs::reset();
        AudioPrefs::install(storage.get());
        SubtitlePrefs::reset();
        SubtitlePrefs::install(storage.get());
    }
    void TearDown() override
    {
        // The player goes first, while the storage and preferences it works with are still
        // installed. A test may have closed it already.
        if (p)
            close();
        AudioPrefs::reset();
        AudioPrefs::install(nullptr);
        SubtitlePrefs::reset();
        SubtitlePrefs::install(nullptr);
        // Uninstalled here because the fixture's own storage object is destroyed right after
        // TearDown.
        StorageService::installInstance(nullptr);
    }

    // Dependencies and arguments are set before start(). The returned reference holds until
    // close() or the next play(), which replaces the controller.
    PlayerController& play(const QString& path, const QString& type, const QString& title, const QString& id)
    {
        p = std::make_unique<PlayerController>();
        PlayerController::Deps d = PlayerController::defaultDeps();
        d.createEngine = [](PlayerEngineConfig cfg) { return MpvPlayerEngine::createWith(cfg, "null", "null"); };
        d.qualityPref = [] { return QStringLiteral("auto"); };
        // Only "low" maps to the lowest rendition. With the preference fixed at "auto" a stream
        // opens on "max", so a later change to "low" has a visible effect.
        d.hlsBitrateFor = [](const QString& q) { return q == "low" ? QStringLiteral("min") : QStringLiteral("max"); };
        d.log = [this](const QString& l) { logs << l; };
        d.notice = [](const QString&) {};
        d.snack = [](const QString&, int) {};
        p->setDeps(d);
        p->setArgs(server->url(path).toString(), title, type, {}, {}, id);
        p->start();
        return *p;
    }
    void close()
    {
        p.reset();
        // The engine's release can outlast the controller, so this waits for the gate's count to
        // reach zero before another player is opened.
        waitUntil([] { return PlayerEngineGate::pendingDisposals() == 0; }, 15000);
    }
    // The selected track of a type, as the engine lists it.
    EngineTrack selected(const QString& type) const
    {
        // With no player, no engine or no selected track the result is a default EngineTrack, so
        // wait loops can poll this while a stream is still opening.
        if (p && p->engine())
            for (const EngineTrack& t : p->engine()->tracks())
                if (t.type == type && t.selected)
                    return t;
        return {};
    }
    // Gives the row's "order" value, which pickTrackRow() takes, or -1 if no row matches both kind
    // and label.
    int rowOf(const QString& kind, const QString& label) const
    {
        for (const QVariant& v : p->trackRows()) {
            const QVariantMap m = v.toMap();
            if (m["kind"] == kind && m["label"] == label)
                return m["order"].toInt();
        }
        return -1;
    }
    std::string why() const { return logs.join('\n').toStdString(); }

    static inline std::optional<TrackMedia> media;
    static inline FixtureServer* server = nullptr;
    TempDir dir;
    // Built from `dir` and pointed to by `storage`, so it must stay declared between the two.
    Prefs prefs{dir.file("prefs.json")};
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<PlayerController> p;
    QStringList logs;
};

TEST_F(PlayerTracksRealTest, AFrenchPickInOneEpisodeStartsTheNextInFrench)
{
    play("/media/tracks/episode.mkv", "series", "Sample Show S01 E01", "e1");
    // English has to be playing first; otherwise the French pick below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return p->playing() && selected("audio").lang == "eng"; }, 20000)) << why();
    p->showTrackPicker();
    ASSERT_TRUE(p->trackPickerOpen());
    const int french = rowOf("audio", "(fra)");
    ASSERT_GE(french, 0);
    p->pickTrackRow(french);
    ASSERT_TRUE(waitUntil([&] { return selected("audio").lang == "fra"; }, 10000)) << why();
    close();

    // A new controller with another id and episode title: the French choice can only reach it
    // through the preferences.
    play("/media/tracks/episode.mkv", "series", "Sample Show S01 E02", "e2");
    ASSERT_TRUE(waitUntil([&] { return p->playing(); }, 20000)) << why();
    // A French track plays (of the two, the one with more channels: the
    // untitled pick leaves no label to tell them apart).
    EXPECT_TRUE(waitUntil([&] { return selected("audio").lang == "fra"; }, 10000))
        << "playing " << selected("audio").lang.toStdString() << " " << selected("audio").title.toStdString();
    EXPECT_EQ(selected("audio").channels, 6);
}

TEST_F(PlayerTracksRealTest, TheRememberedFrenchPicksTheFrenchTextNeverTheForcedOne)
{
    // Remembered before the player starts, as the two-letter "fr", while the track is listed as
    // "fra": the match has to bridge both forms.
    SubtitlePrefs::rememberLanguage("fr");
    play("/media/tracks/film.mkv", "movie", "Track Film (2020)", "f1");
    ASSERT_TRUE(waitUntil([&] { return p->playing(); }, 20000)) << why();
    ASSERT_TRUE(waitUntil([&] { return selected("sub").lang == "fra"; }, 10000)) << why();
    // The empty title tells the full French text from the forced one.
    EXPECT_TRUE(selected("sub").title.isEmpty()) << selected("sub").title.toStdString();
    // It stays there while the film plays on (nothing switches it back).
    ASSERT_TRUE(playsOn(*p, 0.5));
    EXPECT_EQ(selected("sub").lang, "fra");
    EXPECT_TRUE(selected("sub").title.isEmpty());
}

TEST_F(PlayerTracksRealTest, AfterAQualityChangeAFilmContinuesAtItsPosition)
{
    play("/media/tracks/hls/film.m3u8", "movie", "Rendition Film (2021)", "h1");
    ASSERT_TRUE(waitUntil([&] { return p->playing() && p->adaptive(); }, 20000)) << why();
    const int first = selected("video").height;
    p->seekBy(30);
    ASSERT_TRUE(waitUntil([&] { return p->playing() && p->engine()->position() >= 29; }, 20000)) << why();
    // Compared after the change: a rise of exactly one means the stream was reopened once.
    const int gen = p->openGeneration();

    run(p->changeQuality("low"));
    EXPECT_EQ(p->openGeneration(), gen + 1);
    // Passing 1 s shows the reopened film is running. One restarted from zero would get through
    // here at just over 1 and fail the next check, which allows 2 s below the 29 reached before.
    ASSERT_TRUE(waitUntil([&] { return p->playing() && p->engine()->position() > 1; }, 20000)) << why();
    EXPECT_GE(p->engine()->position(), 27.0);
    EXPECT_EQ(storage->getQualityPref(), "low");
    // The higher rendition played first, the lower one now.
    EXPECT_EQ(first, 180);
    EXPECT_EQ(selected("video").height, 90);
}

TEST_F(PlayerTracksRealTest, TheLiveChannelOffersTwoRenditionsAndReopensOnTheLowerOne)
{
    play("/media/tracks/hls/live.m3u8", "live", "Rendition Live", "1004");
    ASSERT_TRUE(waitUntil([&] { return p->playing() && p->adaptive(); }, 20000)) << why();
    EXPECT_EQ(selected("video").height, 180);
    run(p->changeQuality("low"));
    // Playing alone could still describe the old rendition; the height of 90 shows the switch.
    ASSERT_TRUE(waitUntil([&] { return p->playing() && selected("video").height == 90; }, 20000)) << why();
    // The reopening for a quality change must not count as a retry after a failure.
    EXPECT_EQ(p->retryStep(), 0);
}

} // namespace
