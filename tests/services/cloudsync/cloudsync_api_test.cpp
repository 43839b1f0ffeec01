/*
 * Exercises the sync client over real HTTP on loopback, against a sample backend whose endpoints
 * can be given scripted replies. Most tests follow one path: SetUp opens the server, install()
 * registers the backend and fills the controls, apiWith() builds a client, and errorOf() turns the
 * exception that ends a call into a value to compare. install() has to come before any use of the
 * controls, which are null until then. The last test leaves the fixture aside and pairs a peer
 * that reads nothing with a clock moved by hand, so that a stalled upload ends without real
 * waiting.
 */
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_api.h"
#include "services/http_client.h"

#include "fixture/fixture_server.h"
#include "fixture/sync_backend.h"
#include "support/silent_peer.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <functional>

namespace {

using K = CloudSyncErrorKind;
// install() gives this key to the backend and apiWith() sends it by default, so a call is
// authorised unless a test passes another key.
const QString kKey = QStringLiteral("sync-key-1");
// Written in the upper-case form that the client is expected to send; the pairing test passes the
// same value in lower case with spaces around it and expects this spelling in the body.
const QString kMacA = QStringLiteral("VN:11:22:33:44:55");
const QString kMacB = QStringLiteral("VN:66:77:88:99:AA");

// Clients built here hold plain pointers to the fixture's HttpClient and gate. They live as locals
// of a test body, so they are gone before these members are destroyed.
class CloudSyncApiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Takes the options by value and overwrites their key. The caller's copy is left as it was,
    // which matters to a test that reuses its options for a second backend.
    void install(SyncBackendOptions options = {})
    {
        options.appKey = kKey;
        controls = installSyncBackend(server, options);
    }
    // A short deadline makes a silent server end quickly, and a long one keeps the deadline from
    // ending a call that something else should end.
    CloudSyncApi apiWith(QString key = kKey, int deadlineMs = HttpCloudSyncTransport::kDeadlineMs)
    {
        return CloudSyncApi(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), key, &http, deadlineMs), &gate);
    }
    // The error a call ends in, or none when it succeeded.
    template <typename T>
    static std::optional<CloudSyncApiException> errorOf(QCoro::Task<T> task)
    {
        // Only the client's own exception type is turned into a value. Anything else passes
        // through and fails the test, so an unexpected exception cannot be mistaken for a
        // classified error.
        try {
            olvotest::run(std::move(task));
        } catch (const CloudSyncApiException& e) {
            return e;
        }
        // Reached only when the task ran to its end, so an empty result means success; the value
        // the call returned is dropped.
        return std::nullopt;
    }

    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<SyncBackendControls> controls;
};

PushBatch oneFavourite(const QString& url, const QString& name)
{
    SyncFavorite f;
    f.streamUrl = url;
    f.kind = QStringLiteral("movie");
    f.name = name;
    // A fixed UTC instant, so that a pull can be compared for equality with what was pushed.
    f.addedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4), QTimeZone::utc());
    PushBatch b;
    b.favoritesUpsert = {f};
    return b;
}

// Each row scripts one reply to a push and then compares the kind, the status and the wait of the
// resulting exception. The scripted reply stands in for the backend's own handling, so the group
// "g" need not exist.
TEST_F(CloudSyncApiTest, RepliesAreClassifiedByStatusBodyAndRetryAfter)
{
    install();
    // An empty wait means that the exception must carry no retry delay at all, which differs from
    // a delay of zero.
    struct Case {
        const char* name;
        FixtureResponse reply;
        K kind;
        int status;
        std::optional<int> wait;
    };
    auto withWait = [](FixtureResponse r, QByteArray wait) { return r.withHeader("Retry-After", wait); };
    // A 409 means a full group only when its JSON error mentions the maximum, in any letter case
    // and even when nested; the same word in a plain text body still gives alreadyUsed. A
    // Retry-After of 7200 is cut to 3600, while a word or a negative number gives no wait. The 503
    // keeps its 30 seconds but the 302 drops them. A 200 whose body is not a JSON object is a
    // parse failure that keeps status 200.
    const Case cases[] = {
        {"401", FixtureResponse::json(R"({"error":"bad key"})", 401), K::unauthorized, 401, {}},
        {"409 maximum", FixtureResponse::json(R"({"error":"Group reached its MAXIMUM size"})", 409), K::groupFull, 409, {}},
        {"409 nested", FixtureResponse::json(R"({"error":{"devices":["at the maximum of 10"]}})", 409), K::groupFull, 409, {}},
        {"409 other", FixtureResponse::json(R"({"error":"Code already used"})", 409), K::alreadyUsed, 409, {}},
        {"409 not json", FixtureResponse::text("maximum", 409), K::alreadyUsed, 409, {}},
        {"429 120", withWait(FixtureResponse::code(429), "120"), K::rateLimited, 429, 120},
        {"429 7200", withWait(FixtureResponse::code(429), "7200"), K::rateLimited, 429, 3600},
        {"429 word", withWait(FixtureResponse::code(429), "soon"), K::rateLimited, 429, {}},
        {"429 negative", withWait(FixtureResponse::code(429), "-4"), K::rateLimited, 429, {}},
        {"503 30", withWait(FixtureResponse::code(503), "30"), K::server, 503, 30},
        {"302", withWait(FixtureResponse::code(302), "30").withHeader("Location", "/elsewhere"), K::server, 302, {}},
        {"403", FixtureResponse::code(403), K::badRequest, 403, {}},
        {"408 request time-out", FixtureResponse::code(408), K::timeout, 408, {}},
        {"422", FixtureResponse::code(422), K::badRequest, 422, {}},
        {"404", FixtureResponse::code(404), K::notFound, 404, {}},
        {"410", FixtureResponse::code(410), K::expired, 410, {}},
        {"200 not json", FixtureResponse::text("<html>ok</html>"), K::parse, 200, {}},
        {"200 array", FixtureResponse::json("[]"), K::parse, 200, {}},
    };
    CloudSyncApi api = apiWith();
    for (const Case& c : cases) {
        controls->script(QStringLiteral("sync-state-push"), c.reply);
        const auto e = errorOf(api.statePush(oneFavourite("http://h.example/movie/u/p/1.mkv", "One"), true,
                                             QStringLiteral("g"), kMacA));
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        EXPECT_EQ(e->status, c.status) << c.name;
        // The delay is turned into a plain optional number of seconds, so that one comparison
        // covers both a wrong value and a delay that is missing or should not be there.
        EXPECT_EQ(e->retryAfter ? std::optional<int>(int(e->retryAfter->count())) : std::nullopt, c.wait) << c.name;
    }
    // The 302 row points at this path. No request there shows that the client reported the
    // redirect instead of following it.
    EXPECT_EQ(server.requestCount(QStringLiteral("/elsewhere")), 0);
    // The text form is made of the kind and the status alone.
    EXPECT_EQ(CloudSyncApiException(K::groupFull, 409).text(), QStringLiteral("CloudSyncApiException(groupFull,409)"));
}

// The time a push returns comes from the reply when it holds a readable server_time, and otherwise
// from this device's clock. In both cases it is in UTC.
TEST_F(CloudSyncApiTest, PushTakesTheServerTimeOrTheDeviceClock)
{
    install();
    CloudSyncApi api = apiWith();
    controls->script(QStringLiteral("sync-state-push"), FixtureResponse::json(R"({"server_time":"2030-05-06T07:08:09+02:00"})"));
    const QDateTime t = olvotest::run(api.statePush(oneFavourite("http://h.example/movie/u/p/1.mkv", "One"), true,
                                                    QStringLiteral("g"), kMacA));
    // 07:08:09 at an offset of +02:00 is 05:08:09 UTC.
    EXPECT_EQ(t, QDateTime(QDate(2030, 5, 6), QTime(5, 8, 9), QTimeZone::utc()));
    // QDateTime equality compares instants, so a value still carrying the +02:00 offset would pass
    // the line above; the time spec needs its own check.
    EXPECT_EQ(t.timeSpec(), Qt::UTC);

    // The field is missing, is a number, or is text that is no date. None of these fails the push.
    for (const char* reply : {R"({"ok":true})", R"({"server_time":17})", R"({"server_time":"later"})"}) {
        controls->script(QStringLiteral("sync-state-push"), FixtureResponse::json(reply));
        // The clock is read before and after the call, and the fallback time has to lie between
        // the two readings.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime got = olvotest::run(api.statePush(oneFavourite("http://h.example/movie/u/p/1.mkv", "One"), true,
                                                          QStringLiteral("g"), kMacA));
        EXPECT_GE(got, before) << reply;
        EXPECT_LE(got, QDateTime::currentDateTimeUtc()) << reply;
        EXPECT_EQ(got.timeSpec(), Qt::UTC);
    }
}

// Follows one group through its life: pairing, a claim, refused claims, push and pull, rename and
// unlink. The steps build on each other, since later ones use the group id from the first pairing
// and expect both devices to be members.
TEST_F(CloudSyncApiTest, TwoDevicesPairPushPullAndManageTheGroup)
{
    SyncBackendOptions small;
    // Two devices fill the group, so the third claim below meets the limit.
    small.maxDevices = 2;
    install(small);
    CloudSyncApi api = apiWith();
    const PairStartResult start = olvotest::run(api.pairStart(QStringLiteral("  Living room  "), QStringLiteral(" vn:11:22:33:44:55 "),
                                                              QStringLiteral("atv")));
    EXPECT_EQ(start.code.size(), 6);
    EXPECT_EQ(start.expiresInSec, 300);
    // The start body: identity upper-cased, the name trimmed, a known platform.
    const QJsonObject startBody = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(startBody.value("mac").toString(), kMacA);
    EXPECT_EQ(startBody.value("device_name").toString(), QStringLiteral("Living room"));
    EXPECT_EQ(startBody.value("platform").toString(), QStringLiteral("atv"));
    EXPECT_EQ(startBody.value("app_version").toString(), QStringLiteral("1.0.0"));

    // The code goes in lower case with a trailing space, and the body is expected to hold the code
    // as the backend issued it, so the client must normalise it before sending.
    const PairClaimResult claim =
        olvotest::run(api.pairClaim(start.code.toLower() + " ", QStringLiteral("Phone"), kMacB, false, QStringLiteral("plan9")));
    EXPECT_EQ(claim.syncGroupId, start.syncGroupId);
    const QJsonObject claimBody = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(claimBody.value("code").toString(), start.code);
    EXPECT_FALSE(claimBody.contains("platform")); // not a platform the backend knows
    // A missing key would read as an undefined QJsonValue, which is not equal to false. This
    // therefore also proves that the flag is sent when it is false.
    EXPECT_EQ(claimBody.value("merge"), QJsonValue(false));
    // The same device repeats its own successful claim and is still refused: a code is spent by
    // its first use, whoever comes back with it.
    const auto again = errorOf(api.pairClaim(start.code, QString(), kMacB, false, QString()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, K::alreadyUsed);
    const auto unknown = errorOf(api.pairClaim(QStringLiteral("ZZZZZZ"), QString(), kMacB, false, QString()));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, K::notFound);

    // A third device does not fit in a group of two.
    const PairStartResult next = olvotest::run(api.pairStart(QString(), kMacA, QStringLiteral("atv")));
    // The code itself is fresh and valid, so the size of the group is the only thing left to
    // refuse.
    const auto full = errorOf(api.pairClaim(next.code, QString(), QStringLiteral("VN:00:00:00:00:01"), true, QString()));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, K::groupFull);

    // What A pushes, B pulls; an incremental pull from then on is empty.
    const QString group = start.syncGroupId;
    PushBatch batch = oneFavourite("http://h.example/movie/u/p/1.mkv", "One");
    SyncHistory h;
    h.streamUrl = QStringLiteral("http://h.example/series/u/p/77.mkv");
    h.kind = QStringLiteral("series");
    h.name = QStringLiteral("Show S1 E2");
    h.positionMs = 90000;
    h.durationMs = 2400000;
    h.watchedAt = QDateTime::currentDateTimeUtc();
    batch.historyUpsert = {h};
    olvotest::run(api.statePush(batch, true, group, kMacA));
    const QByteArray pushBody = server.requests().last().body;
    // Compared as raw bytes because the order of the keys matters here, and a parsed QJsonObject
    // would not preserve it.
    EXPECT_TRUE(pushBody.startsWith(R"({"mac":"VN:11:22:33:44:55","sync_group_id":")")) << pushBody.constData();
    const FixtureRequest pushReq = server.requests().last();
    // The key travels twice, in a header of its own and as a bearer token.
    EXPECT_EQ(pushReq.header("apikey"), kKey.toUtf8());
    EXPECT_EQ(pushReq.header("authorization"), "Bearer " + kKey.toUtf8());

    // No starting time asks for the whole state of the group.
    const PullResult full1 = olvotest::run(api.statePull(group, kMacB, std::nullopt));
    ASSERT_EQ(full1.favorites.size(), 1);
    EXPECT_EQ(full1.favorites[0].name, QStringLiteral("One"));
    EXPECT_EQ(full1.favorites[0].addedAt, batch.favoritesUpsert[0].addedAt);
    ASSERT_EQ(full1.history.size(), 1);
    EXPECT_EQ(full1.history[0].positionMs, 90000);
    EXPECT_EQ(full1.devices.size(), 2);
    // The server time of the previous pull is the starting point of the next one. Using the
    // backend's own time keeps the clocks of the devices out of the comparison.
    const PullResult incremental = olvotest::run(api.statePull(group, kMacB, full1.serverTime));
    EXPECT_TRUE(incremental.ok);
    EXPECT_TRUE(incremental.favorites.isEmpty());
    EXPECT_TRUE(incremental.history.isEmpty());

    // Rename and unlink B from A; B then no longer reaches the group.
    QList<SyncDevice> devices = olvotest::run(api.devicesList(group, kMacA));
    ASSERT_EQ(devices.size(), 2);
    // The entry is found by its address, so the test does not depend on the order in which the
    // backend lists devices.
    const QString idB = devices[1].mac == kMacB ? devices[1].id : devices[0].id;
    olvotest::run(api.devicesRename(QStringLiteral("  Kitchen "), group, kMacA, idB));
    devices = olvotest::run(api.devicesList(group, kMacA));
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const SyncDevice& d) { return d.name == u"Kitchen"; }));
    // The request count is taken first, to show that a blank name is refused before anything is
    // sent. That is also why the error carries status 0: there was no HTTP reply.
    const int before = server.requests().size();
    const auto blank = errorOf(api.devicesRename(QStringLiteral("   "), group, kMacA, idB));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->kind, K::badRequest);
    EXPECT_EQ(blank->status, 0);
    EXPECT_EQ(server.requests().size(), before);
    olvotest::run(api.devicesUnlink(group, kMacA, idB));
    // The group still exists, yet the unlinked device gets unauthorized and not an empty result.
    const auto gone = errorOf(api.statePull(group, kMacB, std::nullopt));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, K::unauthorized);
}

// Two backends are run one after the other on the same database file. The second serves what was
// pushed to the first, so the state must have come from the file.
TEST_F(CloudSyncApiTest, GroupsOutliveABackendRestartInAPrivateFile)
{
    QTemporaryDir tmp;
    SyncBackendOptions stored;
    // The "run" directory does not exist yet. The backend has to create it, so its permissions can
    // be checked below as well as those of the file.
    stored.databasePath = tmp.filePath(QStringLiteral("run/sync.sqlite"));
    install(stored);
    CloudSyncApi api = apiWith();
    const PairStartResult start = olvotest::run(api.pairStart(QString(), kMacA, QString()));
    olvotest::run(api.statePush(oneFavourite("http://h.example/movie/u/p/5.mkv", "Five"), true, start.syncGroupId, kMacA));
    // The listener, the routes and the controls of the first backend are given up before the
    // second one opens the same database.
    server.close();
    server.clearRoutes();
    controls.reset();

    FixtureServer second;
    ASSERT_TRUE(second.listen());
    // install() set the key only in its own copy of the options, so it has to be set again for the
    // second backend to accept this client.
    stored.appKey = kKey;
    installSyncBackend(second, stored);
    CloudSyncApi again(std::make_shared<HttpCloudSyncTransport>(second.baseUrl(), kKey, &http), &gate);
    const PullResult pulled = olvotest::run(again.statePull(start.syncGroupId, kMacA, std::nullopt));
    ASSERT_EQ(pulled.favorites.size(), 1);
    EXPECT_EQ(pulled.favorites[0].name, QStringLiteral("Five"));
    // Nothing for the group or others.
    EXPECT_EQ(int(QFileInfo(stored.databasePath).permissions() & 0x0077), 0);
    // In Qt's permission flags the two low hex digits hold the bits for the group and for others.
    // Masking with 0x0077 therefore leaves zero only if neither may read, write or execute.
    EXPECT_EQ(int(QFileInfo(tmp.filePath(QStringLiteral("run"))).permissions() & 0x0077), 0);
    // A file that does not exist reports no permissions and would pass the mask test; the owner's
    // write bit shows that the file is there.
    EXPECT_TRUE(QFileInfo(stored.databasePath).permissions() & QFileDevice::WriteOwner);
}

// Covers the limit on wrong codes, then the single use of a code, then its expiry. The backend's
// clock is moved by an offset, so no minute is really waited for.
TEST_F(CloudSyncApiTest, TheBackendThrottlesWrongClaimsAndACodeWorksOnceUntilItsExpiry)
{
    install();
    CloudSyncApi api = apiWith();
    const PairStartResult start = olvotest::run(api.pairStart(QString(), kMacA, QString()));
    // An empty result means that the claim succeeded.
    auto claim = [&](const QString& code, const QString& mac) { return errorOf(api.pairClaim(code, QString(), mac, false, QString())); };
    const QString kMacC = QStringLiteral("VN:00:00:00:00:0C");
    for (int i = 0; i < 5; ++i) {
        // Gives five different wrong codes, ZZZZZ2 to ZZZZZ6, all from one device. Each is still
        // answered with notFound, so the limit takes effect only on the sixth attempt.
        const auto wrong = claim(QStringLiteral("ZZZZZ%1").arg(i + 2), kMacB);
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->kind, K::notFound) << i;
    }
    // Past the limit even the right code is held back: from the same device,
    // and from another device at the same address.
    for (const QString& mac : {kMacB, kMacC}) {
        // The code is correct this time, so rateLimited shows that the limit is applied before the
        // code is looked at. The second address was not used in the wrong attempts and is held
        // back too.
        const auto held = claim(start.code, mac);
        ASSERT_TRUE(held) << mac.toStdString();
        EXPECT_EQ(held->kind, K::rateLimited);
        ASSERT_TRUE(held->retryAfter);
        EXPECT_GE(held->retryAfter->count(), 1);
        EXPECT_LE(held->retryAfter->count(), 60);
    }
    // A minute later the code works, once.
    controls->clockOffsetSec = 61;
    // No error means the claim went through. It also shows that the attempts refused above did not
    // use up the code.
    EXPECT_FALSE(claim(start.code, kMacC));
    const auto again = claim(start.code, kMacB);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, K::alreadyUsed);

    // A fresh code ends at its expiry.
    const PairStartResult next = olvotest::run(api.pairStart(QString(), kMacA, QString()));
    // The offset is absolute and not added to the last one. The code was issued at offset 61 and
    // lasts 300 seconds by default, so 361 puts the clock at the end of its life, which already
    // counts as expired.
    controls->clockOffsetSec = 61 + next.expiresInSec;
    const auto expired = claim(next.code, kMacB);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->kind, K::expired);
}

TEST_F(CloudSyncApiTest, WrongKeyIsUnauthorizedAndTheKeyStaysOutOfTheError)
{
    install();
    CloudSyncApi api = apiWith(QStringLiteral("secret-wrong-key"));
    const auto e = errorOf(api.pairStart(QString(), kMacA, QString()));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, K::unauthorized);
    // The text of the exception may end up in logs, so no part of the key that was sent may appear
    // in it.
    EXPECT_FALSE(QString::fromUtf8(e->what()).contains(u"secret"));
}

// A pairing reply needs a code that is not empty and a group id. The lifetime may be missing, in
// which case 300 seconds is assumed.
TEST_F(CloudSyncApiTest, PairRepliesMissingFieldsAreParseFailures)
{
    install();
    CloudSyncApi api = apiWith();
    controls->script(QStringLiteral("sync-pair-start"), FixtureResponse::json(R"({"code":"ABC234","sync_group_id":"g1"})"));
    EXPECT_EQ(olvotest::run(api.pairStart(QString(), kMacA, QString())).expiresInSec, 300);
    for (const char* reply : {R"({"sync_group_id":"g1"})", R"({"code":"","sync_group_id":"g1"})", R"({"code":"ABC234"})"}) {
        controls->script(QStringLiteral("sync-pair-start"), FixtureResponse::json(reply));
        const auto e = errorOf(api.pairStart(QString(), kMacA, QString()));
        ASSERT_TRUE(e) << reply;
        EXPECT_EQ(e->kind, K::parse);
        // The HTTP exchange succeeded and only the content was unusable, so the error keeps status
        // 200.
        EXPECT_EQ(e->status, 200);
    }
    // A reply with nothing but an empty favourites list must fail and not pass for an empty group,
    // which a full merge could take as a reason to drop local entries.
    controls->script(QStringLiteral("sync-state-pull"), FixtureResponse::json(R"({"favorites":[]})"));
    const auto pull = errorOf(api.statePull(QStringLiteral("g"), kMacA, std::nullopt));
    ASSERT_TRUE(pull);
    EXPECT_EQ(pull->kind, K::parse);
}

TEST_F(CloudSyncApiTest, OversizedReplyStopsAtTheCapInsteadOfWaitingForItsEnd)
{
    install();
    // Nine million bytes announced by no length; the sender stalls after
    // 8.5 MB, so only the size guard can end the call before the deadline.
    FixtureResponse big = FixtureResponse::json(QByteArray(9000000, ' '));
    // Sent in chunks, the reply has no Content-Length, so the client can notice the size only by
    // counting what arrives.
    big.chunked = true;
    big.stallAfterBytes = 8500000;
    controls->script(QStringLiteral("sync-state-pull"), big);
    // A deadline of two minutes lies far beyond the time needed to receive 8.5 MB on loopback, so
    // it cannot be what ends the call.
    CloudSyncApi api = apiWith(kKey, 120000);
    const auto e = errorOf(api.statePull(QStringLiteral("g"), kMacA, std::nullopt));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, K::tooLarge);
    // Status 0 marks a call that the client ended itself, even though a reply had begun.
    EXPECT_EQ(e->status, 0);
}

TEST_F(CloudSyncApiTest, SilentServerEndsAtTheDeadline)
{
    install();
    FixtureResponse silent;
    silent.neverAnswer = true;
    controls->script(QStringLiteral("sync-state-pull"), silent);
    // The receive bound (30 s) would allow more than this deadline.
    CloudSyncApi api = apiWith(kKey, 300);
    // The server accepts the request and never answers, so the 300 ms deadline decides, and the
    // result is a timeout and not a network error.
    const auto e = errorOf(api.statePull(QStringLiteral("g"), kMacA, std::nullopt));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, K::timeout);
    EXPECT_EQ(e->status, 0);

    // Nothing listening at all is a network failure.
    const quint16 port = server.port();
    // The port is read before closing. Using the number just freed gives an address where nothing
    // listens.
    server.close();
    CloudSyncApi closed(std::make_shared<HttpCloudSyncTransport>(QStringLiteral("http://127.0.0.1:%1").arg(port), kKey, &http), &gate);
    const auto n = errorOf(closed.devicesList(QStringLiteral("g"), kMacA));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->kind, K::network);
}

// Runs one post to its end and leaves the outcome in shared state. The parameters are taken by
// value because they must live in the coroutine frame across the suspension; references to the
// caller's temporaries would dangle. The flag is set after success and after a sync error alike,
// so the error has to be looked at separately.
QCoro::Task<void> postCapturing(std::shared_ptr<CloudSyncTransport> transport, QByteArray body,
                                std::shared_ptr<std::optional<CloudSyncApiException>> error, std::shared_ptr<bool> ended)
{
    try {
        co_await transport->post(QStringLiteral("sync-state-push"), body, CloudSyncApi::kReceiveTimeoutMs);
    } catch (const CloudSyncApiException& e) {
        *error = e;
    }
    *ended = true;
}

// Virtual time that notes the bounds started and the ones that fired.
class NotedTimers final : public PlayerTimers {
public:
    // Passes the timer on to the virtual clock with the callback wrapped, so that its length is
    // noted when it goes off. The wrapper keeps a pointer to this object, which must therefore
    // outlive the timers it started.
    std::shared_ptr<PlayerTimer> start(int ms, bool periodic, std::function<void()> fire) override
    {
        started.append(ms);
        return time.start(ms, periodic, [this, ms, fire] {
            // Noted before the callback runs, so the entry is already there when the callback ends
            // the call.
            fired.append(ms);
            fire();
        });
    }
    // Sleeps go to the same clock but are not noted; the two lists hold timers only.
    QCoro::Task<void> sleep(int ms) override { return time.sleep(ms); }

    olvotest::VirtualTime time;
    QList<int> started, fired;
};

TEST(CloudSyncTransport, AnUploadThatStallsFailsAsATimeoutAtTheSendBound)
{
    // A peer that reads nothing, a body far larger than the socket buffers,
    // every bound on a clock that moves only here, and a deadline out of
    // reach: once the upload has begun (the connect bound gone), only the
    // send bound can end the call.
    olvotest::SilentPeer peer;
    ASSERT_TRUE(peer.listenLoopback());
    // Declared before the client that uses it, so it is destroyed after the client.
    NotedTimers timers;
    HttpClient http(nullptr, &timers);
    // The deadline is 36,000,000 ms, or ten hours, which no other bound of this call comes near.
    auto transport = std::make_shared<HttpCloudSyncTransport>(QStringLiteral("http://127.0.0.1:%1").arg(peer.serverPort()),
                                                              kKey, &http, 36'000'000);
    // Test and coroutine share the outcome, so it stays valid whichever of them ends first.
    auto error = std::make_shared<std::optional<CloudSyncApiException>>();
    auto ended = std::make_shared<bool>(false);
    // The task begins to run at once and is kept in a variable while the event loop drives it. The
    // body is 24 MiB, so the socket buffers fill and the upload stalls.
    QCoro::Task<void> call = postCapturing(transport, QByteArray(24 * 1024 * 1024, ' '), error, ended);
    // Virtual time stands still until the send bound has been started. Moving it earlier could let
    // the connect bound fire and end the call for another reason.
    ASSERT_TRUE(olvotest::waitUntil([&] { return timers.started.contains(HttpCloudSyncTransport::kSendTimeoutMs); }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return timers.time.runUntil([&] { return *ended; }); }));
    ASSERT_TRUE(error->has_value());
    EXPECT_EQ((*error)->kind, K::timeout);
    EXPECT_EQ((*error)->status, 0);
    // The list must hold exactly this one entry: neither the connect bound nor the receive bound
    // nor the deadline had a part in the result.
    EXPECT_EQ(timers.fired, QList<int>{HttpCloudSyncTransport::kSendTimeoutMs});
    // A single connection shows that the failed upload was not tried again.
    EXPECT_EQ(peer.connections(), 1);
}

} // namespace
