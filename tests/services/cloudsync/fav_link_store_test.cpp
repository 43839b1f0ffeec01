/*
 * Exercises FavLinkStore, which keeps links from favourites to local URLs, reference meta,
 * identities and local marks, each under its own Prefs key. Changes show in memory at once but are
 * saved later: links, meta and marks on a following event-loop turn, identities after a delay or
 * through flushIdent(). The tests therefore count writes, compare the stored JSON literally and
 * reopen the file to see what lasted. Each map has a size limit and drops its oldest entries. A
 * last test checks LinkedMap by itself.
 */
#include "services/cloudsync/fav_link_store.h"
#include "services/cloudsync/identity_codec.h"
#include "services/prefs.h"
#include "utils/ordered_json.h"

#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {

class FavLinkStoreTest : public ::testing::Test {
protected:
    void SetUp() override { reopenPrefs(); }

    // Opens the same file again, as after a restart. A store still alive was built on the Prefs
    // destroyed here, so let its pending saves run first, with settle() or flushIdent(), and use a
    // new store afterwards.
    void reopenPrefs()
    {
        // The old object must be gone before the new one reads the same file, hence the explicit
        // reset before the assignment.
        prefs.reset();
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        // The tests compare writeCount() exactly, so writes must not be gathered inside Prefs; any
        // gathering they measure is then the store's own.
        prefs->setCoalesceWrites(false);
    }
    std::unique_ptr<FavLinkStore> store(int identDelayMs = 60)
    {
        return std::make_unique<FavLinkStore>(*prefs, identDelayMs);
    }
    // Lets the deferred saves queued so far run: they are queued the way
    // this call is, and it runs after them.
    static void settle()
    {
        // The callback is bound to this object. If the wait times out, leaving the function
        // destroys it and cancels the callback, which would otherwise write to a dead local
        // variable.
        QObject context;
        bool ran = false;
        QTimer::singleShot(0, &context, [&] { ran = true; });
        ASSERT_TRUE(olvotest::waitUntil([&] { return ran; }));
    }
    // Runs the event loop until a timer like the identity save's, of `ms`
    // and started now, has fired: such a timer started before it has fired
    // first.
    static void passTimerOf(int ms)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(ms);
        bool fired = false;
        QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
        timer.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return fired; }));
    }
    // A missing key reads as an empty string; where the difference matters, the tests ask
    // prefs->contains().
    QString stored(const QString& key) const { return prefs->getString(key).value_or(QString()); }

    olvotest::TempDir dir;
    std::unique_ptr<Prefs> prefs;
};

FavIdent ident(const char* name, std::optional<int> year = {}, const char* tmdb = "", const char* kind = "movie")
{
    return FavIdent{kind, name, std::nullopt, "", "", tmdb, year, 0};
}

FavRef meta(const QString& url, const char* name, std::optional<QString> token = {})
{
    return FavRef{url, "movie", name, std::nullopt, "", "", "", std::nullopt, token};
}

QString u(int i) { return QStringLiteral("http://h/movie/u/p/%1.mkv").arg(i); }

} // namespace

TEST_F(FavLinkStoreTest, LinksKeepOrderCapAndReopen)
{
    auto s = store();
    // A link from a URL to itself and a link with an empty side are ignored and cause no write.
    const int before = prefs->writeCount();
    s->link("a", "a");
    s->link("", "x");
    settle();
    EXPECT_EQ(prefs->writeCount(), before);

    s->link("f1", "l1");
    s->link("f2", "l2");
    s->link("f3", "l3");
    settle();
    EXPECT_EQ(prefs->writeCount(), before + 1); // one write for three changes
    EXPECT_EQ(stored(FavLinkStore::kLinksKey), R"({"f1":"l1","f2":"l2","f3":"l3"})");
    // Repeating the newest link changes neither value nor order, so nothing is saved.
    s->link("f2", "l2");
    settle();
    EXPECT_EQ(prefs->writeCount(), before + 1);

    s->link("f1", "l9"); // re-linking moves to the newest end
    // repoint() changes the target of every link to l2 in place: f2 keeps its position in front of
    // the re-linked f1.
    s->repoint("l2", "l7");
    s->unlink("f3");
    settle();
    EXPECT_EQ(stored(FavLinkStore::kLinksKey), R"({"f2":"l7","f1":"l9"})");

    // The order survives the reopening, and a new link goes behind the loaded ones. The limit
    // needs this, because it drops from the front.
    reopenPrefs();
    auto second = store();
    EXPECT_EQ(second->linkOf("f1"), QString("l9"));
    second->link("f4", "l4");
    settle();
    EXPECT_EQ(stored(FavLinkStore::kLinksKey), R"({"f2":"l7","f1":"l9","f4":"l4"})");

    for (int i = 0; i < 2001; ++i)
        second->link(QString("c%1").arg(i), "x");
    // 2004 links: the four oldest go.
    EXPECT_EQ(second->linkOf("f2"), std::nullopt);
    // The four dropped are f2, f1, f4 and c0, which leaves 2000 with c1 as the oldest.
    EXPECT_EQ(second->linkOf("c0"), std::nullopt);
    EXPECT_EQ(second->linkOf("c1"), QString("x"));
    settle();
    reopenPrefs();
    auto third = store();
    EXPECT_EQ(third->linkOf("c1"), QString("x"));
    EXPECT_EQ(third->linkOf("f4"), std::nullopt);
}

TEST_F(FavLinkStoreTest, MetaLoadsValidEntriesAndSavesOnlyChanges)
{
    TitleIdentity id;
    id.y = 2001;
    id.c = "Drama";
    const QString token = *IdentityCodec::encode(id);
    // An entry with only a kind is skipped. An unreadable token costs just the token, and the name
    // beside it is kept.
    prefs->setString(FavLinkStore::kMetaKey,
                     R"({"one":["movie"],"bad":["movie","Bad",null,"not a token!"],"ok":["live","News","http://l/x.png",")"
                         + token + R"("]})");
    auto s = store();
    EXPECT_EQ(s->metaOf("one"), std::nullopt);
    const auto bad = s->metaOf("bad");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->name, "Bad");
    EXPECT_EQ(bad->token, std::nullopt);
    EXPECT_EQ(bad->logo, std::nullopt);
    EXPECT_EQ(s->metaOf("ok")->token, token);

    // A ref is completed from its own token.
    const auto ref = s->refOf("ok");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->category, "Drama");
    EXPECT_EQ(ref->year, 2001);

    const int before = prefs->writeCount();
    // The entries are noted in the order they already have, so nothing changes. The reversed order
    // below does count as a change and is saved once.
    s->noteAll({*s->metaOf("bad"), *s->metaOf("ok")});
    settle();
    EXPECT_EQ(prefs->writeCount(), before);
    s->noteAll({*s->metaOf("ok"), *s->metaOf("bad")});
    settle();
    EXPECT_EQ(prefs->writeCount(), before + 1);
    EXPECT_EQ(stored(FavLinkStore::kMetaKey),
              R"({"ok":["live","News","http://l/x.png",")" + token + R"("],"bad":["movie","Bad",null]})");

    // Linking copies the favourite's meta to the local URL.
    s->link("ok", "local");
    EXPECT_EQ(s->metaOf("local")->name, "News");
    EXPECT_EQ(s->metaOf("local")->token, token);

    QList<FavRef> many;
    // Only the newest 800 entries stay. Of the 805 added here, m0 to m4 go, and the older "ok"
    // goes with them.
    for (int i = 0; i < 805; ++i)
        many.append(meta(QString("m%1").arg(i), "N"));
    s->noteAll(many);
    EXPECT_EQ(s->metaOf("m4"), std::nullopt);
    EXPECT_TRUE(s->metaOf("m5"));
    EXPECT_EQ(s->metaOf("ok"), std::nullopt);
}

TEST_F(FavLinkStoreTest, MetaCopiedToALinkedLocalUrlIsSaved)
{
    auto s = store();
    s->noteAll({meta("fav", "Fav")});
    s->link("fav", "local");
    s->noteAll({meta("local", "Local")});
    settle();
    // Noting the unchanged favourite again copies its meta over the local
    // URL's; the key order ends as it was, and the copy must still be saved.
    s->noteAll({meta("fav", "Fav")});
    EXPECT_EQ(s->metaOf("local")->name, "Fav");
    settle();
    reopenPrefs();
    EXPECT_EQ(store()->metaOf("local")->name, "Fav");
}

TEST_F(FavLinkStoreTest, DamagedAndOversizeValues)
{
    {
        // Of 2005 stored links, f0 to f4 are the oldest and are not loaded. The block ends this
        // store's life before other values are planted under the keys.
        orderedjson::Members big;
        for (int i = 0; i < 2005; ++i)
            big.append({QString("f%1").arg(i), QString("l%1").arg(i)});
        prefs->setString(FavLinkStore::kLinksKey, QString::fromUtf8(orderedjson::writeObject(big)));
        auto s = store();
        EXPECT_EQ(s->linkOf("f4"), std::nullopt); // only the newest 2000 load
        EXPECT_EQ(s->linkOf("f5"), QString("l5"));
    }

    // Text that is no JSON and an array in place of an object both load as empty maps. In the list
    // of local marks only the number is skipped.
    prefs->setString(FavLinkStore::kLinksKey, "{not json");
    prefs->setString(FavLinkStore::kIdentKey, "[1,2]");
    prefs->setString(FavLinkStore::kLocalKey, R"(["a",5,"b"])");
    auto s = store();
    EXPECT_EQ(s->linkOf("x"), std::nullopt);
    EXPECT_EQ(s->identOf("x"), std::nullopt);
    EXPECT_TRUE(s->isLocal("a"));
    EXPECT_TRUE(s->isLocal("b"));
    // The damaged text does not block later saves: the next change replaces it, and removing the
    // last link removes the key.
    s->link("f", "l");
    settle();
    EXPECT_EQ(stored(FavLinkStore::kLinksKey), R"({"f":"l"})");
    s->unlink("f");
    settle();
    EXPECT_FALSE(prefs->contains(FavLinkStore::kLinksKey));
}

TEST_F(FavLinkStoreTest, PendingIdentityChangesMergeOnLoad)
{
    // Only "a" and "b" are valid entries. The empty URL and the unknown kind "tv" are skipped on
    // loading.
    prefs->setString(FavLinkStore::kIdentKey,
                     R"({"a":["movie","Stored",null,"Cat","","",1999,1],"b":["movie","Gone",null,"","","",null,0],)"
                     R"("":["movie","x"],"c":["tv","bad"]})");
    auto s = store();
    // Neither change loads the stored map; both wait to be merged into it. The early answer for
    // "a" therefore holds only the noted part, without the stored name.
    s->noteIdent("a", ident("", std::nullopt, "603"));
    s->dropIdent("b");
    EXPECT_EQ(s->identOfIfLoaded("a"), ident("", std::nullopt, "603")); // answered before loading
    EXPECT_EQ(s->identOfIfLoaded("zz"), std::nullopt);
    // identOf() does load the map, and the waiting removal of "b" is applied to what was read.
    EXPECT_EQ(s->identOf("b"), std::nullopt);

    s->flushIdent();
    const auto a = s->identOf("a");
    ASSERT_TRUE(a);
    // The noted identity had an empty name and no year, so the stored ones stay and only the
    // number 603 is new. The saved text has also lost "b" and the two invalid entries.
    EXPECT_EQ(a->name, "Stored");
    EXPECT_EQ(a->tmdb, "603");
    EXPECT_EQ(a->year, 1999);
    EXPECT_EQ(a->flags, 1);
    EXPECT_EQ(stored(FavLinkStore::kIdentKey), R"({"a":["movie","Stored",null,"Cat","","603",1999,1]})");

    reopenPrefs();
    EXPECT_EQ(store()->identOf("b"), std::nullopt);
}

TEST_F(FavLinkStoreTest, IdentitySavesAreDebounced)
{
    {
        // A delay no busy machine reaches: ten changes wait as one save.
        auto s = store(600'000);
        s->identOf("x"); // load first
        const int before = prefs->writeCount();
        for (int i = 0; i < 10; ++i)
            s->noteIdent(u(i), ident("N"));
        settle(); // whatever runs on the next turns has run
        EXPECT_EQ(prefs->writeCount(), before);
        s->flushIdent();
        EXPECT_EQ(prefs->writeCount(), before + 1);
        settle();
        EXPECT_EQ(prefs->writeCount(), before + 1); // the pending write was cancelled
    }
    // With a short delay the save comes by itself, once.
    auto s = store(100);
    // Loading comes first again, so that the notes below work on the loaded map and only their
    // save is counted.
    s->identOf("x");
    const int before = prefs->writeCount();
    for (int i = 20; i < 25; ++i)
        s->noteIdent(u(i), ident("N"));
    EXPECT_TRUE(olvotest::waitUntil([&] { return prefs->writeCount() == before + 1; }, 10000));
    // A save timer armed again by the first would have fired by now.
    passTimerOf(100);
    EXPECT_EQ(prefs->writeCount(), before + 1);
}

TEST_F(FavLinkStoreTest, EvictionSparesFavourites)
{
    auto s = store();
    // The limit is 1500, and the 1501st identity forces one out. u(0) is the oldest but belongs to
    // the keep set, so u(1) goes instead.
    s->setKeepSet([] { return QSet<QString>{u(0), u(2)}; });
    s->identOf("x");
    for (int i = 0; i < 1501; ++i)
        s->noteIdent(u(i), ident("N"));
    EXPECT_TRUE(s->identOf(u(0)));
    EXPECT_EQ(s->identOf(u(1)), std::nullopt);
    EXPECT_TRUE(s->identOf(u(1500)));

    // A failing callback counts as none: the oldest goes.
    s->setKeepSet([]() -> QSet<QString> { throw std::runtime_error("gone"); });
    // The exception must not leave the store. With no keep set to spare it, u(0) is now the oldest
    // and is dropped.
    s->noteIdent(u(2000), ident("N"));
    EXPECT_EQ(s->identOf(u(0)), std::nullopt);
}

TEST_F(FavLinkStoreTest, NoteEnrichMoveAndPrune)
{
    auto s = store();
    QList<Channel> rows;
    QSet<QString> favs;
    for (int i = 0; i < 500; ++i) {
        Channel c;
        c.type = "movie";
        c.name = QString("Film %1").arg(i);
        c.streamUrl = u(i);
        rows.append(c);
        favs.insert(c.streamUrl);
    }
    // One call notes at most 300 new identities, so 200 of the 500 favourites are left out. The
    // second call offers ten rows that are already known and adds nothing.
    EXPECT_EQ(s->noteIdentFrom(rows, favs), 300);
    EXPECT_EQ(s->identOf(u(0))->flags, 2);
    EXPECT_EQ(s->noteIdentFrom(rows.mid(0, 10), favs), 0);

    s->noteIdent("full", ident("F", 2000, "77"));
    s->flushIdent();
    const int before = prefs->writeCount();
    // Nothing is added when number and year are both known, and an unknown URL gets no entry. For
    // u(1) the number is taken although the year 1800 beside it is refused.
    EXPECT_FALSE(s->enrichIdent("full", FavExtras{2001, QString("88")}));
    EXPECT_FALSE(s->enrichIdent("missing", FavExtras{2001, QString("88")}));
    EXPECT_TRUE(s->enrichIdent(u(1), FavExtras{1800, QString("88")}));
    EXPECT_EQ(s->identOf(u(1))->tmdb, "88");
    EXPECT_EQ(s->identOf(u(1))->year, std::nullopt);
    s->flushIdent();
    // The two refused calls left nothing to save, so just one write follows.
    EXPECT_EQ(prefs->writeCount(), before + 1);

    // Moving onto a URL with an identity keeps what is known there.
    s->noteIdent("new", FavIdent{"movie", "Kept", std::nullopt, "", "", "", std::nullopt, 1});
    Channel row;
    row.type = "movie";
    row.name = "Row (2010)";
    row.streamUrl = "new";
    row.groupTitle = "RowCat";
    // The sources are used in turn: the target's own name stays, number and year come from "full"
    // ahead of the row's 2010, and the category, known to neither, comes from the row. The flags 1
    // and 4 are combined, and the old URL loses its identity.
    s->moveIdent("full", "new", row, std::nullopt);
    const auto moved = s->identOf("new");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->name, "Kept");
    EXPECT_EQ(moved->tmdb, "77");
    EXPECT_EQ(moved->year, 2000);
    EXPECT_EQ(moved->category, "RowCat");
    EXPECT_EQ(moved->flags, 1 | 4);
    EXPECT_EQ(s->identOf("full"), std::nullopt);
    // With no identity under the old URL, the new one is built from the row and carries only flag
    // 4.
    s->moveIdent("nothing", "fresh", row, std::nullopt);
    EXPECT_EQ(s->identOf("fresh")->flags, 4);

    // The argument lists what to keep. 300 noted films plus "new" and "fresh" make 302 entries, so
    // 300 are removed.
    EXPECT_EQ(s->pruneIdent({"new", "fresh"}), 300);
    EXPECT_EQ(s->pruneIdent({"new", "fresh"}), 0);
}

TEST_F(FavLinkStoreTest, ClearForeignsAndLocalMarks)
{
    auto s = store();
    s->noteIdent("i", ident("N"));
    s->markLocal("m");
    s->markLocal("m");
    // Scheme, port, login, letter case of the host and file extension differ between these URLs,
    // but host and number 42 agree. A URL counts as foreign when it is linked to the local one,
    // like "fav2", or noted in the meta with the same host and number. The local URL itself and
    // number 43 stay out.
    s->link("https://user:pw@other:443/movie/a/b/42.mkv", "http://other/movie/c/d/42.mkv");
    s->link("fav2", "http://other/movie/c/d/42.mkv");
    s->noteAll({meta("http://OTHER/movie/x/y/42.ts", "Same"), meta("http://other/movie/c/d/42.mkv", "Self"),
                meta("http://other/movie/c/d/43.mkv", "Other")});
    const QSet<QString> expected{"https://user:pw@other:443/movie/a/b/42.mkv", "fav2", "http://OTHER/movie/x/y/42.ts"};
    EXPECT_EQ(s->foreignsOf("http://other/movie/c/d/42.mkv"), expected);
    // Every URL asked for gets an entry in the answer, with an empty set where nothing fits.
    const auto all = s->foreignsOfAll({"http://other/movie/c/d/42.mkv", "http://nowhere/x"});
    EXPECT_EQ(all.value("http://other/movie/c/d/42.mkv"), expected);
    EXPECT_TRUE(all.contains("http://nowhere/x"));
    EXPECT_TRUE(all.value("http://nowhere/x").isEmpty());
    EXPECT_TRUE(s->foreignsOfAll({}).isEmpty());

    settle();
    // clear() removes the keys for links and meta without waiting for the event loop. Identities
    // and local marks are outside its reach and must survive the reopening below.
    s->clear();
    EXPECT_FALSE(prefs->contains(FavLinkStore::kLinksKey));
    EXPECT_FALSE(prefs->contains(FavLinkStore::kMetaKey));
    EXPECT_EQ(s->linkOf("fav2"), std::nullopt);
    EXPECT_TRUE(s->identOf("i"));
    EXPECT_TRUE(s->isLocal("m"));
    s->flushIdent();
    settle();

    reopenPrefs();
    auto again = store();
    EXPECT_TRUE(again->isLocal("m"));
    EXPECT_TRUE(again->identOf("i"));
    EXPECT_EQ(again->linkOf("fav2"), std::nullopt);
    // The marks are limited to 3000. "m" and x0 fall out as the oldest, and unmarking x5 leaves
    // the 2999 counted at the end.
    for (int i = 0; i < 3001; ++i)
        again->markLocal(QString("x%1").arg(i));
    EXPECT_FALSE(again->isLocal("m"));
    again->unmarkLocal("x5");
    EXPECT_FALSE(again->isLocal("x5"));
    settle();
    EXPECT_EQ(QJsonDocument::fromJson(stored(FavLinkStore::kLocalKey).toUtf8()).array().size(), 2999);
}

// A store that goes away (the app quits) writes every map still waiting
// for its save.
TEST_F(FavLinkStoreTest, DestroyingTheStoreWritesPendingSaves)
{
    {
        // With a delay of a minute the identity timer cannot fire during the test, so just the
        // destructor can have written that key.
        auto s = store(60'000);
        s->identOf("x");
        s->link("fav", "local");
        s->noteAll({meta("m", "Name")});
        s->markLocal("mine");
        s->noteIdent(u(1), ident("Ident"));
        // No event-loop turn: every save is still pending.
    }
    for (const QString& key : {FavLinkStore::kLinksKey, FavLinkStore::kMetaKey, FavLinkStore::kLocalKey, FavLinkStore::kIdentKey})
        EXPECT_FALSE(stored(key).isEmpty()) << key.toStdString();
    auto again = store();
    EXPECT_EQ(again->linkOf("fav"), QString("local"));
    EXPECT_TRUE(again->isLocal("mine"));
    ASSERT_TRUE(again->identOf(u(1)).has_value());
}

// Checks that a copied or assigned LinkedMap owns both its values and its order. The original is
// changed and then destroyed before the copy is used, so a copy still pointing into the original's
// storage would fail here.
TEST(LinkedMapTest, ACopyStandsOnItsOwn)
{
    auto original = std::make_unique<LinkedMap<QString>>();
    original->insertNewest("a", "1");
    original->insertNewest("b", "2");
    LinkedMap<QString> copy = *original;
    original->replace("a", "changed");
    original.reset();
    ASSERT_NE(copy.find("a"), nullptr);
    EXPECT_EQ(*copy.find("a"), "1");
    // Inserting a key that already exists replaces its value and moves it to the newest end, so
    // "a" now comes after "b".
    copy.insertNewest("a", "3");
    EXPECT_EQ(copy.keys(), (QStringList{"b", "a"}));
    LinkedMap<QString> assigned;
    assigned = copy;
    copy.remove("b");
    EXPECT_EQ(assigned.keys(), (QStringList{"b", "a"}));
    EXPECT_EQ(*assigned.find("b"), "2");
}
