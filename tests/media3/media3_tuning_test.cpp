/*
 * Pins the numbers that the playback tuning gives for live channels and for films, and the
 * argument maps built from them. Table tests put a device tier, its memory and a UHD flag through
 * the tier reduction and compare complete load profiles. Further tests cover the repair of
 * contradictory values, text overrides with their clamps, and the order of the map keys.
 * Everything here is plain value code, so no engine or clock is involved.
 */
#include "media3/media3_tuning.h"

#include <gtest/gtest.h>

namespace {

// Flattens the nested load settings into a map looked up by text key. A QVariantMap sorts its
// keys, so the order checks below use textKeys() on the encodable map instead.
QVariantMap loadOf(const EncodableMap& m)
{
    QVariantMap out;
    // The loop binds to a data member of a temporary map, and that keeps the whole temporary alive
    // until the loop ends.
    for (const auto& [k, v] : m.value(QStringLiteral("loadControl")).value<EncodableMap>().entries)
        out.insert(k.toString(), v);
    return out;
}

// Being 64-bit, it keeps the products below in 64 bits; 32 * MiB is 33554432.
constexpr qint64 MiB = 1024 * 1024;

} // namespace

TEST(Media3Tuning, LiveProfilesFollowTheBufferTier)
{
    // Memory can lower a tier but not raise it: low with 8192 MB stays low. 0 MB leaves the tier
    // alone, and the cut lies between 3071 MB, which falls to low, and 3072 MB, which does not.
    struct Case {
        DeviceTier tier;
        int memMb;
        bool uhd;
        Media3LoadProfile expected;
    } cases[] = {
        {DeviceTier::low, 0, true, {5000, 12000, 2500, 3000, 40 * MiB}},
        {DeviceTier::low, 8192, false, {3000, 10000, 1500, 2500, 20 * MiB}},
        {DeviceTier::mid, 0, true, {5000, 15000, 2500, 3000, 64 * MiB}},
        {DeviceTier::high, 4096, false, {4000, 12000, 2000, 3000, 32 * MiB}},
        // A middle-tier device with 2 GB gets the low-tier profile.
        {DeviceTier::mid, 2048, true, {5000, 12000, 2500, 3000, 40 * MiB}},
        {DeviceTier::high, 3071, false, {3000, 10000, 1500, 2500, 20 * MiB}},
        {DeviceTier::mid, 3072, false, {4000, 12000, 2000, 3000, 32 * MiB}},
    };
    for (const auto& c : cases) {
        const auto t = Media3Tuning::forChannel(media3BufferTier(c.tier, c.memMb), c.uhd);
        EXPECT_EQ(t.load, c.expected) << int(c.tier) << " " << c.memMb << " " << c.uhd;
        // With no selector set, the live create map has no videoSelector key, as the key order
        // test further down relies on.
        EXPECT_FALSE(t.videoSelector);
    }
}

TEST(Media3Tuning, SanitizedRepairsOnlyContradictions)
{
    const Media3LoadProfile good{4000, 12000, 2000, 3000, 32 * MiB};
    EXPECT_EQ(good.sanitized(), good);
    // The minimum of 1000 is below the 2500 needed to start, so it rises to 2500, and the maximum
    // of 1200 must then follow it. The rebuffer value of 500 and the target of 1 byte contradict
    // nothing and stay. The extra parentheses keep the macro from splitting at the commas in the
    // braces.
    EXPECT_EQ((Media3LoadProfile{1000, 1200, 2500, 500, 1}.sanitized()), (Media3LoadProfile{2500, 2500, 2500, 500, 1}));
    // The negative start value becomes 0, the rebuffer value of 3000 lifts the minimum, and a
    // target of zero bytes is replaced by 32 MiB.
    EXPECT_EQ((Media3LoadProfile{1000, 8000, -5, 3000, 0}.sanitized()), (Media3LoadProfile{3000, 8000, 0, 3000, 32 * MiB}));
    EXPECT_EQ((Media3LoadProfile{0, 0, 0, 0, -7}.sanitized()), (Media3LoadProfile{0, 0, 0, 0, 32 * MiB}));
}

TEST(Media3Tuning, OverridesAndClamps)
{
    Media3Tuning t = Media3Tuning::forChannel(DeviceTier::mid, false);
    // Both timeouts are put outside their ranges, one below 100 and one above 500, to show that
    // the clamps also act when no override is given.
    t.releaseTimeoutMs = 50;
    t.detachSurfaceTimeoutMs = 900;
    t.load.minBufferMs = 1000;
    // Two values now compete to raise the minimum of 1000: this 2500 and the 3000 after a rebuffer
    // that comes with the profile. The larger one wins.
    t.load.bufferForPlaybackMs = 2500;
    const auto none = Media3Tuning::applyOverrides(t, Media3BuildOverrides{});
    EXPECT_EQ(none.releaseTimeoutMs, 100);
    EXPECT_EQ(none.detachSurfaceTimeoutMs, 500);
    EXPECT_EQ(none.load.minBufferMs, 3000) << "raised to the larger playback value";
    EXPECT_TRUE(none.hwDecodersOnly);
    EXPECT_EQ(none.urlPreference, Media3UrlPreference::asGiven);

    Media3BuildOverrides o;
    // Overrides arrive as text; blanks around them and letter case do not matter. 5000 parses and
    // is then cut to the upper limit of 1000.
    o.releaseTimeoutMs = QStringLiteral(" 5000 ");
    o.hwDecodersOnly = QStringLiteral(" OFF");
    o.asyncQueueing = QStringLiteral("maybe");
    o.rebuildPlayerPerOpen = QStringLiteral("1");
    o.urlPreference = QStringLiteral(" PreferHls ");
    const auto with = Media3Tuning::applyOverrides(t, o);
    EXPECT_EQ(with.releaseTimeoutMs, 1000);
    EXPECT_FALSE(with.hwDecodersOnly);
    EXPECT_TRUE(with.asyncQueueing) << "an unknown text keeps the value";
    EXPECT_TRUE(with.rebuildPlayerPerOpen);
    EXPECT_EQ(with.urlPreference, Media3UrlPreference::preferHls);
    // Read as a floating point number this would be 300, which lies inside the range. The result
    // of 100 shows that the text was rejected and the tuning's 50 was raised instead.
    o.releaseTimeoutMs = QStringLiteral("3e2");
    EXPECT_EQ(Media3Tuning::applyOverrides(t, o).releaseTimeoutMs, 100) << "not an integer: the tuning's own value, clamped";
}

TEST(Media3Tuning, LiveCreateMapHasItsKeysInOrder)
{
    const EncodableMap m = Media3Tuning::forChannel(DeviceTier::mid, false).toCreateArgs();
    // Lists are compared, so a key that moves fails the test just like one that is missing.
    EXPECT_EQ(m.textKeys(), (QStringList{QStringLiteral("loadControl"), QStringLiteral("hwDecodersOnly"), QStringLiteral("asyncQueueing"),
                                         QStringLiteral("rebuildPlayerPerOpen"), QStringLiteral("releaseTimeoutMs"),
                                         QStringLiteral("detachSurfaceTimeoutMs"), QStringLiteral("keepScreenOn")}));
    EXPECT_EQ(m.value(QStringLiteral("loadControl")).value<EncodableMap>().textKeys(),
              (QStringList{QStringLiteral("minBufferMs"), QStringLiteral("maxBufferMs"), QStringLiteral("bufferForPlaybackMs"),
                           QStringLiteral("bufferForPlaybackAfterRebufferMs"), QStringLiteral("targetBufferBytes")}));
    EXPECT_EQ(loadOf(m).value(QStringLiteral("targetBufferBytes")).toLongLong(), 32 * MiB);
    Media3Tuning fixed;
    fixed.videoSelector = Media3VideoSelector::platformDefault;
    EXPECT_EQ(fixed.toCreateArgs().value(QStringLiteral("videoSelector")).toString(), QStringLiteral("default"));
}

TEST(Media3VodTuning, RowsSelectorAndSeekModeByEffectiveTier)
{
    // The 2048 MB row repeats the values of the low UHD row although its tier is high, so the
    // memory rule holds for films too. The two rows with the big buffer show that the option
    // changes the back buffer as well as the load values.
    struct Case {
        DeviceTier tier;
        int memMb;
        bool uhd;
        bool big;
        Media3VodLoadRow row;
        const char* selector;
        const char* seekMode;
    } cases[] = {
        {DeviceTier::low, 0, false, false, {{10000, 25000, 2000, 4000, 40 * MiB}, 5000}, "hwOnly", "exact"},
        {DeviceTier::low, 0, true, false, {{6000, 12000, 2500, 4000, 40 * MiB}, 0}, "hwOnly", "closestSync"},
        {DeviceTier::mid, 0, true, false, {{10000, 25000, 2500, 4000, 96 * MiB}, 5000}, "hwFirst", "exact"},
        {DeviceTier::high, 0, false, false, {{20000, 60000, 2000, 4000, 96 * MiB}, 15000}, "hwFirst", "exact"},
        {DeviceTier::high, 2048, true, false, {{6000, 12000, 2500, 4000, 40 * MiB}, 0}, "hwOnly", "closestSync"},
        {DeviceTier::mid, 0, true, true, {{25000, 60000, 2500, 5000, 64 * MiB}, 15000}, "hwFirst", "exact"},
        {DeviceTier::high, 0, false, true, {{30000, 90000, 2500, 5000, 96 * MiB}, 20000}, "hwFirst", "exact"},
    };
    for (const auto& c : cases) {
        Media3BuildOverrides o;
        // An empty text stands for an option that is not set; the padded, mixed-case one must
        // still count as on.
        o.vodBigBuffer = c.big ? QStringLiteral(" On ") : QString();
        const auto v = Media3VodTuning::forTitle(c.tier, c.memMb, c.uhd, o);
        EXPECT_EQ(v.tuning.load, c.row.load) << int(c.tier) << c.memMb << c.uhd << c.big;
        EXPECT_EQ(v.backBufferMs, c.row.backBufferMs);
        // The flag and the selector text describe one decision and must agree: hwOnly goes with
        // true, hwFirst with false.
        EXPECT_EQ(v.tuning.hwDecodersOnly, QString::fromLatin1(c.selector) == QLatin1String("hwOnly"));
        EXPECT_EQ(v.toCreateArgs().value(QStringLiteral("videoSelector")).toString(), QString::fromLatin1(c.selector));
        EXPECT_EQ(v.seekMode, QString::fromLatin1(c.seekMode));
    }
}

TEST(Media3VodTuning, LanguagesAndTheVodCreateMap)
{
    const auto base = Media3VodTuning::forTitle(DeviceTier::mid, 0, false, Media3BuildOverrides{});
    EncodableMap m = base.toCreateArgs();
    EXPECT_EQ(m.textKeys(), (QStringList{QStringLiteral("loadControl"), QStringLiteral("hwDecodersOnly"), QStringLiteral("asyncQueueing"),
                                         QStringLiteral("rebuildPlayerPerOpen"), QStringLiteral("releaseTimeoutMs"),
                                         QStringLiteral("detachSurfaceTimeoutMs"), QStringLiteral("keepScreenOn"),
                                         QStringLiteral("videoSelector"), QStringLiteral("mode"), QStringLiteral("vod")}));
    // Films add this key after the five that live channels send.
    EXPECT_EQ(m.value(QStringLiteral("loadControl")).value<EncodableMap>().textKeys().last(), QStringLiteral("backBufferMs"));
    EXPECT_EQ(m.value(QStringLiteral("mode")).toString(), QStringLiteral("vod"));
    EXPECT_EQ(m.value(QStringLiteral("vod")).value<EncodableMap>().textKeys(),
              (QStringList{QStringLiteral("progressIntervalMs"), QStringLiteral("seekMode"), QStringLiteral("textMode"),
                           QStringLiteral("handleAudioFocus"), QStringLiteral("hwStrict"), QStringLiteral("rangeGuard"),
                           QStringLiteral("contentTypeGuard"), QStringLiteral("connectTimeoutMs"), QStringLiteral("readTimeoutMs")}))
        << "empty language lists leave their keys out";

    const auto audio = base.withAudio({QStringLiteral("ar")});
    EXPECT_EQ(audio.textMode, QStringLiteral("off")) << "withAudio keeps the subtitle mode";
    const auto both = audio.withSubtitles({QStringLiteral("en"), QStringLiteral("fr")});
    EXPECT_EQ(both.textMode, QStringLiteral("auto"));
    EXPECT_EQ(both.preferredAudioLangs, QStringList{QStringLiteral("ar")});
    const auto vod = both.toCreateArgs().value(QStringLiteral("vod")).value<EncodableMap>();
    // Skips the nine keys checked above. Text languages come before audio languages although audio
    // was set first, so the map's order does not depend on the order of the calls.
    EXPECT_EQ(vod.textKeys().mid(9), (QStringList{QStringLiteral("preferredTextLangs"), QStringLiteral("preferredAudioLangs")}));
    EXPECT_EQ(vod.value(QStringLiteral("preferredTextLangs")).toStringList(), (QStringList{QStringLiteral("en"), QStringLiteral("fr")}));
}
