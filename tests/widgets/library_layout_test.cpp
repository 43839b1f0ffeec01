// The library grid's size classes, its focus moves and scroll target, and
// the header's focus moves.
#include "widgets/library_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryMetrics, SizeClasses)
{
    struct Case {
        bool tv;
        QSizeF body;
        int columns;
        double margin, gap;
        bool narrow, twoRow, title;
    } cases[] = {
        {false, {1280, 820}, 7, 32, 12, false, false, true},
        {true, {1920, 1080}, 8, 57.6, 16, false, false, true},
        {false, {599, 800}, 3, 16, 10, true, true, true},
        {false, {600, 800}, 3, 32, 12, false, true, true},
        {false, {1100, 800}, 6, 32, 12, false, false, false},
        {true, {1280, 720}, 6, 40, 16, false, false, true},
    };
    for (const Case& c : cases) {
        const LibraryMetrics m = LibraryMetrics::resolve(c.tv, c.body);
        SCOPED_TRACE(testing::Message() << c.body.width() << "x" << c.body.height() << " tv " << c.tv);
        EXPECT_EQ(m.posterColumns, c.columns);
        EXPECT_DOUBLE_EQ(m.sideMargin, c.margin);
        EXPECT_DOUBLE_EQ(m.gap, c.gap);
        EXPECT_EQ(m.narrow, c.narrow);
        EXPECT_EQ(m.twoRowHeader, c.twoRow);
        EXPECT_EQ(m.headerTitle, c.title);
        EXPECT_FALSE(m.liveColumns.has_value());
    }
    const LibraryMetrics d = LibraryMetrics::resolve(false, {1280, 820});
    EXPECT_NEAR(d.tileWidth, 163.43, 0.01);
    EXPECT_NEAR(d.posterHeight, 245.14, 0.01);
    EXPECT_NEAR(d.logoRowHeight, 130.74, 0.01);
    EXPECT_DOUBLE_EQ(d.headerBlockHeight, 64);
    const LibraryMetrics tv = LibraryMetrics::resolve(true, {1920, 1080});
    EXPECT_DOUBLE_EQ(tv.focusRingWidth, 3);
    EXPECT_DOUBLE_EQ(LibraryMetrics::resolve(false, {599, 800}).focusScale, 1.0);
}

TEST(PhoneLibrary, ColumnsFontsAndChoice)
{
    const LibraryMetrics portrait = PhoneLibrary::metrics({390, 800}, 1.0, {390, 844});
    EXPECT_TRUE(portrait.phone);
    EXPECT_EQ(portrait.posterColumns, 3);
    EXPECT_EQ(portrait.liveColumns, 1);
    EXPECT_TRUE(portrait.twoRowHeader);
    EXPECT_DOUBLE_EQ(portrait.titleSize, 12.5); // tile (390 - 32 - 20) / 3 < 165
    const LibraryMetrics wide = PhoneLibrary::metrics({1000, 450}, 1.0, {1000, 480});
    EXPECT_EQ(wide.posterColumns, 6);
    EXPECT_EQ(wide.liveColumns, 3);
    EXPECT_FALSE(wide.twoRowHeader); // short landscape: one row
    EXPECT_DOUBLE_EQ(wide.headerBlockHeight, 56);
    EXPECT_EQ(PhoneLibrary::metrics({330, 600}, 1.0, {330, 640}).posterColumns, 2);
    // Larger text makes taller live rows, bounded.
    EXPECT_GT(PhoneLibrary::metrics({390, 800}, 1.5, {390, 844}).logoRowHeight, portrait.logoRowHeight);
    EXPECT_DOUBLE_EQ(PhoneLibrary::metrics({390, 800}, 5.0, {390, 844}).logoRowHeight, 170);

    EXPECT_FALSE(PhoneLibrary::enabledFor({1280, 820}, false));
    EXPECT_TRUE(PhoneLibrary::enabledFor({1000, 800}, false));
    EXPECT_FALSE(PhoneLibrary::enabledFor({1000, 800}, true));
}

// Live 0..9 (10 items), movies 10..12 (3), series 13..20 (8) at 7 columns.
LibraryLayout threeSections(bool headers = true)
{
    const LibraryMetrics m = LibraryMetrics::resolve(false, {1280, 820});
    return LibraryLayout(m, headers,
                         {{LibraryTab::live, 0, 10}, {LibraryTab::movies, 10, 3}, {LibraryTab::series, 13, 8}});
}

TEST(LibraryLayout, MovesWithoutWrapAndCarryTheColumn)
{
    const LibraryLayout l = threeSections();
    struct Case {
        int from;
        LibraryDir dir;
        bool rtl;
        std::optional<int> to;
    } cases[] = {
        {0, LibraryDir::right, false, 1},
        {0, LibraryDir::left, false, 0},      // no wrap at the start
        {9, LibraryDir::right, false, 9},     // last of a partly filled row stays
        {6, LibraryDir::right, false, 6},     // end of a full row
        {1, LibraryDir::right, true, 0},      // mirrored
        {0, LibraryDir::left, true, 1},
        {5, LibraryDir::down, false, 9},      // column past the next row: the section's last item
        {2, LibraryDir::down, false, 9},
        {8, LibraryDir::down, false, 11},     // into the next section, same column
        {9, LibraryDir::down, false, 12},     // clamped to its last item
        {12, LibraryDir::down, false, 15},
        {20, LibraryDir::down, false, 20},    // bottom stays
        {0, LibraryDir::up, false, std::nullopt}, // first row of the first section: the header
        {11, LibraryDir::up, false, 8},       // movies' first row → live's last row, same column
        {12, LibraryDir::up, false, 9},       // clamped to live's last item
        {15, LibraryDir::up, false, 12},
        {20, LibraryDir::up, false, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(l.move(c.from, c.dir, c.rtl), c.to) << c.from << " dir " << int(c.dir) << " rtl " << c.rtl;
    EXPECT_EQ(LibraryLayout().move(0, LibraryDir::down, false), std::nullopt);
    EXPECT_EQ(l.itemCount(), 21);
}

TEST(LibraryLayout, OffsetsAndScrollTarget)
{
    const LibraryLayout l = threeSections();
    const LibraryMetrics& m = l.metrics();
    ASSERT_EQ(l.sectionTops().size(), 3);
    EXPECT_DOUBLE_EQ(l.sectionTops()[0], 16 + 40);
    const double liveEnd = 56 + 2 * m.logoRowHeight + m.gap;
    EXPECT_DOUBLE_EQ(l.sectionTops()[1], liveEnd + 18 + 40);
    EXPECT_DOUBLE_EQ(l.offsetOf(8), 56 + l.rowExtent(0));
    EXPECT_EQ(l.sectionIndexOf(12), 1);

    const double v = 600;
    // Visible already: no move.
    EXPECT_DOUBLE_EQ(l.scrollTarget(1, 0, v), 0);
    // A first-row tile of a later section reveals its label too.
    const double movies = l.sectionTops()[1];
    EXPECT_DOUBLE_EQ(l.scrollTarget(10, movies + 100, v), movies - 40);
    // A tile below the viewport ends one margin above the bottom.
    const double t = m.posterHeight;
    const double margin = std::min(0.3 * t, (v - t) / 2);
    const double top15 = l.offsetOf(15);
    EXPECT_DOUBLE_EQ(l.scrollTarget(15, 0, v), top15 + t + margin - v);
    // A tile above, not in a first row: its top one margin below the top.
    EXPECT_DOUBLE_EQ(l.scrollTarget(20, top15 + 500, v), l.offsetOf(20) - margin);
    // The first section's first row goes to the very top.
    EXPECT_DOUBLE_EQ(l.scrollTarget(3, 300, v), 0);
}

TEST(LibraryHeaderMove, OneRowAndTwoRowMoves)
{
    using D = LibraryDir;
    struct Case {
        int from;
        D dir;
        bool visible, rtl;
        LibraryTab tab;
        bool twoRow;
        std::optional<int> to;
    } cases[] = {
        {0, D::right, false, false, LibraryTab::all, false, std::nullopt}, // nothing visible: back chip keeps it
        {0, D::right, true, false, LibraryTab::all, false, 1},
        {5, D::right, true, false, LibraryTab::all, false, std::nullopt},
        {1, D::right, true, true, LibraryTab::all, false, 0},               // mirrored
        {2, D::down, true, false, LibraryTab::live, false, kLibraryEnterGrid},
        {0, D::down, true, false, LibraryTab::live, false, kLibraryEnterGrid},
        {3, D::up, true, false, LibraryTab::all, false, std::nullopt},
        {4, D::up, true, false, LibraryTab::all, true, 5},                  // series → sort pill
        {3, D::up, true, false, LibraryTab::all, true, 5},
        {1, D::up, true, false, LibraryTab::all, true, 0},                  // all → back chip
        {2, D::up, true, false, LibraryTab::all, true, 0},
        {0, D::down, true, false, LibraryTab::movies, true, 3},             // to the selected tab
        {5, D::down, true, false, LibraryTab::series, true, 4},
        {2, D::down, true, false, LibraryTab::all, true, kLibraryEnterGrid},
        {0, D::right, true, false, LibraryTab::all, true, 5},               // back and sort share the top row
        {5, D::left, true, false, LibraryTab::all, true, 0},
        {4, D::right, true, false, LibraryTab::all, true, std::nullopt},    // tabs clamp to 1..4
        {1, D::left, true, false, LibraryTab::all, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryHeaderMove(c.from, c.dir, c.visible, c.rtl, c.tab, c.twoRow), c.to)
            << c.from << " dir " << int(c.dir) << " twoRow " << c.twoRow;
}

} // namespace
