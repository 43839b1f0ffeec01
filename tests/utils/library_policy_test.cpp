// The library's list rules: tab membership, arrangement per tab and sort,
// counts, sections and what a placeholder id says.
#include "utils/library_policy.h"

#include <gtest/gtest.h>

namespace {

Channel item(const QString& name, const QString& type, const QString& id = {})
{
    Channel c;
    c.name = name;
    c.type = type;
    c.id = id.isEmpty() ? name : id;
    c.streamUrl = QStringLiteral("http://h/") + name;
    return c;
}

QStringList names(const QList<Channel>& list)
{
    QStringList out;
    for (const Channel& c : list)
        out << c.name;
    return out;
}

TEST(LibraryPolicy, ArrangesByTabGroupAndSort)
{
    const QList<Channel> items{item("beta", "movie"), item("Zed TV", "live"), item("alpha", "series"),
                               item("Radio One", "radio"), item("Gamma", "movie"), item("Other", "catchup")};
    QHash<QString, int> ranks;
    ranks.insert(items[0].streamUrl, 5);
    ranks.insert(items[4].streamUrl, 9);
    ranks.insert(items[3].streamUrl, 1);
    ranks.insert(items[1].streamUrl, 2);
    // Other has no rank: last among the live group.
    struct Case {
        LibrarySort sort;
        LibraryTab tab;
        QStringList want;
    } cases[] = {
        {LibrarySort::recent, LibraryTab::all, {"Zed TV", "Radio One", "Other", "Gamma", "beta", "alpha"}},
        {LibrarySort::az, LibraryTab::all, {"Other", "Radio One", "Zed TV", "beta", "Gamma", "alpha"}},
        {LibrarySort::za, LibraryTab::all, {"Zed TV", "Radio One", "Other", "Gamma", "beta", "alpha"}},
        {LibrarySort::recent, LibraryTab::movies, {"Gamma", "beta"}},
        {LibrarySort::az, LibraryTab::live, {"Other", "Radio One", "Zed TV"}},
        {LibrarySort::recent, LibraryTab::series, {"alpha"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(library_policy::arrangeLibrary(items, ranks, c.sort, c.tab)), c.want)
            << int(c.sort) << "/" << int(c.tab);
}

TEST(LibraryPolicy, EqualKeysKeepTheInputOrder)
{
    const QList<Channel> items{item("Same", "movie", "1"), item("same", "movie", "2"), item("SAME", "movie", "3")};
    for (LibrarySort s : {LibrarySort::recent, LibrarySort::az, LibrarySort::za}) {
        const auto out = library_policy::arrangeLibrary(items, {}, s, LibraryTab::all);
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[0].id, "1");
        EXPECT_EQ(out[2].id, "3");
    }
}

TEST(LibraryPolicy, CountsAndSections)
{
    const QList<Channel> arranged{item("a", "live"), item("b", "radio"), item("c", "movie"), item("d", "series"),
                                  item("e", "series")};
    EXPECT_EQ(library_policy::libraryCounts(arranged), (LibraryCounts{5, 2, 1, 2}));
    EXPECT_EQ(library_policy::librarySectionsOf(arranged, LibraryTab::all),
              (QList<LibrarySection>{{LibraryTab::live, 0, 2}, {LibraryTab::movies, 2, 1}, {LibraryTab::series, 3, 2}}));
    EXPECT_EQ(library_policy::librarySectionsOf(arranged.mid(3), LibraryTab::series),
              (QList<LibrarySection>{{LibraryTab::series, 0, 2}}));
    EXPECT_TRUE(library_policy::librarySectionsOf({}, LibraryTab::all).isEmpty());
}

TEST(LibraryPolicy, PlaceholdersSeriesAndLimits)
{
    struct Case {
        QString id;
        std::optional<FavUnavailableReason> reason;
    } cases[] = {
        {"unavail:v:abc", FavUnavailableReason::otherVersion},
        {"unavail:s:abc", FavUnavailableReason::similar},
        {"unavail:abc", FavUnavailableReason::absent},
        {"unavail:x:abc", FavUnavailableReason::absent},
        {"123", std::nullopt},
        {"xunavail:s:", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library_policy::favoriteUnavailableReason(item("n", "movie", c.id)), c.reason) << c.id.toStdString();
        EXPECT_EQ(library_policy::isUnavailableFavorite(item("n", "movie", c.id)), c.reason.has_value());
    }
    EXPECT_TRUE(library_policy::libraryIsBareSeries(item("s", "series", "7000")));
    EXPECT_TRUE(library_policy::libraryIsBareSeries(item("s", "Series", "xep_1")));
    EXPECT_FALSE(library_policy::libraryIsBareSeries(item("s", "series", "ep_12")));
    EXPECT_FALSE(library_policy::libraryIsBareSeries(item("s", "series", "s2_e5")));
    EXPECT_FALSE(library_policy::libraryIsBareSeries(item("s", "movie", "7000")));
    EXPECT_EQ(library_policy::libraryFavoritesLimit(0), 200);
    EXPECT_EQ(library_policy::libraryFavoritesLimit(450), 450);
    EXPECT_EQ(library_policy::libraryFavoritesLimit(5000), 1000);
    EXPECT_EQ(library_policy::nextSort(LibrarySort::za), LibrarySort::recent);
}

} // namespace
