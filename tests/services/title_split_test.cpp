/*
 * Checks how titles are split into text, provider tag, year and language, mostly through tables of
 * inputs and whole expected results. Many cases are near misses, where a part looks like a tag or
 * a year but has to stay in the text. The later tests combine the rules: a category decides
 * whether a tag may leave the title, while the year is taken out either way.
 */
#include "services/title_split.h"

#include <gtest/gtest.h>

// Makes failure messages readable. GoogleTest finds this by argument-dependent lookup, so it has
// to be in the global namespace with QString and not in the unnamed namespace below.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }
// A null pointer stands for an absent tag, which differs from a tag that is present but empty.
std::optional<QString> o(const char* utf8) { return utf8 ? std::optional<QString>(s(utf8)) : std::nullopt; }
} // namespace

TEST(TitleSplit, ProviderTags)
{
    // Several tag words in a row form one tag, as in "AR | SPORTS". The run ends at the first word
    // that does not qualify, so "AR | UNKNOWN - Film" gives up only "AR".
    const struct {
        const char* in;
        const char* text;
        const char* tag;
    } cases[] = {
        {"AR | SPORTS | beIN 1", "beIN 1", "AR | SPORTS"},
        {"4K | UHD - Film", "Film", "4K | UHD"},
        {"UK - BBC One", "BBC One", "UK"},
        {"TV - Show", "TV - Show", nullptr},
        {"AR| ...", "AR| ...", nullptr},
        {"NEW - Film", "NEW - Film", nullptr},
        {"AR | UNKNOWN - Film", "UNKNOWN - Film", "AR"},
        {"ABCDEFGHIJK | Film", "ABCDEFGHIJK | Film", nullptr},
        {"  FR+ | Cinema  ", "Cinema", "FR+"},
        {"", "", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitProviderTag(s(c.in)), (TagSplit{s(c.text), o(c.tag)})) << c.in;

    // A head longer than 40 characters keeps the whole text.
    const QString longHead = "AAAAAAAAAA | BBBBBBBBBB | CCCCCCCCCC | DDDDDDDDDD | Film";
    // Four words of ten characters and three separators of three make a head of 49.
    EXPECT_EQ(splitProviderTag(longHead), (TagSplit{longHead, std::nullopt}));
}

TEST(TitleSplit, Years)
{
    EXPECT_EQ(splitYear("Film (2019)"), (YearSplit{"Film", "2019"}));
    EXPECT_EQ(splitYear("Film [2001] "), (YearSplit{"Film", "2001"}));
    EXPECT_EQ(splitYear(s("Film \u2013 2020")), (YearSplit{"Film", "2020"}));
    EXPECT_EQ(splitYear("Film - 2019"), (YearSplit{"Film", "2019"}));
    EXPECT_EQ(splitYear("1984"), (YearSplit{"1984", std::nullopt}));
    // A year that makes up the whole title stays, as nothing would be left to show.
    EXPECT_EQ(splitYear("(1999)"), (YearSplit{"(1999)", std::nullopt}));
    EXPECT_EQ(splitYear("Film (1899)"), (YearSplit{"Film (1899)", std::nullopt}));
    // Without brackets, a year needs a dash with a space on both sides; otherwise it counts as
    // part of the title.
    EXPECT_EQ(splitYear("Film 2019"), (YearSplit{"Film 2019", std::nullopt}));
    EXPECT_EQ(splitYear("Film -2019"), (YearSplit{"Film -2019", std::nullopt}));
}

TEST(TitleSplit, PhoneTitlesAndRows)
{
    // Year and language are found in either order. An unknown code such as "ZZ" stays in the text,
    // and stripTag set to false keeps the tag but still removes the year.
    const struct {
        const char* in;
        bool stripTag;
        PhoneTitleParts parts;
    } cases[] = {
        {"Title (2019) (FR)", true, {"Title", std::nullopt, "2019", "FR"}},
        {"Title (FR) (2019)", true, {"Title", std::nullopt, "2019", "FR"}},
        {"Title - 2019", true, {"Title", std::nullopt, "2019", std::nullopt}},
        {"Film (US)", true, {"Film", std::nullopt, std::nullopt, "US"}},
        {"Film (ZZ)", true, {"Film (ZZ)", std::nullopt, std::nullopt, std::nullopt}},
        {"(FR)", true, {"(FR)", std::nullopt, std::nullopt, std::nullopt}},
        {"AR | (2019)", true, {"(2019)", "AR", std::nullopt, std::nullopt}},
        {"AR | Film (2019)", false, {"AR | Film", std::nullopt, "2019", std::nullopt}},
        {"   ", true, {"", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPhoneTitle(s(c.in), c.stripTag), c.parts) << c.in;

    EXPECT_EQ(splitLiveTitle("AR | Al Jazeera", QString("AR News")), (TagSplit{"Al Jazeera", "AR"}));
    // The tag is removed only when the category already shows it; "News" has no "AR", so the title
    // must keep it.
    EXPECT_EQ(splitLiveTitle("AR | Al Jazeera", QString("News")), (TagSplit{"AR | Al Jazeera", std::nullopt}));
    EXPECT_EQ(splitLiveTitle("AR | Al Jazeera", std::nullopt), (TagSplit{"AR | Al Jazeera", std::nullopt}));

    EXPECT_TRUE(categoryCarriesTag("AR | SPORTS", QString("AR Sports")));
    // One shared word is enough. Whole words are compared, so "Arabic" alone does not match "AR".
    EXPECT_TRUE(categoryCarriesTag("AR | SPORTS", QString("Arabic | AR")));
    EXPECT_FALSE(categoryCarriesTag("AR | SPORTS", QString("Arabic")));
    // A tag made only of separators has no words to match.
    EXPECT_FALSE(categoryCarriesTag("| |", QString("AR")));
    EXPECT_EQ(_tokens("ar-kids 4k|x"), QStringList({"AR", "KIDS", "4K", "X"}));

    EXPECT_EQ(splitTitleForRow("AR | Film (2019)", QString("AR Movies")), (PhoneTitleParts{"Film", "AR", "2019", {}}));
    EXPECT_EQ(splitTitleForRow("AR | Film (2019)", QString("Movies")),
              (PhoneTitleParts{"AR | Film", std::nullopt, "2019", std::nullopt}));
}
