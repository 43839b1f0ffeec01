/*
 * Checks FavIdent, the validated description of a favourite, through its whole life: read from a
 * JSON tuple, built from a channel or a saved reference, and merged with other sources. In the
 * tuple, only a missing or unknown kind or a missing name rejects everything; later fields fall
 * back one by one. The merge tests fix which side wins, with a token encoded by IdentityCodec
 * filling just the fields that its reference leaves empty or unusable.
 */
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/identity_codec.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Text that fails to parse gives an empty array, so a typo in a literal would look like a rejected
// tuple.
QJsonValue arr(const char* text) { return QJsonDocument::fromJson(text).array(); }
} // namespace

TEST(FavIdentTuple, ReadsValidatedFields)
{
    EXPECT_EQ(FavIdent::fromTuple(arr("[\"movie\"]")), std::nullopt);
    EXPECT_EQ(FavIdent::fromTuple(arr("[\"tv\",\"x\"]")), std::nullopt);
    EXPECT_EQ(FavIdent::fromTuple(QJsonValue("movie")), std::nullopt);

    const auto two = FavIdent::fromTuple(arr("[\"movie\",\"  Film  \"]"));
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (FavIdent{"movie", "Film", std::nullopt, "", "", "", std::nullopt, 0}));

    // Each later field fails alone: the placeholder category and the id "0" become empty, the year
    // 2101 is dropped, and the flags value 9 becomes 0, while logo and guide id are kept.
    const auto f = FavIdent::fromTuple(
        arr("[\"live\",\"N\",\"https://logo.example/a.png\",\"UNCATEGORIZED\",\"news.uk\",\"0\",2101,9]"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->logo, QString("https://logo.example/a.png"));
    EXPECT_EQ(f->category, "");
    EXPECT_EQ(f->tvg, "news.uk");
    EXPECT_EQ(f->tmdb, "");
    EXPECT_EQ(f->year, std::nullopt);
    EXPECT_EQ(f->flags, 0);
    EXPECT_EQ(FavIdent::fromTuple(arr("[\"live\",\"N\",\"ftp://x\",\"\",\"\",\"\",2000,-1]"))->logo, std::nullopt);
    EXPECT_EQ(FavIdent::fromTuple(arr("[\"live\",\"N\",null,\"\",\"\",\"\",2000,-1]"))->flags, 0);

    // An upper-case scheme is accepted, and the logo text is kept as written.
    const FavIdent full{"movie", "Film", QString("HTTPS://L.example/x.jpg"), "Drama", "", "27205", 1999, 3};
    EXPECT_EQ(FavIdent::fromTuple(full.toTuple()), full);
}

TEST(FavIdentRules, FieldRules)
{
    EXPECT_EQ(FavIdent::cleanTmdb(QString("0")), "");
    EXPECT_EQ(FavIdent::cleanTmdb(QString("1234567890")), "");
    EXPECT_EQ(FavIdent::cleanTmdb(QString("12a")), "");
    EXPECT_EQ(FavIdent::cleanTmdb(QString(" 27205 ")), "27205");
    EXPECT_EQ(FavIdent::cleanCategory(QString("UNCATEGORIZED")), "");
    EXPECT_EQ(FavIdent::cleanCategory(QString(" Kids  Films ")), "Kids Films");
    // The URL has 18 + 190 = 208 characters. An overlong logo is dropped, not cut, whereas an
    // overlong name is shortened and must not end in the space after its 199 letters.
    EXPECT_EQ(FavIdent::cleanLogo(QString("https://x.example/") + QString(190, u'a')), std::nullopt);
    const QString longName = QString(199, u'n') + u' ' + QString(50, u'm');
    EXPECT_EQ(FavIdent::cleanName(longName), QString(199, u'n'));
}

TEST(FavIdentBuild, FromChannelAndRef)
{
    // The kind comes out as "movie" although the type says "catchup". Stray separators around the
    // name are removed, the extra year 1800 is refused so that 2003 from the title counts, and the
    // guide id is not taken over.
    Channel c;
    c.type = "catchup";
    c.name = " | Film (2003) :";
    c.streamUrl = "http://h/movie/u/p/1.mkv";
    c.groupTitle = "Drama";
    c.tvgId = "guide.id";
    auto f = FavIdent::fromChannel(c, FavExtras{1800, QString("603")});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, "movie");
    EXPECT_EQ(f->name, "Film (2003)");
    EXPECT_EQ(f->year, 2003);
    EXPECT_EQ(f->tvg, "");
    EXPECT_EQ(f->tmdb, "603");
    EXPECT_EQ(f->flags, 1);
    c.streamUrl = "  ";
    EXPECT_EQ(FavIdent::fromChannel(c), std::nullopt);

    // The reference has no category, guide id, number or year of its own, so all four come from
    // the token; the number 42 becomes the text "42".
    TitleIdentity id;
    id.c = "From Token";
    id.g = "tok.guide";
    id.t = 42;
    id.y = 2011;
    const QString token = *IdentityCodec::encode(id);
    FavRef ref{"u", "live", "News", std::nullopt, "", "", "", std::nullopt, token};
    const auto r = FavIdent::fromRef(ref);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->category, "From Token");
    EXPECT_EQ(r->tvg, "tok.guide");
    EXPECT_EQ(r->tmdb, "42");
    EXPECT_EQ(r->year, 2011);
    EXPECT_EQ(r->flags, 0);
    ref.kind = "tv";
    EXPECT_EQ(FavIdent::fromRef(ref), std::nullopt);
}

TEST(FavIdentMerge, MergeRules)
{
    // updatedWith() lets the newer side win, fillGapsFrom() the object it is called on. No text or
    // year is filled on both sides here, so both give the same result. Flags are united: 1 and 2
    // make 3.
    const FavIdent older{"movie", "Old", QString("https://l/old.png"), "Cat", "", "", 1990, 1};
    const FavIdent newer{"movie", "", std::nullopt, "", "", "77", std::nullopt, 2};
    const FavIdent u = older.updatedWith(newer);
    EXPECT_EQ(u, (FavIdent{"movie", "Old", QString("https://l/old.png"), "Cat", "", "77", 1990, 3}));
    EXPECT_EQ(newer.fillGapsFrom(older), (FavIdent{"movie", "Old", QString("https://l/old.png"), "Cat", "", "77", 1990, 3}));
    // Without an argument withFlags() adds 4, so 1 becomes 5, and a second call changes nothing.
    EXPECT_EQ(older.withFlags().flags, 5);
    EXPECT_EQ(older.withFlags().withFlags(), older.withFlags());

    // The identity's own number 603 beats the given 604, while the fields it lacks are taken from
    // the given one. With nothing to tell, the result is empty.
    const FavIdent f{"movie", "Film", std::nullopt, "", "", "603", std::nullopt, 0};
    TitleIdentity given;
    given.t = 604;
    given.i = "9";
    given.y = 2000;
    const auto t = f.toIdentity(given);
    EXPECT_EQ(t->t, 603);
    EXPECT_EQ(t->i, QString("9"));
    EXPECT_EQ(t->y, 2000);
    EXPECT_EQ((FavIdent{"movie", "x", std::nullopt, "", "", "", std::nullopt, 0}).toIdentity(std::nullopt), std::nullopt);

    TitleIdentity tid;
    tid.c = "TokCat";
    tid.y = 2005;
    // The year 1800 counts as missing, so the token's 2005 is used.
    const FavRef ref{"u", "movie", "Named", QString("https://l/n.png"), "", "g.x", "", 1800,
                     *IdentityCodec::encode(tid)};
    const FavIdent merged = FavIdent::mergeWire(FavIdent{"movie", "", std::nullopt, "", "", "", std::nullopt, 0}, ref);
    EXPECT_EQ(merged, (FavIdent{"movie", "Named", QString("https://l/n.png"), "TokCat", "g.x", "", 2005, 0}));

    Channel row;
    row.type = "movie";
    row.name = "Row Name (2012)";
    row.streamUrl = "http://h/movie/u/p/2.mkv";
    row.groupTitle = "RowCat";
    const FavIdent filled = f.fillFromRow(row);
    EXPECT_EQ(filled.name, "Film");
    EXPECT_EQ(filled.category, "RowCat");
    EXPECT_EQ(filled.year, 2012);
}

TEST(FavIdentMerge, WithIdentityCompletesRefs)
{
    const FavRef plain{"u", "movie", "Film", std::nullopt, "", "", "", std::nullopt, std::nullopt};
    EXPECT_EQ(FavIdent::withIdentity(plain), plain);
    TitleIdentity tid;
    tid.c = "Tok";
    tid.t = 12;
    tid.y = 2001;
    const QString token = *IdentityCodec::encode(tid);
    // Every field is already filled, so the token's differing values must not replace any of them.
    const FavRef complete{"u", "movie", "Film", std::nullopt, "C", "G", "1", 2000, token};
    EXPECT_EQ(FavIdent::withIdentity(complete), complete);
    const FavRef partial{"u", "movie", "Film", std::nullopt, "", "", "", 1800, token};
    const FavRef done = FavIdent::withIdentity(partial);
    EXPECT_EQ(done.category, "Tok");
    EXPECT_EQ(done.tmdb, "12");
    EXPECT_EQ(done.year, 2001);
    EXPECT_EQ(done.token, token);
}
