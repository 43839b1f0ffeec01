/*
 * Exercises SyncQueue and Backoff on their own, with no engine, clock or network. Small builders
 * turn a short id into a stream URL and wrap it in an upsert, so that tests can name operations by
 * id and find them again by URL. The queue tests follow an operation from put, through a snapshot
 * and its acknowledgement, to the stored text and back. The Backoff test supplies the random draw
 * itself, which makes the bounds of each wait checkable.
 */
#include "services/cloudsync/cloudsync_backoff.h"
#include "services/cloudsync/cloudsync_queue.h"
#include "services/cloudsync/identity_codec.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimeZone>

namespace {

using T = SyncOp::Type;

QString url(const QString& id) { return QStringLiteral("http://h.example/movie/u/p/%1.mkv").arg(id); }

SyncOp fu(const QString& id)
{
    SyncFavorite f;
    f.streamUrl = url(id);
    f.kind = QStringLiteral("movie");
    f.name = id;
    f.addedAt = QDateTime::fromMSecsSinceEpoch(1000, QTimeZone::utc());
    return SyncOp::favUpsert(f);
}

SyncOp hu(const QString& id, qint64 pos = 1000)
{
    SyncHistory h;
    h.streamUrl = url(id);
    h.kind = QStringLiteral("movie");
    h.name = id;
    h.positionMs = pos;
    h.watchedAt = QDateTime::fromMSecsSinceEpoch(2000, QTimeZone::utc());
    return SyncOp::histUpsert(h);
}

// Goes through the real codec, so expected tokens have the form that decode accepts; different ids
// give tokens that the tests can tell apart.
QString token(int id)
{
    TitleIdentity t;
    t.i = QString::number(id);
    return *IdentityCodec::encode(t);
}

QList<T> typesOf(const QList<SyncOp>& ops)
{
    QList<T> out;
    for (const SyncOp& op : ops)
        out.append(op.type);
    return out;
}

TEST(SyncQueue, NewerChangeReplacesTheOlderOfItsFamilyAndMovesLast)
{
    SyncQueue q;
    q.put(fu("1"));
    q.put(hu("1"));
    q.put(fu("2"));
    // The delete replaces only the favourite upsert of the same URL. The history upsert for
    // url("1") is another family and stays, so the order becomes history 1, favourite 2, delete 1.
    q.put(SyncOp::favDelete(url("1")));
    const QList<SyncOp> ops = q.ops();
    ASSERT_EQ(ops.size(), 3);
    EXPECT_EQ(typesOf(ops), (QList<T>{T::histUpsert, T::favUpsert, T::favDelete}));
    EXPECT_EQ(ops.last().streamUrl, url("1"));
    EXPECT_TRUE(q.hasPendingFor(url("1")));
    EXPECT_FALSE(q.hasPendingFor(url("3")));
    EXPECT_EQ(q.pendingDeleteUrls(), QStringList{url("1")});
    // History upserts are not listed here: url("1") still has one pending, yet only the favourite
    // upsert appears.
    EXPECT_EQ(q.pendingUpsertUrls(), QStringList{url("2")});
}

TEST(SyncQueue, OverflowShedsHistoryThenFavouriteUpsertsButNeverDeletes)
{
    SyncQueue q;
    q.put(fu("f0"));
    q.put(hu("h0"));
    // One favourite, one history upsert and 498 deletes fill the queue to exactly 500, so the next
    // put is the first to overflow.
    for (int i = 0; i < 498; ++i)
        q.put(SyncOp::histDelete(url(QString::number(i))));
    ASSERT_EQ(q.size(), 500);
    q.put(fu("new"));
    EXPECT_EQ(q.size(), 500);
    EXPECT_FALSE(q.hasPendingFor(url("h0")));
    EXPECT_TRUE(q.hasPendingFor(url("f0")));
    // No history upsert is left to shed, so the oldest favourite upsert, f0, goes and the newcomer
    // stays.
    q.put(fu("newer"));
    EXPECT_FALSE(q.hasPendingFor(url("f0")));
    EXPECT_TRUE(q.hasPendingFor(url("newer")));

    SyncQueue deletes;
    for (int i = 0; i < 501; ++i)
        deletes.put(SyncOp::favDelete(url(QString::number(i))));
    // With nothing but deletes there is nothing that may be shed, so the queue grows past 500.
    EXPECT_EQ(deletes.size(), 501);
}

TEST(SyncQueue, SnapshotsHoldAtMostAHundredOfEachKindOldestFirst)
{
    SyncQueue q;
    for (int i = 0; i < 150; ++i)
        q.put(fu(QString::number(i)));
    for (int i = 0; i < 10; ++i)
        q.put(SyncOp::histDelete(url(QStringLiteral("d%1").arg(i))));
    const QList<SyncOp> snap = q.takeSnapshotOps();
    // 100 of the 150 upserts plus all 10 deletes. The cap applies to each type separately, so the
    // upserts left over do not keep the deletes out.
    ASSERT_EQ(snap.size(), 110);
    EXPECT_EQ(snap[99].fav.streamUrl, url("99"));
    EXPECT_EQ(snap[100].type, T::histDelete);
    // Taking a snapshot removes nothing; operations leave only when they are acknowledged.
    EXPECT_EQ(q.size(), 160);
    // The argument bounds the whole snapshot: two types are pending, yet one operation comes back.
    const QList<SyncOp> one = q.takeSnapshotOps(1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].fav.streamUrl, url("0"));
}

TEST(SyncQueue, AckKeepsOperationsReplacedAfterTheSnapshot)
{
    SyncQueue q;
    q.put(hu("a", 1000));
    q.put(hu("b", 1000));
    q.put(SyncOp::favDelete(url("c"), {url("c2"), url("c3")}));
    const QList<SyncOp> snap = q.takeSnapshotOps();
    q.put(hu("a", 5000)); // watched on while the push was out
    // Matching by URL alone would drop the newer position. The replaced "a" survives, while "b"
    // and "c" are unchanged since the snapshot and go.
    q.ack(snap);
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q.ops()[0].hist.positionMs, 5000);

    const PushBatch b = SyncQueue::batchFor(snap);
    // A delete's aliases are flattened into the same list, straight after its main URL.
    EXPECT_EQ(b.favoritesDelete, (QStringList{url("c"), url("c2"), url("c3")}));
    EXPECT_EQ(b.historyUpsert.size(), 2);

    // A clear does not reuse sequence numbers: an old snapshot never
    // acknowledges a new operation of the same key.
    q.clear();
    q.put(hu("b", 9));
    q.ack(snap);
    EXPECT_EQ(q.size(), 1);
}

TEST(SyncQueue, PersistedTextRoundTripsAndLoadsLeniently)
{
    SyncQueue q;
    SyncOp withToken = fu("1");
    withToken.fav.logoUrl = QStringLiteral("http://img.example/1.png");
    withToken.fav.token = token(1);
    q.put(withToken);
    q.put(SyncOp::favDelete(url("2")));
    q.put(SyncOp::favDelete(url("3"), {url("3b")}));
    q.put(hu("4", 4321));
    q.put(SyncOp::histDelete(url("5")));
    const QByteArray text = q.encode();
    EXPECT_TRUE(text.startsWith(R"({"v":1,"ops":[{"t":"fu","stream_url":)")) << text.constData();
    EXPECT_TRUE(text.contains(R"("idn":")"));
    // The token is stored under its own key, not as a fragment on the logo URL.
    EXPECT_FALSE(text.contains("#olv1="));
    EXPECT_TRUE(text.contains(QByteArray(R"({"t":"fd","stream_url":")") + url("2").toUtf8() + "\"}"));

    const SyncQueue back = SyncQueue::decode(QString::fromUtf8(text));
    ASSERT_EQ(back.size(), 5);
    // Encoding the decoded queue must give identical bytes, which also covers the order of the
    // operations.
    EXPECT_EQ(back.encode(), text);
    EXPECT_EQ(back.ops()[0].fav.token, withToken.fav.token);
    EXPECT_EQ(back.ops()[2].aliases, QStringList{url("3b")});

    const QString carried = QStringLiteral("http://img.example/9.png#olv1=") + token(9);
    // Of seven entries four load. The unknown type, the bare number and the URL of 9 + 2040 = 2049
    // characters are dropped one by one, without losing their neighbours.
    const QJsonArray ops{
        QJsonObject{{"t", "fu"}, {"stream_url", url("a")}},
        QJsonObject{{"t", "xx"}, {"stream_url", url("b")}},
        QJsonObject{{"t", "fu"}, {"stream_url", QStringLiteral("http://h/") + QString(2040, 'x')}},
        QJsonObject{{"t", "hu"}, {"stream_url", QStringLiteral("http://h.example/series/u/p/7.mkv")}, {"kind", "movies"},
                    {"position_ms", -5}},
        QJsonObject{{"t", "fu"}, {"stream_url", url("c")}, {"logo_url", carried}},
        QJsonObject{{"t", "fu"}, {"stream_url", url("d")}, {"logo_url", carried}, {"idn", token(4)}},
        QJsonValue(3),
    };
    const SyncQueue loaded = SyncQueue::decode(QString::fromUtf8(QJsonDocument(QJsonObject{{"v", 7}, {"ops", ops}}).toJson()));
    const QList<SyncOp> l = loaded.ops();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0].fav.name, QStringLiteral("Favorite"));
    EXPECT_EQ(l[0].fav.addedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(l[1].hist.name, QStringLiteral("?"));
    // The kind comes from the URL path here, not from the stored "movies"; the negative position
    // becomes 0.
    EXPECT_EQ(l[1].hist.kind, QStringLiteral("series"));
    EXPECT_EQ(l[1].hist.positionMs, 0);
    EXPECT_EQ(l[1].hist.watchedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(l[2].fav.logoUrl, QStringLiteral("http://img.example/9.png"));
    // A token carried in the logo URL's fragment is split off. Where "idn" is present as well, as
    // in the next entry, "idn" wins.
    EXPECT_EQ(l[2].fav.token, token(9));
    EXPECT_EQ(l[3].fav.token, token(4));

    for (const char* broken : {"", "{", "[]", R"({"ops":"x"})"})
        EXPECT_TRUE(SyncQueue::decode(QString::fromLatin1(broken)).isEmpty()) << broken;
}

TEST(Backoff, WaitsGrowToTheCapWithJitterAndHonourTheFloor)
{
    // A fixed seed keeps the draws the same on every run.
    QRandomGenerator rng(48);
    Backoff b([&] { return rng.generateDouble(); });
    using namespace std::chrono;
    // Each pair is the nominal wait plus or minus 20 %: 30 s gives 24000 to 36000 ms, then the
    // wait doubles up to 480 s. The next doubling is capped at 600 s, hence 480000 to 720000
    // below.
    const std::pair<int, int> bounds[] = {{24000, 36000}, {48000, 72000}, {96000, 144000}, {192000, 288000}, {384000, 576000}};
    for (int round = 0; round < 50; ++round) {
        b.reset();
        for (const auto& [lo, hi] : bounds) {
            const auto w = b.next();
            EXPECT_GE(w.count(), lo);
            EXPECT_LE(w.count(), hi);
        }
        for (int i = 0; i < 30; ++i) {
            const auto w = b.next();
            EXPECT_GE(w.count(), 480000);
            EXPECT_LE(w.count(), 720000);
        }
    }
    // The extremes of the draw.
    Backoff low([] { return 0.0; });
    EXPECT_EQ(low.next().count(), 24000);
    // The second wait at the lowest draw would be 48000 ms; the floor of 60 s raises it.
    EXPECT_EQ(low.next(seconds(60)), milliseconds(60000));
    Backoff high([] { return 0.9999999; });
    // The exact product is just under 36000, so the wait is rounded and not cut off.
    EXPECT_EQ(high.next().count(), 36000);
}

} // namespace
