// Section writes, change detection, clamping and metadata of the catalogue database.
#include "services/catalog_test_support.h"
#include "utils/clock.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace cattest;
using olvotest::run;
using olvotest::TempDir;

namespace {

// Every test gets a new folder, a database in it and a clock that moves only when told to. The
// members are built in this order and destroyed in reverse, so the database goes before its
// folder. TearDown takes the clock out of the global slot before the object dies.
class CatalogWrite : public ::testing::Test {
protected:
    void SetUp() override { Clock::install(&clock); }
    void TearDown() override { Clock::install(nullptr); }

    ManualClock clock{1'700'000'000'000LL};
    TempDir dir;
    CatalogDatabase db{dir.path()};
};

} // namespace

TEST(CatalogHash, Examples)
{
    // The part before the colon is the item count. With no items the flag makes no difference,
    // while a single item without a guide id already hashes differently under each flag.
    const Channel one = item("1", "abc", "u");
    struct Case {
        QList<Channel> items;
        bool includeTvgId;
        const char* hash;
    } cases[] = {
        {{}, false, "0:811c9dc5"},
        {{}, true, "0:811c9dc5"},
        {{one}, false, "1:f4f38d7d"},
        {{one}, true, "1:9c66f893"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogDatabase::sectionHashSliced(c.items, c.includeTvgId), QString::fromLatin1(c.hash));
}

TEST(CatalogHash, CoversTheShownFieldsOnly)
{
    const Channel base = item("1", "abc", "u", "News", QStringLiteral("http://l/1.png"), QStringLiteral("a.tv"));
    const QString live = CatalogDatabase::sectionHashSliced({base}, true);
    const QString movies = CatalogDatabase::sectionHashSliced({base}, false);

    Channel otherType = base;
    otherType.type = "movie";
    // The type takes no part in the hash, so two lists that differ in type alone count as equal.
    EXPECT_EQ(CatalogDatabase::sectionHashSliced({otherType}, true), live);

    Channel otherGuide = base;
    otherGuide.tvgId = QStringLiteral("b.tv");
    // A guide id counts only when the flag is set. Movies are stored without guide ids, so a
    // change there must not look like new content.
    EXPECT_NE(CatalogDatabase::sectionHashSliced({otherGuide}, true), live);
    EXPECT_EQ(CatalogDatabase::sectionHashSliced({otherGuide}, false), movies);

    // An absent and an empty value fold alike; the separator keeps fields apart.
    Channel noLogo = base;
    noLogo.logoUrl.reset();
    Channel emptyLogo = base;
    emptyLogo.logoUrl = QStringLiteral("");
    EXPECT_EQ(CatalogDatabase::sectionHashSliced({noLogo}, true), CatalogDatabase::sectionHashSliced({emptyLogo}, true));
    // Name and address join to "abcu" in both items. Only a mark between the fields tells "ab" +
    // "cu" from "abc" + "u".
    EXPECT_NE(CatalogDatabase::sectionHashSliced({item("1", "ab", "cu")}, false),
              CatalogDatabase::sectionHashSliced({item("1", "abc", "u")}, false));
}

TEST_F(CatalogWrite, EmptySectionGetsASyncRow)
{
    // Storing nothing still leaves a sync row with the time, the hash of an empty list and the
    // count 0. That row tells a section stored empty from one that was never stored.
    run(db.replaceSection("movies", {}));
    EXPECT_EQ(run(db.sectionCount("movies")), 0);
    const auto state = run(db.getSyncState("movies"));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, (CatalogSyncState{clock.nowMs(), "0:811c9dc5", 0}));
}

TEST_F(CatalogWrite, UnchangedSectionIsOnlyStamped)
{
    const QList<Channel> items = numbered(50);
    EXPECT_TRUE(run(db.replaceSectionIfChanged("live", items)));
    const auto rowIds = rawRows(db, "SELECT group_concat(rowid) FROM channels");
    const qint64 firstSync = clock.nowMs();

    // The clock moves by a minute so that the second stamp can be told from the first. The
    // unchanged write must move lastSyncMs and leave rows, hash and count as they were.
    clock.advance(60'000);
    EXPECT_FALSE(run(db.replaceSectionIfChanged("live", items)));
    EXPECT_EQ(rawRows(db, "SELECT group_concat(rowid) FROM channels"), rowIds);
    const auto state = run(db.getSyncState("live"));
    EXPECT_EQ(state->lastSyncMs, firstSync + 60'000);
    EXPECT_EQ(state->contentHash, CatalogDatabase::sectionHashSliced(items, true));
    EXPECT_EQ(state->count, 50);

    // A changed item rewrites the section.
    QList<Channel> changed = items;
    // One name out of 50 changes and the count stays 50, so it is the hash that has to notice it.
    changed[7].name = "renamed";
    EXPECT_TRUE(run(db.replaceSectionIfChanged("live", changed)));
    EXPECT_EQ(run(db.readSection("live"))[7].name, "renamed");
}

TEST_F(CatalogWrite, MissingRowsForceARewrite)
{
    const QList<Channel> items = numbered(10);
    run(db.replaceSectionIfChanged("radios", items));
    // The rows go behind the database's back, and the sync row still holds the old hash and the
    // count 10. The hash alone would call the same list unchanged, so the check must also look at
    // the rows that are really there.
    rawExec(db, "DELETE FROM channels WHERE section = 'radios' AND ord < 3");
    EXPECT_TRUE(run(db.replaceSectionIfChanged("radios", items)));
    EXPECT_EQ(run(db.sectionCount("radios")), 10);
}

TEST_F(CatalogWrite, BackToBackWritesRunInCallOrder)
{
    const QList<Channel> items = numbered(3000);
    // Both writes are started before either is awaited. The second can return false only if it
    // compares after the first has stored its rows and its hash.
    auto first = db.replaceSectionIfChanged("live", items);
    auto second = db.replaceSectionIfChanged("live", items);
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_FALSE(run(std::move(second)));
}

TEST_F(CatalogWrite, FailedWriteKeepsTheOldSectionAndTheQueueGoesOn)
{
    run(db.replaceSection("live", numbered(5)));
    const auto oldState = run(db.getSyncState("live"));
    // ABORT undoes just the failing INSERT and leaves the earlier ones of the transaction in
    // place. The new rows stored before "boom" vanish only if the write rolls back as a whole.
    rawExec(db, "CREATE TRIGGER reject BEFORE INSERT ON channels WHEN NEW.name = 'boom' "
                "BEGIN SELECT RAISE(ABORT, 'rejected'); END");

    QList<Channel> bad = numbered(8, "new");
    bad[6].name = "boom";
    LogRecorder log;
    auto failing = db.replaceSectionIfChanged("live", bad);
    // This write is queued behind the failing one before that one is awaited. The error must reach
    // the failing task alone and must not stop the queue.
    auto next = db.replaceSection("radios", numbered(2));
    EXPECT_THROW(run(std::move(failing)), SqliteError);
    run(std::move(next));

    EXPECT_TRUE(log.contains("[CatalogDB] write failed (live): rejected"));
    EXPECT_EQ(names(run(db.readSection("live"))), (QStringList{"ch0", "ch1", "ch2", "ch3", "ch4"}));
    // The sync row has to roll back with the rows. If the new hash stayed, the next write of the
    // bad list could pass for unchanged.
    EXPECT_EQ(run(db.getSyncState("live")), oldState);
    EXPECT_EQ(run(db.sectionCount("radios")), 2);
}

TEST_F(CatalogWrite, FullDiskFailsTheWriteAndKeepsTheOldSection)
{
    run(db.replaceSection("live", numbered(20)));
    // No more pages than the file has now: a big rewrite runs out of room.
    rawExec(db, "PRAGMA max_page_count = " + rawRows(db, "PRAGMA page_count").value(0).value(0));
    // 4000 names of at least 300 characters come to more than a million bytes, far beyond what the
    // pages of a 20-row file can take.
    QList<Channel> big = numbered(4000, QString(300, QLatin1Char('n')));
    LogRecorder log;
    try {
        run(db.replaceSection("live", big));
        // FAIL returns from the test at once, so the checks after the catch run only when the
        // expected error was thrown.
        FAIL() << "the write should fail";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.primaryCode(), 13 /* SQLITE_FULL */) << e.what();
    }
    EXPECT_TRUE(log.contains("[CatalogDB] write failed (live): "));
    EXPECT_EQ(run(db.sectionCount("live")), 20);
    EXPECT_EQ(run(db.getSyncState("live"))->count, 20);

    // SQLite keeps this limit per connection and not in the file, so it has to be lifted here. The
    // same big list then fits, which shows that the failed write left the database usable.
    rawExec(db, "PRAGMA max_page_count = 1073741823");
    run(db.replaceSection("live", big));
    EXPECT_EQ(run(db.sectionCount("live")), 4000);
}

TEST_F(CatalogWrite, OverlongValuesAreClampedAndHashedWhole)
{
    const QString longName(3000, QLatin1Char('n'));
    // A character outside the BMP sitting across the cut.
    const QString pairAtCut = QString(2047, QLatin1Char('p')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    const QList<Channel> items = {
        item(QString(600, QLatin1Char('i')), longName, QString(5000, QLatin1Char('u')), QString(1100, QLatin1Char('g')),
             QStringLiteral("data:image/png;base64,AAAA"), QString(300, QLatin1Char('t')), QString(40, QLatin1Char('y'))),
        item("2", pairAtCut, "http://h/2", "G", QString(2049, QLatin1Char('l'))),
        item("3", "three", "http://h/3", QString(), QString(2048, QLatin1Char('l'))),
    };
    run(db.replaceSection("live", items));

    const auto rows = rawRows(db, "SELECT length(id), length(name), length(stream_url), logo_url IS NULL, "
                                  "length(group_title), length(type), length(tvg_id) FROM channels ORDER BY ord");
    // Each text is cut to its column's limit: id 600 to 512, name 3000 to 2048, address 5000 to
    // 4096, group 1100 to 1024, type 40 to 32, guide id 300 to 256. The data: logo is not cut but
    // stored as NULL.
    EXPECT_EQ(rows[0], (QStringList{"512", "2048", "4096", "1", "1024", "32", "256"}));
    // The name has 2047 letters and then a character of two UTF-16 units. A cut at 2048 would keep
    // half of that character, so the cut moves back by one.
    EXPECT_EQ(rows[1][1], "2047"); // the pair is not split
    EXPECT_EQ(rows[1][3], "1");    // 2049 characters: dropped
    EXPECT_EQ(rows[2][3], "0");    // 2048 characters: kept
    EXPECT_EQ(rows[2][4], "NULL"); // an absent category stays absent

    const QList<Channel> back = run(db.readSection("live"));
    // Reading gives the cut values. A hash taken over the list read back would therefore not match
    // the stored one, which is made from the list as it was handed in.
    EXPECT_EQ(back[0].name, longName.left(2048));
    EXPECT_EQ(back[1].name, pairAtCut.left(2047));
    EXPECT_EQ(back[2].logoUrl, QString(2048, QLatin1Char('l')));
    EXPECT_EQ(run(db.getSyncState("live"))->contentHash, CatalogDatabase::sectionHashSliced(items, true));
    // The hash covers the uncut values, so the same list is unchanged.
    EXPECT_FALSE(run(db.replaceSectionIfChanged("live", items)));
}

TEST_F(CatalogWrite, TextsOfEveryEncodedWidthComeBackExactly)
{
    // One to three UTF-8 bytes at each width's edges, a pair outside the BMP
    // (stored as UTF-16), and a long text after a short one in the same column.
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("plain ascii \x7f"),
        QString::fromUtf8("\xC2\x80 \xDF\xBF caf\xC3\xA9"),
        QString::fromUtf8("\xE0\xA0\x80 \xEF\xBF\xBF \xED\x9F\xBF \xEE\x80\x80 \xD9\x82\xD9\x86\xD8\xA7\xD8\xA9"),
        QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 after"),
        QString(250, QChar(0x4E2D)),
    };
    QList<Channel> items;
    int n = 0;
    for (const QString& t : texts) {
        const QString id = QString::number(++n);
        // The same text goes into name, group, logo and guide id, so each of these columns meets
        // every width. The null text is replaced in the name, and null is tried only in the other
        // three.
        items.append(item(id, t.isNull() ? QStringLiteral("name") : t, "http://h/" + id, t, t, t));
    }
    run(db.replaceSection("live", items));
    const QList<Channel> back = run(db.readSection("live"));
    ASSERT_EQ(back.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].name, items[i].name);
        // Null and empty count as the same here, since the store need not keep them apart. For the
        // logo and the guide id, value_or folds a missing value into an empty one.
        EXPECT_EQ(back[i].groupTitle.isEmpty(), items[i].groupTitle.isEmpty());
        if (!items[i].groupTitle.isEmpty()) {
            EXPECT_EQ(back[i].groupTitle, items[i].groupTitle);
        }
        EXPECT_EQ(back[i].logoUrl.value_or(QString()), items[i].logoUrl.value_or(QString()));
        EXPECT_EQ(back[i].tvgId.value_or(QString()), items[i].tvgId.value_or(QString()));
    }
    // The stored bytes are UTF-8 of the same length SQLite counts.
    EXPECT_EQ(rawRows(db, "SELECT length(name) FROM channels WHERE id = '7'"), (QList<QStringList>{{"250"}}));
}

TEST_F(CatalogWrite, GuideIdsOnlyForLiveAndRadios)
{
    const QList<Channel> items = {item("1", "A", "http://h/a", "G", std::nullopt, QStringLiteral("a.tv"), "movie")};
    run(db.replaceSection("movies", items));
    run(db.replaceSection("radios", items));
    // The two sections were given the same item, so the difference comes from the section name
    // alone. rawRows shows an SQL NULL as the text "NULL".
    EXPECT_EQ(rawRows(db, "SELECT section, tvg_id FROM channels ORDER BY section"),
              (QList<QStringList>{{"movies", "NULL"}, {"radios", "a.tv"}}));
    EXPECT_EQ(run(db.readSection("movies"))[0].type, "movie");
}

TEST_F(CatalogWrite, MetadataDropsCategoryListsThenFallsBackToEmpty)
{
    QJsonArray bigList;
    for (int i = 0; i < 20000; ++i)
        bigList.append(QStringLiteral("category number %1").arg(i));
    // The 20000 names make more than 400,000 characters of JSON, which is too long to store. Both
    // category lists are dropped together, even the series list with its single entry, and the
    // guide address survives.
    QJsonObject meta{{"epgUrl", "http://guide/x.xml"}, {"vodCategories", bigList}, {"seriesCategories", QJsonArray{"a"}}};
    run(db.setMetadata(meta));
    EXPECT_EQ(run(db.readMetadata()), (QJsonObject{{"epgUrl", "http://guide/x.xml"}}));

    QJsonObject huge{{"blob", QString(300000, QLatin1Char('x'))}};
    // There is no category list to drop here, so nothing can shorten the value and an empty object
    // is stored in its place.
    run(db.setMetadata(huge));
    EXPECT_EQ(run(db.getMeta("metadata")), QStringLiteral("{}"));
    EXPECT_EQ(run(db.readMetadata()), QJsonObject());

    // An array is valid JSON but not an object, and it reads as empty metadata instead of failing.
    run(db.setMeta("metadata", "[1,2]"));
    EXPECT_EQ(run(db.readMetadata()), QJsonObject());
    run(db.setMeta("catchup_archive_v1", "x|y"));
    // An empty value replaces the old one and is kept as a value. Only a key that was never set
    // reads as nullopt.
    run(db.setMeta("catchup_archive_v1", ""));
    EXPECT_EQ(run(db.getMeta("catchup_archive_v1")), QStringLiteral(""));
    EXPECT_FALSE(run(db.getMeta("nothing")).has_value());
}

TEST_F(CatalogWrite, WholeCatalogueRoundTrip)
{
    // Before anything is stored the answer is nullopt, not a catalogue with empty lists.
    EXPECT_FALSE(run(db.readCatalog()).has_value());
    PlaylistData data;
    data.name = "Mine";
    data.liveTv = numbered(3, "live");
    data.movies = numbered(2, "movie");
    data.series = numbered(1, "series");
    data.radios = numbered(2, "radio");
    data.metadata = QJsonObject{{"epgUrl", "http://guide"}};
    run(db.replaceCatalog(data));

    const auto back = run(db.readCatalog());
    ASSERT_TRUE(back.has_value());
    // The name "Mine" is not stored. A catalogue read back carries a fixed name, and its
    // categories come back empty.
    EXPECT_EQ(back->name, "Playlist");
    EXPECT_EQ(back->liveTv, data.liveTv);
    EXPECT_EQ(back->movies, data.movies);
    EXPECT_EQ(back->series, data.series);
    EXPECT_EQ(back->radios, data.radios);
    EXPECT_TRUE(back->categories.isEmpty());
    EXPECT_EQ(back->metadata, data.metadata);

    clock.advance(1000);
    data.movies[0].name = "changed";
    run(db.upsertCatalogIncremental(data));
    // Only a movie changed, yet the live section is stamped with the new time as well, because an
    // unchanged section still counts as synced.
    EXPECT_EQ(run(db.getSyncState("live"))->lastSyncMs, clock.nowMs());
    EXPECT_EQ(run(db.readSection("movies"))[0].name, "changed");
}

// The sections of one load are stored as parts of one catalogue: an end
// between two of them (the hook stops the write where it stands, as an
// abrupt end of the process would) leaves a file that says so, also to the
// next run, until a write of the whole catalogue ends.
TEST_F(CatalogWrite, AWriteOfSeveralSectionsSaysWhetherItEndedWhole)
{
    EXPECT_TRUE(run(db.isWrittenWhole()));
    // Live and radios are enough for the file to count as whole. Movies and series have not been
    // stored at this point.
    EXPECT_TRUE(run(db.replaceSectionsIfChanged({{"live", numbered(3, "live")}, {"radios", numbered(2, "radio")}})));
    EXPECT_TRUE(run(db.isWrittenWhole()));
    EXPECT_FALSE(run(db.replaceSectionsIfChanged({{"live", numbered(3, "live")}, {"radios", numbered(2, "radio")}})));

    struct Case {
        const char* name;
        std::function<void()> write;
    };
    PlaylistData whole;
    whole.liveTv = numbered(5, "live");
    whole.radios = numbered(4, "radio");
    const Case cases[] = {
        {"the live list and the radios",
         [&] { run(db.replaceSectionsIfChanged({{"live", numbered(6, "live")}, {"radios", numbered(1, "radio")}})); }},
        {"a saved catalogue", [&] { run(db.upsertCatalogIncremental(whole)); }},
        {"a moved cache file", [&] { run(db.replaceCatalog(whole)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook runs once a section is stored. Throwing on "live" ends the write with that
        // section in the file and the rest of the load still to come.
        db.setSectionStoredHook([](const QString& section) {
            if (section == "live")
                throw std::runtime_error("the process ends here");
        });
        EXPECT_THROW(c.write(), std::exception);
        // Without this the complete write at the end of the loop would throw on "live" too.
        db.setSectionStoredHook({});
        EXPECT_FALSE(run(db.isWrittenWhole()));
        // The count is now 6 or 5 and no longer 3, so the new live list did reach the file. The
        // write stopped halfway and was not rolled back.
        EXPECT_NE(run(db.sectionCount("live")), 3);
        {
            // The next start reads the same.
            CatalogDatabase next(dir.path());
            EXPECT_FALSE(run(next.isWrittenWhole()));
        }
        // A complete write clears the mark and brings live back to 3 items, which the count check
        // of the next case relies on.
        run(db.replaceSectionsIfChanged({{"live", numbered(3, "live")}, {"radios", numbered(2, "radio")}}));
        EXPECT_TRUE(run(db.isWrittenWhole()));
        EXPECT_EQ(run(db.sectionCount("radios")), 2);
    }
    // A file from before: its live section stored, its radios never.
    run(db.clear());
    // No write was cut short here, but radios have no sync row, so the file is not whole. Storing
    // them as an empty list adds the row and completes it.
    run(db.replaceSection("live", numbered(3, "live")));
    EXPECT_FALSE(run(db.isWrittenWhole()));
    run(db.replaceSection("radios", {}));
    EXPECT_TRUE(run(db.isWrittenWhole()));
    // Emptied, the file holds no part of anything.
    db.setSectionStoredHook([](const QString&) { throw std::runtime_error("the process ends here"); });
    EXPECT_THROW(run(db.replaceSectionsIfChanged({{"live", numbered(1)}, {"radios", {}}})), std::exception);
    db.setSectionStoredHook({});
    // Clearing must remove the mark of the unfinished write along with the rows, or the emptied
    // file would go on calling itself partial.
    run(db.clear());
    EXPECT_TRUE(run(db.isWrittenWhole()));
}
