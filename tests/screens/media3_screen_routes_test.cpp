// The engine router's native path with the real native screens: on a host
// whose route policy picks the native engine (the test says it is one),
// `LiveEngineRouter::open` pushes the live or the film screen on the app's
// navigator, the screen plays on the scripted native side, and each way it
// closes leads where it should: nowhere, or the standard player with what
// the router learned or pinned.
#include "support/native_screens_rig.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

using RouterRig = NativeScreensRig;
const Channel& kLive = kNativeLive;
const Channel& kFilm = kNativeFilm;

} // namespace

TEST(Media3ScreenRoutes, EachWayTheLiveScreenClosesLeadsWhereItShould)
{
    enum class Way { back, unavailable, fallback, relock, standard };
    struct Case {
        const char* name;
        Way way;
        QString group;
        QString reason;
        bool standardOpened;
    };
    const QList<Case> cases = {
        {"back", Way::back, "News", "back", false},
        {"unavailable", Way::unavailable, "News", "unavailable", true},
        {"fallback", Way::fallback, "News", "fallback", true},
        {"relock", Way::relock, "Night", "relock", false},
        {"standard", Way::standard, "News", "standard", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RouterRig rig;
        if (k.way == Way::unavailable)
            rig.engine.removeMethod(QStringLiteral("create"));
        Channel ch = kLive;
        ch.groupTitle = k.group;
        ASSERT_EQ(LiveEngineRouter::routeForOpen(ch).engine, LiveEngine::media3);
        rig.open(ch);
        auto* screen = rig.screen<Media3LiveScreen>();
        if (k.way != Way::unavailable) {
            // (A missing engine has closed the screen already.)
            ASSERT_NE(screen, nullptr) << "the router pushed the live screen";
            EXPECT_EQ(rig.nav.current()->source(), Media3ScreenRoutes::liveViewUrl());
            EXPECT_TRUE(rig.nav.current()->forceLeftToRight());
            EXPECT_TRUE(LiveEngineRouter::nativeOpenInProgress());
            EXPECT_TRUE(screen->offerStandard());
            rig.livePlaying(screen);
        }
        switch (k.way) {
        case Way::back:
            screen->hideControls();
            // A system back request reaches the screen's Back.
            EXPECT_TRUE(rig.nav.maybePop());
            break;
        case Way::unavailable:
            break;
        case Way::fallback: {
            const int sid = screen->controller()->sessionId().value_or(-1);
            rig.send(sid, screen->controller()->snapshot().openId, QStringLiteral("error"),
                     {{QStringLiteral("category"), QStringLiteral("unsupported")}, {QStringLiteral("code"), 4005},
                      {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_DECODING_FORMAT_UNSUPPORTED")}});
            break;
        }
        case Way::relock:
            rig.guard.lockNow();
            break;
        case Way::standard:
            screen->activate(4);
            break;
        }
        ASSERT_TRUE(rig.finished());
        ASSERT_TRUE(rig.result->has_value());
        const Media3ExitResult& r = **rig.result;
        EXPECT_EQ(r.reason, k.reason);
        EXPECT_EQ(r.channel.streamUrl, kLive.streamUrl);
        EXPECT_EQ(rig.nav.depth(), 1) << "the screen's route is gone";
        EXPECT_FALSE(LiveEngineRouter::nativeOpenInProgress());
        if (k.standardOpened) {
            ASSERT_EQ(rig.standard.size(), 1);
            EXPECT_EQ(rig.standard[0].streamUrl, kLive.streamUrl + "?olv=ts") << "prepared for the standard player";
        } else {
            EXPECT_TRUE(rig.standard.isEmpty());
        }
        const QString key = LiveEnginePolicy::channelKey(kLive);
        EXPECT_EQ(LiveEnginePrefs::isAutoMpv("live", kLive.id, kLive.streamUrl), k.way == Way::fallback)
            << "a decoding fallback pins the stream";
        EXPECT_EQ(LiveEnginePrefs::sessionMpvIds().contains(key), k.way == Way::standard) << "the user's choice holds for this run";
        EXPECT_EQ(LiveEngineRouter::media3Available(), k.way != Way::unavailable);
        if (k.way == Way::fallback) {
            EXPECT_EQ(r.fallbackReason, "unsupported");
            EXPECT_EQ(LiveEngineRouter::routeForOpen(ch).why, "auto-pin") << "the next open goes to the standard player";
        }
        if (k.way == Way::standard) {
            EXPECT_EQ(LiveEngineRouter::routeForOpen(ch).why, "pin-mpv");
        }
        if (k.way == Way::unavailable) {
            EXPECT_EQ(LiveEngineRouter::routeForOpen(ch).why, "media3-unavailable");
        }
    }
}

TEST(Media3ScreenRoutes, TheFilmScreenHandsOverOnlyAfterItsSave)
{
    RouterRig rig;
    rig.open(kFilm);
    auto* screen = rig.screen<Media3VodScreen>();
    ASSERT_NE(screen, nullptr) << "the router pushed the film screen";
    EXPECT_EQ(rig.nav.current()->source(), Media3ScreenRoutes::vodViewUrl());
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("open")) >= 1; }));
    rig.now();
    Media3VodController* c = screen->controller();
    const int sid = c->sessionId().value_or(-1);
    const int oid = c->snapshot().openId;
    rig.engine.emitEvent(vod::timeline(sid, oid, 3600000));
    rig.send(sid, oid, QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
    rig.send(sid, oid, QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
    for (qint64 pos = 1000; pos <= 90000; pos += 1000) {
        rig.vt.advance(1000);
        rig.engine.emitEvent(vod::position(sid, oid, pos, 3600000));
        rig.now();
    }
    rig.store->positions.remove(kFilm.id);
    rig.store->hang = true;
    screen->useStandard();
    rig.now();
    EXPECT_FALSE(rig.result.has_value()) << "the save is still running";
    EXPECT_TRUE(rig.standard.isEmpty());
    rig.store->release();
    ASSERT_TRUE(rig.finished(2000));
    ASSERT_TRUE(rig.result->has_value());
    EXPECT_EQ((*rig.result)->reason, "standard");
    ASSERT_EQ(rig.standard.size(), 1);
    EXPECT_EQ(rig.standard[0].streamUrl, kFilm.streamUrl);
    EXPECT_EQ(rig.store->positions.value(kFilm.id), 90000) << "the standard player finds the position";
    EXPECT_TRUE(VodEnginePrefs::isForcedMpv("movie", kFilm.id));
}

TEST(Media3ScreenRoutes, ALockedDownDeviceGetsTheResultAsItIs)
{
    RouterRig rig(true);
    rig.engine.removeMethod(QStringLiteral("create"));
    EXPECT_EQ(LiveEngineRouter::routeForOpen(kLive).why, "lockdown");
    rig.open(kLive);
    auto* screen = rig.screen<Media3LiveScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->offerStandard());
    EXPECT_EQ(screen->maxControl(), 3);
    ASSERT_TRUE(rig.settle([&] { return screen->cardShowing(); }));
    EXPECT_FALSE(rig.result.has_value()) << "the missing engine shows the card instead of closing";
    screen->cardBack();
    ASSERT_TRUE(rig.finished());
    EXPECT_EQ((*rig.result)->reason, "back");
    EXPECT_TRUE(rig.standard.isEmpty());
}

TEST(Media3ScreenRoutes, ThisHostNeverOpensANativeScreen)
{
    RouterRig rig;
    LiveEngineRouter::setAndroidHost(false);
    rig.open(kLive);
    ASSERT_TRUE(rig.finished());
    EXPECT_FALSE(rig.result->has_value());
    EXPECT_EQ(rig.nav.depth(), 1);
    ASSERT_EQ(rig.standard.size(), 1);
    EXPECT_EQ(rig.calls(QStringLiteral("create")), 0);
}

TEST(Media3ScreenRoutes, AFallbackUnderADialogClosesTheScreenOnceTheDialogGoes)
{
    RouterRig rig;
    rig.open(kLive);
    auto* screen = rig.screen<Media3LiveScreen>();
    ASSERT_NE(screen, nullptr);
    rig.livePlaying(screen);
    Route* dialog = rig.nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/dialog.qml")), {}, RouteTransition{}));
    const int sid = screen->controller()->sessionId().value_or(-1);
    rig.send(sid, screen->controller()->snapshot().openId, QStringLiteral("error"),
             {{QStringLiteral("category"), QStringLiteral("unsupported")}, {QStringLiteral("code"), 4005},
              {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_DECODING_FORMAT_UNSUPPORTED")}});
    ASSERT_TRUE(rig.settle([&] { return screen->controller()->snapshot().fallback.has_value(); }));
    EXPECT_FALSE(rig.result.has_value()) << "nothing happens under the dialog";
    EXPECT_EQ(rig.nav.current(), dialog);
    rig.nav.popRoute(dialog);
    ASSERT_TRUE(rig.finished());
    ASSERT_TRUE(rig.result->has_value());
    EXPECT_EQ((*rig.result)->reason, "fallback");
    EXPECT_EQ(rig.standard.size(), 1);
}
