/*
 * Checks the playlists page sizes as plain arithmetic, without showing a window. Window dimensions
 * go into PlaylistsMetrics::of, which yields a wide or narrow layout and a scale; the size getters
 * and the PlaylistsType styles are then read from that result. PlaylistStatusLine is tested as an
 * object with state: its setters run in sequence, and one signal spy counts the changes over the
 * whole test, so adding or removing a setter call alters the final count.
 */
#include "widgets/playlists/playlist_status_line.h"
#include "widgets/playlists/playlists_metrics.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

namespace {

TEST(PlaylistsMetricsTest, WideNarrowAndScale)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double w, h;
        bool wide;
        double scale;
    };
    // Wide rows scale by the smaller of width/1920 and height/1080, held between 0.5 and 1.3:
    // 900x692 gives min(0.469, 0.641) and is raised to 0.5, while 3840x2160 gives 2 and is cut to
    // 1.3. The two 900-wide rows bracket the shape limit: 900/692 is 1.3006 and wide, 900/693 is
    // 1.2987 and narrow. Zero, infinite, NaN or negative dimensions fall back to 1920x1080.
    const Case cases[] = {
        {1920, 1080, true, 1.0},  {3840, 2160, true, 1.3},     {1280, 720, true, 720.0 / 1080},
        {899, 600, false, 1.0},   {1000, 1000, false, 1.0},   {0, 0, true, 1.0},
        {inf, inf, true, 1.0},    {nan, -5, true, 1.0},        {900, 692, true, 0.5},
        {900, 693, false, 1.0},   {2560, 1080, true, 1.0},
    };
    for (const Case& c : cases) {
        const PlaylistsMetrics m = PlaylistsMetrics::of(c.w, c.h);
        EXPECT_EQ(m.wide, c.wide) << c.w << "x" << c.h;
        EXPECT_NEAR(m.scale, c.scale, 1e-9) << c.w << "x" << c.h;
    }
    EXPECT_EQ(PlaylistsMetrics::of(QSizeF(0, 0)).width, 1920);
}

TEST(PlaylistsMetricsTest, SizesFollowTheScaleWithFloors)
{
    const PlaylistsMetrics hd = PlaylistsMetrics::of(1280, 720);
    const PlaylistsMetrics full = PlaylistsMetrics::of(1920, 1080);
    const PlaylistsMetrics uhd = PlaylistsMetrics::of(3840, 2160);
    const PlaylistsMetrics narrow = PlaylistsMetrics::of(800, 1200);

    struct Case {
        const char* name;
        double (PlaylistsMetrics::*get)() const;
        double narrow, full, hd, uhd;
    };
    const double k = 720.0 / 1080;
    // Columns are narrow, full, hd and uhd. Where the hd entry is a bare number, a floor has won:
    // backSize would be 52 * 2/3 = 34.7 but stays at 40. endSlot adds up already floored parts, so
    // its hd value mixes the floored 40 with a scaled inset and gap.
    const Case cases[] = {
        {"titleSize", &PlaylistsMetrics::titleSize, 22, 40, 40 * k, 52},
        {"subtitleSize", &PlaylistsMetrics::subtitleSize, 12.5, 19, 13.5, 19 * 1.3},
        {"backSize", &PlaylistsMetrics::backSize, 40, 52, 40, 52 * 1.3},
        {"addText", &PlaylistsMetrics::addText, 13.5, 20, 14.5, 26},
        {"bodySize", &PlaylistsMetrics::bodySize, 14, 19, 14, 19 * 1.3},
        {"hostSize", &PlaylistsMetrics::hostSize, 12.5, 18, 12.5, 18 * 1.3},
        {"nameSize", &PlaylistsMetrics::nameSize, 17, 26, 26 * k, 26 * 1.3},
        {"hintSize", &PlaylistsMetrics::hintSize, 12.5, 16, 12, 16 * 1.3},
        {"chipText", &PlaylistsMetrics::chipText, 11, 15, 11.5, 15 * 1.3},
        {"statusText", &PlaylistsMetrics::statusText, 12, 17, 12, 17 * 1.3},
        {"badge", &PlaylistsMetrics::badge, 44, 68, 68 * k, 68 * 1.3},
        {"gapBadge", &PlaylistsMetrics::gapBadge, 14, 22, 22 * k, 22 * 1.3},
        {"padH", &PlaylistsMetrics::padH, 14, 26, 26 * k, 26 * 1.3},
        {"padV", &PlaylistsMetrics::padV, 12, 20, 20 * k, 26},
        {"moreSize", &PlaylistsMetrics::moreSize, 44, 54, 40, 54 * 1.3},
        {"moreInset", &PlaylistsMetrics::moreInset, 10, 20, 20 * k, 26},
        {"endSlot", &PlaylistsMetrics::endSlot, 64, 54 + 20 + 14, 40 + 20 * k + 14 * k, (54 + 20 + 14) * 1.3},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR((narrow.*c.get)(), c.narrow, 1e-9) << c.name;
        EXPECT_NEAR((full.*c.get)(), c.full, 1e-9) << c.name;
        EXPECT_NEAR((hd.*c.get)(), c.hd, 1e-9) << c.name;
        EXPECT_NEAR((uhd.*c.get)(), c.uhd, 1e-9) << c.name;
    }
    EXPECT_NEAR(hd.titleSize(), 26.7, 0.05);
}

TEST(PlaylistsTypeTest, Styles)
{
    const PlaylistsMetrics wide = PlaylistsMetrics::of(1920, 1080);
    const PlaylistsMetrics narrow = PlaylistsMetrics::of(600, 900);
    // Fields run weight, colour, size, line height, letter spacing. The tightened spacing belongs
    // to the wide title; the narrow one has 0.
    EXPECT_EQ(PlaylistsType::title(wide), (PlTextStyle{700, Qt::white, 40, 1.15, -0.4}));
    EXPECT_EQ(PlaylistsType::title(narrow).letterSpacing, 0);
    EXPECT_EQ(PlaylistsType::subtitle(narrow), (PlTextStyle{400, QColor(0xB3, 0xA9, 0xC4), 12.5, 1.3, 0}));
    EXPECT_EQ(PlaylistsType::body(narrow).color, QColor(0xD2, 0xCA, 0xDF));
    EXPECT_EQ(PlaylistsType::body(narrow, Qt::red).color, QColor(Qt::red));
    EXPECT_EQ(PlaylistsType::hint(wide).lineHeight, 1.35);
    EXPECT_EQ(PlaylistsType::chip(wide, Qt::blue), (PlTextStyle{600, Qt::blue, 15, 1.15, 0}));
    EXPECT_EQ(PlaylistsType::button(narrow, Qt::blue).size, 13.5);
    EXPECT_EQ(PlaylistsType::name(wide).weight, 600);
    EXPECT_EQ(PlaylistsType::host(wide).size, 18);
}

TEST(PlaylistStatusLineTest, ExposesSizesToneAndTexts)
{
    PlaylistStatusLine line;
    // Connected before the first setter, so the count at the end covers every one.
    QSignalSpy spy(&line, &PlaylistStatusLine::changed);
    EXPECT_FALSE(line.present());
    line.setInfo(PlaylistStatusInfo{QStringLiteral("Active"), QStringLiteral("Expires 04/03/2030"), PlaylistStatusInfo::kAmber});
    EXPECT_TRUE(line.present());
    EXPECT_EQ(line.label(), QStringLiteral("Active"));
    EXPECT_EQ(line.separator(), QStringLiteral("  "));
    EXPECT_EQ(line.toneColor(), QColor::fromRgba(0xFFE2B93B));
    EXPECT_EQ(line.baseColor(), QColor::fromRgba(0xFFB3A9C4));

    line.setWindowSize(3840, 2160);
    EXPECT_NEAR(line.textSize(), 17 * 1.3, 1e-9);
    EXPECT_NEAR(line.dotDiameter(), 17 * 1.3 / 2, 1e-9);
    EXPECT_NEAR(line.dotGap(), 8 * 1.3, 1e-9);
    line.setWindowSize(1280, 720);
    // 17 * 2/3 is 11.3 and 8 * 2/3 is 5.3, so both land on their floors of 12 and 6.
    EXPECT_EQ(line.textSize(), 12);
    EXPECT_EQ(line.dotGap(), 6);
    line.setWindowSize(600, 900);
    EXPECT_EQ(line.dotGap(), 6);

    // The separator needs text on both sides: a missing label or a blank detail removes it. A
    // detail of spaces alone reads back as empty.
    line.setInfo(PlaylistStatusInfo{std::nullopt, QStringLiteral("Gone"), PlaylistStatusInfo::kRed});
    EXPECT_EQ(line.label(), QString());
    EXPECT_EQ(line.separator(), QString());
    line.setInfo(PlaylistStatusInfo{QStringLiteral("Active"), QStringLiteral("  "), PlaylistStatusInfo::kGreen});
    EXPECT_EQ(line.separator(), QString());
    EXPECT_EQ(line.detail(), QString());
    line.setAlignEnd(true);
    EXPECT_TRUE(line.alignEnd());
    // One signal per setter call: three setInfo, three setWindowSize and one setAlignEnd.
    EXPECT_EQ(spy.count(), 7);
}

} // namespace
