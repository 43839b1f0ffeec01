// End to end on a movie: Vantu_Player under xvfb-run against the sample
// provider, driven by keys from the home into the movies browser, where a
// held OK on a movie opens its options, Details opens the details dialog
// with what the provider panel tells, and Play there plays the movie; the
// menu's favourite entry puts a heart on the poster. The screenshots go to
// build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

using olvotest::changedShare;
using olvotest::changedShareIn;

TEST(BrowserMovieEndToEnd, HeldOkOpensOptionsThenDetailsThenPlays)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"e2e_movie_grid", "e2e_movie_options", "e2e_movie_heart", "e2e_movie_details",
                               "e2e_movie_playing", "e2e_movie_options_again"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Home's focus starts on Live TV; Right moves it to Movies (which may
    // still be loading: the browser waits for them). In the grid a held OK
    // opens the menu with Cancel focused: Up reaches the favourite entry, Up
    // twice Details. The details dialog focuses Cancel: Up reaches Play. The
    // heart is shot once the favourite's notice is gone, the player once its
    // controls are and its frames move on; Back is taken again a second
    // after the return from the player. A move in a menu waits for the
    // picture it changes; each picture that must differ from the one before
    // is taken once it does and is still (a busy machine can hold the
    // player's next frame back for longer than two grabs).
    const QString script = QStringLiteral(
        "key:Right;line:[Home] focus 1;key:Return;line:[Browser] movies layout;line:[Navigator] entered;still:;"
        "key:Right;line:[Browser] focus items 0;changed:e2e_movie_grid;"
        "hold:Return:1000;line:[Browser] movie options open;line:[Navigator] entered;changed:e2e_movie_options;"
        "key:Up;changed:;key:Return;line:[Navigator] left;line:[Snack] gone;changed:e2e_movie_heart;"
        "hold:Return:1000;line:[Browser] movie options open;line:[Navigator] entered;changed:e2e_movie_options_again;"
        "key:Up;changed:;key:Up;changed:;key:Return;line:[Browser] movie details open;line:[Navigator] entered;changed:e2e_movie_details;"
        "key:Up;changed:;key:Return;line:PLAYER playing;line:PLAYER controls hidden;moving:e2e_movie_playing;"
        "key:Escape;line:[Browser] back from the player on item 0;line:[Browser] back armed;key:Escape;"
        "line:[Home] back on home");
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
    EXPECT_GT(changedShare(images[0], images[1]), 0.02) << "the options menu shows over the grid";
    // The first poster's top corner (the grid starts at x 216, y 172).
    const QRect corner(300, 172, 100, 60);
    EXPECT_GT(changedShareIn(images[0], images[2], corner), 0.01) << "the favourite's heart";
    EXPECT_LT(changedShare(images[0], images[2]), 0.02) << "only the heart changed";
    EXPECT_GT(changedShare(images[2], images[3]), 0.02) << "the details dialog shows over the grid";
    EXPECT_GT(changedShare(images[3], images[4]), 0.2) << "the player's picture replaces the browser";
}
