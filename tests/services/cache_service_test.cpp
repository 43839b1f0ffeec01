/*
 * Checks both layers of CacheService, entries in memory and one file per key, against a manual
 * clock and a temporary folder. Time stands still unless a test moves it, so expiry limits can be
 * met to the millisecond. The disk calls are coroutines finished with run, whereas invalidate and
 * invalidateAll have done their work when they return, even against writes that are still queued.
 */
#include "services/cache_service.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

class Cache : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so the cache already exists when the manual clock
    // takes over.
    void SetUp() override { Clock::install(&clock); }
    // The installed clock is global and points at a member of this fixture, so it has to be taken
    // out before the fixture is destroyed.
    void TearDown() override { Clock::install(nullptr); }

    // Sorted by name, so that a whole listing can be compared with a fixed list.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    ManualClock clock{1'700'000'000'000LL};
    TempDir dir;
    CacheService cache{dir.path()};
};

} // namespace

TEST_F(Cache, MemoryEntriesExpire)
{
    cache.setMemory("a", QVariant(42), 1000);
    EXPECT_EQ(cache.getMemory("a"), QVariant(42));
    // The limit is inclusive: an entry set for 1000 ms is still served at exactly 1000 and is gone
    // at 1001.
    clock.advance(1000);
    EXPECT_EQ(cache.getMemory("a"), QVariant(42));
    clock.advance(1);
    // This read has to evict the entry. If it were merely skipped, turning the clock back 10
    // seconds would make it valid again.
    EXPECT_FALSE(cache.getMemory("a").has_value());
    // The expired entry is gone, not merely hidden.
    clock.setNow(clock.nowMs() - 10'000);
    EXPECT_FALSE(cache.getMemory("a").has_value());
    EXPECT_FALSE(cache.getMemory("never").has_value());
}

TEST_F(Cache, DiskEntriesLastAnHourAndAreWrittenInUtc)
{
    run(cache.setDisk("player_api:get_live_streams", "[1,2,3]"));
    ASSERT_EQ(files().size(), 1);
    QFile f(dir.file(files().first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    EXPECT_EQ(o.value("data").toString(), "[1,2,3]");
    EXPECT_TRUE(o.value("expires").toString().endsWith('Z'));
    // Parsing the text back to milliseconds checks the instant itself: the time of writing plus
    // 3,600,000 ms.
    EXPECT_EQ(QDateTime::fromString(o.value("expires").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(),
              clock.nowMs() + 3600'000);

    // The entry is read 3599 s after writing and again at 3601 s, on either side of the hour. The
    // late read also deletes the file.
    clock.advance(3599'000);
    EXPECT_EQ(run(cache.getDisk("player_api:get_live_streams")), QStringLiteral("[1,2,3]"));
    clock.advance(2'000);
    EXPECT_FALSE(run(cache.getDisk("player_api:get_live_streams")).has_value());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(Cache, KeysNeverShareAFile)
{
    // The keys differ only in their punctuation. Replacing ':' and '/' with '_' would turn all
    // three into a_b_c, and the last write would win.
    run(cache.setDisk("a:b/c", "first"));
    run(cache.setDisk("a_b_c", "second"));
    run(cache.setDisk("a/b:c", "third"));
    EXPECT_EQ(files().size(), 3);
    EXPECT_EQ(run(cache.getDisk("a:b/c")), QStringLiteral("first"));
    EXPECT_EQ(run(cache.getDisk("a_b_c")), QStringLiteral("second"));
    EXPECT_EQ(run(cache.getDisk("a/b:c")), QStringLiteral("third"));
    for (const QString& name : files()) {
        EXPECT_TRUE(name.startsWith("olv_cache_"));
        EXPECT_TRUE(name.endsWith(".json"));
    }
}

TEST_F(Cache, ReadsAcceptLocalExpiryAndTreatDamageAsAMiss)
{
    // Writes raw bytes where the cache expects the key's file, bypassing setDisk, so that damaged
    // content can be planted. The QFile closes when the lambda ends, which flushes the bytes
    // before they are read.
    auto put = [this](const QString& key, const QByteArray& body) {
        QFile f(cache.diskFile(key));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    // The format carries neither 'Z' nor an offset, so the text has to be read as local time.
    // Taken as UTC it would be wrong by the zone's offset.
    const QString localLater = QDateTime::fromMSecsSinceEpoch(clock.nowMs() + 60'000).toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz");
    put("local", QJsonDocument(QJsonObject{{"expires", localLater}, {"data", "ok"}}).toJson());
    put("broken", "{ not json");
    put("noexpiry", R"({"data":"x"})");
    put("badexpiry", R"({"expires":"tomorrow","data":"x"})");
    EXPECT_EQ(run(cache.getDisk("local")), QStringLiteral("ok"));
    EXPECT_FALSE(run(cache.getDisk("broken")).has_value());
    EXPECT_FALSE(run(cache.getDisk("noexpiry")).has_value());
    EXPECT_FALSE(run(cache.getDisk("badexpiry")).has_value());
    EXPECT_FALSE(run(cache.getDisk("missing")).has_value());
}

TEST_F(Cache, OversizedValuesAreNotWritten)
{
    // The limit counts characters and is inclusive: one above it leaves no file, while exactly
    // kMaxDiskChars is stored and read back whole.
    run(cache.setDisk("big", QString(CacheService::kMaxDiskChars + 1, QLatin1Char('x'))));
    EXPECT_TRUE(files().isEmpty());
    run(cache.setDisk("edge", QString(CacheService::kMaxDiskChars, QLatin1Char('x'))));
    EXPECT_EQ(run(cache.getDisk("edge"))->size(), CacheService::kMaxDiskChars);
}

TEST_F(Cache, InvalidateIsDoneWhenItReturns)
{
    cache.setMemory("k", QVariant("v"), 60'000);
    run(cache.setDisk("k", "on disk"));
    run(cache.setDisk("other", "stays"));
    cache.invalidate("k");
    EXPECT_FALSE(cache.getMemory("k").has_value());
    EXPECT_FALSE(QFile::exists(cache.diskFile("k")));
    EXPECT_FALSE(run(cache.getDisk("k")).has_value());
    EXPECT_EQ(run(cache.getDisk("other")), QStringLiteral("stays"));

    // A write still queued when the key is invalidated does not come back.
    auto late = cache.setDisk("k", "stale answer");
    cache.invalidate("k");
    // Finishing the write after the invalidation is the point: it has to notice that it was
    // overtaken, or the stale answer would return to disk.
    run(std::move(late));
    EXPECT_FALSE(run(cache.getDisk("k")).has_value());
    // Invalidation affects earlier writes, not the key for good, so a new write is stored as
    // usual.
    run(cache.setDisk("k", "fresh"));
    EXPECT_EQ(run(cache.getDisk("k")), QStringLiteral("fresh"));
}

TEST_F(Cache, InvalidateAllDeletesOnlyCacheFiles)
{
    cache.setMemory("m", QVariant(1), 60'000);
    run(cache.setDisk("x", "1"));
    run(cache.setDisk("y", "2"));
    // The names come close to the cache's pattern: one has the prefix without .json, another has
    // .json without the full prefix. Both parts are needed for deletion.
    for (const char* name : {"prefs.json", "olv_cache_notes.txt", "olv_series_raw.json"}) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // A file from an older build, named after its key.
    QFile old(dir.file("olv_cache_player_api_get_vod.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{}");
    old.close();

    auto queued = cache.setDisk("z", "3");
    // The write of z was requested before this call and is finished after it, so z must be missing
    // from the final listing.
    cache.invalidateAll();
    run(std::move(queued));
    EXPECT_FALSE(cache.getMemory("m").has_value());
    EXPECT_EQ(files(), (QStringList{"olv_cache_notes.txt", "olv_series_raw.json", "prefs.json"}));
}
