// End to end on the home screen: Vantu_Player under xvfb-run against the
// sample provider, driven by keys. OK opens Live TV, Movies and Series in
// the browser and Back returns; Back at the root opens the exit dialog, and Exit (selected when it opens)
// quits the app the normal way with exit code 0. Screenshots go to
// build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

TEST(HomeEndToEnd, KeysOpenTheSectionsReturnAndExit)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    for (const char* name : {"home_keys_movies.png", "home_keys_exit_dialog.png", "home_keys_browser_live.png"})
        QFile::remove(artifacts + QLatin1Char('/') + QLatin1String(name));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // The Back at the root comes once home takes Back again after the
    // return ("[Home] back armed", past its 700 ms guard; the guard itself
    // is tested on the controller with a fake clock). Every key waits for
    // the move it makes, every screenshot for the picture it makes.
    const QString script = QStringLiteral(
        "key:Return;line:[Home] open live;line:[Browser] live layout;line:[Navigator] entered;changed:home_keys_browser_live;"
        "key:Escape;line:[Home] back on home;line:[Navigator] left;still:;"
        "key:Right;line:[Home] focus 1;changed:home_keys_movies;"
        "key:Return;line:[Home] open movies;line:[Browser] movies layout;key:Escape;line:[Home] back on home;"
        "key:Right;line:[Home] focus 2;key:Return;line:[Home] open series;line:[Browser] series layout;"
        "key:Escape;line:[Home] back on home;line:[Home] back armed;"
        "key:Escape;line:[Home] exit dialog;line:[Navigator] entered;changed:home_keys_exit_dialog;"
        "key:Return;line:[Home] exit;ended");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script), 120000);
    ASSERT_TRUE(run.finished) << run.log();
    const QJsonObject report = run.report();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_EQ(report.value(QStringLiteral("exit_code")).toInt(-1), 0) << "Exit quits the normal way";
    EXPECT_FALSE(report.contains(QStringLiteral("idle_rss_kb"))) << "the player ended itself; the driver did not close it";

    const QImage movies(artifacts + QStringLiteral("/home_keys_movies.png"));
    const QImage dialog(artifacts + QStringLiteral("/home_keys_exit_dialog.png"));
    ASSERT_EQ(movies.size(), QSize(1280, 820));
    ASSERT_EQ(dialog.size(), QSize(1280, 820));
    EXPECT_GT(olvotest::changedShare(movies, dialog), 0.2) << "the dialog shows over the home";
    const QImage browser(artifacts + QStringLiteral("/home_keys_browser_live.png"));
    ASSERT_EQ(browser.size(), QSize(1280, 820));
    EXPECT_GT(olvotest::changedShare(browser, movies), 0.2) << "the browser replaced the home";
}
