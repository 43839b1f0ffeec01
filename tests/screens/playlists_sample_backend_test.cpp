// The playlist manager over the sample backend's full list: the two panel
// logins and the M3U, the second login's account running out within the day.

#include "fixture/sample_backend.h"
#include "fixture/xtream_panel.h"
#include "l10n/l10n_qml.h"
#include "models/auth_status.h"
#include "navigation/navigator.h"
#include "screens/playlists_fakes.h"
#include "screens/playlists_screen.h"
#include "services/http_client.h"
#include "services/playlist_subscription.h"
#include "services/playlists_repository.h"
#include "support/test_support.h"

#include <QColor>
#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace playlistsfake;

// Two servers, so that the two panel logins have different base URLs and can be told apart by URL
// as well as by name. The options repeat the credentials set on the panels; if one side changes,
// the other must follow or the login no longer matches.
struct Backend {
    FixtureServer server;
    FixtureServer liteServer;
    XtreamPanel panel;
    XtreamPanel lite;
    HttpClient http;
    SampleBackendOptions options;

    Backend()
    {
        EXPECT_TRUE(server.listen());
        EXPECT_TRUE(liteServer.listen());
        panel.config().username = QStringLiteral("sample");
        panel.config().password = QStringLiteral("sample");
        panel.install(server);
        lite.config().username = QStringLiteral("lite");
        lite.config().password = QStringLiteral("lite");
        lite.config().liveCount = 6;
        // Counted from the moment of the run: 12 * 3600 is 43200 seconds ahead, so the account is
        // still valid but ends within a day on whatever date the test runs.
        lite.config().expiresAtSec = QDateTime::currentSecsSinceEpoch() + 12 * 3600;
        lite.install(liteServer);
        options.playlistUrl = server.baseUrl() + QStringLiteral("/playlists/sample.m3u");
        options.xtreamUrl = server.baseUrl();
        options.xtreamUsername = QStringLiteral("sample");
        options.xtreamPassword = QStringLiteral("sample");
        options.secondXtreamUrl = liteServer.baseUrl();
        options.secondXtreamUsername = QStringLiteral("lite");
        options.secondXtreamPassword = QStringLiteral("lite");
    }

    // Asks the backend for its sign-in record and can be called again after the options change.
    // Clearing the routes drops the panel's routes too, so the panel is installed again before the
    // backend. The second server is not touched and keeps answering between calls.
    AuthStatus record()
    {
        server.clearRoutes();
        panel.install(server);
        installSampleBackend(server, options);
        HttpOptions o;
        // The key is read from the same options the backend was installed with, so both sides
        // agree on it.
        o.headers.append({"apikey", options.appKey.toUtf8()});
        const HttpResponse r = olvotest::run(http.post(server.url(QStringLiteral("/functions/v1/auth-mac")),
                                                       R"({"mac":"VN:3F:A2:09:C4:7E"})", "application/json", o));
        EXPECT_EQ(r.status, 200) << r.errorText.toStdString();
        return AuthStatus::fromJson(QJsonDocument::fromJson(r.body).object());
    }
};

} // namespace

TEST(PlaylistsOverSampleBackend, ThreeCardsAndTheExpiringLoginInUseShowsAmber)
{
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    Backend b;
    const AuthStatus status = b.record();
    ASSERT_TRUE(status.playlists);
    const PlaylistsSnapshot& list = *status.playlists;
    ASSERT_EQ(list.playlists.size(), 3);
    EXPECT_EQ(list.defaultPlaylistId, QStringLiteral("sample-xtream"));
    const PlaylistEntry& third = list.playlists[2];
    EXPECT_EQ(third.type, PlaylistType::xtream);
    EXPECT_FALSE(third.isDefault);
    EXPECT_EQ(third.username, QStringLiteral("lite"));
    EXPECT_NE(third.url, list.playlists[0].url) << "its own panel";

    // The third login's account, asked of its panel as the app does.
    PlaylistSubscriptionService subs;
    const auto account = SubAccount::tryCreate(third.url, *third.username, third.password.value_or(QString()));
    ASSERT_TRUE(account);
    const SubResult sub = olvotest::run(subs.check(*account, true));
    // Fatal, since the status source further down hands this value to the screen.
    ASSERT_TRUE(sub.subscription);

    Navigator nav;
    Navigator::setRoot(&nav);
    PlaylistsRepository repo;
    repo.apply(list);
    // The default is "sample-xtream", so the expiring login has to be made the active one before
    // the screen is built.
    olvotest::run(repo.setActive(third.id));
    FakeApp app;
    auto* screen = new PlaylistsScreen(std::make_unique<AppPlaylistsHost>(portFor(app), &repo),
                                       PlaylistsStatusSource{[&] { return sub.subscription; }});
    const QVariantList cards = screen->cards();
    ASSERT_EQ(cards.size(), 3);
    // The status source gets no playlist to look up and returns the same subscription each time.
    // Two cards without a status therefore show that the screen gives it to the card in use alone.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(cards[i].toMap().value(QStringLiteral("hasStatus")).toBool()) << i;
    const QVariantMap inUse = cards[2].toMap();
    EXPECT_EQ(inUse.value(QStringLiteral("name")).toString(), QStringLiteral("Sample Lite"));
    ASSERT_TRUE(inUse.value(QStringLiteral("hasStatus")).toBool());
    EXPECT_EQ(inUse.value(QStringLiteral("statusColor")).value<QColor>().rgba(), PlaylistStatusInfo::kAmber);
    // The screen goes first, while the fake, the repository and the navigator it was used with
    // still exist.
    delete screen;
    Navigator::setRoot(nullptr);

    // A long list: filler entries up to the count, the limit never below it.
    b.options.entryCount = 20;
    b.options.max = 5;
    const AuthStatus longer = b.record();
    ASSERT_TRUE(longer.playlists);
    EXPECT_EQ(longer.playlists->playlists.size(), 20);
    EXPECT_GE(longer.playlists->max, 20);
    // The second login keeps index 2, so the 17 filler entries come after the three fixed ones.
    EXPECT_EQ(longer.playlists->playlists[2].id, QStringLiteral("sample-xtream-2"));
}
