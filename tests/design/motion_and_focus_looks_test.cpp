// Motion levels and scaled durations, route transitions, stagger slots and
// the focus looks of the kit.
#include "design/motion_policy.h"
#include "design/olvo_back_chip.h"
#include "design/olvo_focus_frame.h"
#include "design/olvo_focusable.h"
#include "support/test_support.h"
#include "utils/page_transitions.h"
#include "widgets/glow_focus_card.h"
#include "widgets/stagger_group.h"

#include <gtest/gtest.h>

namespace {

// Checks how flags such as focused, calm and low tier become durations, scales, borders and glows,
// by comparing the results of plain function calls with expected values written out by hand. The
// stagger group, the glow focus card and the back chip keep state between calls, so their tests
// drive a controller step by step and the order of the calls matters. Only the card's key test
// waits for time to pass; the others read their results straight after the call. Each test builds
// its own objects, so the tests can run in any order.
TEST(MotionPolicy, LevelsFromTheirInputs)
{
    struct Row {
        MotionInputs in;
        MotionLevel of;
    };
    const Row rows[] = {
        {{false, false, false}, MotionLevel::full},
        {{false, false, true}, MotionLevel::reduced},
        {{true, false, false}, MotionLevel::off}, // a view's setting wins even on a strong device
        {{false, true, true}, MotionLevel::off},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MotionPolicy::of(r.in), r.of) << motionLevelText(r.of).toStdString();
    // Without a view the view's setting is not seen.
    EXPECT_EQ(MotionPolicy::level(false, true), MotionLevel::full);
    // The second argument has the opposite sense to the third input in the table above: here false
    // gives reduced, there true does.
    EXPECT_EQ(MotionPolicy::level(false, false), MotionLevel::reduced);
    // Off wins over the flag that would otherwise give full motion.
    EXPECT_EQ(MotionPolicy::level(true, true), MotionLevel::off);
    EXPECT_EQ(motionLevelText(MotionLevel::reduced), QStringLiteral("MotionLevel.reduced"));
}

// Reduced motion halves a duration and then caps it at 100 ms; off gives 0 and full leaves it
// alone.
TEST(MotionPolicy, ScaledDurations)
{
    struct Row {
        int ms;
        MotionLevel level;
        int expected;
    };
    // 150 halves to 75 and stays under the cap; 250 halves to 125 and 480 to 240, and both come
    // back as 100. 200 lands exactly on the cap.
    const Row rows[] = {{150, MotionLevel::reduced, 75}, {250, MotionLevel::reduced, 100}, {200, MotionLevel::reduced, 100},
                        {160, MotionLevel::reduced, 80}, {480, MotionLevel::reduced, 100}, {480, MotionLevel::off, 0},
                        {150, MotionLevel::off, 0},      {150, MotionLevel::full, 150}};
    for (const Row& r : rows)
        EXPECT_EQ(MotionPolicy::d(r.ms, r.level), r.expected) << r.ms << " " << int(r.level);
    EXPECT_EQ(MotionPolicy::dUs(151, MotionLevel::reduced), 75) << "microseconds halved, remainder dropped";
}

TEST(PageTransitions, RoutesFollowTheDevice)
{
    EXPECT_EQ(PageTransitions::olvoRoute(false, false), (RouteTransition{RouteTransition::FadeSlide, 200, 120, false}));
    // Either flag alone is enough to make the route instant; this line sets the second and the
    // next line the first.
    EXPECT_EQ(PageTransitions::olvoRoute(false, true).pushMs, 0) << "calm: instant";
    EXPECT_EQ(PageTransitions::olvoRoute(true, false).popMs, 0);
    EXPECT_TRUE(PageTransitions::fadeSlideRoute(true).forceLeftToRight) << "the player stays left to right";
    EXPECT_EQ(PageTransitions::fadeSlideRoute().pushMs, 0);
    EXPECT_EQ(PageTransitions::snapRouteDuration(MotionLevel::full), 120);
    // Reduced motion drops the snap fade entirely instead of halving its 120 ms, so this duration
    // does not follow the scaling rule of MotionPolicy::d.
    EXPECT_EQ(PageTransitions::snapRouteDuration(MotionLevel::reduced), 0);
    EXPECT_EQ(PageTransitions::snapRoute(MotionLevel::full), (RouteTransition{RouteTransition::Fade, 120, 120, false}));
    // Only the two ends of the transition are pinned: invisible and shifted by 0.02 at 0, opaque
    // and in place at 1. The curve between them can change without failing here.
    const auto start = PageTransitions::olvoTransitionAt(0);
    EXPECT_DOUBLE_EQ(start.opacity, 0);
    EXPECT_DOUBLE_EQ(start.shiftFraction, 0.02);
    const auto end = PageTransitions::olvoTransitionAt(1);
    EXPECT_DOUBLE_EQ(end.opacity, 1);
    EXPECT_DOUBLE_EQ(end.shiftFraction, 0);
}

TEST(Stagger, SlotTable)
{
    const auto& table = StaggerItem::_slots();
    // Eight slots start 40 ms apart and last 200 ms each, so neighbours overlap. The last runs
    // from 280 to 480 ms, which makes 480 ms the length of the whole group.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(table[size_t(i)].startMs, i * 40);
        EXPECT_EQ(table[size_t(i)].endMs, i * 40 + 200);
    }
    struct Row {
        int index;
        double ms;
        // A negative value is a marker, not an expected result: it asks only that the item has not
        // finished yet.
        double t;
    };
    // At 100 ms item 0 is half way through its slot, and 1 - (1 - 0.5)^3 = 0.875. Indexes outside
    // 0 to 7 have no slot and count as finished from the start, so items beyond the eighth are
    // shown at once.
    const Row rows[] = {
        {0, 0, 0},       {0, 200, 1},      {0, 100, 1 - 0.125}, // ease-out-cubic at half way
        {7, 280, 0},     {7, 479, -1},     {7, 480, 1},         // index 7 ends with the group
        {8, 0, 1},       {-1, 0, 1},       {3, 120, 0},
    };
    for (const Row& r : rows) {
        // StaggerItem::t takes the progress of the whole group from 0 to 1, not milliseconds,
        // hence the division by the group's 480 ms.
        const double t = StaggerItem::t(r.index, r.ms / 480.0);
        if (r.t < 0)
            EXPECT_LT(t, 1.0) << r.index << "@" << r.ms;
        else
            EXPECT_NEAR(t, r.t, 1e-9) << r.index << "@" << r.ms;
    }
}

TEST(Stagger, GroupPlaysOnceAtFullMotionAndJumpsToTheEnd)
{
    // A group first resolved without animation puts its items at their end state at once.
    StaggerGroupController calm;
    calm.resolve(false);
    EXPECT_FALSE(calm.animate());
    EXPECT_EQ(calm.itemT(0), 1.0);

    StaggerGroupController g;
    g.resolve(true);
    EXPECT_TRUE(g.animate());
    EXPECT_TRUE(g.running());
    // Item 3 starts 120 ms into the group, so it still reads exactly 0 right after the start.
    EXPECT_EQ(g.itemT(3), 0.0);
    EXPECT_EQ(g.itemT(8), 1.0);
    // Resolving again with the same answer must not stop a running group.
    g.resolve(true);
    EXPECT_TRUE(g.running());
    g.resolve(false); // animations switched off while running
    EXPECT_FALSE(g.running());
    // Item 7 is the last to finish, so a value of 1 here shows that the group jumped to its end
    // and did not freeze where it was.
    EXPECT_EQ(g.itemT(7), 1.0);
    EXPECT_TRUE(g.animate()) << "animate never changes after the first time";
}

// One row of the appearance table. An invalid borderColor means that only the border's alpha is
// checked, and the glow numbers are ignored when glow is false.
struct LookCase {
    const char* name;
    GlowFocusInputs in;
    double scale;
    double border;
    QColor borderColor;
    bool glow;
    double glowAlpha, blur, spread;
    bool sheen;
};

TEST(GlowFocusCard, AppearanceTable)
{
    const QColor accent = Palette::accent;
    const QColor outline = Palette::outline;
    auto in = [](bool focused, bool selected, bool pressed, bool calm, bool low, double pulse = 0.3) {
        GlowFocusInputs i;
        i.focused = focused;
        i.selected = selected;
        i.pressed = pressed;
        i.calm = calm;
        i.lowTier = low;
        i.pulse = pulse;
        return i;
    };
    // Calm and low tier take away different things. Calm alone removes the sheen and the pulsing
    // glow of a selected card but keeps the 1.04 focus scale; the low tier row also loses the
    // scale. Focus decides the border before selection does: 2 wide in the accent colour, against
    // 1.5 for a card that is only selected.
    const LookCase cases[] = {
        {"at rest", in(false, false, false, false, false), 1, 1, outline, false, 0, 0, 0, false},
        {"focused", in(true, false, false, false, false), 1.04, 2, accent, true, 0.55, 18, 1, true},
        {"focused on the low tier", in(true, false, false, true, true), 1, 2, accent, true, 0.55, 18, 1, false},
        {"pressed and focused", in(true, false, true, false, false), 1.015, 2, accent, true, 0.55, 18, 1, true},
        {"pressed, not focused", in(false, false, true, false, false), 0.985, 1, outline, false, 0, 0, 0, false},
        {"selected on a calm device", in(false, true, false, true, false), 1, 1.5, outline, false, 0, 0, 0, false},
        {"selected and focused, calm", in(true, true, false, true, false), 1.04, 2, accent, true, 0.55, 18, 1, false},
        {"selected, pulsing", in(false, true, false, false, false, 0.4), 1, 1.5, QColor(), true, 0.4 * 0.35, 16, 0, false},
        {"selected and focused", in(true, true, false, false, false), 1.04, 2, accent, true, 0.65, 24, 2, true},
    };
    for (const LookCase& c : cases) {
        const GlowFocusLook l = glowFocusLook(c.in);
        EXPECT_DOUBLE_EQ(l.scale, c.scale) << c.name;
        EXPECT_DOUBLE_EQ(l.borderWidth, c.border) << c.name;
        // The pulsing row has no fixed border colour because its alpha follows the pulse: 0.4 *
        // 0.7 = 0.28. Its glow follows the same pulse at 0.4 * 0.35 = 0.14.
        if (c.borderColor.isValid())
            EXPECT_EQ(l.borderColor, c.borderColor) << c.name;
        else
            EXPECT_NEAR(l.borderColor.alphaF(), 0.4 * 0.7, 0.01) << c.name;
        EXPECT_EQ(l.hasGlow, c.glow) << c.name;
        // Without a glow its colour, blur and spread are left unchecked, so a look may hold any
        // values there.
        if (c.glow) {
            EXPECT_NEAR(l.glowColor.alphaF(), c.glowAlpha, 0.01) << c.name;
            EXPECT_EQ(l.glowBlur, c.blur) << c.name;
            EXPECT_EQ(l.glowSpread, c.spread) << c.name;
        }
        EXPECT_EQ(l.sheenOpacity > 0, c.sheen) << c.name;
    }
    EXPECT_EQ(glowFocusLook(in(false, false, false, false, true)).animMs, 80);
    EXPECT_TRUE(glowFocusLook(in(false, false, false, false, true)).linearCurve);
    EXPECT_EQ(glowFocusLook(in(false, false, false, false, false)).animMs, 180);
    EXPECT_DOUBLE_EQ(glowPulseAt(0), 0.22);
    EXPECT_DOUBLE_EQ(glowPulseAt(1), 0.42);
}

// The state is a pair: whether the pulse runs, and its position from 0 to 1. Position 1 maps to
// 0.42 through glowPulseAt, so a calm device holds a steady glow by standing still at 1.
TEST(GlowFocusCard, PulseRunsOnlyWhileLitOnLivelyDevices)
{
    EXPECT_EQ(glowPulseOnCreate(false, false), (GlowPulseState{false, 0}));
    EXPECT_EQ(glowPulseOnCreate(true, false), (GlowPulseState{true, 0}));
    EXPECT_EQ(glowPulseOnCreate(true, true), (GlowPulseState{false, 1})) << "calm: constant 0.42";
    // Losing the last reason to be lit stops the pulse and also resets its position, so the next
    // start begins at 0 and not at 0.5.
    EXPECT_EQ(glowPulseOnSelectedChange({true, 0.5}, false, false, false), (GlowPulseState{false, 0}));
    EXPECT_EQ(glowPulseOnSelectedChange({true, 0.5}, false, true, false), (GlowPulseState{true, 0.5})) << "still focused";
    EXPECT_EQ(glowPulseOnFocusChange({false, 0}, true, false, false), (GlowPulseState{true, 0}));
    EXPECT_EQ(glowPulseOnFocusChange({true, 0.3}, false, false, false), (GlowPulseState{false, 0}));
    EXPECT_EQ(glowPulseOnFocusChange({false, 0}, true, false, true), (GlowPulseState{false, 1}));
    // A calm card has no running pulse to stop, yet its position must still go back to 0 or the
    // steady glow would stay after focus has left.
    EXPECT_EQ(glowPulseOnFocusChange({false, 1}, false, false, true), (GlowPulseState{false, 0}));
}

TEST(GlowFocusCard, KeysActivateAtOnceWithAShortPressEffect)
{
    GlowFocusCardController card;
    card.setFocused(true);
    int taps = 0;
    QObject::connect(&card, &GlowFocusCardController::activated, [&] { ++taps; });
    EXPECT_TRUE(card.keyPressed(Qt::Key_Return, 0, false));
    EXPECT_EQ(taps, 1) << "runs at once, not after the press effect";
    // No key release is sent in this test; the press effect has to end by itself.
    EXPECT_TRUE(card.pressed());
    EXPECT_DOUBLE_EQ(card.scale(), 1.015);
    EXPECT_TRUE(card.keyPressed(Qt::Key_Return, 0, true));
    EXPECT_EQ(taps, 2) << "every repeat activates again";
    // A key the card does not handle returns false and leaves the tap count alone.
    EXPECT_FALSE(card.keyPressed(Qt::Key_Delete, 0, false));
    // The 30 seconds are an upper limit for slow machines, not a fixed delay. Afterwards the scale
    // goes from the pressed 1.015 back to the focused 1.04.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !card.pressed(); }, 30000));
    EXPECT_DOUBLE_EQ(card.scale(), 1.04);

    // Removed during the press effect: nothing fires later. The press effect
    // of a card pressed after it ends after the doomed one's would have.
    auto* doomed = new GlowFocusCardController();
    doomed->keyPressed(Qt::Key_Space, 0, false);
    delete doomed;
    GlowFocusCardController later;
    later.setFocused(true);
    ASSERT_TRUE(later.keyPressed(Qt::Key_Space, 0, false));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !later.pressed(); }, 30000));
}

TEST(FocusFrames, FocusableFrameAndRing)
{
    EXPECT_EQ(olvoFocusableLook(true, false, 1.06).scale, 1.06);
    EXPECT_EQ(olvoFocusableLook(true, true, 1.06).scale, 1.0) << "calm devices do not scale";
    EXPECT_EQ(olvoFocusableLook(true, true, 1.06).animMs, 0);
    EXPECT_EQ(olvoFocusableLook(true, false, 1).borderWidth, 2.5);
    // An unfocused item has a fully transparent border colour.
    EXPECT_EQ(olvoFocusableLook(false, false, 1).borderColor.alpha(), 0);
    EXPECT_EQ(olvoFocusableLook(true, false, 1).glowColor.alpha(), 0x66);

    EXPECT_EQ(focusFrameMotion(MotionLevel::full, 4, 1.03), (FocusFrameMotion{200, 4, 1.03}));
    // Reduced motion halves the 200 ms but also drops the movement: the offset becomes 0 and the
    // scale 1, whatever the caller asked for.
    EXPECT_EQ(focusFrameMotion(MotionLevel::reduced, 4, 1.03), (FocusFrameMotion{100, 0, 1}));
    EXPECT_EQ(focusFrameMotion(MotionLevel::off, 4, 1.03), (FocusFrameMotion{0, 0, 1}));

    EXPECT_EQ(focusRingPlan(0, true), FocusRingPlan{}) << "progress 0: only the base outline";
    const FocusRingPlan half = focusRingPlan(0.5, true);
    EXPECT_TRUE(half.band);
    EXPECT_DOUBLE_EQ(half.bandEndAlpha, 0.3);
    EXPECT_EQ(half.glowStrokes, 2);
    EXPECT_DOUBLE_EQ(half.glowAlpha1, 0.11);
    EXPECT_DOUBLE_EQ(half.glowAlpha2, 0.05);
    // The second argument switches the glow strokes off even at full progress.
    EXPECT_EQ(focusRingPlan(1, false).glowStrokes, 0);
}

// The 15 % is a share of the free space, viewport minus extent, and the result is then held
// between 0 and the furthest scroll offset.
TEST(FocusFrames, EnsureVisibleAlignsAt15Percent)
{
    struct Row {
        double pos, extent, viewport, content, want;
    };
    // Row one: 1000 - 0.15 * (600 - 100) = 925. Row two gives 10 - 75 = -65, held at 0. Row three
    // gives 2950 - 82.5 = 2867.5, held at 3000 - 600 = 2400. In row four content minus viewport is
    // -300, so the upper limit itself must not fall below 0.
    const Row rows[] = {
        {1000, 100, 600, 3000, 1000 - 0.15 * 500}, // 15 % from the leading edge
        {10, 100, 600, 3000, 0},                   // cannot scroll before the start
        {2950, 50, 600, 3000, 2400},               // nor past the end
        {0, 100, 600, 300, 0},                     // content shorter than the viewport
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(ensureVisibleOffset(r.pos, r.extent, r.viewport, r.content, 0.15), r.want) << r.pos;
}

TEST(OlvoBackChip, OkRunsOnKeyDownAndEveryOkEventIsConsumed)
{
    OlvoBackChipController chip;
    int taps = 0;
    QObject::connect(&chip, &OlvoBackChipController::tapped, [&] { ++taps; });
    EXPECT_FALSE(chip.keyPressed(Qt::Key_Return, 0, false)) << "without a tap action no key is handled";
    chip.setHasTap(true);
    EXPECT_TRUE(chip.keyPressed(Qt::Key_Return, 0, false));
    // Repeats are consumed without tapping, unlike on the glow focus card, where each repeat
    // activates again. Returning true keeps a held key from being treated as unhandled.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(chip.keyPressed(Qt::Key_Return, 0, true));
    EXPECT_TRUE(chip.keyReleased(Qt::Key_Return, 0, false));
    EXPECT_EQ(taps, 1) << "held OK runs once";
    // The Qt key is deliberately not an OK key, so only the native scan code can identify it: 96
    // is the Linux key code of the keypad's Enter, and X11 adds 8.
    EXPECT_TRUE(chip.keyPressed(Qt::Key_F13, 96 + 8, false)) << "physical Numpad Enter";
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(chip.keyPressed(Qt::Key_Left, 0, false));
    EXPECT_EQ(backChipLook(true), (BackChipLook{2, Palette::accent, Palette::raisedSurface}));
    EXPECT_EQ(backChipLook(false), (BackChipLook{1, Palette::outline, Palette::surface}));
    // Focus alone lights the chip; no key needs to be down.
    chip.setFocused(true);
    EXPECT_TRUE(chip.lit());
}

} // namespace
