// End to end in continue watching: Vantu_Player on an X display of its own
// against the sample provider, with a film of the panel stored in continue
// watching at 40 % before start. From home, Down reaches the "Recently
// Watched" entry and OK resumes the film in the player; back on home,
// "See all" opens the continue-watching page, the menu key opens the
// entry's options and Remove empties the page; Escape returns home. Every
// wait is on a log line or a still picture. Screenshots go to
// build/artifacts/.
#include "models/channel.h"
#include "services/install_guard.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/own_display_driver.h"
#include "support/shot_compare.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The first playlist owns the unsuffixed keys; the install marker says this
// is not a first start (which would reset the watch history).
void seedContinueWatching(const QString& prefsPath, const QString& base)
{
    const QString dir = QFileInfo(prefsPath).absolutePath();
    QDir().mkpath(dir);
    QFile marker(QDir(dir).filePath(InstallGuard::kMarkerName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    Prefs prefs(prefsPath);
    prefs.setCoalesceWrites(false);
    Channel film;
    film.id = QStringLiteral("50000");
    film.name = QStringLiteral("Sample film (1990)");
    film.type = QStringLiteral("movie");
    film.groupTitle = QStringLiteral("Movies");
    film.streamUrl = base + QStringLiteral("/movie/sample/sample/50000.mkv");
    prefs.setStringList(QStringLiteral("continue_watching"),
                        {QString::fromUtf8(QJsonDocument(film.toJson()).toJson(QJsonDocument::Compact))});
    prefs.setInt(StorageService::durationKey(film.id, {}), 180'000);
    prefs.setInt(StorageService::positionKey(film.id, {}), 72'000);
    ASSERT_TRUE(prefs.flush());
}

} // namespace

TEST(ContinueWatchingEndToEnd, TheRailResumesAndSeeAllOpensThePageWhereARowIsRemoved)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {}, 400);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"cw_e2e_home", "cw_e2e_resumed", "cw_e2e_page", "cw_e2e_options", "cw_e2e_removed"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    seedContinueWatching(home.file(QStringLiteral("data")) + QStringLiteral("/OlvoPlayer/OlvoPlayer/prefs.json"), provider.base);
    if (HasFatalFailure())
        return;

    QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    env.insert(QStringLiteral("OLVO_AUDIO_OUTPUT"), QStringLiteral("null"));
    // Home's focus starts on Live TV; Down reaches the first rail entry. The
    // film resumes: once its controls have hidden by themselves its frames
    // move on (a playing film never holds still), and Back leaves it. A
    // sheet or a removed row is shot once the picture differs from the one
    // before and is still.
    const QString script = QStringLiteral(
        "key:Down;line:[Home] focus -1;still:cw_e2e_home;key:Return;line:[ContinuePlayer] 50000;line:PLAYER resume confirm;"
        "line:PLAYER controls hidden;moving:cw_e2e_resumed;key:Escape;line:[Home] resume ended;"
        // "See all" beside the entry opens the page.
        "key:Right;line:[Home] focus -2;key:Return;line:[ContinueWatching] rows 1;line:[Navigator] entered;changed:cw_e2e_page;"
        // The options of the focused entry: Cancel has the focus, Remove is above it.
        "key:Delete;line:[ContinueWatching] options movie|50000;line:[Navigator] entered;changed:cw_e2e_options;key:Up;changed:;key:Return;"
        "line:[ContinueWatching] removed movie|50000;line:[Navigator] left;changed:cw_e2e_removed;"
        "key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run = olvotest::runPlayerDriverOnOwnDisplay(
        env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("60000")));
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();

    const auto shot = [&](const QString& name) { return QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png")); };
    const QImage homeShot = shot("cw_e2e_home");
    const QImage resumed = shot("cw_e2e_resumed");
    const QImage page = shot("cw_e2e_page");
    const QImage options = shot("cw_e2e_options");
    const QImage removed = shot("cw_e2e_removed");
    for (const QImage* image : {&homeShot, &resumed, &page, &options, &removed})
        ASSERT_EQ(image->size(), QSize(1280, 820));
    EXPECT_GT(olvotest::changedShare(homeShot, resumed), 0.5) << "the film's picture fills the window";
    // The sheet darkens the page; the page without its row differs from it.
    EXPECT_NE(options, page);
    EXPECT_NE(removed, page);
}
