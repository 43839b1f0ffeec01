/*
 * Feeds hand-written player events to a Media3HealthMonitor and checks which verdict comes out.
 * There is no clock or engine: the calls that depend on time carry a native time in milliseconds,
 * so the order and numbers in a test are the whole scenario. The first verdict sticks until a
 * reset. A low-tier monitor showing UHD puts quality verdicts into suppressed() instead. Playing
 * supplies a warmed-up monitor for the stats tests and keeps running totals, because onStats takes
 * counters and not differences.
 */
#include "media3/media3_health_monitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A monitor showing a playing 1080p hardware-decoded picture, warmed up
// with three stats reports since its first frame at native time `t`.
struct Playing {
    Media3HealthMonitor m;
    qint64 t = 10000;
    // Running totals, raised by report() before each onStats call. A test may set one back to
    // imitate a counter that restarts.
    qint64 rendered = 0;
    qint64 dropped = 0;
    qint64 kf = 0;

    explicit Playing(bool lowTier = false, int w = 1920, int h = 1080) : m(lowTier)
    {
        m.onTracks(false, true, h, 0, w, 25);
        m.onDecoder(true, 0);
        m.onState(false, 0, true);
        m.onFirstFrame(100);
        // Four reports of totals give three one-second differences and use up the warm-up. The
        // last of the four still sits in the window as a neutral sample.
        for (int i = 0; i < 4; ++i)
            good();
    }
    // One report 1 s later with `frames` rendered and `drops` dropped.
    void report(int frames, int drops = 0, int kfDrops = 0, qint64 dt = 1000, qint64 ahead = 5000)
    {
        t += dt;
        rendered += frames;
        dropped += drops;
        kf += kfDrops;
        m.onStats(ahead, dropped, rendered, t, kf);
    }
    void good() { report(25); }
    void bad() { report(5); }
};

} // namespace

TEST(Media3HealthMonitor, VideoClassBoundaries)
{
    // Sizes on a limit and one pixel below it. 2560x1080 and 1920x1440 show that one long side is
    // enough for uhd, while 2559x1439 misses on both.
    struct Case {
        int w, h;
        Media3VideoClass c;
    } cases[] = {
        {3840, 2160, Media3VideoClass::uhd}, {2560, 1080, Media3VideoClass::uhd}, {1920, 1440, Media3VideoClass::uhd},
        {2559, 1439, Media3VideoClass::fhd}, {1920, 1080, Media3VideoClass::fhd}, {1919, 1079, Media3VideoClass::hd},
        {1280, 720, Media3VideoClass::hd},   {1279, 719, Media3VideoClass::sd},   {0, 0, Media3VideoClass::sd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media3VideoClassOf(c.w, c.h), c.c) << c.w << "x" << c.h;
}

TEST(Media3HealthMonitor, SoftwareDecodingOfABigPicture)
{
    Media3HealthMonitor normal(false);
    // The size comes before the decoder kind here and after it in the low-tier case below, so both
    // events have to run the check.
    normal.onVideoSize(3840, 2160);
    normal.onDecoder(std::nullopt, 0);
    EXPECT_FALSE(normal.verdict()) << "an unknown decoder kind never trips";
    normal.onDecoder(false, 10);
    ASSERT_TRUE(normal.verdict());
    EXPECT_EQ(normal.verdict()->text(), QStringLiteral("sw-big(w=3840 h=2160)"));

    Media3HealthMonitor hw(false);
    hw.onTracks(false, true, 2160, 0, 3840, 50);
    hw.onDecoder(true, 0);
    EXPECT_FALSE(hw.verdict());

    Media3HealthMonitor low(true);
    low.onDecoder(false, 0);
    low.onTracks(false, true, 2160, 0, 3840, 50);
    EXPECT_FALSE(low.verdict()) << "a low-tier UHD picture holds quality verdicts back";
    ASSERT_TRUE(low.suppressed());
    EXPECT_EQ(low.suppressed()->why, QStringLiteral("sw-big"));
    // Other reasons still trip on that device.
    low.onError(QStringLiteral("unsupported"));
    EXPECT_EQ(low.verdict(), (Media3HealthVerdict{QStringLiteral("unsupported"), QStringLiteral("cat=unsupported")}));
}

TEST(Media3HealthMonitor, ErrorCountsTripTheirReasons)
{
    // Counts are kept per category: one parsing and two decoder-init errors report n=2, not 3. The
    // audio category comes out under the reason audio-init.
    struct Case {
        std::vector<const char*> errors;
        std::optional<Media3HealthVerdict> verdict;
    } cases[] = {
        {{"unsupported"}, Media3HealthVerdict{QStringLiteral("unsupported"), QStringLiteral("cat=unsupported")}},
        {{"decoding"}, std::nullopt},
        {{"decoding", "decoding"}, Media3HealthVerdict{QStringLiteral("decoding"), QStringLiteral("n=2")}},
        {{"parsing", "decoder-init", "decoder-init"}, Media3HealthVerdict{QStringLiteral("decoder-init"), QStringLiteral("n=2")}},
        {{"audio", "audio"}, Media3HealthVerdict{QStringLiteral("audio-init"), QStringLiteral("n=2")}},
        {{"network", "network", "http", "http", "timeout"}, std::nullopt},
        // The first verdict sticks.
        {{"unsupported", "decoding", "decoding"}, Media3HealthVerdict{QStringLiteral("unsupported"), QStringLiteral("cat=unsupported")}},
    };
    for (const auto& c : cases) {
        Media3HealthMonitor m(false);
        for (const char* e : c.errors)
            m.onError(QString::fromLatin1(e));
        EXPECT_EQ(m.verdict(), c.verdict) << c.errors.size() << c.errors[0];
    }
    Media3HealthMonitor m(false);
    m.onError(QStringLiteral("unsupported"));
    m.onError(QStringLiteral("decoding"));
    EXPECT_EQ(m.errorCountOf(QStringLiteral("decoding")), 1) << "counted even with a verdict";
    // reset() drops only the verdict, so the next decoding error is the second and trips.
    // resetTitle() must drop the verdict as well as the counts, or the sticking decoding verdict
    // would hide the max-failures one expected below.
    m.reset();
    EXPECT_FALSE(m.verdict());
    EXPECT_EQ(m.errorCountOf(QStringLiteral("decoding")), 1) << "an open's reset keeps the counts";
    m.onError(QStringLiteral("decoding"));
    EXPECT_EQ(m.verdict()->text(), QStringLiteral("decoding(n=2)"));
    m.resetTitle();
    EXPECT_EQ(m.errorCountOf(QStringLiteral("decoding")), 0);
    m.onFirstFrame(0);
    m.onMaxFailures(std::nullopt);
    EXPECT_EQ(m.verdict()->text(), QStringLiteral("max-failures(cat=none)"));
    Media3HealthMonitor n(false);
    n.onMaxFailures(QStringLiteral("audio"));
    EXPECT_EQ(n.verdict()->text(), QStringLiteral("audio-init(cat=audio)"));
    Media3HealthMonitor b(false);
    b.onBridgeFailure();
    EXPECT_EQ(b.verdict()->text(), QStringLiteral("bridge(create-open)"));
}

TEST(Media3HealthMonitor, DropsFromTheSampleWindow)
{
    // Eight samples with six bad trip; with five bad nothing happens.
    {
        Playing p;
        // With four warm-up reports, two good and five bad, the last eight of eleven hold five
        // bad. The sixth bad report pushes the neutral one out and makes it six of eight.
        for (int i = 0; i < 2; ++i)
            p.good();
        for (int i = 0; i < 5; ++i)
            p.bad();
        EXPECT_FALSE(p.m.verdict()) << "the window holds 1 neutral, 2 good, 5 bad";
        p.bad();
        ASSERT_TRUE(p.m.verdict());
        EXPECT_EQ(p.m.verdict()->text(), QStringLiteral("drops(fps=5.0 thr=12.5)"));
    }
    {
        Playing p;
        // Of thirteen reports the last eight are two good, five bad and one good, one bad sample
        // short of a verdict.
        for (int i = 0; i < 3; ++i)
            p.good();
        for (int i = 0; i < 5; ++i)
            p.bad();
        p.good();
        EXPECT_FALSE(p.m.verdict());
    }
    // Many drops at a normal rate count as bad: 30 rendered, 20 dropped.
    {
        Playing p;
        // 30 fps is above the threshold of 12.5, so only the 20 drops can make these samples bad.
        for (int i = 0; i < 6; ++i)
            p.report(30, 20);
        EXPECT_EQ(p.m.verdict()->why, QStringLiteral("drops"));
    }
    // Samples while buffering, with little buffered ahead or outside the
    // 500-2500 ms gap are neutral.
    for (const auto& [dt, ahead] : std::vector<std::pair<qint64, qint64>>{{3000, 5000}, {400, 5000}, {1000, 1499}}) {
        Playing p;
        // One frame per report would otherwise be bad, so twelve of them show that the gap or the
        // small buffer alone makes a sample neutral.
        for (int i = 0; i < 12; ++i)
            p.report(1, 0, 0, dt, ahead);
        EXPECT_FALSE(p.m.verdict()) << dt << " " << ahead;
    }
    // A counter going back clears the window: five bad, a reset, five bad.
    {
        Playing p;
        for (int i = 0; i < 5; ++i)
            p.bad();
        // The total falls from 125 to 0. If the old samples stayed, five bad before and five after
        // would be more than the six needed.
        p.rendered = 0;
        p.report(0);
        for (int i = 0; i < 5; ++i)
            p.bad();
        EXPECT_FALSE(p.m.verdict()) << "the window restarted";
        p.bad();
        p.bad();
        p.bad();
        EXPECT_TRUE(p.m.verdict());
    }
    // Frame rates outside 10-120 are ignored: 10 fps passes a 25 fps source's
    // threshold of 12.5 as bad.
    {
        Playing p;
        // Accepting 5 would lower the threshold to 2.5 and make 10 fps good; accepting 150 would
        // raise it to 75. The expected 12.5 shows that the constructor's 25 is still in force.
        p.m.onTracks(false, true, 1080, 0, 1920, 5);
        p.m.onTracks(false, true, 1080, 0, 1920, 150);
        for (int i = 0; i < 8; ++i)
            p.report(10);
        EXPECT_EQ(p.m.verdict()->text(), QStringLiteral("drops(fps=10.0 thr=12.5)"));
    }
    // On a low-tier device with a UHD picture the verdict is held back.
    {
        Playing p(/*lowTier=*/true, 3840, 2160);
        for (int i = 0; i < 8; ++i)
            p.bad();
        EXPECT_FALSE(p.m.verdict());
        EXPECT_EQ(p.m.suppressed()->why, QStringLiteral("drops"));
    }
}

TEST(Media3HealthMonitor, KeyFrameDropsOnceWarm)
{
    {
        Playing p;
        // The key frame counter is a running total too. The rate stays at 25 fps, so no sample is
        // bad and only the key frame rule can trip.
        p.report(25, 0, 1);
        p.report(25, 0, 1);
        EXPECT_FALSE(p.m.verdict()) << "two do not trip";
        p.report(25, 0, 1);
        EXPECT_EQ(p.m.verdict()->text(), QStringLiteral("drops(kf=3)"));
    }
    {
        // Spread over more than 10 s of native time they do not trip.
        Playing p;
        // The drops fall at 15000, 17500 and 28500 ms. The third comes 11 s after the second, so
        // no span of 10 s holds all three.
        p.report(25, 0, 1);
        p.report(25, 0, 1, 2500);
        for (int i = 0; i < 4; ++i)
            p.report(25, 0, 0, 2500);
        p.report(25, 0, 1);
        EXPECT_FALSE(p.m.verdict());
    }
    {
        // Before warm-up: the first three reports after the first frame.
        Media3HealthMonitor m(false);
        m.onTracks(false, true, 1080, 0, 1920, 25);
        m.onState(false, 0, true);
        m.onFirstFrame(0);
        // All three drops appear in the second report and the counter then stands still. The
        // fourth report gives no verdict and the fifth does, so drops seen during warm-up are kept
        // and judged afterwards.
        m.onStats(5000, 0, 0, 1000, 0);
        m.onStats(5000, 0, 25, 2000, 3);
        m.onStats(5000, 0, 50, 3000, 3);
        m.onStats(5000, 0, 75, 4000, 3);
        EXPECT_FALSE(m.verdict());
        m.onStats(5000, 0, 100, 5000, 3);
        EXPECT_EQ(m.verdict()->text(), QStringLiteral("drops(kf=3)"));
    }
}

TEST(Media3HealthMonitor, NoFrameAndMissingAudioFromTicks)
{
    // The wait for a picture counts from the state event at 1000, not from the tracks at 0, so a
    // tick at 9000 stands for 8000 ms.
    const auto started = [](Media3HealthMonitor& m) {
        m.onTracks(false, true, 720, 0, 1280, 25);
        m.onDecoder(true, 0);
        m.onState(false, 1000, true);
    };
    {
        Media3HealthMonitor m(false);
        started(m);
        m.tick(8999, std::nullopt, false);
        EXPECT_FALSE(m.verdict());
        // The ticks at 9000 differ only in buffer and fail-safe. A check held back by either can
        // still trip later, and 1000 ms ahead is enough to let it through.
        m.tick(9000, 500, false);
        EXPECT_FALSE(m.verdict()) << "500 ms buffered ahead holds the check back";
        m.tick(9000, std::nullopt, true);
        EXPECT_FALSE(m.verdict()) << "the cover fail-safe stops the check";
        m.tick(9000, 1000, false);
        EXPECT_EQ(m.verdict()->text(), QStringLiteral("no-frame(ms=8000)"));
    }
    {
        Media3HealthMonitor m(false);
        started(m);
        // A pending start raises the limit from 8000 to 18000 ms, again counted from 1000.
        m.tick(18999, std::nullopt, false, /*startPending=*/true);
        EXPECT_FALSE(m.verdict());
        m.tick(19000, std::nullopt, false, true);
        EXPECT_EQ(m.verdict()->text(), QStringLiteral("no-frame(ms=18000)"));
    }
    {
        // Audio missing 2 s before the first frame: 2.5 s after the frame.
        Media3HealthMonitor m(false);
        started(m);
        // Audio is missing from 3000, but the count starts with the first frame at 5000, which
        // makes 7500 the first tick that trips. Counted from 3000 it would be 5500.
        m.onTracks(true, true, 720, 3000, 1280, 25);
        m.onFirstFrame(5000);
        m.tick(7000, std::nullopt, false);
        m.tick(7499, std::nullopt, false);
        EXPECT_FALSE(m.verdict());
        m.tick(7500, std::nullopt, false);
        EXPECT_EQ(m.verdict()->text(), QStringLiteral("audio-missing(ms=2500)"));
    }
    {
        Media3HealthMonitor vod(false, /*vod=*/true);
        vod.onTracks(true, true, 720, 0, 1280, 25);
        EXPECT_EQ(vod.verdict()->text(), QStringLiteral("audio-missing(vod)")) << "a VOD monitor trips at once";
    }
}
