// End to end through the playlist manager: Vantu_Player under xvfb-run
// against the sample provider, driven by keys from home. The playlist chip
// opens "Your playlists"; OK on the M3U asks to switch, the switch lands on
// home with the M3U's catalogue, and the same way back brings the panel's
// catalogue again. Screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

TEST(PlaylistsEndToEnd, TheChipOpensTheManagerAndASwitchLandsOnHomeBothWays)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {QStringLiteral("e2e_playlists_home_before"), QStringLiteral("e2e_playlists_list"),
                               QStringLiteral("e2e_playlists_confirm"), QStringLiteral("e2e_playlists_home_m3u"),
                               QStringLiteral("e2e_playlists_home_back")};
    for (const QString& s : shots)
        QFile::remove(artifacts + QLatin1Char('/') + s + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Home: Up to the hero, Up to the account pill, Right to the chip. In
    // the list the card in use has focus; the confirm dialog takes OK once
    // it is armed and starts on Cancel. A move without a line of its own
    // waits for the picture it changes; every screenshot for the picture
    // its step makes.
    const QString script = QStringLiteral(
        "still:e2e_playlists_home_before;"
        "key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;key:Right;line:[Home] focus 22;"
        "key:Return;line:[Playlists] open with 3 playlists;line:[Navigator] entered;changed:e2e_playlists_list;"
        "key:Down;changed:;key:Return;line:[Dialog] confirm armed;line:[Navigator] entered;changed:e2e_playlists_confirm;"
        "key:Right;changed:;key:Return;line:[Playlists] switch to sample-m3u;"
        "line:[Playlists] switch done;changed:e2e_playlists_home_m3u;"
        "key:Return;line:[Playlists] open with 3 playlists;line:[Navigator] entered;changed:;"
        "key:Up;changed:;key:Return;line:[Dialog] confirm armed;line:[Navigator] entered;changed:;key:Right;changed:;key:Return;line:[Playlists] switch to;"
        "line:[Playlists] switch done;changed:e2e_playlists_home_back");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script), 150000);
    ASSERT_TRUE(run.finished) << run.log();
    const QJsonObject report = run.report();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_FALSE(report.contains(QStringLiteral("failure"))) << run.out.toStdString();

    const QImage before(artifacts + QStringLiteral("/e2e_playlists_home_before.png"));
    const QImage m3u(artifacts + QStringLiteral("/e2e_playlists_home_m3u.png"));
    const QImage back(artifacts + QStringLiteral("/e2e_playlists_home_back.png"));
    const QImage list(artifacts + QStringLiteral("/e2e_playlists_list.png"));
    ASSERT_EQ(list.size(), QSize(1280, 820));
    ASSERT_EQ(m3u.size(), QSize(1280, 820));
    ASSERT_EQ(back.size(), QSize(1280, 820));
    EXPECT_NE(list, m3u) << "the manager left for home";
    EXPECT_NE(before, m3u) << "home shows the other catalogue";
    EXPECT_NE(m3u, back) << "home shows the first catalogue again";
}
