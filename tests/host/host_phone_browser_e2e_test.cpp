// End to end in the phone browser: Vantu_Player on a display of its own
// against the sample provider (with its showcase categories and a PIN in
// the store), in a phone-shaped window. From home: Live TV, a card plays;
// the category sheet filtered to the adult category shows the lock card and
// a tap asks for the PIN; Movies, the sheet picks a category, the menu key
// opens a film's options, Details, Play; a search for "mat" lists master
// results and a tap on one plays it; Back clears the search first, then
// leaves; in a landscape window the left panel replaces the chips, and in
// Arabic the page is mirrored. Every wait is on a log line, and a
// screenshot of a step that changes the screen waits for a picture that
// differs from the one before; screenshots go to build/artifacts/.
#include "services/install_guard.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/own_display_driver.h"
#include "support/shot_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

using olvotest::changedShare;

namespace {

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

TEST(PhoneBrowserEndToEnd, FromHomeLiveLockMoviesSearchAndLandscapeByTouchAndKeys)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {QStringLiteral("--showcase")});
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"phone_live_cards", "phone_sheet_filtered", "phone_lock_card", "phone_pin", "phone_movies_grid",
                               "phone_sheet", "phone_movies_category", "phone_movie_options", "phone_movie_details",
                               "phone_search_results", "phone_landscape_panel", "phone_arabic"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    seedPin(home.file(QStringLiteral("data")) + QStringLiteral("/OlvoPlayer/OlvoPlayer/prefs.json"));
    if (HasFatalFailure())
        return;
    QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    env.insert(QStringLiteral("OLVO_AUDIO_OUTPUT"), QStringLiteral("null"));

    // Portrait 800 × 1000: the bar is 56 high, the header (search 52, chips
    // 44) below it, so the list starts at y 152; the chip row's filter
    // button sits at x 16..56. Live cards are 384 wide in two columns; the
    // sheet (86 % high) has its search field at y 222..266 and its rows
    // from y 274, 56 each; master results are rows of 92 from y 152.
    const QString script = QStringLiteral(
        "resize:800x1000;line:[Home] view 800x1000 phone;"
        // Live TV: a card plays, Back returns to the page.
        "key:Return;line:[PhoneBrowser] page liveTv;line:[PhoneBrowser] view 5 5;still:phone_live_cards;"
        "click:204,197;line:[PhoneBrowser] open;line:PLAYER playing;"
        "line:PLAYER controls hidden;key:Escape;line:[PhoneBrowser] back from the player;line:[Navigator] left;"
        // The sheet filtered to the adult category: the lock card, then the PIN.
        "click:36,130;line:[PhoneBrowser] sheet open;click:400,244;"
        "key:x;key:x;key:x;line:[PhoneBrowser] sheet rows 1;still:phone_sheet_filtered;"
        "click:400,302;line:[PhoneBrowser] view 5 2;changed:phone_lock_card;"
        "click:400,576;line:[PhoneBrowser] unlock;line:[Navigator] entered;changed:phone_pin;key:Escape;line:[PhoneBrowser] unlock answered false;"
        "key:Escape;line:[Home] back on home;"
        // Movies: the sheet picks Documentary, the menu key opens the
        // options of the first poster, Details, then Play.
        "key:Right;line:[Home] focus 1;key:Return;line:[PhoneBrowser] page movies;line:[PhoneBrowser] view 5 4;"
        "still:phone_movies_grid;"
        "click:36,130;line:[PhoneBrowser] sheet open;changed:phone_sheet;click:400,244;"
        "key:d;key:o;line:[PhoneBrowser] sheet rows 1;click:400,302;line:[PhoneBrowser] view 5 4 Documentary;"
        "still:phone_movies_category;"
        "key:Menu;line:[PhoneBrowser] options;line:[Navigator] entered;changed:phone_movie_options;"
        "key:Up;key:Up;key:Return;line:[PhoneBrowser] details;line:[Navigator] entered;changed:phone_movie_details;"
        "key:Up;key:Return;line:[PhoneBrowser] open;line:PLAYER playing;"
        "line:PLAYER controls hidden;key:Escape;line:[PhoneBrowser] back from the player;line:[Navigator] left;"
        // Master search: "mat" lists results (names starting with it
        // first, in the panel's order) and a tap on the second plays it
        // (the first, film 50001, is the one the sample panel answers with
        // 404 to show the error overlay); back on the page the results are
        // still there, Back clears the search first, the next one leaves.
        "click:400,78;key:m;key:a;key:t;line:[PhoneBrowser] view 5 1;changed:phone_search_results;"
        "click:300,290;line:[PhoneBrowser] open Matrix Reloaded (1999) 9;line:PLAYER playing;"
        "line:PLAYER controls hidden;key:Escape;line:[PhoneBrowser] back from the player;line:[Navigator] left;"
        "key:Escape;line:[PhoneBrowser] view 5 4;key:Escape;line:[Home] back on home;"
        // Landscape 1000 × 800: the left panel instead of the chips.
        "resize:1000x800;line:[Home] view 1000x800 phone;key:Return;line:[PhoneBrowser] page movies;"
        "line:[PhoneBrowser] view 5 4;still:phone_landscape_panel;key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run = olvotest::runPlayerDriverOnOwnDisplay(
        env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("90000")), 300000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();

    // Arabic, landscape: the home's keys run toward the left; the page puts
    // its panel on the right.
    QProcessEnvironment arabic = env;
    arabic.insert(QStringLiteral("LANG"), QStringLiteral("ar_EG.UTF-8"));
    arabic.insert(QStringLiteral("LC_ALL"), QStringLiteral("ar_EG.UTF-8"));
    const QString mirrored = QStringLiteral(
        "resize:1000x800;line:[Home] view 1000x800 phone;key:Left;line:[Home] focus 1;key:Return;"
        "line:[PhoneBrowser] page movies;line:[PhoneBrowser] view 5 4;still:phone_arabic;key:Escape;"
        "line:[Home] back on home");
    const olvotest::DriverRun second = olvotest::runPlayerDriverOnOwnDisplay(
        arabic, olvotest::catalogueScriptArgs(artifacts, mirrored, QStringLiteral("90000")), 200000);
    ASSERT_TRUE(second.finished) << second.log();
    ASSERT_EQ(second.exitCode, 0) << second.log();

    QHash<QString, QImage> image;
    for (const QString& name : shots) {
        image[name] = QImage(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));
        ASSERT_FALSE(image[name].isNull()) << name.toStdString();
    }
    EXPECT_EQ(image["phone_live_cards"].size(), QSize(800, 1000));
    EXPECT_EQ(image["phone_landscape_panel"].size(), QSize(1000, 800));
    EXPECT_EQ(image["phone_arabic"].size(), QSize(1000, 800));
    // Mirrored back, the Arabic page lines up with the English one better
    // than as it is: the panel, the rail and the grid changed sides.
    const QImage unmirrored = image["phone_arabic"].mirrored(true, false);
    EXPECT_LT(changedShare(image["phone_landscape_panel"], unmirrored),
              changedShare(image["phone_landscape_panel"], image["phone_arabic"]))
        << "the Arabic page is mirrored";
    EXPECT_GT(changedShare(image["phone_movies_grid"], image["phone_sheet"]), 0.2) << "the sheet covers the page";
    EXPECT_GT(changedShare(image["phone_lock_card"], image["phone_pin"]), 0.02) << "the PIN prompt";
    EXPECT_GT(changedShare(image["phone_movies_category"], image["phone_movie_options"]), 0.02) << "the options sheet";
    EXPECT_GT(changedShare(image["phone_movie_options"], image["phone_movie_details"]), 0.02) << "the details dialog";
    EXPECT_GT(changedShare(image["phone_movies_category"], image["phone_search_results"]), 0.05) << "master results";
}
