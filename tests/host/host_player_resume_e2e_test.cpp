// End to end in the player's controls: Vantu_Player on an X display of its
// own against the sample provider, with a film's position stored before
// start. From home, Movies, the first film plays from the stored spot: the
// resume notice shows, then the film's bar (slider, time, transport), and a
// click on its CC button opens the track picker; a click on the top bar's
// Back leaves. Live TV, a channel in two renditions: the live bar with its
// badge, and the cursor's way to Quality opens the quality picker. Every wait
// is on a log line or on the picture a step makes, never on a fixed time.
// Screenshots go to build/artifacts/.
#include "services/install_guard.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/own_display_driver.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

// The first playlist owns the unsuffixed keys; the install marker says this
// is not a first start (which would reset the watch history).
void seedPositions(const QString& prefsPath, const QStringList& ids, qint64 posMs, qint64 durMs)
{
    const QString dir = QFileInfo(prefsPath).absolutePath();
    QDir().mkpath(dir);
    QFile marker(QDir(dir).filePath(InstallGuard::kMarkerName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    Prefs prefs(prefsPath);
    prefs.setCoalesceWrites(false);
    StorageService store(&prefs);
    for (const QString& id : ids) {
        olvotest::run(store.setVodDuration(id, durMs));
        olvotest::run(store.setVodPosition(id, posMs, true));
    }
    ASSERT_TRUE(prefs.flush());
}

int distinctColours(const QImage& image, const QRect& area)
{
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); y += 5)
        for (int x = area.left(); x <= area.right(); x += 5)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

TEST(PlayerResumeEndToEnd, AFilmFromHomeResumesAndShowsItsBarsAndALiveChannelItsBadge)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {}, 400);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"player2_resume_notice", "player2_vod_bar", "player2_track_picker", "player2_quality_picker",
                               "player2_live_bar"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    // The first film of the sample panel (three minutes, several audio and
    // subtitle tracks) stood at 0:40.
    seedPositions(home.file(QStringLiteral("data")) + QStringLiteral("/OlvoPlayer/OlvoPlayer/prefs.json"), {QStringLiteral("50000")},
                  40000, 180000);
    if (HasFatalFailure())
        return;

    QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    env.insert(QStringLiteral("OLVO_AUDIO_OUTPUT"), QStringLiteral("null"));
    // Home's focus starts on Live TV; Right moves it to Movies. A playing
    // film never holds still: each picture of the player is taken once it
    // differs from the one before and its frames move on, a picker's once
    // the player has drawn it. The bars are called up by a key once they
    // have hidden by themselves, so a click or a key lands on them.
    const QString script = QStringLiteral(
        "key:Right;line:[Home] focus 1;key:Return;line:[Browser] movies layout;still:;"
        // The first film: resumed, its bar, its tracks (the CC button).
        "key:Right;line:[Browser] focus items 0;key:Return;line:PLAYER resume confirm;moving:player2_resume_notice;"
        "line:PLAYER controls hidden;key:a;line:PLAYER controls shown;moving:player2_vod_bar;"
        "click:816,762;line:PLAYER picker tracks shown;moving:player2_track_picker;key:Escape;line:PLAYER picker closed;"
        // The top bar's Back, then home.
        "line:PLAYER controls hidden;key:a;line:PLAYER controls shown;click:54,50;"
        "line:[Browser] back from the player on item 0;line:[Browser] back armed;key:Escape;line:[Home] back on home;"
        // Live TV, the second channel of the first category streams in two
        // renditions: its live bar, and the cursor reaches Quality.
        "key:Left;line:[Home] focus 0;key:Return;line:[Browser] live layout;still:;"
        "key:Right;line:[Browser] focus items 0;key:Down;line:[Browser] focus items 1;key:Return;line:id=1004;"
        "line:PLAYER playing;line:PLAYER controls hidden;key:a;line:PLAYER controls shown;moving:player2_live_bar;"
        "key:Right;key:Right;key:Right;key:Right;key:Return;line:PLAYER picker quality shown;moving:player2_quality_picker;"
        "key:Escape;line:PLAYER picker closed;line:PLAYER controls hidden;key:Escape;line:[Browser] back from the player");

    const olvotest::DriverRun run = olvotest::runPlayerDriverOnOwnDisplay(
        env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("45000")));
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_EQ(run.report().value(QStringLiteral("exit_code")).toInt(-1), 0) << "closing the window quits the normal way";

    const auto shot = [&](const char* name) { return QImage(artifacts + QStringLiteral("/%1.png").arg(QLatin1String(name))); };
    const QImage notice = shot("player2_resume_notice");
    const QImage vod = shot("player2_vod_bar");
    const QImage tracks = shot("player2_track_picker");
    const QImage quality = shot("player2_quality_picker");
    const QImage live = shot("player2_live_bar");
    for (const QImage* image : {&notice, &vod, &tracks, &quality, &live})
        ASSERT_EQ(image->size(), QSize(1280, 820));
    // The bars draw buttons and text over the lower edge, not a plain picture.
    const QRect bottom(0, 820 - 150, 1280, 150);
    EXPECT_GT(distinctColours(vod, bottom), 20);
    EXPECT_GT(distinctColours(live, bottom), 20);
    // The pickers darken the picture behind their cards.
    const QRect middle(0, 200, 1280, 420);
    EXPECT_NE(tracks.copy(middle), vod.copy(middle));
    EXPECT_NE(quality.copy(middle), vod.copy(middle));
    EXPECT_NE(vod, live);
}
