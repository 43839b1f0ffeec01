// End to end in "My Library": Vantu_Player under Xvfb against the sample
// provider, with one film of the panel stored as a favourite before start.
// From home the arrows reach the My Library tile, OK opens the library with
// the film's tile, OK on it plays the film, Back returns to the library and
// Back again to home. Every wait is on a log line or on the picture (the
// film's frames moving on); screenshots go to build/artifacts/.
#include "services/install_guard.h"
#include "services/prefs.h"
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

namespace {

void seedFavorites(const QString& prefsPath, const QStringList& urls)
{
    const QString dir = QFileInfo(prefsPath).absolutePath();
    QDir().mkpath(dir);
    QFile marker(QDir(dir).filePath(InstallGuard::kMarkerName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    Prefs prefs(prefsPath);
    prefs.setCoalesceWrites(false);
    prefs.setStringList(QStringLiteral("favorites"), urls);
    ASSERT_TRUE(prefs.flush());
}

} // namespace

using olvotest::changedShare;

TEST(LibraryEndToEnd, HomeMyLibraryThenAFavouriteFilmPlays)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {}, 400);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    for (const char* name : {"library_e2e_home", "library_e2e_library", "library_e2e_playing"})
        QFile::remove(artifacts + QStringLiteral("/%1.png").arg(QLatin1String(name)));

    olvotest::TempDir home;
    // The panel's first film, on the sample login.
    seedFavorites(home.file(QStringLiteral("data")) + QStringLiteral("/OlvoPlayer/OlvoPlayer/prefs.json"),
                  {provider.base + QStringLiteral("/movie/sample/sample/50000.mkv")});
    if (HasFatalFailure())
        return;
    QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    env.insert(QStringLiteral("OLVO_AUDIO_OUTPUT"), QStringLiteral("null"));

    // Home's focus starts on Live TV; the fourth tile is My Library. The
    // library's picture is the first still one that is no longer the home's
    // (a busy machine may draw the home a while after the library opened).
    const QString script = QStringLiteral(
        "key:Right;line:[Home] focus 1;key:Right;line:[Home] focus 2;key:Right;line:[Home] focus 3;"
        "still:library_e2e_home;"
        "key:Return;line:[Home] open library;line:[Library] open 1 items;line:[Navigator] entered;changed:library_e2e_library;"
        // The film plays: the engine says so and, once the controls have
        // hidden by themselves, its frames move on over the whole window.
        // Back first hides the player's controls while they show: it is
        // sent once they have hidden.
        "key:Return;line:[Library] play;line:PLAYER resume load id=50000;line:PLAYER playing id=50000;"
        "line:PLAYER controls hidden;moving:library_e2e_playing;key:Escape;line:[Library] back from the player;line:[Navigator] left;"
        "key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("60000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();

    const QImage library(artifacts + QStringLiteral("/library_e2e_library.png"));
    const QImage homeShot(artifacts + QStringLiteral("/library_e2e_home.png"));
    const QImage playing(artifacts + QStringLiteral("/library_e2e_playing.png"));
    ASSERT_EQ(library.size(), QSize(1280, 820));
    ASSERT_EQ(homeShot.size(), QSize(1280, 820));
    ASSERT_EQ(playing.size(), QSize(1280, 820));
    EXPECT_GT(changedShare(homeShot, library), 0.2) << "the library is not the home";
    EXPECT_GT(changedShare(library, playing), 0.5) << "the film's picture fills the window";
}
