/*
 * Checks how a title row becomes an identity and when two identities count as the same work. Rows
 * built by row() go through CwIdentity::fromChannel; the results are then compared with same,
 * sameForAlias and isEpisodeOf, or turned into extras and references and checked field by field.
 * The last test also covers the two link predicates of CwEntry. The cases sit mainly in tables, so
 * a new rule usually needs one more entry with its expected values.
 */
#include "services/cw/cw_identity.h"

#include <gtest/gtest.h>

TEST(CwIdentityParseEpisode, ReadsBothForms)
{
    using P = CwEpisodeParts;
    // No parts at all means the text is not an episode title, while parts without an episode
    // number mean the season is known but the number is written as "?". Letter case matters in the
    // compact form, where "s01e02" is refused, but not in "s3 e?".
    const struct {
        const char* title;
        std::optional<P> parts;
    } cases[] = {
        {"Show S01E02", P{"Show", 1, 2, ""}},
        {"Show - S1 E2 - Pilot", P{"Show", 1, 2, "Pilot"}},
        {"Show \u00B7 S2E10", P{"Show", 2, 10, ""}},
        {"Show S3 E? Finale", P{"Show", 3, std::nullopt, "Finale"}},
        {"show - s3 e? | Finale", P{"show", 3, std::nullopt, "Finale"}},
        {"Show s01e02", std::nullopt},
        {"S1 E2", std::nullopt},
        {"S1 E?", std::nullopt},
        {"   ", std::nullopt},
        {"Plain film", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CwIdentity::parseEpisode(QString::fromUtf8(c.title)), c.parts) << c.title;
}

#include "services/cw/cw_entry.h"

namespace {

// The id is the same for every row, so a verdict between two rows has to come from the other
// fields.
Channel row(const QString& name, const QString& type = "movie", const QString& url = {},
            const std::optional<QString>& logo = std::nullopt, const QString& group = {})
{
    Channel c;
    c.id = "x";
    c.name = name;
    c.streamUrl = url;
    c.logoUrl = logo;
    c.groupTitle = group;
    c.type = type;
    return c;
}

// Dereferences the result unchecked, so pass only names that yield an identity.
CwIdentity idOf(const QString& name, const QString& type = "movie", const std::optional<QString>& logo = std::nullopt)
{
    return *CwIdentity::fromChannel(row(name, type, {}, logo));
}

} // namespace

TEST(CwIdentitySame, SameTitleAliasesAndEpisodes)
{
    const auto poster = CwIdentity::_posterUrl(QStringLiteral("abcdefghij12"));
    ASSERT_TRUE(poster.has_value());
    // The poster URL reads back as its key.
    EXPECT_EQ(FavMatch::logoKey(poster), "abcdefghij12");
    EXPECT_FALSE(CwIdentity::_posterUrl(QString()).has_value());

    struct Case {
        const char* a;
        const char* b;
        const char* type;
        bool same;
        // Looser than same about a year given on one side only: "Harbour Lights" and "Harbour
        // Lights (2019)" are aliases but not the same, while 2004 against 2019 fails both.
        bool alias;
    };
    const Case cases[] = {
        {"Harbour Lights (2004)", "Harbour Lights (2004)", "movie", true, true},
        {"Harbour Lights", "Harbour Lights (2019)", "movie", false, true},
        {"Harbour Lights (2004)", "Harbour Lights (2019)", "movie", false, false},
        {"Harbour Lights", "Northern Shore", "movie", false, false},
        {"FR: Harbour Lights", "Harbour Lights", "movie", false, false}, // a tag on one side only
        {"Show S01E02", "Show - S1 E2 - Pilot", "series", true, true},
        {"Show S01E02", "Show S01E03", "series", false, false},
        {"Show 1x02", "Show 1x02", "series", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const CwIdentity a = idOf(c.a, c.type);
        const CwIdentity b = idOf(c.b, c.type);
        EXPECT_EQ(a.same(b), c.same);
        EXPECT_EQ(a.sameForAlias(b), c.alias);
    }
    // One poster on both sides lets a tag on one side pass.
    EXPECT_TRUE(idOf("FR: Harbour Lights", "movie", poster).same(idOf("Harbour Lights", "movie", poster)));

    const CwIdentity ep = idOf("Show S02E05 - Storm", "series");
    EXPECT_TRUE(ep.isEpisodeOf("Show", std::nullopt));
    EXPECT_FALSE(ep.isEpisodeOf("Other Show Entirely", std::nullopt));
    EXPECT_FALSE(ep.isEpisodeOf("FR: Show", std::nullopt));
    // A movie is no episode, even when its name equals the show's.
    EXPECT_FALSE(idOf("Show", "movie").isEpisodeOf("Show", std::nullopt));
}

TEST(CwIdentitySame, ExtrasReferencesAndEntries)
{
    const auto ep = CwIdentity::fromChannel(
        row("Show S02E05 - Storm", "series", "http://Prov.example/series/u/p/77.mkv", std::nullopt, "Drama"));
    ASSERT_TRUE(ep.has_value());
    // The host is lower-cased, and 77 and mkv come from the last path segment. The login u/p and
    // the episode title "Storm" are not carried over.
    const CwExtras x = ep->toExtras();
    EXPECT_EQ(x, (CwExtras{"Drama", "prov.example", "77", "mkv", std::nullopt, 2, 5, "Show"}));
    // Extras give back the identity on a row that lost its link.
    EXPECT_EQ(CwIdentity::fromChannel(row("Show S02E05 - Storm", "series"), x)->streamId, "77");

    const FavRef film = idOf("Harbour Lights (2004)").toRef(QStringLiteral("http://logo"), "http://u");
    EXPECT_EQ(film.kind, "movie");
    EXPECT_EQ(film.name, "Harbour Lights (2004)");
    EXPECT_EQ(film.year, 2004);
    EXPECT_EQ(film.url, "http://u");
    EXPECT_EQ(film.logo, "http://logo");
    EXPECT_EQ(ep->toRef(std::nullopt).kind, "series");
    EXPECT_EQ(ep->toRef(std::nullopt).category, "Drama");

    // The link decides before the id prefix does: a cwx_ id with a real link counts as stored. A
    // link of spaces counts as none, and "77" without a link is neither.
    struct Case {
        const char* id;
        const char* url;
        bool identityOnly;
        bool stored;
    };
    const Case cases[] = {
        {"cwx_0123456789ab", "  ", true, false},
        {"cwx_0123456789ab", "http://h/movie/u/p/1.mp4", false, true},
        {"77", "http://h/movie/u/p/1.mp4", false, true},
        {"77", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Channel ch = row("Harbour Lights", "movie", c.url);
        ch.id = c.id;
        const CwEntry e{ch, std::nullopt};
        EXPECT_EQ(e.identityOnly(), c.identityOnly);
        EXPECT_EQ(e.hasStoredLink(), c.stored);
    }
}
