// End to end: Vantu_Player under xvfb-run shows the splash, then the home
// screen, in a 1280 × 820 window centred on the screen, and exits 0 when its
// window is closed. Screenshots of both go to build/artifacts/.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Share of pixels brighter than the dark background.
double brightShare(const QImage& image)
{
    qint64 bright = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) > 128)
                ++bright;
    return double(bright) / (double(image.width() / 2) * double(image.height() / 2));
}

// Runs the driver under xvfb-run and answers its report.
QJsonObject runDriver(const QProcessEnvironment& env, const QStringList& driverArgs, QByteArray* log)
{
    QStringList args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                        QStringLiteral(OLVO_BINARY_DIR "/bin/e2e_driver"), QStringLiteral("--player"),
                        QStringLiteral(OLVO_BINARY_DIR "/bin/Vantu_Player")};
    args += driverArgs;
    QProcess xvfb;
    QByteArray out, err;
    // Two "xvfb-run -a" started at once can pick the same display; the
    // loser says so and is simply started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        xvfb.setProcessEnvironment(env);
        xvfb.start(QStringLiteral("xvfb-run"), args);
        if (!xvfb.waitForFinished(90000)) {
            xvfb.kill();
            xvfb.waitForFinished(5000);
        }
        out = xvfb.readAllStandardOutput();
        err = xvfb.readAllStandardError();
        if (!err.contains("Xvfb failed to start"))
            break;
    }
    if (log)
        *log = out + err;
    QJsonObject report = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    report.insert(QStringLiteral("xvfb_exit"), xvfb.exitCode());
    return report;
}

} // namespace

TEST(HostEndToEnd, SplashThenHomeThenExitOnClose)
{
    const QString bin = QStringLiteral(OLVO_BINARY_DIR "/bin");
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    ASSERT_TRUE(QFileInfo(bin + QStringLiteral("/e2e_driver")).isExecutable());
    QFile::remove(artifacts + QStringLiteral("/splash.png"));
    QFile::remove(artifacts + QStringLiteral("/home.png"));

    olvotest::TempDir config; // the player's item store and settings stay out of the user's folders
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
    const QStringList args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                              bin + QStringLiteral("/e2e_driver"), QStringLiteral("--player"), bin + QStringLiteral("/Vantu_Player"),
                              QStringLiteral("--out"), artifacts, QStringLiteral("--idle-ms"), QStringLiteral("200")};
    QProcess xvfb;
    QByteArray out, err;
    // Two "xvfb-run -a" started at once can pick the same display; the
    // loser says so and is simply started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        xvfb.setProcessEnvironment(env);
        xvfb.start(QStringLiteral("xvfb-run"), args);
        ASSERT_TRUE(xvfb.waitForFinished(90000));
        out = xvfb.readAllStandardOutput();
        err = xvfb.readAllStandardError();
        if (!err.contains("Xvfb failed to start"))
            break;
    }
    ASSERT_EQ(xvfb.exitCode(), 0) << out.toStdString() << err.toStdString();

    const QJsonObject report = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    EXPECT_EQ(report.value(QStringLiteral("exit_code")).toInt(-1), 0);
    const QJsonObject window = report.value(QStringLiteral("window")).toObject();
    EXPECT_EQ(window.value(QStringLiteral("width")).toInt(), 1280);
    EXPECT_EQ(window.value(QStringLiteral("height")).toInt(), 820);
    EXPECT_EQ(window.value(QStringLiteral("min_width")).toInt(), 1000);
    EXPECT_EQ(window.value(QStringLiteral("min_height")).toInt(), 640);
    EXPECT_EQ(window.value(QStringLiteral("x")).toInt(), 320) << "centred on 1920 × 1080";
    EXPECT_EQ(window.value(QStringLiteral("y")).toInt(), 130);
    EXPECT_GE(report.value(QStringLiteral("home_ms")).toInt(), 900) << "the splash stays up for its minimum";
    EXPECT_LT(report.value(QStringLiteral("splash_ms")).toInt(), report.value(QStringLiteral("home_ms")).toInt());

    const QImage splash(artifacts + QStringLiteral("/splash.png"));
    const QImage home(artifacts + QStringLiteral("/home.png"));
    ASSERT_EQ(splash.size(), QSize(1280, 820));
    ASSERT_EQ(home.size(), QSize(1280, 820));
    EXPECT_GT(brightShare(splash), 0.001) << "the splash shows its title";
    EXPECT_GT(brightShare(home), 0.0) << "the home screen shows its catalogue line";
    // Below the hero picture the page shows the background colour.
    EXPECT_EQ(QColor(home.pixel(20, home.height() - 10)), QColor(0x0B, 0x08, 0x12));
}

// The README's set-up: the sample provider and backend on loopback. The first
// start downloads the catalogue and the home screen shows it; the next start
// shows it again from the database before asking the provider anything.
TEST(HostEndToEnd, FirstStartLoadsTheCatalogueAndTheNextRestoresIt)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    QProcess provider;
    provider.setProcessChannelMode(QProcess::MergedChannels);
    provider.start(QStringLiteral(OLVO_BINARY_DIR "/bin/sample_provider"),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--app-key"), key});
    ASSERT_TRUE(provider.waitForStarted(10000));
    QString base;
    QByteArray said;
    for (int i = 0; i < 200 && base.isEmpty() && provider.state() == QProcess::Running; ++i) {
        provider.waitForReadyRead(50);
        said += provider.readAll();
        const qsizetype at = said.indexOf("listening on ");
        const qsizetype nl = at >= 0 ? said.indexOf('\n', at) : -1;
        if (nl > at)
            base = QString::fromUtf8(said.mid(at + 13, nl - at - 13)).trimmed();
    }
    ASSERT_FALSE(base.isEmpty()) << said.toStdString();

    olvotest::TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("OLVO_BACKEND_URL"), base);
    env.insert(QStringLiteral("OLVO_WEB_ORIGIN"), base);
    env.insert(QStringLiteral("OLVO_BACKEND_APP_KEY"), key);
    const QStringList waitForCatalogue = {QStringLiteral("--idle-ms"), QStringLiteral("0"), QStringLiteral("--wait-line"),
                                          QStringLiteral("[Startup] home shows the catalogue")};

    QByteArray log;
    const QJsonObject first = runDriver(env, waitForCatalogue, &log);
    ASSERT_EQ(first.value(QStringLiteral("xvfb_exit")).toInt(-1), 0) << log.toStdString();
    const QStringList firstLines = first.value(QStringLiteral("state_log")).toVariant().toStringList();
    ASSERT_FALSE(firstLines.isEmpty()) << log.toStdString();
    EXPECT_TRUE(firstLines.filter(QStringLiteral("catalogue restored")).isEmpty()) << firstLines.join('\n').toStdString();
    EXPECT_TRUE(firstLines.first().startsWith(QStringLiteral("[AppProvider] catalogue loaded: live 24")))
        << firstLines.join('\n').toStdString();

    const QJsonObject second = runDriver(env, waitForCatalogue, &log);
    ASSERT_EQ(second.value(QStringLiteral("xvfb_exit")).toInt(-1), 0) << log.toStdString();
    const QStringList secondLines = second.value(QStringLiteral("state_log")).toVariant().toStringList();
    ASSERT_FALSE(secondLines.isEmpty()) << log.toStdString();
    EXPECT_TRUE(secondLines.first().startsWith(QStringLiteral("[AppProvider] catalogue restored: live 24")))
        << secondLines.join('\n').toStdString();
    EXPECT_TRUE(secondLines.filter(QStringLiteral("catalogue loaded")).isEmpty()) << "the stored catalogue is not downloaded again";

    provider.terminate();
    if (!provider.waitForFinished(5000))
        provider.kill();
    provider.waitForFinished(2000);
}
