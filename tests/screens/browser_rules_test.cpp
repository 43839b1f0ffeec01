// The browser's rules that need no screen: what each catalogue state shows,
// the live index and category order, the category filter, the item
// windows, the grid and badge metrics and the content-order preference.
#include "navigation/browser_search_nav.h"
#include "screens/browser_data.h"
#include "widgets/tv_search_field.h"
#include "design/browser_metrics.h"
#include "screens/browser_states.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"

#include <QSignalSpy>

#include <tuple>

#include <gtest/gtest.h>

namespace {

// The name doubles as id and URL tail, so names must differ within a test. The group is passed on
// untouched, spaces included, for the tests of blank groups.
Channel ch(const QString& name, const QString& group, const QString& type = QStringLiteral("live"))
{
    Channel c;
    c.id = name;
    c.name = name;
    c.streamUrl = QStringLiteral("http://h/") + name;
    c.groupTitle = group;
    c.type = type;
    return c;
}

// Reduces channels to their names in the same order, so a failed comparison prints a readable
// list.
QStringList namesOf(const QList<Channel>& items)
{
    QStringList out;
    for (const Channel& c : items)
        out.append(c.name);
    return out;
}

// Ties the count to `hasData`, 10 or 0, so no row can describe a section that has data but no
// items.
SectionStatus status(bool hasData, bool loading, const QString& stage = QStringLiteral("idle"))
{
    SectionStatus s;
    s.hasData = hasData;
    s.count = hasData ? 10 : 0;
    s.loading = loading;
    s.stage = stage;
    return s;
}

} // namespace

// Each row is one full set of inputs for viewOf(). Neighbouring rows often differ in a single
// value, which shows what tips the choice from one view to the next.
TEST(BrowserStates, WhatEachCatalogueStateShows)
{
    using V = BrowserView;
    struct Case {
        const char* what;
        ContentSection section;
        SectionStatus own;
        // The section whose load is running, which need not be the one shown. A load of the shown
        // section gives `preparing`, another section's gives `busy`: movies shown while series
        // loads is `busy`.
        std::optional<CatalogSection> running;
        bool sourceEmpty;
        int size;
        // With an empty list and no load running, this and the next flag decide: not requested
        // gives `emptyLibrary`, requested gives `checking`, and requested but answered with
        // nothing gives `emptyLibrary` again.
        bool requested;
        bool cameBackEmpty;
        bool ready;
        int dbCount;
        // For movies and series with zero items, a running read gives `loading` before the data is
        // ready and keeps `layout` after it, so a recompute does not flash the empty panel.
        bool dbBusy;
        // A blocked category also has zero items, yet it keeps `layout`, so it is not mistaken for
        // an empty library.
        bool blocked;
        V expected;
    };
    const Case cases[] = {
        // Live and radios while the list in memory is empty.
        {"live loading", ContentSection::live, status(false, true, "downloading"), CatalogSection::live, true, 0, true, false, true, 0, false, false, V::preparing},
        {"movies load running", ContentSection::live, status(false, false), CatalogSection::movies, true, 0, true, false, true, 0, false, false, V::busy},
        {"live failed", ContentSection::radios, status(false, false, "error"), std::nullopt, true, 0, true, false, true, 0, false, false, V::failed},
        {"not requested yet", ContentSection::live, status(false, false), std::nullopt, true, 0, false, false, true, 0, false, false, V::emptyLibrary},
        {"requested, no answer yet", ContentSection::live, status(false, false), std::nullopt, true, 0, true, false, true, 0, false, false, V::checking},
        {"provider gave an empty list", ContentSection::live, status(false, false), std::nullopt, true, 0, true, true, true, 0, false, false, V::emptyLibrary},
        {"radios without radios", ContentSection::radios, status(true, false), std::nullopt, true, 0, true, false, true, 0, false, false, V::layout},
        {"big list not computed yet", ContentSection::live, status(true, false), std::nullopt, false, 2500, false, false, false, 0, false, false, V::loading},
        {"small list", ContentSection::live, status(true, false), std::nullopt, false, 2499, false, false, true, 0, false, false, V::layout},
        // Movies and series.
        {"series preparing", ContentSection::series, status(false, true, "preparing"), CatalogSection::series, false, 0, false, false, false, 0, false, false, V::preparing},
        {"movies while series loads", ContentSection::movies, status(false, false), CatalogSection::series, false, 0, false, false, false, 0, false, false, V::busy},
        {"movies read not done", ContentSection::movies, status(true, false), std::nullopt, false, 0, false, false, false, 0, true, false, V::loading},
        {"movies nothing anywhere", ContentSection::movies, status(false, false), std::nullopt, false, 0, false, false, false, 0, false, false, V::emptyLibrary},
        {"ready, empty category", ContentSection::movies, status(true, false), std::nullopt, false, 0, false, false, true, 0, false, false, V::emptyLibrary},
        {"ready, empty while loading", ContentSection::series, status(true, true), CatalogSection::series, false, 0, false, false, true, 0, false, false, V::preparing},
        {"ready, blocked category", ContentSection::movies, status(true, false), std::nullopt, false, 0, false, false, true, 0, false, true, V::layout},
        {"ready, recompute running", ContentSection::movies, status(true, false), std::nullopt, false, 0, false, false, true, 0, true, false, V::layout},
        {"ready with items", ContentSection::series, status(true, false), std::nullopt, false, 0, false, false, true, 42, false, false, V::layout},
    };
    for (const Case& c : cases) {
        BrowserStateInputs in;
        in.section = c.section;
        in.own = c.own;
        in.running = c.running;
        in.sourceEmpty = c.sourceEmpty;
        in.sourceSize = c.size;
        in.liveRequested = c.requested;
        in.liveCameBackEmpty = c.cameBackEmpty;
        in.dataReady = c.ready;
        in.dbCount = c.dbCount;
        in.dbBusy = c.dbBusy;
        in.catBlocked = c.blocked;
        // Compared as ints so that gtest can print both values; the row's text says which state
        // failed.
        EXPECT_EQ(int(browser_states::viewOf(in)), int(c.expected)) << c.what;
    }
}

// Checks which work a change of data starts: a recompute now or after the frame for live lists, a
// read now or after a pause for movies and series, and whether the shown data is marked not ready
// meanwhile.
TEST(BrowserStates, DirtyPlanDefersOnlyBigColdListsAndDebouncesShownPreparedData)
{
    // Live: 2,499 at once; 2,500 after the frame unless warm or queued.
    BrowserDirtyPlan p = browser_states::dirtyPlan(ContentSection::live, true, false, false, 2499, false, false);
    EXPECT_TRUE(p.recomputeNow);
    // One channel more than above crosses the limit. The plan also marks the data not ready, and
    // that is the input for which viewOf() shows `loading` until the late recompute is done.
    p = browser_states::dirtyPlan(ContentSection::live, true, false, false, 2500, false, false);
    EXPECT_TRUE(p.recomputeAfterFrame && p.setNotReady && !p.recomputeNow);
    // The same size with a warm index is recomputed at once, as the costly part is already there.
    p = browser_states::dirtyPlan(ContentSection::live, true, false, false, 2500, true, false);
    EXPECT_TRUE(p.recomputeNow);
    // A recompute is already queued, so the plan asks for no second one.
    p = browser_states::dirtyPlan(ContentSection::live, false, false, false, 2500, false, true);
    EXPECT_FALSE(p.recomputeNow || p.recomputeAfterFrame);
    // Movies and series: the database path starts at once; the prepared
    // path debounces only when ready data is already shown.
    p = browser_states::dirtyPlan(ContentSection::movies, true, true, false, 0, false, false);
    // The read starts without marking anything not ready, so what is on screen stays there while
    // it runs.
    EXPECT_TRUE(p.kickNow && !p.debounce && !p.setNotReady);
    p = browser_states::dirtyPlan(ContentSection::series, true, true, true, 0, false, false);
    EXPECT_TRUE(p.debounce && !p.kickNow);
    // Differs from the call above in one argument: no ready data is shown yet, so a pause would
    // just lengthen the wait.
    p = browser_states::dirtyPlan(ContentSection::series, true, false, true, 0, false, false);
    EXPECT_TRUE(p.kickNow && p.setNotReady);
    // The busy state of the screen's own running load is its preparing panel.
    EXPECT_EQ(browser_states::resolveBusy(BrowserView::busy, ContentSection::radios, CatalogSection::live),
              BrowserView::preparing);
}

TEST(BrowserData, LiveCategoriesUncategorizedLastAndOrders)
{
    // The cache is shared by the whole process, so an index left by an earlier test must go first.
    BrowserIndexCache::reset();
    auto data = std::make_shared<PlaylistData>();
    // The first channel has a blank group, so an order by first appearance alone would put
    // "Uncategorized" at the front. " News " has to come out trimmed.
    data->liveTv = {ch("b1", "  "), ch("Zed", "Sports"), ch("alpha", "Sports"), ch("n1", " News "), ch("b2", ""),
                    ch("Mid", "Sports")};
    auto cache = BrowserIndexCache::acquire(data, false);
    BrowserSectionIndex& idx = cache->index(ContentSection::live);
    const QList<Channel>& src = cache->source(ContentSection::live);

    // Blank and space-only groups are "Uncategorized", always last.
    EXPECT_EQ(browser_data::orderedCategories(idx, src, ChannelSortMode::providerDefault),
              QStringList({"Sports", "News", "Uncategorized"}));
    // Sports before News is both the order of first appearance and the reverse of the alphabet;
    // "Uncategorized" stays last all the same.
    EXPECT_EQ(browser_data::orderedCategories(idx, src, ChannelSortMode::za),
              QStringList({"Sports", "News", "Uncategorized"}));
    EXPECT_EQ(browser_data::orderedCategories(idx, src, ChannelSortMode::az),
              QStringList({"News", "Sports", "Uncategorized"}));
    // A group of spaces and an empty group end up in the same category, in source order.
    EXPECT_EQ(namesOf(browser_data::itemsOf(idx, src, "Uncategorized", ChannelSortMode::providerDefault)),
              QStringList({"b1", "b2"}));

    // Z–A is exactly A–Z reversed; provider and favourites-first keep source order.
    const QStringList az = namesOf(browser_data::itemsOf(idx, src, "Sports", ChannelSortMode::az));
    // The sort ignores case: by character code "Mid" and "Zed" would come before "alpha".
    EXPECT_EQ(az, QStringList({"alpha", "Mid", "Zed"}));
    QStringList reversed(az.crbegin(), az.crend());
    EXPECT_EQ(namesOf(browser_data::itemsOf(idx, src, "Sports", ChannelSortMode::za)), reversed);
    for (ChannelSortMode m : {ChannelSortMode::providerDefault, ChannelSortMode::favoritesFirst})
        EXPECT_EQ(namesOf(browser_data::itemsOf(idx, src, "Sports", m)), QStringList({"Zed", "alpha", "Mid"}));

    // The cache is renewed for another catalogue object or hide-Arabic value.
    EXPECT_EQ(BrowserIndexCache::acquire(data, false), cache);
    // `cache` still holds the first object, so the new one cannot turn up at the same address and
    // pass for it.
    EXPECT_NE(BrowserIndexCache::acquire(data, true), cache);
    EXPECT_NE(BrowserIndexCache::acquire(std::make_shared<PlaylistData>(*data), true).get(), nullptr);
}

// The query is trimmed and its case ignored, and a blank one keeps the whole list. Accents are
// folded when `vod` is set, so "comedie" finds "Comédie" there and nothing in live.
TEST(BrowserData, CategoryFilter)
{
    const QStringList all{"Action", "Drama", "Comédie", "Uncategorized"};
    // One cache serves all rows, so folded names kept from an earlier row must not change the
    // result of a later one, even when `vod` switches.
    browser_data::FoldCache fold;
    struct Case {
        QString query;
        bool vod;
        QStringList expected;
    } cases[] = {
        {"", true, all},
        {"   ", false, all},
        {"zzz", true, {}},
        {"zzz", false, {}},
        {"ACT", false, {"Action"}},
        {"comedie", true, {"Comédie"}},  // folded in movies and series
        {"comedie", false, {}},          // plain lower case in live
        {" dram ", true, {"Drama"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browser_data::filterCategories(all, c.query, c.vod, &fold), c.expected)
            << c.query.toStdString() << " vod=" << c.vod;
}

// A window starts `pad` items before the focus, but not below 0, and runs for `size` items or to
// the end of the list.
TEST(BrowserData, WindowsAroundTheFocus)
{
    const BrowserWindowSpec low = browser_data::windowSpecFor(DeviceTier::low);
    const BrowserWindowSpec mid = browser_data::windowSpecFor(DeviceTier::mid);
    EXPECT_EQ(low.size, 120);
    EXPECT_EQ(low.pad, 48);
    EXPECT_EQ(browser_data::windowSpecFor(DeviceTier::high).size, 300);
    struct Case {
        int index, count;
        BrowserWindowSpec spec;
        int first, last;
    } cases[] = {
        {200, 1000, low, 152, 271}, {200, 1000, mid, 80, 379}, {50, 1000, low, 2, 121},
        {50, 1000, mid, 0, 299},    {5, 10, low, 0, 9},        {9, 10, mid, 0, 9},
        {999, 1000, low, 951, 999},
    };
    for (const Case& c : cases) {
        const int start = browser_data::windowStart(c.index, c.count, c.spec);
        const int length = browser_data::windowLength(start, c.count, c.spec);
        EXPECT_EQ(start, c.first) << c.index << "/" << c.count;
        // `last` is inclusive, hence the −1.
        EXPECT_EQ(start + length - 1, c.last) << c.index << "/" << c.count;
    }
}

// Records are matched to their places by ordinal and not by their position in the answer, so a gap
// stays an empty slot and the titles after it do not move up.
TEST(BrowserData, ShortReadsKeepEveryTitleAtItsOwnIndex)
{
    struct Entry {
        quint32 ordinal;
        QString name;
    };
    // Index 1 has no ordinal; the record of ordinal 30 did not come back.
    const QVector<qint64> ordinals{10, -1, 30, 40};
    const QVector<Entry> entries{{10, "ten"}, {40, "forty"}};
    const auto window = browser_data::assembleWindow(ordinals, entries, [](const Entry& e) {
        Channel c;
        c.name = e.name;
        return c;
    });
    ASSERT_EQ(window.size(), 4);
    EXPECT_EQ(window[0]->name, "ten");
    EXPECT_FALSE(window[1].has_value());
    EXPECT_FALSE(window[2].has_value());
    // The second record that came back belongs to ordinal 40, so it goes to index 3 and not to
    // index 1.
    EXPECT_EQ(window[3]->name, "forty");
}

TEST(BrowserMetrics, GridBadgesAndFallbackLetters)
{
    // A width of 0, as before the first layout, still gives two columns, so dividing by the count
    // stays possible.
    for (auto [width, columns] : {std::pair{335.0, 2}, {840.0, 5}, {1600.0, 8}, {0.0, 2}, {1679.0, 8}})
        EXPECT_EQ(browser_metrics::gridColumns(width), columns) << width;
    // The preview pane: 40 % of the width from a shortest side of 600, else width − 430.
    for (auto [w, h, pane] : {std::tuple{1280.0, 600.0, 512.0}, {800.0, 600.0, 380.0}, {1920.0, 1080.0, 560.0},
                              {1000.0, 500.0, 520.0}, {700.0, 500.0, 340.0}, {1280.0, 599.0, 520.0}})
        EXPECT_DOUBLE_EQ(browser_metrics::previewWidth(w, h), pane) << w << "x" << h;
    // (840 − 6 × 12) / 5 = 153.6 wide; / 0.6 + 12.
    EXPECT_DOUBLE_EQ(browser_metrics::gridRowExtent(840, 5), 153.6 / 0.6 + 12);

    // Marks are matched as whole words in either case, so "NewsHD" has none. 4K wins over FHD when
    // both occur, 2160p and 1080 count as 4K and FHD, and UHD alone gives no badge.
    struct Badge {
        const char* name;
        const char* badge;
    } badges[] = {
        {"Movie UHD", ""},      {"Movie fhd", "FHD"}, {"Movie 2160p", "4K"}, {"Movie 4K FHD", "4K"},
        {"News HD", "HD"},      {"NewsHD", ""},       {"Show 1080", "FHD"},  {"Sport raw", "RAW"},
    };
    for (const Badge& b : badges)
        EXPECT_EQ(browser_metrics::qualityBadge(b.name), QString(b.badge)) << b.name;

    // A name of nothing but spaces has no first letter, so a question mark takes its place;
    // otherwise the trimmed name's first letter is shown in upper case.
    EXPECT_EQ(browser_metrics::logoLetter("   "), "?");
    EXPECT_EQ(browser_metrics::logoLetter(" bbc one"), "B");
    EXPECT_EQ(browser_metrics::posterLetter("  ", "movie"), "?");
    EXPECT_EQ(browser_metrics::posterLetter("matrix (1999)", "movie"), "M");

    // Only http and https pictures are fetched.
    for (const char* url : {"file:///etc/passwd", "qrc:/x.png", "data:image/png;base64,AAAA", "   ", "javascript:x",
                            "http://"})
        EXPECT_TRUE(browser_metrics::fetchablePictureUrl(url).isEmpty()) << url;
    EXPECT_EQ(browser_metrics::fetchablePictureUrl(" https://img.example/p.jpg "), "https://img.example/p.jpg");
}

TEST(ContentOrderPrefTest, LoadSetAndNotifications)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file("prefs.json"));
    prefs.setCoalesceWrites(false);
    ContentOrderPref::resetForTests();

    // `stored` is the raw text in the settings file. Values are matched exactly, so "AZ" is
    // unknown and falls back to the provider's order, as a missing key does.
    struct Case {
        std::optional<QString> stored;
        ChannelSortMode expected;
    } cases[] = {
        {QStringLiteral("default"), ChannelSortMode::providerDefault},
        {QStringLiteral("AZ"), ChannelSortMode::providerDefault},
        {std::nullopt, ChannelSortMode::providerDefault},
        {QStringLiteral("za"), ChannelSortMode::za},
        {QStringLiteral("az"), ChannelSortMode::az},
    };
    for (const Case& c : cases) {
        // The key is removed for the missing case, because the row before has left a value in the
        // same file.
        if (c.stored)
            prefs.setString("content_order_pref", *c.stored);
        else
            prefs.remove("content_order_pref");
        ContentOrderPref::load(&prefs);
        EXPECT_EQ(ContentOrderPref::current(), c.expected) << c.stored.value_or("(missing)").toStdString();
    }

    // The loop ends with `az` in force, so reading the provider's order afterwards shows that
    // favourites-first was turned into it and not just ignored.
    ContentOrderPref::set(ChannelSortMode::favoritesFirst, &prefs);
    EXPECT_EQ(ContentOrderPref::current(), ChannelSortMode::providerDefault);
    EXPECT_EQ(prefs.getString("content_order_pref"), QStringLiteral("default"));
    ContentOrderPref::set(ChannelSortMode::za, &prefs);
    EXPECT_EQ(prefs.getString("content_order_pref"), QStringLiteral("za"));

    // The spies are attached after the loads above, so they count just the changes made from here
    // on.
    QSignalSpy hide(&ContentOrderPref::hideArabic(), &ObservableFlag::changed);
    QSignalSpy first(&ContentOrderPref::seriesArabicFirst(), &ObservableFlag::changed);
    ContentOrderPref::setHideArabic(true, &prefs);
    ContentOrderPref::setHideArabic(true, &prefs); // unchanged: nobody hears of it
    // The flag is already false after the reset, so setting it to false is no change and its count
    // stays 0.
    ContentOrderPref::setSeriesArabicFirst(false, &prefs);
    EXPECT_EQ(hide.count(), 1);
    EXPECT_EQ(first.count(), 0);
    EXPECT_EQ(prefs.getBool("content_hide_arabic"), true);
    // A reload of the same values notifies nobody either.
    ContentOrderPref::load(&prefs);
    EXPECT_EQ(hide.count(), 1);
    // The preference is held in static state, so it is put back for the tests that follow.
    ContentOrderPref::resetForTests();
}

// Covers where the focus goes when a key leaves a search field or the top bar.
TEST(BrowserSearchNav, SearchExitsAndTheTopBarReturn)
{
    using N = BrowserNode;
    using E = TvSearchExit;
    struct Case {
        N from;
        E exit;
        // The node the focus came from before it went up to the top bar. Leaving the bar downwards
        // returns to `chSearch` if that was saved, and goes to `catRail` with nothing saved.
        std::optional<N> saved;
        // No value means that the exit leads nowhere: left from the leftmost field, right from the
        // other one, up from the top bar, or any exit tried here from a node that is neither a
        // search field nor the bar.
        std::optional<N> to;
    } cases[] = {
        {N::catSearch, E::up, std::nullopt, N::top},       {N::catSearch, E::down, std::nullopt, N::catRail},
        {N::catSearch, E::left, std::nullopt, std::nullopt}, {N::catSearch, E::right, std::nullopt, N::chSearch},
        {N::catSearch, E::back, std::nullopt, N::catRail}, {N::chSearch, E::up, std::nullopt, N::top},
        {N::chSearch, E::down, std::nullopt, N::chResults}, {N::chSearch, E::left, std::nullopt, N::catSearch},
        {N::chSearch, E::right, std::nullopt, std::nullopt}, {N::chSearch, E::back, std::nullopt, N::chResults},
        {N::top, E::down, N::chSearch, N::chSearch},        {N::top, E::back, N::preview, N::chResults},
        {N::top, E::down, std::nullopt, N::catRail},        {N::top, E::up, N::chSearch, std::nullopt},
        {N::catRail, E::down, std::nullopt, std::nullopt},  {N::preview, E::up, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browserSearchTarget(c.from, c.exit, c.saved), c.to) << int(c.from) << "/" << int(c.exit);
    // The top bar must not be its own way back, or the focus could not leave it, so it is replaced
    // by `catRail`.
    EXPECT_EQ(browserTopReturn(N::top), N::catRail);
    EXPECT_EQ(browserTopReturn(N::catRail), N::catRail);
}
