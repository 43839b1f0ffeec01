// What the application state drives beyond itself: the views' direction
// with the language, the header's status chip, and the playlist host's
// lookup after start.
#include "fixture/fixture_server.h"
#include "fixture/sample_backend.h"
#include "fixture/xtream_panel.h"
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "olvo_player_app.h"
#include "providers/app_provider.h"
#include "services/api_service.h"
#include "services/http_client.h"
#include "services/mac_service.h"
#include "services/playlist_service.h"
#include "services/playlist_subscription.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/stream_host_prewarm.h"
#include "support/test_support.h"
#include "widgets/app_status_bar.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;

namespace {

// The application state over a panel login from the sample backend.
struct Wired {
    // storage and mac are built from the address of prefs, which is declared before them and so
    // already exists when they take it.
    explicit Wired(const QString& dir, const QString& base)
        : prefs(dir + "/prefs.json"), storage(&prefs), mac(&prefs)
    {
        ApiSettings settings = ApiSettings::defaults();
        settings.baseUrl = base;
        // The same key as in the fixture's SetUp, so that the sample backend and this client agree
        // on it.
        settings.appKey = QStringLiteral("k");
        api.setSettings(settings);
        playlists.setHttp(&http);
        playlists.setWorkDir(dir);
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.mac = &mac;
        d.playlists = &playlists;
        d.http = &http;
        d.subscriptions = &subs;
        // The lambda captures this, and the deps hold raw pointers to the members, so a Wired has
        // to stay where it was built.
        d.fetchDeviceRecord = [this](QString m) { return api.authMac(m); };
        // A fixed language keeps the first label English on any machine; the chip test expects
        // "Active" before it sets a locale.
        d.hostLanguage = [] { return QStringLiteral("en_US"); };
        d.cachedRecordPath = dir + "/device_record.json";
        d.catalogCleared = [] { return true; }; // no catalogue load here
        provider = std::make_unique<AppProvider>(d);
    }
    HttpClient http;
    Prefs prefs;
    StorageService storage;
    MacService mac;
    ApiService api;
    PlaylistService playlists;
    PlaylistSubscriptionService subs;
    // Declared last and so destroyed first, while the members its deps point at are still alive.
    std::unique_ptr<AppProvider> provider;
};

class AppProviderWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        panel.install(server);
        SampleBackendOptions o;
        o.appKey = QStringLiteral("k");
        // Backend and panel share one server: the device record from the backend sends the app
        // back here for the account.
        o.xtreamUrl = server.baseUrl();
        o.xtreamUsername = QStringLiteral("demo");
        o.xtreamPassword = QStringLiteral("demo");
        o.playlistUrl = server.baseUrl() + "/playlists/none.m3u";
        installSampleBackend(server, o);
    }
    void TearDown() override
    {
        // Language and layout direction belong to the process, not to a Wired. They are put back
        // even after a failed assertion, or the next test could start mirrored.
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    olvotest::TempDir dir;
    FixtureServer server;
    XtreamPanel panel;
};

} // namespace

TEST_F(AppProviderWiring, ArabicMirrorsTheViewsAndTheArrowKeys)
{
    Wired w(dir.path(), server.baseUrl());
    OlvoPlayerApp root;
    root.setProvider(w.provider.get());
    run(w.provider->init());
    KeyRouter& keys = KeyRouter::instance();
    ASSERT_EQ(keys.horizontalStep(Qt::Key_Right), 1);

    w.provider->setLocale("ar");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(keys.horizontalStep(Qt::Key_Right), -1);
    EXPECT_EQ(keys.horizontalStep(Qt::Key_Left), 1);

    // Going back to a left-to-right language shows that the mirroring is undone as well: Right
    // gives 1, then -1 under Arabic, then 1 again.
    w.provider->setLocale("de");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(keys.horizontalStep(Qt::Key_Right), 1);
}

TEST_F(AppProviderWiring, TheStatusChipFollowsTheAccountAndTheLanguage)
{
    Wired w(dir.path(), server.baseUrl());
    run(w.provider->init());
    ConnectedStatusChip chip;
    chip.setSource(w.provider.get());
    EXPECT_FALSE(chip.shown()) << "no record yet";

    // The order matters: the device record brings the panel login, and the account is then asked
    // for with it.
    run(w.provider->refreshAuthStatus());
    run(w.provider->refreshProviderAccount(true));
    ASSERT_TRUE(w.provider->playlistSub().has_value());
    EXPECT_EQ(chip.kind(), AppStatusKind::active);
    EXPECT_EQ(chip.label(), QStringLiteral("Active"));

    // Nothing is fetched between the two label checks, so the chip has to translate the status it
    // already has.
    w.provider->setLocale("de");
    EXPECT_EQ(chip.label(), QStringLiteral("Aktiv"));

    // The locale is still German here, so the new status has to arrive as "Gesperrt".
    panel.config().status = QStringLiteral("Banned");
    run(w.provider->refreshProviderAccount(true));
    EXPECT_EQ(chip.kind(), AppStatusKind::banned);
    EXPECT_EQ(chip.label(), QStringLiteral("Gesperrt"));

    chip.setSource(nullptr);
    EXPECT_FALSE(chip.shown());
}

TEST_F(AppProviderWiring, ThePlaylistHostIsLookedUpAfterStart)
{
    QStringList lookups;
    // Stands in for the real name lookup and notes each host. It holds a reference to the local
    // list, so it must be replaced before the test returns.
    StreamHostPrewarm::setResolver([&lookups](QString host, int) -> QCoro::Task<bool> {
        lookups << host;
        co_return true;
    });
    StreamHostPrewarm::reset();
    // The stored record of the last run names the panel by its host name.
    AuthStatus stored;
    stored.status = "active";
    stored.playlistType = "xtream";
    stored.xtreamUrl = "http://panel.example:8080";
    stored.xtreamUsername = "demo";
    stored.xtreamPassword = "demo";
    {
        // The inner block closes the file, which writes out its buffer before init reads the same
        // path.
        QFile f(dir.file("device_record.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"record", stored.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
    }
    {
        Wired w(dir.path(), server.baseUrl());
        run(w.provider->init());
        // The look-up waits for the first frame and a few seconds more.
        EXPECT_TRUE(olvotest::waitUntil([&] { return !lookups.isEmpty(); }, 20000));
        EXPECT_EQ(lookups, QStringList{"panel.example"});
    }
    // By now the block above has destroyed the provider, so the resolver is taken away after its
    // user and before the list it writes to.
    StreamHostPrewarm::setResolver({});
    StreamHostPrewarm::reset();
}
