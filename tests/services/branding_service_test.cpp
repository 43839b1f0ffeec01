/*
 * Runs BrandingService against a local fixture server, with preferences and a support folder in a
 * temporary directory, and then reads the Brand singleton through a QML engine. A refresh posts
 * the device address; its answer sets the live branding, the stored preferences and the logo file,
 * and a later instance restores itself from the preferences. A failed refresh leaves the branding
 * as it was, while a valid answer without a seller clears it. GoogleTest builds a new fixture
 * object for each test, so servers, preferences and folders are not shared between tests.
 */
#include "fixture/device_web_fixture.h"
#include "fixture/fixture_server.h"
#include "services/branding_service.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

using olvotest::run;

class BrandingTest : public ::testing::Test {
protected:
    // make() takes the server's address, so listening has to come first. A failed assertion here
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    std::unique_ptr<BrandingService> make()
    {
        // Services made in one test share the preferences, the HTTP client and the support folder,
        // so a second call stands for the next start of the app. They hold pointers to fixture
        // members and must not outlive the fixture.
        return std::make_unique<BrandingService>(QUrl(server.baseUrl()), "fixture-key", &prefs, &http, dir.file("support"));
    }
    // Declared first because prefs takes its path from it; as members are destroyed in reverse
    // order, the folder also goes last.
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    HttpClient http;
    FixtureServer server;
};

TEST_F(BrandingTest, DefaultsBeforeAnySeller)
{
    auto b = make();
    b->loadFromPrefs();
    EXPECT_FALSE(b->active());
    EXPECT_EQ(b->storeName(), "Vantu Player");
    // The section is trimmed before it is joined on, so one made of blanks gives the store name
    // without a dangling separator.
    EXPECT_EQ(b->appBarTitleWithSection("  Live TV "), "Vantu Player · Live TV");
    EXPECT_EQ(b->appBarTitleWithSection("   "), "Vantu Player");
    EXPECT_EQ(b->brandThemeExtension(), BrandTheme::defaults());
    EXPECT_EQ(BrandTheme::defaults().accent, QColor("#A855F7"));
    EXPECT_EQ(BrandTheme::defaults().background, QColor("#0B0812"));
    EXPECT_EQ(BrandTheme::defaults().surface, QColor("#191321"));
    EXPECT_FALSE(b->sellerMapForUi().has_value());
}

TEST_F(BrandingTest, RefreshStoresTheSellerAndItsLogoFile)
{
    devicefixture::Seller seller;
    // One empty and one invalid field show that a bad value affects itself alone: the accent falls
    // back to the default while background and surface are still taken from the seller.
    seller.phone.clear();
    seller.accent = "not a colour";
    devicefixture::installSellerInfo(server, seller);
    auto b = make();
    int changes = 0;
    // Counts notifications: one refresh must announce itself once, although it changes several
    // fields and also stores a logo.
    QObject::connect(b.get(), &BrandingService::changed, [&] { ++changes; });
    ASSERT_TRUE(run(b->refresh("VN:3F:A2:09:C4:7E", "r-1")));
    EXPECT_EQ(changes, 1);
    const FixtureRequest req = server.requests().first();
    EXPECT_EQ(req.header("apikey"), "fixture-key");
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    EXPECT_EQ(body.value("mac").toString(), "VN:3F:A2:09:C4:7E");
    EXPECT_EQ(body.value("reseller_id").toString(), "r-1");

    EXPECT_EQ(b->storeName(), "Sample TV Store");
    EXPECT_EQ(b->appBarTitleWithSection("Movies"), "Sample TV Store · Movies");
    const BrandTheme t = b->brandThemeExtension();
    EXPECT_EQ(t.accent, BrandTheme::defaults().accent); // invalid colour falls back
    EXPECT_EQ(t.background, QColor("#101010"));
    EXPECT_EQ(t.surface, QColor("#202020"));

    // With the logo file: "logo" empty, "logo_file" the path.
    const auto map = b->sellerMapForUi();
    // Stops the test on an empty optional, since the lines below dereference it.
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("store_name").toString(), "Sample TV Store");
    EXPECT_EQ(map->value("phone").toString(), "");
    EXPECT_EQ(map->value("message").toString(), "Welcome to Sample TV");
    EXPECT_EQ(map->value("support_email").toString(), "help@sample.test");
    EXPECT_EQ(map->value("telegram").toString(), "sampletv");
    EXPECT_EQ(map->value("logo").toString(), "");
    EXPECT_EQ(map->value("logo_file").toString(), b->logoFilePath());
    QFile logo(b->logoFilePath());
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    EXPECT_EQ(logo.readAll(), devicefixture::tinyPng());
    // The file is removed next, and Windows refuses to delete a file that is still open.
    logo.close();

    // Without the file (removed meanwhile): the address instead, tested on every read.
    QFile::remove(b->logoFilePath());
    const auto noFile = b->sellerMapForUi();
    EXPECT_EQ(noFile->value("logo").toString(), server.baseUrl() + "/seller-logo.png");
    EXPECT_EQ(noFile->value("logo_file").toString(), "");

    // The next run restores the branding from the preferences.
    auto next = make();
    next->loadFromPrefs();
    EXPECT_EQ(next->storeName(), "Sample TV Store");
    EXPECT_EQ(next->brandThemeExtension().background, QColor("#101010"));
}

TEST_F(BrandingTest, FailuresKeepTheBrandingAndNoSellerClearsIt)
{
    devicefixture::installSellerInfo(server);
    auto b = make();
    ASSERT_TRUE(run(b->refresh("VN:3F:A2:09:C4:7E")));
    ASSERT_TRUE(b->active());

    // Covers a server error, valid JSON of the wrong shape, text that is not JSON, and a
    // well-formed error object sent with status 401.
    const QList<FixtureResponse> failures = {
        FixtureResponse::code(500, "<html>oops</html>"),
        FixtureResponse::json("[1,2]"),
        FixtureResponse::text("not json"),
        FixtureResponse::json(R"({"error":"Invalid API key"})", 401),
    };
    for (const FixtureResponse& f : failures) {
        // Registering the same method and path again replaces the previous answer. The handler
        // captures f by value because it stays registered after this round of the loop.
        server.route("POST", "/functions/v1/seller-info", [f](const FixtureRequest&) { return f; });
        EXPECT_FALSE(run(b->refresh("VN:3F:A2:09:C4:7E"))) << f.status;
        EXPECT_EQ(b->storeName(), "Sample TV Store");
    }
    // With the server closed there is no answer at all, and this too has to leave the seller
    // active.
    server.close(); // unreachable backend
    EXPECT_FALSE(run(b->refresh("VN:3F:A2:09:C4:7E")));
    EXPECT_TRUE(b->active());
    // Listening again may bind another port, so the service is given the server's base URL afresh
    // before the next refresh.
    ASSERT_TRUE(server.listen());

    // A seller without a logo and with a non-web logo address: no file, no address.
    b->setBackend(QUrl(server.baseUrl()), "fixture-key");
    server.route("POST", "/functions/v1/seller-info", [](const FixtureRequest&) {
        return FixtureResponse::json(R"({"seller":{"store_name":"Other","logo_url":"file:///etc/passwd","white_label":true}})");
    });
    ASSERT_TRUE(run(b->refresh("VN:3F:A2:09:C4:7E")));
    EXPECT_EQ(b->storeName(), "Other");
    EXPECT_TRUE(b->brandThemeExtension().whiteLabel);
    EXPECT_EQ(b->sellerMapForUi()->value("logo").toString(), "");
    EXPECT_EQ(b->sellerMapForUi()->value("logo_file").toString(), "");
    // A picture left over from the previous seller would otherwise appear under the new store
    // name.
    EXPECT_FALSE(QFile::exists(b->logoFilePath()));

    // An answer that names no seller ends the branding.
    server.route("POST", "/functions/v1/seller-info", [](const FixtureRequest&) { return FixtureResponse::json("{}"); });
    // An answer without a seller counts as a successful refresh, so the result is true here,
    // unlike in the failures above.
    ASSERT_TRUE(run(b->refresh("VN:3F:A2:09:C4:7E")));
    EXPECT_FALSE(b->active());
    // The stored copy has to go as well, or loadFromPrefs would bring the seller back at the next
    // start.
    EXPECT_FALSE(prefs.contains("seller_info_v1"));
}

TEST(BrandQml, TheSingletonShowsTheDefaultsToQml)
{
    QQmlEngine engine;
    // Lets the engine find the Olvo module among the compiled-in resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&engine);
    // The bindings copy the singleton's values into plain properties, which the test can then read
    // from C++ by name.
    c.setData("import QtQuick\nimport Olvo\nQtObject { property color accent: Brand.accent; property color surface: Brand.surface;"
              " property string title: Brand.appBarTitleWithSection(\"Live TV\"); property bool white: Brand.whiteLabel }",
              QUrl(QStringLiteral("qrc:/brand_test.qml")));
    // create() returns null when the QML does not compile, and the assertion then prints the
    // component's errors. Declared after the engine, the object is destroyed before it.
    std::unique_ptr<QObject> o(c.create());
    ASSERT_TRUE(o) << c.errorString().toStdString();
    EXPECT_EQ(o->property("accent").value<QColor>(), QColor("#A855F7"));
    EXPECT_EQ(o->property("surface").value<QColor>(), QColor("#191321"));
    EXPECT_EQ(o->property("title").toString(), "Vantu Player · Live TV");
    EXPECT_FALSE(o->property("white").toBool());
}
