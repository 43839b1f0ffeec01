/*
 * Tests the Xtream client, first its text and URL rules without a network, then its requests
 * against a local fixture panel. Tests replace single panel actions to produce failures, odd rows
 * or cut-off answers, and count requests to tell retries and cache hits apart. Preludes supply the
 * category ids that the per-category download needs. Section requests, archive listings and the
 * server clock report failure in different ways: XtreamError, CatchupException and an empty
 * optional.
 */
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/xtream_client.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;

TEST(XtreamRules, ExtractChannelsFrom)
{
    // Anything that is not a JSON array is passed on as an object.
    auto parse = [](const char* json) { return QJsonDocument::fromJson(json).isArray()
                                               ? QJsonValue(QJsonDocument::fromJson(json).array())
                                               : QJsonValue(QJsonDocument::fromJson(json).object()); };
    struct Case {
        const char* json;
        int count;
    };
    // Rows are recognised by their keys: a name key together with an id or URL. "Title_Name"
    // counts as a name but "title" does not. Nested lists are flattened, so one row and two rows
    // give 3.
    const Case cases[] = {
        {R"([{"name":"A","stream_id":1},{"name":"B","stream_id":2}])", 2},
        {R"({"data":[{"name":"A","stream_id":1}]})", 1},
        {R"({"meta":{},"x":[],"data":[{"Title_Name":"A","url":"u"}]})", 1},
        {R"([[{"name":"A","stream_id":1}],[{"name":"B","id":2},{"name":"C","id":3}]])", 3},
        {R"([{"title":"no name key","stream_id":1}])", 0},
        {R"([{"name":"only a name"}])", 0},
        {R"([1,2,3])", 0},
        {R"({})", 0},
        {R"([])", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XtreamClient::_extractChannelsFrom(parse(c.json)).size(), c.count) << c.json;
}

TEST(XtreamRules, TitlesUrlsAndStreamUrls)
{
    // A quality word is removed only when a separator follows it. "TOP-Inception" loses its
    // prefix, while "Topaz" and "HDTV Show" stay whole.
    const std::pair<QString, QString> titles[] = {
        {"  4K - The Matrix ", "The Matrix"}, {"FHD: Dark", "Dark"}, {"uhd -Sherlock", "Sherlock"},
        {"HD-TOP - Inception", "Inception"},  {"TOP-Inception", "Inception"}, {"HDTV Show", "HDTV Show"},
        {"4K 4K - X", "4K 4K - X"},          {"Topaz", "Topaz"},             {"", ""}};
    for (const auto& [in, out] : titles)
        EXPECT_EQ(XtreamClient::_cleanContentTitle(in), out) << in.toStdString();

    // Outer spaces and an upper-case scheme are accepted, but a space inside the URL is not.
    const std::pair<QString, bool> urls[] = {
        {"http://host/live/1.ts", true}, {" HTTPS://host/a.m3u8 ", true}, {"rtmp://host/app", true},
        {"rtsp://cam.example/1", true},  {"http://a.b", false},           {"ftp://host.example/x", false},
        {"http://host/a b", false},      {"", false},                     {"file:///etc/passwd", false}};
    for (const auto& [url, ok] : urls)
        EXPECT_EQ(XtreamClient::isValidStreamUrl(url), ok) << url.toStdString();

    // The slash at the end of the base is not doubled, and a movie without an extension gets
    // "mp4".
    EXPECT_EQ(XtreamClient::buildStreamUrl("http://p.example:8080/", "", "pw", "7", "movie", "me"),
              "http://p.example:8080/movie/me/pw/7.mp4");
    // Episodes are served under the "series" path.
    EXPECT_EQ(XtreamClient::buildStreamUrl("http://p.example", "mkv", "pw", "7", "episode", "me"),
              "http://p.example/series/me/pw/7.mkv");
    // Live streams end in ".ts" whatever extension is passed in.
    EXPECT_EQ(XtreamClient::buildStreamUrl("http://p.example", "m3u8", "pw", "7", "live", "me"),
              "http://p.example/live/me/pw/7.ts");
    // An unknown kind such as "radio" is treated as live.
    EXPECT_EQ(XtreamClient::buildStreamUrl("http://p.example", "mp4", "pw", "7", "radio", "me"),
              "http://p.example/live/me/pw/7.ts");
    // A login with URL syntax in it keeps the URL's shape.
    EXPECT_EQ(XtreamClient::buildStreamUrl("http://p.example", "ts", "a/b?c#d", "7", "live", "u@x"),
              "http://p.example/live/u%40x/a%2Fb%3Fc%23d/7.ts");
}

// Each test has its own server, panel and HTTP client. The XtreamClient objects get a pointer to
// http, so they must not be used after the fixture is gone.
class XtreamClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        panel.install(server);
    }
    // The user name is read from the panel at the time of the call, so a test that changes the
    // login has to do so before asking for a client.
    XtreamClient client(QString pass = "demo")
    {
        XtreamClient c(server.baseUrl(), panel.config().username, pass, &http);
        // Three tries with no delay between them, so tests with retries do not wait.
        c.setRetryPolicy({3, {0}});
        return c;
    }
    FixtureServer server;
    XtreamPanel panel;
    HttpClient http;
};

TEST_F(XtreamClientTest, PreludeMergesCategoriesAndFallsBackToOtherEndpoints)
{
    // Ids may be text or numbers, and rows with a blank id or name are dropped. " 1 " is trimmed
    // to the id "1" again, so its name replaces "Action" while the id keeps its first place in the
    // order.
    panel.overrideAction("get_vod_categories", [](const FixtureRequest&) {
        return FixtureResponse::json(R"([{"category_id":"1","category_name":" Action "},{"category_id":2,"category_name":"Drama"},
            {"category_id":"","category_name":"NoId"},{"category_id":"3","category_name":""},
            {"category_id":" 1 ","category_name":"Action Renamed"}])");
    });
    // The panel now answers only on "api.php". The counts below show that the client tried
    // "player_api.php" as well.
    panel.config().endpoints = {"api.php"};
    XtreamClient c = client();
    const XtreamPrelude p = run(c.fetchSectionPrelude("movies"));
    EXPECT_EQ(p.orderedCategoryIds, QStringList({"1", "2"}));
    EXPECT_EQ(p.categoriesById.value("1"), "Action Renamed");
    EXPECT_EQ(p.categoriesById.value("2"), "Drama");
    EXPECT_EQ(p.accountInfo.value("user_info").toObject().value("status").toString(), "Active");
    EXPECT_GT(server.requestCount("/player_api.php"), 0);
    EXPECT_GT(server.requestCount("/api.php"), 0);
}

TEST_F(XtreamClientTest, AwkwardPasswordsReachThePanelIntact)
{
    // Each password breaks if it is sent unescaped: "&" starts a new parameter, "#" cuts the URL
    // off, "+" can be read as a space, and "%41" decodes to "A".
    for (const QString pass : {"p/ss?w#rd", "a&b=c", "x@y+z", "sp ace", "%41%"}) {
        panel.config().password = pass;
        XtreamClient c = client(pass);
        const XtreamPrelude p = run(c.fetchSectionPrelude("live"));
        // With a damaged password the prelude would fail on the login, so getting all four
        // categories shows that it arrived unchanged.
        EXPECT_EQ(p.orderedCategoryIds.size(), 4) << pass.toStdString();
    }
}

TEST_F(XtreamClientTest, ErrorsAreClassifiedAndRetried)
{
    XtreamClient bad = client("wrong");
    try {
        run(bad.fetchSectionPrelude("live"));
        FAIL() << "expected an error";
    } catch (const XtreamError& e) {
        EXPECT_EQ(e.kind(), XtreamError::Kind::Auth);
        EXPECT_EQ(e.message(), "Invalid Xtream credentials");
    }
    int calls = 0;
    // Two busy answers and then a good one use up exactly the three tries allowed. The result of 2
    // is the size in bytes of the body "[]".
    panel.overrideAction("get_live_streams", [&](const FixtureRequest&) {
        ++calls;
        return calls < 3 ? FixtureResponse::text("busy", 503) : FixtureResponse::json("[]");
    });
    olvotest::TempDir dir;
    XtreamClient c = client();
    EXPECT_EQ(run(c.downloadActionToFile("get_live_streams", dir.file("live.json"))), 2);
    EXPECT_EQ(calls, 3);
    panel.overrideAction("get_live_streams", [&](const FixtureRequest&) { return FixtureResponse::text("no", 500); });
    try {
        run(c.downloadActionToFile("get_live_streams", dir.file("live2.json")));
        FAIL() << "expected an error";
    } catch (const XtreamError& e) {
        EXPECT_EQ(e.message(), "HTTP 500 for get_live_streams");
        // The password "demo" goes out with the request but must not turn up in an error text.
        EXPECT_FALSE(e.message().contains("demo"));
    }
    // A failed download leaves neither the target nor its ".part" file, so a later reader cannot
    // take a cut-off list for a complete one.
    EXPECT_FALSE(QFile::exists(dir.file("live2.json")));
    EXPECT_FALSE(QFile::exists(dir.file("live2.json.part")));
}

TEST_F(XtreamClientTest, DownloadsWithProgressAndPerCategoryFallback)
{
    olvotest::TempDir dir;
    panel.config().movieCount = 30;
    XtreamClient c = client();
    qint64 lastReceived = 0, lastTotal = 0;
    const qint64 bytes = run(c.downloadActionToFile("get_vod_streams", dir.file("m.json"), [&](qint64 r, qint64 t) {
        lastReceived = r;
        lastTotal = t;
    }));
    EXPECT_EQ(bytes, QFile(dir.file("m.json")).size());
    // The last progress report has to show the full size, both as received and as total.
    EXPECT_EQ(lastReceived, bytes);
    EXPECT_EQ(lastTotal, bytes);
    EXPECT_FALSE(run(XtreamClient::isEmptyWholeBody(dir.file("m.json"))));

    // Whole-list requests now give an empty list although each category still has rows. This is
    // the case in which the per-category download is needed.
    panel.config().emptyWholeLists = true;
    run(c.downloadActionToFile("get_vod_streams", dir.file("e.json")));
    EXPECT_TRUE(run(XtreamClient::isEmptyWholeBody(dir.file("e.json"))));
    const XtreamPrelude p = run(c.fetchSectionPrelude("movies"));
    const XtreamPerCategoryResult r =
        run(c.downloadSectionPerCategory("get_vod_streams", dir.file("e.json"), p.orderedCategoryIds, "movies"));
    // Rows from all four categories end up in one file, which must still parse as a single JSON
    // array of 30.
    EXPECT_EQ(r.rows, 30);
    EXPECT_EQ(r.categories, 4);
    EXPECT_FALSE(r.partial);
    QFile f(dir.file("e.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).array().size(), 30);

    // One category failing for good leaves a partial list.
    panel.overrideAction("get_vod_streams", [](const FixtureRequest& req) {
        // Only category "m2" fails. The others take their rows from a default Config and not from
        // this panel's settings, so just the partial flag and the count of 3 out of 4 are checked.
        if (req.queryItem("category_id") == "m2")
            return FixtureResponse::text("gone", 500);
        return FixtureResponse::json(XtreamPanel::vodStreamsJson(XtreamPanel::Config{}, req.queryItem("category_id")));
    });
    const XtreamPerCategoryResult partial =
        run(c.downloadSectionPerCategory("get_vod_streams", dir.file("p.json"), p.orderedCategoryIds, "movies"));
    EXPECT_TRUE(partial.partial);
    EXPECT_EQ(partial.categories, 3);
}

TEST_F(XtreamClientTest, SeriesInfoIsCached)
{
    // The series cache is static and outlives each client, so entries from earlier tests are
    // cleared first.
    XtreamClient::clearSeriesInfoCache();
    auto info = run(XtreamClient::getSeriesInfo(server.baseUrl(), "demo", "demo", "70001", &http));
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->contains("episodes"));
    const int before = server.requestCount();
    run(XtreamClient::getSeriesInfo(server.baseUrl(), "demo", "demo", "70001", &http));
    EXPECT_EQ(server.requestCount(), before);
    // The new series id keeps the cached answer out of play. A refused login comes back here as an
    // empty result, not as an exception.
    EXPECT_FALSE(run(XtreamClient::getSeriesInfo(server.baseUrl(), "demo", "bad", "70002", &http)).has_value());
}

TEST_F(XtreamClientTest, CategoryListsAreCachedUntilInvalidated)
{
    XtreamClient c = client();
    // Counts only requests for the category list, so other requests made by the prelude do not
    // affect the number.
    auto categoryRequests = [&] {
        int n = 0;
        for (const FixtureRequest& r : server.requests())
            if (r.queryItem("action") == "get_series_categories")
                ++n;
        return n;
    };
    run(c.fetchSectionPrelude("series"));
    run(c.fetchSectionPrelude("series"));
    EXPECT_EQ(categoryRequests(), 1);
    // Invalidating makes the next prelude ask again, which takes the count from 1 to 2.
    c.invalidateSectionCache("series");
    const XtreamPrelude p = run(c.fetchSectionPrelude("series"));
    EXPECT_EQ(categoryRequests(), 2);
    EXPECT_EQ(p.orderedCategoryIds.size(), 4);
    // Another login on the same server has its own entries.
    panel.config().username = "other";
    XtreamClient other = client();
    run(other.fetchSectionPrelude("series"));
    EXPECT_EQ(categoryRequests(), 3);
}

namespace {

// Runs a listing request that is expected to fail and returns the kind of error. If it succeeds,
// ADD_FAILURE marks the test as failed and the returned value only completes the function; FAIL
// would not compile here because it returns without a value.
CatchupErrorKind listingFailure(XtreamClient& c, const QString& streamId, CancelToken token = {})
{
    try {
        run(c.fetchChannelListings(streamId, token, 3, QDateTime::currentSecsSinceEpoch()));
    } catch (const CatchupException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "expected a catch-up error";
    return CatchupErrorKind::network;
}

} // namespace

TEST_F(XtreamClientTest, ArchiveListingsAreFetchedDecodedAndClassified)
{
    XtreamClient c = client();
    // Starts below zero, so the later check shows that the parse callback really ran.
    int parseMs = -1;
    // One fixed time is used for the requests and the replaced answers, so both cover the same
    // days.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QList<CatchupProgramme> got =
        run(c.fetchChannelListings("17", CancelToken(), 3, now, [&](int ms) { parseMs = ms; }));
    ASSERT_GT(got.size(), 3 * 24);
    EXPECT_GE(parseMs, 0);
    EXPECT_TRUE(got.first().title.startsWith("Stream 17 programme ")) << got.first().title.toStdString();
    EXPECT_TRUE(got.first().description->startsWith("About programme "));
    EXPECT_EQ(offsetFromListing(got), 3600);
    const FixtureRequest sent = server.requests().last();
    EXPECT_EQ(sent.queryItem("action"), "get_simple_data_table");
    EXPECT_EQ(sent.queryItem("stream_id"), "17");

    // A large answer is parsed in a worker with the same result.
    panel.overrideAction("get_simple_data_table", [now](const FixtureRequest& r) {
        return FixtureResponse::json(XtreamPanel::archiveListingJson(r.queryItem("stream_id"), now, 30));
    });
    // The panel lists 24 programmes a day, so 30 days give 27 * 24 more than the 3 days fetched
    // above.
    EXPECT_EQ(run(c.fetchChannelListings("18", CancelToken(), 30, now)).size(), got.size() + 27 * 24);

    // Only plain digits are accepted as a stream id; other text is reported as a bad body.
    for (const char* bad : {"", "12a", "../1", "1 2"})
        EXPECT_EQ(listingFailure(c, bad), CatchupErrorKind::badBody) << bad;

    struct StatusCase {
        int status;
        CatchupErrorKind kind;
        int requests; // 2 when the failure is tried again
    };
    // Refused logins and a missing page are final, while 429 and the 5xx codes get one more try.
    // Listings do not follow the client's retry policy, which would allow three.
    const StatusCase statuses[] = {
        {401, CatchupErrorKind::auth, 1},   {403, CatchupErrorKind::auth, 1},   {404, CatchupErrorKind::server, 1},
        {429, CatchupErrorKind::server, 2}, {500, CatchupErrorKind::server, 2}, {503, CatchupErrorKind::server, 2},
    };
    for (const StatusCase& s : statuses) {
        int calls = 0;
        panel.overrideAction("get_simple_data_table", [&](const FixtureRequest&) {
            ++calls;
            return FixtureResponse::text("no", s.status);
        });
        EXPECT_EQ(listingFailure(c, "5"), s.kind) << s.status;
        EXPECT_EQ(calls, s.requests) << s.status;
    }

    // A failure then a good answer: the second try carries the day.
    int calls = 0;
    panel.overrideAction("get_simple_data_table", [&](const FixtureRequest& r) {
        return ++calls == 1 ? FixtureResponse::text("busy", 502)
                            : FixtureResponse::json(XtreamPanel::archiveListingJson(r.queryItem("stream_id"), now));
    });
    EXPECT_EQ(run(c.fetchChannelListings("5", CancelToken(), 3, now)).size(), got.size());

    // "42" parses as a JSON value but is neither an object nor a list, so it is refused like the
    // HTML page.
    const std::pair<QByteArray, CatchupErrorKind> bodies[] = {
        {"<html>maintenance</html>", CatchupErrorKind::badBody},
        {"42", CatchupErrorKind::badBody},
        {QByteArray(3'000'001, ' '), CatchupErrorKind::badBody},
    };
    for (const auto& [body, kind] : bodies) {
        // The body is captured under a new name because C++17 lambdas cannot capture a structured
        // binding directly.
        panel.overrideAction("get_simple_data_table", [b = body](const FixtureRequest&) { return FixtureResponse::json(b); });
        EXPECT_EQ(listingFailure(c, "5"), kind) << body.left(30).toStdString();
    }
    // An object without listings means an empty archive, not an error.
    panel.overrideAction("get_simple_data_table", [](const FixtureRequest&) { return FixtureResponse::json(R"({"user_info":{}})"); });
    EXPECT_TRUE(run(c.fetchChannelListings("5", CancelToken(), 3, now)).isEmpty());

    // A cancelled token fails as a network error without a request.
    CancelToken cancelled;
    cancelled.cancel();
    // Clears the earlier requests, so a count of zero proves that nothing was sent.
    server.clearRequests();
    EXPECT_EQ(listingFailure(c, "5", cancelled), CatchupErrorKind::network);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(XtreamClientTest, ArchiveListingTimeoutsAreTriedOnce)
{
    XtreamClient c = client();
    int calls = 0;
    panel.overrideAction("get_simple_data_table", [&](const FixtureRequest&) {
        ++calls;
        FixtureResponse r = FixtureResponse::json("{\"epg_listings\":[");
        r.stallAfterBytes = 4; // the body never completes
        return r;
    });
    // Short limits keep the stalled answers from holding up the test.
    c.setListingTimeouts(2000, 300);
    EXPECT_EQ(listingFailure(c, "9"), CatchupErrorKind::timeout);
    // The first request and one repeat.
    EXPECT_EQ(calls, 2);
}

TEST_F(XtreamClientTest, ServerClockFromTheAccountAnswer)
{
    XtreamClient c = client();
    const std::optional<ServerClock> clock = run(c.fetchServerClock());
    ASSERT_TRUE(clock);
    // Five seconds of slack allow for the time between the panel's answer and this check.
    EXPECT_NEAR(double(clock->timestampNowSec), double(QDateTime::currentSecsSinceEpoch()), 5.0);
    EXPECT_EQ(clock->zone, QString("UTC"));
    EXPECT_EQ(offsetFromServerClock(clock), 0);

    // Each answer must give no clock at all. The first carries a usable clock, so only its status
    // 500 rules it out; another lacks "time_now", without which no offset can be worked out.
    const std::pair<int, QByteArray> failures[] = {
        {500, R"({"server_info":{"timestamp_now":1,"time_now":"2023-01-01 00:00"}})"},
        {200, ""},
        {200, "[]"},
        {200, R"({"server_info":{"timestamp_now":1}})"},
        {200, QByteArray(200'001, ' ')},
        // A good clock padded past 200,000 characters.
        {200, QByteArray(R"({"server_info":{"timestamp_now":1,"time_now":"2023-01-01 00:00"}})").leftJustified(200'001, ' ')},
    };
    for (const auto& [status, body] : failures) {
        panel.overrideAction("get_account_info", [s = status, b = body](const FixtureRequest&) {
            return FixtureResponse::json(b, s);
        });
        EXPECT_EQ(run(c.fetchServerClock()), std::nullopt) << status << body.left(40).toStdString();
    }
    panel.overrideAction("get_account_info", [](const FixtureRequest&) {
        // Padded to exactly 200,000 characters, the longest answer still read. "02:00:01" is 7201
        // seconds into the day and the timestamp is 1, so the offset is 7201 - 1 = 7200.
        return FixtureResponse::json(
            QByteArray(R"({"server_info":{"timestamp_now":1,"time_now":"1970-01-01 02:00:01"}})").leftJustified(200'000, ' '));
    });
    EXPECT_EQ(offsetFromServerClock(run(c.fetchServerClock())), 7200) << "200,000 characters are still read";
}

TEST_F(XtreamClientTest, ArchiveListingTransportFailuresAreTriedOnce)
{
    XtreamClient c = client();
    int calls = 0;
    panel.overrideAction("get_simple_data_table", [&](const FixtureRequest&) {
        ++calls;
        FixtureResponse r = FixtureResponse::json("{\"epg_listings\":[]}");
        // The JSON itself is complete and would parse as an empty listing. The missing bytes alone
        // must turn the answer into a network error, or a broken connection would look like an
        // empty archive.
        r.lieContentLength = 4000; // the connection closes short of the announced body
        r.closeAfter = true;
        return r;
    });
    EXPECT_EQ(listingFailure(c, "9"), CatchupErrorKind::network);
    // One request and one repeat, as with the timeouts.
    EXPECT_EQ(calls, 2);
}
