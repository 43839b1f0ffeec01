/*
 * Checks how CloudSyncStore maps typed values onto Prefs keys, and how CwWireMap bounds, orders
 * and encodes its lists of URLs. The store tests work from both ends: they write through a setter
 * and look at the raw key, or plant damaged raw text and read it through the getter. Damaged input
 * must read as a default or as no value. The CwWireMap tests need no Prefs, since that map lives
 * in memory and becomes text through encode() and decode().
 */
#include "services/cloudsync/cloudsync_store.h"
#include "services/cw/cw_wire_store.h"
#include "services/install_guard.h"
#include "services/prefs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

namespace {

class CloudSyncStoreTest : public ::testing::Test {
protected:
    // The order of these three members matters: prefs takes its path from dir, and store is built
    // on prefs. Destruction runs in reverse, so the directory goes last.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CloudSyncStore store{prefs};
};

TEST_F(CloudSyncStoreTest, EmptyOrDefaultValuesRemoveTheirKeysAndDamagedOnesReadAsDefaults)
{
    store.setGroupId(QStringLiteral("g1"));
    EXPECT_EQ(store.groupId(), QStringLiteral("g1"));
    store.setGroupId(QString());
    EXPECT_FALSE(prefs.contains(CloudSyncStore::kGroupId));
    EXPECT_EQ(store.groupId(), std::nullopt);

    // Unlike the group id, an empty rejected gid keeps its key in the file, although it still
    // reads back as no value.
    store.setRejectedGid(QString());
    EXPECT_TRUE(prefs.contains(CloudSyncStore::kRejectedGid));
    EXPECT_EQ(store.rejectedGid(), std::nullopt);

    // A zero offset is stored rather than removed. The text "12" planted under the key is not
    // converted to a number, so the getter falls back to 0.
    store.setClockOffsetMs(0);
    EXPECT_TRUE(prefs.contains(CloudSyncStore::kClockOffset));
    prefs.setString(CloudSyncStore::kClockOffset, QStringLiteral("12"));
    EXPECT_EQ(store.clockOffsetMs(), 0);

    store.setHistCutoffMs(0);
    EXPECT_FALSE(prefs.contains(CloudSyncStore::kHistCutoff));
    prefs.setInt(CloudSyncStore::kHistCutoff, -3);
    EXPECT_EQ(store.histCutoffMs(), std::nullopt);

    store.setSeedPending(true);
    EXPECT_TRUE(store.seedPending());
    store.setSeedPending(false);
    EXPECT_FALSE(prefs.contains(CloudSyncStore::kSeedPending));

    // 06:07:08.009 at two hours east of UTC is stored as 04:07:08.009Z. The comparison with t
    // still holds because QDateTime compares instants, not zones.
    const QDateTime t(QDate(2026, 4, 5), QTime(6, 7, 8, 9), QTimeZone(7200));
    store.setSince(t);
    EXPECT_EQ(prefs.getString(CloudSyncStore::kSince), QStringLiteral("2026-04-05T04:07:08.009Z"));
    EXPECT_EQ(store.since(), t);
    prefs.setString(CloudSyncStore::kSince, QStringLiteral("yesterday"));
    EXPECT_EQ(store.since(), std::nullopt);

    // An element that is no number is dropped alone; the rest of the list survives.
    prefs.setStringList(CloudSyncStore::kPairStarts, {QStringLiteral("1700000000000"), QStringLiteral("soon")});
    EXPECT_EQ(store.pairStarts(), QList<qint64>{1700000000000});
    store.setPairStarts({});
    EXPECT_FALSE(prefs.contains(CloudSyncStore::kPairStarts));
}

TEST_F(CloudSyncStoreTest, HistoryTimesKeepTheSixtyNewestAndReadLeniently)
{
    // The times run from 1000 to 1060, so u0 is the oldest of the 61 entries and the one that has
    // to go.
    QHash<QString, qint64> map;
    for (int i = 0; i < 61; ++i)
        map.insert(QStringLiteral("u%1").arg(i), 1000 + i);
    store.setHistTs(map);
    const QHash<QString, qint64> back = store.histTs();
    EXPECT_EQ(back.size(), 60);
    EXPECT_FALSE(back.contains(QStringLiteral("u0")));
    store.setHistTs({});
    EXPECT_FALSE(prefs.contains(CloudSyncStore::kHistTs));

    // A fractional time is cut, not rounded: 1712.9 gives 1712. The entry with a text value is
    // skipped, while text that is not JSON empties the whole map.
    prefs.setString(CloudSyncStore::kHistTs, QStringLiteral(R"({"a":1712.9,"b":"x"})"));
    EXPECT_EQ(store.histTs(), (QHash<QString, qint64>{{QStringLiteral("a"), 1712}}));
    prefs.setString(CloudSyncStore::kHistTs, QStringLiteral("{broken"));
    EXPECT_TRUE(store.histTs().isEmpty());
}

TEST_F(CloudSyncStoreTest, CarrierRecordReadsOnlyValuesItKnows)
{
    // Each field falls back alone. A missing "c" or the value 512 gives 1024, while 480 is kept;
    // state 3 becomes unknown; a version of 41 characters and a negative time are dropped. Text
    // that is not a JSON object gives a default record.
    struct Case {
        const char* stored;
        CarrierRecord expected;
    } cases[] = {
        {R"({"s":1,"c":480,"t":5,"v":"1.0.0"})", {CarrierState::ok, 480, 5, QStringLiteral("1.0.0")}},
        {R"({"s":2,"c":512})", {CarrierState::off, 1024, {}, {}}},
        {R"({"s":3,"c":480})", {CarrierState::unknown, 480, {}, {}}},
        {R"({"s":1,"v":"12345678901234567890123456789012345678901"})", {CarrierState::ok, 1024, {}, {}}},
        {R"({"s":1,"t":-1})", {CarrierState::ok, 1024, {}, {}}},
        {"[1]", {}},
        {"not json", {}},
    };
    for (const Case& c : cases) {
        prefs.setString(CloudSyncStore::kCarrier, QString::fromLatin1(c.stored));
        EXPECT_EQ(store.carrier(), c.expected) << c.stored;
    }
    // The exact text fixes the key order and the state's number, 2 for off. A default record is
    // not written but removes the key.
    const CarrierRecord off{CarrierState::off, 480, 99, QStringLiteral("2.1")};
    store.setCarrier(off);
    EXPECT_EQ(prefs.getString(CloudSyncStore::kCarrier), QStringLiteral(R"({"s":2,"c":480,"t":99,"v":"2.1"})"));
    EXPECT_EQ(store.carrier(), off);
    store.setCarrier(CarrierRecord{});
    EXPECT_FALSE(prefs.contains(CloudSyncStore::kCarrier));
}

TEST_F(CloudSyncStoreTest, FreshInstallClearsTheSyncStateButKeepsTheGroup)
{
    store.setGroupId(QStringLiteral("g1"));
    store.setCarrier({CarrierState::ok, 1024, {}, {}});
    store.setQueueJson(QStringLiteral("{}"));
    store.setSince(QDateTime::currentDateTimeUtc());
    store.setCwWireJson(QStringLiteral("{}"));
    store.setPrivacyAck();
    // The reset is static and works on prefs directly; the existing store sees the result at its
    // next read. Every listed key must be gone, while the group, the carrier record and the
    // privacy acknowledgement stay.
    CloudSyncStore::resetAfterFreshInstall(prefs);
    for (const QString& key : CloudSyncStore::freshInstallKeys())
        EXPECT_FALSE(prefs.contains(key)) << qPrintable(key);
    EXPECT_EQ(store.groupId(), QStringLiteral("g1"));
    EXPECT_EQ(store.carrier().state, CarrierState::ok);
    EXPECT_TRUE(store.privacyAck());
}

TEST(CwWireMap, EntriesAreBoundedAndKeepTheirLastWriteOrder)
{
    CwWireMap m;
    EXPECT_FALSE(m.put(QString(), QString(), QStringLiteral("http://a")));
    // Seven characters of scheme and 2042 more make a URL of 2049 characters, which is refused.
    EXPECT_FALSE(m.put(QString(), QStringLiteral("ik"), QStringLiteral("http://") + QString(2042, 'x')));
    EXPECT_TRUE(m.isEmpty());

    // One key holds four URLs, so the fifth pushes out the first.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(m.put(QStringLiteral("s"), QStringLiteral("ik"), QStringLiteral("http://u/%1").arg(i)));
    EXPECT_EQ(m.urlsFor(QStringLiteral("s"), QStringLiteral("ik")),
              (QStringList{"http://u/2", "http://u/3", "http://u/4", "http://u/5"}));

    EXPECT_TRUE(m.put(QString(), QStringLiteral("other"), QStringLiteral("http://o")));
    // The result is false because the URL is already known, yet the call still changes the order.
    // False therefore does not mean that the map was left untouched.
    EXPECT_FALSE(m.put(QStringLiteral("s"), QStringLiteral("ik"), QStringLiteral("http://u/5")));
    EXPECT_EQ(m.allUrls().last(), QStringLiteral("http://u/5")); // moved to the end

    EXPECT_FALSE(m.move(QStringLiteral("s"), QStringLiteral("ik"), QStringLiteral("ik")));
    EXPECT_FALSE(m.move(QStringLiteral("s"), QStringLiteral("none"), QStringLiteral("ik2")));
    EXPECT_TRUE(m.move(QStringLiteral("s"), QStringLiteral("ik"), QStringLiteral("ik2")));
    EXPECT_TRUE(m.urlsFor(QStringLiteral("s"), QStringLiteral("ik")).isEmpty());
    EXPECT_EQ(m.urlsFor(QStringLiteral("s"), QStringLiteral("ik2")).size(), 4);

    // The map holds 200 entries; the 201st evicts e0, the one written longest ago.
    CwWireMap full;
    for (int i = 0; i < 200; ++i)
        full.put(QString(), QStringLiteral("e%1").arg(i), QStringLiteral("http://u"));
    EXPECT_TRUE(full.put(QString(), QStringLiteral("new"), QStringLiteral("http://u")));
    EXPECT_EQ(full.size(), 200);
    EXPECT_TRUE(full.urlsFor(QString(), QStringLiteral("e0")).isEmpty());
    EXPECT_FALSE(full.urlsFor(QString(), QStringLiteral("e1")).isEmpty());
}

TEST(CwWireMap, EncodedTextRoundTripsAndBadElementsAreSkipped)
{
    CwWireMap m;
    m.put(QStringLiteral("scope"), QStringLiteral("ik1"), QStringLiteral("http://a"));
    m.put(QString(), QStringLiteral("ik2"), QStringLiteral("http://b"));
    const auto text = m.encode();
    ASSERT_TRUE(text);
    const CwWireMap back = CwWireMap::decode(text);
    EXPECT_EQ(back.encode(), text);
    EXPECT_EQ(back.urlsFor(QStringLiteral("scope"), QStringLiteral("ik1")), QStringList{"http://a"});

    // An empty map has no text at all, and a "v" other than 1 reads as an empty map. In the mixed
    // text, entry "b" is skipped whole for its extra fourth element, but entry "c" loses only the
    // 5 among its URLs.
    EXPECT_EQ(CwWireMap{}.encode(), std::nullopt);
    EXPECT_TRUE(CwWireMap::decode(QStringLiteral(R"({"v":2,"e":[["","ik",["http://a"]]]})")).isEmpty());
    const CwWireMap mixed = CwWireMap::decode(
        QStringLiteral(R"({"v":1,"e":[["","a",["http://a"]],["","b",["http://b"],1],["","c",["http://c",5]]]})"));
    EXPECT_EQ(mixed.allUrls(), (QStringList{"http://a", "http://c"}));
}

} // namespace
