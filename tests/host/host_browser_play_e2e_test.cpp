// End to end from the home into the live browser and the player:
// Vantu_Player under xvfb-run against the sample provider, a parental PIN
// seeded before start. Keys move into the items and the preview pane, OK
// plays the channel in the player, Back returns the focus to the items;
// then the live search, the section picker, the master search of movies and
// the lock dialog of a held OK on a category. Waits are on log lines and on
// the picture a step makes, never on a fixed time; screenshots go to
// build/artifacts/.
#include "services/install_guard.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/sample_provider_process.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

using olvotest::changedShare;

namespace {

// A PIN in the store the app reads at start, with the install marker beside
// it (a first start would reset the viewing state, not the PIN).
void seedPin(const QString& prefsPath)
{
    const QString dir = QFileInfo(prefsPath).absolutePath();
    QDir().mkpath(dir);
    QFile marker(QDir(dir).filePath(InstallGuard::kMarkerName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    Prefs prefs(prefsPath);
    prefs.setCoalesceWrites(false);
    ParentalService parental(&prefs);
    ASSERT_TRUE(parental.setPin(QStringLiteral("2468")));
    ASSERT_TRUE(prefs.flush());
}

} // namespace

TEST(BrowserPlayEndToEnd, PreviewPlayBackAndTheSearchesPickerAndLockDialog)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"browser_preview",      "browser_player",  "browser_return",       "browser_return_moved",
                               "browser_live_search",  "browser_picker",  "browser_master_search", "browser_lock_dialog"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    seedPin(home.file(QStringLiteral("data")) + QStringLiteral("/OlvoPlayer/OlvoPlayer/prefs.json"));
    if (HasFatalFailure())
        return;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);

    // Home's focus starts on Live TV. In the browser: Right opens the first
    // category, Down moves to its second channel, Right into the preview.
    // Every key waits for the move it makes, every screenshot for the
    // picture it makes.
    const QString script = QStringLiteral(
        "key:Return;line:[Home] open live;line:[Browser] live layout;line:[Navigator] entered;still:;"
        "key:Right;line:[Browser] focus items 0;key:Down;line:[Browser] focus items 1;key:Right;line:[Browser] focus preview;"
        "changed:browser_preview;"
        // The channel plays; once the player's controls have hidden by
        // themselves, Back leaves it.
        "key:Return;line:PLAYER playing;line:PLAYER controls hidden;moving:browser_player;"
        "key:Escape;line:[Browser] back from the player on item 1;line:[Navigator] left;changed:browser_return;"
        "key:Down;line:[Browser] focus items 2;changed:browser_return_moved;"
        // The item column's field: Up from the first row, then type.
        "key:Up;line:[Browser] focus items 1;key:Up;line:[Browser] focus items 0;key:Up;line:[Browser] focus items search;"
        "key:s;key:k;key:y;line:[Browser] search found;changed:browser_live_search;"
        "key:Escape;still:;"
        // The picker, then Movies.
        "still:;key:Menu;line:[Browser] picker 0;changed:browser_picker;key:Right;line:[Browser] picker 1;key:Return;"
        "line:[Browser] movies layout;still:;"
        "key:Right;line:[Browser] focus items 0;key:Up;line:[Browser] focus items search;key:m;key:a;key:t;"
        "line:[Browser] master hits 5;changed:browser_master_search;"
        "key:Escape;still:;key:Left;line:[Browser] focus categories;"
        // A held OK on a category: it opens, then its lock dialog.
        "hold:Return:900;line:[Dialog] confirm armed;line:[Navigator] entered;changed:browser_lock_dialog;key:Escape;line:[Navigator] left;"
        "key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("60000")), 240000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    const QJsonObject report = run.report();
    EXPECT_EQ(report.value(QStringLiteral("exit_code")).toInt(-1), 0);

    QHash<QString, QImage> image;
    for (const QString& name : shots) {
        image.insert(name, QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png")));
        ASSERT_EQ(image[name].size(), QSize(1280, 820)) << name.toStdString();
    }
    EXPECT_GT(changedShare(image["browser_preview"], image["browser_player"]), 0.2) << "the player covers the browser";
    EXPECT_GT(changedShare(image["browser_player"], image["browser_return"]), 0.2) << "Back shows the browser again";
    EXPECT_GT(changedShare(image["browser_return"], image["browser_return_moved"]), 0.0005)
        << "a key after the return moves the browser's focus";
    EXPECT_GT(changedShare(image["browser_return_moved"], image["browser_live_search"]), 0.001) << "live search hits";
    EXPECT_GT(changedShare(image["browser_live_search"], image["browser_picker"]), 0.01) << "the picker shows";
    EXPECT_GT(changedShare(image["browser_picker"], image["browser_master_search"]), 0.05) << "master search of movies";
    EXPECT_GT(changedShare(image["browser_master_search"], image["browser_lock_dialog"]), 0.01) << "the lock dialog";
}
