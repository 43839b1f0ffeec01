#include "services/prefs.h"
#include "services/prefs_writer.h"
#include "support/test_support.h"
#include "utils/app_restart.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <string>

#include <sys/stat.h>

using olvotest::TempDir;

TEST(Prefs, KeepsTypesAndVerbatimKeysAcrossReopen)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        Prefs p(path);
        p.setString("continue_watching~pl:0a1b2c3d", "x");
        p.setString("a/b/c", "slashes");
        p.setInt("home_last_updated", 1700000000123LL);
        p.setBool("sub_box", true);
        p.setStringList("live_engine_auto_mpv", {"one", "two"});
        ASSERT_TRUE(p.flush());
    }
    Prefs p(path);
    EXPECT_EQ(p.getString("continue_watching~pl:0a1b2c3d"), QString("x"));
    EXPECT_EQ(p.getString("a/b/c"), QString("slashes"));
    EXPECT_EQ(p.getInt("home_last_updated"), 1700000000123LL);
    EXPECT_EQ(p.getBool("sub_box"), true);
    EXPECT_EQ(p.getStringList("live_engine_auto_mpv"), QStringList({"one", "two"}));
    // Another type reads as none.
    EXPECT_FALSE(p.getInt("sub_box").has_value());
    EXPECT_FALSE(p.getString("home_last_updated").has_value());
    EXPECT_FALSE(p.getStringList("a/b/c").has_value());
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(Prefs, EmptyListRemovesAndDamagedFileStartsEmpty)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        Prefs p(path);
        p.setStringList("k", {"v"});
        EXPECT_TRUE(p.contains("k"));
        p.setStringList("k", {});
        EXPECT_FALSE(p.contains("k"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ this is not json");
    f.close();
    Prefs p(path);
    EXPECT_TRUE(p.keys().isEmpty());
    p.setString("after", "ok");
    ASSERT_TRUE(p.flush());
    EXPECT_EQ(Prefs(path).getString("after"), QString("ok"));
}

TEST(Prefs, OddValuesAndDamagedShapesNeverLoseTheOtherKeys)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"v":1,"values":{"a":"x","b":{"odd":1},"c":null,"d":[1,"x"],"e":1.5,"k~pl:0a1b2c3d":"y"}})");
    }
    {
        Prefs p(path);
        EXPECT_EQ(p.getString("a"), QString("x"));
        EXPECT_FALSE(p.getString("b"));
        EXPECT_FALSE(p.getStringList("d"));
        EXPECT_FALSE(p.getInt("e"));
        EXPECT_EQ(p.getString("k~pl:0a1b2c3d"), QString("y"));
        p.setString("new", "z");
        ASSERT_TRUE(p.flush());
    }
    Prefs again(path);
    QStringList keys = again.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"a", "b", "c", "d", "e", "k~pl:0a1b2c3d", "new"}));

    // A "values" member that is not an object is a damaged file: set aside, not overwritten.
    struct Case {
        const char* name;
        QByteArray bytes;
    } damaged[] = {{"values is a list", R"({"v":1,"values":[1,2]})"},
                   {"top level is a list", "[1,2,3]"},
                   {"truncated", R"({"v":1,"values":{"a":"x")"},
                   {"empty file", ""}};
    for (const Case& c : damaged) {
        TempDir d;
        const QString file = d.file("prefs.json");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        Prefs p(file);
        EXPECT_TRUE(p.keys().isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(file)) << c.name;
        const QStringList aside = QDir(d.path()).entryList({"prefs.json.damaged-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.name;
        QFile kept(d.file(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes) << c.name;
    }
}

TEST(Prefs, WritesAreCompleteFilesRenamedIntoPlace)
{
    TempDir dir;
    const QString path = dir.file("sub/prefs.json");
    Prefs p(path);
    p.setCoalesceWrites(false);
    for (int i = 0; i < 50; ++i)
        p.setInt(QStringLiteral("vod_position_%1").arg(i), i);
    EXPECT_EQ(p.writeCount(), 50);
    // No temporary file is left beside the store, and what is on disk is the whole store.
    EXPECT_EQ(QDir(dir.file("sub")).entryList(QDir::Files | QDir::Hidden), QStringList({"prefs.json"}));
    EXPECT_EQ(Prefs(path).keys().size(), 50);

    // Within one event-loop turn the writes are coalesced.
    Prefs q(dir.file("q.json"));
    for (int i = 0; i < 20; ++i)
        q.setInt(QStringLiteral("k%1").arg(i), i);
    EXPECT_EQ(q.writeCount(), 0);
    EXPECT_TRUE(olvotest::waitUntil([&] { return q.writeCount() == 1; }));
    EXPECT_EQ(Prefs(dir.file("q.json")).getInt("k19"), 19);
}

// Coalesced writes run on a writer thread: a flush made meanwhile, and a
// store going while its write is on the way, still leave the newest values
// on disk.
TEST(Prefs, WritesOnTheWriterThreadNeverOvertakeNewerValues)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    for (int i = 0; i < 20; ++i) {
        {
            Prefs p(path);
            p.setInt("k", 2 * i);
            QCoreApplication::processEvents(); // hands the write over
            p.setInt("k", 2 * i + 1);
            ASSERT_TRUE(p.flush());
            EXPECT_EQ(Prefs(path).getInt("k"), 2 * i + 1) << i;
            p.setInt("last", i);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(Prefs(path).getInt("last"), i) << i;
    }
}

TEST(Prefs, TextsRoundTripByteForByte)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    const QStringList texts = {QString("quote \" backslash \\ slash /"), QString("tab\tnew\nline\r\x01\x1f end"),
                               QString::fromUtf8("\u00e4\u20ac \U0001F600 \u0627\u0644"), QString(), QString(" ")};
    const QStringList keys = {"a/b", "x~pl:0a1b2c3d", "k:\"q\"", QString::fromUtf8("\u00fc/\\"), "vod_position_1_dur"};
    {
        Prefs p(path);
        for (int i = 0; i < keys.size(); ++i)
            p.setString(keys[i], texts[i]);
        p.setStringList("list", texts);
        p.setInt("big", 9'007'199'254'740'000LL);
        p.setInt("neg", -42);
        ASSERT_TRUE(p.flush());
    }
    Prefs p(path);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(p.getString(keys[i]), texts[i]) << i;
    EXPECT_EQ(p.getStringList("list"), texts);
    EXPECT_EQ(p.getInt("big"), 9'007'199'254'740'000LL);
    EXPECT_EQ(p.getInt("neg"), -42);
}

// Pending writes reach the file when the application quits the normal way,
// and before the process ends itself at once.
TEST(Prefs, PendingWritesAreFlushedAtQuitAndBeforeTheProcessEnds)
{
    TempDir dir;
    const QString path = dir.file("quit.json");
    {
        Prefs p(path);
        p.setString("k", "v"); // coalesced: written at the end of this turn
        EXPECT_FALSE(Prefs(path).contains("k"));
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        EXPECT_EQ(Prefs(path).getString("k"), QString("v"));
    }

    const QString killed = dir.file("killed.json");
    EXPECT_EXIT(
        {
            Prefs p(killed);
            p.setString("last", "words");
            closeAppNow();
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(Prefs(killed).getString("last"), QString("words"));
}

// The writer thread: a write waiting behind a slow one is replaced by a
// newer write of the same file, never written after it; the file and the
// folders it needs are the user's alone.
TEST(PrefsWriter, ANewerWriteReplacesTheOneWaitingAndTheFileIsTheUsersAlone)
{
    TempDir dir;
    const std::string slow = QFile::encodeName(dir.file("slow.json")).toStdString();
    const std::string path = QFile::encodeName(dir.file("a/b/prefs.json")).toStdString();
    PrefsWriter writer;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.submit(slow, [released] {
        released.wait();
        return std::string("slow");
    });
    std::atomic<int> made{0};
    const auto older = writer.submit(path, [&] {
        ++made;
        return std::string("older");
    });
    const auto newer = writer.submit(path, [] { return std::string("newer"); });
    release.set_value();
    EXPECT_TRUE(writer.wait(path, older)); // released by the newer write
    EXPECT_TRUE(writer.wait(path, newer));
    EXPECT_EQ(made.load(), 0);
    QFile f(QFile::decodeName(path.c_str()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("newer"));
    EXPECT_EQ(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOwner
                                  | QFileDevice::WriteOwner),
              QFileDevice::Permissions());
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(dir.file("a/b")).entryList(QDir::Files | QDir::Hidden), QStringList({"prefs.json"}));
}

// A write that fails on the writer thread is made again by the next flush;
// until then the values stay in memory.
TEST(Prefs, AWriteThatFailedOffTheLoopIsMadeAgainByTheNextFlush)
{
    TempDir dir;
    const QString blocker = dir.file("folder");
    {
        QFile f(blocker); // a file where the store's folder should be
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString path = dir.file("folder/prefs.json");
    Prefs p(path);
    p.setString("k", "v");
    QCoreApplication::processEvents(); // hands the write over; it fails
    EXPECT_FALSE(p.flush());
    EXPECT_EQ(p.getString("k"), QString("v"));
    EXPECT_EQ(p.writeCount(), 0);
    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(p.flush());
    EXPECT_EQ(p.writeCount(), 1);
    EXPECT_EQ(Prefs(path).getString("k"), QString("v"));
}

// A change the user makes is written at once; one that cannot be written is
// undone (its listeners told), and the store says that its file fails until
// a write succeeds again.
TEST(Prefs, AChangeThatCannotBeWrittenIsUndoneAndTheFailureIsTold)
{
    TempDir dir;
    const QString folder = dir.file("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    Prefs p(folder + "/prefs.json");
    p.setString("kept", "before");
    p.setInt("count", 1);
    ASSERT_TRUE(p.flush());
    QList<bool> turns;
    QObject::connect(&p, &Prefs::writesFailingChanged, [&](bool failing) { turns << failing; });
    QStringList changedKeys;
    QObject::connect(&p, &Prefs::changed, [&](const QString& key) { changedKeys << key; });

    EXPECT_TRUE(p.applyAndWrite([&] { p.setString("kept", "written"); }));
    EXPECT_EQ(Prefs(folder + "/prefs.json").getString("kept"), QString("written"));

    ASSERT_TRUE(olvotest::blockFolder(folder));
    changedKeys.clear();
    EXPECT_FALSE(p.applyAndWrite([&] {
        p.setString("kept", "lost");
        p.setInt("count", 2);
        p.setBool("new", true);
        p.setString("kept", "lost again");
    }));
    EXPECT_EQ(p.getString("kept"), QString("written"));
    EXPECT_EQ(p.getInt("count"), 1);
    EXPECT_FALSE(p.contains("new"));
    // Told once per key for the change and once for its undoing.
    EXPECT_EQ(changedKeys.count("count"), 2);
    EXPECT_EQ(changedKeys.count("new"), 2);
    EXPECT_TRUE(p.writesFailing());
    EXPECT_TRUE(olvotest::waitUntil([&] { return turns == QList<bool>{true}; }));

    // Writable again: the next write ends the failing state, once.
    ASSERT_TRUE(olvotest::unblockFolder(folder));
    p.setString("later", "x");
    EXPECT_TRUE(p.flush());
    EXPECT_FALSE(p.writesFailing());
    EXPECT_TRUE(olvotest::waitUntil([&] { return turns == (QList<bool>{true, false}); }));
    EXPECT_EQ(Prefs(folder + "/prefs.json").getString("kept"), QString("written"));
}

// A write renames "<file>.XXXXXX" into place; an end between the two leaves
// the temporary behind, and the next start removes it (nothing else).
TEST(Prefs, AnUnfinishedWriteLeftBesideTheFileGoesAtTheNextStart)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        Prefs p(path);
        p.setString("k", "v");
        ASSERT_TRUE(p.flush());
    }
    const QStringList others = {"prefs.json.damaged-1700000000000", "prefs.json.part", "prefs.json.AB12c", "other.json.Ab12Cd"};
    for (const QString& name : QStringList{"prefs.json.Ab12Cd", "prefs.json.zzzzzz"} + others) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"v\":1,\"values\":{\"k\":\"half");
    }
    Prefs again(path);
    EXPECT_EQ(again.getString("k"), QString("v"));
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = others + QStringList{"prefs.json"};
    expected.sort();
    EXPECT_EQ(left, expected);
}
