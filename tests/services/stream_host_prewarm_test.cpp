#include "services/stream_host_prewarm.h"
#include "utils/clock.h"

#include "support/test_support.h"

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
    spin(10);
    EXPECT_TRUE(lookups.isEmpty()) << lookups.join(',').toStdString();

    StreamHostPrewarm::prewarm("  HTTPS://My_Cdn.Example:8443/live/u/p/1.ts?x=1 ");
    spin(10);
    EXPECT_EQ(lookups, QStringList{"my_cdn.example"});
    EXPECT_TRUE(StreamHostPrewarm::isValidHostName("a"));
    EXPECT_FALSE(StreamHostPrewarm::isValidHostName("a-"));
}

TEST_F(StreamHostPrewarmTest, OneLookupPerHostEvery120SecondsAndRetryAfterFailure)
{
    StreamHostPrewarm::prewarm("http://cdn.example/a.ts");
    StreamHostPrewarm::prewarm("http://cdn.example/b.m3u8");
    spin(10);
    EXPECT_EQ(lookups.size(), 1);
    clock.advance(121000);
    StreamHostPrewarm::prewarm("http://cdn.example/c.ts");
    spin(10);
    EXPECT_EQ(lookups.size(), 2);

    failing << "down.example";
    StreamHostPrewarm::prewarm("http://down.example/");
    spin(10);
    clock.advance(9999);
    StreamHostPrewarm::prewarm("http://down.example/");
    spin(10);
    EXPECT_EQ(lookups.count("down.example"), 1);
    clock.advance(1);
    StreamHostPrewarm::prewarm("http://down.example/");
    spin(10);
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
    spin(10);
    EXPECT_EQ(lookups.count("h0.example"), 2);
}

TEST_F(StreamHostPrewarmTest, PlaylistHostAfterStartupOnce)
{
    StreamHostPrewarm::setPlaylistUrlProvider([] { return std::optional<QString>("Panel.Example"); });
    StreamHostPrewarm::scheduleAfterStartup();
    StreamHostPrewarm::scheduleAfterStartup();
    ASSERT_TRUE(waitUntil([&] { return !lookups.isEmpty(); }, 30000));
    spin(50);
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
