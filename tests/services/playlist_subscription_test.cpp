#include "services/playlist_subscription.h"

#include "l10n/app_localizations.h"
#include "utils/clock.h"

#include "fixture/backend_account_fixture.h"
#include "fixture/fixture_server.h"
#include "support/closed_port.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using accountfixture::AccountInfo;

namespace {

using olvotest::closedPort;

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// ---------------------------------------------------------------- account

TEST(SubAccountTest, ServerTextAndKey)
{
    struct Case {
        const char* server;
        const char* expectServer; // nullptr: no account
        const char* expectKey;
    };
    const Case cases[] = {
        {"https://Host.Example:443/some/path", "https://host.example", "host.example|demo"},
        {"host.example:8080", "http://host.example:8080", "host.example:8080|demo"},
        {"  HTTP://Host.Example  ", "http://host.example", "host.example|demo"},
        {"https://h.example:80", "https://h.example", "h.example|demo"},
        {"http://h.example:0", "http://h.example", "h.example|demo"},
        {"http://[::1]:8080/x", "http://[::1]:8080", "[::1]:8080|demo"},
        {"ftp://h.example", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"http://", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto a = SubAccount::tryCreate(QString::fromLatin1(c.server), QStringLiteral(" demo "), QStringLiteral("pw"));
        if (!c.expectServer) {
            EXPECT_FALSE(a) << c.server;
            continue;
        }
        ASSERT_TRUE(a) << c.server;
        EXPECT_EQ(a->server, QString::fromLatin1(c.expectServer)) << c.server;
        EXPECT_EQ(a->key, QString::fromLatin1(c.expectKey)) << c.server;
        EXPECT_EQ(a->username, QStringLiteral("demo"));
    }
    EXPECT_FALSE(SubAccount::tryCreate(QStringLiteral("http://h"), QStringLiteral(" "), QStringLiteral("pw")));
    EXPECT_FALSE(SubAccount::tryCreate(QStringLiteral("http://h"), QStringLiteral("u"), QStringLiteral("")));
    EXPECT_EQ(SubAccount::tryCreate(QStringLiteral("http://h"), QStringLiteral("u"), QStringLiteral("secret"))->toString(),
              QStringLiteral("SubAccount(redacted)"));
}

TEST(SubAccountTest, FromDeviceRecordAndPlaylistUrl)
{
    AuthStatus x;
    x.status = QStringLiteral("active");
    x.playlistType = QStringLiteral("xtream");
    x.xtreamUrl = QStringLiteral("http://panel.example:8080");
    x.xtreamUsername = QStringLiteral("alice");
    x.xtreamPassword = QStringLiteral("pw");
    auto a = SubAccount::fromAuth(x);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->server, QStringLiteral("http://panel.example:8080"));
    EXPECT_EQ(a->key, QStringLiteral("panel.example:8080|alice"));

    AuthStatus m;
    m.status = QStringLiteral("active");
    m.playlistUrl = QStringLiteral("https://m3u.example/get.php?username=bob&password=s%26cret&type=m3u_plus");
    a = SubAccount::fromAuth(m);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->server, QStringLiteral("https://m3u.example"));
    EXPECT_EQ(a->password, QStringLiteral("s&cret"));

    m.playlistUrl = QStringLiteral("https://m3u.example/list.m3u");
    EXPECT_FALSE(SubAccount::fromAuth(m));
    EXPECT_FALSE(SubAccount::fromAuth(AuthStatus::failure(QStringLiteral("x"))));
    EXPECT_FALSE(SubAccount::fromAuth(std::nullopt));
    EXPECT_FALSE(SubAccount::fromPlaylistUrl(QStringLiteral("http://h/get.php?username=bob")));
}

// ---------------------------------------------------------------- parsing

TEST(SubParseTest, ExpiryAndClockVariants)
{
    const qint64 now = 1'700'000'000;
    struct Case {
        const char* json;
        bool hasExpiry;
        std::optional<qint64> secondsLeft;
        bool expired;
        bool serverClock;
    };
    const Case cases[] = {
        {R"({"user_info":{"status":"Active","exp_date":"0"}})", false, std::nullopt, false, false},
        {R"({"user_info":{"status":"Active","exp_date":"null"}})", false, std::nullopt, false, false},
        {R"({"user_info":{"status":"Active","exp_date":null}})", false, std::nullopt, false, false},
        {R"({"user_info":{"status":"Active"}})", false, std::nullopt, false, false},
        {R"({"user_info":{"exp_date":"1700090000"},"server_info":{"timestamp_now":1700000000}})", true, 90'000, false, true},
        {R"({"user_info":{"exp_date":1700090000},"server_info":{"timestamp_now":"1700000000"}})", true, 90'000, false, true},
        {R"({"user_info":{"exp_date":"1699999000"}})", true, -1000, true, false},
        {R"({"user_info":{"status":"Expired","exp_date":"1800000000"}})", true, 100'000'000, true, false},
    };
    for (const Case& c : cases) {
        const auto sub = PlaylistSubscriptionService::_parse(obj(c.json), now);
        ASSERT_TRUE(sub) << c.json;
        EXPECT_EQ(sub->expDate.has_value(), c.hasExpiry) << c.json;
        EXPECT_EQ(sub->secondsLeft, c.secondsLeft) << c.json;
        EXPECT_EQ(sub->expired, c.expired) << c.json;
        EXPECT_EQ(sub->serverClock, c.serverClock) << c.json;
        if (!c.hasExpiry) {
            EXPECT_EQ(sub->formattedExpDate(), QStringLiteral("—"));
        }
    }
}

TEST(SubParseTest, ProviderWallClockOffsetAndMembersOfTheWrongType)
{
    // 2023-11-14 22:13:20 UTC is 1700000000; the provider's wall clock reads two hours later.
    auto sub = PlaylistSubscriptionService::_parse(
        obj(R"({"user_info":{"status":"Active","exp_date":"1700086400","active_cons":"1","max_connections":3},
                "server_info":{"timestamp_now":1700000000,"time_now":"2023-11-15 00:13:20"}})"),
        0);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->expDate->toSecsSinceEpoch(), 1'700'086'400 + 7200);
    EXPECT_EQ(sub->expDate->timeSpec(), Qt::UTC);
    EXPECT_EQ(sub->formattedExpDate(), QStringLiteral("16/11/2023"));
    EXPECT_EQ(sub->activeCons, 1);
    EXPECT_EQ(sub->maxConnections, 3);

    // Twenty hours ahead is beyond belief: no offset, still the provider's time zone.
    sub = PlaylistSubscriptionService::_parse(
        obj(R"({"user_info":{"exp_date":"1700086400"},"server_info":{"timestamp_now":1700000000,"time_now":"2023-11-15 18:13:20"}})"),
        0);
    EXPECT_EQ(sub->expDate->toSecsSinceEpoch(), 1'700'086'400);

    sub = PlaylistSubscriptionService::_parse(
        obj(R"({"user_info":{"status":true,"active_cons":"many","max_connections":[2],"exp_date":{"a":1}}})"), 0);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->status, QStringLiteral("true"));
    EXPECT_FALSE(sub->activeCons);
    EXPECT_FALSE(sub->maxConnections);
    EXPECT_FALSE(sub->expDate);

    sub = PlaylistSubscriptionService::_parse(obj(R"({"user_info":{"status":"Banned"}})"), 0);
    EXPECT_TRUE(sub->banned);
    EXPECT_EQ(PlaylistSubscriptionService::_parse(obj(R"({"other":1})"), 0)->status, QStringLiteral("Unknown"));
    EXPECT_FALSE(PlaylistSubscriptionService::_parse(obj(R"({"user_info":"x"})"), 0));
    EXPECT_FALSE(PlaylistSubscriptionService::_parse(obj(R"({"user_info":{},"server_info":[1]})"), 0));
}

TEST(SubParseTest, BodyNormalisation)
{
    EXPECT_FALSE(PlaylistSubscriptionService::_normalizeBody("  "));
    EXPECT_FALSE(PlaylistSubscriptionService::_normalizeBody("<html></html>"));
    EXPECT_FALSE(PlaylistSubscriptionService::_normalizeBody("[{}]"));
    EXPECT_TRUE(PlaylistSubscriptionService::_normalizeBody(" {} ")->isEmpty());
    EXPECT_TRUE(PlaylistSubscriptionService::_normalizeBody("\n{\"user_info\":{}}\n"));
}

// ---------------------------------------------------------------- texts

PlaylistSubscription activeWith(std::optional<qint64> secondsLeft)
{
    PlaylistSubscription s;
    s.status = QStringLiteral("Active");
    s.secondsLeft = secondsLeft;
    if (secondsLeft)
        s.expDate = QDateTime(QDate(2030, 3, 4), QTime(12, 0), Qt::UTC);
    return s;
}

TEST(SubscriptionTextTest, TimeLeftAndTone)
{
    const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    struct Case {
        qint64 seconds;
        SubText text;
        quint32 tone;
    };
    const Case cases[] = {
        {90'000, {QStringLiteral("subTimeLeftDay"), {}}, PlaylistStatusInfo::kGreen},
        {3 * 86'400 + 5, {QStringLiteral("subTimeLeftDays"), {{"n", "3"}}}, PlaylistStatusInfo::kGreen},
        {50'000, {QStringLiteral("subTimeLeftHours"), {{"h", "13"}, {"m", "53"}}}, PlaylistStatusInfo::kAmber},
        {7'300, {QStringLiteral("subTimeLeftHours"), {{"h", "2"}, {"m", "01"}}}, PlaylistStatusInfo::kRed},
        {5 * 3600 + 7 * 60, {QStringLiteral("subTimeLeftHours"), {{"h", "5"}, {"m", "07"}}}, PlaylistStatusInfo::kAmber},
        {125, {QStringLiteral("subTimeLeftMinutes"), {{"m", "2"}}}, PlaylistStatusInfo::kRed},
        {30, {QStringLiteral("subTimeLeftUnderMinute"), {}}, PlaylistStatusInfo::kRed},
        {0, {QStringLiteral("subStatusExpired"), {}}, PlaylistStatusInfo::kRed},
    };
    for (const Case& c : cases) {
        const PlaylistSubscription s = activeWith(c.seconds);
        EXPECT_EQ(SubscriptionText::timeLeftText(s), c.text) << c.seconds;
        const auto info = PlaylistStatusInfo::from(s, l);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->color, c.tone) << c.seconds;
    }
    // No expiry at all: green, no time-left text.
    EXPECT_FALSE(SubscriptionText::timeLeftText(activeWith(std::nullopt)));
    EXPECT_EQ(PlaylistStatusInfo::from(activeWith(std::nullopt), l)->color, PlaylistStatusInfo::kGreen);
}

TEST(SubscriptionTextTest, StatusWordsAndDisabledAccounts)
{
    const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    struct Case {
        const char* status;
        bool banned;
        const char* key; // nullptr: none
    };
    const Case cases[] = {
        {"Active", false, "subStatusActive"}, {" TRIAL ", false, "trial"},       {"Banned", true, "subStatusBanned"},
        {"Disabled", false, nullptr},         {"whatever", false, nullptr},
    };
    for (const Case& c : cases) {
        PlaylistSubscription s = activeWith(200'000);
        s.status = QString::fromLatin1(c.status);
        s.banned = c.banned;
        const auto t = SubscriptionText::statusText(s);
        EXPECT_EQ(t ? t->key : QString(), c.key ? QString::fromLatin1(c.key) : QString()) << c.status;
    }

    PlaylistSubscription disabled = activeWith(200'000);
    disabled.status = QStringLiteral("Disabled");
    EXPECT_TRUE(SubscriptionText::isDisabled(disabled));
    EXPECT_EQ(SubscriptionText::timeLeft(disabled, l), QString());
    const auto info = PlaylistStatusInfo::from(disabled, l);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->label);
    EXPECT_EQ(info->color, PlaylistStatusInfo::kRed);
    EXPECT_EQ(info->detail, QStringLiteral("This provider account has expired or has been disabled."));

    // An ended account is never "disabled": it shows as expired with its devices.
    PlaylistSubscription inactiveEnded = activeWith(-5);
    inactiveEnded.status = QStringLiteral("Inactive");
    inactiveEnded.expired = true;
    inactiveEnded.activeCons = 1;
    EXPECT_FALSE(SubscriptionText::isDisabled(inactiveEnded));
    const auto ended = PlaylistStatusInfo::from(inactiveEnded, l);
    EXPECT_EQ(ended->label, SubText({QStringLiteral("subStatusExpired"), {}}).render(l));
    EXPECT_EQ(ended->detail, SubscriptionText::devices(inactiveEnded, l));
}

TEST(SubscriptionTextTest, DevicesExpiresSummaryAndEmptyLines)
{
    const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    PlaylistSubscription s = activeWith(90'000);
    s.activeCons = 1;
    EXPECT_EQ(SubscriptionText::devicesText(s), SubText({QStringLiteral("subDevices"), {{"a", "1"}, {"m", "?"}}}));
    s.activeCons.reset();
    s.maxConnections = 4;
    EXPECT_EQ(SubscriptionText::devicesText(s), SubText({QStringLiteral("subDevices"), {{"a", "0"}, {"m", "4"}}}));
    EXPECT_EQ(SubscriptionText::expiresText(s), SubText({QStringLiteral("subExpires"), {{"date", "04/03/2030"}}}));

    const QString expected = QStringList{SubscriptionText::expiresText(s)->render(l),
                                         SubscriptionText::timeLeftText(s)->render(l),
                                         SubscriptionText::devicesText(s)->render(l)}
                                 .join(QStringLiteral(" · "));
    EXPECT_EQ(SubscriptionText::summary(s, l), expected);
    EXPECT_EQ(SubscriptionText::parts(s, l).size(), 3);

    // An unknown word without expiry or counts gives nothing to show.
    PlaylistSubscription bare;
    EXPECT_TRUE(SubscriptionText::parts(bare, l).isEmpty());
    EXPECT_FALSE(PlaylistStatusInfo::from(bare, l));
    EXPECT_FALSE(PlaylistStatusInfo::from(std::nullopt, l));
}

TEST(SubscriptionTextTest, RenderFillsPlaceholders)
{
    const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    const SubText t{QStringLiteral("subDevices"), {{"a", "1"}, {"m", "?"}}};
    EXPECT_EQ(t.render(l), l.fill(QStringLiteral("subDevices"), t.values));
}

// ---------------------------------------------------------------- service

class SubServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        service.setTimeouts({300, 300, 300, 20000});
    }
    SubAccount account(const QString& user = QStringLiteral("demo"), const QString& pass = QStringLiteral("secret"))
    {
        return *SubAccount::tryCreate(server.baseUrl(), user, pass);
    }
    SubResult check(const SubAccount& a, bool force = false) { return olvotest::run(service.check(a, force)); }
    QStringList paths() const
    {
        QStringList out;
        for (const FixtureRequest& r : server.requests())
            out.append(r.path);
        return out;
    }

    FixtureServer server;
    ManualClock clock;
    PlaylistSubscriptionService service{&clock};
};

TEST_F(SubServiceTest, FetchesThenServesFromTheCacheForEightMinutes)
{
    AccountInfo info;
    info.expDate = clock.nowMs() / 1000 + 90'000;
    info.activeCons = 1;
    accountfixture::ProviderAccount acc;
    acc.body = accountfixture::accountBody(info);
    accountfixture::installProviderAccount(server, acc);

    SubResult r = check(account());
    EXPECT_EQ(r.source, SubSource::network);
    EXPECT_EQ(r.attempts, 1);
    ASSERT_TRUE(r.subscription);
    EXPECT_EQ(r.subscription->secondsLeft, 90'000);
    EXPECT_EQ(r.subscription->activeCons, 1);

    const FixtureRequest req = server.requests().first();
    EXPECT_EQ(req.path, QStringLiteral("/player_api.php"));
    EXPECT_EQ(req.queryItem("username"), QStringLiteral("demo"));
    EXPECT_EQ(req.queryItem("password"), QStringLiteral("secret"));
    EXPECT_EQ(req.header("user-agent"), "okhttp/4.9.0");
    EXPECT_EQ(req.header("accept"), "application/json");

    clock.advance(479'999);
    r = check(account());
    EXPECT_EQ(r.source, SubSource::cache);
    EXPECT_EQ(r.attempts, 0);
    EXPECT_EQ(r.ageMs, 479'999);
    EXPECT_EQ(server.requestCount(), 1);

    r = check(account(), true);
    EXPECT_EQ(r.source, SubSource::network);
    EXPECT_EQ(server.requestCount(), 2);

    clock.advance(480'000);
    EXPECT_EQ(check(account()).source, SubSource::network);
}

TEST_F(SubServiceTest, CredentialsAreQueryEncoded)
{
    accountfixture::ProviderAccount acc;
    acc.username = QStringLiteral("a&b=c");
    acc.password = QStringLiteral("p#?%+ w");
    accountfixture::installProviderAccount(server, acc);
    const SubResult r = check(account(acc.username, acc.password));
    EXPECT_EQ(r.subscription->status, QStringLiteral("Active"));
    EXPECT_EQ(server.requests().first().queryItem("password"), acc.password);
}

TEST_F(SubServiceTest, PathsAreTriedInOrderAndBadBodiesMoveOn)
{
    server.route("GET", QStringLiteral("/player_api.php"),
                 [](const FixtureRequest&) { return FixtureResponse::text("<html>login</html>"); });
    server.route("GET", QStringLiteral("/panel_api.php"), [](const FixtureRequest&) { return FixtureResponse::json("{}"); });
    server.route("GET", QStringLiteral("/api.php"),
                 [](const FixtureRequest&) { return FixtureResponse::json(accountfixture::accountBody({})); });
    const SubResult r = check(account());
    EXPECT_EQ(r.source, SubSource::network);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_EQ(paths(), QStringList({"/player_api.php", "/panel_api.php", "/api.php"}));
}

TEST_F(SubServiceTest, PlainServerIsAlsoTriedOverTlsButASecureOneNeverOverPlainHttp)
{
    accountfixture::ProviderAccount acc;
    acc.answering = {};
    accountfixture::installProviderAccount(server, acc);
    SubResult r = check(account());
    EXPECT_EQ(r.source, SubSource::failed);
    EXPECT_EQ(r.attempts, 6);
    EXPECT_EQ(paths(), QStringList({"/player_api.php", "/panel_api.php", "/api.php"}));

    // The provider answers only over plain HTTP, but the account is on https.
    server.clearRequests();
    acc.answering = {QStringLiteral("/panel_api.php")};
    accountfixture::installProviderAccount(server, acc);
    const SubAccount secure = *SubAccount::tryCreate(
        QStringLiteral("https://127.0.0.1:%1").arg(server.port()), QStringLiteral("demo"), QStringLiteral("secret"));
    r = check(secure, true); // same key as the plain account, which just failed
    EXPECT_EQ(r.source, SubSource::failed);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_TRUE(paths().isEmpty()) << "no request went out in the clear";
}

TEST_F(SubServiceTest, FailureBacksOffThirtySecondsUnlessForced)
{
    const SubAccount down = *SubAccount::tryCreate(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()),
                                                   QStringLiteral("demo"), QStringLiteral("pw"));
    SubResult r = check(down);
    EXPECT_EQ(r.source, SubSource::failed);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_TRUE(service.lastCheckFailed(down.key));

    clock.advance(29'999);
    r = check(down);
    EXPECT_EQ(r.source, SubSource::backoff);
    EXPECT_EQ(r.attempts, 0);
    EXPECT_EQ(r.ageMs, 29'999);
    EXPECT_EQ(check(down, true).source, SubSource::failed);

    clock.advance(30'000);
    EXPECT_EQ(check(down).source, SubSource::failed);

    service.invalidate();
    EXPECT_FALSE(service.lastCheckFailed(down.key));
}

TEST_F(SubServiceTest, CacheKeepsFourAccountsAndFailuresEight)
{
    accountfixture::installProviderAccount(server);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(check(account(QStringLiteral("u%1").arg(i))).source, SubSource::network);
    EXPECT_EQ(check(account(QStringLiteral("u4"))).source, SubSource::cache);
    EXPECT_EQ(check(account(QStringLiteral("u1"))).source, SubSource::cache);
    EXPECT_EQ(check(account(QStringLiteral("u0"))).source, SubSource::network) << "least recently used went out";

    const QString down = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    for (int i = 0; i < 9; ++i)
        check(*SubAccount::tryCreate(down, QStringLiteral("f%1").arg(i), QStringLiteral("pw")));
    EXPECT_FALSE(service.lastCheckFailed(SubAccount::tryCreate(down, "f0", "pw")->key));
    EXPECT_TRUE(service.lastCheckFailed(SubAccount::tryCreate(down, "f1", "pw")->key));
    EXPECT_EQ(check(*SubAccount::tryCreate(down, "f8", "pw")).source, SubSource::backoff);
}

QCoro::Task<QList<SubResult>> twoAtOnce(PlaylistSubscriptionService& s, SubAccount a, SubAccount b)
{
    auto first = s.check(a);
    auto second = s.check(b);
    QList<SubResult> out;
    out.append(co_await first);
    out.append(co_await second);
    co_return out;
}

TEST_F(SubServiceTest, ConcurrentChecksShareOneFetchOnlyWithTheSamePassword)
{
    accountfixture::ProviderAccount acc;
    acc.delayMs = 100;
    accountfixture::installProviderAccount(server, acc);
    QList<SubResult> r = olvotest::run(twoAtOnce(service, account(), account()));
    EXPECT_EQ(r[0].source, SubSource::network);
    EXPECT_EQ(r[1].source, SubSource::joined);
    EXPECT_EQ(r[1].subscription, r[0].subscription);
    EXPECT_EQ(server.requestCount(), 1);

    server.clearRequests();
    service.invalidate();
    r = olvotest::run(twoAtOnce(service, account(QStringLiteral("demo"), QStringLiteral("old")),
                                account(QStringLiteral("demo"), QStringLiteral("secret"))));
    EXPECT_EQ(r[1].source, SubSource::network);
    EXPECT_GE(server.requestCount(), 2);
}

TEST_F(SubServiceTest, DeadlineCancelsASlowFetch)
{
    accountfixture::ProviderAccount acc;
    acc.delayMs = 3000;
    accountfixture::installProviderAccount(server, acc);
    // Every request bound is longer than the answer's delay: only the
    // deadline can end the run, and it does so within the first request.
    service.setTimeouts({5000, 5000, 5000, 200});
    const SubResult r = check(account());
    EXPECT_EQ(r.source, SubSource::failed);
    EXPECT_EQ(r.attempts, 1);
}

} // namespace

namespace {
// A silent panel costs each request the connect bound, not the receive one:
// the deadline leaves room to ask every endpoint on both schemes.
TEST_F(SubServiceTest, ASilentPanelIsAskedAtEveryEndpointWithinTheDeadline)
{
    for (const char* path : {"/player_api.php", "/panel_api.php", "/api.php"})
        server.route(QString::fromLatin1(path), [](const FixtureRequest&) {
            FixtureResponse r;
            r.neverAnswer = true;
            return r;
        });
    service.setTimeouts({300, 300, 5000, 10000});
    const SubResult r = check(account());
    EXPECT_EQ(r.source, SubSource::failed);
    EXPECT_EQ(r.attempts, 6);
}
} // namespace
