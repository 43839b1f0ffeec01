// The browser's top bar offscreen: the bundled application icon loads (no
// fallback square), the store name is the seller's, the zone hint follows
// the zone and hides on the bar itself, the status chip needs 600 px, and
// the back chip's tap reaches the screen.
#include "services/branding_service.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using olvotest::findItem;

TEST(BrowserTopBarView, IconNameZoneHintAndStatusPlacement)
{
    QQuickWindow window;
    window.resize(1280, 80);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/widgets/browser/BrowserTopBar.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"zone", 0}, {"sectionTitleKey", "movies"}}));
    auto* bar = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(bar);
    bar->setParentItem(window.contentItem());
    bar->setWidth(1280);
    window.show();
    ASSERT_TRUE(olvotest::waitForFrame(&window)); // laid out and drawn once

    EXPECT_EQ(bar->height(), 48);
    QQuickItem* icon = findItem(bar, "browserTopBar.icon");
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->childItems().size(), 2);
    EXPECT_FALSE(icon->childItems().at(0)->isVisible()) << "the accent square shows only when the icon cannot load";
    EXPECT_TRUE(olvotest::waitUntil([&] { return icon->childItems().at(1)->property("status").toInt() == 1; })); // Image.Ready
    EXPECT_EQ(findItem(bar, "browserTopBar.storeName")->property("text").toString(),
              BrandingService::instance().storeName());

    QQuickItem* hint = findItem(bar, "browserTopBar.zoneHint");
    ASSERT_TRUE(hint);
    EXPECT_GT(hint->width(), 0);
    bar->setProperty("zone", 3); // the top bar itself
    EXPECT_TRUE(olvotest::waitUntil([&] { return hint->width() == 0; }));

    // The status cluster: the clock from 520 px, the status chip asked for from 600 px.
    QQuickItem* status = findItem(bar, "browserTopBar.status");
    ASSERT_TRUE(status);
    QQuickItem* clock = findItem(status, "statusCluster.clock");
    ASSERT_TRUE(clock);
    struct Width {
        int width;
        bool cluster;
        bool chipAsked;
    };
    for (const Width& w : {Width{600, true, true}, Width{599, true, false}, Width{519, false, false}}) {
        bar->setProperty("windowWidth", w.width);
        EXPECT_EQ(status->isVisible(), w.cluster) << w.width;
        EXPECT_EQ(clock->isVisible(), w.cluster) << w.width;
        EXPECT_EQ(status->property("showStatus").toBool(), w.chipAsked) << w.width;
    }
    bar->setProperty("windowWidth", 1280);
    EXPECT_FALSE(clock->property("timeText").toString().isEmpty());
    EXPECT_GT(clock->mapToScene({0, 0}).x(), findItem(bar, "browserTopBar.storeName")->mapToScene({0, 0}).x())
        << "the clock sits at the end";

    QSignalSpy taps(bar, SIGNAL(backTapped()));
    QMetaObject::invokeMethod(findItem(bar, "browserTopBar.back"), "tapped");
    EXPECT_EQ(taps.size(), 1);
}
