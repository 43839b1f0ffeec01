// End to end: Vantu_Player under xvfb-run shows the splash, then the home
// screen, in a 1280 × 820 window centred on the screen, and exits 0 when its
// window is closed. Screenshots of both go to build/artifacts/start/: every
// driver run saves its own splash.png and home.png where it is told, and the
// other end-to-end tests, running alongside, save theirs in build/artifacts/.
#include "fixture/fixture_server.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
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
    const olvotest::DriverRun run = olvotest::runPlayerDriver(env, driverArgs, 90000);
    if (log)
        *log = run.out + run.err;
    QJsonObject report = run.report();
    report.insert(QStringLiteral("xvfb_exit"), run.exitCode);
    return report;
}

} // namespace

TEST(HostEndToEnd, SplashThenHomeThenExitOnClose)
{
    const QString bin = QStringLiteral(OLVO_BINARY_DIR "/bin");
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts/start");
    ASSERT_TRUE(QDir().mkpath(artifacts));
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    ASSERT_TRUE(QFileInfo(bin + QStringLiteral("/e2e_driver")).isExecutable());
    QFile::remove(artifacts + QStringLiteral("/splash.png"));
    QFile::remove(artifacts + QStringLiteral("/home.png"));

    olvotest::TempDir config; // the player's item store and settings stay out of the user's folders
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
    const QStringList args = {QStringLiteral("--out"), artifacts, QStringLiteral("--idle-ms"), QStringLiteral("200")};
    const olvotest::DriverRun run = olvotest::runPlayerDriver(env, args, 90000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();

    const QJsonObject report = run.report();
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
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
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
}

// The README's own playlist: the sample provider given an M3U address lists
// it first, and a first start loads and shows its channels (eleven live
// channels and two films whose addresses mostly end in "/1.m3u8").
TEST(HostEndToEnd, AFirstStartLoadsYourOwnPlaylist)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    FixtureServer remote;
    ASSERT_TRUE(remote.startInThread());
    QFile fixture(olvotest::sourcePath(QStringLiteral("tests/fixtures/m3u/shared_tails.m3u8")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray list = fixture.readAll();
    remote.route("GET", QStringLiteral("/lists/mine.m3u8"), [list](const FixtureRequest&) { return FixtureResponse::text(list); });
    olvotest::TempDir home;
    QFile playlists(home.path() + QStringLiteral("/playlists"));
    ASSERT_TRUE(playlists.open(QIODevice::WriteOnly));
    playlists.write("m3u " + remote.baseUrl().toUtf8() + "/lists/mine.m3u8\n");
    playlists.close();

    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {QStringLiteral("--playlists-file"), playlists.fileName()});
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts/own_playlist");
    ASSERT_TRUE(QDir().mkpath(artifacts));
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    QByteArray log;
    // Live TV opens on the playlist's channels.
    const QJsonObject first = runDriver(
        env, olvotest::catalogueScriptArgs(artifacts, QStringLiteral("key:Return;line:[Browser] live layout;still:own_playlist_live")), &log);
    ASSERT_EQ(first.value(QStringLiteral("xvfb_exit")).toInt(-1), 0) << log.toStdString();
    const QStringList lines = first.value(QStringLiteral("state_log")).toVariant().toStringList();
    ASSERT_FALSE(lines.isEmpty()) << log.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[AppProvider] catalogue loaded: live 11 movies 2 series 0 radios 0")))
        << lines.join('\n').toStdString();
    EXPECT_GE(remote.requestCount(QStringLiteral("/lists/mine.m3u8")), 1);
    EXPECT_EQ(QImage(artifacts + QStringLiteral("/own_playlist_live.png")).size(), QSize(1280, 820));
}
