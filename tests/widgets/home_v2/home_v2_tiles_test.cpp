// Fitting the section tiles' texts: shrinking, splitting and wrapping the
// subtitles, equal subtitle blocks, the size floors and the count badges;
// and the hero text stack's choice of lines.
#include "widgets/home_v2/home_v2_hero_text.h"
#include "widgets/home_v2/home_v2_tiles.h"

#include <gtest/gtest.h>

// Checks the tile layout against numbers worked out by hand, which is possible because fakeWidth
// replaces real font metrics with a fixed width per character. The early tests call _fit and
// _balance with measuring functions of their own, while layoutAt runs the whole
// HomeV2TileLayout::compute for a window width. Later tests go through HomeV2TilesModel, which
// adds counts, language and caching, and through choose, which decides by heights alone.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
// A pinned "font": every character is half the font size wide.
double fakeWidth(const QString& t, const HomeV2TextStyle& st) { return t.size() * st.size * 0.5; }

// Lists passed to layoutAt go by index with these titles: entry 3 of the subtitles or counts
// belongs to the fourth tile.
const QStringList kTitles = {QStringLiteral("Live TV"), QStringLiteral("Movies"), QStringLiteral("Series"),
                             QStringLiteral("My Library")};
const QString kLib = QStringLiteral("Favorites \u00B7 Continue \u00B7 History");

// The height follows from the width at 16:9, so 1600 gives 900 and only the width varies between
// cases.
HomeV2TileLayout layoutAt(double width, const QStringList& subs, const QList<std::optional<QString>>& counts = {})
{
    return HomeV2TileLayout::compute(HomeV2Metrics::of(QSizeF(width, width * 1080 / 1920)), kTitles, subs, counts, fakeWidth);
}
} // namespace

TEST(HomeV2Tiles, SubtitlesFitShrinkSplitOrWrap)
{
    // 1920 wide: tile 414, column 414 - 48 - 66 - 68 = 232; subtitle size 18
    // (9 per character), g = 0.88.
    const auto w = [](const QString& t) { return t.size() * 9.0; };
    // o is the width on offer and g the smallest scale a line may take before it is split or
    // wrapped.
    const double o = 232, g = 0.88;
    const HomeV2SubFit one = HomeV2TileLayout::_fit(QStringLiteral("Popular TV shows"), o, g, w);
    EXPECT_EQ(one, (HomeV2SubFit{{QStringLiteral("Popular TV shows")}, {1.0}, false}));

    const QString shrinkable(27, QLatin1Char('x')); // 243 wide: fits at 232/243
    const HomeV2SubFit shrunk = HomeV2TileLayout::_fit(shrinkable, o, g, w);
    ASSERT_EQ(shrunk.lines.size(), 1);
    EXPECT_FALSE(shrunk.wrap);
    EXPECT_NEAR(shrunk.scales[0], 232.0 / 243.0, 1e-9);
    EXPECT_GT(shrunk.scales[0], g);

    // The whole text is 30 characters, 270 wide, and 150 / 270 = 0.56 lies below g, so one line is
    // ruled out. The cut leaves 81 and 162, and 150 / 162 = 0.93 is still above g, so two lines do
    // without wrapping.
    const HomeV2SubFit split = HomeV2TileLayout::_fit(kLib, 150, g, w);
    // 9 + 18 against 20 + 7 characters: the first cut's wider line is narrower.
    EXPECT_EQ(split.lines, (QStringList{QStringLiteral("Favorites"), QStringLiteral("Continue \u00B7 History")}));
    EXPECT_EQ(split.count(), 2);

    // 360 wide would need a scale of 0.64, and a single word offers no separator to cut at, so
    // wrapping remains. It still counts as two lines, though it carries no scales.
    const HomeV2SubFit word = HomeV2TileLayout::_fit(QString(40, QLatin1Char('w')), o, g, w);
    EXPECT_TRUE(word.wrap);
    EXPECT_EQ(word.count(), 2);
    EXPECT_TRUE(word.scales.isEmpty());
    EXPECT_TRUE(word.toString().contains(QStringLiteral(", wrap")));
}

TEST(HomeV2Tiles, BalanceCutsAtTheSeparatorWithTheNarrowestWiderLine)
{
    const auto w = [](const QString& t) { return double(t.size()); };
    // The three cuts leave wider lines of 8, 5 and 8 characters, so the middle one wins.
    const auto parts = HomeV2TileLayout::_balance(QStringLiteral("aa bb cc dd"), w);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->first, QStringLiteral("aa bb"));
    EXPECT_EQ(parts->second, QStringLiteral("cc dd"));
    EXPECT_FALSE(HomeV2TileLayout::_balance(QStringLiteral("single"), w).has_value());
    // With " · " present, spaces inside the parts are never cut.
    const auto lib = HomeV2TileLayout::_balance(QStringLiteral("Long Favorites \u00B7 Continue \u00B7 History"), w);
    ASSERT_TRUE(lib.has_value());
    // The cuts give 14 and 18 or 25 and 7 characters; 18 is the smaller of the wider lines.
    EXPECT_EQ(lib->first, QStringLiteral("Long Favorites"));
    // Equal widths: the earlier cut wins.
    const auto tie = HomeV2TileLayout::_balance(QStringLiteral("ab cd ef"), w);
    EXPECT_EQ(tie->first, QStringLiteral("ab"));
}

TEST(HomeV2Tiles, ComputeSharesOneBlockHeightAndShrinksToFloors)
{
    const QStringList shortSubs = {QStringLiteral("Live"), QStringLiteral("Films"), QStringLiteral("Shows"), QStringLiteral("Saved")};
    const HomeV2TileLayout wide = layoutAt(1920, shortSubs);
    EXPECT_DOUBLE_EQ(wide.padStart, 48) << "nothing shrinks when every text fits";
    EXPECT_DOUBLE_EQ(wide.iconSize, 66);
    EXPECT_EQ(wide.subLines(), 1);

    // One subtitle that needs two lines makes every tile's block two high.
    const QStringList oneLong = {QStringLiteral("Live"), QStringLiteral("Films"), QStringLiteral("Shows"),
                                 QStringLiteral("Favorites \u00B7 Continue \u00B7 History \u00B7 Recently watched")};
    // The long subtitle has 49 characters, 441 wide at 9 each against a column of 232. Cut after
    // Continue it leaves 20 and 26 characters, the longer 234 wide.
    const HomeV2TileLayout two = layoutAt(1920, oneLong);
    EXPECT_EQ(two.subs[3].count(), 2);
    EXPECT_EQ(two.subs[0].count(), 1);
    EXPECT_EQ(two.subLines(), 2);

    // Narrow tiles: everything shrinks in proportion down to the floors, and
    // the column grows by at most what could shrink.
    const HomeV2TileLayout narrow = layoutAt(1000, oneLong);
    EXPECT_DOUBLE_EQ(narrow.padStart, 14);
    EXPECT_DOUBLE_EQ(narrow.iconSize, 24);
    EXPECT_DOUBLE_EQ(narrow.gap, 10);
    EXPECT_DOUBLE_EQ(narrow.padEnd, 10);
    const QStringList mid = {QString(32, QLatin1Char('m')), QStringLiteral("Films"), QStringLiteral("Shows"), QStringLiteral("Saved")};
    const HomeV2TileLayout some = layoutAt(1600, mid);
    // The padding must land strictly between its floor and the unshrunk 40 (48 * 1600 / 1920). At
    // the floor both sides of the proportion below would be 1 and show nothing.
    EXPECT_GT(some.padStart, 14);
    EXPECT_LT(some.padStart, 40);
    const double s = 1600.0 / 1920;
    // Each side is the share used of what could shrink. The padding can lose 40 - 14 = 26 and the
    // icon 55 - 24 = 31, so a padding of 27 goes with an icon of 39.5.
    EXPECT_NEAR((40 - some.padStart) / (40 - 14), (std::max(66 * s, 24.0) - some.iconSize) / (std::max(66 * s, 24.0) - 24), 1e-9)
        << "paddings and icon shrink in the same proportion";
}

TEST(HomeV2Tiles, CountBadgesDropOnlyWhereTheyDoNotFit)
{
    // One-letter subtitles need hardly any room, which leaves the badge to compete with the title
    // alone.
    const QStringList subs = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    const QList<std::optional<QString>> counts = {QStringLiteral("24"), QStringLiteral("123,456,789,012,345"),
                                                  QStringLiteral("6"), std::nullopt};
    const HomeV2TileLayout l = layoutAt(1920, subs, counts);
    EXPECT_EQ(l.counts[0].value_or(QString()), QStringLiteral("24"));
    EXPECT_FALSE(l.counts[1].has_value()) << "too wide beside the title";
    EXPECT_EQ(l.counts[2].value_or(QString()), QStringLiteral("6"));
    EXPECT_FALSE(l.counts[3].has_value());
}

TEST(HomeV2Tiles, ModelHidesCountsWhileCardsAreUnavailableAndCachesItsLayout)
{
    HomeV2TilesModel model;
    model.setViewWidth(1280);
    model.setViewHeight(820);
    model.setCounts({24, 0, 6});
    const auto countOf = [&](int i) { return model.tiles()[i].toMap()[QStringLiteral("count")].toString(); };
    EXPECT_EQ(countOf(0), QStringLiteral("24"));
    EXPECT_EQ(countOf(1), QString()) << "a count of 0 gets no badge";
    const int computed = model.computeCount();
    model.setViewWidth(1280);
    EXPECT_EQ(model.computeCount(), computed) << "an unchanged key reuses the layout";
    model.setCardsUnavailable(true);
    EXPECT_EQ(countOf(0), QString());
    EXPECT_EQ(countOf(2), QString());
    // The cards have to be available again first, or the new count would stay hidden.
    model.setCardsUnavailable(false);
    model.setCounts({1234, 0, 6});
    model.setLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(countOf(0), QStringLiteral("1.234"));
}

TEST(HomeV2HeroText, ChooseDropsKickerThenDetailThenTitle)
{
    using home_v2_hero_text::choose;
    // Kicker 20, gap 14, title 60, detail gap 8, detail 26: 128 in all.
    const struct {
        // Each expected height is the sum of the lines kept: 60 + 8 + 26 = 94 without the kicker,
        // 60 for the title alone. 127.99 passes as enough for 128 and 127.98 does not, which pins
        // a small tolerance for rounding.
        double available;
        HeroTextChoice want;
    } cases[] = {
        {128, {true, true, true, 128}},   {127.99, {true, true, true, 128}}, {127.98, {false, true, true, 94}},
        {94, {false, true, true, 94}},    {93, {false, true, false, 60}},    {59, {false, false, false, 0}},
        {0, {false, false, false, 0}},
    };
    for (const auto& c : cases) {
        const HeroTextChoice got = choose(20, 60, 26, true, 14, 8, c.available);
        EXPECT_EQ(got.kicker, c.want.kicker) << c.available;
        EXPECT_EQ(got.title, c.want.title) << c.available;
        EXPECT_EQ(got.detail, c.want.detail) << c.available;
        // The height is that of the chosen lines, not of the room given, so 127.99 available still
        // yields 128.
        EXPECT_NEAR(got.height, c.want.height, 1e-9) << c.available;
    }
    // Without a detail no detail gap counts.
    EXPECT_EQ(choose(20, 60, 0, false, 14, 8, 94), (HeroTextChoice{true, true, false, 94}));
    EXPECT_TRUE(home_v2_hero_text::hasArabic(QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7")));
    EXPECT_FALSE(home_v2_hero_text::hasArabic(QStringLiteral("Dune")));
}
