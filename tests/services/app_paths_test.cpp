#include "services/app_paths.h"
#include "services/catalog_database.h"
#include "services/install_guard.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

using olvotest::TempDir;

namespace {
AppPaths::Dirs dirsUnder(const TempDir& t)
{
    return {t.file("support"), t.file("docs"), t.file("tmp"), {}, {}};
}

Channel film()
{
    Channel m;
    m.id = "m1";
    m.streamUrl = "http://h/movie/u/p/1.mp4";
    m.type = "movie";
    return m;
}
} // namespace

TEST(AppPaths, NoBackupDirReusesAStoredUsableDirElseSupportAndMemoises)
{
    TempDir t;
    Prefs prefs(t.file("prefs.json"));

    // Nothing stored: the application-support folder, stored under the key.
    {
        AppPaths paths(dirsUnder(t), &prefs);
        EXPECT_EQ(paths.noBackupDir(), t.file("support"));
        EXPECT_TRUE(QDir(t.file("support")).exists());
        EXPECT_EQ(prefs.getString("nobackup_dir_v1"), t.file("support"));
    }
    // A stored folder that is still there is kept.
    ASSERT_TRUE(QDir().mkpath(t.file("kept/nb")));
    prefs.setString("nobackup_dir_v1", t.file("kept/nb"));
    {
        AppPaths paths(dirsUnder(t), &prefs);
        EXPECT_EQ(paths.noBackupDir(), t.file("kept/nb"));
        EXPECT_TRUE(QDir(t.file("kept/nb")).exists());
        // Memoised for the run, even when the preference changes later.
        prefs.setString("nobackup_dir_v1", t.file("other"));
        EXPECT_EQ(paths.noBackupDir(), t.file("kept/nb"));
    }
    // A stored path that is unusable (a file stands there) or of another type falls back.
    QFile blocker(t.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char* name;
        std::function<void()> store;
    } cases[] = {
        {"a file", [&] { prefs.setString("nobackup_dir_v1", t.file("blocker")); }},
        {"under a file", [&] { prefs.setString("nobackup_dir_v1", t.file("blocker/sub")); }},
        {"blank", [&] { prefs.setString("nobackup_dir_v1", "  "); }},
        {"gone", [&] { prefs.setString("nobackup_dir_v1", t.file("moved/away/nb")); }},
        {"not a text", [&] { prefs.setInt("nobackup_dir_v1", 7); }},
    };
    for (const Case& c : cases) {
        c.store();
        AppPaths paths(dirsUnder(t), &prefs);
        EXPECT_EQ(paths.noBackupDir(), t.file("support")) << c.name;
        EXPECT_EQ(prefs.getString("nobackup_dir_v1"), t.file("support")) << c.name;
    }
    // A stored folder that is gone is not made afresh.
    EXPECT_FALSE(QFileInfo::exists(t.file("moved")));

    AppPaths paths(dirsUnder(t), &prefs);
    EXPECT_EQ(paths.documentsDir(), t.file("docs"));
    EXPECT_EQ(paths.temporaryDir(), t.file("tmp"));
    EXPECT_TRUE(QDir(t.file("tmp")).exists());
}

// A home moved, copied or restored under another path still names the old
// folder in its preferences. The folder of this start is used, where the
// marker and the catalogue came along with the home, so the history stays
// and nothing is written under the old path.
TEST(AppPaths, AMovedHomeKeepsItsFolderAndItsWatchHistory)
{
    TempDir t;
    const QString oldSupport = t.file("old-home/.local/share/OlvoPlayer");
    const QString support = t.file("new-home/.local/share/OlvoPlayer");
    ASSERT_TRUE(QDir().mkpath(support));
    {
        QFile marker(QDir(support).filePath(InstallGuard::kMarkerName));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    Prefs prefs(t.file("new-home/.config/prefs.json"));
    prefs.setString("nobackup_dir_v1", oldSupport);
    StorageService storage(&prefs);
    const Channel m = film();
    olvotest::run(storage.addRecentlyWatched(m));

    AppPaths paths({support, {}, {}, {}, {}}, &prefs);
    EXPECT_EQ(paths.noBackupDir(), support);
    EXPECT_EQ(prefs.getString("nobackup_dir_v1"), support);
    EXPECT_FALSE(InstallGuard::_resetWatchHistoryOnFreshInstall(paths.noBackupDir(), storage));
    EXPECT_EQ(storage.getContinueWatching().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(t.file("old-home")));

    // Copied rather than moved, the old home is still there: the copy keeps
    // to its own folder and never shares the other's catalogue.
    ASSERT_TRUE(QDir().mkpath(oldSupport));
    prefs.setString("nobackup_dir_v1", oldSupport);
    AppPaths copy({support, {}, {}, {}, {}}, &prefs);
    EXPECT_EQ(copy.noBackupDir(), support);
    // A stored folder elsewhere is still used while this one holds nothing yet.
    QFile::remove(QDir(support).filePath(InstallGuard::kMarkerName));
    prefs.setString("nobackup_dir_v1", oldSupport);
    AppPaths first({support, {}, {}, {}, {}}, &prefs);
    EXPECT_EQ(first.noBackupDir(), oldSupport);
}

TEST(InstallGuard, FreshInstallResetsWatchHistoryOnce)
{
    TempDir t;
    Prefs prefs(t.file("prefs.json"));
    StorageService storage(&prefs);
    const Channel m = film();
    storage.setScope("~pl:aaaaaaaa");
    olvotest::run(storage.addRecentlyWatched(m));
    olvotest::run(storage.setVodPosition("m1", 1000));
    prefs.setString("cloudsync_group_v1", "g");
    prefs.setString("app_locale", "de");

    int syncResets = 0;
    InstallGuard::setSyncReset({{"cloudsync_other", "cloudsync_group_v1"}, [&](Prefs& p) {
                                    ++syncResets;
                                    p.remove("cloudsync_group_v1");
                                }});
    const QString nb = t.file("nobackup");
    EXPECT_TRUE(InstallGuard::_resetWatchHistoryOnFreshInstall(nb, storage));
    EXPECT_TRUE(QFile::exists(QDir(nb).filePath(InstallGuard::kMarkerName)));
    EXPECT_TRUE(storage.getContinueWatching().isEmpty());
    EXPECT_FALSE(storage.getVodPosition("m1"));
    EXPECT_EQ(syncResets, 1);
    EXPECT_EQ(prefs.keys(), QStringList({"app_locale"}));

    // The marker now exists: later starts keep the history.
    olvotest::run(storage.addRecentlyWatched(m));
    EXPECT_FALSE(InstallGuard::_resetWatchHistoryOnFreshInstall(nb, storage));
    EXPECT_EQ(storage.getContinueWatching().size(), 1);

    // Without any of the sync keys the sync part is not run.
    TempDir t2;
    EXPECT_TRUE(InstallGuard::_resetWatchHistoryOnFreshInstall(t2.file("nb"), storage));
    EXPECT_EQ(syncResets, 1);
    InstallGuard::setSyncReset({});
}

// A marker that cannot be written would make every start look like the
// first: the history stays instead of being wiped at each start.
TEST(InstallGuard, AnUnwritableMarkerKeepsTheHistory)
{
    TempDir t;
    Prefs prefs(t.file("prefs.json"));
    StorageService storage(&prefs);
    const Channel m = film();
    olvotest::run(storage.addRecentlyWatched(m));
    // The no-backup folder would sit under a plain file: nothing can be made there.
    QFile blocker(t.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString nb = t.file("blocker/nobackup");
    for (int start = 0; start < 2; ++start) {
        EXPECT_FALSE(InstallGuard::_resetWatchHistoryOnFreshInstall(nb, storage));
        EXPECT_EQ(storage.getContinueWatching().size(), 1);
    }
}

// The data folder holds stream URLs with logins: with the usual umask of 022
// the folders still end up 0700 and every file 0600, old ones included.
TEST(AppPathsPrivacy, FoldersAndFilesAreTheUsersAlone)
{
    struct UmaskGuard {
        mode_t before = ::umask(022);
        ~UmaskGuard() { ::umask(before); }
    } umaskGuard;
    TempDir t;
    const QString data = t.file("data"), fresh = t.file("cache/new");
    ASSERT_TRUE(QDir().mkpath(data + "/prepared"));
    QFile old(data + "/prepared/movies.meta");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFile outside(t.file("elsewhere.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), data + "/link"));
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_NE(QFileInfo(old.fileName()).permissions() & groupOrOther, QFileDevice::Permissions());

    AppPaths::makePrivate({data, fresh});
    for (const QString& dir : {data, data + "/prepared", fresh})
        EXPECT_EQ(QFileInfo(dir).permissions() & groupOrOther, QFileDevice::Permissions()) << dir.toStdString();
    EXPECT_EQ(QFileInfo(old.fileName()).permissions() & groupOrOther, QFileDevice::Permissions());
    // A link is not followed out of the folder.
    EXPECT_NE(QFileInfo(outside.fileName()).permissions() & groupOrOther, QFileDevice::Permissions());

    // What the services write from now on is private too.
    {
        CatalogDatabase db(data);
        olvotest::run(db.replaceSection("live", {}));
    }
    Prefs prefs(data + "/prefs.json");
    prefs.setString("k", "v");
    prefs.flush();
    QDir().mkpath(data + "/tmp/sub");
    for (const QString& path : {data + "/catalog.db", data + "/prefs.json", data + "/tmp", data + "/tmp/sub"}) {
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).permissions() & groupOrOther, QFileDevice::Permissions()) << path.toStdString();
    }
}

// One folder per kind under the XDG homes the environment names.
TEST(AppPathsFolders, EachKindIsOneFolderUnderItsXdgHome)
{
    TempDir t;
    struct Env {
        const char* var;
        QByteArray before;
    };
    std::vector<Env> saved;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        saved.push_back({var, qgetenv(var)});
        QDir().mkpath(t.file(var));
        qputenv(var, t.file(var).toUtf8());
    }
    const AppPaths::Dirs d = AppPaths::platformDirs();
    for (const Env& e : saved)
        qputenv(e.var, e.before);
    EXPECT_EQ(d.applicationSupport, t.file("XDG_DATA_HOME/OlvoPlayer"));
    EXPECT_EQ(d.cache, t.file("XDG_CACHE_HOME/OlvoPlayer"));
    EXPECT_EQ(d.config, t.file("XDG_CONFIG_HOME/OlvoPlayer"));
    EXPECT_EQ(d.temporary, t.file("XDG_CACHE_HOME/OlvoPlayer/tmp"));
}

// The doubled folders of earlier runs move into place at the first start;
// nothing is lost, and the next start finds nothing to do.
TEST(AppPathsFolders, ADoubledLayoutMovesIntoPlaceOnce)
{
    TempDir t;
    const AppPaths::Dirs dirs{t.file("data/OlvoPlayer"), t.file("data/OlvoPlayer/documents"), t.file("cache/OlvoPlayer/tmp"),
                              t.file("cache/OlvoPlayer"), t.file("config/OlvoPlayer")};
    auto write = [&](const QString& rel, const QByteArray& body) {
        const QString path = t.file(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    auto read = [&](const QString& rel) {
        QFile f(t.file(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    {
        // The old run stored its data folder as the no-backup folder.
        QDir().mkpath(t.file("data/OlvoPlayer/OlvoPlayer"));
        Prefs old(t.file("data/OlvoPlayer/OlvoPlayer/prefs.json"));
        old.setString("nobackup_dir_v1", t.file("data/OlvoPlayer/OlvoPlayer"));
        ASSERT_TRUE(old.flush());
    }
    write("data/OlvoPlayer/OlvoPlayer/catalog.db", "db");
    write("data/OlvoPlayer/OlvoPlayer/prepared/movies.meta", "meta");
    write("data/OlvoPlayer/OlvoPlayer/OlvoPlayer/deeper.txt", "named like the folder");
    write("cache/OlvoPlayer/OlvoPlayer/logos/a.png", "png");
    write("cache/OlvoPlayer/tmp/now.part", "new run"); // already in place
    write("cache/OlvoPlayer/OlvoPlayer/tmp/now.part", "old run"); // its name is taken
    write("config/OlvoPlayer/build_settings.json", "{}");

    EXPECT_EQ(AppPaths::moveDoubledFolders(dirs), 4);
    struct Expect {
        const char* path;
        QByteArray body;
    };
    for (const Expect& e : {Expect{"data/OlvoPlayer/catalog.db", "db"}, Expect{"data/OlvoPlayer/prepared/movies.meta", "meta"},
                            Expect{"data/OlvoPlayer/.moving-OlvoPlayer/OlvoPlayer/deeper.txt", "named like the folder"},
                            Expect{"cache/OlvoPlayer/logos/a.png", "png"}, Expect{"cache/OlvoPlayer/tmp/now.part", "new run"},
                            Expect{"cache/OlvoPlayer/.moving-OlvoPlayer/tmp/now.part", "old run"},
                            Expect{"config/OlvoPlayer/build_settings.json", "{}"}})
        EXPECT_EQ(read(e.path), e.body) << e.path;
    EXPECT_FALSE(QFileInfo::exists(t.file("data/OlvoPlayer/OlvoPlayer")));
    EXPECT_FALSE(QFileInfo::exists(t.file("cache/OlvoPlayer/OlvoPlayer")));

    // The stored no-backup folder was the doubled one: the data folder now.
    Prefs prefs(t.file("data/OlvoPlayer/prefs.json"));
    AppPaths paths(dirs, &prefs);
    EXPECT_EQ(paths.noBackupDir(), t.file("data/OlvoPlayer"));

    // The next start: nothing moves, nothing changes.
    EXPECT_EQ(AppPaths::moveDoubledFolders(dirs), 0);
    EXPECT_EQ(read("data/OlvoPlayer/catalog.db"), "db");
    EXPECT_EQ(read("data/OlvoPlayer/.moving-OlvoPlayer/OlvoPlayer/deeper.txt"), "named like the folder");
    EXPECT_FALSE(QFileInfo::exists(t.file("data/OlvoPlayer/OlvoPlayer")));
    EXPECT_EQ(read("cache/OlvoPlayer/tmp/now.part"), "new run");
}
