#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/playlist_probe.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using olvotest::run;

TEST(PlaylistProbe, OutcomesForLoginsAndPlaylists)
{
    FixtureServer server;
    ASSERT_TRUE(server.listen());
    XtreamPanel panel;
    panel.install(server);
    server.route("/good.m3u", [](const FixtureRequest& r) {
        EXPECT_EQ(r.header("range"), "bytes=0-4095");
        return FixtureResponse::text("\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,x\nhttp://a.example/1.ts\n");
    });
    server.route("/page.m3u", [](const FixtureRequest&) { return FixtureResponse::text("<html>login</html>"); });
    server.route("/gone.m3u", [](const FixtureRequest&) { return FixtureResponse::code(404); });
    server.route("/broken.m3u", [](const FixtureRequest&) { return FixtureResponse::code(502); });
    HttpClient http;
    PlaylistProbe probe(&http, 2000);

    auto m3u = [&](const QString& path) {
        PlaylistEntry e;
        e.id = "1";
        e.type = PlaylistType::m3u;
        e.url = server.url(path).toString();
        return run(probe.probe(e));
    };
    auto xtream = [&](const QString& pass) {
        PlaylistEntry e;
        e.id = "2";
        e.type = PlaylistType::xtream;
        e.url = server.baseUrl();
        e.username = "demo";
        e.password = pass;
        return run(probe.probe(e));
    };
    EXPECT_EQ(m3u("/good.m3u"), (ProbeResult{ProbeOutcome::ok, false}));
    EXPECT_EQ(m3u("/page.m3u"), (ProbeResult{ProbeOutcome::rejected, true}));
    EXPECT_EQ(m3u("/gone.m3u"), (ProbeResult{ProbeOutcome::rejected, false}));
    EXPECT_EQ(m3u("/broken.m3u"), (ProbeResult{ProbeOutcome::unreachable, false}));
    EXPECT_EQ(xtream("demo"), (ProbeResult{ProbeOutcome::ok, false}));
    EXPECT_EQ(xtream("wrong"), (ProbeResult{ProbeOutcome::rejected, true}));
    panel.config().status = "Expired";
    EXPECT_EQ(xtream("demo"), (ProbeResult{ProbeOutcome::rejected, false}));
    server.close();
    EXPECT_EQ(xtream("demo").outcome, ProbeOutcome::unreachable);
}
