#include "services/stream_host_prewarm.h"
#include "utils/clock.h"

#include "support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {
class StreamHostPrewarmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        StreamHostPrewarm::setResolver([this](QString host, int timeoutMs) -> QCoro::Task<bool> {
            lookups << host;
            EXPECT_EQ(timeoutMs, 2000);
            co_return !failing.contains(host);
        });
        StreamHostPrewarm::reset();
    }
    void TearDown() override
    {
        StreamHostPrewarm::setResolver({});
        StreamHostPrewarm::reset();
        Clock::install(nullptr);
    }
    ManualClock clock;
    QStringList lookups;
    QStringList failing;
};

TEST_F(StreamHostPrewarmTest, LooksUpOnlyWebHostNames)
{
    const char* none[] = {"rtmp://cdn.example/live", "udp://239.0.0.1:1234", "http://10.0.0.1/a.ts", "http://[::1]/a.ts",
                          "http://-bad.example/", "http://bad.example./", "http://_x.example/", "not a url", ""};
    for (const char* u : none)
        StreamHostPrewarm::prewarm(u);
    // A lookup starts within `prewarm`: none has started for these.
    EXPECT_TRUE(lookups.isEmpty()) << lookups.join(',').toStdString();

    // The web host's lookup comes after any the others might have made.
    StreamHostPrewarm::prewarm("  HTTPS://My_Cdn.Example:8443/live/u/p/1.ts?x=1 ");
    ASSERT_TRUE(waitUntil([&] { return !lookups.isEmpty(); }));
    EXPECT_EQ(lookups, QStringList{"my_cdn.example"});
    EXPECT_TRUE(StreamHostPrewarm::isValidHostName("a"));
    EXPECT_FALSE(StreamHostPrewarm::isValidHostName("a-"));
}

TEST_F(StreamHostPrewarmTest, OneLookupPerHostEvery120SecondsAndRetryAfterFailure)
{
    // The fake resolver answers at once: each lookup has started and ended
    // when `prewarm` returns, so the counts below are final where they are
    // read, and a retry that came too soon would show in them.
    StreamHostPrewarm::prewarm("http://cdn.example/a.ts");
    StreamHostPrewarm::prewarm("http://cdn.example/b.m3u8");
    EXPECT_EQ(lookups.size(), 1);
    clock.advance(121000);
    StreamHostPrewarm::prewarm("http://cdn.example/c.ts");
    EXPECT_EQ(lookups.size(), 2);

    failing << "down.example";
    StreamHostPrewarm::prewarm("http://down.example/");
    clock.advance(9999);
    StreamHostPrewarm::prewarm("http://down.example/");
    EXPECT_EQ(lookups.count("down.example"), 1);
    clock.advance(1);
    StreamHostPrewarm::prewarm("http://down.example/");
    EXPECT_EQ(lookups.count("down.example"), 2);
}

TEST_F(StreamHostPrewarmTest, The33rdHostEmptiesTheMap)
{
    for (int i = 0; i < 32; ++i)
        StreamHostPrewarm::prewarm(QString("http://h%1.example/").arg(i));
    EXPECT_EQ(StreamHostPrewarm::trackedHosts(), 32);
    StreamHostPrewarm::prewarm("http://h32.example/");
    EXPECT_EQ(StreamHostPrewarm::trackedHosts(), 1);
    StreamHostPrewarm::prewarm("http://h0.example/");
    EXPECT_EQ(lookups.count("h0.example"), 2);
}

TEST_F(StreamHostPrewarmTest, PlaylistHostAfterStartupOnce)
{
    // Each ask for the playlist's host comes two minutes after the last, so
    // a second scheduled prewarm would look the host up again.
    StreamHostPrewarm::setPlaylistUrlProvider([this] {
        clock.advance(121000);
        return std::optional<QString>("Panel.Example");
    });
    StreamHostPrewarm::scheduleAfterStartup();
    StreamHostPrewarm::scheduleAfterStartup();
    // A timer of the same length started after both calls fires after any
    // timer they started.
    QObject context;
    bool later = false;
    QTimer::singleShot(4000, &context, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return !lookups.isEmpty(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return later; }, 30000));
    EXPECT_EQ(lookups, QStringList{"panel.example"});
    StreamHostPrewarm::setPlaylistUrlProvider({});
}

TEST(LiveHttpIdentityTest, RefererNamesTheStreamsOwnServer)
{
    EXPECT_EQ(LiveHttpIdentity::headersFor("http://cdn.example:8080/live/u/p/1.ts?token=x"),
              (QMap<QString, QString>{{"Referer", "http://cdn.example/"}, {"Connection", "keep-alive"}}));
    EXPECT_EQ(LiveHttpIdentity::headersFor("no url at all"), (QMap<QString, QString>{{"Connection", "keep-alive"}}));
}
} // namespace
