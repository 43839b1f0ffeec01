// End to end on the full home layouts: Vantu_Player under xvfb-run against
// the sample provider, with a store seeded before start (a film at 42 %, an
// episode with time left, a live channel). At 1280 × 820 and at 1920 × 1080
// the TV home shows the nav bar, the tiles with their counts, the hero art
// and the rail; at 1000 × 800 the phone page. Arrows reach the tiles, the
// rail and its "See all", the nav bar and the hero button; OK on a tile opens
// its browser and Back returns. Every wait is on a log line or on the
// picture, never on time: a screenshot after a move is taken once the
// picture differs from the one before and is still. Screenshots go to
// build/artifacts/.
#include "services/install_guard.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

Channel entry(const QString& id, const QString& name, const QString& type, const QString& url, const QString& art)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.streamUrl = url;
    c.logoUrl = art;
    c.groupTitle = QStringLiteral("Drama");
    return c;
}

// What the player would have stored after watching: the first playlist owns
// the unsuffixed keys, so the rows land where the fresh app reads them. The
// install marker beside them says this is not a first start, which would
// reset the watch history.
void seedStore(const QString& prefsPath, const QString& base)
{
    const QString dir = QFileInfo(prefsPath).absolutePath();
    QDir().mkpath(dir);
    QFile marker(QDir(dir).filePath(InstallGuard::kMarkerName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    Prefs prefs(prefsPath);
    prefs.setCoalesceWrites(false);
    StorageService store(&prefs);
    const Channel live = entry(QStringLiteral("e2e-live-1"), QStringLiteral("Harbour News"), QStringLiteral("live"),
                               base + QStringLiteral("/live/u/p/1.ts"), base + QStringLiteral("/logos/harbour.png"));
    const Channel episode = entry(QStringLiteral("e2e-ep-1"), QStringLiteral("Northern Lights S01E03 - The Storm"),
                                  QStringLiteral("series"), base + QStringLiteral("/series/u/p/3.mp4"),
                                  base + QStringLiteral("/posters/northern.jpg"));
    const Channel movie = entry(QStringLiteral("e2e-movie-1"), QStringLiteral("Quiet Shore"), QStringLiteral("movie"),
                                base + QStringLiteral("/movie/u/p/1.mp4"), base + QStringLiteral("/posters/quiet.jpg"));
    olvotest::run(store.addRecentlyWatched(live));
    olvotest::run(store.addRecentlyWatched(episode));
    olvotest::run(store.setVodDuration(episode.id, 2'700'000));
    olvotest::run(store.setVodPosition(episode.id, 900'000, true));
    olvotest::run(store.addRecentlyWatched(movie));
    olvotest::run(store.setVodDuration(movie.id, 6'000'000));
    olvotest::run(store.setVodPosition(movie.id, 2'520'000, true)); // 42 %
    ASSERT_TRUE(prefs.flush());
    ASSERT_EQ(store.getContinueWatching().size(), 2);
    ASSERT_EQ(store.getRecentlyWatchedLive().size(), 1);
}

// Rows of distinct colours along the middle: a drawn page, not a blank or
// single-colour frame.
int distinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

TEST(HomeLayoutsEndToEnd, SeededHomeAtTvAndPhoneSizesIsDrivenByKeys)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key, {}, 400);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {"home_v2_tv_1280", "home_v2_rail_1280", "home_v2_nav_1280", "home_v2_hero_1280",
                               "home_v2_browser_live", "home_v2_tv_1920", "home_v2_rail_1920", "home_v2_browser_movies",
                               "home_v2_phone_1000", "home_v2_phone_hero", "home_v2_phone_rail", "home_v2_browser_series"};
    for (const QString& name : shots)
        QFile::remove(artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QString data = home.file(QStringLiteral("data"));
    seedStore(data + QStringLiteral("/OlvoPlayer/OlvoPlayer/prefs.json"), provider.base);
    if (HasFatalFailure())
        return;

    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);

    // Focus starts on Live TV. The rail holds the film, the episode and the
    // channel: Down from Movies lands on entry 1 only when there are two or
    // more, two Rights reach "See all" only with exactly three; the hero
    // button is reachable only when a title has a hero. Every "line:" waits
    // for the move it names, so a missed node stops the script.
    const QString script = QStringLiteral(
        // TV home at 1280 × 820.
        "still:home_v2_tv_1280;"
        "key:Right;line:[Home] focus 1;"
        "key:Down;line:[Home] focus -2;changed:home_v2_rail_1280;"
        "key:Right;line:[Home] focus -3;key:Right;line:[Home] focus -4;"
        "key:Up;line:[Home] focus 3;"          // "See all" → Library
        "key:Up;line:[Home] focus 1;"          // → the last hero action (10 or 11)
        "key:Up;line:[Home] focus 3;changed:home_v2_nav_1280;" // → nav bar (35 or 36)
        "key:Down;line:[Home] focus 40;changed:home_v2_hero_1280;"
        "key:Down;line:[Home] focus 0;"
        "key:Return;line:[Home] open live;line:[Browser] live layout;line:[Navigator] entered;changed:home_v2_browser_live;"
        "key:Escape;line:[Home] back on home;"
        // TV home at 1920 × 1080.
        "resize:1920x1080;line:[Home] view 1920x1080 tv;changed:home_v2_tv_1920;"
        "key:Right;line:[Home] focus 1;key:Down;line:[Home] focus -2;changed:home_v2_rail_1920;"
        "key:Up;line:[Home] focus 1;"
        "key:Return;line:[Home] open movies;line:[Browser] movies layout;line:[Navigator] entered;changed:home_v2_browser_movies;"
        "key:Escape;line:[Home] back on home;"
        // Phone page at 1000 × 800 (landscape: tiles beside the hero).
        "resize:1000x800;line:[Home] view 1000x800 phone;changed:home_v2_phone_1000;"
        "key:Up;line:[Home] focus 20;"         // Movies → settings
        "key:Left;line:[Home] focus 35;"       // → search
        "key:Down;line:[Home] focus 0;"        // → Live TV
        "key:Left;line:[Home] focus 40;changed:home_v2_phone_hero;"
        "key:Right;line:[Home] focus 0;"
        "key:Down;line:[Home] focus 2;"
        "key:Down;line:[Home] focus -3;changed:home_v2_phone_rail;"
        "key:Up;line:[Home] focus 2;"
        "key:Return;line:[Home] open series;line:[PhoneBrowser] page series;line:[PhoneBrowser] view 5 4;line:[Navigator] entered;changed:home_v2_browser_series;"
        "key:Escape;line:[Home] back on home");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script, QStringLiteral("45000")), 200000);
    ASSERT_TRUE(run.finished) << run.log();
    const QJsonObject report = run.report();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_EQ(report.value(QStringLiteral("exit_code")).toInt(-1), 0) << "closing the window quits the normal way";

    const auto shot = [&](const char* name) { return QImage(artifacts + QStringLiteral("/%1.png").arg(QLatin1String(name))); };
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {
        {"home_v2_tv_1280", {1280, 820}},  {"home_v2_rail_1280", {1280, 820}}, {"home_v2_nav_1280", {1280, 820}},
        {"home_v2_hero_1280", {1280, 820}}, {"home_v2_browser_live", {1280, 820}},
        {"home_v2_tv_1920", {1920, 1080}}, {"home_v2_rail_1920", {1920, 1080}}, {"home_v2_browser_movies", {1920, 1080}},
        {"home_v2_phone_1000", {1000, 800}}, {"home_v2_phone_hero", {1000, 800}}, {"home_v2_phone_rail", {1000, 800}},
        {"home_v2_browser_series", {1000, 800}},
    };
    for (const auto& s : sizes) {
        const QImage image = shot(s.name);
        EXPECT_EQ(image.size(), s.size) << s.name;
        EXPECT_GT(distinctColours(image), 40) << s.name << " is a drawn page";
    }
    // Each focus move repaints what it moved to.
    EXPECT_NE(shot("home_v2_tv_1280"), shot("home_v2_rail_1280"));
    EXPECT_NE(shot("home_v2_rail_1280"), shot("home_v2_nav_1280"));
    EXPECT_NE(shot("home_v2_nav_1280"), shot("home_v2_hero_1280"));
    EXPECT_NE(shot("home_v2_phone_hero"), shot("home_v2_phone_rail"));
}
