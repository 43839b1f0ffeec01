// Giving back the memory of screens that were left, once the route stack is
// down to its first route again and the window has drawn without them.
#include "navigation/left_screen_trim.h"
#include "navigation/navigator.h"
#include "services/image_memory_cache.h"
#include "support/test_support.h"
#include "support/window_frames.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// The empty RouteTransition gives the route no entry or exit to play, so a push or pop here is not
// held up by an animation.
Route* page(const char* name) { return new Route(QUrl(QString::fromLatin1(name)), {}, RouteTransition{}); }

class LeftScreenTrimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is one for the whole process, so what an earlier test put there has to go
        // first.
        ImageMemoryCache::instance().clear();
        window.resize(200, 200);
        window.show();
        ASSERT_TRUE(olvotest::nextFrame(&window));
    }
    void TearDown() override { ImageMemoryCache::instance().clear(); }

    QQmlEngine engine;
    QQuickWindow window;
    Navigator nav;
    // Declared last because it takes pointers to the three members above: they are built before it
    // and destroyed after it.
    LeftScreenTrim trim{&nav, &window, &engine};
};

TEST_F(LeftScreenTrimTest, BackAtTheFirstRouteDropsTheImagesNoViewHolds)
{
    nav.pushRoute(page("home"));
    nav.pushRoute(page("browser"));
    // This image lives to the end of the test, so the cache is not its only holder, as with a tile
    // on view. The logo below is a temporary that the test keeps no hold on.
    QImage shown(64, 64, QImage::Format_ARGB32);
    shown.fill(Qt::blue);
    ImageMemoryCache::instance().put(QStringLiteral("home-tile"), shown);
    ImageMemoryCache::instance().put(QStringLiteral("browser-logo"), QImage(64, 64, QImage::Format_ARGB32));

    ASSERT_TRUE(nav.popRoute(nav.current()));
    ASSERT_TRUE(olvotest::waitUntil([&] { return trim.trims() == 1; }));
    EXPECT_TRUE(ImageMemoryCache::instance().contains(QStringLiteral("home-tile")));
    EXPECT_FALSE(ImageMemoryCache::instance().contains(QStringLiteral("browser-logo")));
}

TEST_F(LeftScreenTrimTest, AScreenLeftOverAnotherOneTrimsNothing)
{
    nav.pushRoute(page("home"));
    nav.pushRoute(page("browser"));
    nav.pushRoute(page("details"));
    ImageMemoryCache::instance().put(QStringLiteral("browser-logo"), QImage(64, 64, QImage::Format_ARGB32));

    ASSERT_TRUE(nav.popRoute(nav.current()));
    // More frames than a trim waits for.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(olvotest::nextFrame(&window));
    // The pop went from three routes to two, so the first route is not on top yet. Only the next
    // pop, from two to one, brings the count to 1.
    EXPECT_EQ(trim.trims(), 0);
    EXPECT_TRUE(ImageMemoryCache::instance().contains(QStringLiteral("browser-logo"))) << "the browser still shows it";

    ASSERT_TRUE(nav.popRoute(nav.current()));
    ASSERT_TRUE(olvotest::waitUntil([&] { return trim.trims() == 1; }));
    EXPECT_FALSE(ImageMemoryCache::instance().contains(QStringLiteral("browser-logo")));
}

} // namespace
