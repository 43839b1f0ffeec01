/*
 * Runs free-form titles, episode names and category names through FavMatch and compares the parts
 * it extracts. A table drives info(), which splits a title into a comparison key plus tag,
 * quality, qualifiers and year; later tests call smaller helpers directly. The last test feeds in
 * long and malformed text. The tests share no state and can run in any order.
 */
#include "services/cloudsync/fav_match.h"

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace
// and not move into the anonymous one below. It makes a failed comparison show readable UTF-8.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// One title and the parts expected from it. An empty string here matches an empty as well as a
// null QString, because Qt's == treats the two as equal.
struct InfoCase {
    const char* name;
    const char* key;
    const char* tag;
    const char* quality;
    const char* qualifiers;
    int year; // 0: none
    // A bare year at the end stays in the key and is reported here as text: "Title 2019" gives key
    // "title 2019", no year and yearText "2019", while "(1999)" leaves the key and fills year.
    const char* yearText;
};
} // namespace

TEST(FavMatchInfo, ParsesTitlesByTable)
{
    // Letter case decides some rows: "AR-KIDS |" is a tag, but "Ar-Kids:" stays in the key as
    // words. Position counts too: a leading "HD |" or "[HD]" sets the quality, even against a
    // trailing FHD, whereas a closing "[HD]" or "(HD)" is dropped without setting it.
    const InfoCase cases[] = {
        {"[AR] The Harbour (1999) [HD]", "the harbour", "ar", "", "", 1999, ""},
        {"UK: World News HD", "world news", "uk", "hd", "", 0, ""},
        {"|FR| Kanal1 FHD", "kanal 1", "fr", "fhd", "", 0, ""},
        {"AR-KIDS | Cartoon", "cartoon", "ar kids", "", "", 0, ""},
        {"Ar-Kids: Show", "ar kids show", "", "", "", 0, ""},
        {"DE-4K: Film", "film", "de", "4k", "", 0, ""},
        {"Movie: The Title", "movie the title", "", "", "", 0, ""},
        {"| VIP | Film", "film", "", "", "", 0, ""},
        {"[2019] Title", "title", "2019", "", "", 0, ""},
        {"Title (Arabic)", "title", "ar", "", "", 0, ""},
        {"Arena Sports (50 fps) HD", "arena sports", "", "hd", "", 0, ""},
        {"Movie 4K 2160p", "movie", "", "4k", "", 0, ""},
        {"Channel 50 fps", "channel", "", "", "", 0, ""},
        {"Title 2019", "title 2019", "", "", "", 0, "2019"},
        {"2019", "2019", "", "", "", 0, ""},
        {"Sport+", "sport plus", "", "", "", 0, ""},
        {"Show S01E02", "show s 01 e 02", "", "", "", 0, ""},
        // Qualifiers are sorted; parentheses of technical words only add nothing.
        {"Film (Extended) (Director's Cut) (HD)", "film", "", "", "directors cut extended", 0, ""},
        {"Film [2001] (1999)", "film", "", "", "", 1999, ""},
        {"Film {Bonus} [Extra words]", "film", "", "", "", 0, ""},
        {"EN » Title", "title", "en", "", "", 0, ""},
        {"UK - Title", "title", "uk", "", "", 0, ""},
        {"UK -Title", "uk title", "", "", "", 0, ""},
        {"ENGLISH: Movie", "english movie", "", "", "", 0, ""},
        {"French: Movie", "movie", "fr", "", "", 0, ""},
        {"HD | Film", "film", "", "hd", "", 0, ""},
        {"XY | Film", "xy film", "", "", "", 0, ""},
        {"[HD] Film FHD", "film", "", "hd", "", 0, ""},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 \xE2\x98\x85 Film \xE2\x9C\x94 Two", "film two", "", "", "", 0, ""},
        {"Film ᴴᴰ", "film", "", "hd", "", 0, ""}, // superscript capitals fold
        {"قناة1 HD", "قناه 1", "", "hd", "", 0, ""},
        {"AR-KIDS-HD | Toons", "toons", "ar kids", "hd", "", 0, ""},
        {"Favorites", "", "", "", "", 0, ""},
        {" ? ", "", "", "", "", 0, ""},
        {"", "", "", "", "", 0, ""},
    };
    for (const auto& c : cases) {
        const TitleInfo t = FavMatch::info(s(c.name));
        EXPECT_EQ(t.key, s(c.key)) << c.name;
        EXPECT_EQ(t.tag, s(c.tag)) << c.name;
        EXPECT_EQ(t.quality, s(c.quality)) << c.name;
        EXPECT_EQ(t.qualifiers, s(c.qualifiers)) << c.name;
        // year is an optional, so the table's 0 has to become nullopt; compared directly, 0 would
        // not equal an empty optional.
        EXPECT_EQ(t.year, c.year ? std::optional<int>(c.year) : std::nullopt) << c.name;
        EXPECT_EQ(t.yearText, s(c.yearText)) << c.name;
    }
}

TEST(FavMatchInfo, PlaceholdersAndHelpers)
{
    for (const char* n : {"Favorites", "favorite", "?", "   ", "FAVORITES"})
        EXPECT_TRUE(FavMatch::isPlaceholderName(s(n))) << n;
    EXPECT_FALSE(FavMatch::isPlaceholderName(u"Favorite Films"));
    EXPECT_EQ(FavMatch::info("Favorite"), TitleInfo{});

    TitleInfo t = FavMatch::info("AR-KIDS | Cartoon");
    EXPECT_EQ(t.tagPrimary(), "ar");
    EXPECT_EQ(t.withYear(2001).year, 2001);
    EXPECT_EQ(t.withYear(2001).key, t.key);
    EXPECT_EQ(FavMatch::titleKey("UK: World News HD"), "world news");

    EXPECT_EQ(FavMatch::_canonPrefix(u"United Kingdom"), "uk");
    EXPECT_EQ(FavMatch::_canonPrefix(u"xx"), "xx");
    // CompoundTag holds quality first, then tag: "FR-VIP-4K" yields 4k and fr with VIP dropped,
    // while KIDS stays in the tag. Mixed case, a single part and an unknown first part such as ZZ
    // give no result.
    EXPECT_EQ(FavMatch::_compoundIn(u" ar-kids "), (CompoundTag{"", "ar kids"}));
    EXPECT_EQ(FavMatch::_compoundIn(u"FR-VIP-4K"), (CompoundTag{"4k", "fr"}));
    EXPECT_FALSE(FavMatch::_compoundIn(u"Ar-Kids").has_value());
    EXPECT_FALSE(FavMatch::_compoundIn(u"AR").has_value());
    EXPECT_FALSE(FavMatch::_compoundIn(u"ZZ-KIDS").has_value());
    EXPECT_EQ(FavMatch::_foldSuper(s("ᴴᴰ ²⁰")), "hd 20");
    EXPECT_TRUE(FavMatch::_hasArabicScript(s("Film ١")));
    EXPECT_FALSE(FavMatch::_hasArabicScript(s("Film \u0750")));
}

// The marker needs a capital S and E and a name in front of it; separators before it and words
// after it are dropped. Five episode digits give no match rather than a shortened number.
TEST(FavMatchInfo, EpisodeOf)
{
    EXPECT_EQ(FavMatch::episodeOf("Show - S1 E12"), (EpisodeRef{"Show", 1, 12}));
    EXPECT_EQ(FavMatch::episodeOf("The Show S01E02 Pilot"), (EpisodeRef{"The Show", 1, 2}));
    EXPECT_EQ(FavMatch::episodeOf(s("Show · S2E10")), (EpisodeRef{"Show", 2, 10}));
    EXPECT_FALSE(FavMatch::episodeOf("S1 E2").has_value());
    EXPECT_FALSE(FavMatch::episodeOf("Show S1E12345").has_value());
    EXPECT_FALSE(FavMatch::episodeOf("Show s01e02").has_value());
    EXPECT_FALSE(FavMatch::episodeOf("").has_value());
}

TEST(FavMatchInfo, CategoryKeyAndLanguage)
{
    EXPECT_EQ(FavMatch::categoryKey("Uncategorized"), "");
    EXPECT_EQ(FavMatch::categoryKey("NEW Movies (120)"), "movies");
    EXPECT_EQ(FavMatch::categoryKey("Sport+ [ 35 ] HD"), "sport plus");
    EXPECT_EQ(FavMatch::categoryKey(QString()), "");

    // Short codes count in capitals, so "Movies DE" gives de but "Es Peliculas" nothing, while the
    // full word in "German Kids" is enough. A bracketed prefix is returned even if it names no
    // language, as with vod.
    const struct {
        const char* category;
        const char* lang;
    } cases[] = {
        {"ARABIC MOVIES", "ar"}, {"Movies DE", "de"}, {"Streaming", ""},     {"[VOD] Movies", "vod"},
        {"FR| Films", "fr"},     {"EN SERIES", "en"}, {"Films ENG", "en"},   {"German Kids", "de"},
        {"Es Peliculas", ""},    {"\xD8\xA3\xD9\x81\xD9\x84\xD8\xA7\xD9\x85", "ar"}, {"", ""},
        {"UK: Sports", "uk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FavMatch::categoryLang(s(c.category)), s(c.lang)) << c.category;
}

TEST(FavMatchInfo, SurvivesHostileInput)
{
    QString longName;
    for (int i = 0; i < 10000; ++i)
        longName.append(QChar(char16_t("([{|:-S1E2 )]}+"[i % 15])));
    // A high surrogate without its partner ends the string. The four calls below have no expected
    // values; they only have to return.
    longName.append(QChar(0xD800));
    FavMatch::info(longName);
    FavMatch::episodeOf(longName);
    FavMatch::categoryKey(longName);
    FavMatch::categoryLang(longName);
    EXPECT_EQ(FavMatch::info(QString(QChar(0xDC00))).key, QString(QChar(0xFFFD)));
    EXPECT_EQ(FavMatch::info(s("\u200F\u202Bمسلسل\u202C")).key, s("مسلسل"));
}
