// The favourites merge rules of a pull.
#include "services/cloudsync/cloudsync_apply.h"
#include "services/cloudsync/sync_key.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// "a" → a provider URL of stream a for user "me"; "a@x" the same stream
// spelt with user "x" (the same signature).
QString u(const QString& name)
{
    // "a@x" gives the id "a" and the user "x". A name without "@" is all id and gets the user
    // "me".
    const QString id = name.section('@', 0, 0);
    const QString user = name.contains('@') ? name.section('@', 1) : QStringLiteral("me");
    return "http://panel.example/movie/" + user + "/pw/" + id + ".mp4";
}

// A name that starts with "!" is passed on as it stands without the mark, which lets a table hold
// text that is no provider URL.
QStringList urls(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << (n.startsWith("!") ? n.mid(1) : u(n));
    return out;
}

// Keeps order and duplicates, because the merges are tested on both.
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

// Deletes are put into the queue before upserts.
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

// An incremental pull may add favourites at the end or fold a spelling into one held locally, but
// it never removes or reorders. In the second row the pull is c, a, d, c: "a" is already held and
// the second "c" is a repeat, so only c and d are appended to a and b.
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
        // The index is built only when the pull holds a URL that is not held locally. The first
        // row therefore passes no index, and the merge must manage without one.
        if (!serverOnlyUrls(pull, QSet<QString>(local.begin(), local.end())).isEmpty())
            index = indexOf(local);
        const FavoritesMerge m = mergeIncrementalFavorites(local, queueOf(c.deletes, {}), pull, index);
        EXPECT_EQ(m.favorites, urls(c.expected));
        // An incremental merge leaves nothing to upload.
        EXPECT_TRUE(m.seed.isEmpty());
        if (!c.spellingOf.isEmpty()) {
            const QStringList want = urls(c.spellings);
            // The folded spelling is recorded under the local URL, and the local favourite keeps
            // its own URL.
            EXPECT_EQ(m.spellings.value(u(c.spellingOf)), QSet<QString>(want.begin(), want.end()));
        } else {
            EXPECT_TRUE(m.spellings.isEmpty());
        }
    }
}

// A full pull starts from the group's list, applies the queued deletes and upserts, and then adds
// local entries that may stay. A local favourite that is neither pulled nor queued is dropped,
// unless it can never be synced or keepLocal is set.
TEST(FavouritesMerge, FullTakesTheGroupsListWithQueuedChangesAndWhatOnlyThisDeviceHolds)
{
    const QString odd = QStringLiteral("!udp://not a stream");
    struct Case {
        const char* name;
        QStringList local, deletes, upserts, pull;
        bool keepLocal;
        QStringList expected, seed;
    };
    // In the keep-local row the device holds a and b, with a delete of b queued, and pulls c. The
    // result is c followed by a, and only a is to be uploaded, because the queued delete still
    // removes b. In the never-syncable row the pulled c comes first, then the queued n, then the
    // odd entry, while a is dropped.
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
    // The table does not look at recorded spellings, so this checks that a full merge records them
    // as an incremental one does.
    const FavoritesMerge folded = mergeFullFavorites({u("a")}, SyncQueue(), pulled({"a@x"}), indexOf({u("a")}), false);
    EXPECT_EQ(folded.spellings.value(u("a")), QSet<QString>{u("a@x")});
}

TEST(FavouritesMerge, TheSignatureIndexGivesTheLoopATurnAndKeepsTheFirstTwin)
{
    QStringList local;
    for (int i = 0; i < 1000; ++i)
        local << u(QString::number(i));
    // The same stream as "5" under another user, so both have one signature. It comes last, and
    // the index must keep the earlier URL.
    local << u("5@other");
    const SignatureIndex index = indexOf(local);
    // There are 1001 URLs but 1000 signatures, because the twins share one.
    EXPECT_EQ(index.size(), 1000);
    EXPECT_EQ(index.value(SyncKey::signature(u("5@other"))), u("5"));
    // "1" is held locally and falls out; the other two come back in the order of the pull.
    EXPECT_EQ(serverOnlyUrls(pulled({"1", "x", "y"}), QSet<QString>(local.begin(), local.end())), urls({"x", "y"}));
}

namespace {

// A pulled history row: stream id, watched ms, position and duration.
SyncHistory row(const QString& id, qint64 watchedAt, qint64 pos = 60'000, qint64 dur = 7'200'000)
{
    SyncHistory h;
    h.streamUrl = u(id);
    h.kind = "movie";
    // The id doubles as the name, so a selection can be compared as a short list of ids.
    h.name = id;
    h.positionMs = pos;
    h.durationMs = dur;
    h.watchedAt = QDateTime::fromMSecsSinceEpoch(watchedAt, Qt::UTC);
    return h;
}

QStringList names(const QList<SyncHistory>& rows)
{
    QStringList out;
    for (const SyncHistory& h : rows)
        out << h.name;
    return out;
}

} // namespace

TEST(HistorySelection, LocalChangesFinishedTitlesAndTheCutoffDecideWhatComesIn)
{
    SyncQueue queue;
    queue.put(SyncOp::favDelete(u("fav")));       // any queued operation blocks an incremental row
    queue.put(SyncOp::histUpsert(row("hu", 1)));  // so does a history upsert, but not in a full pull
    queue.put(SyncOp::histDelete(u("hd")));       // a history delete blocks both
    // Stamps of local changes. The row pulled at 500 is no newer than its stamp and stays out of
    // an incremental pull, while the one at 501 gets in.
    const QHash<QString, qint64> stamps{{u("same"), 500}, {u("newer"), 500}};
    // "done" stops 15 seconds before the end of a two-hour title and is treated as finished, so no
    // selection below contains it. "minute" stands at its very end but lasts only one minute, and
    // it is kept.
    const QList<SyncHistory> pulled = {
        row("fav", 900),          row("hu", 900),        row("hd", 900),
        row("same", 500),         row("newer", 501),     row("done", 800, 7'200'000 - 15'000),
        row("minute", 700, 60'000, 60'000), row("old", 100), row("cut", 200),
    };
    // The cutoff itself is excluded: with 200, the row watched at 200 is left out like the one at
    // 100. The rest comes back newest first.
    EXPECT_EQ(names(selectHistoryIncremental(pulled, queue, stamps, 200, {})),
              (QStringList{"minute", "newer"}));
    // A full selection takes no stamps, so "same" is let in. "fav" and "hu" come in too, and only
    // the queued history delete still blocks its row. Those two have equal times and keep their
    // order from the pull.
    EXPECT_EQ(names(selectHistoryFull(pulled, queue, 200, {})),
              (QStringList{"fav", "hu", "minute", "newer", "same"}));
    EXPECT_EQ(names(selectHistoryFull(pulled, queue, std::nullopt, {})),
              (QStringList{"fav", "hu", "minute", "newer", "same", "cut", "old"}));
}

// The limit counts for each bucket by itself, so many recent titles of one bucket cannot push out
// the older ones of another.
TEST(HistorySelection, AtMostThirtyPerBucketTheNewestOfEach)
{
    QList<SyncHistory> rows;
    for (int i = 0; i < 31; ++i)
        rows << row(QString("a%1").arg(i), 10'000 - i);
    for (int i = 0; i < 30; ++i)
        rows << row(QString("b%1").arg(i), 5'000 - i);
    // A bucket function that throws must not end the selection. Its row goes into the bucket with
    // the empty name, so b3 does not count against the 30 of "b".
    const HistoryBucketFn byName = [](const SyncHistory& h) {
        if (h.name == "b3")
            throw std::runtime_error("no scope");
        return h.name.left(1);
    };
    const QList<SyncHistory> all = selectHistoryFull(rows, SyncQueue(), std::nullopt, byName);
    EXPECT_EQ(all.size(), 60) << "30 of a, 29 of b and b3 in the bucket \"\"";
    // The times run downwards from a0, which makes a30 the oldest of 31 and the one to fall out.
    EXPECT_FALSE(names(all).contains("a30"));
    // Without a function all rows share one bucket. The 30 newest are then all from "a", and no
    // "b" is left.
    const QList<SyncHistory> plain = selectHistoryFull(rows, SyncQueue(), std::nullopt, {});
    EXPECT_EQ(plain.size(), 30);
    EXPECT_EQ(plain.first().name, "a0");
}
