// End to end through the connection check: Vantu_Player under xvfb-run.
// With the backend stopped, home shows the offline pill ("Press OK to
// check"); OK on it opens the check, which ends with its verdict: every
// connection is refused, so the connection to the server is blocked. With
// the sample backend up, Settings' connection-check row opens it and every
// step that matters passes: "All good". Every target is on loopback.
// Screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>

TEST(ConnectionCheckEndToEnd, OfflinePillAndSettingsRowOpenTheCheck)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    for (const char* s : {"e2e_conncheck_offline_home", "e2e_conncheck_offline", "e2e_conncheck_all_ok"})
        QFile::remove(artifacts + QLatin1Char('/') + QLatin1String(s) + QStringLiteral(".png"));
    quint16 closed = 0;
    {
        QTcpServer tmp;
        ASSERT_TRUE(tmp.listen(QHostAddress::LocalHost));
        closed = tmp.serverPort();
    }
    const QString key = QStringLiteral("e2e-key");
    {
        // The backend stopped: every target on a closed loopback port.
        olvotest::TempDir home;
        const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closed);
        QProcessEnvironment env = olvotest::playerEnvironment(home.path(), dead, key);
        env.insert(QStringLiteral("OLVO_CONNECTIVITY_URL"), dead + QStringLiteral("/generate_204"));
        env.insert(QStringLiteral("OLVO_PUBLIC_IPV4"), QStringLiteral("127.0.0.1:%1").arg(closed));
        // Home shows the offline pill once the device record failed.
        const QString script = QStringLiteral(
            "seen:[Backend] device-info failed;still:e2e_conncheck_offline_home;"
            "key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;"
            // The internet probe, the IPv4 connection and the backend are
            // refused on loopback (the address needs no name lookup): the
            // verdict is tcpBlocked.
            "key:Return;line:[ConnCheck] open;line:[Navigator] entered;line:[ConnCheck] verdict 5 N:rf C:- D:1/0 4:rf 6:- T:- H:rf V:5;"
            "changed:e2e_conncheck_offline;key:Escape;line:[Home] back on home");
        // Home has no catalogue here: the script starts once home is shown.
        const QStringList args = {QStringLiteral("--out"), artifacts, QStringLiteral("--script"), script};
        const olvotest::DriverRun run = olvotest::runPlayerDriver(env, args, 150000);
        ASSERT_TRUE(run.finished) << run.log();
        ASSERT_EQ(run.exitCode, 0) << "the check ends with verdict 5, the connection blocked: " << run.log();
    }
    {
        const olvotest::SampleProviderProcess provider(key);
        ASSERT_FALSE(provider.base.isEmpty());
        olvotest::TempDir home;
        QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
        env.insert(QStringLiteral("OLVO_CONNECTIVITY_URL"), provider.base + QStringLiteral("/generate_204"));
        env.insert(QStringLiteral("OLVO_PUBLIC_IPV4"), QStringLiteral("127.0.0.1:%1").arg(closed));
        // Settings through the account pill; nine Downs reach the check row.
        const QString script = QStringLiteral("key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;"
                                              "key:Return;line:[Settings] open;")
                               + QStringLiteral("key:Down;line:[Settings] focus tile-;").repeated(9)
                               + QStringLiteral("line:[Settings] focus tile-connection-check;key:Return;"
                                                "line:[ConnCheck] open;line:[Navigator] entered;line:[ConnCheck] verdict 0 ;changed:e2e_conncheck_all_ok");
        const olvotest::DriverRun run = olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script), 150000);
        ASSERT_TRUE(run.finished) << run.log();
        ASSERT_EQ(run.exitCode, 0) << "the check ends with verdict 0, all good: " << run.log();
    }
    EXPECT_EQ(QImage(artifacts + QStringLiteral("/e2e_conncheck_offline.png")).size(), QSize(1280, 820));
    EXPECT_EQ(QImage(artifacts + QStringLiteral("/e2e_conncheck_all_ok.png")).size(), QSize(1280, 820));
}
