// The display probe: replies parsed into facts or none, the log record,
// the cache (facts stay, no facts ask again) over a host bridge that
// answers what the test sets.
#include "support/fake_host_bridge.h"
#include "support/test_support.h"
#include "utils/display_info.h"

#include <gtest/gtest.h>

using olvotest::run;

TEST(DisplayInfo, ParseAndRecord)
{
    EXPECT_FALSE(DisplayInfo::parse(QVariant(QStringLiteral("x"))));
    // A size of zero counts as missing, so this map holds no more facts than the empty one.
    EXPECT_FALSE(DisplayInfo::parse(QVariantMap{{"modeW", 0}, {"winW", 0}}));
    EXPECT_FALSE(DisplayInfo::parse(QVariantMap{}));
    const auto winOnly = DisplayInfo::parse(QVariantMap{{"modeW", 0}, {"winW", 1280}, {"winH", 820}});
    ASSERT_TRUE(winOnly) << "the window alone is enough";
    // Facts the host did not send are written as zeros with their usual decimals, so the record
    // keeps the same fields.
    EXPECT_EQ(DisplayInfo::record(winOnly), QStringLiteral("{\"ok\":true,\"mode\":\"0x0@0.0\",\"max\":\"0x0\",\"win\":\"1280x820\","
                                                           "\"density\":\"0.00\",\"phys4k\":false}"));
    EXPECT_EQ(DisplayInfo::record(std::nullopt), QStringLiteral("{\"ok\":false}"));
    // Either side is enough: 3840 wide or 2160 high. The last case misses both by one pixel.
    struct Case {
        int w, h;
        bool phys4k;
    } cases[] = {{3840, 1600, true}, {2560, 2160, true}, {3839, 2159, false}};
    for (const Case& c : cases) {
        const auto d = DisplayInfo::parse(QVariantMap{{"modeW", c.w}, {"modeH", c.h}, {"hz", 59.94}, {"density", 2.0}});
        ASSERT_TRUE(d);
        EXPECT_EQ(DisplayInfo::record(d).contains(QStringLiteral("\"phys4k\":true")), c.phys4k) << c.w << "x" << c.h;
        // The closing quote belongs to the search: it proves that 59.94 was cut to one decimal, as
        // "@59.94" would not match.
        EXPECT_TRUE(DisplayInfo::record(d).contains(QStringLiteral("@59.9\""))) << DisplayInfo::record(d).toStdString();
    }
}

TEST(DisplayInfo, ProbeCachesFactsAndAsksAgainWithout)
{
    // The cache is shared by the whole process, so facts from an earlier test could answer here
    // without a call to the host.
    DisplayInfo::resetForTests();
    FakeHostBridge host;
    QStringList logs;
    // This host answers not implemented: {"ok":false}, and the next probe asks again.
    run(DisplayInfo::probeAndLog(&host, [&](const QString& l) { logs << l; }));
    EXPECT_EQ(logs, QStringList{QStringLiteral("{\"ok\":false}")});
    run(DisplayInfo::probe(&host));
    // One call for each probe so far: an answer without facts was not cached.
    EXPECT_EQ(host.calls(QStringLiteral("getDisplayInfo")), 2);

    host.set(QStringLiteral("getDisplayInfo"), HostReply::success(QVariantMap{{"modeW", 3840}, {"modeH", 2160}, {"hz", 60.0},
                                                                                {"winW", 1280}, {"winH", 820}, {"density", 2.0},
                                                                                {"maxModeW", 3840}, {"maxModeH", 2160}}));
    run(DisplayInfo::probeAndLog(&host, [&](const QString& l) { logs << l; }));
    EXPECT_EQ(logs.last(), QStringLiteral("{\"ok\":true,\"mode\":\"3840x2160@60.0\",\"max\":\"3840x2160\",\"win\":\"1280x820\","
                                          "\"density\":\"2.00\",\"phys4k\":true}"));
    run(DisplayInfo::probe(&host));
    // The third call came from the first probe after the host got its facts; the probe just above
    // added none.
    EXPECT_EQ(host.calls(QStringLiteral("getDisplayInfo")), 3) << "facts stay cached for the run";
    // Keeps the made-up 4K display from reaching tests that run later in the same process.
    DisplayInfo::resetForTests();
}
