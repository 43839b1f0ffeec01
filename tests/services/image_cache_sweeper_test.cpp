// The orphan sweep on temporary cache folders, and the daily maintenance
// run that drives it.
#include "services/image_cache_maintenance.h"
#include "services/image_cache_sweeper.h"
#include "services/image_caches.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "utils/app_lifecycle.h"
#include "core/shared_flight.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroSignal>

namespace {

// Ages and times in these tests are in milliseconds. The LL suffix makes the product 64-bit from
// the first factor on, so 100 * kHour is computed in 64 bits too.
constexpr qint64 kHour = 3600LL * 1000;
// The fixed time that file ages count back from. The sweep gets it as a parameter and the
// maintenance tests through a ManualClock, so no result depends on the time of the machine.
const qint64 kNow = 1'800'000'000'000LL;

// Puts i into the first group as eight hex digits, padded with zeros, so uuidName(0x15) begins
// with 00000015. The names therefore sort in the order of their numbers, which matters for files
// of equal age. An empty ext gives the bare UUID.
QString uuidName(int i, const QString& ext = QStringLiteral(".jpg"))
{
    return QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0')) + ext;
}

// A cache folder and its JSON record side by side in a temporary directory. The record lies
// outside the folder, so it is never among the files that a sweep scans.
class SweepFolder {
public:
    // Makes the folder but no record. A test that calls neither record() nor writeRecord() has the
    // case of a missing record.
    SweepFolder() { QDir().mkpath(dirPath()); }
    QString dirPath() const { return _dir.path() + QStringLiteral("/olvoMoviePosters"); }
    QString repoPath() const { return _dir.path() + QStringLiteral("/olvoMoviePosters.json"); }
    QString path(const QString& name) const { return dirPath() + QLatin1Char('/') + name; }

    // A file of `bytes` bytes last modified `ageMs` before kNow.
    void file(const QString& name, qint64 ageMs, int bytes = 10) const
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'x'));
        // The bytes must reach the disk before the time is set. Left in the buffer, they would be
        // written by close() and the file would get the current time instead of the wanted age.
        f.flush();
        // Qt needs the file to be open for this call, so it stands before close().
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(kNow - ageMs), QFileDevice::FileModificationTime);
        f.close();
    }
    // Writes a well-formed record with one object for each path, replacing an earlier record. The
    // paths go in as they are, so a test can add folders in front of a name.
    void record(const QStringList& relativePaths) const
    {
        QJsonArray a;
        for (const QString& p : relativePaths)
            a.append(QJsonObject{{QStringLiteral("relativePath"), p}, {QStringLiteral("url"), QStringLiteral("http://x/") + p}});
        writeRecord(QJsonDocument(a).toJson());
    }
    // Takes raw bytes so that a test can also store blank, cut off or wrongly shaped text, which
    // record() cannot produce.
    void writeRecord(const QByteArray& text) const
    {
        QFile f(repoPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    SweepReport sweep(int maxDeletes = 20000) const
    {
        // A file must be at least a day old by kNow to be deleted. The default limit of 20000 is
        // far above the number of files in any test here, so it matters just where a test passes
        // its own.
        return sweepImageCacheDirSync(dirPath(), maxDeletes, 24 * kHour, kNow, repoPath());
    }
    QString base() const { return _dir.path(); }

private:
    olvotest::TempDir _dir;
};

} // namespace

TEST(ImageCacheSweep, DeletesOnlyOldUnreferencedCacheFiles)
{
    SweepFolder f;
    f.file(uuidName(1), 100 * kHour);                       // referenced
    f.file(uuidName(2), 100 * kHour);                       // referenced through leading folders
    // The record names this one behind two folders with mixed separators. It is kept because the
    // last part of the path is what counts.
    f.file(uuidName(3), 25 * kHour, 123);                   // orphan, old enough
    // One hour short of the 24 hours. It is neither deleted nor counted in orphansFound.
    f.file(uuidName(4), 23 * kHour);                        // orphan, too young
    f.file(QStringLiteral("a1b2.jpg"), 100 * kHour);        // not a cache name
    f.file(uuidName(5).toUpper(), 100 * kHour);             // upper-case UUID
    f.file(uuidName(6, QString()), 30 * kHour, 7);          // orphan without extension
    // A link named like a cache file that points elsewhere.
    olvotest::TempDir elsewhere;
    const QString target = elsewhere.file(QStringLiteral("keep.jpg"));
    // Opening for writing creates the empty target, and the temporary QFile closes it at the end
    // of the statement.
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, f.path(uuidName(7))));
    f.record({uuidName(1), QStringLiteral("olvoMoviePosters/sub\\") + uuidName(2)});

    const SweepReport r = f.sweep();
    EXPECT_EQ(r.abort, SweepAbort::none);
    // The seven are UUIDs 1 to 6 and a1b2.jpg. A file with a foreign name counts as scanned
    // although it can never become an orphan.
    EXPECT_EQ(r.filesScanned, 7); // the link is not a file
    EXPECT_EQ(r.orphansFound, 2);
    EXPECT_EQ(r.filesDeleted, 2);
    // The sizes of the two deleted files, 123 + 7. The others have the default of 10 bytes, so a
    // wrong deletion would show in this sum as well.
    EXPECT_EQ(r.bytesFreed, 130);
    for (const QString& kept : {uuidName(1), uuidName(2), uuidName(4), QStringLiteral("a1b2.jpg"), uuidName(5).toUpper()})
        EXPECT_TRUE(QFile::exists(f.path(kept))) << kept.toStdString();
    EXPECT_FALSE(QFile::exists(f.path(uuidName(3))));
    EXPECT_FALSE(QFile::exists(f.path(uuidName(6, QString()))));
    // Asks about the link itself. QFile::exists() would follow it and answer for the target, so it
    // could not tell whether the link is still there.
    EXPECT_TRUE(QFileInfo(f.path(uuidName(7))).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}

TEST(ImageCacheSweep, TakesTheOldestOrphansFirstUpToTheLimit)
{
    SweepFolder f;
    // The oldest file of all, but referenced. It must not use up one of the two deletions.
    f.file(uuidName(0), 200 * kHour);
    f.record({uuidName(0)});
    f.file(uuidName(0x15), 40 * kHour);
    // Made before 0x11, so the order in which the files were created is not the order of their
    // names.
    f.file(uuidName(0x12), 50 * kHour);
    f.file(uuidName(0x11), 50 * kHour); // same time: by name
    f.file(uuidName(0x13), 30 * kHour);
    const SweepReport r = f.sweep(2);
    // All four orphans are counted, though the limit lets just two go. The gap between found and
    // deleted tells the caller that work is left.
    EXPECT_EQ(r.orphansFound, 4);
    EXPECT_EQ(r.filesDeleted, 2);
    EXPECT_FALSE(QFile::exists(f.path(uuidName(0x11))));
    EXPECT_FALSE(QFile::exists(f.path(uuidName(0x12))));
    EXPECT_TRUE(QFile::exists(f.path(uuidName(0x15))));
    // The orphans of 40 and 30 hours are still there, so zero here comes from the limit and not
    // from a lack of candidates. A negative limit acts like zero.
    EXPECT_EQ(f.sweep(0).filesDeleted, 0);
    EXPECT_EQ(f.sweep(-1).filesDeleted, 0);
}

// A damaged or foreign record would make every file look like an orphan, so each doubtful state
// has to end the sweep before the first deletion, with its own reason.
TEST(ImageCacheSweep, StopsWithoutDeletingWhenFolderAndRecordDoNotAgree)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> record; // none: no record file
        SweepAbort expected;
    };
    // A valid record of one entry that the table bends. Cutting three bytes removes the closing
    // quote, brace and bracket. Dropping the outer brackets lets a second entry with a number as
    // path be added, and that one bad entry spoils the whole record.
    const QByteArray ref = "[{\"relativePath\":\"" + uuidName(1).toUtf8() + "\"}]";
    const std::vector<Case> cases = {
        {"no record", std::nullopt, SweepAbort::repoMissing},
        {"blank record", QByteArray(" \n\t"), SweepAbort::repoEmpty},
        {"empty array", QByteArray("[]"), SweepAbort::repoEmpty},
        {"half written", ref.left(ref.size() - 3), SweepAbort::repoUnparseable},
        {"an object", QByteArray("{\"relativePath\":\"x\"}"), SweepAbort::repoUnparseable},
        {"a number as path", "[" + ref.mid(1, ref.size() - 2) + ",{\"relativePath\":5}]", SweepAbort::repoUnparseable},
        {"an empty path", QByteArray("[{\"relativePath\":\"\"}]"), SweepAbort::repoUnparseable},
        {"a record of another folder", QByteArray("[{\"relativePath\":\"00000000-0000-4000-8000-00000000ffff.jpg\"}]"),
         SweepAbort::noOverlap},
    };
    for (const Case& c : cases) {
        SweepFolder f;
        f.file(uuidName(1), 100 * kHour);
        f.file(uuidName(2), 100 * kHour);
        if (c.record)
            f.writeRecord(*c.record);
        const SweepReport r = f.sweep();
        EXPECT_EQ(r.abort, c.expected) << c.name;
        EXPECT_EQ(r.filesDeleted, 0) << c.name;
        // Problems of the record itself are found before the folder is listed, so nothing is
        // scanned. For noOverlap both files must have been read to see that the record names
        // neither.
        EXPECT_EQ(r.filesScanned, c.expected == SweepAbort::noOverlap ? 2 : 0) << c.name;
        // File 2 is named by none of the records, so it is the one that a sweep carrying on
        // regardless would remove.
        EXPECT_TRUE(QFile::exists(f.path(uuidName(2)))) << c.name;
    }
    // The record names a file that the folder lacks. With no cache files at all this is not taken
    // for a record of another folder, so the last check expects no abort.
    SweepFolder f;
    f.record({uuidName(1)});
    EXPECT_EQ(sweepImageCacheDirSync(f.dirPath() + QStringLiteral("-absent"), 10, 0, kNow, f.repoPath()).abort,
              SweepAbort::dirMissing);
    // An empty folder with a record is a sweep of nothing.
    EXPECT_EQ(f.sweep().abort, SweepAbort::none);
}

TEST(ImageCacheSweep, CacheFileNameForm)
{
    // The form is lower-case hex in groups of 8-4-4-4-12, then nothing or a dot with up to 40
    // characters. A lone dot passes, 41 characters do not, and neither does text that follows the
    // UUID without a dot. The g in the first group and the last group of 11 digits break the UUID
    // part.
    const std::vector<std::pair<QString, bool>> cases = {
        {uuidName(1), true},
        {uuidName(1, QString()), true},
        {uuidName(1, QStringLiteral(".")), true},
        {uuidName(1, QStringLiteral(".tar.gz")), true},
        {uuidName(1, QStringLiteral(".a_b+c*d-e")), true},
        {uuidName(1, QStringLiteral(".") + QString(40, QLatin1Char('a'))), true},
        {uuidName(1, QStringLiteral(".") + QString(41, QLatin1Char('a'))), false},
        {uuidName(1, QStringLiteral(".JPG")), false},
        {uuidName(1).toUpper(), false},
        {QStringLiteral("a1b2.jpg"), false},
        {QStringLiteral("0000000g-0000-4000-8000-000000000000.jpg"), false},
        {QStringLiteral("00000001-0000-4000-8000-00000000000.jpg"), false},
        {uuidName(1, QStringLiteral("x")), false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(isCacheFileName(name), ok) << name.toStdString();
}

TEST(ImageCacheMaintenance, IsDue)
{
    // A run is due from exactly one period after the last, so one millisecond less is still too
    // early. A stored time in the future also counts as due, or a clock set back would hold up the
    // sweep until it caught up.
    const qint64 day = ImageCacheMaintenance::kPeriodMs;
    const std::vector<std::tuple<qint64, std::optional<qint64>, bool>> cases = {
        {kNow, std::nullopt, true},
        {kNow, kNow, false},
        {kNow, kNow - day + 1, false},
        {kNow, kNow - day, true},
        {kNow, kNow + 1, true}, // the clock was set back
    };
    for (const auto& [now, last, due] : cases)
        EXPECT_EQ(ImageCacheMaintenance::isDue(now, last), due) << (last ? *last - now : -1);
}

namespace {

class Maintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed clock is a member of this fixture, which is why TearDown takes it out
        // again before the member is destroyed.
        Clock::install(&clock);
        prefs.setCoalesceWrites(false);
    }
    void TearDown() override { Clock::install(nullptr); }

    ManualClock clock{kNow};
    // Declared before prefs, whose initializer asks it for the file path. Members are built in
    // this order.
    olvotest::TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
};

} // namespace

TEST_F(Maintenance, FirstRunFindsNoFoldersAndStoresTheTime)
{
    // Neither folder is created, so each of the three caches reports dirMissing. That does not
    // count as unfinished work, and the time of the run is stored.
    ImageCaches::setDirs({dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/cache")});
    QList<SweepReport> reports;
    ImageCacheMaintenance m({&prefs,
                             [&reports](QString key, qint64 minAge, int maxDeletes) -> QCoro::Task<SweepReport> {
                                 // The inner lambda takes all it needs as parameters because those
                                 // are copied into the coroutine frame. Captures would stay in the
                                 // lambda object, which is gone once the outer call returns, while
                                 // the task may still be suspended.
                                 return [](QString k, qint64 a, int n, QList<SweepReport>* out) -> QCoro::Task<SweepReport> {
                                     auto t = sweepImageCache(k, a, n);
                                     SweepReport r = co_await t;
                                     out->append(r);
                                     co_return r;
                                 }(key, minAge, maxDeletes, &reports);
                             },
                             0, nullptr});
    EXPECT_TRUE(olvotest::run(m.runIfDue()));
    ASSERT_EQ(reports.size(), 3);
    for (const SweepReport& r : reports)
        EXPECT_EQ(r.abort, SweepAbort::dirMissing);
    EXPECT_EQ(prefs.getInt(ImageCacheMaintenance::kLastRunKey), kNow);

    // Not again within 24 hours; again once they passed.
    clock.advance(23 * kHour);
    EXPECT_FALSE(olvotest::run(m.runIfDue()));
    // 23 + 1 hours make exactly one period since the first run, the earliest moment at which the
    // next is due.
    clock.advance(kHour);
    EXPECT_TRUE(olvotest::run(m.runIfDue()));
    EXPECT_EQ(reports.size(), 6);
}

TEST_F(Maintenance, AnIncompleteRunLeavesTheTimeSoTheNextPauseGoesOn)
{
    int calls = 0;
    // More than one run may delete. With the limit of 20000 for a cache, the first run leaves 5000
    // and the second removes them.
    int left = 25000;
    std::vector<QString> keys;
    ImageCacheMaintenance m({&prefs,
                             [&](QString key, qint64, int maxDeletes) -> QCoro::Task<SweepReport> {
                                 keys.push_back(key);
                                 ++calls;
                                 SweepReport r;
                                 if (key == QLatin1String("olvoMoviePosters")) {
                                     // Set before left goes down, so the first report says 25000
                                     // found and 20000 deleted. That difference marks the run as
                                     // incomplete.
                                     r.orphansFound = left;
                                     r.filesDeleted = qMin(left, maxDeletes);
                                     left -= r.filesDeleted;
                                 } else {
                                     r.abort = SweepAbort::ioError; // stopped early: not incomplete
                                 }
                                 return [](SweepReport out) -> QCoro::Task<SweepReport> { co_return out; }(r);
                             },
                             0, nullptr});
    EXPECT_TRUE(olvotest::run(m.runIfDue()));
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("olvoMoviePosters"), QStringLiteral("olvoSeriesPosters"),
                                          QStringLiteral("olvoLogoCache")}));
    // The run took place and returned true, but no time is stored. The second call is therefore
    // due although the clock has not moved.
    EXPECT_FALSE(prefs.contains(ImageCacheMaintenance::kLastRunKey));
    EXPECT_EQ(left, 5000);
    EXPECT_TRUE(olvotest::run(m.runIfDue()));
    EXPECT_EQ(left, 0);
    // The other two caches reported ioError again. An aborted sweep does not keep the time from
    // being stored, so a broken folder cannot cause a new run at every pause.
    EXPECT_EQ(prefs.getInt(ImageCacheMaintenance::kLastRunKey), kNow);
}

TEST_F(Maintenance, RunsOnceWhenTheWindowHidesTwiceInQuickSuccession)
{
    // Holds each fake sweep at its co_await until done is emitted, which keeps the run in progress
    // while the window changes state.
    FlightSignal gate;
    int started = 0;
    ImageCacheMaintenance m({&prefs,
                             [&](QString, qint64, int) -> QCoro::Task<SweepReport> {
                                 ++started;
                                 return [](FlightSignal* g) -> QCoro::Task<SweepReport> {
                                     co_await qCoro(g, &FlightSignal::done);
                                     co_return SweepReport{};
                                 }(&gate);
                             },
                             0, nullptr});
    m.scheduleAfterStartup();
    m.scheduleAfterStartup(); // once only
    AppLifecycle& lifecycle = AppLifecycle::instance();
    // Hiding starts the run at once. It stops in the first sweep, so started stays at 1 until the
    // gate opens.
    lifecycle.setState(AppLifecycleState::hidden);
    EXPECT_TRUE(m.running());
    lifecycle.setState(AppLifecycleState::resumed);
    lifecycle.setState(AppLifecycleState::paused);
    EXPECT_FALSE(olvotest::run(m.runIfDue())); // the first is still in progress
    EXPECT_EQ(started, 1);
    // One signal releases just the sweep that waits at that moment, and the next sweep then waits
    // for another. So the signal is sent on each poll until the run has ended.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        emit gate.done();
        return !m.running();
    }));
    // One sweep for each of the three caches. A second run from the later pause would have made it
    // six.
    EXPECT_EQ(started, 3);
    EXPECT_EQ(prefs.getInt(ImageCacheMaintenance::kLastRunKey), kNow);
    // AppLifecycle is shared by the whole process, so the state is put back for the tests that
    // follow.
    lifecycle.setState(AppLifecycleState::resumed);
}

TEST(AppLifecycleWindow, AHiddenMainWindowReportsTheAppHidden)
{
    AppLifecycle& lifecycle = AppLifecycle::instance();
    // Starts from resumed so that the first show() changes nothing. That is why seen holds just
    // two entries at the end.
    lifecycle.setState(AppLifecycleState::resumed);
    // Made before the window: the window's going hides it, and what that
    // reports still lands here.
    std::vector<AppLifecycleState> seen;
    QWindow window;
    lifecycle.watchWindow(&window);
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, &window, [&](AppLifecycleState s) { seen.push_back(s); });
    window.show();
    // The window must really be visible first, or hide() would be no change and nothing would be
    // reported.
    ASSERT_TRUE(olvotest::waitUntil([&] { return window.isVisible(); }));
    window.hide();
    ASSERT_TRUE(olvotest::waitUntil([&] { return lifecycle.state() == AppLifecycleState::hidden; }));
    window.show();
    ASSERT_TRUE(olvotest::waitUntil([&] { return lifecycle.state() == AppLifecycleState::resumed; }));
    EXPECT_EQ(seen, (std::vector<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed}));
}
