// End to end on the home screen: Vantu_Player under xvfb-run against the
// sample provider, driven by keys. OK opens Live TV, Movies and Series in
// the browser and Back returns; Back at the root opens the exit dialog, and Exit (selected when it opens)
// quits the app the normal way with exit code 0. Screenshots go to
// build/artifacts/.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct SampleProvider {
    SampleProvider(const QString& key)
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

TEST(HomeEndToEnd, KeysOpenTheSectionsReturnAndExit)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    SampleProvider provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    for (const char* name : {"home_keys_movies.png", "home_keys_exit_dialog.png", "home_keys_browser_live.png"})
        QFile::remove(artifacts + QLatin1Char('/') + QLatin1String(name));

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
    // The Back at the root comes a second after the return, past the 700 ms
    // guard (the guard itself is tested on the controller with a fake clock:
    // a Back timed to land inside it cannot be placed reliably on a busy
    // machine).
    const QString script = QStringLiteral(
        "sleep:300;key:Return;line:[Home] open live;sleep:1500;shot:home_keys_browser_live;"
        "key:Escape;line:[Home] back on home;"
        "sleep:200;key:Right;line:[Home] focus 1;sleep:300;shot:home_keys_movies;"
        "key:Return;line:[Home] open movies;sleep:1500;key:Escape;line:[Home] back on home;"
        "sleep:200;key:Right;line:[Home] focus 2;key:Return;line:[Home] open series;sleep:1500;"
        "key:Escape;line:[Home] back on home;sleep:1000;"
        "key:Escape;line:[Home] exit dialog;sleep:600;shot:home_keys_exit_dialog;"
        "key:Return;line:[Home] exit");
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
        ASSERT_TRUE(xvfb.waitForFinished(120000));
        out = xvfb.readAllStandardOutput();
        err = xvfb.readAllStandardError();
        if (!err.contains("Xvfb failed to start"))
            break;
    }
    const QJsonObject report = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    ASSERT_EQ(xvfb.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_EQ(report.value(QStringLiteral("exit_code")).toInt(-1), 0) << "Exit quits the normal way";
    EXPECT_FALSE(report.contains(QStringLiteral("idle_rss_kb"))) << "the player ended itself; the driver did not close it";

    const QImage movies(artifacts + QStringLiteral("/home_keys_movies.png"));
    const QImage dialog(artifacts + QStringLiteral("/home_keys_exit_dialog.png"));
    ASSERT_EQ(movies.size(), QSize(1280, 820));
    ASSERT_EQ(dialog.size(), QSize(1280, 820));
    EXPECT_NE(movies, dialog) << "the dialog shows over the home";
    const QImage browser(artifacts + QStringLiteral("/home_keys_browser_live.png"));
    ASSERT_EQ(browser.size(), QSize(1280, 820));
    EXPECT_NE(browser, movies) << "the browser replaced the home";
}
