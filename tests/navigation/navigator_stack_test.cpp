// One push and pop through the QML stack, offscreen.
#include "design/motion_policy.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/page_transitions.h"

#include <QAbstractAnimation>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

using olvotest::findItem;

// The coroutine runs up to the co_await before the call returns, so the route is already pushed
// when the caller goes on. The pop resumes it later, and it then writes through both pointers, so
// the navigator and the two variables must outlive the wait. Callers may drop the task: that does
// not cancel it.
QCoro::Task<void> pushAndRemember(Navigator& nav, Route* r, QVariant* out, bool* done)
{
    *out = co_await nav.push(r);
    *done = true;
}

// The test stack window and the QML warnings said while it lives; its
// navigator is set with attach().
struct QmlStack {
    // Declared before root, so the window is destroyed while the engine that created it still
    // exists.
    QQmlEngine engine;
    QList<QQmlError> warnings;
    std::unique_ptr<QObject> root;
    QQuickItem* stack = nullptr;
    QString error;
    QmlStack()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        // On failure create() returns null and stack stays null. The constructor does not fail the
        // test itself; each test asserts on stack and prints error before it uses the window.
        root.reset(c.create());
        error = c.errorString();
        if (root)
            stack = root->property("stack").value<QQuickItem*>();
    }
    // The property is given a plain QObject pointer. stack is used unchecked, so call this only
    // after the test has asserted that it is set.
    void attach(Navigator& nav) { stack->setProperty("navigator", QVariant::fromValue(static_cast<QObject*>(&nav))); }
};

TEST(NavigatorStack, PushAndPopThroughTheQmlStack)
{
    QmlStack qml;
    ASSERT_TRUE(qml.stack) << qml.error.toStdString();
    QQuickItem* stack = qml.stack;
    const QList<QQmlError>& warnings = qml.warnings;
    Navigator nav;
    qml.attach(nav);

    const QUrl pageUrl = QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml"));
    nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeScreen.qml")), {}, PageTransitions::fadeSlideRoute()));
    QVariant result;
    bool done = false;
    // The result goes to the coroutine's pointers, which is how the test can see both that the
    // push ended and what it ended with.
    pushAndRemember(nav, new Route(pageUrl, {{QStringLiteral("greeting"), QStringLiteral("hello")}},
                                   PageTransitions::olvoRoute(false, false)),
                    &result, &done);

    QQuickItem* page = findItem(stack, QStringLiteral("pageA"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("greeting").toString(), QStringLiteral("hello"));
    // The fade is applied to the slot two levels above the page, so the page's own opacity would
    // not show it.
    QQuickItem* slot = page->parentItem()->parentItem();
    EXPECT_LT(slot->opacity(), 0.5) << "fades in";
    ASSERT_TRUE(olvotest::waitUntil([&] { return slot->opacity() == 1.0; }, 30000));

    // Back through the key router: the page's TvRouteBackHandler pops it.
    KeyRouter::instance().dispatch(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Escape));
    KeyRouter::instance().dispatch(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Escape));
    // No event loop runs between the dispatch and this check: the pop resumes the waiting
    // coroutine before dispatch returns. Back carries no value, so the result stays invalid.
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.isValid());
    EXPECT_EQ(nav.depth(), 1);
    // The depth falls at the pop, but the page's item stays in the scene until its exit has
    // played, so its absence has to be waited for.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !findItem(stack, QStringLiteral("pageA")); }, 30000))
        << "gone once its exit ended";
    // gtest evaluates the streamed message only when the check fails, so first() is not called on
    // an empty list.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
}

// The stack's slot that draws `route`.
QQuickItem* slotOf(QQuickItem* stack, Route* route)
{
    // A child without a navRoute property yields a null pointer, so it cannot match a real route.
    for (QQuickItem* slot : stack->childItems())
        if (slot->property("navRoute").value<QObject*>() == route)
            return slot;
    return nullptr;
}

// A pushed page settles, and the page under it stops being drawn, once its
// entry has been drawn to its end, however late a busy machine draws it:
// until then the page under it still shows through the fade.
TEST(NavigatorStack, APageSettlesWhenItsEntryIsDrawnToItsEnd)
{
    // Both helpers come before the window, so they are in place when its animations start and are
    // destroyed after it. From here the entry moves by step(), not by the real clock.
    olvotest::VirtualTime time;
    olvotest::VirtualAnimations animations(time);
    QmlStack qml;
    ASSERT_TRUE(qml.stack) << qml.error.toStdString();
    Navigator nav;
    qml.attach(nav);
    const QUrl pageUrl = QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml"));
    Route* under = nav.pushRoute(new Route(pageUrl, {}, PageTransitions::fadeSlideRoute()));
    // This transition has no entry, so the page is settled at once. The fade below then belongs to
    // the top page alone.
    ASSERT_EQ(under->phase(), Route::Settled) << "no entry to draw";
    Route* top = nav.pushRoute(new Route(pageUrl, {}, PageTransitions::olvoRoute(false, false)));
    QQuickItem* underSlot = slotOf(qml.stack, under);
    QQuickItem* topSlot = slotOf(qml.stack, top);
    ASSERT_TRUE(underSlot && topSlot);

    // Steps of a fifth of the entry until it has been drawn to its end.
    const int stepMs = top->pushDuration() / 5;
    // Counts the steps that end with t strictly between 0 and 1. With an entry of 200 ms a step is
    // 40 ms, so t should pass through values such as 0.2 and 0.4.
    int partway = 0;
    // Five steps should be enough; the limit of 20 lets an entry that never moves fail at the
    // assertion after the loop instead of hanging. The checks come before each step, while t is
    // known to be below 1, so they also cover the moment before the last one.
    for (int i = 0; i < 20 && topSlot->property("t").toDouble() < 1.0; ++i) {
        EXPECT_EQ(top->phase(), Route::Entering) << "step " << i;
        EXPECT_TRUE(underSlot->isVisible()) << "step " << i;
        animations.step(stepMs);
        const double t = topSlot->property("t").toDouble();
        partway += t > 0.0 && t < 1.0;
    }
    ASSERT_EQ(topSlot->property("t").toDouble(), 1.0);
    // Had real time driven the entry, t could have jumped from 0 to 1 in one step, and the loop
    // would have proved nothing about the time between.
    EXPECT_GE(partway, 1) << "the test, not the clock, moved the entry";
    EXPECT_EQ(top->phase(), Route::Settled);
    // obscured() is the route's own state and isVisible() is what the slot makes of it, so both
    // sides are checked.
    EXPECT_TRUE(under->obscured());
    EXPECT_FALSE(underSlot->isVisible());
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.first().toString().toStdString();
}

// Tells a prepared page from a pushed one: prepare() must leave the count as it was.
struct PushCounter : NavigatorObserver {
    int pushes = 0;
    void didPush(Route*, Route*) override { ++pushes; }
};

// A page built ahead lies under the page on top, drawn but without focus
// or input and unheard of by observers; pushing it replaces the top with
// that very page (built once), which then enters as any pushed page.
TEST(NavigatorStack, APreparedPageIsBuiltUnderTheTopAndShownAsBuiltWhenPushed)
{
    QmlStack qml;
    ASSERT_TRUE(qml.stack) << qml.error.toStdString();
    QQuickItem* stack = qml.stack;
    const QList<QQmlError>& warnings = qml.warnings;
    Navigator nav;
    PushCounter observer;
    nav.addObserver(&observer);
    qml.attach(nav);

    // Both with an entry transition (the fade-in over 200 ms).
    Route* top = nav.pushRoute(
        new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/SplashScreen.qml")), {}, PageTransitions::olvoRoute(false, false)));
    const QUrl pageUrl = QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml"));
    auto* ahead = new Route(pageUrl, {{QStringLiteral("greeting"), QStringLiteral("ahead")}}, PageTransitions::olvoRoute(false, false));
    nav.prepare(ahead);

    // A QPointer turns null if the page is destroyed. The comparison after the push therefore
    // fails both when the page was rebuilt and when a second one was made beside it.
    QPointer<QQuickItem> page = findItem(stack, QStringLiteral("pageA"));
    ASSERT_TRUE(page) << "built at once";
    QQuickItem* slot = page->parentItem()->parentItem();
    EXPECT_FALSE(slot->isVisible()) << "not drawn while the top still fades in over it";
    ASSERT_TRUE(olvotest::waitUntil([&] { return slot->isVisible(); }, 30000)) << "drawn, covered, once the top is in";
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.current(), top);
    // The one push is that of the top route. The observer was added before it, so a notice from
    // prepare() would have made this 2.
    EXPECT_EQ(observer.pushes, 1);
    EXPECT_TRUE(ahead->prepared());
    EXPECT_FALSE(ahead->isCurrent());
    EXPECT_FALSE(slot->isEnabled());
    EXPECT_FALSE(slot->hasActiveFocus());
    EXPECT_EQ(slot->opacity(), 1.0);
    EXPECT_EQ(slot->z(), 0) << "under the top";

    // The top is replaced, so the depth stays 1, yet observers count it as a second push.
    nav.pushReplacement(ahead);
    EXPECT_EQ(findItem(stack, QStringLiteral("pageA")), page.data()) << "the page built ahead, not a second one";
    EXPECT_EQ(page->property("greeting").toString(), QStringLiteral("ahead"));
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.current(), ahead);
    EXPECT_EQ(observer.pushes, 2);
    EXPECT_FALSE(ahead->prepared());
    EXPECT_TRUE(ahead->isCurrent());
    // The covered slot stood at full opacity a moment ago, so a low value here shows that the
    // entry starts from its beginning at the push.
    EXPECT_LT(slot->opacity(), 0.5) << "enters with its own transition";
    ASSERT_TRUE(olvotest::waitUntil([&] { return slot->opacity() == 1.0 && ahead->phase() == Route::Settled; }, 30000));
    EXPECT_TRUE(slot->isEnabled());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    // The observer is declared after the navigator and so is destroyed first; it must be taken off
    // before that, or the navigator would keep a dangling pointer.
    nav.removeObserver(&observer);
}

} // namespace

#include "olvo_player_app.h"

namespace {

TEST(NavigatorStack, TheSplashHandsOverToHomeOnTheRootNavigator)
{
    OlvoPlayerApp app;
    Navigator* nav = app.navigator();
    EXPECT_EQ(&Navigator::root(), nav);
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_TRUE(nav->current()->source().toString().endsWith(QStringLiteral("SplashScreen.qml")));
    app.start();
    ASSERT_TRUE(olvotest::waitUntil([&] { return app.screen() == QLatin1String("home"); }, 30000));
    // Still 1 after the change of screen: home replaced the splash and does not lie on top of it,
    // so Back cannot return there.
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_TRUE(nav->current()->source().toString().endsWith(QStringLiteral("HomeScreen.qml")));
    EXPECT_EQ(nav->current()->pushDuration(), 0) << "the instant route";
}

} // namespace

namespace {

TEST(NavigatorStack, ThePlayerRouteStaysLeftToRightUnderArabic)
{
    QmlStack qml;
    ASSERT_TRUE(qml.stack) << qml.error.toStdString();
    QQuickItem* stack = qml.stack;
    Navigator nav;
    qml.attach(nav);
    // The direction belongs to the whole application, not to this window, so it is set back at the
    // end for the tests that follow.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QUrl pageUrl = QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml"));
    struct Row {
        RouteTransition transition;
        double firstBoxX;
    };
    // Under right to left the ordinary route mirrors the page and its first box lands at x 10. The
    // route forced to left to right keeps the box at 0.
    for (const Row& r : {Row{PageTransitions::fadeSlideRoute(false), 10}, Row{PageTransitions::fadeSlideRoute(true), 0}}) {
        nav.pushRoute(new Route(pageUrl, {}, r.transition));
        // Gives the new page a turn of the event loop before the box's position is read.
        QCoreApplication::processEvents();
        QQuickItem* box = findItem(stack, QStringLiteral("firstBox"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->x(), r.firstBoxX) << "player route: " << r.transition.forceLeftToRight;
        nav.pop();
        // Lets the popped page go before the next row looks up firstBox by name, so that it does
        // not find the old one.
        QCoreApplication::processEvents();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
