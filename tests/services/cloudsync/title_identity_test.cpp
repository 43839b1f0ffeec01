/*
 * Checks the two small records that travel with a title, and the identity key built from them.
 * TitleIdentityOf takes fields from a catalogue channel, CwExtras reads and writes them as JSON or
 * fills them from a stream URL, and CwIdentity turns a name plus extras into a base key and a
 * hashed id. Throughout, a bad field is dropped alone, and a record with no field left becomes
 * nullopt.
 */
#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/title_identity.h"
#include "services/cw/cw_identity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// The default URL has no provider form, so a stream id can come only from the id argument.
Channel item(const char* type, const char* name, const char* group = "", const char* id = "",
             const char* url = "http://h.example/play/abc")
{
    Channel c;
    c.type = type;
    c.name = QString::fromUtf8(name);
    c.groupTitle = QString::fromUtf8(group);
    c.id = id;
    c.streamUrl = url;
    return c;
}
// Malformed text parses to an empty object, so a typo in a literal acts like {} and does not fail
// here.
QJsonValue json(const char* text) { return QJsonDocument::fromJson(text).object(); }
} // namespace

TEST(TitleIdentityOf, FromCatalogueItems)
{
    auto ep = TitleIdentityOf::fromChannel(item("series", "Show S1 E2", "UNCATEGORIZED"));
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->sn, QString("Show"));
    EXPECT_EQ(ep->s, 1);
    EXPECT_EQ(ep->e, 2);
    EXPECT_EQ(ep->c, std::nullopt);

    // The legacy episode shape keeps the series out of the category.
    ep = TitleIdentityOf::fromChannel(item("series", "Show S1 E2 \u00B7 Pilot", "Show", "ep_77"));
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->c, std::nullopt);
    EXPECT_EQ(ep->i, QString("ep_77"));
    // Here the group differs from the series name, so it is kept as the category.
    EXPECT_EQ(TitleIdentityOf::fromChannel(item("series", "Show S1 E2", "Drama", "ep_77"))->c, QString("Drama"));

    Channel live = item("live", "News", "", "");
    live.tvgId = " channel_one ";
    EXPECT_EQ(TitleIdentityOf::fromChannel(live)->g, QString("channel_one"));
    // Outer spaces are trimmed, inner ones make the value invalid; with no other field to hold,
    // the whole identity is gone.
    live.tvgId = "channel one";
    EXPECT_EQ(TitleIdentityOf::fromChannel(live), std::nullopt);
    Channel movie = item("movie", "Film (2001)", "", "12345", "http://h.example/movie/u/p/9.mkv");
    movie.tvgId = "channel_one";
    const auto m = TitleIdentityOf::fromChannel(movie);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->g, std::nullopt);
    EXPECT_EQ(m->i, std::nullopt); // the provider URL carries the id
    EXPECT_EQ(m->y, 2001);

    EXPECT_EQ(TitleIdentityOf::fromChannel(item("movie", "Film", "", "12345"))->i, QString("12345"));
    EXPECT_EQ(TitleIdentityOf::fromChannel(item("movie", "Film", "", "12 345")), std::nullopt);
    // The id is 41 characters long, which is too many. The temporary byte array lives until the
    // call ends, and item has copied the text by then.
    EXPECT_EQ(TitleIdentityOf::fromChannel(item("movie", "Film", "", QString(41, u'1').toLatin1().constData())),
              std::nullopt);
    EXPECT_EQ(TitleIdentityOf::fromChannel(item("movie", "Film (1899)")), std::nullopt);

    TitleIdentity a;
    a.y = 1;
    EXPECT_EQ(a.toString(), "TitleIdentity(c=null y=1 i=null g=null t=null sn=null si=null s=null e=null)");
    // The two equal entries collapse into one, which needs equality and hash to agree; the episode
    // is the second member.
    QSet<TitleIdentity> set{a, a, *ep};
    EXPECT_EQ(set.size(), 2);
}

TEST(CwExtrasJson, ValidatesAndKeepsOrder)
{
    // A version other than 1 voids the record even with a valid year, while a missing version is
    // accepted below.
    EXPECT_EQ(CwExtras::fromJson(json("{\"v\":2,\"y\":2004}")), std::nullopt);
    EXPECT_EQ(CwExtras::fromJson(json("{}")), std::nullopt);
    EXPECT_EQ(CwExtras::fromJson(QJsonValue(5)), std::nullopt);
    EXPECT_EQ(CwExtras::fromJson(json("{\"y\":\" 2004 \"}"))->y, 2004);
    EXPECT_EQ(CwExtras::fromJson(json("{\"y\":2004.0,\"s\":3}"))->y, 2004);
    // Only the fractional year is dropped; s keeps the record alive, so the result can be
    // dereferenced.
    EXPECT_EQ(CwExtras::fromJson(json("{\"y\":2004.5,\"s\":3}"))->y, std::nullopt);
    EXPECT_EQ(CwExtras::fromJson(json("{\"h\":\"Prov.Example\"}"))->h, QString("prov.example"));
    EXPECT_EQ(CwExtras::fromJson(json("{\"h\":\"bad host\",\"x\":\"toolongext\"}")), std::nullopt);

    CwExtras x;
    x.y = 2004;
    EXPECT_EQ(x.toJsonText(), QByteArray("{\"v\":1,\"y\":2004}"));
    x.sn = "Show";
    x.c = "Kids";
    x.i = "9";
    // Keys come out in a fixed order, not in the order of assignment.
    EXPECT_EQ(x.toJsonText(), QByteArray("{\"v\":1,\"c\":\"Kids\",\"i\":\"9\",\"y\":2004,\"sn\":\"Show\"}"));
    EXPECT_EQ(CwExtras::fromJson(QJsonDocument::fromJson(x.toJsonText()).object()), x);
}

TEST(CwExtrasWire, FromStreamUrlAndIdentity)
{
    TitleIdentity id;
    id.c = "Films";
    id.i = "555";
    id.y = 1999;
    // The URL's 123 wins over the identity's 555, which serves only when the URL cannot be read;
    // category and year come from the identity.
    const auto x = CwExtras::fromWire("http://Prov.Example/movie/u/p/123.mkv", id);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->i, QString("123"));
    EXPECT_EQ(x->x, QString("mkv"));
    EXPECT_EQ(x->h, QString("prov.example"));
    EXPECT_EQ(x->c, QString("Films"));
    EXPECT_EQ(x->y, 1999);

    EXPECT_EQ(CwExtras::fromWire("http://h/movie/u/p/123.abcdefghi", std::nullopt)->x, std::nullopt);
    EXPECT_EQ(CwExtras::fromWire("not a url", id)->i, QString("555"));
    EXPECT_EQ(CwExtras::fromWire("not a url", std::nullopt), std::nullopt);
}

TEST(CwIdentityKeys, BaseKeysAndIds)
{
    auto ep = CwIdentity::fromChannel(item("series", "Show S01E02 - Pilot"));
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->kind, CwKind::episode);
    EXPECT_EQ(ep->baseKey(), "e|show|1|2");
    EXPECT_EQ(ep->episodeTitle, "Pilot");
    // With the episode number unknown, the episode title takes its place, marked by a t, so such
    // episodes of one season still get separate keys.
    ep = CwIdentity::fromChannel(item("series", "Show S01 E? - Pilot"));
    EXPECT_EQ(ep->baseKey(), "e|show|1|tpilot");
    const auto opaque = CwIdentity::fromChannel(item("series", "Show 1x02"));
    EXPECT_EQ(opaque->kind, CwKind::opaque);
    EXPECT_EQ(opaque->baseKey(), "o|show 1 x 02");
    EXPECT_FALSE(CwIdentity::fromChannel(item("live", "News")));

    CwExtras x;
    x.y = 2010;
    x.x = "mp4";
    x.c = "Kept";
    const auto film = CwIdentity::fromChannel(item("movie", "Film", "Uncategorized"), x);
    EXPECT_EQ(film->year, 2010);
    // The year from the extras fills the field but stays out of the key. The id is therefore the
    // same with and without extras, as checked below, while a year in the name itself changes it.
    EXPECT_EQ(film->baseKey(), "m|film|");
    EXPECT_EQ(film->group, QString("Kept"));
    EXPECT_EQ(film->ext, QString("mp4"));
    EXPECT_EQ(CwIdentity::fromChannel(item("movie", "Film", "", "", "http://h/movie/u/p/1.ts"), x)->ext, QString("ts"));

    const QString id = film->cwxId();
    EXPECT_TRUE(QRegularExpression("^cwx_[0-9a-f]{12}$").match(id).hasMatch());
    EXPECT_EQ(CwIdentity::fromChannel(item("movie", "Film"))->cwxId(), id);
    EXPECT_NE(CwIdentity::fromChannel(item("movie", "Film (2010)"))->cwxId(), id);

    const auto wire = CwIdentity::fromWire(std::nullopt, "movie", std::nullopt, "Film", "http://h/movie/u/p/77.mkv");
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->streamId, QString("77"));
    EXPECT_EQ(wire->host, QString("h"));
}
