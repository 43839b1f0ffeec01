/*
 * Drives the splash controller through tasks the test finishes by hand, then lays out the splash
 * view on a real route stack. A gate's coroutine suspends until the gate is opened and counts
 * waits begun and ended, so a test can stop the controller between two steps and look at it. The
 * fixture plugs one gate each into the init task, the minimum wait and the start-up sync, and
 * records what was asked of them.
 */
#include "screens/splash_screen.h"

#include "navigation/navigator.h"
#include "support/layout_check.h"
#include "support/route_stack.h"
#include "support/stack_window.h"
#include "support/test_support.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A task that completes when the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    int waits = 0;
    int passes = 0; // waits that have ended
    QCoro::Task<void> wait()
    {
        ++waits;
        // The signal is not remembered, so a wait begun after opening must pass on the flag or it
        // would hang.
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
        ++passes;
    }
    void open()
    {
        // Set before the signal, so that a wait begun by a resumed coroutine passes straight
        // through.
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

struct Fixture {
    SplashController splash;
    Gate init;
    Gate minimum;
    int minimumAsked = -1;
    int syncStarts = 0;
    Gate sync; // never opened: the sync is not awaited

    Fixture()
    {
        splash.setInitTask([this] { return init.wait(); });
        splash.setWait([this](int ms) {
            minimumAsked = ms;
            return minimum.wait();
        });
        splash.setStartupSync([this] {
            ++syncStarts;
            return sync.wait();
        });
    }
};

} // namespace

TEST(SplashController, WaitsForInitAndTheMinimumTogether)
{
    // Run in both orders: a splash that awaited only one of the two gates would finish too early
    // in one of the passes.
    for (const bool initFirst : {true, false}) {
        Fixture f;
        f.splash.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return f.init.waits > 0 && f.minimum.waits > 0; }));
        EXPECT_EQ(f.init.waits, 1);
        EXPECT_EQ(f.minimum.waits, 1) << "both start at once";
        EXPECT_EQ(f.minimumAsked, 900);

        Gate& first = initFirst ? f.init : f.minimum;
        first.open();
        // The splash goes on from that wait as it ends: by the time it has
        // ended, the splash has taken the step it would take.
        ASSERT_TRUE(olvotest::waitUntil([&] { return first.passes == 1; }));
        EXPECT_FALSE(f.splash.isFinished()) << "initFirst=" << initFirst;
        EXPECT_EQ(f.syncStarts, 0);

        (initFirst ? f.minimum : f.init).open();
        // The sync gate stays shut, so a splash that awaited it would time out here.
        ASSERT_TRUE(olvotest::waitUntil([&] { return f.splash.isFinished(); }, 10000));
        EXPECT_EQ(f.syncStarts, 1) << "the start-up sync starts, not awaited";
    }
}

TEST(SplashController, AFailingInitStillLeavesTheSplash)
{
    SplashController splash;
    Gate minimum;
    minimum.open();
    splash.setInitTask([]() -> QCoro::Task<void> {
        // The co_return below makes this lambda a coroutine, so the exception is held in the task
        // and rethrown where it is awaited, not thrown by the call itself.
        throw std::runtime_error("init broke");
        co_return;
    });
    splash.setWait([&](int) { return minimum.wait(); });
    bool finished = false;
    QObject::connect(&splash, &SplashController::finished, [&] { finished = true; });
    splash.start();
    EXPECT_TRUE(olvotest::waitUntil([&] { return finished; }, 30000));
}

// The splash on the route stack, as the app opens it, in English and
// Arabic at both window sizes.
TEST(SplashView, IsLaidOutSoundlyInEveryPass)
{
    QQmlEngine engine;
    Navigator nav;
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
    std::unique_ptr<QQuickWindow> window = olvotest::openStackWindow(engine, nav, {1280, 820}, stack, &warnings);
    ASSERT_TRUE(window);
    nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/SplashScreen.qml")), {}, RouteTransition{}));
    window->show();
    ASSERT_TRUE(olvotest::waitUntil([&] { return olvotest::routesAtRest(stack); }));
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window, olvotest::kEveryRule));
    // The message is evaluated only on failure, so first() is not reached with an empty list.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    window.reset();
    Navigator::setRoot(nullptr);
}

#include "splash_screen_test.moc"
