/*
 * Exercises FavMatch::match, which looks in a pool of channels for the one that stands for a saved
 * favourite. The answer is a variant: one found channel with the rung that decided it, an
 * ambiguous list with its reasons, or no match with the near candidates that were held back. The
 * helpers build channels and references from short literals and unwrap the expected alternative.
 * Later tests cover the opt-in extension offers, the flattened rank() result and the search words
 * for extensions.
 */
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/fav_match.h"

#include <gtest/gtest.h>

// GoogleTest finds this printer through argument-dependent lookup, which searches the namespace of
// QString. It therefore stands in the global namespace; inside the anonymous one below it would
// not be found that way.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {

// The type defaults to "movie", like the kind in ref(), so a test that names neither compares
// movies. Name and group are decoded as UTF-8, which the Arabic titles further down depend on.
Channel ch(const char* name, const char* url, const char* type = "movie", const char* id = "",
           const char* group = "", std::optional<QString> logo = {}, std::optional<QString> tvg = {})
{
    Channel c;
    c.name = QString::fromUtf8(name);
    c.streamUrl = QString::fromUtf8(url);
    c.type = type;
    c.id = id;
    c.groupTitle = QString::fromUtf8(group);
    c.logoUrl = logo;
    c.tvgId = tvg;
    return c;
}

// The default URL shares no host with any channel built in these tests, so a test that leaves it
// out is about titles, tags and the other fields. Provider-id tests must pass a URL of their own.
FavRef ref(const char* name, const char* kind = "movie", const char* url = "http://old.example/x",
           const char* category = "")
{
    FavRef r;
    r.name = QString::fromUtf8(name);
    r.kind = kind;
    r.url = url;
    r.category = QString::fromUtf8(category);
    return r;
}

QString poster(const char* key) { return QStringLiteral("https://") + FavMatch::posterImageHost() + "/t/p/w342/" + key + ".jpg"; }

// Unwraps the found alternative. On any other alternative it records a failure and returns a
// static fallback, so the test goes on without a dangling reference. Otherwise the reference
// points into r: a caller that passes a temporary result must copy from it within the same
// statement, as the "const auto" callers do. The same holds for ambiguous() and nothing().
const MatchFound& found(const MatchResult& r)
{
    // No test expects the extension rung from found(), so the fallback cannot satisfy a rung check
    // by accident.
    static const MatchFound none{Channel{}, MatchRung::extension};
    const auto* f = std::get_if<MatchFound>(&r);
    EXPECT_TRUE(f) << "expected a found match, got variant " << r.index();
    return f ? *f : none;
}
const MatchAmbiguous& ambiguous(const MatchResult& r)
{
    static const MatchAmbiguous none;
    const auto* a = std::get_if<MatchAmbiguous>(&r);
    EXPECT_TRUE(a) << "expected an ambiguous match, got variant " << r.index();
    return a ? *a : none;
}
const MatchNone& nothing(const MatchResult& r)
{
    static const MatchNone none;
    const auto* n = std::get_if<MatchNone>(&r);
    EXPECT_TRUE(n) << "expected no match, got variant " << r.index();
    return n ? *n : none;
}
QStringList urls(const QList<Channel>& list)
{
    QStringList out;
    for (const Channel& c : list)
        out.append(c.streamUrl);
    return out;
}

} // namespace

TEST(FavCrossMatch, PoolAndKinds)
{
    // An empty pool and a pool of another kind both leave the near list empty: a live channel is
    // not even a near candidate for a movie. Live and radio, however, match each other in both
    // directions.
    EXPECT_TRUE(nothing(FavMatch::match(ref("News", "live"), {})).near.isEmpty());
    EXPECT_TRUE(nothing(FavMatch::match(ref("News", "movie"), {ch("News", "u1", "live")})).near.isEmpty());
    EXPECT_EQ(found(FavMatch::match(ref("Radio One", "live"), {ch("Radio One", "u1", "radio")})).rung, MatchRung::name);
    EXPECT_EQ(found(FavMatch::match(ref("Radio One", "radio"), {ch("Radio One", "u1", "live")})).rung, MatchRung::name);

    // One candidate per stream URL: the one that sorts first takes part.
    const auto r = FavMatch::match(ref("Film"), {ch("Film", "u1", "movie", "b", "B"), ch("Film", "u1", "movie", "a", "A")});
    EXPECT_EQ(found(r).channel.groupTitle, "A");
}

TEST(FavCrossMatch, ProviderIdRung)
{
    // The fit rests on the number 42 and on hosts a.prov.tv and b.prov.tv belonging together.
    // User, password and file extension differ between the two URLs and must not matter.
    const FavRef r = ref("The Harbour", "movie", "http://a.prov.tv/movie/alice/x/42.mkv");
    const QList<Channel> c{ch("Other Film", "http://b.prov.tv/movie/u/p/41.mkv"),
                           ch("[UK] The Harbour HD", "http://b.prov.tv/movie/bob/y/42.mp4")};
    const auto f = found(FavMatch::match(r, c));
    EXPECT_EQ(f.rung, MatchRung::providerId);
    EXPECT_EQ(f.channel.streamUrl, "http://b.prov.tv/movie/bob/y/42.mp4");

    // Another family, or a year conflict, is no provider-id fit.
    EXPECT_EQ(found(FavMatch::match(r, {ch("The Harbour", "http://other.tv/movie/bob/y/42.mp4")})).rung, MatchRung::name);
    // Host family and number fit here, but 2019 against 2020 rules the channel out. It is still
    // reported as near.
    const auto none = nothing(FavMatch::match(ref("The Harbour (2019)", "movie", "http://a.prov.tv/movie/a/x/42.mkv"),
                                              {ch("The Harbour (2020)", "http://b.prov.tv/movie/b/y/42.mkv")}));
    EXPECT_EQ(none.near.size(), 1);

    // Two provider-id fits are scored; the unique best is never weak.
    const auto two = found(FavMatch::match(r, {ch("UK: The Harbour (2019)", "http://b.prov.tv/movie/b/y/42.mkv"),
                                               ch("UK: The Harbour", "http://c.prov.tv/movie/c/z/42.mkv")}));
    EXPECT_EQ(two.rung, MatchRung::providerId);
    EXPECT_EQ(two.channel.streamUrl, "http://c.prov.tv/movie/c/z/42.mkv");
}

TEST(FavCrossMatch, EqualKeysAndConflicts)
{
    // A country tag counts the same with or without its colon, and a bare year at the end the same
    // as one in brackets. Different years keep the keys apart.
    EXPECT_TRUE(FavMatch::_keysEqual(FavMatch::info("UK: News"), FavMatch::info("UK News")));
    EXPECT_TRUE(FavMatch::_keysEqual(FavMatch::info("Title 2019"), FavMatch::info("Title (2019)")));
    EXPECT_FALSE(FavMatch::_keysEqual(FavMatch::info("Title 2019"), FavMatch::info("Title (2018)")));
    EXPECT_TRUE(FavMatch::titlesCompatible("harbour", "the harbour"));
    EXPECT_FALSE(FavMatch::titlesCompatible("abc", "abc def"));
    // A code may fold into another language's class, as "sa" does into "ar"; a code without a
    // class comes back unchanged.
    EXPECT_EQ(FavMatch::langClass("sa"), "ar");
    EXPECT_EQ(FavMatch::langClass("xx"), "xx");

    // Conflicting country tags prevent a match, but the channel is still listed as near.
    const auto n = nothing(FavMatch::match(ref("UK: News", "live"), {ch("US: News", "u1", "live")}));
    EXPECT_EQ(urls(n.near), QStringList{"u1"});
    QList<Channel> many;
    // Each channel needs its own URL, because candidates are reduced to one per URL. The near list
    // then stops at 8 of the 12.
    for (int i = 0; i < 12; ++i)
        many.append(ch("US: News", QString("u%1").arg(i).toLatin1().constData(), "live", ""));
    EXPECT_EQ(nothing(FavMatch::match(ref("UK: News", "live"), many)).near.size(), 8);

    // "(Extended)" does not part the two titles, while "(Kids Version)" does and leaves the
    // channel among the near ones.
    EXPECT_EQ(found(FavMatch::match(ref("Title (Extended)"), {ch("Title", "u1")})).channel.streamUrl, "u1");
    EXPECT_EQ(nothing(FavMatch::match(ref("Title (Kids Version)"), {ch("Title", "u1")})).near.size(), 1);
    // Languages from categories must agree.
    EXPECT_EQ(nothing(FavMatch::match(ref("Film", "movie", "x", "FR Films"), {ch("Film", "u1", "movie", "", "DE Filme")}))
                  .near.size(),
              1);
}

TEST(FavCrossMatch, WeakTagsNeedEvidence)
{
    // The channel has a country tag and the saved title has none. With nothing else to support it,
    // this single candidate is not accepted but returned as ambiguous.
    const auto a = ambiguous(FavMatch::match(ref("Film"), {ch("UK: Film", "u1")}));
    EXPECT_EQ(a.reasons, QList<AmbiguityReason>{AmbiguityReason::tag});
    EXPECT_FALSE(a.proven);
    EXPECT_FALSE(a.isOffer());
    // A category on the reference, or an equal poster, is evidence enough.
    EXPECT_EQ(found(FavMatch::match(ref("Film", "movie", "x", "Movies"), {ch("UK: Film", "u1")})).rung, MatchRung::name);
    FavRef withPoster = ref("Film");
    withPoster.logo = poster("abcdefghij12");
    EXPECT_EQ(found(FavMatch::match(withPoster, {ch("UK: Film", "u1", "movie", "", "", poster("abcdefghij12"))})).rung,
              MatchRung::name);
}

TEST(FavCrossMatch, TiesAndPreferenceOrder)
{
    // The pool lists h/b first, but the candidates come back with h/a in front, so their order
    // does not follow the pool. Differing guide ids keep live channels from being settled by a tie
    // break.
    const QList<Channel> live{ch("News", "http://h/b", "live", "2", "", {}, QString("a.tv")),
                              ch("News", "http://h/a", "live", "1", "", {}, QString("b.tv"))};
    const auto a = ambiguous(FavMatch::match(ref("News", "live"), live));
    EXPECT_EQ(a.reasons, QList<AmbiguityReason>{AmbiguityReason::tvg});
    EXPECT_EQ(urls(a.candidates), (QStringList{"http://h/a", "http://h/b"}));
    MatchOptions remembered;
    // A remembered URL only moves its candidate to the front; the result stays ambiguous.
    remembered.rememberedUrl = QString("http://h/b");
    EXPECT_EQ(urls(ambiguous(FavMatch::match(ref("News", "live"), live, remembered)).candidates).first(), "http://h/b");

    const auto c = ambiguous(FavMatch::match(ref("News", "live"), {ch("News", "http://h/1", "live", "1", "Sports"),
                                                                   ch("News", "http://h/2", "live", "2", "Cinema")}));
    EXPECT_EQ(c.reasons, QList<AmbiguityReason>{AmbiguityReason::category});
    // A shared guide id settles the category question.
    EXPECT_EQ(found(FavMatch::match(ref("News", "live"),
                                    {ch("News", "http://h/1", "live", "1", "Sports", {}, QString("n.tv")),
                                     ch("News", "http://h/2", "live", "2", "Cinema", {}, QString("n.tv"))}))
                  .rung,
              MatchRung::tieBreak);

    // With the same two channels turned into movies, the differing guide ids no longer block the
    // tie break, and h/a is chosen.
    QList<Channel> movies = live;
    for (Channel& c : movies)
        c.type = "movie";
    const auto t = found(FavMatch::match(ref("News"), movies));
    EXPECT_EQ(t.rung, MatchRung::tieBreak);
    EXPECT_EQ(t.channel.streamUrl, "http://h/a");

    // Held back candidates come in preference order: HD, none, SD, 4K, then by id.
    const auto n = nothing(FavMatch::match(ref("US: Film"), {ch("UK: Film 4K", "q4k", "movie", "1"),
                                                             ch("UK: Film SD", "qsd", "movie", "2"),
                                                             ch("UK: Film", "qnone-b", "movie", "9"),
                                                             ch("UK: Film", "qnone-a", "movie", "x"),
                                                             ch("UK: Film HD", "qhd", "movie", "4")}));
    EXPECT_EQ(urls(n.near), (QStringList{"qhd", "qnone-b", "qnone-a", "qsd", "q4k"}));

    // Best candidates that differ in year are offered with that reason.
    const auto y = ambiguous(FavMatch::match(ref("Film"), {ch("Film (2001)", "u1"), ch("Film (2002)", "u2")}));
    EXPECT_EQ(y.reasons, QList<AmbiguityReason>{AmbiguityReason::year});
}

TEST(FavCrossMatch, ExtensionOffers)
{
    // With extend set, a title that continues the saved one may be offered. It comes back as an
    // ambiguous result, so the caller never receives it as a found match.
    MatchOptions ext;
    ext.extend = true;
    const FavRef r = ref("Lighthouse");
    const auto offer = ambiguous(FavMatch::match(r, {ch("Lighthouse Arena Edition", "u1")}, ext));
    EXPECT_EQ(offer.reasons, QList<AmbiguityReason>{AmbiguityReason::extension});
    EXPECT_TRUE(offer.isOffer());
    EXPECT_FALSE(offer.proven);
    // Without the switch nothing is offered.
    EXPECT_TRUE(std::holds_alternative<MatchNone>(FavMatch::match(r, {ch("Lighthouse Arena Edition", "u1")})));

    // An equal poster on both sides makes the offer proven, and so does an equal year in the next
    // case.
    FavRef withPoster = r;
    withPoster.logo = poster("lighthouse01");
    EXPECT_TRUE(ambiguous(FavMatch::match(withPoster, {ch("Lighthouse Arena Edition", "u1", "movie", "", "",
                                                          poster("lighthouse01"))},
                                          ext))
                    .proven);
    FavRef withYear = ref("UK: Lighthouse");
    withYear.year = 2001;
    EXPECT_TRUE(ambiguous(FavMatch::match(withYear, {ch("UK: Lighthouse Arena Edition (2001)", "u1")}, ext)).proven);

    // "Lighthouse II" looks like a sequel, so the pool holds a sibling of the saved title. The
    // extension is still reported, with the second reason added, but it no longer counts as an
    // offer.
    const auto siblings = ambiguous(
        FavMatch::match(r, {ch("Lighthouse Arena Edition", "u1"), ch("Lighthouse II", "u2")}, ext));
    EXPECT_EQ(siblings.reasons, (QList<AmbiguityReason>{AmbiguityReason::extension, AmbiguityReason::siblings}));
    EXPECT_FALSE(siblings.isOffer());

    // A lone numeral or number after the title is no extension, so "II" and "2000" give no match
    // even with the switch on.
    EXPECT_TRUE(std::holds_alternative<MatchNone>(FavMatch::match(r, {ch("Lighthouse II", "u2")}, ext)));
    EXPECT_TRUE(std::holds_alternative<MatchNone>(FavMatch::match(r, {ch("Lighthouse 2000", "u2")}, ext)));
    // The same two extra words that extend "Lighthouse" yield nothing after the shorter title
    // "Moor".
    EXPECT_TRUE(std::holds_alternative<MatchNone>(
        FavMatch::match(ref("Moor"), {ch("Moor Arena Edition", "u2")}, ext)));
    EXPECT_TRUE(std::holds_alternative<MatchNone>(
        FavMatch::match(ref("Lighthouse", "live"), {ch("Lighthouse Arena Edition", "u1", "live")}, ext)));
    // The saved title may be the longer one.
    EXPECT_TRUE(ambiguous(FavMatch::match(ref("Lighthouse Arena Edition"), {ch("Lighthouse", "u1")}, ext)).isOffer());
    // Arabic sequel words make siblings, not extensions.
    EXPECT_TRUE(std::holds_alternative<MatchNone>(
        FavMatch::match(ref("\u0627\u0644\u0645\u0646\u0627\u0631\u0629"),
                        {ch("\u0627\u0644\u0645\u0646\u0627\u0631\u0629 \u0627\u0644\u062C\u0632\u0621 \u0627\u0644\u062B\u0627\u0646\u064A", "u1")},
                        ext)));
}

TEST(FavCrossMatch, RankAndQueries)
{
    // rank() turns the variant into plain fields: a found channel, a candidate list and an
    // ambiguous flag. An empty pool leaves found unset.
    const auto rk = FavMatch::rank(ref("Film"), {ch("Film", "u1")});
    EXPECT_FALSE(rk.ambiguous);
    ASSERT_TRUE(rk.found);
    EXPECT_EQ(rk.candidates.size(), 1);
    EXPECT_FALSE(FavMatch::rank(ref("Film"), {}).found);
    EXPECT_TRUE(FavMatch::rank(ref("Film"), {ch("UK: Film", "u1")}).ambiguous);

    // The queries are the title's lower-case words without "the" and "of". A live reference gives
    // none, and neither does a title of a single word.
    EXPECT_EQ(FavMatch::extensionQueries(ref("The Keeper of the Islands")), (QStringList{"keeper", "islands"}));
    EXPECT_TRUE(FavMatch::extensionQueries(ref("The Keeper of the Islands", "live")).isEmpty());
    EXPECT_TRUE(FavMatch::extensionQueries(ref("Keeper")).isEmpty());
    // The reference's own year is used only when plausible: 2005 passes, 1800 reads as no year.
    FavRef dated = ref("Film");
    dated.year = 2005;
    EXPECT_EQ(FavMatch::refInfo(dated).year, 2005);
    dated.year = 1800;
    EXPECT_EQ(FavMatch::refInfo(dated).year, std::nullopt);
}
