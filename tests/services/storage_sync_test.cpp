// Continue watching as cloud sync reads and writes it, over a real
// preferences file.
#include "services/cloudsync/cloudsync_sink.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using olvotest::run;
using olvotest::TempDir;

namespace {

const QString kA = QStringLiteral("~pl:aaaaaaaa");
const QString kB = QStringLiteral("~pl:bbbbbbbb");

// Provider URLs: "a.example" belongs to playlist A, "b.example" to B, and
// "b2.example" is another login's server that only B's host rule reaches.
QString url(const QString& host, const QString& id) { return "http://" + host + "/movie/u/p/" + id + ".mp4"; }

Channel film(const QString& id, const QString& host, const QString& name = QString())
{
    Channel c;
    c.id = id;
    c.name = name.isEmpty() ? "Film " + id : name;
    c.streamUrl = url(host, id);
    c.groupTitle = "Drama";
    c.type = "movie";
    return c;
}

RemoteHistoryEntry pulled(const Channel& c, qint64 watchedAt, qint64 pos = 60000, qint64 dur = 7200000)
{
    RemoteHistoryEntry e;
    e.url = c.streamUrl;
    e.id = c.id;
    e.kind = c.type;
    e.name = c.name;
    e.groupTitle = c.groupTitle;
    e.positionMs = pos;
    e.durationMs = dur;
    e.watchedAtMs = watchedAt;
    return e;
}

class CountingSink : public SyncSink {
public:
    QStringList events;
    void onWatch(const Channel& c) override { events << "watch " + c.id; }
    void onPosition(const QString& id, qint64, bool) override { events << "position " + id; }
    void onDuration(const QString& id, qint64) override { events << "duration " + id; }
    void onContinueRemoved(const QList<Channel>&, const QString&) override { events << "removed"; }
    void onContinueRehomed(const Channel& from, const Channel& to, const QString& scope) override
    {
        events << "rehomed " + from.id + "->" + to.id + " [" + scope + "]";
    }
    void onContinueCleared() override { events << "cleared"; }
    void onFavorite(const Channel&, bool) override {}
};

class StorageSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
        storage->setOwnerScopeResolver([](const QString& u, bool byHost) -> std::optional<QString> {
            if (u.contains("//a.example/"))
                return kA;
            if (u.contains("//b.example/") || (byHost && u.contains("//b2.example/")))
                return kB;
            return std::nullopt;
        });
        setActiveSyncSink(&sink);
    }
    void TearDown() override { setActiveSyncSink(nullptr); }

    // Watches `items` in `scope` (oldest first, so the last is at the front).
    void watch(const QString& scope, const QList<Channel>& items, qint64 pos = 1000)
    {
        const QString before = storage->scope();
        storage->setScope(scope);
        for (const Channel& c : items) {
            run(storage->addRecentlyWatched(c));
            run(storage->setVodPosition(c.id, pos));
        }
        storage->setScope(before);
    }
    QStringList idsIn(const QString& scope)
    {
        const QString before = storage->scope();
        storage->setScope(scope);
        QStringList out;
        for (const Channel& c : storage->getContinueWatching())
            out << c.id;
        storage->setScope(before);
        return out;
    }
    std::optional<qint64> position(const QString& id, const QString& scope)
    {
        return prefs->getInt(StorageService::positionKey(id, scope));
    }

    TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    CountingSink sink;
};

} // namespace

TEST_F(StorageSyncTest, SnapshotListsEveryScopeWithItsPositionsAndSkipsRowsWithoutALink)
{
    watch("", {film("l1", "old.example")}, 5);
    watch(kA, {film("a1", "a.example"), film("a2", "a.example")}, 1000);
    run(storage->setVodDuration("a2", 9000)); // the current scope is "" : lands on the legacy key
    storage->setScope(kA);
    run(storage->setVodDuration("a2", 7200000));
    prefs->setString(StorageService::positionKey("a1", kA), "not a number");
    // An identity-only row has no link and is not listed.
    Channel ghost = film("cwx_0123456789ab", "a.example");
    ghost.streamUrl.clear();
    prefs->setStringList("continue_watching" + kB,
                         {QString::fromUtf8(QJsonDocument(ghost.toJson()).toJson(QJsonDocument::Compact))});

    const QStringList told = sink.events;
    const QList<LocalHistory> all = run(storage->historySnapshotForSync());
    EXPECT_EQ(sink.events, told);
    QStringList got;
    for (const LocalHistory& h : all)
        got << QString("%1 %2 %3/%4").arg(h.scope, h.channel.id).arg(h.positionMs).arg(h.durationMs);
    got.sort();
    EXPECT_EQ(got, (QStringList{" l1 5/0", "~pl:aaaaaaaa a1 0/0", "~pl:aaaaaaaa a2 1000/7200000"}));
}

TEST_F(StorageSyncTest, EntriesArePlacedInTheScopeTheyBelongTo)
{
    watch(kB, {film("b1", "b.example")});
    storage->setScope(kA);
    const Channel inA = film("a1", "a.example");
    const Channel inB = film("b9", "b.example");
    const Channel nowhere = film("x1", "c.example");

    // A held row: the scope holding its id and URL, whatever its URL says.
    RemoteHistoryEntry held = pulled(film("b1", "b.example"), 500);
    held.local = true;
    held.scopeKey = kA; // stale hint; the row is in B
    // An identity-only row of a server only B's host knows.
    RemoteHistoryEntry foreign = pulled(film("cwx_00aa11bb22cc", "b2.example"), 400);
    foreign.cwIdentity = CwIdentity::fromChannel(film("cwx_00aa11bb22cc", "b2.example", "Alpha (2010)"));
    ASSERT_TRUE(foreign.cwIdentity);
    // An identity-only row of an unknown server shows in the playlist in use.
    RemoteHistoryEntry lost = pulled(film("cwx_ffeeddccbbaa", "c.example"), 300);
    lost.cwIdentity = CwIdentity::fromChannel(film("cwx_ffeeddccbbaa", "c.example", "Beta (2011)"));

    RemoteHistoryEntry blankId = pulled(film("", "a.example"), 900);
    RemoteHistoryEntry live = pulled(film("l1", "a.example"), 900);
    live.kind = "live";
    RemoteHistoryEntry twin = pulled(inA, 100, 5);
    twin.id = "a1-other";

    QSignalSpy revisions(storage.get(), &StorageService::revisionChanged);
    sink.events.clear();
    const bool changed = run(storage->applyRemoteHistory(
        {pulled(inA, 1000, 42000), pulled(inB, 800), held, foreign, lost, pulled(nowhere, 700), blankId, live,
         twin},
        {}, false));
    EXPECT_TRUE(changed);
    EXPECT_EQ(revisions.size(), 1);
    EXPECT_TRUE(sink.events.isEmpty());
    EXPECT_EQ(idsIn(kA), (QStringList{"a1", "cwx_ffeeddccbbaa"}));
    EXPECT_EQ(idsIn(kB), (QStringList{"b9", "b1", "cwx_00aa11bb22cc"}));
    EXPECT_TRUE(idsIn("").isEmpty());
    EXPECT_EQ(position("a1", kA), 42000);
    EXPECT_FALSE(prefs->contains(StorageService::positionKey("a1-other", kA)));
    EXPECT_EQ(prefs->getInt(StorageService::durationKey("b9", kB)), 7200000);
    // Identity rows are stored without a link, with their identity facts.
    storage->setScope(kB);
    const auto ghost = storage->getContinueEntry("cwx_00aa11bb22cc");
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->identityOnly());
    EXPECT_EQ(ghost->extras.value_or(CwExtras()).y, 2010);

    // The same pull again changes nothing and moves no revision.
    storage->setScope(kA);
    revisions.clear();
    EXPECT_FALSE(run(storage->applyRemoteHistory({pulled(inA, 1000, 42000), pulled(inB, 800)}, {}, false)));
    EXPECT_TRUE(revisions.isEmpty());
}

TEST_F(StorageSyncTest, AReplaceSettlesOnlyTheScopesItTouchesAndKeepsWhatIsHeldLocally)
{
    watch(kA, {film("a1", "a.example"), film("a2", "a.example"), film("a3", "a.example")});
    watch(kB, {film("b1", "b.example"), film("b2", "b.example")});
    storage->setScope(kA);
    const QString keepUrl = film("a2", "a.example").streamUrl;
    const auto keepLocal = [keepUrl](const QString& u) { return u == keepUrl; };

    // The group holds a newer a3 and a pulled a4 for A; nothing for B.
    RemoteHistoryEntry a2 = pulled(film("a2", "a.example"), 900, 99999); // kept: the local row wins
    const bool changed = run(storage->applyRemoteHistory(
        {pulled(film("a3", "a.example"), 1000, 3000), a2, pulled(film("a4", "a.example"), 800, 4000)}, keepLocal,
        true));
    EXPECT_TRUE(changed);
    EXPECT_EQ(idsIn(kA), (QStringList{"a3", "a2", "a4"}));
    EXPECT_EQ(position("a2", kA), 1000);
    EXPECT_EQ(position("a3", kA), 3000);
    EXPECT_FALSE(position("a1", kA)) << "a removed row takes its position along";
    // The other playlist's rows and positions are untouched.
    EXPECT_EQ(idsIn(kB), (QStringList{"b2", "b1"}));
    EXPECT_EQ(position("b1", kB), 1000);

    // A replace without entries still settles the playlist in use (and only it).
    storage->setScope(kB);
    EXPECT_TRUE(run(storage->applyRemoteHistory({}, {}, true)));
    EXPECT_TRUE(idsIn(kB).isEmpty());
    EXPECT_EQ(idsIn(kA), (QStringList{"a3", "a2", "a4"}));
    EXPECT_FALSE(run(storage->applyRemoteHistory({}, {}, true)));

    // Without replace nothing is removed, and a URL kept locally is not brought back.
    storage->setScope(kA);
    const QString queued = film("a5", "a.example").streamUrl;
    EXPECT_TRUE(run(storage->applyRemoteHistory(
        {pulled(film("a5", "a.example"), 2000), pulled(film("a6", "a.example"), 1500)},
        [queued](const QString& u) { return u == queued; }, false)));
    EXPECT_EQ(idsIn(kA), (QStringList{"a6", "a3", "a2", "a4"}));
}

TEST_F(StorageSyncTest, RehomeMovesTheRowItsPositionAndFoldsIdentityRowsOfTheSameTitle)
{
    storage->setScope(kA);
    const Channel old = film("old1", "a.example", "Alpha (2010)");
    const Channel other = film("z1", "a.example", "Zeta");
    watch(kA, {other, old}, 7000);
    // An identity-only row of the same title, with its own position.
    Channel ghost = film("cwx_aaaaaaaaaaaa", "gone.example", "Alpha (2010)");
    ghost.streamUrl.clear();
    QStringList rows = prefs->getStringList("continue_watching" + kA).value();
    rows.append(QString::fromUtf8(QJsonDocument(ghost.toJson()).toJson(QJsonDocument::Compact)));
    prefs->setStringList("continue_watching" + kA, rows);
    prefs->setInt(StorageService::durationKey(ghost.id, kA), 6000000);
    ASSERT_EQ(idsIn(kA), (QStringList{"old1", "z1", "cwx_aaaaaaaaaaaa"}));

    const Channel found = film("new1", "a.example", "Alpha (2010)");
    sink.events.clear();
    const auto entry = storage->getContinueEntry("old1");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(run(storage->rehomeContinue(*entry, found)));
    EXPECT_EQ(idsIn(kA), (QStringList{"new1", "z1"}));
    EXPECT_EQ(position("new1", kA), 7000);
    EXPECT_EQ(prefs->getInt(StorageService::durationKey("new1", kA)), 6000000);
    EXPECT_FALSE(position("old1", kA));
    EXPECT_FALSE(prefs->contains(StorageService::durationKey(ghost.id, kA)));
    // Each row it replaced is re-homed, then the new id is watched with its
    // duration and a forced position, in that order.
    EXPECT_EQ(sink.events, (QStringList{"rehomed old1->new1 [~pl:aaaaaaaa]", "rehomed cwx_aaaaaaaaaaaa->new1 [~pl:aaaaaaaa]",
                                        "watch new1", "duration new1", "position new1"}));

    EXPECT_FALSE(run(storage->rehomeContinue(*entry, found))) << "no row has the old id any more";
}

TEST_F(StorageSyncTest, OwnerScopeKeyIsEmptyWhenNoPlaylistOwnsTheUrl)
{
    EXPECT_EQ(storage->ownerScopeKeyOf(url("a.example", "1")), kA);
    EXPECT_EQ(storage->ownerScopeKeyOf("  " + url("b.example", "1") + " "), kB);
    EXPECT_EQ(storage->ownerScopeKeyOf(url("b2.example", "1")), "");
    storage->setOwnerScopeResolver([](const QString&, bool) -> std::optional<QString> { throw std::runtime_error("x"); });
    EXPECT_EQ(storage->ownerScopeKeyOf(url("a.example", "1")), "");
    // Without a resolver every URL belongs to the scope in use.
    storage->setOwnerScopeResolver({});
    storage->setScope(kB);
    EXPECT_EQ(storage->ownerScopeKeyOf(url("c.example", "1")), kB);
}
