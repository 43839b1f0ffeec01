/*
 * Checks the rules by which names, categories and normalised search keys count as Arabic, and the
 * list filters built on them. A leading tag satisfies both the name and the category rule; without
 * it a name needs two letters, while a category is content with one script character or an Arabic
 * word. The filters return the caller's own list when nothing is removed, which the tests observe
 * through the data pointers of Qt's implicitly shared lists. The category memo outlives a single
 * test, so its starting size depends on what ran before.
 */
#include "models/channel.h"
#include "services/arabic_content.h"
#include "utils/search_keys.h"

#include <gtest/gtest.h>

namespace {
Channel item(const QString& group, const QString& name)
{
    Channel c;
    c.groupTitle = group;
    c.name = name;
    return c;
}
// The test literals are UTF-8 bytes, so they are decoded explicitly before they reach the rules.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }
} // namespace

TEST(ArabicContent, ArabicTagByTable)
{
    // The tag has to stand at the start, after optional brackets, bars or spaces. What follows
    // decides: "ar-kids" passes, while a digit, an apostrophe or a further Latin or Cyrillic
    // letter blocks it, as in "AR1 Sports" and "AR'S". An Arabic letter may follow directly.
    const struct {
        const char* text;
        bool tag;
    } cases[] = {
        {"AR: Movies", true},     {"[AR] Drama", true},   {"|ARAB| Series", true}, {"(arabic) films", true},
        {"AR", true},             {"ar-kids", true},      {"ARقناة", true},        {"AR\u00A0News", true},
        {"ARTE", false},          {"ARABIA", false},      {"AR1 Sports", false},   {"AR'S", false},
        {"AR\u00E9", false},      {"Arabic\u0416", false}, {"", false},           {" ( [ |", false},
        {"Movies AR", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasArabicTag(s(c.text)), c.tag) << c.text;
}

TEST(ArabicContent, NamesAndCategories)
{
    // An item name needs two Arabic letters or the tag.
    EXPECT_FALSE(ArabicContent::isArabicName(s("ق News")));
    // Two Arabic letters reach the threshold and the Latin words around them do not matter; the
    // single letter in the line above falls short.
    EXPECT_TRUE(ArabicContent::isArabicName(s("News قن HD")));
    EXPECT_FALSE(ArabicContent::isArabicName(s("١٢٣ ، ؟"))); // digits and punctuation only
    EXPECT_TRUE(ArabicContent::isArabicName(s("AR: Al Jazeera")));
    EXPECT_FALSE(ArabicContent::isArabicName(QString()));
    // The text has eight Arabic letters but the result is 2: counting stops at the threshold, so
    // the function tells enough from too few and gives no full count.
    EXPECT_EQ(arabicLetterCount(s("قناةقناة")), 2);

    // A category needs one Arabic-script character (even a digit or a comma),
    // an Arabic word, or the tag.
    EXPECT_TRUE(ArabicContent::isArabicCategory(s("Movies ١")));
    EXPECT_TRUE(ArabicContent::isArabicCategory(s("Movies ،")));
    EXPECT_TRUE(ArabicContent::isArabicCategory(s("Films arabes")));
    // The word has to match as a whole: "arabes" counts in "Films arabes" but not as the beginning
    // of "Arabesque".
    EXPECT_FALSE(ArabicContent::isArabicCategory(s("Arabesque")));
    EXPECT_TRUE(ArabicContent::isArabicCategory(s("AR | Kids")));
    EXPECT_FALSE(ArabicContent::isArabicCategory(s("Uncategorized")));
    EXPECT_FALSE(ArabicContent::isArabicCategory(s("Uncategorized"))); // memoised answer, same
    EXPECT_FALSE(ArabicContent::isArabicCategory(QString()));
    // Extended-A letters count as letters but not as Arabic script.
    EXPECT_FALSE(ArabicContent::isArabicCategory(s("Films \u08A0")));
    EXPECT_TRUE(ArabicContent::isArabicName(s("\u08A0\u08A1")));
}

TEST(ArabicContent, KeyBytesFollowTheNameRuleOnKeys)
{
    // The letters need not be neighbours: the row with an x between two Extended-A letters still
    // counts as Arabic.
    const struct {
        const char* name;
        bool arabic;
    } cases[] = {
        {"AR 24", true},  {"Arte", false},       {"Arabic News", true}, {"ق Latin words", false},
        {"قن", true},     {"Arab", true},        {"ARABIA", false},     {"News \uFEB3\uFEB4", true},
        {"\u08A0x\u08A1", true}, {"", false},
    };
    for (const auto& c : cases) {
        // The range passed on includes the leading space, so the tag test has to step over it: "
        // ar 24" still counts as tagged.
        const QByteArray key = " " + normalizeSearchKey(s(c.name)).toUtf8();
        EXPECT_EQ(keyBytesAreArabic(key, 0, key.size()), c.arabic) << c.name;
    }
    // A sequence cut by the end of the key does not count.
    const QByteArray cut = " " + s("قن").toUtf8();
    // The two letters take four bytes in UTF-8. Without the last byte one whole letter and half of
    // another remain, which is below the required two.
    EXPECT_FALSE(keyBytesAreArabic(cut, 0, cut.size() - 1));
    // Keys inside a larger buffer are read between their offsets only.
    const QByteArray buf = " arte ar news";
    // Bytes 0 to 4 hold " arte" and offset 5 is the space before "ar". Reading past the end offset
    // would let the first key see its neighbour's tag.
    EXPECT_FALSE(keyBytesAreArabic(buf, 0, 5));
    EXPECT_TRUE(keyBytesAreArabic(buf, 5, buf.size()));
}

TEST(ArabicContent, FilterKeepsListIdentityAndMemoises)
{
    const QList<Channel> clean = {item("News", "BBC"), item("Sports", "ESPN")};
    const QList<Channel> out = ArabicContent::filterChannels(clean);
    // Equal data pointers mean that the result shares the input's buffer, so an untouched list
    // costs no copy.
    EXPECT_EQ(out.constData(), clean.constData());

    // The second item falls by its category and the third by its name alone, so either one is
    // enough to remove a channel.
    const QList<Channel> mixed = {item("News", "BBC"), item("AR News", "Al Jazeera"), item("Kids", s("قناة")),
                                  item("Kids", "Cbeebies")};
    const QList<Channel> f1 = ArabicContent::filterChannels(mixed);
    ASSERT_EQ(f1.size(), 2);
    EXPECT_EQ(f1[0].name, "BBC");
    EXPECT_EQ(f1[1].name, "Cbeebies");
    // f1 is still alive, so its buffer cannot have been freed and reused. Equal pointers therefore
    // prove a remembered answer and not a chance address.
    const QList<Channel> f2 = ArabicContent::filterChannels(mixed);
    EXPECT_EQ(f2.constData(), f1.constData()); // answered from the memo

    QList<Channel> changed = mixed;
    changed.append(item("X", "Y")); // detaches: a new list, computed afresh
    EXPECT_EQ(ArabicContent::filterChannels(changed).size(), 3);

    const QStringList cats = {"News", "Sports"};
    EXPECT_EQ(ArabicContent::filterCategoryNames(cats).constData(), cats.constData());
    EXPECT_EQ(ArabicContent::filterCategoryNames({"News", "AR Kids", s("أفلام"), "Sports"}),
              QStringList({"News", "Sports"}));
    // The repeated "AR Kids" is returned once, and the names keep the order in which they first
    // appeared.
    EXPECT_EQ(ArabicContent::arabicCategorySet({"AR Kids", "News", "AR Kids", "Films arabes"}),
              QStringList({"AR Kids", "Films arabes"}));
}

TEST(ArabicContent, CategoryMemoIsEmptiedPastItsLimit)
{
    int i = 0;
    // Fills the memo from whatever size earlier tests left, with a new name on each round because
    // a repeated one would not make it grow.
    while (ArabicContent::_catMemoSize() < 8192)
        ArabicContent::isArabicCategory(QStringLiteral("memo probe %1").arg(i++));
    ArabicContent::isArabicCategory(QStringLiteral("memo probe %1").arg(i++));
    // The name that arrives at 8192 entries empties the memo and is then stored itself, which
    // leaves 1 and not 0.
    EXPECT_EQ(ArabicContent::_catMemoSize(), 1);
}
