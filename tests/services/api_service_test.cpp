/*
 * Tests the device login call and the gate that queues backend work. The ApiService tests send
 * real HTTP requests to a local fixture server, whose route decides the answer, and compare the
 * resulting AuthStatus. Failures are expected to come back as an unknown record with a message,
 * not as an exception. The gate tests use small coroutines that write to a log, so the order of
 * its entries shows whether tasks overlapped.
 */
#include "core/build_settings.h"
#include "services/api_service.h"
#include "services/backend_gate.h"

#include "fixture/backend_account_fixture.h"
#include "fixture/fixture_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTcpServer>

#include <stdexcept>

using accountfixture::AuthMacMode;

namespace {

class ApiServiceTest : public ::testing::Test {
protected:
    // Starts from the default settings and replaces only the address and the key, so requests go
    // to the fixture server with the key its routes expect. If listening fails, gtest skips the
    // test body.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ApiSettings s = ApiSettings::defaults();
        s.baseUrl = server.baseUrl();
        s.appKey = QStringLiteral("test-key1");
        api.setSettings(s);
    }
    // Drives the coroutine to its end and returns its result, so the tests can be written as plain
    // sequential code.
    AuthStatus fetch() { return olvotest::run(api.authMac(QStringLiteral("VN:3F:A2:09:C4:7E"))); }

    // Declared before the service, so the service is destroyed first, while the server is still
    // there.
    FixtureServer server;
    ApiService api;
};

TEST_F(ApiServiceTest, RecordIsPostedWithKeyAndParsedWithItsPlaylistList)
{
    accountfixture::installAuthMac(server, AuthMacMode::record, "test-key1",
                                   accountfixture::sampleDeviceRecord(QStringLiteral("http://p.example:8080")));
    const AuthStatus a = fetch();
    EXPECT_FALSE(a.isUnknown());
    EXPECT_EQ(a.xtreamUsername, QStringLiteral("user_b"));
    // The playlist list is optional, and the lines below dereference it.
    ASSERT_TRUE(a.playlists);
    EXPECT_EQ(a.playlists->playlists.size(), 3);
    EXPECT_EQ(a.playlists->defaultPlaylistId, QStringLiteral("b"));

    ASSERT_EQ(server.requests().size(), 1);
    const FixtureRequest r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, QStringLiteral("/functions/v1/auth-mac"));
    EXPECT_EQ(r.header("apikey"), "test-key1");
    EXPECT_TRUE(r.header("content-type").startsWith("application/json"));
    // Compared as parsed JSON, so spacing does not matter, but an additional member in the body
    // would fail the test.
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object(), QJsonObject({{"mac", "VN:3F:A2:09:C4:7E"}}));
}

TEST_F(ApiServiceTest, FailedAnswersGiveTheUnknownRecordWithItsMessage)
{
    struct Case {
        AuthMacMode mode;
        QString message;
    };
    // A 200 answer without a usable object still counts as failed and is described by its status.
    // The 404 gives the backend's own text, while the HTML page of the 500 falls back to the
    // status again.
    const Case cases[] = {
        {AuthMacMode::emptyBody, QStringLiteral("Request failed (200)")},
        {AuthMacMode::notJson, QStringLiteral("Request failed (200)")},
        {AuthMacMode::emptyArray, QStringLiteral("Request failed (200)")},
        {AuthMacMode::error404, QStringLiteral("Device not found")},
        {AuthMacMode::html500, QStringLiteral("Request failed (500)")},
    };
    // The route is installed once. The returned control changes its answer between the rounds.
    auto control = accountfixture::installAuthMac(server, AuthMacMode::record, "test-key1");
    for (const Case& c : cases) {
        control->mode = c.mode;
        const AuthStatus a = fetch();
        EXPECT_TRUE(a.isUnknown()) << int(c.mode);
        EXPECT_EQ(a.message, c.message) << int(c.mode);
        EXPECT_FALSE(a.locked);
        EXPECT_FALSE(a.playlists);
        EXPECT_FALSE(a.playlistUrl);
        // Comparing the whole record catches a field left over from the answer that the single
        // checks above do not name.
        EXPECT_EQ(a, AuthStatus::failure(c.message));
    }
}

TEST_F(ApiServiceTest, WrongKeyGivesTheBackendsErrorText)
{
    accountfixture::installAuthMac(server, AuthMacMode::record, "other-key");
    EXPECT_EQ(fetch().message, QStringLiteral("Invalid API key"));
}

TEST_F(ApiServiceTest, NonTextErrorMemberIsWrittenInItsTextForm)
{
    // The error is the number 42 and not a string; its text form is expected as the message
    // instead of the general one with the status.
    server.route("POST", QStringLiteral("/functions/v1/auth-mac"),
                 [](const FixtureRequest&) { return FixtureResponse::json(R"({"error":42})", 403); });
    EXPECT_EQ(fetch().message, QStringLiteral("42"));
}

TEST_F(ApiServiceTest, SilentServerTimesOutIntoTheUnknownRecord)
{
    accountfixture::installAuthMac(server, AuthMacMode::neverAnswer, "test-key1");
    ApiSettings s = api.settings();
    // Shortens the wait from the default of 15,000 ms, so the test ends quickly.
    s.connectTimeoutMs = 300;
    api.setSettings(s);
    const AuthStatus a = fetch();
    EXPECT_TRUE(a.isUnknown());
    EXPECT_EQ(a.message, QStringLiteral("timed out"));

    // The headers came, then the body stalled: the same timeout text.
    server.route("POST", QStringLiteral("/functions/v1/auth-mac"), [](const FixtureRequest&) {
        FixtureResponse r = FixtureResponse::json(accountfixture::sampleDeviceRecord());
        // The client gets the first 10 bytes of the body and then nothing more, so the limit on
        // receiving has to end the call.
        r.stallAfterBytes = 10;
        return r;
    });
    s.receiveTimeoutMs = 300;
    api.setSettings(s);
    EXPECT_EQ(fetch().message, QStringLiteral("timed out"));
}

TEST_F(ApiServiceTest, UnreachableBackendGivesTheClientsErrorWithoutTheUrl)
{
    // The system picks a free port for the probe. Once it is closed nobody listens there, so the
    // connection is refused at once instead of timing out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    ApiSettings s = api.settings();
    s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    api.setSettings(s);
    const AuthStatus a = fetch();
    EXPECT_TRUE(a.isUnknown());
    // An exact comparison: an address or port added to the text would fail it.
    EXPECT_EQ(a.message, QStringLiteral("connection refused"));
}

TEST(ApiSettingsTest, DefaultsFollowTheBuildSettingsAndFunctionUrls)
{
    // The build settings are shared by the process, so they are kept here and put back before the
    // defaults are checked.
    const BuildSettings saved = BuildSettings::instance();
    // Created before the new settings are installed. That they show up below proves that they are
    // looked up when asked for, not copied at construction.
    ApiService api;
    BuildSettings b = saved;
    b.backendBaseUrl = QStringLiteral("https://backend.example");
    b.backendAppKey = QStringLiteral("other-key");
    b.webSiteOrigin = QStringLiteral("https://web.example");
    BuildSettings::install(b);
    EXPECT_EQ(api.settings().baseUrl, QStringLiteral("https://backend.example"));
    EXPECT_EQ(api.settings().appKey, QStringLiteral("other-key"));
    EXPECT_EQ(api.settings().managePlaylistUrl(), QStringLiteral("https://web.example/manage-playlist"));
    BuildSettings::install(saved);

    const ApiSettings d = ApiSettings::defaults();
    EXPECT_EQ(d.appKey, QStringLiteral("mint-gale"));
    EXPECT_EQ(d.connectTimeoutMs, 15000);
    EXPECT_EQ(d.receiveTimeoutMs, 20000);
    ApiSettings s;
    // The slash at the end must not be doubled when the function path is added.
    s.baseUrl = QStringLiteral("https://api.example/");
    s.webOrigin = QStringLiteral("https://web.example");
    EXPECT_EQ(s.functionUrl(QStringLiteral("auth-mac")), QStringLiteral("https://api.example/functions/v1/auth-mac"));
    EXPECT_EQ(s.managePlaylistUrl(), QStringLiteral("https://web.example/manage-playlist"));
}

TEST(ApiParseBodyTest, OnlyJsonObjectsCount)
{
    // An empty text and broken JSON give no map, and neither does valid JSON whose top level is an
    // array, number, string or null.
    EXPECT_FALSE(ApiService::_parseBodyMap(""));
    EXPECT_FALSE(ApiService::_parseBodyMap("[1]"));
    EXPECT_FALSE(ApiService::_parseBodyMap("12"));
    EXPECT_FALSE(ApiService::_parseBodyMap("\"x\""));
    EXPECT_FALSE(ApiService::_parseBodyMap("null"));
    EXPECT_FALSE(ApiService::_parseBodyMap("{broken"));
    ASSERT_TRUE(ApiService::_parseBodyMap(R"({"a":1})"));
}

// ---------------------------------------------------------------- gate

QCoro::Task<int> step(QStringList* log, QString name, int value, bool fail)
{
    log->append(name + QStringLiteral(" start"));
    // Suspends in the middle of the task. Without this point the tasks could not interleave, and
    // the order of the log would prove nothing.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    log->append(name + QStringLiteral(" end"));
    // Thrown after the end is logged, so the failing task leaves the same two entries as the
    // others.
    if (fail)
        throw std::runtime_error("boom");
    co_return value;
}

QCoro::Task<QStringList> runThree(BackendGate& gate, QStringList* log)
{
    // All three are handed to the gate before the first co_await, so they are queued together and
    // the gate alone decides their order.
    auto t1 = gate.run([log] { return step(log, QStringLiteral("1"), 1, true); });
    auto t2 = gate.run([log] { return step(log, QStringLiteral("2"), 2, false); });
    auto t3 = gate.run([log] { return step(log, QStringLiteral("3"), 3, false); });
    QStringList results;
    try {
        co_await t1;
        results.append(QStringLiteral("1 ok"));
    } catch (const std::runtime_error& e) {
        // The exception of the first task surfaces where that task is awaited. The other two
        // results are still collected after it.
        results.append(QStringLiteral("1 failed: ") + QString::fromUtf8(e.what()));
    }
    results.append(QStringLiteral("2 = %1").arg(co_await t2));
    results.append(QStringLiteral("3 = %1").arg(co_await t3));
    co_return results;
}

TEST(BackendGateTest, TasksRunInOrderOneAtATimeAndAFailureStaysWithItsCaller)
{
    BackendGate gate;
    QStringList log;
    const QStringList results = olvotest::run(runThree(gate, &log));
    EXPECT_EQ(results, QStringList({"1 failed: boom", "2 = 2", "3 = 3"}));
    // Tasks running side by side would put "2 start" before "1 end".
    EXPECT_EQ(log, QStringList({"1 start", "1 end", "2 start", "2 end", "3 start", "3 end"}));

    // The gate stays usable after the failure.
    QStringList more;
    EXPECT_EQ(olvotest::run(gate.run([&more] { return step(&more, QStringLiteral("4"), 4, false); })), 4);
}

TEST(BackendGateTest, FirstTaskStartsOnALaterTurnNotInsideRun)
{
    BackendGate gate;
    bool started = false;
    auto task = gate.run([&started]() -> QCoro::Task<int> {
        started = true;
        co_return 7;
    });
    // run() has returned, but the task's body has not been entered: a caller can finish its own
    // step before the work begins.
    EXPECT_FALSE(started);
    // The task is moved in, and waiting for it lets the event loop turn and the body run.
    EXPECT_EQ(olvotest::run(std::move(task)), 7);
    EXPECT_TRUE(started);
}

TEST(BackendGateTest, VoidTasksAndATaskQueuedAfterTheTailEnded)
{
    BackendGate gate;
    int runs = 0;
    // Run to its end before the next one is queued, so the second task finds a gate with nothing
    // left to wait for.
    olvotest::run(gate.run([&runs]() -> QCoro::Task<> {
        ++runs;
        co_return;
    }));
    bool started = false;
    auto task = gate.run([&]() -> QCoro::Task<> {
        started = true;
        ++runs;
        co_return;
    });
    // An idle gate does not start the task inside run() either; the rule for the first task holds
    // for later ones.
    EXPECT_FALSE(started);
    olvotest::run(std::move(task));
    EXPECT_EQ(runs, 2);
}

} // namespace
