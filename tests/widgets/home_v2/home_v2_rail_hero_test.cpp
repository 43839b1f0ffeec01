// The rail's geometry and reveal, and the hero picture's decode widths,
// start image and swap rule.
#include "widgets/home_v2/home_v2_hero_art.h"
#include "widgets/home_v2/home_v2_rail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(HomeV2Rail, GeometryFillsTheWidthWithAtLeastFiveTiles)
{
    const HomeV2RailGeometry hd = HomeV2RailGeometry::of(HomeV2Metrics::of(QSizeF(1920, 1080)));
    EXPECT_DOUBLE_EQ(hd.side, 96);
    EXPECT_EQ(hd.count, 5);
    EXPECT_NEAR(hd.itemW, 324.8, 1e-9);
    EXPECT_NEAR(hd.itemH, 324.8 / 2.12, 1e-9);
    EXPECT_NEAR(hd.extent, 350.8, 1e-9);

    const HomeV2RailGeometry wide = HomeV2RailGeometry::of(HomeV2Metrics::of(QSizeF(2560, 1080)));
    EXPECT_EQ(wide.count, 7);
    EXPECT_NEAR(wide.itemW, (2304.0 - 6 * 26) / 7, 1e-9);

    const HomeV2RailGeometry tiny = HomeV2RailGeometry::of(HomeV2Metrics::of(QSizeF(200, 1080)));
    EXPECT_DOUBLE_EQ(tiny.itemW, 60) << "never narrower than 60";

    const HomeV2Metrics m = HomeV2Metrics::of(QSizeF(1920, 1080));
    EXPECT_NEAR(HomeV2Rail::bottomOf(m), 0.748 * 1080 + hd.itemH + HomeV2Rail::textBlock(1), 1e-9);
    EXPECT_NEAR(HomeV2Rail::textBlock(1), 14 + 1.25 * 21 + 7 + 1.25 * 17.5, 1e-9);
}

TEST(HomeV2Rail, RevealScrollsOnlyWhenATileCrossesAMargin)
{
    const HomeV2RailGeometry g = HomeV2RailGeometry::of(HomeV2Metrics::of(QSizeF(1920, 1080)));
    // Tiles 0..4 are whole at offset 0.
    EXPECT_DOUBLE_EQ(g.reveal(4, 0), 0);
    // Tile 5 crosses the end margin: just enough to show it whole.
    const double end5 = 5 * g.extent + g.itemW + 2 * g.side - g.viewWidth;
    EXPECT_NEAR(g.reveal(5, 0), end5, 1e-9);
    EXPECT_NEAR(g.reveal(5, end5), end5, 1e-9) << "already whole: unchanged";
    // Moving back past the first visible tile scrolls it to the start margin.
    EXPECT_NEAR(g.reveal(1, end5), g.extent, 1e-9);
}

TEST(HomeV2HeroArt, DecodeWidthsByTierAndSwapRule)
{
    using namespace HomeV2HeroArt;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(decodeWidth(1920, false), 1920);
    EXPECT_EQ(decodeWidth(1280, false), 1920);
    EXPECT_EQ(decodeWidth(1280, true), 1280);
    EXPECT_EQ(decodeWidth(nan, false), 1920);
    EXPECT_EQ(decodeWidth(1701, false), 1728);
    EXPECT_EQ(decodeWidth(3840, false), 2560);
    EXPECT_EQ(decodeWidthFor(2000, false), 1600);
    EXPECT_EQ(decodeWidthFor(2000, true), 1024);
    EXPECT_EQ(decodeWidthFor(300, false), 640);
    EXPECT_EQ(decodeWidthFor(700, false), 704);
    EXPECT_TRUE(oneAtATime(1920, true));
    EXPECT_FALSE(oneAtATime(1280, true));
    EXPECT_FALSE(oneAtATime(2560, false));

    // The first hero fixes the start image for the run.
    const int first = startIndex(1'700'000'003'000LL);
    EXPECT_EQ(first, int((1'700'000'003LL) % 6));
    EXPECT_EQ(startIndex(1'700'000'004'000LL), first) << "a second hero starts on the same image";
    EXPECT_EQ(assetOf(0), QStringLiteral("qrc:/Olvo/assets/hero/hero_city.webp"));
    EXPECT_EQ(assetOf(7), assetOf(1));
    EXPECT_DOUBLE_EQ(alignOf(2), -1.0);
}
