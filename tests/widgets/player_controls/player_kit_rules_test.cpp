// The native players' control kit as rules: the VOD overlay's keys, the
// scrub model and its step table, the seek bar's geometry, the clock texts,
// the control sizes and the engine status card.
#include "widgets/media3_status_card.h"
#include "widgets/player_controls/player_metrics.h"
#include "widgets/player_controls/seek_scrub.h"
#include "widgets/player_controls/vod_ux_policy.h"

#include "utils/clock.h"
#include "utils/playback_format.h"
#include "widgets/player_controls/seek_bar_controller.h"

#include "support/virtual_time.h"

#include <gtest/gtest.h>

namespace {
// Durations and positions in these tests are in milliseconds.
constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 3'600'000;
}

// Focus positions are plain numbers here: -1 for nothing, 0 to 5 for the control row with play at
// 2, 6 for the seek bar, and 100 upward for the top row. 103 is reserved, and 104 exists only
// while the standard player is offered.
TEST(VodUxPolicy, KeysInEveryOverlayState)
{
    using A = VodAction;
    using K = VodKey;
    struct Case {
        const char* name;
        bool visible;
        // Focus before the key. It may name a control that is not available at the moment, and
        // several cases below test just that.
        int focus;
        K key;
        // Whether 104, the standard player, is part of the top row.
        bool offer;
        // Whether the seek bar can take the focus. Without it, Up and Down pass between the
        // control row and the top row directly.
        bool bar;
        bool handled;
        A action;
        // Signed, with a meaning that depends on the action: seconds for seek, a direction of -1
        // or 1 for scrub, and 0 otherwise.
        int amount;
        int focusAfter;
    };
    // A stale focus is first mapped to a valid one when an arrow is pressed. With the bar gone, 6
    // counts as 2, so Left gives 1, and 104 without the offer counts as 100, so Right gives 101.
    // OK treats 6 the same way and toggles, but on 103 or an unoffered 104 it does nothing and
    // keeps the number. The media seek keys leave even a stale focus untouched.
    const Case cases[] = {
        {"other passes on", true, 3, K::other, false, true, false, A::none, 0, 3},
        {"hidden: play/pause only shows", false, -1, K::mediaPlayPause, false, true, true, A::showControls, 0, -1},
        {"hidden: OK only shows", false, 4, K::ok, false, true, true, A::showControls, 0, 4},
        {"shown: play/pause toggles", true, -1, K::mediaPlayPause, false, true, true, A::togglePlayPause, 0, -1},
        {"OK with nothing focused toggles", true, -1, K::ok, false, true, true, A::togglePlayPause, 0, -1},
        {"left from -1 lands on play", true, -1, K::left, false, true, true, A::none, 0, 2},
        {"right from -1 lands on play", true, -1, K::right, false, true, true, A::none, 0, 2},
        {"up from -1: top row", true, -1, K::up, false, true, true, A::none, 0, 100},
        {"down from -1: play", true, -1, K::down, false, true, true, A::none, 0, 2},
        {"right at 5 stays", true, 5, K::right, false, true, true, A::none, 0, 5},
        {"left at 0 stays", true, 0, K::left, false, true, true, A::none, 0, 0},
        {"up from 3: the bar", true, 3, K::up, false, true, true, A::none, 0, 6},
        {"up from 3 without the bar: top row", true, 3, K::up, false, false, true, A::none, 0, 100},
        {"up from the bar: top row", true, 6, K::up, false, true, true, A::none, 0, 100},
        {"down from 101: the bar", true, 101, K::down, false, true, true, A::none, 0, 6},
        {"down from 101 without the bar: play", true, 101, K::down, false, false, true, A::none, 0, 2},
        {"down from the bar: play", true, 6, K::down, false, true, true, A::none, 0, 2},
        {"top row end without the offer", true, 102, K::right, false, true, true, A::none, 0, 102},
        {"top row end with the offer", true, 102, K::right, true, true, true, A::none, 0, 104},
        {"left from 104", true, 104, K::left, true, true, true, A::none, 0, 102},
        {"104 not offered counts as the row start", true, 104, K::right, false, true, true, A::none, 0, 101},
        {"103 counts as the row start", true, 103, K::left, true, true, true, A::none, 0, 100},
        {"bar unavailable: 6 counts as 2, left", true, 6, K::left, false, false, true, A::none, 0, 1},
        {"bar unavailable: 6 counts as 2, OK", true, 6, K::ok, false, false, true, A::togglePlayPause, 0, 2},
        {"left on the bar scrubs back", true, 6, K::left, false, true, true, A::scrub, -1, 6},
        {"right on the bar scrubs on", true, 6, K::right, false, true, true, A::scrub, 1, 6},
        {"OK on the bar commits", true, 6, K::ok, false, true, true, A::commitScrub, 0, 6},
        {"rewind key keeps the focus", true, 4, K::mediaRewind, false, true, true, A::seek, -10, 4},
        {"fast-forward key keeps the focus", true, 6, K::mediaFastForward, false, false, true, A::seek, 10, 6},
        {"play key", true, 1, K::mediaPlay, false, true, true, A::play, 0, 1},
        {"pause key", true, 1, K::mediaPause, false, true, true, A::pause, 0, 1},
        {"OK on rewind 30", true, 0, K::ok, false, true, true, A::seek, -30, 0},
        {"OK on forward 30", true, 4, K::ok, false, true, true, A::seek, 30, 4},
        {"OK on tracks", true, 5, K::ok, false, true, true, A::openTracks, 0, 5},
        {"OK on back", true, 100, K::ok, false, true, true, A::exitPlayer, 0, 100},
        {"OK on fit", true, 101, K::ok, false, true, true, A::cycleFit, 0, 101},
        {"OK on mute", true, 102, K::ok, false, true, true, A::toggleMute, 0, 102},
        {"OK on 104 offered", true, 104, K::ok, true, true, true, A::useStandardPlayer, 0, 104},
        {"OK on 104 not offered", true, 104, K::ok, false, true, true, A::none, 0, 104},
        {"OK on the reserved 103", true, 103, K::ok, true, true, true, A::none, 0, 103},
    };
    for (const Case& c : cases) {
        const VodKeyOutcome o = VodUxPolicy::onKey(c.visible, c.focus, c.key, c.offer, c.bar);
        // The last field of the outcome is expected to equal handled in each case, so the table
        // has no column of its own for it.
        const VodKeyOutcome want{c.handled, c.action, c.amount, c.focusAfter, c.handled};
        EXPECT_EQ(o, want) << c.name;
    }
    // Numbers that belong to no control activate nothing.
    EXPECT_EQ(VodUxPolicy::activate(50, true).action, VodAction::none);
    EXPECT_EQ(VodUxPolicy::activate(-2, true).action, VodAction::none);
    EXPECT_EQ(VodUxPolicy::topOrder(false), (QList<int>{100, 101, 102}));
    // The offer appends 104 after mute. The reserved 103 is skipped in both orders.
    EXPECT_EQ(VodUxPolicy::topOrder(true), (QList<int>{100, 101, 102, 104}));

    // The spinner waits until 700 ms have passed, so a short stall does not flash it. Before the
    // first picture it shows at once, whatever the other two values are.
    EXPECT_FALSE(VodUxPolicy::spinnerVisible(true, 699, true));
    EXPECT_TRUE(VodUxPolicy::spinnerVisible(true, 700, true));
    EXPECT_FALSE(VodUxPolicy::spinnerVisible(false, 5000, true));
    EXPECT_TRUE(VodUxPolicy::spinnerVisible(false, 0, false)) << "no picture yet";
}

// The step grows with how long the key has been held and with how long the film is.
TEST(SeekScrub, QuantumTable)
{
    struct Case {
        qint64 duration, held, want;
    };
    // The step changes at 1000, 2500 and 4500 ms of holding. Below 10 minutes the steps are 2, 5,
    // 10 and 30 s, and from 10 minutes 5, 10, 30 and 60 s. From 2 hours the last step is a
    // hundredth of the duration, so 7,200,000 ms gives 72,000. It is capped at 180 s, which 5
    // hours reach exactly. One millisecond under 2 hours still gets 60 s.
    const Case cases[] = {
        {9 * kMin, 0, 2000},        {9 * kMin, 999, 2000},      {9 * kMin, 1000, 5000},     {9 * kMin, 2499, 5000},
        {9 * kMin, 2500, 10'000},   {9 * kMin, 4500, 30'000},   {10 * kMin, 0, 5000},       {10 * kMin, 1000, 10'000},
        {90 * kMin, 2500, 30'000},  {90 * kMin, 4500, 60'000},  {2 * kHour, 4500, 72'000},  {3 * kHour, 4500, 108'000},
        {2 * kHour - 1, 4500, 60'000}, {10 * kHour, 9000, 180'000}, {6 * kHour, 4500, 180'000}, {5 * kHour, 4500, 180'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekScrubPolicy::quantumMs(c.duration, c.held), c.want) << c.duration << " held " << c.held;
}

// Times are passed in by hand, so the holds are exact. The arguments of step are direction,
// duration, event time, current position and whether the event is a key repeat.
TEST(SeekScrub, PressesHoldsAndCommits)
{
    // A single press: 2 s on a 2-minute film, 5 s from 3 minutes.
    {
        SeekScrubModel m;
        // The position of 30 s is where the scrub starts from. Later steps go on from the running
        // target, which is why the repeats below can pass 0.
        m.step(1, 2 * kMin, 0, 30'000, false);
        EXPECT_EQ(m.target(), 32'000);
        SeekScrubModel n;
        // A single press has a rule of its own: it moves 5 s from 3 minutes on, while the hold
        // table still gives 2 s for a 9-minute film.
        n.step(1, 3 * kMin, 0, 30'000, false);
        EXPECT_EQ(n.target(), 35'000);
    }
    // A held key repeating every 50 ms on a 90-minute film: nothing until
    // 125 ms are carried, then the step grows with the hold.
    {
        SeekScrubModel m;
        const qint64 d = 90 * kMin;
        m.step(1, d, 0, 10 * kMin, false);
        EXPECT_EQ(m.target(), 10 * kMin + 5000);
        // Repeats do not step one by one. Their elapsed time is saved up, and each full 125 ms
        // pays for one step, which keeps the speed independent of the keyboard's repeat rate.
        m.step(1, d, 50, 0, true);
        m.step(1, d, 100, 0, true);
        EXPECT_EQ(m.target(), 10 * kMin + 5000) << "100 ms carried";
        // 150 ms are saved up now. One step uses 125 and the other 25 are kept for later.
        m.step(1, d, 150, 0, true);
        EXPECT_EQ(m.target(), 10 * kMin + 10'000) << "one 5 s quantum";
        // Hold from 1000 ms on: 10 s steps.
        qint64 t = 150;
        // Stops at 1050 ms, which is eight steps of 125 ms with 50 ms left over.
        while (t < 1050)
            m.step(1, d, t += 50, 0, true);
        const qint64 before = *m.target();
        m.step(1, d, t += 50, 0, true);
        m.step(1, d, t += 50, 0, true);
        m.step(1, d, t += 50, 0, true);
        // The 50 ms left over grow to 100 and then 150, which pays one 10 s step. The third event
        // brings the new rest of 25 to 75, too little for another.
        EXPECT_EQ(*m.target() - before, 10'000);
    }
    // A 3-hour film after a 4.5 s hold: 108 s steps.
    {
        SeekScrubModel m;
        const qint64 d = 3 * kHour;
        // Starting an hour in leaves enough room before the end, so clamping does not cut the
        // large steps.
        m.step(1, d, 0, kHour, false);
        qint64 t = 0;
        while (t < 4500)
            m.step(1, d, t += 125, 0, true);
        const qint64 before = *m.target();
        m.step(1, d, t += 125, 0, true);
        // A hundredth of 3 hours, as in the step table.
        EXPECT_EQ(*m.target() - before, 108'000);
    }
    // A gap of 700 ms restarts the hold and that event moves nothing; so
    // does a change of direction.
    {
        SeekScrubModel m;
        const qint64 d = 90 * kMin;
        m.step(1, d, 0, kHour, false);
        for (qint64 t = 125; t <= 3000; t += 125)
            m.step(1, d, t, 0, true);
        const qint64 held = *m.target();
        // The time since the last repeat is thrown away. Paid out at this stage of the hold, 700
        // ms would have been five steps of 30 s.
        m.step(1, d, 3700, 0, true);
        EXPECT_EQ(*m.target(), held) << "restart event";
        // 125 ms after the restart there is time for one step again, and the hold is young enough
        // for the 5 s size.
        m.step(1, d, 3825, 0, true);
        EXPECT_EQ(*m.target(), held + 5000) << "back to the smallest step";
        m.step(-1, d, 3950, 0, true);
        EXPECT_EQ(*m.target(), held + 5000) << "direction change restarts";
        // The reversing event only restarted the hold. This is the first one to carry 125 ms in
        // the new direction.
        m.step(-1, d, 4075, 0, true);
        EXPECT_EQ(*m.target(), held) << "and steps 5 s back";
    }
    // Bounds, commits and releases.
    {
        SeekScrubModel m;
        m.step(-1, 5 * kMin, 0, 3000, false);
        // 3 s minus a 5 s press would be -2 s.
        EXPECT_EQ(m.target(), 0) << "never below 0";
        // Without clearing, the next step would go on from the running target and ignore the
        // position passed to it.
        m.clear();
        m.step(1, 5 * kMin, 0, 5 * kMin - 1000, false);
        EXPECT_EQ(m.target(), 5 * kMin) << "never past the end";
        m.clear();
        // Neither call may start a scrub, or a target would exist below.
        m.step(0, 5 * kMin, 0, 0, false);
        m.step(1, 0, 0, 0, false);
        EXPECT_EQ(m.target(), std::nullopt) << "no direction or no duration: ignored";

        // The arguments are target, duration and current position. The position becomes the
        // scrub's origin, against which commit measures the distance.
        m.setAbsolute(40'800, 5 * kMin, 40'000);
        EXPECT_EQ(m.commit(), std::nullopt) << "0.8 s away seeks nowhere";
        EXPECT_EQ(m.target(), std::nullopt) << "and the scrub ended";
        m.setAbsolute(41'000, 5 * kMin, 40'000);
        // Exactly one second away is enough to seek.
        EXPECT_EQ(m.commit(), 41'000);
        m.setAbsolute(9 * kHour, 5 * kMin, 40'000);
        // A target past the end is clamped to the duration. The commit above ended the earlier
        // scrub, so this call began a new one with its origin at 40,000.
        EXPECT_EQ(m.target(), 5 * kMin);
        m.setAbsolute(10'000, 5 * kMin, 0);
        EXPECT_EQ(m.origin(), 40'000) << "a running scrub keeps its origin";

        SeekScrubModel h;
        h.step(1, kHour, 0, 0, false);
        // release tells whether a hold was under way, which takes at least one repeat after the
        // press.
        EXPECT_FALSE(h.release()) << "a press alone is no hold";
        h.step(1, kHour, 100, 0, true);
        EXPECT_TRUE(h.release());
        // The 5 s come from the press. The repeat saved up only 100 ms, short of one step.
        EXPECT_EQ(h.target(), 5000) << "release keeps the target";
    }
}

TEST(SeekScrub, BarGeometry)
{
    const PlayerMetrics m = PlayerMetrics::forWidth(1920); // thumbScrub 20: inset 10
    // The inset of 10 on both sides leaves 990 px for 990 s, so a position maps to x = 10 +
    // seconds. 330 s lies at 340 and the buffered 495 s at 505.
    const double w = 1010; // usable length 990
    SeekBarFrame f{330'000, 990'000, 495'000, std::nullopt, 0, false};
    SeekBarSegments s = SeekBarGeometry::segments(f, m, w);
    EXPECT_DOUBLE_EQ(s.thumbX, 340);
    EXPECT_DOUBLE_EQ(s.playedEnd, 340);
    EXPECT_DOUBLE_EQ(s.rangeEnd, 340);
    EXPECT_DOUBLE_EQ(*s.bufferedEnd, 505);
    // The ghost marks where playback stands while the thumb is elsewhere, so there is none without
    // a scrub.
    EXPECT_EQ(s.ghostX, std::nullopt);

    // Scrubbing back: played part up to the target, range to the position.
    f.targetMs = 99'000;
    f.scrubbing = true;
    s = SeekBarGeometry::segments(f, m, w);
    EXPECT_DOUBLE_EQ(s.thumbX, 109);
    // The thumb follows the target, 10 + 99 = 109, and the range spans from there to the playing
    // position at 340.
    EXPECT_DOUBLE_EQ(s.rangeStart, 109);
    EXPECT_DOUBLE_EQ(s.rangeEnd, 340);
    EXPECT_DOUBLE_EQ(*s.ghostX, 340);

    // The buffered end sits at least 4 px past the thumb and never past the track end.
    f = {330'000, 990'000, 331'000, 495'000, 0, true};
    s = SeekBarGeometry::segments(f, m, w);
    // The target of 495 s puts the thumb at 505. The buffer ends at 331 s, which is x 341 and
    // behind the thumb, so it is raised to 505 + 4.
    EXPECT_DOUBLE_EQ(*s.bufferedEnd, 509);
    f = {985'000, 990'000, 990'000, std::nullopt, 0, false};
    s = SeekBarGeometry::segments(f, m, w);
    // 990 s is the full duration, and the track ends at 10 + 990.
    EXPECT_DOUBLE_EQ(*s.bufferedEnd, 1000);
    f.bufferedMs = f.positionMs;
    // With nothing buffered beyond the position there is no buffered part to draw.
    EXPECT_EQ(SeekBarGeometry::segments(f, m, w).bufferedEnd, std::nullopt);

    // No duration or no room: everything at the inset.
    EXPECT_DOUBLE_EQ(SeekBarGeometry::segments({5000, 0, 0, std::nullopt, 0, false}, m, w).thumbX, 10);
    // A width of 20 is used up by the two insets. The usable length of 0 must not become a divisor
    // or a negative span.
    EXPECT_DOUBLE_EQ(SeekBarGeometry::segments({5000, 9000, 0, std::nullopt, 0, false}, m, 20).thumbX, 10);

    // msAt is the way back from a pointer's x to a time, clamped to the track at both ends. Its
    // arguments are duration, x, width and inset.
    EXPECT_EQ(SeekBarGeometry::msAt(990'000, 3, w, 10), 0) << "left of the inset";
    EXPECT_EQ(SeekBarGeometry::msAt(990'000, 1005, w, 10), 990'000) << "past the track end";
    // (340 - 10) / 990 of 990 s is 330 s, the inverse of the first frame above.
    EXPECT_EQ(SeekBarGeometry::msAt(990'000, 340, w, 10), 330'000);
    EXPECT_EQ(SeekBarGeometry::msAt(0, 340, w, 10), 0);
    // Width 20 with inset 10 has no usable length, so the answer is 0 rather than a division by
    // zero.
    EXPECT_EQ(SeekBarGeometry::msAt(990'000, 10, 20, 10), 0);
}

TEST(PlaybackFormat, Clocks)
{
    // Fractions of a second are cut off, not rounded. Rounding would show 1:00:00 here.
    EXPECT_EQ(PlaybackFormat::clockMs(59 * kMin + 59'999), "59:59");
    EXPECT_EQ(PlaybackFormat::clockMs(kHour), "1:00:00");
    // A negative time is shown as zero. Signed values have their own function below.
    EXPECT_EQ(PlaybackFormat::clockMs(-5000), "00:00");
    // clock takes seconds where clockMs takes milliseconds: 36,005 s are 10 hours and 5 s.
    EXPECT_EQ(PlaybackFormat::clock(36'005), "10:00:05");
    EXPECT_EQ(PlaybackFormat::progress(65'000, 2 * kHour), "01:05 / 2:00:00");
    EXPECT_EQ(PlaybackFormat::signedClockMs(-(kHour + 2 * kMin + 3000)), "-1:02:03");
    // The signed form does not pad its leading part, so 75 s read +1:15 where the plain clock
    // would show 01:15.
    EXPECT_EQ(PlaybackFormat::signedClockMs(75'000), "+1:15");
    // Less than a second either way gives an empty text, so no +0:00 appears.
    EXPECT_EQ(PlaybackFormat::signedClockMs(999), "");
    EXPECT_EQ(PlaybackFormat::signedClockMs(-999), "");
    EXPECT_EQ(PlaybackFormat::signedClockMs(-1000), "-0:01");
}

TEST(PlayerMetrics, SetsByWidthAndBottomBand)
{
    EXPECT_EQ(PlayerMetrics::forWidth(900).edgePad, 36);
    // Widths are fractional and the limit is exact: 900 belongs to the larger set and anything
    // below it does not.
    EXPECT_EQ(PlayerMetrics::forWidth(899.9).edgePad, 22);
    // Inside a range the metrics do not scale with the width, so 600 and 899.9 compare equal.
    EXPECT_EQ(PlayerMetrics::forWidth(600), PlayerMetrics::forWidth(899.9));
    EXPECT_EQ(PlayerMetrics::forWidth(560).trackThick, 6);
    EXPECT_EQ(PlayerMetrics::forWidth(560).captionHeight, 16);
    // Below 560 the captions get no height at all.
    EXPECT_EQ(PlayerMetrics::forWidth(559).captionHeight, 0);
    EXPECT_NE(PlayerMetrics::forWidth(559), PlayerMetrics::forWidth(560));
    EXPECT_NE(qHash(PlayerMetrics::forWidth(559)), qHash(PlayerMetrics::forWidth(560)));
    EXPECT_EQ(PlayerMetrics::bottomBandPx(1920), 174);
    EXPECT_EQ(PlayerMetrics::bottomBandPx(559), 140);
}

namespace {

// Counts what the card calls back. The callbacks keep a pointer to this object, so it must outlive
// the card, and the tests declare it first.
struct CardCalls {
    int back = 0, retry = 0, standard = 0;
    Media3StatusCard::Callbacks callbacks(bool withStandard)
    {
        Media3StatusCard::Callbacks cb;
        cb.back = [this] { ++back; };
        cb.retry = [this] { ++retry; };
        // Leaving useStandard empty tells the card that there is no standard player to switch to.
        if (withStandard)
            cb.useStandard = [this] { ++standard; };
        return cb;
    }
};

// Keeps the order of the buttons, as the tests check the order as well as the presence.
QStringList keysOf(const Media3StatusCard& card)
{
    QStringList out;
    for (const QVariant& b : card.buttonList())
        out << b.toMap().value("key").toString();
    return out;
}

} // namespace

// Covers the diagnostic line, then the title, body and buttons that follow from the kind of
// failure and the caller's options.
TEST(Media3StatusCard, TextsButtonsAndDetail)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    // The line joins category, code, HTTP status and step. A missing status is written as na, so
    // the field is always there.
    EXPECT_EQ(Media3StatusCard::detailLine({Media3ErrorCategory::decoderInit, 4001, {}, std::nullopt, {}, 2}),
              "W:decoder-init 4001 http=na step=2");
    EXPECT_EQ(Media3StatusCard::detailLine({Media3ErrorCategory::http, 2004, {}, 404, {}, 0}), "W:http 2004 http=404 step=0");
    EXPECT_EQ(Media3StatusCard::detailLine({Media3ErrorCategory::behindLive, 1002, {}, std::nullopt, {}, 1}),
              "W:behind-live 1002 http=na step=1");

    struct Case {
        const char* name;
        Media3ErrorCategory category;
        // The standard button needs both offer and a callback. Either one alone gives the
        // two-button card.
        bool vod, offer, withStandard, standardFirst;
        L10nKey title, body;
        QStringList keys;
    };
    const QStringList three{"media3-card-retry", "media3-card-standard", "media3-card-back"};
    const QStringList two{"media3-card-retry", "media3-card-back"};
    // Decoding, decoder-init and unsupported failures get the decoder body, while network and
    // timeout get the general one. The title depends only on live or VOD. standardFirst moves the
    // button to the front and changes nothing when the button is absent.
    const Case cases[] = {
        {"live decoder", Media3ErrorCategory::decoding, false, true, true, false, L10nKey::media3ErrorTitle,
         L10nKey::media3DecoderBody, three},
        {"live network", Media3ErrorCategory::network, false, false, true, false, L10nKey::media3ErrorTitle,
         L10nKey::media3ErrorBody, two},
        {"vod unsupported", Media3ErrorCategory::unsupported, true, true, false, false, L10nKey::vodErrorTitle,
         L10nKey::vodDecoderBody, two},
        {"vod timeout, standard first", Media3ErrorCategory::timeout, true, true, true, true, L10nKey::vodErrorTitle,
         L10nKey::vodErrorBody, {"media3-card-standard", "media3-card-retry", "media3-card-back"}},
        {"standard first without the button", Media3ErrorCategory::decoderInit, true, true, false, true,
         L10nKey::vodErrorTitle, L10nKey::vodDecoderBody, two},
    };
    for (const Case& c : cases) {
        CardCalls calls;
        // The returned card belongs to the caller, so it goes into a unique_ptr straight away.
        std::unique_ptr<Media3StatusCard> card(Media3StatusCard::forFailure(
            {c.category, 1, {}, std::nullopt, {}, 0}, c.offer, calls.callbacks(c.withStandard), en, c.vod, c.standardFirst));
        EXPECT_EQ(card->title(), en.text(c.title)) << c.name;
        EXPECT_EQ(card->body(), en.text(c.body)) << c.name;
        EXPECT_EQ(keysOf(*card), c.keys) << c.name;
        // The label is present exactly when the third button is.
        EXPECT_EQ(card->standardLabel().has_value(), c.keys.size() == 3) << c.name;
        // Primary goes with the first place and not with a certain button, so it moves along when
        // the standard player comes first.
        EXPECT_TRUE(card->buttonList().first().toMap().value("primary").toBool()) << c.name;
    }
}

// Follows the focus and activation of a three-button card, where 0 is retry, 1 the standard player
// and 2 back.
TEST(Media3StatusCard, FocusWrapsAndOkWaitsForTheGuard)
{
    using T = TvKeyEvent;
    ManualClock clock;
    CardCalls calls;
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    std::unique_ptr<Media3StatusCard> card(Media3StatusCard::forFailure(
        {Media3ErrorCategory::network, 1, {}, std::nullopt, {}, 0}, true, calls.callbacks(true), en, true));
    // Set before the card is shown, so the waiting time for OK is measured in manual time.
    card->setClock(&clock);
    EXPECT_EQ(card->focusIndex(), -1);
    EXPECT_TRUE(card->onKey(T::make(T::Down, Qt::Key_Down))) << "no focus: the primary takes it";
    // The first arrow only places the focus on button 0. It does not also move on to 1.
    EXPECT_EQ(card->focusIndex(), 0);
    card->shown();
    EXPECT_EQ(card->focusIndex(), 0);

    // Left to right: Down and Right forward, Up and Left back, wrapping.
    const std::pair<int, int> ltr[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Left, 2},
                                       {Qt::Key_Up, 1}};
    // Starting from 0 the focus goes 1, 2, wraps to 0, wraps back to 2 and then to 1. The pairs
    // build on one another, so their order matters.
    for (const auto& [key, want] : ltr) {
        EXPECT_TRUE(card->onKey(T::make(T::Down, key)));
        EXPECT_EQ(card->focusIndex(), want);
    }
    EXPECT_TRUE(card->onKey(T::make(T::Repeat, Qt::Key_Down))) << "other arrow events are consumed";
    EXPECT_TRUE(card->onKey(T::make(T::Up, Qt::Key_Down)));
    // The repeat and the release were consumed without moving the focus, so a held arrow does not
    // run round the card.
    EXPECT_EQ(card->focusIndex(), 1);
    card->setRightToLeft(true);
    EXPECT_TRUE(card->onKey(T::make(T::Down, Qt::Key_Left)));
    EXPECT_EQ(card->focusIndex(), 2) << "right to left: Left goes forward";
    EXPECT_TRUE(card->onKey(T::make(T::Down, Qt::Key_Right)));
    // Right now goes back, from 2 to 1. The OK checks below rely on the focus being on the
    // standard button.
    EXPECT_EQ(card->focusIndex(), 1);

    // OK within 400 ms passes on unused; from 400 ms it activates.
    clock.advance(399);
    // Returns false, so the early OK is not consumed. This keeps a press meant for the screen
    // before from triggering a button.
    EXPECT_FALSE(card->onKey(T::make(T::Down, Qt::Key_Return)));
    EXPECT_EQ(calls.standard, 0);
    clock.advance(1);
    EXPECT_TRUE(card->onKey(T::make(T::Down, Qt::Key_Return)));
    EXPECT_EQ(calls.standard, 1);
    card->tap(0);
    EXPECT_EQ(calls.retry, 1) << "a tap acts at once";
    // The release is still consumed, so it does not reach whatever lies behind the card.
    EXPECT_TRUE(card->onKey(T::make(T::Up, Qt::Key_Escape)));
    EXPECT_EQ(calls.back, 0) << "Back acts on key down only";
    EXPECT_TRUE(card->onKey(T::make(T::Down, Qt::Key_Escape)));
    EXPECT_EQ(calls.back, 1);
    // Keys that mean nothing to the card pass on.
    EXPECT_FALSE(card->onKey(T::make(T::Down, Qt::Key_A)));
}

// Steps the seek bar through holding, releasing, dragging and tapping in virtual time, collecting
// the seeks it asks for.
TEST(SeekBarController, HoldReleaseAndCommitTimers)
{
    using T = TvKeyEvent;
    olvotest::VirtualTime vt;
    SeekBarController bar;
    bar.setClock(&vt);
    // One object serves as clock and as timer source, so each advance moves the hold times and the
    // pending commits together.
    bar.setTimers(&vt);
    QList<qint64> seeks;
    QObject::connect(&bar, &SeekBarController::seekTo, [&](qint64 ms) { seeks << ms; });
    // Position, duration and buffered end. The position is not updated after a seek below, so each
    // new scrub starts from 30 minutes again.
    bar.setProgress(30 * kMin, 90 * kMin, 60'000);
    EXPECT_FALSE(bar.onKey(T::make(T::Down, Qt::Key_Right))) << "no seeking yet: the key passes on";
    bar.setCanSeek(true);
    EXPECT_EQ(bar.valueText(), "30:00 / 1:30:00");

    // Press and hold Right: a step, then repeats every 50 ms, then the
    // release commits 450 ms later.
    EXPECT_TRUE(bar.onKey(T::make(T::Down, Qt::Key_Right)));
    EXPECT_EQ(bar.targetMs(), 30 * kMin + 5000);
    for (int i = 0; i < 10; ++i) {
        vt.advance(50);
        EXPECT_TRUE(bar.onKey(T::make(T::Repeat, Qt::Key_Right)));
    }
    EXPECT_TRUE(bar.holding());
    // Repeats every 50 ms reach 125 ms at 150, 250, 400 and 500 ms, as the rest is kept after each
    // step. Dropping it would give three steps instead of four.
    EXPECT_EQ(bar.targetMs(), 30 * kMin + 5000 + 4 * 5000) << "500 ms held: four 125 ms quanta of 5 s";
    // While scrubbing, the texts follow the target: 5 s from the press and 20 s from the hold.
    EXPECT_EQ(bar.positionText(), "30:25");
    EXPECT_EQ(bar.bubbleDelta(), "+0:25");
    EXPECT_EQ(bar.valueText(), "Jump to 30:25");
    EXPECT_TRUE(bar.onKey(T::make(T::Up, Qt::Key_Right)));
    vt.advance(449);
    // The release itself does not seek. It starts the 450 ms wait, and the last of those comes
    // with the next advance.
    EXPECT_TRUE(seeks.isEmpty());
    vt.advance(1);
    EXPECT_EQ(seeks, (QList<qint64>{30 * kMin + 25'000}));
    EXPECT_FALSE(bar.scrubbing());

    // A press left alone commits 800 ms after its step.
    seeks.clear();
    bar.onKey(T::make(T::Down, Qt::Key_Left));
    vt.advance(799);
    EXPECT_TRUE(seeks.isEmpty());
    vt.advance(1);
    // One seek, 5 s back from the reported 30 minutes, not from the 30:25 sought before.
    EXPECT_EQ(seeks, (QList<qint64>{30 * kMin - 5000}));

    // A drag under a second away seeks nowhere at its end; a tap seeks at once.
    seeks.clear();
    bar.dragTo(30 * kMin + 800);
    EXPECT_TRUE(bar.scrubbing());
    EXPECT_FALSE(bar.commitPending()) << "a drag waits for its end";
    bar.dragEnd();
    // 800 ms is under the one-second minimum, so ending the drag drops the scrub without a seek.
    EXPECT_TRUE(seeks.isEmpty());
    bar.tapAt(45 * kMin);
    // The seek is there without any advance of the time, so a tap waits for no timer.
    EXPECT_EQ(seeks, (QList<qint64>{45 * kMin}));

    // OK commits a running scrub; with none it passes on.
    seeks.clear();
    bar.onKey(T::make(T::Down, Qt::Key_Right));
    EXPECT_TRUE(bar.onKey(T::make(T::Down, Qt::Key_Return)));
    EXPECT_EQ(seeks.size(), 1);
    // The OK before ended the scrub, so this one finds nothing to commit and is left for others to
    // handle.
    EXPECT_FALSE(bar.onKey(T::make(T::Down, Qt::Key_Return)));

    // No duration: taps and drags do nothing.
    seeks.clear();
    // A duration of 0 leaves nothing to map a position onto, so a drag does not even start a
    // scrub.
    bar.setProgress(0, 0, 0);
    bar.tapAt(1000);
    bar.dragTo(1000);
    EXPECT_TRUE(seeks.isEmpty());
    EXPECT_FALSE(bar.scrubbing());
}
