// End to end in the TV browser: Vantu_Player under xvfb-run against the
// sample provider (with its showcase categories), driven by keys from the
// home screen into the live, movie and series browsers and back. The
// screenshots go to build/artifacts/.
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

using olvotest::changedShare;

TEST(BrowserEndToEnd, KeysOpenLiveMoviesAndSeriesFromHome)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {QStringLiteral("--showcase")});
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"e2e_browser_live", "e2e_browser_live_items", "e2e_browser_movies", "e2e_browser_series"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Home's focus starts on Live TV; Right moves it to Movies, then Series.
    // In the live browser Right enters the first category's channels and
    // Down moves twice. Every key waits for the move it makes, every
    // screenshot for the picture it makes.
    const QString script = QStringLiteral(
        "key:Return;line:[Home] open live;line:[Browser] live layout;line:[Navigator] entered;changed:e2e_browser_live;"
        "key:Right;line:[Browser] focus items 0;key:Down;line:[Browser] focus items 1;key:Down;line:[Browser] focus items 2;"
        "changed:e2e_browser_live_items;"
        "key:Escape;line:[Home] back on home;key:Right;line:[Home] focus 1;key:Return;line:[Browser] movies layout;"
        "line:[Navigator] entered;changed:e2e_browser_movies;key:Escape;line:[Home] back on home;key:Right;line:[Home] focus 2;"
        "key:Return;line:[Browser] series layout;line:[Navigator] entered;changed:e2e_browser_series;key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("40000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    const QJsonObject report = run.report();
    ASSERT_EQ(run.exitCode, 0) << run.log();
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
