// The favourites merge rules of a pull.
#include "services/cloudsync/cloudsync_apply.h"
#include "services/cloudsync/sync_key.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// "a" → a provider URL of stream a for user "me"; "a@x" the same stream
// spelt with user "x" (the same signature).
QString u(const QString& name)
{
    const QString id = name.section('@', 0, 0);
    const QString user = name.contains('@') ? name.section('@', 1) : QStringLiteral("me");
    return "http://panel.example/movie/" + user + "/pw/" + id + ".mp4";
}

QStringList urls(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << (n.startsWith("!") ? n.mid(1) : u(n));
    return out;
}

QList<SyncFavorite> pulled(const QStringList& names)
{
    QList<SyncFavorite> out;
    for (const QString& url : urls(names)) {
        SyncFavorite f;
        f.streamUrl = url;
        f.kind = "movie";
        f.name = "x";
        out << f;
    }
    return out;
}

SyncQueue queueOf(const QStringList& deletes, const QStringList& upserts)
{
    SyncQueue q;
    for (const QString& url : urls(deletes))
        q.put(SyncOp::favDelete(url));
    for (const SyncFavorite& f : pulled(upserts))
        q.put(SyncOp::favUpsert(f));
    return q;
}

SignatureIndex indexOf(const QStringList& local) { return olvotest::run(localSignatureIndex(local)); }

} // namespace

TEST(FavouritesMerge, IncrementalOnlyAddsAndFoldsSpellings)
{
    struct Case {
        const char* name;
        QStringList local, deletes, pull, expected;
        QString spellingOf; // local name whose recorded spellings are checked
        QStringList spellings;
    };
    const Case cases[] = {
        {"nothing pulled", {"a"}, {}, {}, {"a"}, {}, {}},
        {"new ones follow in pulled order, never removes", {"a", "b"}, {}, {"c", "a", "d", "c"}, {"a", "b", "c", "d"}, {}, {}},
        {"a queued delete is not added back", {"a"}, {"b"}, {"b", "c"}, {"a", "c"}, {}, {}},
        {"another spelling of a local favourite folds", {"a"}, {}, {"a@x", "b"}, {"a", "b"}, "a", {"a@x"}},
        {"two local twins: the first takes the spelling", {"a", "a@y"}, {}, {"a@x"}, {"a", "a@y"}, "a", {"a@x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList local = urls(c.local);
        const QList<SyncFavorite> pull = pulled(c.pull);
        std::optional<SignatureIndex> index;
        if (!serverOnlyUrls(pull, QSet<QString>(local.begin(), local.end())).isEmpty())
            index = indexOf(local);
        const FavoritesMerge m = mergeIncrementalFavorites(local, queueOf(c.deletes, {}), pull, index);
        EXPECT_EQ(m.favorites, urls(c.expected));
        EXPECT_TRUE(m.seed.isEmpty());
        if (!c.spellingOf.isEmpty()) {
            const QStringList want = urls(c.spellings);
            EXPECT_EQ(m.spellings.value(u(c.spellingOf)), QSet<QString>(want.begin(), want.end()));
        } else {
            EXPECT_TRUE(m.spellings.isEmpty());
        }
    }
}

TEST(FavouritesMerge, FullTakesTheGroupsListWithQueuedChangesAndWhatOnlyThisDeviceHolds)
{
    const QString odd = QStringLiteral("!udp://not a stream");
    struct Case {
        const char* name;
        QStringList local, deletes, upserts, pull;
        bool keepLocal;
        QStringList expected, seed;
    };
    const Case cases[] = {
        {"the group's list in its order", {"a", "b"}, {}, {}, {"c", "b"}, false, {"c", "b"}, {}},
        {"a queued delete wins", {"a"}, {"b"}, {}, {"b", "a"}, false, {"a"}, {}},
        {"a spelling of a deleted twin goes too", {"a"}, {"a"}, {}, {"a@x", "c"}, false, {"c"}, {}},
        {"a queued upsert survives, placed last", {"a", "n"}, {}, {"n"}, {"c", "a"}, false, {"c", "a", "n"}, {}},
        {"a never-syncable local one stays", {odd, "a"}, {}, {"n"}, {"c"}, false, {"c", "n", odd}, {}},
        {"keep-local keeps and seeds the local extras", {"a", "b"}, {"b"}, {}, {"c"}, true, {"c", "a"}, {"a"}},
        {"a pulled spelling shows under the local one", {"a"}, {}, {}, {"a@x", "a"}, false, {"a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList local = urls(c.local);
        const FavoritesMerge m =
            mergeFullFavorites(local, queueOf(c.deletes, c.upserts), pulled(c.pull), indexOf(local), c.keepLocal);
        EXPECT_EQ(m.favorites, urls(c.expected));
        EXPECT_EQ(m.seed, urls(c.seed));
    }
    const FavoritesMerge folded = mergeFullFavorites({u("a")}, SyncQueue(), pulled({"a@x"}), indexOf({u("a")}), false);
    EXPECT_EQ(folded.spellings.value(u("a")), QSet<QString>{u("a@x")});
}

TEST(FavouritesMerge, TheSignatureIndexGivesTheLoopATurnAndKeepsTheFirstTwin)
{
    QStringList local;
    for (int i = 0; i < 1000; ++i)
        local << u(QString::number(i));
    local << u("5@other");
    const SignatureIndex index = indexOf(local);
    EXPECT_EQ(index.size(), 1000);
    EXPECT_EQ(index.value(SyncKey::signature(u("5@other"))), u("5"));
    EXPECT_EQ(serverOnlyUrls(pulled({"1", "x", "y"}), QSet<QString>(local.begin(), local.end())), urls({"x", "y"}));
}
