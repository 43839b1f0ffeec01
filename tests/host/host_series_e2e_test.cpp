// End to end on the series page: Vantu_Player under xvfb-run against the
// sample provider, driven by keys from the home screen into the series
// browser, onto a series' page of seasons and episodes, into an episode's
// player and back. The screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QStandardPaths>

using olvotest::changedShare;

TEST(SeriesEndToEnd, KeysOpenASeriesPageAndPlayAnEpisode)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"e2e_series_browser", "e2e_series_page", "e2e_series_episodes", "e2e_series_player",
                               "e2e_series_page_again"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Home's focus starts on Live TV; two Rights reach Series. In the
    // browser Right enters the poster grid and OK opens the focused series;
    // on its page two Downs reach the first episode of the first season
    // (each waits for the picture it changes). Once the player's controls
    // have hidden by themselves, Back leaves the player; Back again leaves
    // the page.
    const QString script = QStringLiteral(
        "seen:[SectionLoader] series loaded;key:Right;line:[Home] focus 1;key:Right;line:[Home] focus 2;key:Return;"
        "line:[Browser] series layout;line:[Navigator] entered;still:;key:Right;line:[Browser] focus items 0;changed:e2e_series_browser;"
        "key:Return;line:[SeriesDetail] shows 2 seasons;line:[Navigator] entered;changed:e2e_series_page;"
        "key:Down;changed:;key:Down;changed:e2e_series_episodes;key:Return;"
        "line:[SeriesDetail] plays ep_;line:PLAYER playing;line:PLAYER controls hidden;moving:e2e_series_player;"
        "key:Escape;line:[SeriesDetail] back from the player;line:[Navigator] left;changed:e2e_series_page_again;"
        "key:Escape;line:[Navigator] left;line:[Browser] back armed");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("60000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_EQ(run.report().value(QStringLiteral("exit_code")).toInt(-1), 0);
    EXPECT_FALSE(run.out.contains("PLAYER wedged")) << run.log();

    QList<QImage> images;
    for (const QString& name : shots) {
        images.append(QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png")));
        ASSERT_EQ(images.last().size(), QSize(1280, 820)) << name.toStdString();
    }
    EXPECT_GT(changedShare(images[0], images[1]), 0.2) << "the series page is not the browser";
    EXPECT_GT(changedShare(images[1], images[2]), 0.001) << "the keys moved the focus onto the episodes";
    EXPECT_GT(changedShare(images[2], images[3]), 0.2) << "the episode plays in the player";
    EXPECT_LT(changedShare(images[2], images[4]), changedShare(images[2], images[3])) << "Back returns to the page";
}
