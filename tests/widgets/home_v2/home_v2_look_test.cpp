// The home's look kit and layout tools: colour rules, shadows on calm
// devices, the artwork fallback, the layout choice, metrics, the year strip
// and the cached text measurer.
#include "widgets/home_v2/home_v2_config.h"
#include "widgets/home_v2/home_v2_metrics.h"
#include "widgets/home_v2/home_v2_nodes.h"
#include "widgets/home_v2/home_v2_titles.h"
#include "widgets/playlists/home_playlist_chip.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

TEST(HomeV2Colors, MixesTowardWhiteAndKeepsWorkingOnTransparentColours)
{
    // peach goes 45 % of the way to white and ring 30 %. Red 168 is 0.659, and 0.659 + 0.341 ×
    // 0.45 gives 0.812.
    const QColor accent(0xA8, 0x55, 0xF7);
    const QColor p = HomeV2Colors::peach(accent);
    EXPECT_NEAR(p.redF(), 0xA8 / 255.0 + (1 - 0xA8 / 255.0) * 0.45, 1e-3);
    EXPECT_NEAR(HomeV2Colors::ring(accent).greenF(), 0x55 / 255.0 + (1 - 0x55 / 255.0) * 0.30, 1e-3);
    EXPECT_EQ(p.alpha(), 255);

    // Alpha is interpolated too: a transparent colour ends partly opaque.
    const QColor clear(0, 0, 0, 0);
    EXPECT_NEAR(HomeV2Colors::peach(clear).alphaF(), 0.45, 1e-3);
    // The channels mix on their own, without being weighted by alpha, so transparent black still
    // reaches a red of 0.30.
    EXPECT_NEAR(HomeV2Colors::ring(clear).redF(), 0.30, 1e-3);
    // The third argument sets the HSL lightness and the optional fourth the alpha. The source
    // gives its hue, but its own transparency is not carried over.
    const QColor w = HomeV2Colors::warm(clear, 0.4, 0.19);
    EXPECT_TRUE(w.isValid());
    EXPECT_EQ(w.alpha(), 255) << "warm without an alpha is opaque";
    EXPECT_NEAR(w.toHsl().lightnessF(), 0.19, 1e-2);
    EXPECT_NEAR(HomeV2Colors::warm(accent, 0.38, 0.19, 0.94).alphaF(), 0.94, 1e-2);
    EXPECT_NEAR(HomeV2Colors::warm(accent, 0.38, 0.19).toHsl().hslHueF(), accent.toHsl().hslHueF(), 1e-2);

    // Half of white over black is mid grey; the base's alpha counts.
    const QColor t = HomeV2Colors::tint(QColor(0, 0, 0), QColor(255, 255, 255, 10), 0.5);
    // White's alpha of 10 has no effect here: if it weighted the mix, red would end far below 0.5.
    EXPECT_NEAR(t.redF(), 0.5, 1e-2);
    EXPECT_EQ(t.alpha(), 255);
}

TEST(HomeV2Paint, CalmDevicesGetNoBlur)
{
    const QColor a(0xA8, 0x55, 0xF7);
    // A calm device gets an empty list, not a shadow with zero blur, so lists can be joined
    // without adding a layer that draws nothing.
    EXPECT_TRUE(HomeV2Paint::glow(a, 1, 0.4, true).isEmpty());
    const auto glow = HomeV2Paint::glow(a, 0.5, 0.4, false);
    // ASSERT and not EXPECT, because the next lines index the list and must not run when it is
    // empty.
    ASSERT_EQ(glow.size(), 1);
    EXPECT_DOUBLE_EQ(glow[0].blur, 15);
    EXPECT_NEAR(glow[0].color.alphaF(), 0.4, 1e-2);

    // The halo is a sharp ring of at least 2.5.
    EXPECT_DOUBLE_EQ(HomeV2Paint::halo(a, 0.5, 0.26)[0].spread, 2.5);
    // The spread is 3.5 per unit of scale: 2 × 3.5 = 7, while 0.5 × 3.5 = 1.75 is raised to the
    // minimum of 2.5.
    EXPECT_DOUBLE_EQ(HomeV2Paint::halo(a, 2, 0.26)[0].spread, 7);

    // Halo then glow on a calm device leaves the halo alone.
    QList<HomeV2Shadow> look = HomeV2Paint::halo(a, 1, 0.24) + HomeV2Paint::glow(a, 1, 0.22, true);
    ASSERT_EQ(look.size(), 1);
    EXPECT_DOUBLE_EQ(look[0].blur, 0);

    // Focus still has to be visible without blur, so a calm device gets a single sharp shadow,
    // where the other case starts with a blur of 30.
    const auto calmFocus = HomeV2Paint::focusShadow(a, 1, true);
    ASSERT_EQ(calmFocus.size(), 1);
    EXPECT_DOUBLE_EQ(calmFocus[0].blur, 0);
    EXPECT_NEAR(calmFocus[0].color.alphaF(), 0.28, 1e-2);
    EXPECT_DOUBLE_EQ(HomeV2Paint::focusShadow(a, 1, false)[0].blur, 30);
    EXPECT_EQ(HomeV2Paint::focusDuration(true), 140);
    EXPECT_EQ(HomeV2Paint::focusDuration(false), 0);
}

TEST(HomeV2NoArt, InitialsAndStableHue)
{
    // The initial is the first letter or digit, upper-cased beyond ASCII too, so é becomes É. The
    // emoji takes two QChars in a QString, and neither half may come out as the initial. With no
    // letter or digit the result is empty.
    const struct {
        const char* title;
        const char* initial;
    } cases[] = {
        {"1917", "1"}, {"dune", "D"}, {"...Alien", "A"}, {"\xF0\x9F\x8E\xAC Heat", "H"}, {"#!?", ""}, {"", ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeV2NoArt::initialOf(QString::fromUtf8(c.title)), QString::fromUtf8(c.initial)) << c.title;

    EXPECT_EQ(HomeV2NoArt::hueIndex(QString()), 0);
    // "a" is 97: 97 % 6 = 1; the same title always gets the same pair.
    EXPECT_EQ(HomeV2NoArt::hueIndex(QStringLiteral("a")), 1);
    // A long title would expose a hash that overflows: in C++ the remainder of a negative number
    // is not positive, so a wrapped sum could give an index outside 0 to 5.
    const QString longTitle(5000, QLatin1Char('z'));
    const int idx = HomeV2NoArt::hueIndex(longTitle);
    EXPECT_GE(idx, 0);
    EXPECT_LT(idx, 6);
    // The string is built afresh to show that the index depends on the text and not on the QString
    // instance.
    EXPECT_EQ(idx, HomeV2NoArt::hueIndex(QString(5000, QLatin1Char('z'))));
    EXPECT_EQ(HomeV2NoArt::firstColor(3), QColor(0x1F, 0x4F, 0x4A));
    EXPECT_EQ(HomeV2NoArt::secondColor(5), QColor(0x09, 0x16, 0x1B));
}

TEST(HomeV2Config, LayoutForWindowSizes)
{
    // Comparisons with NaN are false, so a plain "too small" check would let it pass; the NaN rows
    // make sure it ends in none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Either side being too small is enough for none: 290 × 600 fails on its width and 800 × 290
    // on its height. Width alone does not earn the tv layout, as 1200 × 860 is still phone.
    const struct {
        double w, h;
        HomeV2Layout layout;
    } cases[] = {
        {1280, 820, HomeV2Layout::tv},    {1000, 720, HomeV2Layout::phone}, {899, 600, HomeV2Layout::phone},
        {1200, 860, HomeV2Layout::phone}, {290, 600, HomeV2Layout::none},   {320, 200, HomeV2Layout::none},
        {800, 290, HomeV2Layout::none},   {1920, 1080, HomeV2Layout::tv},   {nan, 900, HomeV2Layout::none},
        {nan, nan, HomeV2Layout::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeV2::layoutFor(QSizeF(c.w, c.h)), c.layout) << c.w << "x" << c.h;
    EXPECT_FALSE(HomeV2::anyFor(QSizeF(800, 290)));
    EXPECT_TRUE(HomeV2::phoneLandscape(QSizeF(1000, 720)));
    EXPECT_FALSE(HomeV2::phoneLandscape(QSizeF(390, 844)));
}

TEST(HomeV2Metrics, ScaleOfTvAndPhone)
{
    // 1280 / 1920 gives 0.667. A bar of 2560 would give 1.33, but the scale stays at 1 when only
    // the width grows.
    EXPECT_DOUBLE_EQ(HomeV2Metrics::of(QSizeF(1920, 1080)).scale, 1);
    EXPECT_NEAR(HomeV2Metrics::of(QSizeF(1280, 720)).scale, 0.667, 1e-3);
    EXPECT_DOUBLE_EQ(HomeV2Metrics::of(QSizeF(2560, 1080)).scale, 1);
    // A negative or infinite side is replaced by the reference size of 1920 × 1080, so later
    // divisions and products stay finite.
    const HomeV2Metrics bad = HomeV2Metrics::of(QSizeF(-1, std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(bad.width, 1920);
    EXPECT_DOUBLE_EQ(bad.height, 1080);
    EXPECT_NEAR(HomeV2Metrics::phone(QSizeF(390, 844)).scale, 0.68, 1e-9);
    // The phone tests treat 390 as one unit. 300 / 390 is 0.77 and is raised to 0.9; 700 / 390 is
    // 1.79 and is cut to 1.35.
    EXPECT_DOUBLE_EQ(HomeV2Metrics::phoneUnitOf(300), 0.9);
    EXPECT_DOUBLE_EQ(HomeV2Metrics::phoneUnitOf(700), 1.35);
}

TEST(HomeV2Titles, StripHomeYear)
{
    // Only a bracketed, plausible year at the end goes: 1850 and a bare 2021 stay. "1917 (2019)"
    // shows that a title which looks like a year survives, and "X (2021)" that a single letter is
    // not accepted as the rest. Spaces are collapsed even when no year was found.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Dune (2021)", "Dune"}, {"Dune [1984]", "Dune"},       {"1917 (2019)", "1917"},
        {"X (2021)", "X (2021)"}, {"Movie  (2021) ", "Movie"}, {"Movie 2021", "Movie 2021"},
        {"Film (1850)", "Film (1850)"}, {"  A   B  ", "A B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripHomeYear(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(HomeV2TextMeasure, CachesWidthsAndClearsOnDemand)
{
    HomeV2TextMeasure m;
    const HomeV2TextStyle style = HomeV2Type::style(600, Qt::white, 24);
    const double w = m.width(QStringLiteral("Live TV"), style);
    EXPECT_GT(w, 0);
    // The tolerance of one pixel allows for a different rounding than QFontMetricsF uses.
    EXPECT_NEAR(w, QFontMetricsF(style.font()).horizontalAdvance(QStringLiteral("Live TV")), 1.0);
    EXPECT_DOUBLE_EQ(m.width(QStringLiteral("Live TV"), style), w);
    EXPECT_EQ(m.measured(), 1) << "the second ask is a cache hit";
    EXPECT_GT(m.width(QStringLiteral("Live TV"), style, 1.5), w) << "the text scale is part of the key";
    EXPECT_GT(m.width(QStringLiteral("Live TV"), HomeV2Type::style(600, Qt::white, 30)), w);

    // Each number is a new text and therefore a new key, so the loop alone exceeds the limit and
    // forces the cache to be emptied.
    for (int i = 0; i < HomeV2TextMeasure::kMaxEntries + 5; ++i)
        m.width(QString::number(i), style);
    EXPECT_LE(m.size(), HomeV2TextMeasure::kMaxEntries + 1) << "the cache is emptied past 512 entries";

    // Read after the loop, so that only the clear() below can account for the step of one.
    const int gen = m.generation();
    m.clear();
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.generation(), gen + 1);
}

TEST(HomeV2FontWatch, AFontChangeReachesTheWatcher)
{
    int calls = 0;
    {
        // The lambda holds calls by reference, so calls is declared outside the block and outlives
        // the watcher.
        HomeV2FontWatch watch([&]() { ++calls; });
        QFont f = QGuiApplication::font();
        // The size is changed so that the new font differs from the current one and counts as a
        // change.
        f.setPointSizeF(f.pointSizeF() + 1);
        QGuiApplication::setFont(f);
        // No event loop runs in between, so the callback has to come from within setFont itself.
        EXPECT_EQ(calls, 1);
    }
    // Serves twice: it is the change that a destroyed watcher must not hear, and it drops the
    // enlarged font before later tests in the same process measure text.
    QGuiApplication::setFont(QFont());
    EXPECT_EQ(calls, 1) << "a destroyed watcher hears nothing";
}

TEST(HomePlaylistChip, ModeFollowsCompactAndWidth)
{
    // The first argument is the compact flag, which wins over the width: even 1920 gives the
    // circle. Without it the width decides, 900 being enough for the pill and 700 not.
    EXPECT_EQ(home_playlist_chip::modeFor(false, 900), HomeChipMode::pill);
    EXPECT_EQ(home_playlist_chip::modeFor(false, 700), HomeChipMode::circle);
    EXPECT_EQ(home_playlist_chip::modeFor(true, 1920), HomeChipMode::circle);
    EXPECT_EQ(home_playlist_chip::spokenLabel(QStringLiteral("Change playlist"), QStringLiteral("Sport")),
              QStringLiteral("Change playlist: Sport"));
}
