// Opening, recovery, file moves and resets of the catalogue database.
#include "services/catalog_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>

using namespace cattest;
using olvotest::run;
using olvotest::TempDir;

namespace {

// QFileInfo::exists follows links and is false for one whose target is gone, so isSymLink is asked
// as well. A leftover link under a sidecar name therefore still counts.
bool anySidecar(const QString& path)
{
    for (const char* s : {"-wal", "-shm", "-journal"})
        if (QFileInfo(path + QLatin1String(s)).exists() || QFileInfo(path + QLatin1String(s)).isSymLink())
            return true;
    return false;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // ASSERT_TRUE returns from this helper only, so after a failed open the calling test runs on.
    // The bytes are flushed when f is destroyed at the end of the function.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file made by an older build: schema version 1 without the guide id column.
void makeOldSchema(const QString& path, const QString& extraColumn = QString())
{
    SqliteDb conn = SqliteDb::open(path);
    // The first marker extends the column list and the second the row, and they must change
    // together because the INSERT names no columns. Without extraColumn both are empty and eight
    // values meet eight columns; with it a ninth column gets NULL.
    conn.exec(QStringLiteral("CREATE TABLE channels (section TEXT NOT NULL, ord INTEGER NOT NULL, id TEXT, name TEXT, "
                             "stream_url TEXT, logo_url TEXT, group_title TEXT, type TEXT%1);"
                             "CREATE INDEX idx_channels_section_group ON channels(section, group_title);"
                             "CREATE TABLE meta (k TEXT PRIMARY KEY, v TEXT);"
                             "CREATE TABLE sync_state (section TEXT PRIMARY KEY, last_sync_ms INTEGER, content_hash TEXT, count INTEGER);"
                             "INSERT INTO channels VALUES ('live', 0, '1', 'Old One', 'http://h/1', NULL, 'News', 'live'%2);"
                             "PRAGMA user_version = 1;")
                  .arg(extraColumn.isEmpty() ? QString() : QStringLiteral(", ") + extraColumn + QStringLiteral(" TEXT"),
                       extraColumn.isEmpty() ? QString() : QStringLiteral(", NULL")));
    // Closed here so that the CatalogDatabase under test does not share the file with this
    // connection.
    conn.close();
}

} // namespace

TEST(CatalogDatabaseOpen, NewFileGetsSchemaIndexesAndSettings)
{
    TempDir dir;
    CatalogDatabase db(dir.path());
    // Constructing the object does not create the file; this first access does, so it has to come
    // before the checks below.
    EXPECT_TRUE(run(db.isEmpty()));
    EXPECT_EQ(rawRows(db, "PRAGMA user_version"), (QList<QStringList>{{"1"}}));
    EXPECT_EQ(rawRows(db, "PRAGMA journal_mode"), (QList<QStringList>{{"delete"}}));
    // The synchronous setting belongs to a connection and is not stored in the file, so the answer
    // is useful only when asked through db itself.
    EXPECT_EQ(rawRows(db, "PRAGMA synchronous"), (QList<QStringList>{{"1"}}));
    // The name filter leaves out the indexes SQLite makes by itself for primary keys, which are
    // called sqlite_autoindex_ and so on.
    const auto idx = rawRows(db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name");
    EXPECT_EQ(idx, (QList<QStringList>{{"idx_channels_section_group_ord"}, {"idx_channels_section_ord"},
                                       {"idx_channels_stream_url"}}));
    // Eight base columns and tvg_id make nine. Having tvg_id last matches where ALTER TABLE ADD
    // COLUMN puts it, so new and upgraded files keep the same column order.
    const auto cols = rawRows(db, "SELECT name FROM pragma_table_info('channels')");
    EXPECT_EQ(cols.size(), 9);
    EXPECT_EQ(cols.last(), QStringList{"tvg_id"});
    EXPECT_TRUE(QFile::exists(dir.file("catalog.db")));
}

TEST(CatalogDatabaseOpen, FirstOpenFailsThenSidecarsAreDeletedAndCatalogueKept)
{
    TempDir dir;
    const QString path = dir.file("catalog.db");
    {
        // The inner scope destroys this database before the sidecars are planted, so the next open
        // starts from a file that nobody holds.
        CatalogDatabase db(dir.path());
        run(db.replaceSection("live", numbered(3)));
    }
    // A journal that cannot be read makes the first open fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    // The link leads to a directory, so a file of the journal's name appears to exist but cannot
    // be opened as one.
    ASSERT_TRUE(QFile::link(dir.file("elsewhere"), path + "-journal"));
    writeFile(path + "-wal", "garbage");
    writeFile(path + "-shm", "garbage");

    LogRecorder log;
    CatalogDatabase db(dir.path());
    // Getting the three rows back shows that the recovery removed only the sidecars and then
    // opened the same catalog.db again.
    EXPECT_EQ(names(run(db.readSection("live"))), (QStringList{"ch0", "ch1", "ch2"}));
    EXPECT_TRUE(log.contains("[CatalogDB] open failed (" + path + "): "));
    // The corrupt-file path would have recreated the database and lost the rows, so its log line
    // must be absent.
    EXPECT_FALSE(log.contains("[CatalogDB] corrupt db"));
    EXPECT_FALSE(anySidecar(path));
}

TEST(CatalogDatabaseOpen, RandomBytesAreReplacedByAnEmptyDatabase)
{
    TempDir dir;
    // Leaving the buffer uninitialized is fine because the loop writes every byte. A SQLite file
    // begins with a fixed 16-byte header string, which random bytes will practically never match.
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    writeFile(dir.file("catalog.db"), noise);

    LogRecorder log;
    CatalogDatabase db(dir.path());
    EXPECT_TRUE(run(db.readSection("live")).isEmpty());
    EXPECT_TRUE(run(db.isEmpty()));
    EXPECT_TRUE(log.contains("[CatalogDB] corrupt db, recreating: "));
    // A write and a count show that the replacement has a working schema and does not merely read
    // as empty.
    run(db.replaceSection("live", numbered(2)));
    EXPECT_EQ(run(db.sectionCount("live")), 2);
}

TEST(CatalogDatabaseOpen, OtherOpenErrorReachesTheCallerAndTheNextAccessRetries)
{
    TempDir dir;
    // Something that is not a file stands where the database belongs.
    ASSERT_TRUE(QDir(dir.path()).mkdir("catalog.db"));
    CatalogDatabase db(dir.path());
    LogRecorder log;
    // The failure shows differently by method: the count and the replace throw, while the position
    // lookup answers -1 and the metadata read gives an empty object. Callers of the last two
    // cannot tell a failed open from a missing result.
    EXPECT_THROW(run(db.sectionCount("live")), SqliteError);
    EXPECT_EQ(run(db.sectionPositionInCategory("live", QStringLiteral("News"), 3, false)), -1);
    EXPECT_EQ(run(db.readMetadata()), QJsonObject());
    EXPECT_THROW(run(db.replaceSection("live", numbered(1))), SqliteError);
    EXPECT_FALSE(log.contains("[CatalogDB] corrupt db"));
    // An open error that is not corruption must not trigger the recreate step, so whatever stands
    // at the path is left in place.
    EXPECT_TRUE(QFileInfo(dir.file("catalog.db")).isDir());

    // The same db object is used from here on, so a failed open must not be remembered once the
    // obstacle is gone.
    ASSERT_TRUE(QDir(dir.path()).rmdir("catalog.db"));
    EXPECT_EQ(run(db.sectionCount("live")), 0);
    run(db.replaceSection("live", numbered(1)));
    EXPECT_EQ(run(db.sectionCount("live")), 1);
}

TEST(CatalogDatabaseOpen, OldFileGainsTheGuideIdColumn)
{
    TempDir dir;
    makeOldSchema(dir.file("catalog.db"));
    CatalogDatabase db(dir.path());
    // This first access upgrades the file. The old row survives, and its guide id is absent
    // because an added column holds NULL for existing rows.
    const QList<Channel> before = run(db.readSection("live"));
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].name, "Old One");
    EXPECT_FALSE(before[0].tvgId.has_value());
    EXPECT_EQ(rawRows(db, "SELECT count(*) FROM pragma_table_info('channels') WHERE name = 'tvg_id'"),
              (QList<QStringList>{{"1"}}));
    // The indexes added later are ensured on the old file too, and the one
    // they made redundant is gone.
    EXPECT_EQ(rawRows(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('idx_channels_section_group_ord', 'idx_channels_stream_url')"),
              (QList<QStringList>{{"2"}}));
    EXPECT_EQ(rawRows(db, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_channels_section_group'"),
              (QList<QStringList>{{"0"}}));
    // Writing a guide id and reading it back shows that the added column is really used by both
    // the insert and the select.
    run(db.replaceSection("live", {item("1", "A", "http://h/a", "News", std::nullopt, QStringLiteral("a.tv"))}));
    EXPECT_EQ(run(db.readSection("live"))[0].tvgId, QStringLiteral("a.tv"));
}

TEST(CatalogDatabaseOpen, FailedGuideIdColumnStillOpensWithoutGuideIds)
{
    TempDir dir;
    // A column that differs only in case makes the ALTER fail.
    makeOldSchema(dir.file("catalog.db"), "TVG_ID");
    LogRecorder log;
    CatalogDatabase db(dir.path());
    const QList<Channel> items = {item("1", "A", "http://h/a", "News", std::nullopt, QStringLiteral("a.tv"))};
    run(db.replaceSection("live", items));
    EXPECT_TRUE(log.contains("[CatalogDB] tvg_id column ensure: "));
    const QList<Channel> back = run(db.readSection("live"));
    ASSERT_EQ(back.size(), 1);
    EXPECT_FALSE(back[0].tvgId.has_value());
    // SQLite compares column names without regard to case, so this reads the old column. NULL
    // means that the insert left it out, although the item carried a guide id.
    EXPECT_EQ(rawRows(db, "SELECT TVG_ID FROM channels"), (QList<QStringList>{{"NULL"}}));
    // The stored hash still covers the guide id.
    EXPECT_EQ(run(db.getSyncState("live"))->contentHash, CatalogDatabase::sectionHashSliced(items, true));
}

TEST(CatalogDatabaseMove, OutAndBackIn)
{
    TempDir dir;
    TempDir elsewhere;
    const QString parked = elsewhere.file("parked.db");
    CatalogDatabase db(dir.path());
    run(db.replaceSection("live", numbered(4)));

    // The callback is the cancel check: it is asked whether to stop, so false lets the move go on.
    EXPECT_TRUE(run(db.moveFileOut(parked, [] { return false; })));
    EXPECT_TRUE(QFile::exists(parked));
    EXPECT_FALSE(anySidecar(dir.file("catalog.db")));
    // The next access creates a new, empty database.
    EXPECT_TRUE(run(db.isEmpty()));

    // The isEmpty call above has just created a new catalog.db and opened it, so moving in has to
    // replace a file that is in use. Four rows afterwards show that the parked file took its
    // place.
    EXPECT_TRUE(run(db.moveFileIn(parked, [] { return false; })));
    EXPECT_FALSE(QFile::exists(parked));
    EXPECT_EQ(run(db.sectionCount("live")), 4);
}

TEST(CatalogDatabaseMove, MissingFilesAndCancelledMoves)
{
    TempDir dir;
    TempDir elsewhere;
    CatalogDatabase db(dir.path());
    // Never opened, so there is no catalog.db to move out.
    EXPECT_FALSE(run(db.moveFileOut(elsewhere.file("x.db"), [] { return false; })));
    EXPECT_FALSE(QFile::exists(elsewhere.file("x.db")));

    run(db.replaceSection("live", numbered(2)));
    // A temporary table lives only as long as the connection does.
    rawExec(db, "CREATE TEMP TABLE handle_marker (x)");
    // The count is 1 while the connection that made the table is still open and 0 after a reopen.
    // That tells whether a refused move closed the handle on the way.
    auto handleOpen = [&db] {
        return rawRows(db, "SELECT count(*) FROM sqlite_temp_master WHERE name = 'handle_marker'").value(0).value(0) == "1";
    };
    // A missing source has to be noticed before the connection is closed, so the marker table must
    // still be there.
    EXPECT_FALSE(run(db.moveFileIn(elsewhere.file("missing.db"), [] { return false; })));
    EXPECT_TRUE(handleOpen());

    std::atomic<bool> cancelled{true};
    auto check = [&cancelled] { return cancelled.load(); };
    EXPECT_FALSE(run(db.moveFileOut(elsewhere.file("y.db"), check)));
    EXPECT_FALSE(QFile::exists(elsewhere.file("y.db")));
    EXPECT_TRUE(handleOpen());
    // The content need not be a database, since a cancelled move must leave the file where it is
    // without taking it in.
    writeFile(elsewhere.file("in.db"), "whatever");
    EXPECT_FALSE(run(db.moveFileIn(elsewhere.file("in.db"), check)));
    EXPECT_TRUE(QFile::exists(elsewhere.file("in.db")));
    EXPECT_TRUE(handleOpen());
    EXPECT_EQ(run(db.sectionCount("live")), 2);
}

TEST(CatalogDatabaseReset, ConcurrentHardResetsShareOneRun)
{
    TempDir dir;
    const QString path = dir.file("catalog.db");
    CatalogDatabase db(dir.path());
    run(db.replaceSection("live", numbered(5)));
    // A stray sidecar is planted so that the reset has more to delete than the main file.
    writeFile(path + "-wal", "x");

    // Both resets are requested before either is waited for, so they overlap, and each returned
    // task must still finish.
    auto first = db.hardReset();
    auto second = db.hardReset();
    run(std::move(first));
    run(std::move(second));
    // The file checks must come before isEmpty, because that access creates catalog.db again.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(anySidecar(path));
    EXPECT_TRUE(run(db.isEmpty()));
}

TEST(CatalogDatabaseReset, ClearAndClearAllEmptyEveryTable)
{
    TempDir dir;
    CatalogDatabase db(dir.path());
    run(db.replaceSection("live", numbered(50)));
    run(db.setMeta("catchup_archive_v1", "abc"));
    run(db.clear());
    // Counts are never negative, so a sum of 0 proves that all three tables are empty.
    EXPECT_EQ(rawRows(db, "SELECT (SELECT count(*) FROM channels) + (SELECT count(*) FROM sync_state) + (SELECT count(*) FROM meta)"),
              (QList<QStringList>{{"0"}}));

    run(db.replaceSection("live", numbered(2000)));
    run(db.setMeta("catchup_archive_v1", "abc"));
    LogRecorder log;
    // A VACUUM that runs out of time is given up; clearAll still succeeds.
    db.setVacuumTimeoutMs(0);
    run(db.clearAll());
    EXPECT_TRUE(log.contains("[CatalogDB] VACUUM skipped: "));
    EXPECT_TRUE(run(db.isEmpty()));
    EXPECT_FALSE(run(db.getSyncState("live")).has_value());
    EXPECT_FALSE(run(db.getMeta("catchup_archive_v1")).has_value());

    // With time for the VACUUM restored, the second clearAll can be checked for its effect on the
    // file size.
    db.setVacuumTimeoutMs(20000);
    run(db.replaceSection("live", numbered(2000)));
    const qint64 before = QFileInfo(dir.file("catalog.db")).size();
    run(db.clearAll());
    // Deleting rows only puts their pages on SQLite's free list, and with the default settings the
    // file shrinks when VACUUM rewrites it. A smaller file therefore shows that the VACUUM ran.
    EXPECT_LT(QFileInfo(dir.file("catalog.db")).size(), before);
}

// The clear job's database step: rows and free pages go; when the rows
// cannot be deleted the file itself goes, so no stream URL stays behind.
TEST(CatalogDatabaseReset, TheClearStepFallsBackToAHardReset)
{
    TempDir dir;
    CatalogDatabase db(dir.path());
    run(db.replaceSection("live", numbered(20)));
    run(clearCatalogDatabase(&db));
    EXPECT_TRUE(run(db.isEmpty()));
    EXPECT_TRUE(QFile::exists(dir.file("catalog.db")));

    run(db.replaceSection("live", numbered(20)));
    // A file whose rows refuse to be deleted.
    run(db.withConnection([](SqliteDb& c) {
        // RAISE(ABORT) makes each DELETE that reaches a row of channels fail, while reads and
        // inserts still work.
        c.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON channels BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    }));
    // clearAll has to fail by itself first; otherwise the success of the next call would say
    // nothing about the fallback.
    EXPECT_THROW(run(db.clearAll()), std::exception);
    run(clearCatalogDatabase(&db));
    EXPECT_TRUE(run(db.isEmpty()));
    // A trigger is part of the schema stored in the file, so its absence shows that the file was
    // replaced and not just emptied.
    EXPECT_EQ(rawRows(db, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), (QList<QStringList>{{"0"}}));
}
