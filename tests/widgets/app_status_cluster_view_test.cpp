// The headers' status cluster in a window: the account chip of each kind
// beside the clock, with a short and a long label, in English and Arabic at
// both window sizes.
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AppStatusClusterView, EveryKindIsLaidOutSoundlyInEveryPass)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QList<QQmlError> warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnings += w; });
    // A header's end: the cluster stands at the trailing side as the
    // screens place it.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Olvo\n"
                      "Item {\n"
                      "    property alias cluster: cluster\n"
                      "    AppStatusCluster {\n"
                      "        id: cluster; objectName: \"cluster\"\n"
                      "        anchors.right: parent.right; anchors.rightMargin: 24; y: 24\n"
                      "        windowWidth: parent.width; showStatus: true; timeText: \"10:42 PM\"\n"
                      "    }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/app_status_cluster_view_test.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* header = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(header) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1280, 820);
    olvotest::appPage(window, engine, header);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* cluster = olvotest::findItem(header, QStringLiteral("cluster"));
    QQuickItem* chip = olvotest::findItem(header, QStringLiteral("statusCluster.chip"));
    ASSERT_TRUE(cluster && chip);

    struct Case {
        int kind;
        const char* label;
    };
    const Case cases[] = {
        {1, "Active"},
        {2, "Expires in 3 days"},
        {3, "Expired: renew your subscription with your provider to keep watching"},
        {2, "ينتهي خلال 3 أيام"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cluster->setProperty("kind", c.kind);
        cluster->setProperty("label", QString::fromUtf8(c.label));
        ASSERT_TRUE(chip->isVisible());
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(window, olvotest::kEveryRule));
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    header->setParentItem(nullptr);
}

} // namespace
