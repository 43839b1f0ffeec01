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
// Short names for the rig's two sample items. They are references, so `kLive.id` or
// `kFilm.streamUrl` below reads the same object the rig's header declares.
const Channel& kLive = kNativeLive;
const Channel& kFilm = kNativeFilm;

// Each way a native screen closes, and whether the standard player takes over.
enum class Way { back, unavailable, fallback, relock, standard };
// One row of the table both route tests run through: `name` labels the trace, `reason` is the
// string the exit result must carry, and `standardOpened` says whether the standard player must
// have been given the item.
struct WayCase {
    const char* name;
    Way way;
    QString reason;
    bool standardOpened;
};
// A new way needs a row here and a case in the switch of `closeTheWay`. Reason and handover are
// independent: "back" and "relock" end with no player, the other three with the standard one.
const QList<WayCase> kWays = {
    {"back", Way::back, "back", false},
    {"unavailable", Way::unavailable, "unavailable", true},
    {"fallback", Way::fallback, "fallback", true},
    {"relock", Way::relock, "relock", false},
    {"standard", Way::standard, "standard", true},
};

// The item of a case: in the protected group when the guard is to relock.
Channel itemFor(const WayCase& k, const Channel& item)
{
    // Works on a copy that differs at most in its group, so the id, type and address that
    // `expectClosed` compares still match the untouched item.
    Channel c = item;
    c.groupTitle = k.way == Way::relock ? QStringLiteral("Night") : item.groupTitle;
    return c;
}

// The native side cannot decode the stream.
void sendUndecodable(RouterRig& rig, int sid, int oid)
{
    // The session and open ids tie the error to the running playback, so callers read both from
    // the controller. The category sent here, "unsupported", is the text `expectClosed` later
    // finds in `fallbackReason`.
    rig.send(sid, oid, QStringLiteral("error"),
             {{QStringLiteral("category"), QStringLiteral("unsupported")}, {QStringLiteral("code"), 4005},
              {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_DECODING_FORMAT_UNSUPPORTED")}});
}

// What every close leaves: the result with its reason, the screen's route
// gone, the standard player opened on `standardUrl` or not at all, and what
// the router learned (a decoding fallback pins the item; a missing engine
// sends every later open to the standard player).
void expectClosed(RouterRig& rig, const WayCase& k, const Channel& item, const QString& standardUrl)
{
    // `result` is an optional inside an optional: the outer one is filled when the open has
    // finished, the inner one when a native screen gave a result. Both are checked before the
    // double dereference below.
    ASSERT_TRUE(rig.finished());
    ASSERT_TRUE(rig.result->has_value());
    const Media3ExitResult& r = **rig.result;
    EXPECT_EQ(r.reason, k.reason);
    EXPECT_EQ(r.channel.streamUrl, item.streamUrl);
    EXPECT_EQ(rig.nav.depth(), 1) << "the screen's route is gone";
    EXPECT_FALSE(LiveEngineRouter::nativeOpenInProgress());
    // The size is asserted first because the next line indexes the list. For the live item the two
    // addresses differ: the result keeps the plain one, while the standard player gets it with
    // "?olv=ts" appended.
    if (k.standardOpened) {
        ASSERT_EQ(rig.standard.size(), 1);
        EXPECT_EQ(rig.standard[0].streamUrl, standardUrl) << "prepared for the standard player";
    } else {
        EXPECT_TRUE(rig.standard.isEmpty());
    }
    // Checked for all ways, not just the fallback: going Back, a relock, a missing engine or the
    // user's own choice must leave no automatic pin behind.
    EXPECT_EQ(LiveEnginePrefs::isAutoMpv(item.type, item.id, item.streamUrl), k.way == Way::fallback)
        << "a decoding fallback pins the stream";
    EXPECT_EQ(LiveEngineRouter::media3Available(), k.way != Way::unavailable);
    if (k.way == Way::fallback) {
        EXPECT_EQ(r.fallbackReason, "unsupported");
        EXPECT_EQ(LiveEngineRouter::routeForOpen(itemFor(k, item)).why, "auto-pin") << "the next open goes to the standard player";
    }
    if (k.way == Way::unavailable) {
        EXPECT_EQ(LiveEngineRouter::routeForOpen(itemFor(k, item)).why, "media3-unavailable");
    }
}

// Opens `item` through the router on its native screen (pushed on `view`),
// lets it play (`play`) and closes it the case's way; "use the compatible
// player" is the screen's own control (`chooseStandard`).
template <class Screen>
void closeTheWay(RouterRig& rig, const WayCase& k, const Channel& item, const QUrl& view, const std::function<void(Screen*)>& play,
                 const std::function<void(Screen*)>& chooseStandard)
{
    // The method goes before the open, yet the route asserted below is still the native one: the
    // router learns that the engine is missing from the failed attempt, not in advance.
    if (k.way == Way::unavailable)
        rig.engine.removeMethod(QStringLiteral("create"));
    const Channel opened = itemFor(k, item);
    ASSERT_EQ(LiveEngineRouter::routeForOpen(opened).engine, LiveEngine::media3);
    rig.open(opened);
    Screen* screen = rig.screen<Screen>();
    // Has to come before the null check and any use of `screen`, since the screen has closed by
    // now and `play` would have nothing to drive.
    if (k.way == Way::unavailable)
        return; // (a missing engine has closed the screen already)
    ASSERT_NE(screen, nullptr) << "the router pushed the screen";
    EXPECT_EQ(rig.nav.current()->source(), view);
    EXPECT_TRUE(rig.nav.current()->forceLeftToRight());
    EXPECT_TRUE(LiveEngineRouter::nativeOpenInProgress());
    EXPECT_TRUE(screen->offerStandard());
    play(screen);
    switch (k.way) {
    case Way::back:
        // Over a playing live picture, a Back with the controls up just hides them. Hiding them
        // first lets this single request close the screen.
        screen->hideControls();
        EXPECT_TRUE(rig.nav.maybePop()) << "a system back request reaches the screen's Back";
        break;
    case Way::fallback:
        sendUndecodable(rig, screen->controller()->sessionId().value_or(-1), screen->controller()->snapshot().openId);
        break;
    case Way::relock:
        // This closes the screen because `itemFor` put the opened item in the group "Night"; with
        // its usual group the case would not test the guard.
        rig.guard.lockNow();
        break;
    case Way::standard:
        chooseStandard(screen);
        break;
    case Way::unavailable:
        break;
    }
}

} // namespace

TEST(Media3ScreenRoutes, EachWayTheLiveScreenClosesLeadsWhereItShould)
{
    for (const WayCase& k : kWays) {
        SCOPED_TRACE(k.name);
        // A fresh rig per case. If what one case taught the router lasted into the next, such as
        // the missing engine, the route assertion at the start of `closeTheWay` would fail.
        RouterRig rig;
        // Control 4 is the live screen's last one, the switch to the standard player; it exists
        // when `offerStandard` is true. The film screen is told directly through `useStandard`.
        closeTheWay<Media3LiveScreen>(
            rig, k, kLive, Media3ScreenRoutes::liveViewUrl(), [&](Media3LiveScreen* s) { rig.livePlaying(s); },
            [](Media3LiveScreen* s) { s->activate(4); });
        expectClosed(rig, k, kLive, kLive.streamUrl + "?olv=ts");
        const QString key = LiveEnginePolicy::channelKey(kLive);
        // The user's choice and a decoding fallback are stored apart: the choice lands in the
        // session ids and routes as "pin-mpv", the fallback sets the automatic pin and routes as
        // "auto-pin".
        EXPECT_EQ(LiveEnginePrefs::sessionMpvIds().contains(key), k.way == Way::standard) << "the user's choice holds for this run";
        if (k.way == Way::standard) {
            EXPECT_EQ(LiveEngineRouter::routeForOpen(kLive).why, "pin-mpv");
        }
    }
}

TEST(Media3ScreenRoutes, EachWayTheFilmScreenClosesLeadsWhereItShould)
{
    for (const WayCase& k : kWays) {
        SCOPED_TRACE(k.name);
        RouterRig rig;
        closeTheWay<Media3VodScreen>(
            rig, k, kFilm, Media3ScreenRoutes::vodViewUrl(), [&](Media3VodScreen* s) { rig.filmPlaying(s); },
            [](Media3VodScreen* s) { s->useStandard(); });
        // Unlike the live item, the film reaches the standard player with its address unchanged.
        expectClosed(rig, k, kFilm, kFilm.streamUrl);
        const Media3ExitResult& r = **rig.result;
        EXPECT_EQ(r.zapIndex, 0);
        EXPECT_FALSE(r.uhd) << "no decoded size was reported";
        EXPECT_EQ(VodEnginePrefs::isForcedMpv(kFilm.type, kFilm.id), k.way == Way::standard) << "the user's choice is kept";
    }
}

// Plays the film to 90 seconds, holds the position store, then asks for the standard player. The
// close must wait for the store, or the next player would start without the latest position.
TEST(Media3ScreenRoutes, TheFilmScreenHandsOverOnlyAfterItsSave)
{
    RouterRig rig;
    rig.open(kFilm);
    auto* screen = rig.screen<Media3VodScreen>();
    ASSERT_NE(screen, nullptr) << "the router pushed the film screen";
    EXPECT_EQ(rig.nav.current()->source(), Media3ScreenRoutes::vodViewUrl());
    // The ids are read after the native open has been called, so the events below address that
    // open.
    ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("open")) >= 1; }));
    rig.now();
    Media3VodController* c = screen->controller();
    const int sid = c->sessionId().value_or(-1);
    const int oid = c->snapshot().openId;
    rig.engine.emitEvent(vod::timeline(sid, oid, 3600000));
    rig.send(sid, oid, QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
    rig.send(sid, oid, QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
    // Ninety steps, with the clock and the reported position moving on together by 1000 ms; the
    // last report, 90000, is the value expected in the store at the end.
    for (qint64 pos = 1000; pos <= 90000; pos += 1000) {
        rig.vt.advance(1000);
        rig.engine.emitEvent(vod::position(sid, oid, pos, 3600000));
        rig.now();
    }
    // Drops whatever was saved during play, so the 90000 found later can come only from the save
    // made on closing. The store must hang before `useStandard`, or that save could finish at
    // once.
    rig.store->positions.remove(kFilm.id);
    rig.store->hang = true;
    screen->useStandard();
    rig.now();
    EXPECT_FALSE(rig.result.has_value()) << "the save is still running";
    EXPECT_TRUE(rig.standard.isEmpty());
    // Lets the held save complete; the result and the handover may follow from here on.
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
    // `true` makes the device locked down. The same missing `create` that closes the screen as
    // "unavailable" in the table must here leave it open with its status card.
    RouterRig rig(true);
    rig.engine.removeMethod(QStringLiteral("create"));
    EXPECT_EQ(LiveEngineRouter::routeForOpen(kLive).why, "lockdown");
    rig.open(kLive);
    auto* screen = rig.screen<Media3LiveScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->offerStandard());
    // One less than the 4 used to choose the standard player, because that control is not offered
    // here.
    EXPECT_EQ(screen->maxControl(), 3);
    ASSERT_TRUE(rig.settle([&] { return screen->cardShowing(); }));
    EXPECT_FALSE(rig.result.has_value()) << "the missing engine shows the card instead of closing";
    // Leaving by the card counts as an ordinary Back, so the reason is "back" and no player is
    // opened.
    screen->cardBack();
    ASSERT_TRUE(rig.finished());
    EXPECT_EQ((*rig.result)->reason, "back");
    EXPECT_TRUE(rig.standard.isEmpty());
}

TEST(Media3ScreenRoutes, ThisHostNeverOpensANativeScreen)
{
    RouterRig rig;
    // Must follow the rig's construction, which by itself gives a host that routes to the native
    // engine.
    LiveEngineRouter::setAndroidHost(false);
    rig.open(kLive);
    ASSERT_TRUE(rig.finished());
    // The open has finished but the inner optional is empty: no native screen ran, so there is no
    // exit result, and the item went straight to the standard player.
    EXPECT_FALSE(rig.result->has_value());
    EXPECT_EQ(rig.nav.depth(), 1);
    ASSERT_EQ(rig.standard.size(), 1);
    EXPECT_EQ(rig.calls(QStringLiteral("create")), 0);
}

TEST(Media3ScreenRoutes, AFallbackUnderADialogClosesTheScreenOnceTheDialogGoes)
{
    for (const bool film : {false, true}) {
        SCOPED_TRACE(film ? "film" : "live");
        RouterRig rig;
        rig.open(film ? kFilm : kLive);
        // Lets the shared steps below read the fallback of either controller. The lambdas spell
        // out their reference return type; without it they would return a copy, and the function's
        // reference would point to a destroyed temporary.
        std::function<const std::optional<QString>&()> fallback;
        int sid = -1;
        int oid = -1;
        if (film) {
            auto* screen = rig.screen<Media3VodScreen>();
            ASSERT_NE(screen, nullptr);
            rig.filmPlaying(screen);
            sid = screen->controller()->sessionId().value_or(-1);
            oid = screen->controller()->snapshot().openId;
            fallback = [screen]() -> const std::optional<QString>& { return screen->controller()->snapshot().fallback; };
        } else {
            auto* screen = rig.screen<Media3LiveScreen>();
            ASSERT_NE(screen, nullptr);
            rig.livePlaying(screen);
            sid = screen->controller()->sessionId().value_or(-1);
            oid = screen->controller()->snapshot().openId;
            fallback = [screen]() -> const std::optional<QString>& { return screen->controller()->snapshot().fallback; };
        }
        // The pointer is kept to check that the dialog stays on top and to pop exactly this route
        // later.
        Route* dialog = rig.nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/dialog.qml")), {}, RouteTransition{}));
        sendUndecodable(rig, sid, oid);
        // Waits until the controller has recorded the fallback. Without this, the missing result
        // below could merely mean that the error had not arrived yet.
        ASSERT_TRUE(rig.settle([&] { return fallback().has_value(); }));
        EXPECT_FALSE(rig.result.has_value()) << "nothing happens under the dialog";
        EXPECT_EQ(rig.nav.current(), dialog);
        // No second error is sent: the fallback already recorded must close the screen once the
        // dialog is gone, and hand over exactly once.
        rig.nav.popRoute(dialog);
        ASSERT_TRUE(rig.finished());
        ASSERT_TRUE(rig.result->has_value());
        EXPECT_EQ((*rig.result)->reason, "fallback");
        EXPECT_EQ(rig.standard.size(), 1);
    }
}
