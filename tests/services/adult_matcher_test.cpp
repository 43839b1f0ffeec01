/*
 * Runs AdultMatcher over tables of channel names and category names, and checks the text folding,
 * the memo of names and the handling of broken UTF-16. The tables work as the specification: rows
 * that look alike but expect different answers mark where a rule ends. The memo is static, so
 * names checked by one test can still be in it when the next one starts.
 */
#include "services/adult_matcher.h"

#include <gtest/gtest.h>

namespace {
// One row for either table. The name is UTF-8 and is decoded with fromUtf8 before the call.
struct Case {
    const char* name;
    bool adult;
};
} // namespace

TEST(AdultMatcher, NamesByTable)
{
    // Close pairs show the limits: "ab 18" is an age but "ab 18:30" a time, and "XXX 2003" stays
    // adult although "XXX 2017 FHD" does not. A change to one rule should be checked against both
    // sides.
    const Case cases[] = {
        {"XXX", true},
        {"Brazzers TV", true},
        {"xXx (2002)", false},
        {"XXX: Return of Xander Cage 1080p", false},
        {"xXx: State of the Union", false},
        {"XXX 2017 FHD", false},
        {"Sexo en Nueva York S01E02", false},
        {"Sexo e a Cidade", false},
        {"XXX 2003", true},
        {"XXX Return of Xander Cage Extended Cut", true},
        {"XXXL Fashion", false},
        {"XXXTentacion Live", false},
        {"xxxhd", true},
        {"Érotique", true},
        {"Pornó", true},
        {"TV 18 Plus", true},
        {"+18 Kanal", true},
        {"Kanal 18+", true},
        {"Film ab 18 Uhr", false},
        {"ab 18:30", false},
        {"ab 18", true},
        {"FSK 18", true},
        {"Route 18", false},
        {"X-Rated Movies", true},
        {"Underrated Classics", false},
        {"Sexy Hits", false},
        {"Sex Education", false},
        {"قناة للكبار", true},
        {"الإباحية", true},
        {"ＸＸＸ", true},
        {"Порно канал", true},
        {"Essex News", false},
        {"\U0001F51E Night", true},
        {"", false},
        {"News 24", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdultMatcher::isAdultName(QString::fromUtf8(c.name)), c.adult) << c.name;
}

TEST(AdultMatcher, CategoriesByTable)
{
    // Categories are judged by their own rules: "Sexy" alone counts here, while the name "Sexy
    // Hits" in the table above does not.
    const Case cases[] = {
        {"Adult Swim", false},
        {"Adults Only", true},
        {"Young Adult Movies", false},
        {"Adulthood Stories", false},
        {"Sexy", true},
        {"VUXEN", true},
        {"Erwachsene", true},
        {"Для взрослых", true},
        {"XXX Adult", true},
        {"Adult Contemporary Radio", false},
        {"Kids", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdultMatcher::isAdultCategory(QString::fromUtf8(c.name)), c.adult) << c.name;
}

TEST(AdultMatcher, FoldsAccentsArabicVariantsAndFullWidth)
{
    EXPECT_EQ(AdultMatcher::fold(QString::fromUtf8("Érotique")), QString("erotique"));
    EXPECT_EQ(AdultMatcher::fold(QString::fromUtf8("ＸＸＸ")), QString("xxx"));
    // Folding can lengthen the text: these 10 characters become 12, as ß gives "ss" and Æ gives
    // "ae". Positions in the folded text therefore do not match the input.
    EXPECT_EQ(AdultMatcher::fold(QString::fromUtf8("Straße Æon")), QString("strasse aeon"));
    EXPECT_EQ(AdultMatcher::fold(QString::fromUtf8("الإباحية")), QString::fromUtf8("الاباحيه"));
    EXPECT_EQ(AdultMatcher::fold(QString::fromUtf8("٢٠١٩ ёж")), QString::fromUtf8("2019 еж"));
    EXPECT_EQ(AdultMatcher::fold(QString::fromUtf8("PLAIN Ascii")), QString("plain ascii"));
}

TEST(AdultMatcher, NameMemoIsEmptiedWhenFull)
{
    // Names with a hint word are memoised under their folded text; the one
    // after 8,192 distinct names empties the memo first.
    int i = 0;
    // Fills up from whatever earlier tests left, so `i` need not reach 8,192.
    while (AdultMatcher::_nameMemoSize() < 8192)
        AdultMatcher::isAdultName(QStringLiteral("Sex memo probe %1").arg(i++));
    // A miss would have emptied the full memo and left 1, so the unchanged size proves the hit.
    AdultMatcher::isAdultName(QStringLiteral("SEX MEMO PROBE %1").arg(i - 1)); // same folded text: a hit
    EXPECT_EQ(AdultMatcher::_nameMemoSize(), 8192);
    AdultMatcher::isAdultName(QStringLiteral("sex memo probe %1").arg(i++));
    EXPECT_EQ(AdultMatcher::_nameMemoSize(), 1);
    // Names without a hint are never stored.
    AdultMatcher::isAdultName("Plain channel name");
    EXPECT_EQ(AdultMatcher::_nameMemoSize(), 1);
}

TEST(AdultMatcher, SurvivesHostileInput)
{
    // 10,000 units in which every second one is a high surrogate without its partner.
    QString s;
    for (int i = 0; i < 10000; ++i)
        s.append(QChar(char16_t(i % 2 ? 0xD800 : u'x')));
    // The answers do not matter here; the calls only have to return.
    AdultMatcher::isAdultName(s);
    AdultMatcher::isAdultCategory(s);
    EXPECT_FALSE(AdultMatcher::isAdultName(QString(QChar(0xDC00)) + "\t\n"));
}
