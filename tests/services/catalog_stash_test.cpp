// The catalogue stash on a real catalog.db and prepared sections written by
// the writer, in a temporary no-backup folder, with the switch steps run in
// the order the app runs them: swapOut, clear, restoreIncoming.
#include "services/catalog_stash.h"

#include "services/catalog_clear_job.h"
#include "services/catalog_clear_latch.h"
#include "services/catalog_test_support.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"

#include <QDateTime>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace cattest;
using olvotest::run;
using olvotest::TempDir;

namespace {

// Taking the string by value lets the coroutine frame own it, so the caller's temporary may die
// before the task is awaited.
QCoro::Task<QString> answer(QString s) { co_return s; }

// Writes one section of `n` records in a single category. The words in the names make each
// playlist searchable: section "movies" with word "afilm" gives "afilm 0" to "afilm 19". Ids and
// category ordinals are both the record's index, so `cat.ordinals` has to be filled in step with
// `recs`.
void writeMovies(const QString& dir, const QString& section, const QString& word, int n = 20)
{
    QVector<PreparedRecord> recs;
    PreparedCategory cat{QStringLiteral("Films"), {}};
    for (int i = 0; i < n; ++i) {
        recs.append(PreparedRecord{QString::number(i), QStringLiteral("%1 %2").arg(word).arg(i),
                                   QStringLiteral("http://h/%1/%2").arg(word).arg(i), std::nullopt, cat.name,
                                   section == QStringLiteral("series") ? QStringLiteral("series") : QStringLiteral("movie")});
        cat.ordinals.append(quint32(i));
    }
    PreparedStoreWriter::writeAll({cat}, dir, {}, {}, 0, recs, section, 0);
}

// A file that claims `bytes` without taking the disk space.
void sparseFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    // ASSERT_TRUE returns from this helper alone. A failed open marks the test as failed, but the
    // calling test body still goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(bytes));
}

// The fixture wires a CatalogStash to a real database and prepared service in one temporary
// folder. Member order matters: `db` and `prepared` take their paths from `root`, and `stash` is
// built last from ports that point back at the fixture. Destruction runs the other way, so the
// stash goes before the objects its callbacks use.
class Stash : public ::testing::Test {
protected:
    TempDir root; // the no-backup folder
    CatalogDatabase db{root.path()};
    PreparedCatalogService prepared{root.path() + QStringLiteral("/prepared")};
    // The clock the stash sees. The port reads this member at each call, so a test ages a saved
    // catalogue with `now +=` instead of waiting.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    CatalogStash stash{ports()};

    // Runs while `stash` is being initialised, so it may use only members declared above it. The
    // lambdas capture `this` and the folder path, and look at `db`, `prepared` and `now` when they
    // are called.
    CatalogStashPorts ports()
    {
        CatalogStashPorts p;
        const QString dir = root.path();
        p.noBackupDir = [dir] { return dir; };
        p.preparedDir = [dir] { return answer(dir + QStringLiteral("/prepared")); };
        // The database itself moves catalog.db, because it holds the file open. The cancel check
        // is passed through, so the stash can still call off a move that has not begun.
        p.moveFileOut = [this](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileOut(path, c); };
        p.moveFileIn = [this](QString path, CatalogStashPorts::CancelCheck c) { return db.moveFileIn(path, c); };
        p.invalidatePrepared = [this] {
            prepared.invalidate(QStringLiteral("movies"));
            prepared.invalidate(QStringLiteral("series"));
        };
        p.now = [this] { return now; };
        return p;
    }
    QString preparedDir() const { return root.path() + QStringLiteral("/prepared"); }
    QString stashPath(const QString& rel) const { return root.path() + QStringLiteral("/stash/") + rel; }

    // What a load of playlist `tag` leaves behind: live channels in the
    // database and prepared movies and series.
    void load(const QString& tag)
    {
        // For tag "a" the live channels are named "a0" to "a4", and the prepared names start with
        // "afilm" and "ashow". A later check can thus tell from a name alone whose catalogue is
        // loaded.
        run(db.replaceSection(QStringLiteral("live"), numbered(5, tag)));
        writeMovies(preparedDir(), QStringLiteral("movies"), tag + QStringLiteral("film"));
        writeMovies(preparedDir(), QStringLiteral("series"), tag + QStringLiteral("show"));
    }
    // The switch's clear step.
    void clear()
    {
        // Belongs between swapOut and restoreIncoming. Run any earlier it would wipe the catalogue
        // before it is saved, and any later it would wipe the one just brought back.
        run(prepared.deleteSection(QStringLiteral("movies")));
        run(prepared.deleteSection(QStringLiteral("series")));
        run(db.clear());
    }
    QStringList live() { return names(run(db.readSection(QStringLiteral("live")))); }
    // The first name a prepared search finds for `word`, or "" when none.
    QString firstPrepared(const QString& section, const QString& word, int generation)
    {
        auto page = run(prepared.searchSection(section, word, 5, 0, generation));
        // A search that returns no page and one that returns an empty page both end as an empty
        // string, so callers can't tell a missing section from a word without hits.
        if (!page || page->rows.isEmpty())
            return QString();
        return page->rows.first().channel.name;
    }
    // Reads stash.json from a folder inside the stash, such as "slot". The result is empty when
    // the file can't be opened; text that doesn't parse gives an empty object instead.
    std::optional<QJsonObject> marker(const QString& slotDir)
    {
        QFile f(stashPath(slotDir + QStringLiteral("/stash.json")));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QStringList preparedFiles(const QString& prefix)
    {
        QStringList out;
        // QDir::Files leaves folders out, so a folder named like a section file is not counted.
        // The failed move test relies on this.
        for (const QString& n : QDir(preparedDir()).entryList(QDir::Files))
            if (n.startsWith(prefix))
                out.append(n);
        return out;
    }
    // Runs a whole switch and returns true when the incoming catalogue was both set aside and
    // restored. False therefore covers two cases: nothing usable was waiting, or the restore
    // failed. `restored` is written only when a restore was tried, and the clear runs in either
    // case.
    bool switchTo(const std::optional<QString>& current, const QString& incoming, StashRestoreResult* restored = nullptr)
    {
        const StashSwapResult swap = run(stash.swapOut(current, incoming));
        clear();
        if (swap.incomingSetAside) {
            const StashRestoreResult r = run(stash.restoreIncoming());
            if (restored)
                *restored = r;
            return r.ok;
        }
        return false;
    }
};

} // namespace

TEST_F(Stash, SwitchingBackWithinADayRestoresWithoutALoad)
{
    load(QStringLiteral("a"));
    // A half-written file of another prepare: neither moved nor counted.
    sparseFile(preparedDir() + QStringLiteral("/movies.data.part"), 301LL << 20);
    // Taken before the switch, because catalog.db is moved out of this place by it. The same time
    // must turn up in the marker and again in the restore result.
    const qint64 catalogTime = QFileInfo(root.file(QStringLiteral("catalog.db"))).lastModified().toMSecsSinceEpoch();

    // False because the stash is still empty: there is nothing of B's to bring back. A is saved
    // all the same.
    EXPECT_FALSE(switchTo(QStringLiteral("A"), QStringLiteral("B")));
    const auto m = marker(QStringLiteral("slot"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value("v").toInt(), 1);
    EXPECT_EQ(m->value("owner").toString(), QStringLiteral("A"));
    // The two times come from different sources: savedAtMs from the stash's clock, catalogMs from
    // the file's own modification time.
    EXPECT_EQ(m->value("savedAtMs").toInteger(), now);
    EXPECT_EQ(m->value("catalogMs").toInteger(), catalogTime);
    const QJsonArray files = m->value("files").toArray();
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files.first().toString(), QStringLiteral("catalog.db"));
    EXPECT_TRUE(files.contains(QStringLiteral("prepared/movies.meta")));
    EXPECT_TRUE(files.contains(QStringLiteral("prepared/series.data")));
    EXPECT_FALSE(files.contains(QStringLiteral("prepared/movies.data.part")));
    // The half-written file alone is 301 MiB, so a total below 300 MiB shows that it was left out
    // of the sum.
    EXPECT_LT(m->value("bytes").toInteger(), 300LL << 20);
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("tmp"))).exists());
    EXPECT_TRUE(live().isEmpty()); // the switch cleared A

    load(QStringLiteral("b"));
    // 23 hours is 82,800,000 ms, still inside the day of 86,400,000 ms, so A's saved copy stays
    // usable.
    now += 23LL * 3600 * 1000;
    StashRestoreResult restored;
    EXPECT_TRUE(switchTo(QStringLiteral("B"), QStringLiteral("A"), &restored));
    // The restore reports the age of A's data, not the moment of the switch: moving the clock by
    // 23 hours leaves this value alone.
    EXPECT_EQ(restored.catalogMs, std::optional<qint64>(catalogTime));
    EXPECT_EQ(live(), names(numbered(5, QStringLiteral("a"))));
    EXPECT_EQ(firstPrepared(QStringLiteral("movies"), QStringLiteral("afilm 3"), 2), QStringLiteral("afilm 3"));
    EXPECT_EQ(firstPrepared(QStringLiteral("series"), QStringLiteral("ashow 4"), 2), QStringLiteral("ashow 4"));
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("incoming"))).exists());
    // B now waits in the slot.
    EXPECT_EQ(marker(QStringLiteral("slot"))->value("owner").toString(), QStringLiteral("B"));
}

TEST_F(Stash, TheClearJobOfASwitchSetsAsideAndTheSwitchRestores)
{
    CatalogClearJob job;
    // Hooks the stash and the prepared service into the job. The database step is added by the
    // test itself, and it has to empty the database after the stash has taken its copy.
    attachCatalogStash(job, stash, prepared);
    job.setStep(QStringLiteral("database"), [this](CatalogClearContext&) { return db.clear(); });
    load(QStringLiteral("a"));
    // Opens a reader on purpose, so that the hasReader check below can show the job let go of it
    // along with the files.
    ASSERT_TRUE(run(prepared.reader(QStringLiteral("movies"), 1))); // a browser reads A's movies
    CatalogClearContext toB;
    toB.switching = true;
    toB.currentOwner = QStringLiteral("A");
    toB.incomingOwner = QStringLiteral("B");
    EXPECT_TRUE(run(job.run(toB)).ok);
    // The job writes its finding back into the context it was given, so the flag has meaning only
    // after the run.
    EXPECT_FALSE(toB.incomingSetAside);
    EXPECT_EQ(marker(QStringLiteral("slot"))->value("owner").toString(), QStringLiteral("A"));
    EXPECT_FALSE(prepared.hasReader(QStringLiteral("movies")));
    EXPECT_TRUE(preparedFiles(QStringLiteral("movies.")).isEmpty());
    EXPECT_TRUE(live().isEmpty());

    load(QStringLiteral("b"));
    CatalogClearContext toA;
    toA.switching = true;
    toA.currentOwner = QStringLiteral("B");
    toA.incomingOwner = QStringLiteral("A");
    EXPECT_TRUE(run(job.run(toA)).ok);
    EXPECT_TRUE(toA.incomingSetAside);
    EXPECT_TRUE(live().isEmpty()); // B was cleared; A waits
    // The job ends with A still set aside; bringing it back is a separate call. That call uses up
    // what was waiting, which is why the second one further down returns nothing.
    const std::optional<qint64> restoredMs = run(restoreSetAsideCatalogue(&stash));
    ASSERT_TRUE(restoredMs);
    EXPECT_GT(*restoredMs, 0);
    EXPECT_EQ(live(), names(numbered(5, QStringLiteral("a"))));
    EXPECT_EQ(firstPrepared(QStringLiteral("movies"), QStringLiteral("afilm 2"), 2), QStringLiteral("afilm 2"));
    // Nothing set aside: nothing restored.
    EXPECT_FALSE(run(restoreSetAsideCatalogue(&stash)));

    // The user's own clear, outside a switch, removes the stash as well.
    CatalogClearContext plain;
    // `switching` is not set here, so the job treats this as a plain clear. The stash goes too,
    // although B's catalogue was saved by the switch before.
    EXPECT_TRUE(run(job.run(plain)).ok);
    EXPECT_FALSE(QDir(root.path() + QStringLiteral("/stash")).exists());
    EXPECT_TRUE(live().isEmpty());
}

// There is one slot, not one per playlist. Going A, B, C, A, the save of B replaces A, so the last
// switch finds B in the slot, restores nothing and leaves C there.
TEST_F(Stash, OnlyTheCatalogueLastSwitchedAwayFromIsKept)
{
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    load(QStringLiteral("b"));
    EXPECT_FALSE(switchTo(QStringLiteral("B"), QStringLiteral("C")));
    EXPECT_EQ(marker(QStringLiteral("slot"))->value("owner").toString(), QStringLiteral("B"));
    load(QStringLiteral("c"));
    EXPECT_FALSE(switchTo(QStringLiteral("C"), QStringLiteral("A")));
    EXPECT_TRUE(live().isEmpty());
    EXPECT_EQ(marker(QStringLiteral("slot"))->value("owner").toString(), QStringLiteral("C"));
}

TEST_F(Stash, ACatalogueOlderThanADayIsDeletedNotRestored)
{
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    load(QStringLiteral("b"));
    // 86,401,000 ms, one second past the day. Together with the 23 hour case this pins the limit
    // from both sides.
    now += 24LL * 3600 * 1000 + 1000;
    // Calls swapOut alone, since the age is judged there and no clear or restore is needed to see
    // the outcome.
    EXPECT_FALSE(run(stash.swapOut(QStringLiteral("B"), QStringLiteral("A"))).incomingSetAside);
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("incoming"))).exists());
    // An expired slot does not stop the save: B still takes the place A had.
    EXPECT_EQ(marker(QStringLiteral("slot"))->value("owner").toString(), QStringLiteral("B"));
}

TEST_F(Stash, SameOwnerOrNoLiveChannelsSavesNothingButStillSetsAside)
{
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    load(QStringLiteral("b"));
    // Reloading into A while A's catalogue is loaded: nothing saved.
    EXPECT_TRUE(run(stash.swapOut(QStringLiteral("A"), QStringLiteral("A"))).incomingSetAside);
    // A's files have moved from the slot to the incoming folder and nothing was saved in their
    // place, so the slot folder must be gone.
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("slot"))).exists());
    EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("catalog.db"))));
    // No clear ran before this restore, so "b0" to "b4" are still in the loaded database. The move
    // in has to replace that catalog.db rather than need an empty place.
    EXPECT_TRUE(run(stash.restoreIncoming()).ok);
    EXPECT_EQ(live(), names(numbered(5, QStringLiteral("a"))));

    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    // A missing owner and an empty one must be treated alike. In either case nothing can be saved,
    // because a marker without an owner would not be accepted later.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        load(QStringLiteral("b"));
        StashSwapResult r = run(stash.swapOut(none, QStringLiteral("C")));
        EXPECT_FALSE(r.incomingSetAside);
        EXPECT_FALSE(QDir(stashPath(QStringLiteral("slot"))).exists()); // A's slot was foreign to C
        // With no owner to save under, the loaded database must stay where it is and not be moved
        // out.
        EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("catalog.db"))));
    }
}

TEST_F(Stash, ACatalogueOverTheSizeLimitIsNotSaved)
{
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    load(QStringLiteral("b"));
    // Unlike the ".part" file in the first test, this one counts towards the total and pushes B
    // over the limit.
    sparseFile(preparedDir() + QStringLiteral("/movies.pad"), 301LL << 20);
    // A is still set aside and restored; B is cleared with the rest.
    StashRestoreResult restored;
    // Saving B and setting A aside are decided apart: B is too large to keep, yet the switch still
    // succeeds for A.
    EXPECT_TRUE(switchTo(QStringLiteral("B"), QStringLiteral("A"), &restored));
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("slot"))).exists());
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("tmp"))).exists());
    EXPECT_EQ(live(), names(numbered(5, QStringLiteral("a"))));
}

TEST_F(Stash, ASlotOverTheSizeLimitIsDeletedNotRestored)
{
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    // The file is added after the save, so neither the marker's `bytes` nor its file list knows of
    // it. The slot is refused only if the size on disk is measured again on the way back.
    sparseFile(stashPath(QStringLiteral("slot/prepared/movies.pad")), 301LL << 20);
    // Passing no current owner keeps the save out of the picture, so what happens to the slot
    // comes from the check of A alone.
    EXPECT_FALSE(run(stash.swapOut(std::nullopt, QStringLiteral("A"))).incomingSetAside);
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("slot"))).exists());
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("incoming"))).exists());
}

TEST_F(Stash, DamagedOrForeignMarkersCountAsNoSlot)
{
    // The cases cover a wrong version, an empty, missing or unusable field, a document that isn't
    // an object, and text that isn't JSON. Version 1.5 is there because it must not be cut down to
    // 1, and catalogMs "1" because a number written as text doesn't count.
    const QByteArray bad[] = {
        R"({"v":2,"owner":"A","catalogMs":1})",
        R"({"v":1,"owner":"","catalogMs":1})",
        R"({"v":1,"owner":"A","catalogMs":"1"})",
        R"({"v":1,"catalogMs":1})",
        R"({"v":1.5,"owner":"A","catalogMs":1})",
        R"(["v",1])",
        "{not json",
        "",
    };
    for (const QByteArray& text : bad) {
        // Both ways into the slot must judge a marker alike. Each pass builds the slot anew, since
        // the one before ended with it deleted.
        for (bool viaDrop : {false, true}) {
            QDir().mkpath(stashPath(QStringLiteral("slot")));
            // This local `db` hides the fixture's database and is just an empty file. With
            // catalog.db present in each pass, the marker text is what varies between the cases.
            QFile db(stashPath(QStringLiteral("slot/catalog.db")));
            ASSERT_TRUE(db.open(QIODevice::WriteOnly));
            db.close();
            QFile m(stashPath(QStringLiteral("slot/stash.json")));
            ASSERT_TRUE(m.open(QIODevice::WriteOnly));
            m.write(text);
            // Closing flushes the buffered text to disk; the stash reads the file by its path
            // straight afterwards.
            m.close();
            if (viaDrop)
                EXPECT_TRUE(run(stash.dropUnless({QStringLiteral("A")}))) << text.constData();
            else
                EXPECT_FALSE(run(stash.swapOut(std::nullopt, QStringLiteral("A"))).incomingSetAside) << text.constData();
            EXPECT_FALSE(QDir(stashPath(QStringLiteral("slot"))).exists()) << text.constData();
        }
    }
    // restoreIncoming without a marker does nothing and cleans up.
    QDir().mkpath(stashPath(QStringLiteral("incoming")));
    // The incoming folder exists but holds no marker, as if a switch had been cut short. The
    // restore must fail and still remove the folder.
    EXPECT_FALSE(run(stash.restoreIncoming()).ok);
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("incoming"))).exists());
}

TEST_F(Stash, DropUnlessKeepsAListedOwnerAndDeleteAllRemovesEverything)
{
    // dropUnless returns whether it deleted a slot, not whether one was kept. It is false with no
    // slot at all, false while the owner is listed, and true once when A is not in the list.
    EXPECT_FALSE(run(stash.dropUnless({QStringLiteral("A")})));
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_FALSE(run(stash.dropUnless({QStringLiteral("A"), QStringLiteral("B")})));
    EXPECT_TRUE(QDir(stashPath(QStringLiteral("slot"))).exists());
    EXPECT_TRUE(run(stash.dropUnless({QStringLiteral("B")})));
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("slot"))).exists());
    EXPECT_FALSE(run(stash.dropUnless({QStringLiteral("B")})));

    load(QStringLiteral("b"));
    switchTo(QStringLiteral("B"), QStringLiteral("C"));
    // Removes the stash folder itself, not just the slot inside it.
    run(stash.deleteAll());
    EXPECT_FALSE(QDir(root.path() + QStringLiteral("/stash")).exists());
}

TEST_F(Stash, ASectionThatFailsToMoveInIsRemovedWhole)
{
    // Created before the first load because it records log lines only while it lives.
    LogRecorder log;
    load(QStringLiteral("a"));
    switchTo(QStringLiteral("A"), QStringLiteral("B"));
    load(QStringLiteral("b"));
    // The steps are run one by one instead of through switchTo, because the obstacle has to be
    // placed after the clear and before the restore.
    const StashSwapResult swap = run(stash.swapOut(QStringLiteral("B"), QStringLiteral("A")));
    ASSERT_TRUE(swap.incomingSetAside);
    clear();
    // Something in the way of one series file: a folder of the same name.
    QDir().mkpath(preparedDir() + QStringLiteral("/series.data/busy"));
    // The folder in the way has a child, so a file can't simply replace it and the move of
    // series.data fails.
    const StashRestoreResult r = run(stash.restoreIncoming());
    // Still ok: a prepared section that can't be moved is lost alone, while the database and the
    // other section come back.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(log.contains(QStringLiteral("[Stash] move in failed (series): ")));
    // The series files that could have moved must not stay behind either, as a section with some
    // of its files missing can't be read.
    EXPECT_TRUE(preparedFiles(QStringLiteral("series.")).isEmpty());
    EXPECT_EQ(preparedFiles(QStringLiteral("movies.")).size(), 5);
    EXPECT_EQ(live(), names(numbered(5, QStringLiteral("a"))));
    EXPECT_EQ(firstPrepared(QStringLiteral("movies"), QStringLiteral("afilm 7"), 1), QStringLiteral("afilm 7"));
    EXPECT_TRUE(firstPrepared(QStringLiteral("series"), QStringLiteral("ashow 7"), 1).isEmpty());
    EXPECT_FALSE(QDir(stashPath(QStringLiteral("incoming"))).exists());
}

namespace {
// A database move that sits in a queue until `release` says so; it looks at
// the cancel check where the real one does: when it starts and before
// renaming.
QCoro::Task<bool> slowMove(QString from, QString to, std::shared_ptr<bool> release, bool claimFirst,
                           CatalogStashPorts::CancelCheck cancel)
{
    // With `claimFirst` the move asks once at the start and counts as begun when the answer is
    // false. Without it, the first question comes after the release, like a job that waited in a
    // queue.
    if (claimFirst && cancel())
        co_return false;
    // Polls every 5 ms. Awaiting the timer hands control back to the event loop, so the stash's
    // own limit can run out meanwhile. The flag is shared, so it outlives the loop pass that made
    // it.
    while (!*release) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
    }
    // For a move that has begun, this second check must still answer false after the limit has
    // passed; otherwise the file would never be renamed in that case.
    if (cancel())
        co_return false;
    co_return QFile::rename(from, to);
}
} // namespace

TEST(StashMoveLimit, AMoveThatOutlivesItsLimitNeverLandsAndOneUnderWayIsWaitedFor)
{
    for (bool claimFirst : {false, true}) {
        TempDir root;
        const QString dir = root.path();
        QFile db(root.file(QStringLiteral("catalog.db")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        // Any bytes will do, as the file is only renamed here and never opened as a database.
        db.write("sqlite");
        db.close();
        CatalogStashPorts p;
        p.noBackupDir = [dir] { return dir; };
        p.preparedDir = [dir] { return answer(dir + QStringLiteral("/prepared")); };
        // A move still queued is let go only once the stash has given up on
        // it; one that has begun is let go after the limit, and the stash
        // waits for it either way.
        auto release = std::make_shared<bool>(false);
        QTimer releaseLater;
        releaseLater.setSingleShot(true);
        QObject::connect(&releaseLater, &QTimer::timeout, [release] { *release = true; });
        // Started before swapOut, so it fires while `run` is waiting on it. In the queued case it
        // never starts, and the flag stays false until swapOut has returned.
        if (claimFirst)
            releaseLater.start(200);
        p.moveFileOut = [dir, claimFirst, release](QString to, CatalogStashPorts::CancelCheck c) {
            return slowMove(dir + QStringLiteral("/catalog.db"), to, release, claimFirst, std::move(c));
        };
        // Needed to fill the port only; this test never restores.
        p.moveFileIn = p.moveFileOut;
        p.invalidatePrepared = [] {};
        p.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
        // The last argument shortens the move limit to 20, well below the 200 ms release, so the
        // limit runs out first in both passes.
        CatalogStash stash(p, CatalogStash::kMaxAgeMs, CatalogStash::kMaxBytes, 20);
        // In the queued case this can return only because the stash gives up, since nothing has
        // released the move yet. In the other it must last until the release.
        run(stash.swapOut(QStringLiteral("A"), QStringLiteral("B")));
        *release = true;
        // The late move ends too, and its folder goes.
        EXPECT_TRUE(olvotest::waitUntil([&] { return !QDir(dir + QStringLiteral("/stash/tmp")).exists(); }));
        if (claimFirst) {
            // It had begun: the stash waited for it and kept the catalogue.
            EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/stash/slot/catalog.db")));
            // Moved, not copied: once the file is in the slot, the old place is empty.
            EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("catalog.db"))));
        } else {
            // Still queued at the limit: it gives up, the file stays put.
            EXPECT_FALSE(QDir(dir + QStringLiteral("/stash/slot")).exists());
            EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("catalog.db"))));
        }
    }
}
