/*
 * Takes the server and login out of a movie URL, asks a local fixture panel for the film's
 * details, and checks through request counts when the cache answers instead. A manual clock
 * replaces real time, so the life of a remembered failure is tested without waiting.
 */
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/vod_details.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using olvotest::run;

TEST(VodDetails, ParsesMovieUrlsAndCachesLookups)
{
    // A live URL is refused even though the rest of its path has the same layout.
    EXPECT_FALSE(ProviderMovieUrl::parse("http://p.example/live/u/p/1.ts"));
    const auto u = ProviderMovieUrl::parse("http://p.example:8080/movie/me/p%2Fw/42.mkv");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->base, "http://p.example:8080");
    // Path parts are percent-decoded after the split, so "%2F" becomes a slash inside the password
    // and does not start a new part.
    EXPECT_EQ(u->password, "p/w");
    EXPECT_EQ(u->streamId, "42");

    FixtureServer server;
    ASSERT_TRUE(server.listen());
    XtreamPanel panel;
    panel.install(server);
    HttpClient http;
    ManualClock fakeClock;
    Clock::install(&fakeClock);
    VodDetailsService service(&http);
    Channel movie;
    movie.streamUrl = server.baseUrl() + "/movie/demo/demo/50001.mp4";
    auto d = run(service.lookup(movie));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->genre, "Drama");
    EXPECT_EQ(d->year, "1999");
    const int requests = server.requestCount();
    EXPECT_TRUE(run(service.lookup(movie)));
    EXPECT_EQ(server.requestCount(), requests); // cached

    // A failed lookup is remembered for 30 s.
    Channel bad = movie;
    bad.streamUrl = server.baseUrl() + "/movie/demo/wrong/50002.mp4";
    EXPECT_FALSE(run(service.lookup(bad)));
    const int afterFail = server.requestCount();
    fakeClock.advance(29000);
    EXPECT_FALSE(run(service.lookup(bad)));
    EXPECT_EQ(server.requestCount(), afterFail);
    // 29 s and 2 s make 31 s, just past the limit, so exactly one new request goes out.
    fakeClock.advance(2000);
    EXPECT_FALSE(run(service.lookup(bad)));
    EXPECT_EQ(server.requestCount(), afterFail + 1);
    Clock::install(nullptr);
}
