// End to end on the programme guide: Vantu_Player under xvfb-run against
// the sample provider, driven by keys from the home screen's TV Guide
// button through the first download into the category rail and the grid,
// into the header and back to home. The screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QStandardPaths>

using olvotest::changedShare;

TEST(GuideEndToEnd, HomeOpensTheGuideWhichDownloadsAndShowsTheGrid)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"e2e_guide_home", "e2e_guide_rail", "e2e_guide_grid", "e2e_guide_header", "e2e_guide_back_home"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Home's focus starts on Live TV; Right reaches Movies and Up the TV
    // Guide button above it. Nothing is stored yet: the guide downloads,
    // builds its index and lands in the rail. Right enters the grid, Down
    // moves a row, Up goes back to the first row, then to the search strip
    // and the header. Every key waits for the move it makes, every
    // screenshot for a still picture.
    const QString script = QStringLiteral(
        "seen:[SectionLoader] series loaded;key:Right;line:[Home] focus 1;key:Up;line:[Home] focus 10;"
        "still:e2e_guide_home;key:Return;line:[Home] open guide;"
        "line:[EpgGuide] update starts (first load);line:[EpgGuide] index adopted;line:[EpgGuide] focus rail 0;"
        "still:e2e_guide_rail;"
        "key:Right;line:[EpgGuide] focus grid row 0;key:Down;line:[EpgGuide] focus grid row 1;still:e2e_guide_grid;"
        "key:Up;line:[EpgGuide] focus grid row 0;key:Up;line:[EpgGuide] focus search;key:Up;line:[EpgGuide] focus header 0;"
        "key:Right;line:[EpgGuide] focus header 1;key:Right;line:[EpgGuide] focus header 2;still:e2e_guide_header;"
        "key:Escape;line:[EpgGuide] closed;line:[Navigator] left;still:e2e_guide_back_home;"
        // The focus is still on the button: OK opens the guide again.
        "key:Return;line:[Home] open guide;line:[EpgGuide] open");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("60000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_EQ(run.report().value(QStringLiteral("exit_code")).toInt(-1), 0);
    EXPECT_FALSE((run.out + run.err).contains("TypeError")) << run.log();

    QList<QImage> images;
    for (const QString& name : shots) {
        images.append(QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png")));
        ASSERT_EQ(images.last().size(), QSize(1280, 820)) << name.toStdString();
    }
    EXPECT_GT(changedShare(images[0], images[1]), 0.2) << "the guide is not the home screen";
    EXPECT_GT(changedShare(images[1], images[2]), 0.001) << "the keys moved the focus into the grid";
    EXPECT_GT(changedShare(images[2], images[3]), 0.0005) << "the keys moved the focus into the header";

}

TEST(GuideEndToEnd, GridPlaysAChannelAndSearchJumpsToOne)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"e2e_guide_cell", "e2e_guide_player", "e2e_guide_cell_again", "e2e_guide_search",
                               "e2e_guide_jump", "e2e_guide_grid_1920"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Into the grid, a row down and a programme to the right; OK plays the
    // row's channel; once the player's controls have hidden by themselves,
    // Back from the player lands on the same cell. Up twice reaches the
    // search strip, OK starts typing, "spo" finds the sports channels, Down
    // enters the results and OK jumps to the first. Every key waits for the
    // move it makes, every screenshot for the picture it makes (the
    // player's: its frames moving on).
    const QString script = QStringLiteral(
        "seen:[SectionLoader] series loaded;key:Right;line:[Home] focus 1;key:Up;line:[Home] focus 10;"
        "key:Return;line:[EpgGuide] index adopted;line:[EpgGuide] focus rail 0;still:;"
        "key:Right;line:[EpgGuide] focus grid row 0;key:Down;line:[EpgGuide] focus grid row 1;"
        "key:Right;line:[EpgGuide] focus grid row 1 programme;changed:e2e_guide_cell;"
        "key:Return;line:[EpgGuide] plays;line:PLAYER playing;line:PLAYER controls hidden;moving:e2e_guide_player;"
        "key:Escape;line:[EpgGuide] back from the player;line:[Navigator] left;changed:e2e_guide_cell_again;"
        "key:Up;line:[EpgGuide] focus grid row 0;key:Up;line:[EpgGuide] focus search;"
        "key:Return;line:[EpgGuide] focus search editing;key:s;key:p;key:o;line:[EpgGuide] search found 3 of 3;"
        "changed:e2e_guide_search;"
        "key:Down;line:[EpgGuide] focus results 0;key:Return;line:[EpgGuide] search jumps to;changed:e2e_guide_jump;"
        "resize:1920x1080;line:[Window] size 1920x1080;changed:e2e_guide_grid_1920");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("90000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_EQ(run.report().value(QStringLiteral("exit_code")).toInt(-1), 0);

    QList<QImage> images;
    for (const QString& name : shots)
        images.append(QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png")));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(images[i].size(), QSize(1280, 820)) << shots[i].toStdString();
    EXPECT_EQ(images[5].size(), QSize(1920, 1080));
    EXPECT_GT(changedShare(images[0], images[1]), 0.2) << "the channel plays in the player";
    // The same cell again: only the clock and the now line may have moved.
    // The notice of the finished update may still stand at the foot of the
    // first picture: the grid above it is compared.
    EXPECT_LT(olvotest::changedShareIn(images[0], images[2], QRect(0, 0, 1280, 720)), 0.02) << "Back returns to the same cell";
    EXPECT_GT(changedShare(images[2], images[3]), 0.01) << "the search panel shows results";
    EXPECT_GT(changedShare(images[3], images[4]), 0.01) << "the jump closes the panel and moves the grid";
}
