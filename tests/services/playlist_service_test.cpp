#include "fixture/fixture_server.h"
#include "services/m3u_catalog.h"
#include "services/playlist_service.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;

TEST(PlaylistService, XtreamCredsFor)
{
    auto rec = [](std::optional<QString> url, std::optional<QString> user, std::optional<QString> pass,
                  std::optional<QString> playlist) {
        AuthStatus a;
        a.status = "ok";
        a.xtreamUrl = url;
        a.xtreamUsername = user;
        a.xtreamPassword = pass;
        a.playlistUrl = playlist;
        return a;
    };
    auto creds = PlaylistService::xtreamCredsFor(rec(" http://p.example:8080 ", " u ", " p ", {}));
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds, (XtreamCredentials{"http://p.example:8080", "u", "p"}));
    creds = PlaylistService::xtreamCredsFor(
        rec("http://p.example", "", "p", "http://q.example:81/get.php?username=me&password=a%26b&type=m3u_plus"));
    ASSERT_TRUE(creds);
    EXPECT_EQ(*creds, (XtreamCredentials{"http://q.example:81", "me", "a&b"}));
    // A form-encoded password: "+" is a space.
    creds = PlaylistService::xtreamCredsFor(rec({}, {}, {}, "http://q.example/get.php?username=a&password=ab+cd"));
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->password, QStringLiteral("ab cd"));
    EXPECT_FALSE(PlaylistService::xtreamCredsFor(rec({}, {}, {}, "http://cdn.example/list.m3u")));
    EXPECT_FALSE(PlaylistService::xtreamCredsFor(rec({}, {}, {}, "http://q.example/get.php?username=me")));
    EXPECT_FALSE(PlaylistService::xtreamCredsFor(rec({}, {}, {}, {})));
}

TEST(M3uCatalog, TypesIdsCategoriesAndOrder)
{
    const QByteArray text =
        "#EXTM3U url-tvg=\"http://g.example/guide.xml\"\n"
        "#EXTINF:-1 group-title=\"News\",News One\nhttp://p.example/live/u/p/101.ts\n"
        "#EXTINF:-1,No Group\nhttp://cdn.example/stream/abc.m3u8\n"
        "#EXTINF:-1 group-title=\"Radio Stations\",Jazz FM\nhttp://cdn.example/jazz.mp3\n"
        "#EXTINF:-1 radio=\"true\",Talk\nhttp://cdn.example/talk.aac\n"
        "#EXTINF:-1 group-title=\"Films\",Zulu\nhttp://p.example/movie/u/p/9.mp4\n"
        "#EXTINF:-1 group-title=\"Films\",Alien\nhttp://p.example/movie/u/p/8.mkv\n"
        "#EXTINF:-1 group-title=\"Shows\",Dark S01E01\nhttp://p.example/series/u/p/77.mp4\n"
        "#EXTINF:-1 group-title=\"Radioactive Docs\",Not A Radio\nhttp://cdn.example/docs.m3u8\n";
    const PlaylistData d = m3uToCatalog(parseM3u(text));
    EXPECT_EQ(d.metadata.value("epgUrl").toString(), "http://g.example/guide.xml");
    ASSERT_EQ(d.liveTv.size(), 3);
    EXPECT_EQ(d.liveTv[0].id, "101");
    EXPECT_EQ(d.liveTv[0].type, "live");
    EXPECT_EQ(d.liveTv[1].groupTitle, "Uncategorized");
    EXPECT_EQ(d.liveTv[1].id.size(), 16);
    EXPECT_EQ(d.liveTv[2].name, "Not A Radio");
    ASSERT_EQ(d.radios.size(), 2);
    EXPECT_EQ(d.radios[0].type, "radio");
    ASSERT_EQ(d.movies.size(), 2);
    EXPECT_EQ(d.movies[0].name, "Alien"); // A to Z
    EXPECT_EQ(d.movies[0].id, "8");
    ASSERT_EQ(d.series.size(), 1);
    EXPECT_EQ(d.series[0].type, "series");
    // An address without a provider stream id has its own.
    EXPECT_EQ(m3uAddressId("http://cdn.example/stream/abc.m3u8"), d.liveTv[1].id);
}

class PlaylistFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        service.setHttp(&http);
        service.setWorkDir(dir.path());
        service.setProxy(server.url("/functions/v1/fetch-m3u").toString(), "test-key");
    }
    olvotest::TempDir dir;
    FixtureServer server;
    HttpClient http;
    PlaylistService service;
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1,One\nhttp://p.example/live/u/p/1.ts\n";
};

TEST_F(PlaylistFetchTest, DirectGzipDownload)
{
    server.route("/list.m3u", [&](const FixtureRequest&) {
        auto r = FixtureResponse::text(playlist);
        r.gzip = true;
        return r;
    });
    const M3uFetchResult r = run(service.fetchM3u(server.url("/list.m3u").toString(), "VN:00:11:22:33:44"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.playlist.size(), 1);
    EXPECT_FALSE(r.viaProxy);
    EXPECT_EQ(server.requestCount("/functions/v1/fetch-m3u"), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()); // download removed after parsing
}

TEST_F(PlaylistFetchTest, ProxyAfterFailureOrHtmlPage)
{
    server.route("/blocked.m3u", [](const FixtureRequest&) { return FixtureResponse::text("no", 403); });
    server.route("/html.m3u", [](const FixtureRequest&) { return FixtureResponse::text("<html>error</html>", 200, "text/html"); });
    server.route("POST", "/functions/v1/fetch-m3u", [&](const FixtureRequest& req) {
        EXPECT_EQ(req.header("apikey"), "test-key");
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        EXPECT_EQ(o.value("mac").toString(), "VN:00:11:22:33:44");
        return FixtureResponse::text(playlist);
    });
    for (const char* path : {"/blocked.m3u", "/html.m3u"}) {
        const M3uFetchResult r = run(service.fetchM3u(server.url(path).toString(), "VN:00:11:22:33:44"));
        EXPECT_TRUE(r.ok) << path;
        EXPECT_TRUE(r.viaProxy) << path;
        EXPECT_EQ(r.playlist.size(), 1) << path;
    }
    // Both fail: the direct failure is reported.
    server.route("POST", "/functions/v1/fetch-m3u", [](const FixtureRequest&) { return FixtureResponse::text("x", 500); });
    const M3uFetchResult bad = run(service.fetchM3u(server.url("/blocked.m3u").toString(), "VN:00:11:22:33:44"));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.code, "auth");
    EXPECT_EQ(bad.error, "HTTP 403 for playlist");
    const M3uFetchResult empty = run(service.fetchM3u("  ", "VN"));
    EXPECT_EQ(empty.error, "Playlist input is empty");
}
