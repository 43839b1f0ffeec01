/*
 * Checks how a device is rated and which player rules apply to it. The first tests call the static
 * rules of DevicePerformance with plain values: the tier, then the calm interface, bitrate and
 * video height that build on it. The init tests run against a fake host bridge that answers, stays
 * silent or sends something malformed. The DeviceProfiles tests parse rule files, match them
 * against device facts and refresh them from a loopback server, with prefs as the cache from which
 * a later instance starts.
 */
#include "fixture/device_web_fixture.h"
#include "fixture/fixture_server.h"
#include "services/device_performance.h"
#include "services/device_profiles.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "support/fake_host_bridge.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using olvotest::run;

namespace {
// Sets only the two facts that matter for the tier. A memory of 0 stands for unknown, not for very
// little.
DeviceProfileFacts tvWith(int memMb)
{
    DeviceProfileFacts f;
    f.isTv = true;
    f.totalMemMb = memMb;
    return f;
}

// Runs the event loop until a call queued now has run: whatever was queued
// before it has run too.
void runQueued()
{
    // Receiver of the queued call. If the wait fails, destroying it drops the pending call, so the
    // lambda cannot write to a variable that is gone.
    QObject context;
    bool ran = false;
    QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(olvotest::waitUntil([&] { return ran; }));
}
}

TEST(DevicePerformanceRules, TierFromProfileOrScreen)
{
    struct Case {
        const char* label;
        std::optional<DeviceProfileFacts> profile;
        ScreenFacts screen;
        DeviceTier expected;
    };
    const ScreenFacts hd{1920.0 * 1080, 1.0};
    // Memory counts only on a TV and only when known, and below 3072 MB it settles the tier.
    // Otherwise the screen decides: 1920 x 1080 is 2,073,600 pixels and mid, while 1024 x 768 is
    // 786,432, below the 800,000 mark, and low unless the pixel ratio lifts it. A high ratio is
    // enough by itself: 700,000 pixels at 3.2 are high.
    const QList<Case> cases = {
        {"TV with 2 GB is low", tvWith(2048), hd, DeviceTier::low},
        {"TV with 3071 MB is low", tvWith(3071), hd, DeviceTier::low},
        {"TV with 3072 MB uses the screen", tvWith(3072), hd, DeviceTier::mid},
        {"TV with unknown memory uses the screen", tvWith(0), hd, DeviceTier::mid},
        {"non-TV with little memory uses the screen", [] { auto f = tvWith(1024); f.isTv = false; return f; }(), hd, DeviceTier::mid},
        {"no profile, 4K screen", std::nullopt, {3840.0 * 2160, 1.0}, DeviceTier::high},
        {"6,000,000 px exactly is high", std::nullopt, {6'000'000, 1.0}, DeviceTier::high},
        {"pixel ratio 3.2 is high", std::nullopt, {1000.0 * 700, 3.2}, DeviceTier::high},
        {"small screen, ratio 1 is low", std::nullopt, {1024.0 * 768, 1.0}, DeviceTier::low},
        {"small screen, ratio 1.8 is mid", std::nullopt, {1024.0 * 768, 1.8}, DeviceTier::mid},
        {"800,000 px exactly is mid", std::nullopt, {800'000, 1.0}, DeviceTier::mid},
        {"unknown screen is mid", std::nullopt, {0, 1.0}, DeviceTier::mid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DevicePerformance::computeTier(c.profile, c.screen), c.expected) << c.label;
}

TEST(DevicePerformanceRules, CalmBitrateAndHeightTables)
{
    // Any one of three reasons is enough: the low tier, the flag, or the "copy" renderer.
    EXPECT_TRUE(DevicePerformance::computeCalm(DeviceTier::low, false, ""));
    EXPECT_TRUE(DevicePerformance::computeCalm(DeviceTier::high, true, ""));
    EXPECT_TRUE(DevicePerformance::computeCalm(DeviceTier::mid, false, "copy"));
    EXPECT_FALSE(DevicePerformance::computeCalm(DeviceTier::mid, false, "gpu"));
    EXPECT_FALSE(DevicePerformance::computeCalm(DeviceTier::high, false, ""));

    struct B {
        QString quality;
        DeviceTier tier;
        // Three states: only a definite false limits the bitrate, while an unknown capability is
        // treated like true.
        std::optional<bool> hevc4k;
        QString expected;
    };
    // A fixed quality ignores both the tier and the decoder. "auto" gives "max" unless 4K HEVC is
    // known to be absent; then the low tier gets "min" and the others 8000000. An empty or
    // differently cased value behaves like "auto": "HIGH" on mid yields 8000000, not "max".
    const QList<B> bitrates = {
        {"high", DeviceTier::low, false, "max"},
        {"medium", DeviceTier::high, std::nullopt, "8000000"},
        {"low", DeviceTier::high, true, "min"},
        {"auto", DeviceTier::low, std::nullopt, "max"},
        {"auto", DeviceTier::low, true, "max"},
        {"auto", DeviceTier::low, false, "min"},
        {"auto", DeviceTier::mid, false, "8000000"},
        {"auto", DeviceTier::high, false, "8000000"},
        {"", DeviceTier::mid, std::nullopt, "max"},
        {"HIGH", DeviceTier::mid, false, "8000000"},
    };
    for (const B& b : bitrates)
        EXPECT_EQ(DevicePerformance::bitrateFor(b.quality, b.tier, b.hevc4k), b.expected) << qPrintable(b.quality);

    EXPECT_EQ(DevicePerformance::maxVideoHeightFor(DeviceTier::low), 720);
    EXPECT_EQ(DevicePerformance::maxVideoHeightFor(DeviceTier::mid), 1080);
    EXPECT_EQ(DevicePerformance::maxVideoHeightFor(DeviceTier::high), 2160);
}

TEST(DevicePerformanceRules, ProfileMembersOfTheWrongTypeAreUnknown)
{
    // Values are not converted between types: "yes" and 1 are no booleans and 5 is no model name.
    // A wrong type reads as unknown, empty or false, depending on the member, and the rest of the
    // map is still used.
    const DeviceProfileFacts f = DeviceProfileFacts::fromMap({
        {"totalMemMb", QVariant(16384LL)}, {"isTv", "yes"}, {"manufacturer", "Apple"}, {"model", QVariant(5)},
        {"sdk", 14}, {"fp", "bad fp with spaces"}, {"hwHevc", true}, {"hwAvc", 1}, {"iosSimulator", true},
        {"emuTells", QVariantList{" qemu ", "", 3, "qemu", "goldfish"}},
    });
    EXPECT_EQ(f.totalMemMb, 16384);
    EXPECT_FALSE(f.isTv);
    EXPECT_EQ(f.manufacturer, "Apple");
    EXPECT_EQ(f.model, "");
    EXPECT_EQ(f.sdk, 14);
    // Text of the right type can be refused too, here for its blanks.
    EXPECT_EQ(f.fp, "");
    EXPECT_EQ(f.hwHevc, true);
    EXPECT_EQ(f.hwHevc4k, std::nullopt);
    EXPECT_EQ(f.hwAvc, std::nullopt);
    EXPECT_TRUE(f.emulator);
    // Entries are trimmed first, then blanks, non-text values and repeats are dropped, so " qemu "
    // and "qemu" leave one entry.
    EXPECT_EQ(f.emuTells, QStringList({"qemu", "goldfish"}));
}

class DevicePerformanceInit : public ::testing::Test {
protected:
    olvotest::TempDir dir;
    // The file path comes from dir, so dir has to be declared first.
    Prefs prefs{dir.file("prefs.json")};
    FakeHostBridge host;
    DevicePerformance::ScreenProvider hd = [] { return ScreenFacts{1920.0 * 1080, 1.0}; };
};

TEST_F(DevicePerformanceInit, ReadsTheProfileOnce)
{
    host.set("getDeviceProfile", HostReply::success(QVariantMap{
        {"totalMemMb", 2048}, {"isTv", true}, {"isTablet", false}, {"manufacturer", "Sample"}, {"model", "Box 1"},
        {"osRelease", "14.5"}, {"sdk", 30}, {"fp", "sample/box1:30"}, {"hwHevc4k", false}}));
    // Any renderer but "copy", so that the calm interface below can only come from the low tier.
    prefs.setString("video_renderer_pref", "gpu");
    DevicePerformance perf(&prefs, &host, hd);
    EXPECT_FALSE(perf.isTv()); // false until init
    EXPECT_EQ(perf.tier(), DeviceTier::mid); // a read before init does not fix the tier
    run(perf.init());
    // The second call must find the first result and not ask the host again.
    run(perf.init());
    EXPECT_EQ(host.calls("getDeviceProfile"), 1);
    EXPECT_TRUE(perf.isTv());
    EXPECT_EQ(perf.tier(), DeviceTier::low);
    EXPECT_TRUE(perf.calmUi());
    EXPECT_FALSE(perf.enableAnimations());
    // The fingerprint and the sdk number, joined by "|".
    EXPECT_EQ(perf.deviceKey(), QString("sample/box1:30|30"));
    // Follows from the low tier together with hwHevc4k being false.
    EXPECT_EQ(perf.hlsBitrateForQuality("auto"), "min");
    EXPECT_EQ(perf.maxVideoHeight(), 720);
}

TEST_F(DevicePerformanceInit, ASilentHostIsBoundedAndItsLateAnswerIgnored)
{
    // The answer is held until after the bound has fired.
    host.set("getDeviceProfile", HostReply::success(QVariantMap{{"isTv", true}, {"totalMemMb", 1024}}), -1);
    prefs.setString("video_renderer_pref", "copy");
    DevicePerformance perf(&prefs, &host, hd);
    QElapsedTimer t;
    t.start();
    run(perf.init());
    // Measured in real time, and set a little below the bound so that a timer firing slightly
    // early does not fail the test.
    EXPECT_GE(t.elapsed(), 1800); // timers never fire much early
    EXPECT_FALSE(perf.isTv());
    // Without a profile the 1920 x 1080 screen decides. The held answer, a TV with 1024 MB, would
    // have made it low.
    EXPECT_EQ(perf.tier(), DeviceTier::mid);
    EXPECT_TRUE(perf.calmUi()); // the "copy" renderer
    EXPECT_EQ(perf.deviceKey(), std::nullopt);
    EXPECT_EQ(perf.maxVideoHeight(), 1080);
    EXPECT_EQ(host.releaseHeld("getDeviceProfile"), 1); // the late answer changes nothing
    // Lets a queued delivery of the late answer happen first; otherwise the next check could pass
    // merely because nothing had arrived yet.
    runQueued();
    EXPECT_FALSE(perf.isTv());

    // A malformed answer counts as none too.
    FakeHostBridge odd;
    // The call itself succeeds; only the type of its value is wrong.
    odd.set("getDeviceProfile", HostReply::success(QVariant("not a map")));
    DevicePerformance p2(&prefs, &odd, hd);
    run(p2.init());
    EXPECT_FALSE(p2.profile().has_value());
    EXPECT_EQ(p2.tier(), DeviceTier::mid);
}

// ------------------------------------------------------------ device profiles

class DeviceProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // The facts are copied into the lambda, so the caller's variable may change or go away. The
    // object is built directly in the caller's variable, since a QObject can be neither copied nor
    // moved.
    DeviceProfiles make(std::optional<DeviceProfileFacts> facts)
    {
        return DeviceProfiles(&prefs, &http, [facts] { return facts; });
    }
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    HttpClient http;
    FixtureServer server;
};

TEST_F(DeviceProfilesTest, MatchesTheFirstRuleForThisDevice)
{
    const auto rules = DeviceProfiles::parse(devicefixture::sampleProfiles());
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 2);
    DeviceProfileFacts box;
    // Written in another case than the rule, to show that the comparison ignores case.
    box.manufacturer = "SAMPLE";
    box.model = "box 1";
    DeviceProfileFacts fp;
    fp.fp = "sample/box2:11";
    DeviceProfileFacts other;
    // The manufacturer fits the first rule but the model does not: one fitting member is not
    // enough.
    other.manufacturer = "Sample";
    other.model = "Box 2";
    EXPECT_TRUE(rules->at(0).matches(box));
    EXPECT_FALSE(rules->at(0).matches(other));
    EXPECT_TRUE(rules->at(1).matches(fp));
    EXPECT_FALSE(DeviceProfile{}.matches(box)); // a rule naming nothing matches nothing

    prefs.setString("device_profiles_v1", QString::fromUtf8(devicefixture::sampleProfiles()));
    DeviceProfiles forBox = make(box);
    forBox.loadCached();
    ASSERT_TRUE(forBox.selected());
    EXPECT_EQ(forBox.selected()->id, "slow-box");
    EXPECT_EQ(forBox.effectivePref("auto", true), "mpv");
    EXPECT_EQ(forBox.effectivePref("auto", false), "mpv");
    EXPECT_EQ(forBox.effectivePref("media3", true), "media3"); // only "auto" is replaced

    DeviceProfiles forFp = make(fp);
    forFp.loadCached();
    // The flag selects between the live and the VOD value of the rule. This one has only a live
    // value, so "auto" comes back unchanged for VOD.
    EXPECT_EQ(forFp.effectivePref("auto", true), "media3");
    EXPECT_EQ(forFp.effectivePref("auto", false), "auto"); // the rule sets no VOD value

    DeviceProfiles none = make(other);
    none.loadCached();
    EXPECT_FALSE(none.selected());
    // With no facts about the device no rule is selected, although the cached file is good.
    DeviceProfiles noFacts = make(std::nullopt);
    noFacts.loadCached();
    EXPECT_FALSE(noFacts.selected());
}

TEST_F(DeviceProfilesTest, MalformedRulesAreRejected)
{
    // The file must be an object with version 1 and a rules array; an unknown version is refused
    // even when its rules are well formed.
    for (const char* bad : {"", "not json", "[]", R"({"v":2,"rules":[]})", R"({"v":1})", R"({"v":1,"rules":{}})"})
        EXPECT_FALSE(DeviceProfiles::parse(bad)) << bad;
    // Bad members inside a good file drop only themselves.
    const auto r = DeviceProfiles::parse(R"({"v":1,"rules":[5,{"match":{"model":"X"},"live":"Bad Value!","vod":"mpv"}]})");
    ASSERT_TRUE(r);
    // The number 5 is no rule and is dropped. The second entry loses only its unusable live value
    // and keeps vod.
    ASSERT_EQ(r->size(), 1);
    EXPECT_EQ(r->at(0).live, "");
    EXPECT_EQ(r->at(0).vod, "mpv");

    prefs.setString("device_profiles_v1", "{broken");
    DeviceProfiles p = make(DeviceProfileFacts{});
    p.loadCached();
    // A broken cache leaves an empty rule list instead of an error, so a start does not depend on
    // the stored text.
    EXPECT_TRUE(p.rules().isEmpty());
}

TEST_F(DeviceProfilesTest, RefreshTakesAGoodFileAndKeepsTheOldOneOtherwise)
{
    DeviceProfileFacts box;
    box.manufacturer = "Sample";
    box.model = "Box 1";
    DeviceProfiles p = make(box);
    p.setWebOrigin(QUrl(server.baseUrl()));
    devicefixture::installPlayerProfiles(server);
    int changes = 0;
    // Counts the signal over the whole test: one good file and two failures must leave it at 1.
    QObject::connect(&p, &DeviceProfiles::changed, [&] { ++changes; });
    EXPECT_TRUE(run(p.refresh()));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p.effectivePref("auto", true), "mpv");
    // The file is stored as received, not written anew from the parsed rules.
    EXPECT_EQ(prefs.getString("device_profiles_v1"), QString::fromUtf8(devicefixture::sampleProfiles()));

    devicefixture::installPlayerProfiles(server, "{\"v\":1,\"rules\":"); // malformed
    // A cut-off file and a server error end alike: refresh reports false, and the rules in use and
    // the cache both stay.
    EXPECT_FALSE(run(p.refresh()));
    server.route("/player-profiles.json", [](const FixtureRequest&) { return FixtureResponse::code(500, "oops"); });
    EXPECT_FALSE(run(p.refresh()));
    EXPECT_EQ(p.effectivePref("auto", true), "mpv");
    EXPECT_EQ(prefs.getString("device_profiles_v1"), QString::fromUtf8(devicefixture::sampleProfiles()));
    EXPECT_EQ(changes, 1);

    // The next run starts from the cache.
    DeviceProfiles next = make(box);
    next.loadCached();
    EXPECT_EQ(next.effectivePref("auto", false), "mpv");
}

TEST_F(DeviceProfilesTest, ScheduledRefreshRunsAfterItsDelay)
{
    devicefixture::installPlayerProfiles(server);
    // Empty facts match no rule, yet the rules are still loaded, which is what the wait below
    // looks for.
    DeviceProfiles p = make(DeviceProfileFacts{});
    p.setWebOrigin(QUrl(server.baseUrl()));
    p.scheduleRefresh(300);
    EXPECT_EQ(server.requestCount("/player-profiles.json"), 0); // not at once: it waits for its delay
    // The 30 seconds are only an upper limit for a slow machine; the wait ends as soon as both
    // rules are there.
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.rules().size() == 2; }, 30000));
    EXPECT_EQ(server.requestCount("/player-profiles.json"), 1);
}
