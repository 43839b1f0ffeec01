// The phone home page's rules: hero height, the landscape drop, the pill's
// gap and parts, the rail cards across and the rail reveal.
#include "widgets/home_v2/home_v2_phone_view.h"

#include <gtest/gtest.h>

void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

TEST(HomeV2Phone, SizesByWindow)
{
    // Portrait takes 46 % of the height, but at least 330 units: at 360 × 640 that is 294.4
    // against 304.6, so the minimum wins. Landscape gives 273 for a height of 390, which is 70 %.
    EXPECT_NEAR(HomeV2Phone::heroHeight(844, 1, false), 0.46 * 844, 1e-9);
    const double u360 = 360.0 / 390;
    EXPECT_NEAR(HomeV2Phone::heroHeight(640, u360, false), 330 * u360, 1e-9) << "0.46 × 640 is smaller";
    EXPECT_NEAR(HomeV2Phone::heroHeight(390, 1, true), 273, 1e-9);
    // The side of 16 leaves 374, and 1.6 cards with gaps of 12 fill it: 374 / 1.6 − 12 = 221.75.
    EXPECT_NEAR(HomeV2Phone::cardWidth(390, 16, 1), 221.75, 1e-9);
    EXPECT_DOUBLE_EQ(HomeV2Phone::cardsAcross(844), 2.6);
    EXPECT_DOUBLE_EQ(HomeV2Phone::cardsAcross(1000), 3.4);
    EXPECT_DOUBLE_EQ(HomeV2Phone::cardWidth(220, 16, 1), 140) << "never below 140";
    // 0.072 × 390 is 28.08. A height of 1000 would give 78 and is capped at 40.
    EXPECT_NEAR(HomeV2Phone::landscapeTilesDrop(390, 1), 6 + 28.08, 1e-9);
    EXPECT_DOUBLE_EQ(HomeV2Phone::landscapeTilesDrop(1000, 1), 40);
    EXPECT_DOUBLE_EQ(HomeV2Phone::pillGap(200, 1), 14);
    EXPECT_DOUBLE_EQ(HomeV2Phone::pillGap(2000, 1), 26);
}

TEST(HomeV2Phone, PillDropsExpiryAndHintBeforeTheLabel)
{
    HomeV2StatusInfo info;
    info.label = QStringLiteral("Active");
    info.expiryLine = QStringLiteral("Playlist: 02/01/2027");
    info.devicesLine = QStringLiteral("1 of 2 devices");
    info.versionLabel = QStringLiteral("v1.0");
    const auto chars = [](const QString& t, const HomeV2TextStyle&) { return double(t.size()) * 7; };
    EXPECT_EQ(HomeV2Phone::pillParts(info, 1e9, 1, chars), (QStringList{QStringLiteral("Active"), QStringLiteral("Playlist: 02/01/2027")}))
        << "never the version or devices line";
    EXPECT_EQ(HomeV2Phone::pillParts(info, 100, 1, chars), (QStringList{QStringLiteral("Active")}));
    EXPECT_EQ(HomeV2Phone::pillParts(info, std::numeric_limits<double>::infinity(), 1, chars).size(), 2)
        << "an unbounded width fits everything";
}

TEST(HomeV2Phone, RailRevealShowsTheCardWhole)
{
    const double stride = 233.75, card = 221.75, side = 16, view = 390, max = 8 * stride;
    EXPECT_DOUBLE_EQ(HomeV2Phone::revealRail(0, 0, stride, card, side, view, max), 0);
    // The offset that puts card 5 against the end margin: 1168.75 + 221.75 + 32 − 390 = 1032.5.
    const double end5 = 5 * stride + card + 2 * side - view;
    EXPECT_NEAR(HomeV2Phone::revealRail(5, 0, stride, card, side, view, max), end5, 1e-9);
    // Card 1 lies before that offset, so the rail scrolls back until the card meets the start
    // margin, at one stride.
    EXPECT_NEAR(HomeV2Phone::revealRail(1, end5, stride, card, side, view, max), stride, 1e-9);
    EXPECT_DOUBLE_EQ(HomeV2Phone::revealRail(3, 17, 0, card, side, view, max), 17) << "no stride yet: unchanged";
}
