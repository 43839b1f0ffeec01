// The gallery's text-entry page loads without a warning; it, the on-screen
// keyboard over a screen and the support screen with the sample seller's
// card are laid out soundly in both directions and sizes, and under Xvfb
// are saved as screenshots in build/artifacts/.
#include "fixture/device_web_fixture.h"
#include "fixture/fixture_server.h"
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "services/branding_service.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "support/tv_profile.h"
#include "widgets/tv_search_field.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if ((type != QtDebugMsg && type != QtInfoMsg) && !msg.contains(QLatin1String("XDG_RUNTIME_DIR")))
        g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}

const QString kArtifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;
    QList<QQmlError> warnings;

    Scene() { engine.addImportPath(QStringLiteral("qrc:/")); }
    QQuickItem* load(const QUrl& url, const QVariantMap& props = {}, QSize size = {1280, 800})
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, url);
        root.reset(c.createWithInitialProperties(props));
        if (!root) {
            ADD_FAILURE() << c.errorString().toStdString();
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item) {
            window.reset(qobject_cast<QQuickWindow*>(root.release()));
            return window ? window->contentItem() : nullptr;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        // On a page that mirrors with the language, as the app's screens.
        olvotest::appPage(*window, engine, item);
        window->show();
        return item;
    }
    ~Scene()
    {
        root.reset();
        window.reset();
    }
    bool shoot(const QString& name)
    {
        // The shot of the scene at rest (the keyboard slid in, the field's
        // focus look settled).
        if (!olvotest::waitForRest(window.get(), window->contentItem()))
            return false;
        QDir().mkpath(kArtifacts);
        const QImage shot = window->grabWindow();
        return !shot.isNull() && shot.save(kArtifacts + QLatin1Char('/') + name);
    }
};

QUrl fixture(const char* file) { return QUrl::fromLocalFile(olvotest::sourcePath(QStringLiteral("tests/fixtures/qml/") + QLatin1String(file))); }

TEST(TextEntryGallery, LoadsWithoutWarnings)
{
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    g_messages.clear();
    g_previous = qInstallMessageHandler(capture);
    {
        Scene s;
        QQuickItem* root = s.load(fixture("KitGallery.qml"), {{QStringLiteral("page"), 1}});
        ASSERT_TRUE(root);
        auto* editing = olvotest::findItem(root, QStringLiteral("galleryEditingField"));
        ASSERT_TRUE(editing);
        auto* field = editing->property("controller").value<TvSearchField*>();
        editing->forceActiveFocus();
        field->beginEdit();
        EXPECT_TRUE(field->editing());
        EXPECT_FALSE(olvotest::findItem(editing, QStringLiteral("tvsearch-input"))->property("readOnly").toBool());
        // Every sample drawn at rest, editing included.
        ASSERT_TRUE(olvotest::waitForRest(s.window.get(), root));
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// The three faces: the gallery's text-entry page with a field editing, the
// on-screen keyboard over a screen, and the support screen with the sample
// seller's card; `at` gets each once it is drawn, with its shot's name.
void eachFace(const std::function<void(Scene&, const QString&)>& at)
{
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    {
        Scene s;
        QQuickItem* root = s.load(fixture("KitGallery.qml"), {{QStringLiteral("page"), 1}});
        ASSERT_TRUE(root);
        auto* editing = olvotest::findItem(root, QStringLiteral("galleryEditingField"));
        editing->forceActiveFocus();
        editing->property("controller").value<TvSearchField*>()->beginEdit();
        at(s, QStringLiteral("text_entry_gallery"));
    }
    {
        // On a TV host OK on a field opens the keyboard over the screen.
        olvotest::TvProfile tv;
        Scene s;
        QQuickItem* content = s.load(fixture("StackWindow.qml"));
        ASSERT_TRUE(content);
        s.window->resize(1280, 800);
        Navigator nav;
        Navigator::setRoot(&nav);
        QQuickItem* stack = s.window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        nav.pushRoute(new Route(fixture("PageA.qml"), {}, RouteTransition{}));
        OlvoTextController text(QStringLiteral("Sample News"));
        TvSearchField field;
        field.setTextController(&text);
        field.setHint(QStringLiteral("Search channels"));
        field.focusChanged(true);
        field.beginEdit();
        ASSERT_EQ(nav.depth(), 2);
        ASSERT_TRUE(olvotest::findItem(stack, QStringLiteral("tvkb-panel")));
        at(s, QStringLiteral("tv_keyboard"));
        nav.pop();
        Navigator::setRoot(nullptr);
    }
    {
        // The support screen with the sample seller, as the backend sends it.
        olvotest::TempDir dir;
        Prefs prefs(dir.file(QStringLiteral("prefs.json")));
        HttpClient http;
        FixtureServer server;
        ASSERT_TRUE(server.listen());
        devicefixture::installSellerInfo(server);
        BrandingService branding(QUrl(server.baseUrl()), QStringLiteral("fixture-key"), &prefs, &http, dir.file(QStringLiteral("support")));
        ASSERT_TRUE(olvotest::run(branding.refresh(QStringLiteral("VN:12:34:56:78:9A:BC"))));
        const std::optional<QVariantMap> seller = branding.sellerMapForUi();
        ASSERT_TRUE(seller);
        Scene s;
        QQuickItem* page = s.load(QUrl(QStringLiteral("qrc:/Olvo/screens/SupportScreen.qml")),
                                  {{QStringLiteral("mac"), QStringLiteral("VN:12:34:56:78:9A:BC")},
                                   {QStringLiteral("contact"), *seller}});
        ASSERT_TRUE(page);
        s.window->requestActivate();
        olvotest::waitUntil([&] { return s.window->isActive(); }, 2000);
        page->forceActiveFocus();
        EXPECT_TRUE(olvotest::findItem(page, QStringLiteral("contact-phone"))->hasActiveFocus());
        EXPECT_EQ(olvotest::findItem(page, QStringLiteral("contact-store-name"))->property("text").toString(),
                  QStringLiteral("Sample TV Store"));
        ASSERT_TRUE(olvotest::waitUntil(
            [&] { return olvotest::findItem(page, QStringLiteral("contact-logo"))->isVisible(); }, 3000))
            << "the stored logo file shows";
        at(s, QStringLiteral("support_screen"));
    }
}

// Each face in English and Arabic at both window sizes, the editing field
// and the keyboard's keys among them.
TEST(TextEntryGallery, EveryFaceIsLaidOutSoundlyInEveryPass)
{
    eachFace([](Scene& s, const QString& name) {
        // The gallery's own captions and rows are a test page's, laid out
        // left to right: its samples are checked for their icons alone.
        olvotest::LayoutCheckOptions rules = olvotest::kEveryRule;
        if (name == QLatin1String("text_entry_gallery"))
            rules.readingSide = false;
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, rules, name + QStringLiteral("_layout"))) << name.toStdString();
    });
}

// The three screenshots, taken in a child process under Xvfb.
void takeScreenshots()
{
    eachFace([](Scene& s, const QString& name) { ASSERT_TRUE(s.shoot(name + QStringLiteral(".png"))); });
}

TEST(TextEntryGallery, XvfbScreenshots)
{
    if (qEnvironmentVariableIsSet("OLVO_TEXT_ENTRY_CHILD")) {
        takeScreenshots();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OLVO_TEXT_ENTRY_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                       QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=TextEntryGallery.XvfbScreenshots")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray log = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    for (const char* shot : {"text_entry_gallery.png", "tv_keyboard.png", "support_screen.png"})
        EXPECT_TRUE(QFile::exists(kArtifacts + QLatin1Char('/') + QLatin1String(shot))) << shot << "\n" << log.toStdString();
}

} // namespace
