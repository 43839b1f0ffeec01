// Reads, views and lookups of the catalogue database.
#include "services/catalog_test_support.h"

#include <sqlite3.h>

#include <QDir>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

using namespace cattest;
using olvotest::run;
using olvotest::TempDir;

namespace {

// GoogleTest builds a new fixture for each test, so no rows carry over. dir must stay declared
// before db: members are built in that order, db needs the path, and db is destroyed before its
// directory goes.
class CatalogRead : public ::testing::Test {
protected:
    TempDir dir;
    CatalogDatabase db{dir.path()};
};

// Counts the statements the connection runs whose text contains `needle`.
struct StatementCounter {
    // Matched as a case-sensitive substring of the statement text, so it must be spelled as the
    // SQL is.
    QByteArray needle;
    // Atomic because the callback runs on whichever thread executes the statement, while the test
    // reads the count from its own.
    std::atomic<int> count{0};
    // SQLite takes a plain function pointer, so the callback is static and gets its object back
    // through ctx.
    static int onTrace(unsigned type, void* ctx, void* stmt, void*)
    {
        auto* self = static_cast<StatementCounter*>(ctx);
        if (type == SQLITE_TRACE_STMT) {
            // sqlite3_sql returns the text as it was prepared, with the question marks in place of
            // bound values. That is why "LIMIT ? OFFSET ?" can serve as a needle whatever the
            // numbers are.
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
            if (sql && QByteArray(sql).contains(self->needle))
                ++self->count;
        }
        return 0;
    }
    void install(CatalogDatabase& db)
    {
        // The connection keeps a raw pointer to this counter, so remove has to run before the
        // counter goes out of scope. The trace belongs to this one connection and would not follow
        // a reopen.
        run(db.withConnection([this](SqliteDb& c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &onTrace, this); }));
    }
    void remove(CatalogDatabase& db)
    {
        // An empty event mask with a null callback switches tracing off.
        run(db.withConnection([](SqliteDb& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
    }
};

QStringList categoryNames(const QList<CatalogCategory>& cats)
{
    QStringList out;
    for (const CatalogCategory& c : cats)
        out.append(c.name);
    return out;
}

} // namespace

TEST_F(CatalogRead, WholeSectionPagesInOrderAndSkipsSeparators)
{
    // A section this long cannot come back in one page, so the read has to stitch several together
    // in order.
    run(db.replaceSection("movies", numbered(12000, "m")));
    StatementCounter pages{"LIMIT ? OFFSET ?"};
    pages.install(db);
    const QList<Channel> all = run(db.readSection("movies"));
    pages.remove(db);
    ASSERT_EQ(all.size(), 12000);
    // Three statements for 12000 rows mean pages of at least 4000 rows. One more statement would
    // be a wasted query, and a single one would mean the paging is gone.
    EXPECT_EQ(pages.count.load(), 3);
    // Steps of 997 sample 13 rows, from 0 to 11964, spread over the whole section. The last row is
    // checked separately because the steps miss it.
    for (int i = 0; i < all.size(); i += 997)
        EXPECT_EQ(all[i].name, "m" + QString::number(i));
    EXPECT_EQ(all.last().name, "m11999");

    // The rule looks at the start of the name. A run of #, a # followed by a space and a lone #
    // are separators. "#1 Sports" stays because text follows the # directly, and "News #" because
    // its # is not in front.
    const QList<Channel> lines = {item("1", "##### SPORTS #####", "u1"), item("2", "#1 Sports", "u2"),
                                  item("3", "# News", "u3"), item("4", "#", "u4"), item("5", "News #", "u5")};
    run(db.replaceSection("live", lines));
    EXPECT_EQ(names(run(db.readSection("live"))), (QStringList{"#1 Sports", "News #"}));
    // Only the live section treats them as separators.
    run(db.replaceSection("radios", lines));
    EXPECT_EQ(run(db.readSection("radios")).size(), 5);
}

TEST_F(CatalogRead, RowsBecomeItemsWithDefaults)
{
    // Inserted as raw SQL so that the NULLs are sure to be in the columns, whatever replaceSection
    // would write for a missing value.
    rawExec(db, "INSERT INTO channels (section, ord, id, name, stream_url, logo_url, group_title, type, tvg_id) VALUES "
                "('live', 0, NULL, NULL, NULL, 'data:image/png;base64,xx', NULL, NULL, 'g.tv'),"
                "('live', 1, '7', 'Seven', 'http://h/7', 'http://l/7.png', '', 'radio', NULL)");
    const QList<Channel> rows = run(db.readSection("live"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, "");
    // A null QString also compares equal to "", so the line above cannot tell the two apart; this
    // one requires an empty string that is not null.
    EXPECT_FALSE(rows[0].id.isNull());
    EXPECT_EQ(rows[0].streamUrl, "");
    // A logo given as inline data: content is dropped and reads as no logo, while the http address
    // in the second row is kept.
    EXPECT_FALSE(rows[0].logoUrl.has_value());
    // The group title keeps the difference between NULL and empty, unlike the id and the URL.
    // Search exclusions depend on it, since an excluded empty name must not drop rows without a
    // category.
    EXPECT_TRUE(rows[0].groupTitle.isNull());
    EXPECT_EQ(rows[0].type, "live");
    EXPECT_EQ(rows[0].tvgId, QStringLiteral("g.tv"));
    EXPECT_EQ(rows[1].logoUrl, QStringLiteral("http://l/7.png"));
    EXPECT_EQ(rows[1].groupTitle, "");
    EXPECT_FALSE(rows[1].groupTitle.isNull());
    EXPECT_EQ(rows[1].type, "radio");
    // The table has no column for this value, so a row read from it carries the default.
    EXPECT_EQ(rows[1].catchupDays, 0);
    // Pages never select the guide id.
    EXPECT_FALSE(run(db.sectionPage("live", std::nullopt, false, false, 10, 0))[0].tvgId.has_value());
}

TEST_F(CatalogRead, PagesAscendingDescendingAndByCategory)
{
    // Every third item is News, which gives 10 News items (n0, n3 up to n27) and 20 Sports items.
    QList<Channel> items;
    for (int i = 0; i < 30; ++i)
        items.append(item(QString::number(i), "n" + QString::number(i), "u" + QString::number(i), i % 3 ? "Sports" : "News"));
    run(db.replaceSection("live", items));

    // After the category come descending, hide-Arabic, limit and offset.
    EXPECT_EQ(names(run(db.sectionPage("live", std::nullopt, false, false, 3, 0))), (QStringList{"n0", "n1", "n2"}));
    EXPECT_EQ(names(run(db.sectionPage("live", std::nullopt, true, false, 3, 0))), (QStringList{"n29", "n28", "n27"}));
    // The offset counts within the category: skipping one News item passes over n0 and starts at
    // n3, not at n1.
    EXPECT_EQ(names(run(db.sectionPage("live", QStringLiteral("News"), false, false, 3, 1))), (QStringList{"n3", "n6", "n9"}));
    EXPECT_EQ(names(run(db.sectionPage("live", QStringLiteral("News"), true, false, 2, 0))), (QStringList{"n27", "n24"}));
    EXPECT_EQ(run(db.sectionViewCount("live", QStringLiteral("Sports"), false)), 20);
    EXPECT_EQ(run(db.sectionViewCount("live", QStringLiteral("Nothing"), false)), 0);
    EXPECT_TRUE(run(db.sectionPage("live", QStringLiteral("Nothing"), false, false, 5, 0)).isEmpty());
    // n9 is the fourth News item.
    EXPECT_EQ(run(db.sectionPositionInCategory("live", QStringLiteral("News"), 9, false)), 3);
    // Without a category the position counts the whole section, so with nothing hidden it equals
    // the item's place in the stored order.
    EXPECT_EQ(run(db.sectionPositionInCategory("live", std::nullopt, 9, false)), 9);
}

// Deep offsets read a view by its cached ranks: the rows are those the store
// order gives, both ways, by category and with hide-Arabic; a write through
// the app or through another connection is seen by the next page.
TEST_F(CatalogRead, DeepPagesFollowTheStoreOrderAndEveryWrite)
{
    // Odd and even numbers split the 1500 rows into two categories of 750, and each seventh name
    // gets an "AR:" tag so that hiding leaves gaps in both.
    QList<Channel> items;
    for (int i = 0; i < 1500; ++i)
        items.append(item(QString::number(i), (i % 7 == 0 ? "AR: n" : "n") + QString::number(i), "u" + QString::number(i),
                          i % 2 ? "Odd" : "Even"));
    run(db.replaceSection("movies", items));
    // Works out the right page from the list in memory: filter, then reverse, then cut 60 rows.
    // Reversing after the cut would turn round the wrong page. It captures items by reference, so
    // later changes to the list count at once.
    const auto expected = [&](std::optional<QString> cat, bool descending, bool hide, int offset) {
        QStringList view;
        for (const Channel& c : items)
            if ((!cat || c.groupTitle == *cat) && !(hide && CatalogDatabase::isArabicName(c.name)))
                view.append(c.name);
        if (descending)
            std::reverse(view.begin(), view.end());
        return view.mid(offset, 60);
    };
    // The offsets also reach the end of a view. 1470 leaves 30 of 1500 rows and 1500 leaves none.
    // Even with hiding loses the 108 multiples of 14, so 642 rows remain and offset 620 gives 22.
    struct Case {
        std::optional<QString> category;
        bool descending;
        bool hide;
        int offset;
    } cases[] = {
        {std::nullopt, false, false, 0},   {std::nullopt, false, false, 599}, {std::nullopt, false, false, 600},
        {std::nullopt, false, false, 1201}, {std::nullopt, true, false, 1000}, {std::nullopt, false, false, 1470},
        {std::nullopt, false, false, 1500}, {QStringLiteral("Odd"), false, false, 650}, {QStringLiteral("Odd"), true, false, 700},
        {QStringLiteral("Even"), false, true, 620}, {std::nullopt, true, true, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category.value_or("-").toStdString() << " desc " << c.descending << " hide "
                                        << c.hide << " at " << c.offset);
        EXPECT_EQ(names(run(db.sectionPage("movies", c.category, c.descending, c.hide, 60, c.offset))),
                  expected(c.category, c.descending, c.hide, c.offset));
    }

    // Titles added at the front move every later one.
    items.prepend(item("new1", "first", "unew1", "Odd"));
    // Prepended second, so "zeroth" comes before "first" and every old row moves down by two.
    // Offset 900 must now start at n898; ranks kept from before the write would still start at
    // n900.
    items.prepend(item("new0", "zeroth", "unew0", "Even"));
    run(db.replaceSection("movies", items));
    EXPECT_EQ(names(run(db.sectionPage("movies", std::nullopt, false, false, 60, 900))), expected(std::nullopt, false, false, 900));
    EXPECT_EQ(names(run(db.sectionPage("movies", QStringLiteral("Odd"), false, false, 60, 650))),
              expected(QStringLiteral("Odd"), false, false, 650));

    // Another connection deletes a row the cached ranks hold.
    {
        // This handle bypasses CatalogDatabase, so no code on the app's write path can announce
        // the change; it has to be noticed from the database itself.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath(CatalogDatabase::fileName()).toUtf8().constData(), &other), SQLITE_OK);
        // Waits up to five seconds for a lock held by the other connection, where the default
        // would be to fail at once with SQLITE_BUSY.
        sqlite3_busy_timeout(other, 5000);
        EXPECT_EQ(sqlite3_exec(other, "DELETE FROM channels WHERE section = 'movies' AND id = '1000'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    // The list must follow the delete or expected would be wrong. Row 1000 stood at position 1002
    // after the two additions, inside the page that starts at 950, so a stale rank would show
    // there.
    items.removeIf([](const Channel& c) { return c.id == "1000"; });
    EXPECT_EQ(names(run(db.sectionPage("movies", std::nullopt, false, false, 60, 950))), expected(std::nullopt, false, false, 950));
}

// The category list, the category views' counts and their pages agree, also
// for stored names with surrounding white space and for rows without a category.
TEST_F(CatalogRead, CategoryListAndCategoryViewsAgree)
{
    // By trimmed name, items 1, 2 and 8 are News, and 7 and 9 are Sports. Items 3 to 6 are
    // Uncategorized: absent, empty, blank, and stored under that very name.
    const QList<Channel> items = {
        item("1", "a", "u1", "News"),   item("2", "b", "u2", " News"), item("3", "c", "u3", QString()),
        item("4", "d", "u4", ""),       item("5", "e", "u5", "   "),   item("6", "f", "u6", "Uncategorized"),
        item("7", "g", "u7", "Sports\t"), item("8", "h", "u8", "News "), item("9", "i", "u9", "Sports"),
    };
    run(db.replaceSection("live", items));

    const QList<CatalogCategory> cats = run(db.sectionCategories("live"));
    // The order is that of each category's first item (places 0, 2 and 6), not of name or count.
    EXPECT_EQ(cats, (QList<CatalogCategory>{{3, "News"}, {4, "Uncategorized"}, {2, "Sports"}}));
    for (const CatalogCategory& c : cats) {
        SCOPED_TRACE(c.name.toStdString());
        // The listed name is trimmed, yet given back as a filter it must also match the untrimmed
        // stored forms; otherwise " News" would be counted in the list but missing from the view.
        EXPECT_EQ(run(db.sectionViewCount("live", c.name, false)), c.count);
        EXPECT_EQ(run(db.sectionPage("live", c.name, false, false, 100, 0)).size(), c.count);
    }
    EXPECT_EQ(names(run(db.sectionPage("live", QStringLiteral("Uncategorized"), false, false, 10, 0))),
              (QStringList{"c", "d", "e", "f"}));
    // The item at place 7 is "h", stored as "News ". Two News items come before it, so its
    // position is 2.
    EXPECT_EQ(run(db.sectionPositionInCategory("live", QStringLiteral("News"), 7, false)), 2);
}

TEST_F(CatalogRead, CategoryListMergesAndFollowsFirstItems)
{
    run(db.replaceSection("movies", {item("1", "a", "u1", "News"), item("2", "b", "u2", " News"),
                                     item("3", "c", "u3", QString()), item("4", "d", "u4", "")}));
    // Only the surrounding space differs between the News names, so they merge, and the absent and
    // empty names merge under Uncategorized.
    EXPECT_EQ(run(db.sectionCategories("movies")), (QList<CatalogCategory>{{2, "News"}, {2, "Uncategorized"}}));

    run(db.replaceSection("live", {item("1", "AR: One", "u1", "Arabic"), item("2", "Kids 1", "u2", "Kids"),
                                   item("3", "AR: Two", "u3", "Kids"), item("4", "Film", "u4", "Movies")}));
    EXPECT_EQ(categoryNames(run(db.sectionCategories("live"))), (QStringList{"Arabic", "Kids", "Movies"}));
    // Arabic names are left out before the grouping. The Arabic category loses its only item and
    // disappears, and Kids drops from 2 to 1.
    EXPECT_EQ(run(db.sectionCategories("live", true)), (QList<CatalogCategory>{{1, "Kids"}, {1, "Movies"}}));
    // A section that was never stored gives an empty list, not an error.
    EXPECT_TRUE(run(db.sectionCategories("series")).isEmpty());
}

TEST(CatalogArabic, NameRule)
{
    // A name is hidden for a leading ar, arab or arabic tag, in any case and after blanks or a
    // bracket, or for two Arabic letters, which need not be adjacent. The tag must end there: a
    // letter, digit or apostrophe continues the word, so "Arabella", "AR1" and "Ar'ab" stay. A
    // bare "ar" counts, but "[ar" with nothing after it does not.
    struct Case {
        const char* name;
        bool hidden;
    } cases[] = {
        {"AR: MBC 1", true},
        {"Arabic", true},
        {"arabic:", true},
        {"AR | News", true},
        {"(Arab) Drama", true},
        {" [AR] Sport", true},
        {"  ar  ", true},
        {"AR\xC2\xA0" "One", true},         // a no-break space ends the tag
        {"\xD9\x82\xD9\x86\xD8\xA7\xD8\xA9", true}, // two or more Arabic letters
        {"TV \xD9\x82 \xD9\x86", true},
        {"Argentina TV", false},
        {"ARTE", false},
        {"Arabella", false},
        {"AR1 Sports", false},
        {"Ar'ab", false},
        {"ar\xC3\xA9na", false},             // a letter from U+00C0 on continues the word
        {"\xD9\x82 TV", false},              // a single Arabic letter
        {"\xD9\x80\xD9\x82", false},         // tatweel does not count
        {"\xD9\xA1\xD9\xA2 \xD9\x82", false}, // nor do Arabic digits
        {"", false},
        {"ar", true},
        {"[ar", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogDatabase::isArabicName(QString::fromUtf8(c.name)), c.hidden) << c.name;
}

TEST_F(CatalogRead, HideArabicAppliesToPagesCountsAndSearch)
{
    // Three of the seven are hidden: two by their tag and one by its Arabic letters. The null name
    // matches neither rule, so it stays and reads back as empty.
    run(db.replaceSection("live", {item("1", "AR: MBC 1", "u1", "G"), item("2", "Argentina TV", "u2", "G"),
                                   item("3", "Arabic", "u3", "G"), item("4", "ARTE", "u4", "G"),
                                   item("5", QString::fromUtf8("\xD9\x82\xD9\x86\xD8\xA7\xD8\xA9 TV"), "u5", "G"),
                                   item("6", QString::fromUtf8("\xD9\x82 TV"), "u6", "G"), item("7", QString(), "u7", "G")}));
    EXPECT_EQ(names(run(db.sectionPage("live", std::nullopt, false, true, 50, 0))),
              (QStringList{"Argentina TV", "ARTE", QString::fromUtf8("\xD9\x82 TV"), ""}));
    EXPECT_EQ(run(db.sectionViewCount("live", QStringLiteral("G"), true)), 4);
    // The positions count visible rows only. ARTE is at place 3 in the section, but of the three
    // before it only Argentina TV is shown, so its position is 1.
    EXPECT_EQ(run(db.sectionPositionInCategory("live", QStringLiteral("G"), 3, true)), 1);
    // Three names contain "TV", but the one with four Arabic letters is hidden, which leaves two.
    const CatalogSearchPage page = run(db.sectionSearchPage("live", {"TV"}, {}, true, 10, 0));
    ASSERT_EQ(page.rows.size(), 2);
    EXPECT_EQ(page.rows[0].channel.name, "Argentina TV");
}

TEST_F(CatalogRead, SearchMatchesTokensLiterally)
{
    // In LIKE, % and _ are wildcards. Left unescaped, the token 50%_off would also match "50
    // percent off" and "50%Xoff", so those two rows are here to catch it.
    run(db.replaceSection("movies", {item("1", "Big 50%_off sale", "u1", " Deals "), item("2", "50 percent off", "u2"),
                                     item("3", "50%Xoff", "u3"), item("4", "back\\slash", "u4"),
                                     item("5", "BIG 50%_OFF", "u5", "Deals")}));
    const CatalogSearchPage page = run(db.sectionSearchPage("movies", {"50%_off"}, {}, false, 10, 0));
    ASSERT_EQ(page.rows.size(), 2);
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.rows[0].channel.name, "Big 50%_off sale");
    EXPECT_EQ(page.rows[0].categoryName, "Deals");
    EXPECT_EQ(page.rows[0].ord, 0);
    // The ord is the row's place in the section, not in the result, so the second hit reports 4.
    // That hit also shows that case is ignored.
    EXPECT_EQ(page.rows[1].ord, 4);
    // The C++ literal stands for the three characters k\s, so a backslash in a token has to match
    // itself as well.
    EXPECT_EQ(run(db.sectionSearchPage("movies", {"k\\s"}, {}, false, 10, 0)).rows.size(), 1);
    // Two tokens must both match; empty tokens are ignored.
    EXPECT_EQ(run(db.sectionSearchPage("movies", {"big", "", "sale"}, {}, false, 10, 0)).rows.size(), 1);
    const CatalogSearchPage uncategorized = run(db.sectionSearchPage("movies", {"percent"}, {}, false, 10, 0));
    // value(0) gives a default row when nothing was found, so a failed search shows as a wrong
    // name and not as an access past the end.
    EXPECT_EQ(uncategorized.rows.value(0).categoryName, "Uncategorized");
}

TEST_F(CatalogRead, SearchPagingAndItsShortcuts)
{
    // One row more than the page size of 20 used below, so hasMore is true for the first page and
    // false for the second.
    run(db.replaceSection("series", numbered(21, "show ")));
    StatementCounter searches{"LIKE"};
    searches.install(db);
    // Only empty tokens, a limit of 0 and no tokens at all must each be answered without running a
    // LIKE statement, which the counter confirms.
    const CatalogSearchPage empty = run(db.sectionSearchPage("series", {"", ""}, {}, false, 20, 0));
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_FALSE(empty.hasMore);
    EXPECT_TRUE(run(db.sectionSearchPage("series", {"show"}, {}, false, 0, 0)).rows.isEmpty());
    EXPECT_TRUE(run(db.sectionSearchPage("series", {}, {}, false, 20, 0)).rows.isEmpty());
    EXPECT_EQ(searches.count.load(), 0);
    // Taken off before the real searches, which do run LIKE statements and need no counting.
    searches.remove(db);

    const CatalogSearchPage first = run(db.sectionSearchPage("series", {"show"}, {}, false, 20, 0));
    EXPECT_EQ(first.rows.size(), 20);
    EXPECT_TRUE(first.hasMore);
    const CatalogSearchPage rest = run(db.sectionSearchPage("series", {"show"}, {}, false, 20, 20));
    EXPECT_EQ(rest.rows.size(), 1);
    EXPECT_FALSE(rest.hasMore);
    // A negative offset is treated as 0, so the page starts with the first row.
    EXPECT_EQ(run(db.sectionSearchPage("series", {"show"}, {}, false, 5, -3)).rows.value(0).ord, 0);
}

TEST_F(CatalogRead, SearchExclusions)
{
    run(db.replaceSection("movies", {item("1", "film a", "u1", "Action"), item("2", "film b", "u2", " Drama"),
                                     item("3", "film c", "u3", QString()), item("4", "film d", "u4", ""),
                                     item("5", "film e", "u5", "Uncategorized"), item("6", "film f", "u6", "Kids")}));
    auto found = [this](const QStringList& exclude) {
        QStringList out;
        for (const CatalogSearchRow& r : run(db.sectionSearchPage("movies", {"film"}, exclude, false, 50, 0)).rows)
            out.append(r.channel.name);
        return out;
    };
    // The stored " Drama" is dropped by the exclusion "Drama", so names are compared after
    // trimming.
    EXPECT_EQ(found({"Drama", "Kids"}), (QStringList{"film a", "film c", "film d", "film e"}));
    // Uncategorized covers the absent name, the empty one and the literal one, which drops c, d
    // and e together.
    EXPECT_EQ(found({"Uncategorized"}), (QStringList{"film a", "film b", "film f"}));
    // "Nowhere" is no stored category. It must have no effect and must not disturb the other
    // exclusions.
    EXPECT_EQ(found({"Uncategorized", "Action", "Nowhere"}), (QStringList{"film b", "film f"}));
    // An empty name is a name: it drops the empty categories, not the absent one.
    EXPECT_EQ(found({""}), (QStringList{"film a", "film b", "film c", "film e", "film f"}));
}

// A long exclusion list, one name with an apostrophe, travels as bound data:
// no name reaches the statement text.
TEST_F(CatalogRead, LongExclusionListIsBoundNotWrittenIntoTheStatement)
{
    QList<Channel> items;
    QStringList exclude;
    // 401 names are one more than the 400 that still get a parameter each, so this list takes the
    // other route, where a single parameter carries them all.
    for (int i = 0; i < 401; ++i) {
        const QString cat = i == 200 ? QStringLiteral("Kids' Corner") : QStringLiteral("Cat %1").arg(i);
        exclude.append(cat);
        items.append(item(QString::number(i), "show " + QString::number(i), "u" + QString::number(i), cat));
    }
    items.append(item("keep1", "show kept", "k1", "Other"));
    items.append(item("keep2", "show kept too", "k2", QString()));
    // The category name reads like a piece of SQL and is not on the exclusion list, so its item
    // has to come back like any other.
    items.append(item("quote", "show quoted", "k3", "x') OR 1=1 --"));
    run(db.replaceSection("movies", items));

    const CatalogSearchPage page = run(db.sectionSearchPage("movies", {"show"}, exclude, false, 500, 0));
    // names takes a list of channels, so the channels are first copied out of the search rows.
    EXPECT_EQ(names([&] {
                  QList<Channel> l;
                  for (const auto& r : page.rows)
                      l.append(r.channel);
                  return l;
              }()),
              (QStringList{"show kept", "show kept too", "show quoted"}));

    QStringList stored;
    for (const Channel& c : items)
        if (!c.groupTitle.isNull())
            stored.append(c.groupTitle);
    // The statement is built here without being run, because its text is what matters: the result
    // above would look the same with the names written into it.
    const SqlQuery q = CatalogDatabase::buildSearchPageSql("movies", {"show"}, exclude, false, 60, 0,
                                                           CategoryNames::fromStored(stored));
    EXPECT_FALSE(q.sql.contains("Kids"));
    EXPECT_FALSE(q.sql.contains("Cat 1"));
    EXPECT_TRUE(q.sql.contains("json_each(?)"));

    // With 400 or fewer names each one is its own parameter.
    const SqlQuery small = CatalogDatabase::buildSearchPageSql("movies", {"show"}, exclude.mid(0, 400), false, 60, 0,
                                                               CategoryNames::fromStored(stored));
    EXPECT_EQ(small.sql.count(QLatin1Char('?')), 1 /*section*/ + 1 /*token*/ + 400 + 2 /*limit, offset*/);
}

TEST_F(CatalogRead, StreamUrlLookupsInChunksAndInputOrder)
{
    QList<Channel> live;
    for (int i = 0; i < 700; ++i)
        live.append(item(QString::number(i), "c" + QString::number(i), "http://h/" + QString::number(i)));
    // Stored in ascending order while the lookup below asks in descending order, so the order of
    // the result can only come from the input.
    run(db.replaceSection("live", live));
    run(db.replaceSection("radios", {item("r", "radio dup", "http://h/5")}));

    QStringList urls;
    for (int i = 599; i >= 0; --i)
        urls.append("http://h/" + QString::number(i));
    // An address that no row has must be skipped, without leaving a gap or an empty item in the
    // result.
    urls.insert(10, "http://nowhere/");
    urls.append("http://h/3");
    urls.removeAt(1); // keep 600 + 1 repeat
    StatementCounter lookups{"stream_url IN"};
    lookups.install(db);
    const QList<Channel> found = run(db.channelsByStreamUrls(urls));
    lookups.remove(db);
    // The 601 addresses have to be spread over three statements, not sent in one long IN list.
    EXPECT_EQ(lookups.count.load(), 3);
    // The 599 stored addresses give one channel each, and the repeated one is answered a second
    // time, which makes 600. The repeat was appended last, so c3 ends the list.
    ASSERT_EQ(found.size(), 600);
    EXPECT_EQ(found.first().name, "c599");
    EXPECT_EQ(found.last().name, "c3");
    int fives = 0;
    for (const Channel& c : found)
        fives += c.streamUrl == "http://h/5" ? 1 : 0;
    EXPECT_EQ(fives, 1);
    EXPECT_TRUE(run(db.channelsByStreamUrls({})).isEmpty());
}
