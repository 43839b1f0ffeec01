#include "services/content_order_pref.h"
#include "main.h"
#include "olvo_player_app.h"
#include "l10n/l10n_qml.h"
#include "providers/app_provider.h"
#include "services/branding_service.h"
#include "services/prefs.h"

#include "support/quick_items.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <stdexcept>

TEST(Startup, StepsRunInTheOrderOfStartUp)
{
    const QStringList expected = {
        QStringLiteral("toolkit binding"),
        QStringLiteral("CrashReporter.installHandlers"),
        QStringLiteral("BrandingService.loadFromPrefs"),
        QStringLiteral("media engine"),
        QStringLiteral("DevicePerformance.init"),
        QStringLiteral("emulator flag and video renderer preference"),
        QStringLiteral("LiveEnginePrefs.load, DeviceProfiles.loadCached"),
        QStringLiteral("PlayerLab, ContentOrderPref, VodEnginePrefs, EngineLedger load"),
        QStringLiteral("ParentalGuard.init"),
        QStringLiteral("image cache limits"),
        QStringLiteral("orientations and system UI mode"),
        QStringLiteral("OlvoPlayerApp"),
        QStringLiteral("image cache maintenance"),
        QStringLiteral("DisplayInfo.probeAndLog"),
        QStringLiteral("device profiles refresh after 6 s"),
        QStringLiteral("DeviceDiagnostics.scheduleStartSnapshot"),
        QStringLiteral("crash reporting after the first frame"),
    };
    StartupContext context;
    QStringList ran;
    olvotest::run(runStartup(context, startupSteps(), [&](const StartupStep& s) { ran.append(s.name); }));
    EXPECT_EQ(ran, expected);

    // Without a window the root still runs its splash and reaches home.
    ASSERT_NE(context.root, nullptr);
    EXPECT_EQ(context.root->screen(), QStringLiteral("splash"));
    EXPECT_TRUE(olvotest::waitUntil([&] { return context.root->screen() == QLatin1String("home"); }, 30000));
    // The provider goes with the root: its start-up sync (the device record
    // asked of a backend that is not there) ends first, or it would resume
    // into a provider that is gone, in whatever test runs next.
    ASSERT_NE(context.provider, nullptr);
    EXPECT_TRUE(olvotest::waitUntil([&] { return !context.provider->startupSyncRunning(); }));
    delete context.root;
}

TEST(Startup, AFailingStepDoesNotStopTheRest)
{
    QStringList ran;
    const auto record = [&ran](const QString& name) {
        return [&ran, name](StartupContext&) -> QCoro::Task<void> {
            ran.append(name);
            co_return;
        };
    };
    QList<StartupStep> steps = {
        {QStringLiteral("a"), true, record(QStringLiteral("a"))},
        {QStringLiteral("b"), true, [](StartupContext&) -> QCoro::Task<void> {
             throw std::runtime_error("b broke");
             co_return;
         }},
        {QStringLiteral("c"), false, record(QStringLiteral("c"))},
    };
    StartupContext context;
    olvotest::run(runStartup(context, steps));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

// The root's step opens the window; when that step breaks, the window
// still opens once the steps are through, and never before.
TEST(Startup, TheWindowOpensEvenWhenTheRootStepFails)
{
    QQuickWindow window;
    window.resize(320, 200);
    bool hiddenDuringSteps = true;
    QList<StartupStep> steps = {
        {QStringLiteral("OlvoPlayerApp"), true, [](StartupContext&) -> QCoro::Task<void> {
             throw std::runtime_error("no root");
             co_return;
         }},
        {QStringLiteral("after"), true, [&hiddenDuringSteps](StartupContext& ctx) -> QCoro::Task<void> {
             hiddenDuringSteps = !ctx.window->isVisible();
             co_return;
         }},
    };
    StartupContext context{&window, nullptr, nullptr, nullptr};
    olvotest::run(runStartup(context, steps));
    EXPECT_TRUE(hiddenDuringSteps);
    EXPECT_TRUE(window.isVisible());
}

// The root builds its views again when the language or the seller branding
// moves, and only then; the views' texts follow the language.
TEST(RootApp, RebuildsOnLanguageOrBrandingChange)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file(QStringLiteral("prefs.json")));
    AppProviderDeps deps;
    deps.prefs = &prefs;
    deps.hostLanguage = [] { return QStringLiteral("fr_FR"); };
    AppProvider provider(deps);
    OlvoPlayerApp root;
    root.setProvider(&provider);
    EXPECT_EQ(root.generation(), 0);

    olvotest::run(provider.init());
    EXPECT_EQ(root.generation(), 1);
    EXPECT_EQ(L10nQml::instance().language(), QStringLiteral("fr"));

    provider.setLocale(QStringLiteral("de"));
    EXPECT_EQ(root.generation(), 2);
    EXPECT_EQ(L10nQml::instance().language(), QStringLiteral("de"));
    provider.setLocale(QStringLiteral("de_AT"));
    EXPECT_EQ(root.generation(), 2) << "the same language needs no rebuild";

    Q_EMIT BrandingService::instance().changed();
    EXPECT_EQ(root.generation(), 3);
}

// The splash's minimum runs from the start, not from its first frame: when
// the window draws later than the splash is done, the home waits for that
// frame instead of replacing a splash nobody saw.
TEST(RootApp, TheHomeReplacesTheSplashOnlyOnceTheSplashWasDrawn)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(640, 400);
    OlvoPlayerApp root;
    root.splash().setWait([](int) -> QCoro::Task<void> { co_return; });
    // Connected before the root's own hand-over, so it sees the screen the
    // first frame drew.
    bool splashDrawn = false;
    QObject::connect(&root, &OlvoPlayerApp::splashShown, [&] { splashDrawn = root.screen() == QLatin1String("splash"); });
    ASSERT_TRUE(root.attach(&engine, &window));
    root.start();
    ASSERT_TRUE(olvotest::waitUntil([&] { return root.splash().isFinished(); }));
    // Not shown yet: nothing was drawn.
    EXPECT_EQ(root.screen(), QStringLiteral("splash"));

    window.show();
    EXPECT_TRUE(olvotest::waitUntil([&] { return root.screen() == QLatin1String("home"); }));
    EXPECT_TRUE(splashDrawn);
}

namespace {
int countItems(QQuickItem* root, const QString& name)
{
    if (!root)
        return 0;
    int n = root->objectName() == name ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        n += countItems(child, name);
    return n;
}
} // namespace

// Once the splash is drawn and the init done, the home is built under the
// splash while the minimum runs; the end of the minimum then pushes that
// very page instead of building a second one.
TEST(RootApp, TheHomeIsBuiltUnderTheSplashAndShownAsBuilt)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1280, 820);
    OlvoPlayerApp root;
    // The minimum ends when the test says so.
    QTimer minimum;
    minimum.setSingleShot(true);
    minimum.start(std::chrono::hours(1));
    root.splash().setWait([&minimum](int) -> QCoro::Task<void> { co_await minimum; });
    ASSERT_TRUE(root.attach(&engine, &window));
    window.show();
    root.start();

    Navigator* nav = root.navigator();
    ASSERT_TRUE(olvotest::waitUntil([&] { return nav->rowCount() == 2; }, 30000)) << "the home prepared";
    auto* home = qobject_cast<Route*>(nav->data(nav->index(0), Navigator::RouteRole).value<QObject*>());
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->prepared());
    EXPECT_TRUE(home->source().toString().endsWith(QStringLiteral("HomeScreen.qml")));
    EXPECT_EQ(root.screen(), QStringLiteral("splash"));
    EXPECT_NE(nav->current(), home);
    QPointer<QQuickItem> page = olvotest::findItem(window.contentItem(), QStringLiteral("homeScreen"));
    ASSERT_TRUE(page);

    minimum.start(0);
    ASSERT_TRUE(olvotest::waitUntil([&] { return root.screen() == QLatin1String("home"); }, 30000));
    EXPECT_EQ(nav->current(), home);
    EXPECT_FALSE(home->prepared());
    EXPECT_EQ(olvotest::findItem(window.contentItem(), QStringLiteral("homeScreen")), page.data());
    EXPECT_EQ(countItems(window.contentItem(), QStringLiteral("homeScreen")), 1);
}
