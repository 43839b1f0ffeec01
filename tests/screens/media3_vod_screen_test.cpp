// The native film screen's own logic against the scripted native side: the
// back rule and its debounce, the ways the screen closes and what each waits
// for, the parental relock, a route above the screen, and the teardown.
#include "support/media3_vod_rig.h"

#include <gtest/gtest.h>

using namespace olvotest;
using olvotest::vod::kHour;
using Rig = olvotest::vod::ScreenRig;

// ------------------------------------------------------------------ Back

TEST(Media3VodScreen, BackLeavesBeforeThePictureAndOtherwiseHidesTheControlsFirst)
{
    {
        Rig rig;
        ASSERT_TRUE(rig.opened());
        ASSERT_TRUE(rig.screen->spinnerShowing());
        rig.screen->onBack();
        // Checked straight after onBack with no time passing: the pop happens within the call and
        // does not wait for anything to be saved.
        ASSERT_TRUE(rig.route.popped) << "no picture yet: Back leaves at once";
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
        EXPECT_FALSE(rig.route.popped->useStandard);
        EXPECT_FALSE(rig.route.popped->fallbackReason);
        EXPECT_EQ(rig.route.popped->channel.id, QStringLiteral("77"));
    }
    {
        Rig rig;
        rig.playTo(5000);
        rig.screen->showControls();
        rig.screen->onBack();
        EXPECT_FALSE(rig.route.popped);
        EXPECT_FALSE(rig.screen->controlsVisible()) << "the first Back over a playing title hides the controls";
        rig.screen->onBack();
        EXPECT_FALSE(rig.route.popped) << "a second Back within 160 ms is swallowed";
        // The debounce is 160 ms, so this press comes 159 ms after the first and is still
        // swallowed. The next one follows a full 160 ms after this one, so it counts whether or
        // not a swallowed press starts the wait again.
        rig.vt.advance(Media3VodScreen::kBackDebounceMs - 1);
        rig.screen->onBack();
        EXPECT_FALSE(rig.route.popped);
        rig.vt.advance(Media3VodScreen::kBackDebounceMs);
        rig.screen->onBack();
        ASSERT_TRUE(rig.route.popped) << "controls hidden: Back leaves";
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
    }
}

TEST(Media3VodScreen, BackWhileScrubbingOnlyCancelsTheScrub)
{
    Rig rig;
    rig.playTo(5000);
    // Steps the seek bar's controller directly, without keys or focus, since only the fate of a
    // running scrub matters here. Two ways of dropping it are tried: hiding the controls, and Back
    // with the controls staying up.
    rig.screen->seekBar()->scrubStep(+1, false);
    ASSERT_TRUE(rig.screen->scrubRunning());
    rig.screen->hideControls();
    EXPECT_FALSE(rig.screen->scrubRunning()) << "hiding the controls drops the scrub";
    rig.screen->showControls();
    rig.screen->seekBar()->scrubStep(+1, false);
    rig.screen->onBack();
    EXPECT_FALSE(rig.screen->scrubRunning());
    EXPECT_TRUE(rig.screen->controlsVisible()) << "the Back only cancelled the scrub";
    EXPECT_FALSE(rig.route.popped);
    EXPECT_FALSE(rig.screen->exiting());
    // Lets the debounce of the Back that cancelled the scrub run out, or the next one would be
    // swallowed. Hiding the controls afterwards leaves that Back nothing to do but leave.
    rig.vt.advance(Media3VodScreen::kBackDebounceMs);
    EXPECT_TRUE(rig.seeks().isEmpty()) << "a cancelled scrub never seeks";
    rig.screen->hideControls();
    rig.screen->onBack();
    ASSERT_TRUE(rig.route.popped) << "the next Back follows the back rule";
}

TEST(Media3VodScreen, BackLeavesOverTheStatusCard)
{
    Rig rig;
    ASSERT_TRUE(rig.opened());
    rig.send(QStringLiteral("error"), {{QStringLiteral("category"), QStringLiteral("http")}, {QStringLiteral("code"), 2004},
                                       {QStringLiteral("httpStatus"), 403},
                                       {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_BAD_HTTP_STATUS")}});
    ASSERT_TRUE(rig.settle([&] { return rig.screen->cardShowing(); }));
    EXPECT_FALSE(rig.screen->spinnerShowing());
    EXPECT_TRUE(rig.screen->controlsVisible());
    // The controls are showing, which over a playing title would make the first Back only hide
    // them. With the card up, Back leaves straight away.
    rig.screen->onBack();
    ASSERT_TRUE(rig.route.popped);
    EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
}

// ------------------------------------------------------------ closing

TEST(Media3VodScreen, TheStandardPlayerWaitsForTheSaveAndBackDoesNot)
{
    struct Case {
        bool standard;
        bool popsBeforeSave;
    };
    for (const Case k : {Case{true, false}, Case{false, true}}) {
        Rig rig;
        rig.playTo(120000);
        std::optional<qint64> savedAtPop;
        // Notes what the store holds at the very moment of the pop. Looking at it after the test
        // has settled could not tell a save made before the pop from one made after it.
        rig.route.onPop = [&] { savedAtPop = rig.store->positions.contains(QStringLiteral("77")) ? std::optional<qint64>(rig.store->positions.value(QStringLiteral("77"))) : std::nullopt; };
        // Playing may already have stored a position. Removing it means that any value found later
        // was written by the closing flush, and the hanging store then holds that flush back until
        // release().
        rig.store->positions.remove(QStringLiteral("77"));
        rig.store->hang = true;
        if (k.standard) {
            rig.screen->useStandard();
        } else {
            // With the controls hidden the Back leaves at once; otherwise it would be spent on
            // hiding them.
            rig.screen->hideControls();
            rig.screen->onBack();
        }
        EXPECT_TRUE(rig.screen->exiting());
        rig.now();
        // The save is still hanging here. Back has popped regardless, while the hand-over must
        // wait, because the standard player is going to read the stored position.
        EXPECT_EQ(rig.route.popped.has_value(), k.popsBeforeSave) << k.standard;
        rig.store->release();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000)) << k.standard;
        EXPECT_EQ(rig.route.popped->useStandard, k.standard);
        EXPECT_EQ(rig.route.popped->reason, k.standard ? QStringLiteral("standard") : QStringLiteral("back"));
        EXPECT_EQ(rig.route.popped->openedStandard(), k.standard);
        if (k.standard) {
            EXPECT_EQ(savedAtPop, 120000) << "the standard player finds the position";
            EXPECT_EQ(rig.calls(QStringLiteral("dispose")), 1) << "a hand-over tears down before the pop";
            EXPECT_TRUE(rig.screen->teardownBegun());
        } else {
            EXPECT_FALSE(savedAtPop);
            EXPECT_EQ(rig.calls(QStringLiteral("dispose")), 0) << "other closes tear down at disposal";
            // Destroying the screen is what starts the teardown after a plain Back. The engine
            // gate counts that disposal as pending until it is done, so the test waits for zero
            // before it counts the dispose calls.
            rig.screen.reset();
            ASSERT_TRUE(rig.settle([&] { return PlayerEngineGate::pendingDisposals() == 0; }));
            EXPECT_EQ(rig.calls(QStringLiteral("dispose")), 1);
            EXPECT_EQ(rig.store->positions.value(QStringLiteral("77")), 120000) << "the unawaited flush still saved";
        }
    }
}

TEST(Media3VodScreen, ALockedScreenNeverHandsOver)
{
    // The engine missing and the retries used up, on a free and on a locked screen.
    for (const bool locked : {false, true}) {
        {
            Rig rig({.lockedDown = locked});
            // Without a create method the engine cannot be opened at all. A free screen then
            // leaves for the standard player, while a locked one has to stay and show its card.
            rig.engine.removeMethod(QStringLiteral("create"));
            ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value() || rig.screen->cardShowing(); }));
            if (locked) {
                EXPECT_FALSE(rig.route.popped);
                EXPECT_TRUE(rig.screen->cardShowing());
                EXPECT_FALSE(rig.screen->offerStandard());
                // Asks for the standard player directly, past the card that does not offer it. The
                // refusal therefore lies in the close itself and not merely in a missing button.
                rig.screen->useStandard();
                EXPECT_FALSE(rig.screen->exiting()) << "no compatible player when locked down";
            } else {
                ASSERT_TRUE(rig.route.popped);
                EXPECT_EQ(rig.route.popped->reason, QStringLiteral("unavailable"));
                EXPECT_TRUE(rig.route.popped->openedStandard());
            }
        }
        {
            Rig rig({.lockedDown = locked});
            ASSERT_TRUE(rig.opened());
            // The first two errors are answered by opens 2 and 3. The third error, after the loop,
            // finds no retry left and brings on the fallback with the reason max-failures.
            for (int open = 2; open <= 3; ++open) {
                rig.networkError();
                ASSERT_TRUE(rig.opened(open));
            }
            rig.networkError();
            ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value() || rig.screen->cardShowing(); }));
            if (locked) {
                EXPECT_FALSE(rig.route.popped);
                EXPECT_FALSE(rig.snap().fallback);
            } else {
                ASSERT_TRUE(rig.route.popped);
                EXPECT_EQ(rig.route.popped->reason, QStringLiteral("fallback"));
                EXPECT_EQ(rig.route.popped->fallbackReason, QStringLiteral("max-failures"));
                // useStandard stands for the viewer's own request only. A fallback leaves it false
                // and gives its reason in fallbackReason instead.
                EXPECT_FALSE(rig.route.popped->useStandard);
            }
        }
    }
}

TEST(Media3VodScreen, ARelockClosesAProtectedTitleAndReplacesAHandOver)
{
    {
        // The group Night is what makes the title a protected one in these tests; the default
        // group used in the next block is not protected.
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(3000);
        rig.guard.lockNow();
        ASSERT_TRUE(rig.route.popped);
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
    }
    {
        Rig rig;
        rig.playTo(3000);
        rig.guard.lockNow();
        EXPECT_FALSE(rig.route.popped) << "the title was not protected at open";
    }
    {
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(20000);
        // Holds the hand-over at its save so that the relock arrives halfway through. The close
        // already under way is not started again: it still waits for the save, but its result is
        // replaced, so the standard player does not open with a protected title.
        rig.store->hang = true;
        rig.screen->useStandard();
        rig.now();
        rig.guard.lockNow();
        EXPECT_FALSE(rig.route.popped);
        rig.store->release();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000));
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
        EXPECT_FALSE(rig.route.popped->useStandard);
        EXPECT_FALSE(rig.route.popped->fallbackReason);
        EXPECT_FALSE(rig.route.popped->openedStandard());
    }
}

TEST(Media3VodScreen, ARelockUnderADialogIsActedOnOnceItGoes)
{
    Rig rig({.group = QStringLiteral("Night")});
    rig.playTo(3000);
    rig.route.current = false; // a dialog over the screen
    rig.guard.lockNow();
    rig.now();
    EXPECT_FALSE(rig.route.popped) << "nothing happens under the dialog";
    EXPECT_FALSE(rig.screen->exiting());
    rig.route.current = true; // the dialog went
    // Being on top again is not noticed by itself; this call tells the screen. The relock that was
    // held back under the dialog is then acted on.
    rig.screen->routeBecameCurrent();
    rig.now();
    ASSERT_TRUE(rig.route.popped) << "at once, not at the film's next change";
    EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
    EXPECT_FALSE(rig.route.popped->openedStandard());
}

TEST(Media3VodScreen, ARouteAboveRefusesOrAbandonsTheClose)
{
    {
        // A dialog above: the close is refused.
        Rig rig;
        ASSERT_TRUE(rig.opened());
        rig.route.current = false;
        rig.screen->onBack();
        EXPECT_FALSE(rig.screen->exiting());
        EXPECT_FALSE(rig.route.popped);
    }
    {
        // A dialog comes up during the hand-over's flush: abandoned, the viewer stays.
        Rig rig;
        rig.playTo(20000);
        rig.store->hang = true;
        rig.screen->useStandard();
        rig.now();
        rig.route.current = false;
        rig.store->release();
        // Here exiting falls back to false without a pop. Nothing has been torn down by then,
        // since the hand-over looks at the route again after the save and before the teardown, so
        // the film simply plays on.
        ASSERT_TRUE(rig.settle([&] { return !rig.screen->exiting(); }, 1000));
        EXPECT_FALSE(rig.route.popped);
        EXPECT_EQ(rig.route.removed, 0);
        EXPECT_FALSE(rig.screen->teardownBegun());
        EXPECT_EQ(rig.snap().phase, Media3Phase::playing);
        rig.route.current = true;
        rig.screen->useStandard();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000)) << "a later close goes through";
    }
    {
        // The same with the guard relocked meanwhile: the route goes without a result.
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(20000);
        rig.store->hang = true;
        rig.screen->useStandard();
        rig.now();
        rig.route.current = false;
        rig.guard.lockNow();
        rig.store->release();
        // The route is not on top, so popping would hit the dialog above it. It is removed from
        // underneath instead, which carries no result. The teardown still takes place, unlike in
        // the abandoned close before.
        ASSERT_TRUE(rig.settle([&] { return rig.route.removed == 1; }, 1000));
        EXPECT_FALSE(rig.route.popped);
        EXPECT_TRUE(rig.screen->teardownBegun());
    }
    {
        // The track dialog above: a fallback closes it with the screen.
        vod::TrackDialogStandIn dialog;
        // This dialog was opened by the screen itself, which makes the difference from the foreign
        // one in the blocks before. The screen may close it, counted in poppedAbove, and then pop
        // with its own result.
        Rig::Options o;
        o.dialog = dialog.opener();
        Rig rig(o);
        ASSERT_TRUE(rig.opened());
        rig.screen->tap(VodFocus::tracks);
        ASSERT_TRUE(rig.screen->trackDialogOpen());
        rig.route.current = false;
        for (int open = 2; open <= 3; ++open) {
            rig.networkError();
            ASSERT_TRUE(rig.opened(open));
        }
        rig.networkError();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }));
        EXPECT_EQ(rig.route.poppedAbove, 1);
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("fallback"));
    }
}

TEST(Media3VodScreen, AHandOverOrAMissingEngineUnderADialogIsActedOnOnceItGoes)
{
    // The controller publishes nothing more after either, so the screen acts
    // when its route comes back on top.
    for (const bool missingEngine : {false, true}) {
        SCOPED_TRACE(missingEngine ? "missing engine" : "hand-over");
        Rig rig;
        // Set before anything fails, so the screen cannot act at the moment of the failure. Only
        // routeBecameCurrent further down gives it another chance.
        rig.route.current = false; // a dialog over the screen
        if (missingEngine) {
            rig.engine.removeMethod(QStringLiteral("create"));
            ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::error; }));
            ASSERT_TRUE(rig.c->unavailable());
        } else {
            ASSERT_TRUE(rig.opened());
            for (int open = 2; open <= 3; ++open) {
                rig.networkError();
                ASSERT_TRUE(rig.opened(open));
            }
            rig.networkError();
            ASSERT_TRUE(rig.settle([&] { return rig.snap().fallback.has_value(); }));
        }
        rig.now();
        EXPECT_FALSE(rig.route.popped) << "nothing happens under the dialog";
        EXPECT_FALSE(rig.screen->exiting());
        rig.route.current = true; // the dialog went
        rig.screen->routeBecameCurrent();
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 1000));
        EXPECT_EQ(rig.route.popped->reason, missingEngine ? QStringLiteral("unavailable") : QStringLiteral("fallback"));
        // True for both reasons: openedStandard covers a missing engine and a fallback as well as
        // the viewer's own choice.
        EXPECT_TRUE(rig.route.popped->openedStandard());
        EXPECT_TRUE(rig.screen->teardownBegun()) << "a hand-over tears down before the pop";
    }
}

TEST(Media3VodScreen, TheResultTellsUhdOnlyOnceADecodedSizeIsKnown)
{
    // The expected value has three states. No value means that the size is unknown, which is not
    // the same as false for a title known to be below UHD.
    struct Case {
        const char* name;
        std::optional<QSize> decoded;
        std::optional<bool> uhd;
    };
    const QList<Case> cases = {
        {"no size reported", std::nullopt, std::nullopt},
        {"full HD", QSize(1920, 1080), false},
        {"UHD", QSize(3840, 2160), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.playTo(2000);
        if (k.decoded)
            rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), k.decoded->width()}, {QStringLiteral("height"), k.decoded->height()}});
        rig.screen->hideControls();
        rig.screen->onBack();
        ASSERT_TRUE(rig.route.popped);
        EXPECT_EQ(rig.route.popped->uhd, k.uhd);
    }
}

TEST(Media3VodScreen, AHungDisposalLetsTheEngineGateGoAfterFourSeconds)
{
    Rig rig;
    rig.playTo(2000);
    // The scripted engine never answers the dispose call, so only the time limit can end the wait.
    // It is checked one millisecond before the four seconds and exactly at them.
    rig.engine.setDefault(QStringLiteral("dispose"), FakeMedia3Engine::never());
    rig.screen.reset();
    rig.now();
    ASSERT_EQ(PlayerEngineGate::pendingDisposals(), 1);
    rig.vt.advance(Media3VodScreen::kDisposeWaitMs - 1);
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 1);
    rig.vt.advance(1);
    rig.now();
    EXPECT_EQ(PlayerEngineGate::pendingDisposals(), 0);
    // Running into the time limit releases the gate but does not mark the engine as wedged, so a
    // later player can still open.
    EXPECT_FALSE(PlayerEngineGate::wedged());
}

// ------------------------------------------------------- notices, lifecycle

TEST(Media3VodScreen, TheResumeNoticesShowOnceAndTheSkippedOneWaitsForThePicture)
{
    {
        Rig rig({.storedMs = 120000});
        ASSERT_TRUE(rig.opened());
        rig.push(vod::timeline(rig.sid(), rig.oid(), 2 * kHour));
        rig.state(QStringLiteral("ready"), true);
        // The stored position is sought once the timeline and the ready state are in. The test
        // waits for that call before it reports the seek as done, since the report has to answer a
        // seek that was really made.
        ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("seekTo")) == 1; }));
        rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
        rig.push(vod::seekDone(rig.sid(), rig.oid(), 120000));
        rig.state(QStringLiteral("ready"), true);
        rig.push(vod::position(rig.sid(), rig.oid(), 121000, 2 * kHour));
        // The notice holds the position that was resumed, 120000, and not the 121000 the film has
        // reached meanwhile. A later position event must not bring it back once it has run out.
        ASSERT_EQ(rig.screen->resumePillMs(), 120000);
        rig.vt.advance(Media3VodScreen::kPillMs - 1);
        EXPECT_EQ(rig.screen->resumePillMs(), 120000);
        rig.vt.advance(1);
        EXPECT_FALSE(rig.screen->resumePillMs());
        rig.push(vod::position(rig.sid(), rig.oid(), 122000, 2 * kHour));
        EXPECT_FALSE(rig.screen->resumePillMs()) << "once per resumed position";
    }
    {
        Rig rig({.storedMs = 300000});
        ASSERT_TRUE(rig.opened());
        rig.push(vod::source(rig.sid(), rig.oid(), QStringLiteral("none")));
        // The source turned out not to be seekable, so the stored 300000 cannot be resumed. The
        // fact is known at once, but the notice is held back until the first frame, when there is
        // a picture to show it over.
        ASSERT_TRUE(rig.snap().resumeSkipped);
        EXPECT_FALSE(rig.screen->resumeSkippedPill()) << "no picture yet";
        rig.push(vod::timeline(rig.sid(), rig.oid(), 2 * kHour));
        rig.state(QStringLiteral("ready"), true);
        rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
        EXPECT_TRUE(rig.screen->resumeSkippedPill());
        rig.vt.advance(Media3VodScreen::kPillMs);
        EXPECT_FALSE(rig.screen->resumeSkippedPill());
    }
}

TEST(Media3VodScreen, LeavingTheAppSuspendsAndRelocksAProtectedTitle)
{
    {
        Rig rig;
        rig.playTo(20000);
        rig.screen->seekBar()->scrubStep(-1, false);
        ASSERT_TRUE(rig.screen->scrubRunning());
        // The lifecycle object is shared by the whole process, so each block sets it back to
        // resumed; otherwise the next screen would start in an app that is away.
        AppLifecycle::instance().setState(AppLifecycleState::hidden);
        EXPECT_FALSE(rig.screen->scrubRunning()) << "leaving the app cancels the scrub";
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase == Media3Phase::suspended; }, 10000));
        // Hidden on purpose while suspended, so that finding the controls visible afterwards
        // proves that the return brought them up.
        rig.screen->hideControls();
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        ASSERT_TRUE(rig.settle([&] { return rig.snap().phase != Media3Phase::suspended; }, 10000));
        EXPECT_TRUE(rig.screen->controlsVisible());
        EXPECT_FALSE(rig.route.popped) << "an unprotected title stays";
    }
    {
        Rig rig({.group = QStringLiteral("Night")});
        rig.playTo(3000);
        // No explicit lock here: going away and coming back is enough to relock the guard. The pop
        // is there right after the return, without waiting for the engine to suspend.
        AppLifecycle::instance().setState(AppLifecycleState::paused);
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        ASSERT_TRUE(rig.route.popped);
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("relock"));
    }
}
