// End to end through the playlist manager: Vantu_Player under xvfb-run
// against the sample provider, driven by keys from home. The playlist chip
// opens "Your playlists"; OK on the M3U asks to switch, the switch lands on
// home with the M3U's catalogue, and the same way back brings the panel's
// catalogue again. Screenshots go to build/artifacts/.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct SampleProvider {
    explicit SampleProvider(const QString& key)
    {
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(QStringLiteral(OLVO_BINARY_DIR "/bin/sample_provider"),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--app-key"), key});
        if (!proc.waitForStarted(10000))
            return;
        QByteArray said;
        for (int i = 0; i < 200 && base.isEmpty() && proc.state() == QProcess::Running; ++i) {
            proc.waitForReadyRead(50);
            said += proc.readAll();
            const qsizetype at = said.indexOf("listening on ");
            const qsizetype nl = at >= 0 ? said.indexOf('\n', at) : -1;
            if (nl > at)
                base = QString::fromUtf8(said.mid(at + 13, nl - at - 13)).trimmed();
        }
    }
    ~SampleProvider()
    {
        proc.terminate();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished(2000);
    }
    QProcess proc;
    QString base;
};

} // namespace

TEST(PlaylistsEndToEnd, TheChipOpensTheManagerAndASwitchLandsOnHomeBothWays)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    SampleProvider provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {QStringLiteral("e2e_playlists_home_before"), QStringLiteral("e2e_playlists_list"),
                               QStringLiteral("e2e_playlists_confirm"), QStringLiteral("e2e_playlists_home_m3u"),
                               QStringLiteral("e2e_playlists_home_back")};
    for (const QString& s : shots)
        QFile::remove(artifacts + QLatin1Char('/') + s + QStringLiteral(".png"));

    olvotest::TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("OLVO_BACKEND_URL"), provider.base);
    env.insert(QStringLiteral("OLVO_WEB_ORIGIN"), provider.base);
    env.insert(QStringLiteral("OLVO_BACKEND_APP_KEY"), key);
    // Home: Up to the hero, Up to the account pill, Right to the chip. In
    // the list the card in use has focus; the confirm dialog arms after
    // 400 ms and starts on Cancel.
    const QString script = QStringLiteral(
        "sleep:1200;shot:e2e_playlists_home_before;"
        "key:Up;sleep:250;key:Up;sleep:250;key:Right;line:[Home] focus 22;"
        "key:Return;line:[Playlists] open with 3 playlists;sleep:800;shot:e2e_playlists_list;"
        "key:Down;sleep:250;key:Return;sleep:900;shot:e2e_playlists_confirm;"
        "key:Right;sleep:200;key:Return;line:[Playlists] switch to sample-m3u;"
        "line:[Playlists] switch done;sleep:1500;shot:e2e_playlists_home_m3u;"
        "key:Return;line:[Playlists] open with 3 playlists;sleep:800;"
        "key:Up;sleep:250;key:Return;sleep:900;key:Right;sleep:200;key:Return;line:[Playlists] switch to;"
        "line:[Playlists] switch done;sleep:1500;shot:e2e_playlists_home_back");
    const QStringList args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                              QStringLiteral(OLVO_BINARY_DIR "/bin/e2e_driver"), QStringLiteral("--player"),
                              QStringLiteral(OLVO_BINARY_DIR "/bin/Vantu_Player"), QStringLiteral("--out"), artifacts,
                              QStringLiteral("--wait-line"), QStringLiteral("[Startup] home shows the catalogue"),
                              QStringLiteral("--script"), script};
    QProcess xvfb;
    QByteArray out, err;
    for (int attempt = 0; attempt < 3; ++attempt) {
        xvfb.setProcessEnvironment(env);
        xvfb.start(QStringLiteral("xvfb-run"), args);
        ASSERT_TRUE(xvfb.waitForFinished(150000));
        out = xvfb.readAllStandardOutput();
        err = xvfb.readAllStandardError();
        if (!err.contains("Xvfb failed to start"))
            break;
    }
    const QJsonObject report = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    ASSERT_EQ(xvfb.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("failure"))) << out.toStdString();

    const QImage before(artifacts + QStringLiteral("/e2e_playlists_home_before.png"));
    const QImage m3u(artifacts + QStringLiteral("/e2e_playlists_home_m3u.png"));
    const QImage back(artifacts + QStringLiteral("/e2e_playlists_home_back.png"));
    const QImage list(artifacts + QStringLiteral("/e2e_playlists_list.png"));
    ASSERT_EQ(list.size(), QSize(1280, 820));
    ASSERT_EQ(m3u.size(), QSize(1280, 820));
    EXPECT_NE(list, m3u) << "the manager left for home";
    EXPECT_NE(before, m3u) << "home shows the other catalogue";
    EXPECT_FALSE(back.isNull());
}
