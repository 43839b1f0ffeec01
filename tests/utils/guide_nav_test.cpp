/*
 * Checks the time arithmetic of a programme guide: the half-hour grid, the choice of a programme
 * for a moment, steps between programmes, and the progress and clock texts. Moments are epoch
 * milliseconds and the zone is passed alongside, so results do not depend on the machine's own
 * zone. Programme lookups answer with an index into the schedule, or -1 for none.
 */
#include "utils/guide_nav.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QTimeZone kPlus2(7200);
// An offset of 5:45 puts local half hours at quarter past and quarter to in UTC. Flooring the bare
// epoch value would land on local :15 or :45.
const QTimeZone kKathmandu(5 * 3600 + 45 * 60);

qint64 at(const QTimeZone& z, int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), z).toMSecsSinceEpoch();
}

EpgEntry prog(qint64 startMs, qint64 stopMs)
{
    EpgEntry e;
    e.title = QStringLiteral("p");
    e.start = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC);
    e.stop = QDateTime::fromMSecsSinceEpoch(stopMs, Qt::UTC);
    return e;
}

// Local clock times of 15 June 2024 in UTC+2.
qint64 h(int hour, int minute = 0) { return at(kPlus2, 2024, 6, 15, 0, 0) + (hour * 60 + minute) * 60'000LL; }

} // namespace

TEST(GuideNav, HalfHourGridInTheLocalZone)
{
    EXPECT_EQ(guideFloor30(at(kPlus2, 2024, 6, 15, 10, 29, 59, 999), kPlus2), at(kPlus2, 2024, 6, 15, 10, 0));
    EXPECT_EQ(guideFloor30(at(kPlus2, 2024, 6, 15, 10, 30), kPlus2), at(kPlus2, 2024, 6, 15, 10, 30));
    // Steps of 7 minutes share no factor with 30, so every minute within a half hour comes up.
    for (int m = 0; m < 24 * 60; m += 7) {
        const qint64 t = at(kKathmandu, 2024, 6, 15, 0, 0) + m * 60'000LL;
        const QTime local = QDateTime::fromMSecsSinceEpoch(guideFloor30(t, kKathmandu), kKathmandu).time();
        ASSERT_TRUE(local.minute() == 0 || local.minute() == 30) << m;
        ASSERT_EQ(local.second(), 0);
        ASSERT_LE(guideFloor30(t, kKathmandu), t);
        ASSERT_GT(guideFloor30(t, kKathmandu), t - 1'800'000);
    }
    // Plain integer division rounds toward zero and would give 0 here.
    EXPECT_EQ(guideFloor30(-1, QTimeZone::utc()), -1'800'000); // before the epoch, still floored

    // At 20:10 the view may start from 19:00 up to h(32), which is 08:00 the next day: one hour
    // before and twelve hours after 20:00.
    const qint64 now = h(20, 10);
    const struct {
        qint64 start, expected;
    } clamp[] = {
        {h(19), h(19)}, {h(18, 30), h(19)}, {h(32), h(32)}, {h(32, 30), h(32)}, {h(25), h(25)},
    };
    for (const auto& c : clamp)
        EXPECT_EQ(guideClampViewStart(c.start, now, kPlus2), c.expected);
}

TEST(GuideNav, CoveringShadowsAndSteps)
{
    const EpgSchedule gap = {prog(h(10), h(11)), prog(h(12), h(13))};
    EXPECT_EQ(guideProgCovering(gap, h(10, 30)), 0);
    EXPECT_EQ(guideProgCovering(gap, h(11, 30)), 1); // in the gap: the later one
    EXPECT_EQ(guideProgCovering(gap, h(14)), 1);     // after the last
    EXPECT_EQ(guideProgCovering(gap, h(9)), 0);
    // Programmes without length are never chosen, even at their exact start.
    EXPECT_EQ(guideProgCovering({prog(h(10), h(10)), prog(h(11), h(11))}, h(10)), -1);
    EXPECT_EQ(guideProgCovering({}, h(10)), -1);

    const qint64 s = h(10), e = h(13);
    // The second programme lies wholly inside the first, which runs until 11:30, so nothing of it
    // is left to paint. In the pushed schedule below, the second one still sticks out from 11:00
    // to 12:00.
    const EpgSchedule under = {prog(h(10), h(11, 30)), prog(h(11), h(11, 15))};
    EXPECT_TRUE(guideProgShadowed(under, 1, s, e));
    EXPECT_FALSE(guideProgShadowed(under, 0, s, e));
    const EpgSchedule pushed = {prog(h(10), h(11)), prog(h(10, 30), h(12))};
    EXPECT_FALSE(guideProgShadowed(pushed, 1, s, e));
    // Navigation at 11:05 over A and a shadowed B lands on a cell that is painted.
    EXPECT_EQ(guideProgCovering(under, h(11, 5)), 0);
    const EpgSchedule three = {prog(h(10), h(11, 30)), prog(h(11), h(11, 15)), prog(h(11, 30), h(12))};
    EXPECT_EQ(guideProgCoveringVisible(three, h(11, 10), s, e), 0);

    const EpgEntry atEnd = prog(e, e + 3'600'000), endsAtStart = prog(s - 3'600'000, s);
    // The window includes its start but not its end, and a programme that merely touches either
    // edge has no width in it.
    EXPECT_FALSE(guideProgPaintable(atEnd, s, e));
    EXPECT_TRUE(guideProgShadowed({atEnd}, 0, s, e));
    EXPECT_FALSE(guideProgPaintable(endsAtStart, s, e));
    EXPECT_TRUE(guideProgVisible(prog(h(11), h(11, 10)), s, e));
    // Only 14 minutes of this two-hour programme fall inside the window, which is too little; the
    // 15 minutes of the next one are enough. The ten-minute programme above passes although it is
    // shorter, lying wholly inside.
    EXPECT_FALSE(guideProgVisible(prog(h(8, 14), h(10, 14)), s, e));
    EXPECT_TRUE(guideProgVisible(prog(h(8, 15), h(10, 15)), s, e));

    // The middle programme has no length, so steps in both directions pass over it.
    const EpgSchedule steps = {prog(h(10), h(11)), prog(h(11), h(11)), prog(h(11), h(12))};
    EXPECT_EQ(guideStepProg(steps, 0, 1), 2);
    EXPECT_EQ(guideStepProg(steps, 2, -1), 0);
    EXPECT_EQ(guideStepProg(steps, 2, 1), -1);
    EXPECT_EQ(guideStepProg(steps, 0, -1), -1);
    // From no selection, a step forward lands on the first programme.
    EXPECT_EQ(guideStepProg(steps, -1, 1), 0);
}

TEST(GuideNav, FractionsAndTexts)
{
    const EpgEntry p = prog(h(10), h(11));
    EXPECT_DOUBLE_EQ(guideElapsedFraction(p, h(10, 15)), 0.25);
    EXPECT_DOUBLE_EQ(guideElapsedFraction(p, h(9)), 0.0);
    EXPECT_DOUBLE_EQ(guideElapsedFraction(p, h(12)), 1.0);
    // Without length there is nothing to divide by, so the fraction is 0.
    EXPECT_DOUBLE_EQ(guideElapsedFraction(prog(h(10), h(10)), h(10)), 0.0);
    EXPECT_EQ(guideHm(h(9, 5), kPlus2), QStringLiteral("09:05"));
    EXPECT_EQ(guideHm(h(23, 59), kPlus2), QStringLiteral("23:59"));
    // Calendar days count, not hours: these two are almost 24 hours apart on one date, while the
    // next two are one hour apart across midnight.
    EXPECT_EQ(guideDayOffset(h(23, 59), h(0, 1), kPlus2), 0);
    EXPECT_EQ(guideDayOffset(h(24), h(23), kPlus2), 1);
    EXPECT_EQ(guideDayOffset(h(-1), h(0), kPlus2), -1);

    // A spring-forward night (Europe/Berlin, 31 March 2024): still one day.
    const QTimeZone berlin("Europe/Berlin");
    // Skipped where the system has no data for this zone.
    if (berlin.isValid()) {
        const qint64 evening = at(berlin, 2024, 3, 30, 22, 0);
        EXPECT_EQ(guideDayOffset(at(berlin, 2024, 3, 31, 0, 30), evening, berlin), 1);
        // The clock jumps from 02:00 to 03:00 that night, so 31 March has only 23 hours, yet its
        // late evening is still one day on.
        EXPECT_EQ(guideDayOffset(at(berlin, 2024, 3, 31, 23, 30), evening, berlin), 1);
        EXPECT_EQ(guideHm(at(berlin, 2024, 3, 31, 3, 0), berlin), QStringLiteral("03:00"));
        EXPECT_EQ(guideFloor30(at(berlin, 2024, 3, 31, 3, 10), berlin), at(berlin, 2024, 3, 31, 3, 0));
    }
}
