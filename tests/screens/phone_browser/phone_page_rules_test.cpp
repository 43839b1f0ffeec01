/*
 * Pins down the decisions behind a phone browsing page: which face it shows, where search and
 * chips go, when the bar collapses, what the body holds and how large rows and cells are. Most
 * rules are free functions, fed from tables of inputs and wanted answers with the values on both
 * sides of a limit next to each other. PhoneBarCollapse and PhoneSheetFilter keep state between
 * calls, so in their tests each check depends on the calls made before it on the same object.
 */
#include "screens/phone_browser/phone_page_rules.h"

#include <gtest/gtest.h>

namespace {
// Built on the first call and handed out by reference after that, so the label checks compare with
// fixed English words whatever the machine's language is.
const AppLocalizations& en()
{
    static const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    return l;
}
} // namespace

// The kinds other than ready are all tried with names unread and the list empty: an empty list
// alone must not turn loading, busy or failed into emptySection.
TEST(PhonePageRules, FaceOfEachLoadState)
{
    struct Case {
        PhoneLoadKind kind;
        ContentSection section;
        bool namesLoaded;
        bool namesEmpty;
        PhonePageView view;
    };
    const Case cases[] = {
        {PhoneLoadKind::idle, ContentSection::live, false, true, PhonePageView::blank},
        {PhoneLoadKind::checking, ContentSection::movies, false, true, PhonePageView::loading},
        {PhoneLoadKind::preparing, ContentSection::series, false, true, PhonePageView::loading},
        {PhoneLoadKind::busy, ContentSection::movies, false, true, PhonePageView::busy},
        {PhoneLoadKind::failed, ContentSection::live, false, true, PhonePageView::failed},
        {PhoneLoadKind::empty, ContentSection::live, false, true, PhonePageView::emptySection},
        // A ready catalogue section without categories is empty too, but
        // only once its names are read; live keeps its main layout.
        {PhoneLoadKind::ready, ContentSection::movies, true, true, PhonePageView::emptySection},
        {PhoneLoadKind::ready, ContentSection::series, true, true, PhonePageView::emptySection},
        {PhoneLoadKind::ready, ContentSection::movies, false, true, PhonePageView::main},
        {PhoneLoadKind::ready, ContentSection::live, true, true, PhonePageView::main},
        {PhoneLoadKind::ready, ContentSection::movies, true, false, PhonePageView::main},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phonePageView(c.kind, c.section, c.namesLoaded, c.namesEmpty), c.view)
            << int(c.kind) << " " << int(c.section) << " " << c.namesLoaded;
}

TEST(PhonePageRules, SearchPlacementPanelAndHeaderExtent)
{
    // A layout reads as left panel, search in the bar, header height. Search in the header costs
    // 52 and the chip row 44, so 360x480 with names gives 96; one pixel less in height moves
    // search to the bar and leaves 44. Width alone does not bring the panel: 800x1000 is past 640
    // but taller than wide, so it keeps its chips.
    struct Case {
        QSizeF size;
        bool namesLoaded;
        PhonePageLayout layout;
    };
    const double chips = 44.0;
    const Case cases[] = {
        {{360, 479}, true, {false, true, chips}},        // short portrait: search in the bar
        {{360, 480}, true, {false, false, 52 + chips}},  // tall enough: search in the header
        {{360, 800}, false, {false, false, 52}},         // no chips before the names
        {{639, 500}, true, {false, false, 52 + chips}},  // landscape under 640: chips
        {{640, 500}, true, {true, true, 0}},             // left panel: no header at all
        {{1000, 800}, true, {true, true, 0}},
        {{800, 1000}, true, {false, false, 52 + chips}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phonePageLayout(c.size, c.namesLoaded, 1.0), c.layout) << c.size.width() << "x" << c.size.height();
    // One formula with a floor and a ceiling fits all three values: 1.3 * 13 * scale + 22. Scale 1
    // gives 38.9, raised to 44; scale 2 gives 55.8 and stands; scale 4 gives 89.6, cut to 64.
    EXPECT_DOUBLE_EQ(phoneChipRowHeight(1.0), 44.0);
    EXPECT_NEAR(phoneChipRowHeight(2.0), 1.3 * 26 + 22, 1e-9);
    EXPECT_DOUBLE_EQ(phoneChipRowHeight(4.0), 64.0);
}

TEST(PhonePageRules, BarCollapsesOnlyPastTwentyPixelsBeyondTheHeader)
{
    // The same 96 that the layout rule gives for a tall portrait page with search (52) and chips
    // (44) in its header.
    const double E = 96;
    // Exactly 20 px of downward travel past the header changes nothing.
    PhoneBarCollapse c;
    EXPECT_TRUE(c.onScroll(200, false, E)); // first tick: +200 from 0, past E
    EXPECT_TRUE(c.compact());
    PhoneBarCollapse d;
    d.onScroll(100, true, E); // held: tracking moves, nothing accumulates
    // onScroll answers whether the bar changed, not whether it is compact. From the tracked 100
    // the ticks add 10 and 10; the sum of 20 has to be exceeded, so the next pixel, making 21, is
    // the one that collapses it.
    EXPECT_FALSE(d.onScroll(110, false, E));
    EXPECT_FALSE(d.onScroll(120, false, E));
    EXPECT_DOUBLE_EQ(d.accumulated(), 20);
    EXPECT_FALSE(d.compact());
    EXPECT_TRUE(d.onScroll(121, false, E));
    EXPECT_TRUE(d.compact());

    // Inside the header the bar stays expanded however far it travels.
    PhoneBarCollapse in;
    // The ticks run 1, 6 and so on up to 96, so the last one lands on the header's edge itself,
    // which still counts as inside. The sum is then 96, far over 20, and the position alone holds
    // the bar open.
    for (double o = 1; o <= E; o += 5)
        in.onScroll(o, false, E);
    EXPECT_GT(in.accumulated(), 20);
    EXPECT_FALSE(in.compact());

    // A change of direction restarts the sum: 21 px up right after a long
    // way down expands the bar; 20 px up does not.
    PhoneBarCollapse r;
    for (double o = 0; o <= 2000; o += 50)
        r.onScroll(o, false, E);
    ASSERT_TRUE(r.compact());
    // 2000 to 1990 to 1980 sums to -20, counted from the turn. Without the restart the long way
    // down would first have to be undone before the bar could open.
    r.onScroll(1990, false, E);
    r.onScroll(1980, false, E);
    EXPECT_DOUBLE_EQ(r.accumulated(), -20);
    EXPECT_TRUE(r.compact());
    EXPECT_TRUE(r.onScroll(1979, false, E));
    EXPECT_FALSE(r.compact());
    // Going down again starts from zero.
    r.onScroll(1999, false, E);
    // 1979 to 1999 is +20 on a fresh sum; had the -21 been kept, it would read -1.
    EXPECT_DOUBLE_EQ(r.accumulated(), 20);
    EXPECT_FALSE(r.compact());

    // A held bar (search focused or typed) and the list's start expand it.
    PhoneBarCollapse h;
    h.onScroll(500, false, E);
    ASSERT_TRUE(h.compact());
    // Holding opens a compact bar at once, although this tick moves down by 400. The next held
    // tick returns false because the bar is already open.
    EXPECT_TRUE(h.onScroll(900, true, E));
    EXPECT_FALSE(h.compact());
    EXPECT_FALSE(h.onScroll(1500, true, E));
    h.onScroll(2000, false, E);
    ASSERT_TRUE(h.compact());
    // Offset 0 opens the bar by itself and clears the sum, so the next travel starts clean.
    EXPECT_TRUE(h.onScroll(0, false, E));
    EXPECT_DOUBLE_EQ(h.accumulated(), 0);

    // A reset forgets the offset: the next tick counts from the top.
    PhoneBarCollapse z;
    z.onScroll(700, false, E);
    ASSERT_TRUE(z.compact());
    // Reset reports a change as onScroll does: true here because the bar was compact.
    EXPECT_TRUE(z.reset());
    EXPECT_DOUBLE_EQ(z.lastOffset(), 0);
    EXPECT_FALSE(z.onScroll(10, false, E));
}

TEST(PhonePageRules, ViewSignatureIgnoresSurroundingBlanks)
{
    const PhoneCat a = PhoneCat::category("News");
    // Equal signatures mean the same view. Blanks round the query must not make a new one, while
    // the flag and the selected category must, even with an empty query.
    EXPECT_EQ(phoneViewSignature(a, " mat ", true), phoneViewSignature(a, "mat", true));
    EXPECT_NE(phoneViewSignature(a, "mat", true), phoneViewSignature(a, "mat", false));
    EXPECT_NE(phoneViewSignature(a, "", false), phoneViewSignature(PhoneCat::all(), "", false));
}

TEST(PhonePageRules, BodyRulesInOrder)
{
    using S = ContentSection;
    const PhoneCat fav = PhoneCat::favourites();
    const PhoneCat cat = PhoneCat::category("Action");
    struct Case {
        PhoneBodyFacts f;
        PhoneBodyChoice want;
    };
    // Fills the facts in the order of the struct's fields, so a table row reads: section, names
    // loaded, master search, locked, query, loading, count, selection.
    auto F = [](S s, bool names, bool master, bool locked, QString q, bool loading, int count, PhoneCat sel) {
        return PhoneBodyFacts{s, names, master, locked, q, loading, count, sel};
    };
    // The first rule that applies wins. The first four rows keep nearly the same facts and lift
    // one gate at a time: names unread, master search, lock, query too short. " m " counts as one
    // letter once trimmed, and live has no such minimum. After that, loading hides the body only
    // while the count is 0; with 3 items the grid stays. The last rows pick the hint for an empty
    // list by section, selection and query.
    const Case cases[] = {
        {F(S::movies, false, true, true, "ma", false, 9, cat), {PhoneBody::nothing, {}}},
        {F(S::movies, true, true, true, "ma", false, 9, cat), {PhoneBody::master, {}}},
        {F(S::movies, true, false, true, "m", false, 9, cat), {PhoneBody::lockCard, {}}},
        {F(S::movies, true, false, false, " m ", false, 9, cat), {PhoneBody::minChars, "masterSearchMinChars"}},
        {F(S::live, true, false, false, "m", false, 9, cat), {PhoneBody::live, {}}},
        {F(S::series, true, false, false, "", true, 0, cat), {PhoneBody::nothing, {}}},
        {F(S::series, true, false, false, "", true, 3, cat), {PhoneBody::grid, {}}},
        {F(S::movies, true, false, false, "", false, 0, fav), {PhoneBody::hint, "libraryEmptyMovies"}},
        {F(S::series, true, false, false, "", false, 0, fav), {PhoneBody::hint, "libraryEmptySeries"}},
        {F(S::movies, true, false, false, "", false, 0, cat), {PhoneBody::hint, "noResults"}},
        {F(S::live, true, false, false, "", false, 0, fav), {PhoneBody::hint, "noLiveFavorites"}},
        {F(S::live, true, false, false, "bbc", false, 0, fav), {PhoneBody::hint, "noChannels"}},
        {F(S::live, true, false, false, "", false, 0, cat), {PhoneBody::hint, "noChannels"}},
    };
    // Body and hint key are compared apart, so a failure tells which half of the choice is wrong.
    for (const Case& c : cases) {
        const PhoneBodyChoice got = phoneBody(c.f);
        EXPECT_EQ(got.body, c.want.body) << int(c.f.section) << " q=" << c.f.query.toStdString();
        EXPECT_EQ(got.hintKey, c.want.hintKey) << int(c.f.section) << " q=" << c.f.query.toStdString();
    }

    // With no results the first flag wins and nothing is drawn; with it clear, the second flag
    // picks the preparing text over noResults. Four results show the list even with both flags
    // set.
    EXPECT_EQ(phoneMasterBody(0, true, true).body, PhoneMasterBody::nothing);
    EXPECT_EQ(phoneMasterBody(0, false, true), (PhoneMasterChoice{PhoneMasterBody::hint, "masterSearchPreparing"}));
    EXPECT_EQ(phoneMasterBody(0, false, false), (PhoneMasterChoice{PhoneMasterBody::hint, "noResults"}));
    EXPECT_EQ(phoneMasterBody(4, true, true).body, PhoneMasterBody::list);
    // More is due strictly under 600, with the first flag set and the second clear; each of the
    // three conditions is broken once.
    EXPECT_TRUE(phoneLoadMoreDue(599.9, true, false));
    EXPECT_FALSE(phoneLoadMoreDue(600, true, false));
    EXPECT_FALSE(phoneLoadMoreDue(10, false, false));
    EXPECT_FALSE(phoneLoadMoreDue(10, true, true));
}

TEST(PhonePageRules, LiveAndPosterGeometry)
{
    // Live: 599 is one column of rows, 600 two of cards.
    const QList<std::pair<double, int>> live = {{599, 1}, {600, 2}, {899, 2}, {900, 3}, {1299, 3}, {1300, 4}};
    for (auto [w, n] : live)
        EXPECT_EQ(phoneLiveColumns(w, false), n) << w;
    // Without the panel 552 would be a single column, since two start at 600.
    EXPECT_EQ(phoneLiveColumns(552, true), 2); // the pane's own rule with the panel
    EXPECT_DOUBLE_EQ(phoneLiveRowExtent(false, 1.0), 76.0);
    EXPECT_NEAR(phoneLiveRowExtent(true, 1.0), 1.2 * 29 + 1.2 * 12 + 1.2 * 12.5 + 26, 1e-9);
    // The ceiling: at scale 1 this row is 90.2, and at scale 10 its text alone would take 642.
    EXPECT_DOUBLE_EQ(phoneLiveRowExtent(true, 10.0), 190.0);

    struct G {
        double w, h;
        int cols;
    };
    // Portrait steps lie at 340, 600, 700 and 1000. A page wider than tall goes from 3 columns
    // straight to 5 at 500, so the height matters as well as the width.
    const G grids[] = {
        {339, 800, 2}, {340, 800, 3}, {599, 1000, 3}, {600, 1000, 4}, {699, 1000, 4}, {700, 1000, 5},
        {999, 1200, 5}, {1000, 1200, 6}, {499, 300, 3}, {500, 300, 5}, {999, 500, 5}, {1000, 500, 6},
    };
    for (const G& g : grids)
        EXPECT_EQ(phoneGridColumns(g.w, g.h, false), g.cols) << g.w << "x" << g.h;
    // Inside the pane 606x400 gives 4; by the landscape rows above, the same size without the
    // panel would give 5.
    EXPECT_EQ(phoneGridColumns(606, 400, true), 4);

    const PhoneGridMetrics m = phoneGridMetrics(599, 1000, false, 1.0);
    // 599 less 52 leaves 547, so each of the three cells is about 182.3 wide and, by the height
    // formula below, 338.9 tall.
    EXPECT_NEAR(m.cellWidth, (599.0 - 32 - 20) / 3, 1e-9);
    EXPECT_DOUBLE_EQ(m.titleSize, 13.25);
    EXPECT_DOUBLE_EQ(m.captionSize, 12.0);
    EXPECT_NEAR(m.cellHeight, 1.5 * m.cellWidth + 4 + 2.4 * 13.25 + 1.3 * 12 + 14, 1e-9);
    EXPECT_DOUBLE_EQ(phoneGridMetrics(800, 1000, false, 1.0).titleSize, 12.5); // 5 columns of 136
    EXPECT_DOUBLE_EQ(phoneGridMetrics(452, 1000, false, 1.0).titleSize, 12.5); // 3 of 133.3
    EXPECT_DOUBLE_EQ(phoneGridMetrics(1400, 1000, true, 1.0).titleSize, 14.0);  // 5 pane columns of 265
}

TEST(PhonePageRules, LabelsTypesAndMovieForm)
{
    EXPECT_EQ(phoneCatLabel(en(), PhoneCat::all()), "All");
    EXPECT_EQ(phoneCatLabel(en(), PhoneCat::favourites()), "Favorites");
    EXPECT_EQ(phoneCatLabel(en(), PhoneCat::recent()), "Recently Watched");
    EXPECT_EQ(phoneCatLabel(en(), PhoneCat::category("Uncategorized")), "Uncategorized");
    const AppLocalizations ar = AppLocalizations::forLanguageCode("ar");
    // The stored name "Uncategorized" is a key: its label is translated, so code must not compare
    // labels with stored names.
    EXPECT_NE(phoneCatLabel(ar, PhoneCat::category("Uncategorized")), "Uncategorized");

    Channel ch;
    ch.name = "Film";
    ch.streamUrl = "http://127.0.0.1/1.mp4";
    ch.groupTitle = "  ";
    ch.type = "live";
    // A group of blanks counts as no category at all, while blanks round a real name are just
    // trimmed.
    EXPECT_EQ(phoneCategoryOf(en(), ch), std::nullopt);
    ch.groupTitle = " Uncategorized ";
    EXPECT_EQ(phoneCategoryOf(en(), ch), QString("Uncategorized"));

    // Typing: a radio stays a radio in live, anything else takes the section's type.
    ch.type = "radio";
    EXPECT_EQ(phoneTyped(ch, ContentSection::live).type, "radio");
    EXPECT_EQ(phoneTyped(ch, ContentSection::movies).type, "movie");
    ch.type = "Movie";
    // The type is matched without regard to case, and one that already fits is left as written
    // rather than rewritten to "movie".
    EXPECT_EQ(phoneTyped(ch, ContentSection::movies).type, "Movie");
    EXPECT_EQ(phoneTyped(ch, ContentSection::series).type, "series");

    // A movie with a blank group is stored under the selected category.
    ch.groupTitle = " ";
    const Channel m = phoneAsMovie(ch, PhoneCat::category("Drama"));
    EXPECT_EQ(m.type, "movie");
    EXPECT_EQ(m.groupTitle, "Drama");
    EXPECT_EQ(m.streamUrl, ch.streamUrl);
    // Favourites is no category a film can be stored under, so the blank group ends up empty. A
    // group of the film's own is never replaced by the selection.
    EXPECT_TRUE(phoneAsMovie(ch, PhoneCat::favourites()).groupTitle.isEmpty());
    ch.groupTitle = "Own";
    EXPECT_EQ(phoneAsMovie(ch, PhoneCat::category("Drama")).groupTitle, "Own");
}

TEST(PhonePageRules, SheetFilterKeepsCatalogueOrderAndHidesPinnedRows)
{
    const QStringList names = {"Zeta Action", "ÉCOLE", "Action HD", "News", "Kids Action"};
    const QList<PhoneCat> pinned = {PhoneCat::all(), PhoneCat::favourites(), PhoneCat::recent()};
    PhoneSheetFilter f(names);
    // Three pinned rows and five names make 8. Row 3 is therefore the first name, index 3 less the
    // 3 pinned.
    EXPECT_EQ(f.rowCount(3), 8);
    EXPECT_EQ(f.rowAt(0, pinned), PhoneCat::all());
    EXPECT_EQ(f.rowAt(3, pinned), PhoneCat::category("Zeta Action"));

    f.setText("  ACTION ");
    ASSERT_TRUE(f.filter());
    // While a filter is set the pinned rows drop out, so row 0 is the first match. The assert
    // stops the test before rowAt is asked for a row that is not there.
    ASSERT_EQ(f.rowCount(3), 3);
    EXPECT_EQ(f.rowAt(0, pinned), PhoneCat::category("Zeta Action"));
    EXPECT_EQ(f.rowAt(1, pinned), PhoneCat::category("Action HD"));
    EXPECT_EQ(f.rowAt(2, pinned), PhoneCat::category("Kids Action"));

    f.setText("ecole"); // folded like the catalogue's search keys
    ASSERT_EQ(f.rowCount(3), 1);
    EXPECT_EQ(f.rowAt(0, pinned), PhoneCat::category("ÉCOLE"));

    f.setText("nothing like it");
    EXPECT_EQ(f.rowCount(3), 0);

    f.setText("   ");
    // Blanks alone are no filter: the pinned rows come back and the count is 8 again.
    EXPECT_FALSE(f.filter());
    EXPECT_EQ(f.rowCount(3), 8);
    EXPECT_DOUBLE_EQ(phoneSheetRowExtent(1.0), 56.0);
    EXPECT_DOUBLE_EQ(phoneMasterRowExtent(1.0), 92.0);
}
