#include "media3/media3_preview.h"

#include <gtest/gtest.h>

namespace {

Media3PreviewInputs permitting()
{
    Media3PreviewInputs in;
    in.appActive = true;
    in.blocked = false;
    in.fullscreen = false;
    in.isLive = true;
    in.lockedDown = true;
    in.type = QStringLiteral("live");
    in.uhd = false;
    in.urlValid = true;
    return in;
}

TEST(Media3PreviewPolicyTest, FirstRefusingRuleAnswers)
{
    using V = Media3PreviewVerdict;
    struct Case {
        const char* what;
        std::function<void(Media3PreviewInputs&)> change;
        V expected;
    };
    const Case cases[] = {
        {"every input permits", [](Media3PreviewInputs&) {}, V::allow},
        {"radio", [](Media3PreviewInputs& i) { i.type = "radio"; }, V::radio},
        {"radio, not locked down", [](Media3PreviewInputs& i) { i.type = "radio"; i.lockedDown = false; }, V::notLockedDown},
        {"not the live section", [](Media3PreviewInputs& i) { i.isLive = false; i.blocked = true; }, V::notLive},
        {"blocked with a bad URL", [](Media3PreviewInputs& i) { i.blocked = true; i.urlValid = false; }, V::blocked},
        {"bad URL of a UHD channel", [](Media3PreviewInputs& i) { i.urlValid = false; i.uhd = true; }, V::badUrl},
        {"UHD while paused", [](Media3PreviewInputs& i) { i.uhd = true; i.appActive = false; }, V::uhd},
        {"paused at full screen", [](Media3PreviewInputs& i) { i.appActive = false; i.fullscreen = true; }, V::paused},
        {"full screen", [](Media3PreviewInputs& i) { i.fullscreen = true; }, V::fullscreen},
    };
    for (const Case& c : cases) {
        Media3PreviewInputs in = permitting();
        c.change(in);
        EXPECT_EQ(Media3PreviewPolicy::decide(in), c.expected) << c.what;
    }
    EXPECT_EQ(media3PreviewVerdictText(V::notLockedDown), "Media3PreviewVerdict.notLockedDown");
    EXPECT_EQ(media3PreviewVerdictText(V::allow), "Media3PreviewVerdict.allow");
}

TEST(Media3PreviewFocusDriverTest, OnlyAnAllowedFocusWaitsAndCancelForgetsIt)
{
    Media3PreviewFocusDriver driver([](const Channel& c) {
        return c.type == "radio" ? Media3PreviewVerdict::radio : Media3PreviewVerdict::allow;
    });
    Channel news;
    news.name = "News";
    news.type = "live";
    Channel radio;
    radio.name = "Jazz";
    radio.type = "radio";

    EXPECT_EQ(driver.focusChanged(news), Media3PreviewVerdict::allow);
    ASSERT_TRUE(driver.pending());
    EXPECT_EQ(driver.pending()->name, "News");
    // A later focus replaces the earlier target, also when it is refused.
    EXPECT_EQ(driver.focusChanged(radio), Media3PreviewVerdict::radio);
    EXPECT_FALSE(driver.pending());

    driver.focusChanged(news);
    driver.cancel();
    EXPECT_FALSE(driver.takePending());

    driver.focusChanged(news);
    EXPECT_EQ(driver.takePending()->name, "News");
    EXPECT_FALSE(driver.takePending()); // taken once
    EXPECT_FALSE(driver.focusChanged(std::nullopt) == Media3PreviewVerdict::allow);
}

} // namespace
