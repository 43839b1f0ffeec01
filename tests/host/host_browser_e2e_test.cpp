// End to end in the TV browser: Vantu_Player under xvfb-run against the
// sample provider (with its showcase categories), driven by keys from the
// home screen into the live, movie and series browsers and back. The
// screenshots go to build/artifacts/.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct ShowcaseProvider {
    explicit ShowcaseProvider(const QString& key)
    {
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(QStringLiteral(OLVO_BINARY_DIR "/bin/sample_provider"),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--app-key"), key,
                    QStringLiteral("--showcase")});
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
    ~ShowcaseProvider()
    {
        proc.terminate();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished(2000);
    }
    QProcess proc;
    QString base;
};

// Share of pixels that differ between two pictures of one size.
double changedShare(const QImage& a, const QImage& b)
{
    qint64 changed = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return double(changed) / (double(a.width() / 4) * double(a.height() / 4));
}

} // namespace

TEST(BrowserEndToEnd, KeysOpenLiveMoviesAndSeriesFromHome)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    ShowcaseProvider provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"e2e_browser_live", "e2e_browser_live_items", "e2e_browser_movies", "e2e_browser_series"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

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
    // Home's focus starts on Live TV; Right moves it to Movies, then Series.
    const QString script = QStringLiteral(
        "sleep:400;key:Return;line:[Browser] live layout;sleep:800;shot:e2e_browser_live;"
        "key:Right;key:Down;key:Down;sleep:500;shot:e2e_browser_live_items;"
        "key:Escape;sleep:1500;key:Right;line:[Home] focus 1;sleep:300;key:Return;line:[Browser] movies layout;sleep:1500;"
        "shot:e2e_browser_movies;key:Escape;sleep:1500;key:Right;line:[Home] focus 2;sleep:300;key:Return;"
        "line:[Browser] series layout;sleep:1500;shot:e2e_browser_series;key:Escape;sleep:800");
    const QStringList args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                              QStringLiteral(OLVO_BINARY_DIR "/bin/e2e_driver"), QStringLiteral("--player"),
                              QStringLiteral(OLVO_BINARY_DIR "/bin/Vantu_Player"), QStringLiteral("--out"), artifacts,
                              QStringLiteral("--timeout-ms"), QStringLiteral("40000"),
                              QStringLiteral("--wait-line"), QStringLiteral("[Startup] home shows the catalogue"),
                              QStringLiteral("--script"), script};
    QProcess xvfb;
    QByteArray out, err;
    for (int attempt = 0; attempt < 3; ++attempt) {
        xvfb.setProcessEnvironment(env);
        xvfb.start(QStringLiteral("xvfb-run"), args);
        ASSERT_TRUE(xvfb.waitForFinished(200000));
        out = xvfb.readAllStandardOutput();
        err = xvfb.readAllStandardError();
        if (!err.contains("Xvfb failed to start"))
            break;
    }
    const QJsonObject report = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    ASSERT_EQ(xvfb.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_EQ(report.value(QStringLiteral("exit_code")).toInt(-1), 0);

    QList<QImage> images;
    for (const QString& name : shots) {
        images.append(QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png")));
        ASSERT_EQ(images.last().size(), QSize(1280, 820)) << name.toStdString();
    }
    EXPECT_GT(changedShare(images[0], images[1]), 0.001) << "the keys moved the focus into the items";
    EXPECT_GT(changedShare(images[0], images[2]), 0.05) << "the movie grid is not the channel list";
    EXPECT_GT(changedShare(images[2], images[3]), 0.001) << "series show their own posters";
}
