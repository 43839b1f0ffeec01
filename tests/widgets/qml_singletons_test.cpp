// Every QML singleton that C++ also reaches through `instance()` is that
// one object in QML, never a second one the engine builds itself (a second
// `Brand` has no seller; a second clock never ticks with the shared one).
#include "design/motion_policy.h"
#include "design/olvo_tokens.h"
#include "l10n/l10n_qml.h"
#include "navigation/app_navigation.h"
#include "services/branding_service.h"
#include "utils/app_clock.h"
#include "utils/app_snackbar.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

// QML prefers a default constructor over `create`: none of them has one.
static_assert(!std::is_default_constructible_v<BrandingService>);
static_assert(!std::is_default_constructible_v<AppClock>);
static_assert(!std::is_default_constructible_v<AppNavigation>);
static_assert(!std::is_default_constructible_v<MotionPolicy>);
static_assert(!std::is_default_constructible_v<ThemeTokens>);
static_assert(!std::is_default_constructible_v<L10nQml>);
static_assert(!std::is_default_constructible_v<AppSnackbar>);

TEST(QmlSingletons, QmlSeesTheSharedObjects)
{
    const struct {
        const char* qmlName;
        QObject* shared;
    } rows[] = {
        {"Brand", &BrandingService::instance()}, {"AppClock", &AppClock::instance()},
        {"AppNavigation", &AppNavigation::instance()}, {"Motion", &MotionPolicy::instance()},
        {"Theme", &ThemeTokens::instance()}, {"L10n", &L10nQml::instance()},
        {"Snack", &AppSnackbar::instance()},
    };
    for (int engines = 0; engines < 2; ++engines) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        for (const auto& row : rows) {
            QQmlComponent c(&engine);
            c.setData(QStringLiteral("import QtQuick\nimport Olvo\nQtObject { property var it: %1 }")
                          .arg(QLatin1String(row.qmlName))
                          .toUtf8(),
                      QUrl());
            std::unique_ptr<QObject> object(c.create());
            ASSERT_TRUE(object) << row.qmlName << ": " << c.errorString().toStdString();
            EXPECT_EQ(object->property("it").value<QObject*>(), row.shared) << row.qmlName << " engine " << engines;
        }
    }
    // Still alive after both engines went: QML never owned them.
    EXPECT_FALSE(BrandingService::instance().storeName().isEmpty());
    EXPECT_TRUE(AppClock::instance().value().isValid());
}
