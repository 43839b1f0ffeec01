// The route stack, awaited results, guarded dialogs and the back handler.
#include "navigation/app_route_observer.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/guarded_dialog_route.h"
#include "widgets/tv_route_back_handler.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// Without a transition the route comes and goes at once; a test that needs the Entering and
// Leaving phases passes one. The caller does not delete the route: the navigator releases it after
// its pop.
Route* page(const char* name, RouteTransition t = {})
{
    return new Route(QUrl(QString::fromLatin1(name)), {}, t);
}

TvKeyEvent key(TvKeyEvent::Type t, int k) { return TvKeyEvent::make(t, k); }

class NavigatorTest : public ::testing::Test {
protected:
    // The manual clock has to be in place before a test builds a guarded dialog, since the guard
    // reads its start time on construction.
    void SetUp() override { Clock::install(&clock); }
    void TearDown() override
    {
        // Key state is shared by the whole process, so a key left down here would reach the next
        // test. The clock is uninstalled while the member it points to still exists.
        KeyboardState::instance().clear();
        Clock::install(nullptr);
    }
    ManualClock clock;
};

// Starts the push at once and returns at the wait. out and done are written when the route is
// popped or replaced, so both must live until then.
QCoro::Task<void> awaitInto(Navigator& nav, Route* r, QVariant* out, bool* done)
{
    *out = co_await nav.push(r);
    *done = true;
}

TEST_F(NavigatorTest, PushAwaitsTheResultThePopCarries)
{
    Navigator nav;
    nav.pushRoute(page("home"));
    QVariant result;
    bool done = false;
    awaitInto(nav, page("details"), &result, &done);
    // The call has come back with the coroutine suspended: the route is on the stack, but there is
    // no result yet.
    EXPECT_FALSE(done);
    EXPECT_EQ(nav.depth(), 2);
    QPointer<Route> details(nav.current());
    EXPECT_TRUE(nav.current()->isCurrent());
    EXPECT_FALSE(nav.at(0)->isCurrent());

    EXPECT_TRUE(nav.maybePop(QStringLiteral("picked")));
    EXPECT_TRUE(done) << "the push completes at the pop";
    // The popped route is deleted through a deferred delete, and no event loop runs in this test,
    // so the event has to be sent by hand before the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(details.isNull()) << "and the route is released";
    EXPECT_EQ(result.toString(), QStringLiteral("picked"));
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_TRUE(nav.at(0)->isCurrent());
    EXPECT_EQ(nav.rowCount(), 1) << "an instant route leaves the view at once";

    // The first route bubbles: nothing to pop.
    EXPECT_FALSE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(NavigatorTest, WillPopAndTheObserverSeeTheStack)
{
    Navigator nav;
    struct Aware : RouteAware {
        QStringList seen;
        void didPush() override { seen << "push"; }
        void didPushNext() override { seen << "pushNext"; }
        void didPopNext() override { seen << "popNext"; }
        void didPop() override { seen << "pop"; }
    } homeAware;
    AppRouteObserver observer;
    nav.addObserver(&observer);
    Route* home = nav.pushRoute(page("home"));
    // Subscribed after home was pushed, so home's own push is not among the calls it sees.
    observer.subscribe(&homeAware, home);

    Route* form = nav.pushRoute(page("form"));
    // The callback holds allow by reference, so changing the variable changes the answer without
    // setting a new callback.
    bool allow = false;
    form->setWillPop([&] { return allow; });
    // True means that the request was used, not that a route left. Only the depth tells a refusal
    // from a pop.
    EXPECT_TRUE(nav.maybePop()) << "refused, but taken care of";
    EXPECT_EQ(nav.depth(), 2);
    allow = true;
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 1);
    // One call for the form's push and one for its pop. The refused pop left no mark, and home
    // itself was never popped, so "pop" is missing.
    EXPECT_EQ(homeAware.seen, (QStringList{"pushNext", "popNext"}));
    observer.unsubscribe(&homeAware);
    // Taken off while both objects exist; the observer is declared after the navigator and would
    // be destroyed before it.
    nav.removeObserver(&observer);
}

TEST_F(NavigatorTest, AnimatedRoutesStayShownUntilTheirExitEnds)
{
    Navigator nav;
    Route* home = nav.pushRoute(page("home"));
    Route* guide = nav.pushRoute(page("guide", PageTransitions::olvoRoute(false, false)));
    EXPECT_EQ(guide->phase(), Route::Entering);
    EXPECT_FALSE(home->obscured()) << "the page below shows while the new one fades in";
    // No stack window is attached to this navigator, and the route still settles, so the end of an
    // entry does not depend on a view drawing it.
    ASSERT_TRUE(olvotest::waitUntil([&] { return guide->phase() == Route::Settled; }, 30000));
    EXPECT_TRUE(home->obscured());

    QPointer<Route> leaving(guide);
    nav.pop();
    EXPECT_EQ(nav.depth(), 1);
    // depth() counts the routes on the stack and rowCount() those still shown. During the exit
    // they differ, here 1 against 2, and the page below must be drawn again from its start.
    EXPECT_EQ(nav.rowCount(), 2) << "still shown while it leaves";
    EXPECT_FALSE(home->obscured());
    EXPECT_EQ(leaving->phase(), Route::Leaving);
    ASSERT_TRUE(olvotest::waitUntil([&] { return nav.rowCount() == 1; }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.isNull());
}

TEST_F(NavigatorTest, PushReplacementSwapsTheTopRoute)
{
    Navigator nav;
    QVariant splashResult;
    bool splashDone = false;
    awaitInto(nav, page("splash"), &splashResult, &splashDone);
    // The value goes to whoever awaits the replaced route, just as a pop's result would. Here the
    // splash's push completes with "done".
    Route* home = nav.pushReplacement(page("home"), QStringLiteral("done"));
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.current(), home);
    EXPECT_TRUE(home->isCurrent());
    EXPECT_TRUE(home->isFirst());
    EXPECT_EQ(nav.rowCount(), 1);
    EXPECT_TRUE(splashDone);
    EXPECT_EQ(splashResult.toString(), QStringLiteral("done"));
    EXPECT_FALSE(nav.maybePop()) << "home is the first route now";
}

TEST_F(NavigatorTest, GuardedDialogRefusesBackRequestsForItsFirst400Ms)
{
    Navigator nav;
    nav.pushRoute(page("home"));
    struct Row {
        qint64 afterMs;
        bool pops;
    };
    // Each row builds its own dialog and so starts a new guard; the times do not add up. At
    // exactly 400 ms the request is still refused, and 401 is the first that pops.
    for (const Row& row : {Row{0, false}, Row{200, false}, Row{400, false}, Row{401, true}}) {
        auto* dialog = new GuardedDialogRoute(QUrl("dialog"), {});
        clock.advance(row.afterMs); // the guard counts from construction, not from the push
        nav.pushRoute(dialog);
        EXPECT_EQ(dialog->barrierColor(), QColor(0, 0, 0, 138));
        // True in each row, because a refused request is used up as well. The depth on the next
        // line shows whether the dialog left.
        EXPECT_TRUE(nav.maybePop());
        EXPECT_EQ(nav.depth() == 1, row.pops) << row.afterMs;
        // Its own close is never delayed.
        if (nav.depth() == 2)
            dialog->close(false);
        ASSERT_EQ(nav.depth(), 1);
    }
}

TEST_F(NavigatorTest, SwallowBackKeyUpTakesOnlyBackReleases)
{
    // Escape and Back both count as Back. The last two checks show that key and type must both
    // match: a press of Escape and a release of Return pass through.
    EXPECT_EQ(swallowBackKeyUp(key(TvKeyEvent::Up, Qt::Key_Escape)), KeyResult::handled);
    EXPECT_EQ(swallowBackKeyUp(key(TvKeyEvent::Up, Qt::Key_Back)), KeyResult::handled);
    EXPECT_EQ(swallowBackKeyUp(key(TvKeyEvent::Down, Qt::Key_Escape)), KeyResult::ignored);
    EXPECT_EQ(swallowBackKeyUp(key(TvKeyEvent::Up, Qt::Key_Return)), KeyResult::ignored);
}

// A window with one back handler bound to the given route, and a text field.
struct BackHandlerScene {
    // Declared before root, so the scene is destroyed before its engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    TvRouteBackHandler* handler = nullptr;
    QQuickItem* field = nullptr;
    QQuickItem* list = nullptr;

    explicit BackHandlerScene(Route* route)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine);
        // The handler sits inside an item with a navRoute property, which is where it finds its
        // route when none is set on it. The list takes the focus so that a test can choose between
        // typing in the field and not.
        c.setData(R"(
            import QtQuick
            import Olvo
            Window {
                width: 300; height: 200; visible: true
                property alias screen: screen
                property alias handler: handler
                property alias field: field
                property alias list: list
                Item { id: screen; property var navRoute: null
                    TvRouteBackHandler { id: handler }
                }
                Item { id: list; focus: true }
                TextInput { id: field; width: 100; height: 20 }
            })", QUrl());
        root.reset(c.create());
        if (!root)
            ADD_FAILURE() << c.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        handler = root->property("handler").value<TvRouteBackHandler*>();
        field = root->property("field").value<QQuickItem*>();
        list = root->property("list").value<QQuickItem*>();
        // Null is allowed: the handler then goes by the navRoute of the screen around it.
        handler->setRoute(route);
        list->forceActiveFocus();
    }
};

TEST_F(NavigatorTest, BackHandlerLeavesOnKeyDownOnlyWhenItsRouteIsOnTop)
{
    Navigator nav;
    nav.pushRoute(page("home"));
    Route* settings = nav.pushRoute(page("settings"));
    BackHandlerScene scene(settings);
    ASSERT_TRUE(scene.window);
    KeyRouter& router = KeyRouter::instance();

    // A dialog over the handler: the handler does nothing.
    auto* dialog = new GuardedDialogRoute(QUrl("confirm"), {});
    nav.pushRoute(dialog);
    // The dialog is on top, not the handler's route, so neither the press nor the release is taken
    // and the stack stays at three.
    EXPECT_FALSE(router.dispatch(key(TvKeyEvent::Down, Qt::Key_Escape)));
    EXPECT_FALSE(router.dispatch(key(TvKeyEvent::Up, Qt::Key_Escape)));
    EXPECT_EQ(nav.depth(), 3);
    // The manual clock has not moved, so the dialog is still within its guard. close() works all
    // the same, since the guard holds back only Back requests.
    dialog->close();

    // Typing: Escape belongs to the field.
    scene.field->forceActiveFocus();
    EXPECT_FALSE(router.dispatch(key(TvKeyEvent::Down, Qt::Key_Escape)));
    EXPECT_EQ(nav.depth(), 2);
    scene.list->forceActiveFocus();

    // Other keys pass; a repeat of Back is not used; the up only is swallowed.
    EXPECT_FALSE(router.dispatch(key(TvKeyEvent::Down, Qt::Key_Left)));
    // A repeat is not taken as a new press, so holding Back cannot leave one screen after another.
    EXPECT_FALSE(router.dispatch(key(TvKeyEvent::Repeat, Qt::Key_Back)));
    // The release is reported as handled although nothing was popped, so it does not go on to act
    // elsewhere.
    EXPECT_TRUE(router.dispatch(key(TvKeyEvent::Up, Qt::Key_Back)));
    EXPECT_EQ(nav.depth(), 2);

    EXPECT_TRUE(router.dispatch(key(TvKeyEvent::Down, Qt::Key_Back)));
    EXPECT_EQ(nav.depth(), 1) << "leaves on the key-down";
    // The tail of that press: the handler's route is gone from the stack.
    EXPECT_FALSE(router.dispatch(key(TvKeyEvent::Up, Qt::Key_Back)));
}

TEST_F(NavigatorTest, BackHandlerFindsItsRouteFromTheScreenAndUnregistersWhenGone)
{
    Navigator nav;
    nav.pushRoute(page("home"));
    Route* r = nav.pushRoute(page("support"));
    {
        // The inner block ends the scene's life before the second half of the test, which destroys
        // the handler while the navigator lives on.
        BackHandlerScene scene(nullptr);
        // The route is given only to the screen. That the handler reports it, and that Back then
        // pops it, shows that the lookup works without setRoute().
        scene.root->property("screen").value<QObject*>()->setProperty("navRoute", QVariant::fromValue(static_cast<QObject*>(r)));
        EXPECT_EQ(scene.handler->route(), r);
        EXPECT_TRUE(KeyRouter::instance().dispatch(key(TvKeyEvent::Down, Qt::Key_Escape)));
        EXPECT_EQ(nav.depth(), 1);
    }
    nav.pushRoute(page("again"));
    EXPECT_FALSE(KeyRouter::instance().dispatch(key(TvKeyEvent::Down, Qt::Key_Escape)))
        << "a disposed handler no longer listens";
    // Two routes were on the stack, so a pop was possible; the depth stays 2 because no handler
    // was left to ask for it.
    EXPECT_EQ(nav.depth(), 2);
}

} // namespace

// A guard started again before the last one ended is announced once, at
// its own end: a line of the earlier watch would tell a script driving the
// window that Back is taken while the new guard still refuses it.
TEST(GuardArmedLog, AGuardStartedAgainReplacesTheWatchOfTheOneBefore)
{
    olvotest::LogCapture log;
    QObject screen;
    logWhenArmed(&screen, 20, "back", "[Screen]");
    // The same screen and name with a later end: 40 ms takes the place of the 20 ms watch, which
    // must then stay silent.
    logWhenArmed(&screen, 40, "back", "[Screen]");
    // Started last and ending last: its line follows the guard's.
    logWhenArmed(&screen, 60, "after", "[Screen]");
    ASSERT_TRUE(olvotest::waitUntil([&] { return log.lines().contains(QStringLiteral("[Screen] after armed")); }));
    // By the time the 60 ms line is in the log, both the 20 and the 40 ms ends have passed, so a
    // second "back" line would already be there to count.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[Screen] back armed")).size(), 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("[Dialog]")).isEmpty()) << "the tag is the one given";
}
