// End to end on the catch-up screen: Vantu_Player under xvfb-run against
// the sample provider (five live channels with a three-day archive), driven
// by keys and a click from the home screen's Catch-up entry into the rail,
// the channel list and an open channel; the time-shift chip nudged by keys
// and found again after a restart; the narrow layout and Arabic. The
// screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QStandardPaths>

using olvotest::changedShare;

namespace {

const QString kArtifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");

QImage shot(const QString& name) { return QImage(kArtifacts + QLatin1Char('/') + name + QStringLiteral(".png")); }

// Home's focus starts on Live TV; two steps toward the end reach Series and
// Up from Series is the hero's Catch-up button. The screen is ready once its
// entrance has been drawn to its end and its index is built.
// `shift` is the shift the screen reads for the provider as it opens.
QString toCatchup(const QString& towardEnd, int shift = 0)
{
    return QStringLiteral("key:%1;line:[Home] focus 1;key:%1;line:[Home] focus 2;"
                          "key:Up;line:[Home] focus 11;key:Return;line:[Home] open catch-up;line:[Navigator] entered;"
                          "line:[Catchup] shift loaded %2;line:[Catchup] index 5 channels;")
        .arg(towardEnd)
        .arg(shift);
}

} // namespace

TEST(CatchupScreenEndToEnd, HomeEntryRailChannelsShiftKeptAfterARestart)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    const QStringList shots = {"e2e_catchup_home", "e2e_catchup_rail", "e2e_catchup_channel", "e2e_catchup_shift",
                               "e2e_catchup_narrow", "e2e_catchup_restart", "e2e_catchup_arabic"};
    for (const QString& name : shots)
        QFile::remove(kArtifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // In the catch-up screen: a click on the first category of the rail
    // (it moves to the channel list), OK opens the first channel, Back
    // returns to the list; Up, Up reach the header, Right the shift chip,
    // OK edits it, two Rights add two hours (saved) and OK ends the edit. The
    // window then narrows, and Back leaves the screen. Every key waits for
    // the move it makes, every screenshot for a still picture.
    const QString script = QStringLiteral("seen:[CatchupAvailability] archive channels:;still:e2e_catchup_home;")
                           + toCatchup(QStringLiteral("Right"))
                           + QStringLiteral(
                               "still:e2e_catchup_rail;click:100,195;line:[Catchup] rail 1;line:[Catchup] focus channels 0;"
                               "key:Return;line:[Catchup] open channel;line:[Catchup] programmes;changed:e2e_catchup_channel;"
                               "key:Escape;line:[Catchup] focus channels 0;"
                               "key:Up;line:[Catchup] focus search;key:Up;line:[Catchup] focus header 0;"
                               "key:Right;line:[Catchup] focus header 1;key:Return;line:[Catchup] focus header 1 editing;"
                               // The second OK comes after the save, well past the
                               // app's debounce of two OKs in a row.
                               "key:Right;key:Right;line:[Catchup] shift saved 2;key:Return;line:[Catchup] focus header 1;"
                               "still:e2e_catchup_shift;"
                               "resize:800x600;line:[Window] size 800x600;still:e2e_catchup_narrow;"
                               "key:Escape;line:[Home] back on home");
    const olvotest::DriverRun first =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(kArtifacts, script, QStringLiteral("90000")), 200000);
    ASSERT_TRUE(first.finished) << first.log();
    ASSERT_EQ(first.exitCode, 0) << first.log();

    // A restart restores the catalogue and the stored shift (the driver
    // fails when the line does not come).
    const QString again =
        toCatchup(QStringLiteral("Right"), 2) + QStringLiteral("still:e2e_catchup_restart;key:Escape;line:[Home] back on home");
    const olvotest::DriverRun second =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(kArtifacts, again, QStringLiteral("60000")), 200000);
    ASSERT_TRUE(second.finished) << second.log();
    ASSERT_EQ(second.exitCode, 0) << second.log();

    // Arabic: the home's keys run toward the left, the screen is mirrored.
    QProcessEnvironment arabic = env;
    arabic.insert(QStringLiteral("LANG"), QStringLiteral("ar_EG.UTF-8"));
    arabic.insert(QStringLiteral("LC_ALL"), QStringLiteral("ar_EG.UTF-8"));
    const QString mirrored =
        toCatchup(QStringLiteral("Left"), 2) + QStringLiteral("still:e2e_catchup_arabic;key:Escape;line:[Home] back on home");
    const olvotest::DriverRun third =
        olvotest::runPlayerDriver(arabic, olvotest::catalogueScriptArgs(kArtifacts, mirrored, QStringLiteral("60000")), 200000);
    ASSERT_TRUE(third.finished) << third.log();
    ASSERT_EQ(third.exitCode, 0) << third.log();

    for (const QString& name : shots) {
        const QImage image = shot(name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        if (name != QStringLiteral("e2e_catchup_narrow")) {
            EXPECT_EQ(image.size(), QSize(1280, 820)) << name.toStdString();
        }
    }
    EXPECT_EQ(shot(QStringLiteral("e2e_catchup_narrow")).size(), QSize(800, 600));
    EXPECT_GT(changedShare(shot(QStringLiteral("e2e_catchup_home")), shot(QStringLiteral("e2e_catchup_rail"))), 0.2)
        << "the catch-up screen is not the home";
    EXPECT_GT(changedShare(shot(QStringLiteral("e2e_catchup_rail")), shot(QStringLiteral("e2e_catchup_channel"))), 0.001)
        << "the click and OK moved the focus and opened a channel";
    EXPECT_GT(changedShare(shot(QStringLiteral("e2e_catchup_restart")), shot(QStringLiteral("e2e_catchup_arabic"))), 0.05)
        << "the Arabic screen is mirrored";
}

TEST(CatchupScreenEndToEnd, AProgrammeOfAChannelPlaysAndBackReturnsToItsRow)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    const QStringList shots = {"e2e_catchup_pane", "e2e_catchup_yesterday", "e2e_catchup_player", "e2e_catchup_back"};
    for (const QString& name : shots)
        QFile::remove(kArtifacts + QLatin1Char('/') + name + QStringLiteral(".png"));
    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Right into the channels, OK opens the first one's programmes at the
    // row on air (in the first hour of a day, on the day before: nothing of
    // the new day can play yet); Home goes to the day's first row, Up from
    // there reaches the day strip on that day, Right selects the day before
    // it, Down its rows and OK plays the programme selected there. Once the player's controls have hidden by
    // themselves, Back closes it; Back then leaves the programmes and the
    // screen. Every key waits for the move it makes, every screenshot for
    // the picture it makes (the player's: its frames moving on).
    const QString script = QStringLiteral("seen:[CatchupAvailability] archive channels:;") + toCatchup(QStringLiteral("Right"))
                           + QStringLiteral(
                               "key:Right;line:[Catchup] focus channels 0;key:Return;line:[Catchup] open channel;"
                               "line:[Catchup] programmes;changed:e2e_catchup_pane;"
                               "key:Home;key:Up;line:[Catchup] focus days;key:Right;line:[Catchup] focus days;"
                               "key:Down;line:[Catchup] focus progs 0;changed:e2e_catchup_yesterday;"
                               "key:Return;line:[Catchup] plays catchup_;line:PLAYER playing;line:PLAYER controls hidden;"
                               "moving:e2e_catchup_player;key:Escape;line:[Catchup] back from the player;line:[Navigator] left;changed:e2e_catchup_back;"
                               "key:Escape;line:[Catchup] focus channels 0;key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(kArtifacts, script, QStringLiteral("90000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    for (const QString& name : shots)
        ASSERT_EQ(shot(name).size(), QSize(1280, 820)) << name.toStdString();
    EXPECT_GT(changedShare(shot(QStringLiteral("e2e_catchup_pane")), shot(QStringLiteral("e2e_catchup_yesterday"))), 0.001)
        << "the day before shows its own rows";
    EXPECT_GT(changedShare(shot(QStringLiteral("e2e_catchup_yesterday")), shot(QStringLiteral("e2e_catchup_player"))), 0.2)
        << "the programme plays in the player";
    EXPECT_LT(changedShare(shot(QStringLiteral("e2e_catchup_yesterday")), shot(QStringLiteral("e2e_catchup_back"))),
              changedShare(shot(QStringLiteral("e2e_catchup_yesterday")), shot(QStringLiteral("e2e_catchup_player"))))
        << "Back returns to the same row";
}
