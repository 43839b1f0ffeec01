// The nav bar's width plan over a pinned measure: the brand slot, the pill
// levels dropped in turn, the shrunk wordmark, the chip's and the clock's
// reserves, and the store name's suffix.
#include "widgets/home_v2/home_v2_nav.h"

#include <gtest/gtest.h>

void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
// Shared by the whole file and not cleared between tests, so a contains() check proves only that
// some plan so far has measured the text.
QStringList g_measured;
// Half the font size per character makes widths independent of the fonts installed: "Star" at size
// 20 is 40 wide. Having the same signature as a real measurer lets compute() take it as an
// argument.
double fake(const QString& t, const HomeV2TextStyle& st)
{
    g_measured.append(t);
    return t.size() * st.size * 0.5;
}
// The height stays at 1080, so the scale follows the width alone.
HomeV2Metrics at(double w) { return HomeV2Metrics::of(QSizeF(w, 1080)); }

// Expiry, devices and version are all filled, so there is a part to drop as the pill level rises.
HomeV2StatusInfo fullPill()
{
    HomeV2StatusInfo i;
    i.color = Qt::green;
    i.label = QStringLiteral("Active");
    i.expiryLine = QStringLiteral("Playlist: 02/01/2027");
    i.devicesLine = QStringLiteral("Devices: 1 of 2 in use right now on this account");
    i.versionLabel = QStringLiteral("v1.0");
    return i;
}
} // namespace

TEST(HomeV2NavPlan, WideBarKeepsTheDesiredSlotAndTheWholePill)
{
    // The slot wants 0.206 of the bar: 0.206 × 1920 = 395.52, which toString() below rounds to
    // 395.5.
    const HomeV2NavPlan p = HomeV2NavPlan::compute(at(1920), QStringLiteral("Star"), fullPill(), false, fake);
    EXPECT_NEAR(p.slot, 0.206 * 1920, 1e-9);
    EXPECT_TRUE(p.wordmark);
    EXPECT_FALSE(p.shrunk);
    EXPECT_EQ(p.pillLevel, 0);
    EXPECT_NEAR(p.width, HomeV2NavPlan::pillWidth(fullPill(), 1, fake), 1e-9);
    EXPECT_TRUE(g_measured.contains(QStringLiteral("12:00 AM"))) << "the clock always reserves 12:00 AM";
    EXPECT_EQ(p.toString().left(33), QStringLiteral("HomeV2NavPlan(slot 395.5, wordmar"));
}

TEST(HomeV2NavPlan, FitDropsPillPartsBeforeTheWordmark)
{
    // The fit of one level, straight from its inputs: desired 100, need 80.
    const HomeV2NavPlan a = HomeV2NavPlan::_fit(100, 50, 200, 80, 1);
    // In these rows the slot is the smaller of 100 and 200 minus the pill, and the wordmark's room
    // is that slot less 18. A pill of 110 leaves a slot of 90 and room for 72 of the needed 80, so
    // the wordmark shrinks; a pill of 130 leaves 52, or 65 %, so it goes.
    EXPECT_EQ(a, (HomeV2NavPlan{100, true, false, 0, 50}));
    EXPECT_EQ(HomeV2NavPlan::_fit(100, 100, 200, 80, 1), (HomeV2NavPlan{100, true, false, 0, 100}));
    EXPECT_EQ(HomeV2NavPlan::_fit(100, 102, 200, 80, 1), (HomeV2NavPlan{98, true, false, 0, 102})) << "room 80 = need";
    EXPECT_EQ(HomeV2NavPlan::_fit(100, 110, 200, 80, 1), (HomeV2NavPlan{90, true, true, 0, 110})) << "room 72: 90 % of the need";
    EXPECT_EQ(HomeV2NavPlan::_fit(100, 130, 200, 80, 1), (HomeV2NavPlan{70, false, false, 0, 130})) << "room 52: under 75 %";
    EXPECT_EQ(HomeV2NavPlan::_fit(100, 190, 200, 80, 1).slot, 62) << "never below the mark and its gap";
    // A width that cannot be measured must end in the smallest form and not be taken for one that
    // fits.
    EXPECT_FALSE(HomeV2NavPlan::_fit(100, std::nan(""), 200, 80, 1).wordmark) << "NaN does not fit";

    // Narrowing the bar lowers the pill level step by step.
    int lastLevel = 0;
    bool markOnlySeen = false;
    for (double w = 1920; w >= 400; w -= 20) {
        // The scale is fixed at 1 and not derived from w; otherwise the text would shrink along
        // with the bar and the room would not run out in the same way.
        const HomeV2NavPlan p = HomeV2NavPlan::compute(HomeV2Metrics{w, 1080, 1}, QStringLiteral("Sample TV Store"), fullPill(), true, fake);
        EXPECT_GE(p.pillLevel, lastLevel) << w;
        lastLevel = p.pillLevel;
        if (!p.wordmark) {
            EXPECT_EQ(p.pillLevel, 3) << "the wordmark goes only after level 3";
            markOnlySeen = true;
        }
    }
    // These two checks prove that the loop really got as far as level 3 and the mark alone;
    // without them the condition inside it could pass by never being met.
    EXPECT_EQ(lastLevel, 3);
    EXPECT_TRUE(markOnlySeen);
}

TEST(HomeV2NavPlan, ChipReserveAndNoStatus)
{
    // No status: one fit at level 0 with no pill.
    const HomeV2NavPlan none = HomeV2NavPlan::compute(at(1280), QStringLiteral("Star"), std::nullopt, false, fake);
    EXPECT_EQ(none.pillLevel, 0);
    EXPECT_DOUBLE_EQ(none.width, 0);

    // Where the pill pushes into the slot, the chip takes 188 + 12·s from it
    // (188 unscaled): a 1400-wide bar at scale 0.5 with a long one-line pill.
    const HomeV2Metrics m{1400, 1080, 0.5};
    HomeV2StatusInfo longPill;
    longPill.color = Qt::green;
    // Only the label is set, and no level drops the label. The pill therefore keeps its width at
    // all levels and cannot absorb the chip's reserve, which has to come out of the slot.
    longPill.label = QString(135, QLatin1Char('x'));
    const HomeV2NavPlan without = HomeV2NavPlan::compute(m, QStringLiteral("S"), longPill, false, fake);
    const HomeV2NavPlan with = HomeV2NavPlan::compute(m, QStringLiteral("S"), longPill, true, fake);
    // The exact difference below holds only while the slot is under its desired 288.4; at that cap
    // part of the chip's reserve would not show. At scale 0.5 the difference is 188 + 6 = 194.
    ASSERT_LT(without.slot, 0.206 * 1400);
    ASSERT_TRUE(with.wordmark);
    EXPECT_NEAR(without.slot - with.slot, 188 + 12 * 0.5, 1e-9);
    const HomeV2NavPlan q = HomeV2NavPlan::compute(at(1000), QStringLiteral("S"), std::nullopt, true, fake);
    const HomeV2NavPlan r = HomeV2NavPlan::compute(at(1000), QStringLiteral("S"), std::nullopt, false, fake);
    // Not a strict comparison: without a pill there may be room enough for the chip to leave the
    // slot as it is.
    EXPECT_LE(q.slot, r.slot);
}

TEST(HomeV2NavBar, SuffixSplit)
{
    // The suffix keeps its leading space, so main and suffix joined give the name again. A name
    // that is nothing but a suffix is not split, as main would be empty, and "Pro Player" loses
    // only its last word.
    const struct {
        const char* name;
        const char* main;
        const char* suffix;
    } cases[] = {{"Star Player", "Star", " Player"}, {"Star Pro", "Star", " Pro"}, {" Pro", " Pro", ""},
                 {" Player", " Player", ""},         {"Star", "Star", ""},           {"Pro Player", "Pro", " Player"}};
    for (const auto& c : cases) {
        const auto [main, suffix] = HomeV2NavBar::brandSplit(QString::fromUtf8(c.name));
        EXPECT_EQ(main, QString::fromUtf8(c.main)) << c.name;
        EXPECT_EQ(suffix, QString::fromUtf8(c.suffix)) << c.name;
    }
    // Two lines of 19 and 15 at 1.2 make 40.8, and 3 + 20 more give 63.8. That is just under the
    // bar's minimum, so heightOf() below yields 64.
    EXPECT_NEAR(HomeV2NavBar::pillHeight(1), (19 + 15) * 1.2 + 3 + 20, 1e-9);
    EXPECT_DOUBLE_EQ(HomeV2NavBar::heightOf(HomeV2Metrics::of(QSizeF(1920, 1080))), std::max(64.0, HomeV2NavBar::pillHeight(1)));
}
