/*
 * Checks how channel and category names become sort keys and how lists are ordered by them. Names
 * pass through normalizeSearchKey first and collationKeyFromNormalized second. The later tests
 * then compare whole lists, so they also cover which groups come first, how ties fall and when the
 * input list is handed back untouched.
 */
#include "models/channel.h"
#include "utils/search_keys.h"
#include "utils/channel_sort.h"
#include "utils/collation_key.h"

#include <gtest/gtest.h>

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }
// The raw name goes in beside the normalized text because normalizing loses the hamza: "ألوان"
// then starts with plain alef lam, just like a word with the article.
QString key(const QString& name) { return collationKeyFromNormalized(normalizeSearchKey(name), name); }
QList<Channel> named(std::initializer_list<const char*> names)
{
    QList<Channel> out;
    for (const char* n : names) {
        Channel c;
        c.name = QString::fromUtf8(n);
        out.append(c);
    }
    return out;
}
} // namespace

TEST(CollationKey, DigitRunsComparedByValue)
{
    EXPECT_EQ(key("Episode 2"), "episode 0000000002");
    EXPECT_EQ(key("Episode 10"), "episode 0000000010");
    EXPECT_LT(key("Episode 2"), key("Episode 10"));
    // Leading zeros go before the padding to ten digits, so both names end up as 0000000007.
    EXPECT_EQ(key("007"), key("7"));
    EXPECT_EQ(key("000"), "0000000000");
    EXPECT_EQ(key("Call 123456789012"), "call 123456789012"); // 12 digits stay as they are
    // Stripping the zeros leaves 12 digits, more than the padding width, so the run is neither
    // padded nor cut.
    EXPECT_EQ(key("Call 00123456789012"), "call 123456789012");
    EXPECT_EQ(key("A1B22"), "a0000000001b0000000022");
    EXPECT_EQ(collationKeyFromNormalized(QString(), u""), QString());
}

TEST(CollationKey, ArabicArticleRule)
{
    // alef lam + a word: the article is dropped.
    EXPECT_EQ(key(s("الجزيرة")), normalizeSearchKey(s("الجزيرة")).mid(2));
    // alef lam, one letter, then a space: the fourth unit is a space, nothing dropped.
    EXPECT_EQ(key(s("الج ب")), normalizeSearchKey(s("الج ب")));
    // Three units are never shortened.
    EXPECT_EQ(key(s("الج")), s("الج"));
    // A hamzated or madda alef keeps alef and lam, though its key starts with them too.
    for (const char* name : {"ألوان", "إلهام", "آلام", "\u0627\u0654\u0644\u0648\u0627\u0646"}) {
        const QString n = s(name);
        // Guards the premise: if normalizing kept the hamza, the next check would pass without
        // touching the article rule. The last name spells the hamza as a combining mark after the
        // alef.
        ASSERT_TRUE(normalizeSearchKey(n).startsWith(s("ال"))) << name;
        EXPECT_EQ(key(n), normalizeSearchKey(n)) << name;
    }
    // Leading punctuation and tatweel are passed over when finding the lead letter.
    EXPECT_TRUE(_hasHamzatedLeadAlef(s("  \"أ")));
    EXPECT_FALSE(_hasHamzatedLeadAlef(s("(الوان")));
    // Here the tatweel stands between the alef and its combining hamza, so the search for the mark
    // must go on past it.
    EXPECT_TRUE(_hasHamzatedLeadAlef(s("ا\u0640\u0654")));
    // The article with digits: both rules apply.
    EXPECT_EQ(key(s("الموسم 3")), normalizeSearchKey(s("الموسم")).mid(2) + " 0000000003");
}

TEST(ChannelSort, SortByKey)
{
    QList<Channel> one = named({"Zed"});
    _sortByKey(one);
    EXPECT_EQ(one[0].name, "Zed");
    // By raw code units beta would lead, since '|' comes after 'b'; Alpha wins only because the
    // bar does not count.
    QList<Channel> two = named({"beta", "| Alpha"});
    _sortByKey(two);
    EXPECT_EQ(two[0].name, "| Alpha");
    QList<Channel> many = named({"b", "C", "a", "  A2"});
    _sortByKey(many);
    EXPECT_EQ(many[0].name, "a");
    EXPECT_EQ(many[1].name, "  A2");
    EXPECT_EQ(many[2].name, "b");
    EXPECT_EQ(many[3].name, "C");
}

TEST(ChannelSort, OrderCategoryNames)
{
    const QStringList names = {"Uncategorized", "B", "a"};
    // "Uncategorized" stays last in both directions and takes no part in the reversal.
    EXPECT_EQ(orderCategoryNames(names, ChannelSortMode::za), QStringList({"B", "a", "Uncategorized"}));
    EXPECT_EQ(orderCategoryNames(names, ChannelSortMode::az), QStringList({"a", "B", "Uncategorized"}));
    // Equal data pointers show that the result still shares the input's storage: no sorted copy
    // was made. constData() is needed, as data() on a non-const list would detach it.
    const QStringList same = orderCategoryNames(names, ChannelSortMode::providerDefault);
    EXPECT_EQ(same.constData(), names.constData());
    EXPECT_EQ(orderCategoryNames(names, ChannelSortMode::favoritesFirst).constData(), names.constData());

    const QStringList mixed = {"Uncategorized", "News", s("أفلام"), "Films arabes", "Kids", "AR Sports"};
    // Arabic-first looks at the name only: "AR Sports" carries a tag, not an Arabic word.
    EXPECT_EQ(orderCategoryNames(mixed, ChannelSortMode::providerDefault, true),
              QStringList({s("أفلام"), "Films arabes", "News", "Kids", "AR Sports", "Uncategorized"}));
    // Sorting happens inside each group. Latin letters come before Arabic ones in the key, so
    // "Films arabes" now leads the Arabic group.
    EXPECT_EQ(orderCategoryNames(mixed, ChannelSortMode::az, true),
              QStringList({"Films arabes", s("أفلام"), "AR Sports", "Kids", "News", "Uncategorized"}));

    // The fourth argument makes digit runs count by value. Without it, as in the last check here,
    // "10" sorts before "2" because '1' is less than '2'.
    const QStringList seasons = {"Season 10", "Season 2", "season 1"};
    EXPECT_EQ(orderCategoryNames(seasons, ChannelSortMode::az, false, true),
              QStringList({"season 1", "Season 2", "Season 10"}));
    EXPECT_EQ(orderCategoryNames(seasons, ChannelSortMode::za, false, true),
              QStringList({"Season 10", "Season 2", "season 1"}));
    EXPECT_EQ(orderCategoryNames(seasons, ChannelSortMode::az), QStringList({"season 1", "Season 10", "Season 2"}));
}

TEST(ChannelSort, CollationSortIsStableBothWays)
{
    const QStringList names = {"Café", "cafe", "CAFE", "Bar"};
    EXPECT_EQ(_sortNamesByCollation(names, false), QStringList({"Bar", "Café", "cafe", "CAFE"}));
    // The three spellings of cafe have equal keys and keep their input order. Reversing the
    // ascending result instead would give CAFE, cafe, Café.
    EXPECT_EQ(_sortNamesByCollation(names, true), QStringList({"Café", "cafe", "CAFE", "Bar"}));
    const QStringList single = {"x"};
    EXPECT_EQ(_sortNamesByCollation(single, true).constData(), single.constData());
}

TEST(ChannelSortMode, StoredTexts)
{
    EXPECT_EQ(channelSortModeFromText(u"az"), ChannelSortMode::az);
    EXPECT_EQ(channelSortModeFromText(u"za"), ChannelSortMode::za);
    EXPECT_EQ(channelSortModeFromText(u"default"), ChannelSortMode::providerDefault);
    // "favorites" is not a stored text. Together with the next check this means favoritesFirst
    // does not survive storing: it is written as "default" and read back as providerDefault.
    EXPECT_EQ(channelSortModeFromText(u"favorites"), ChannelSortMode::providerDefault);
    EXPECT_EQ(channelSortModeText(ChannelSortMode::favoritesFirst), QLatin1StringView("default"));
    EXPECT_EQ(channelSortModeShown(ChannelSortMode::favoritesFirst), ChannelSortMode::providerDefault);
    // Pins the numbers too, so reordering the enumerators fails here even if the texts still
    // match.
    EXPECT_EQ(int(ChannelSortMode::az), 1);
    EXPECT_EQ(int(ChannelSortMode::za), 2);
}
