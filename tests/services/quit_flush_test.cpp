/*
 * Checks that writes still waiting on timers reach the disk when the process ends, and that
 * QuitFlush runs its steps in stage order. The process test starts this same executable again with
 * only the disabled QuitChild test selected. Environment variables tell the child its folder and
 * how it will end, and a "ready" line on stdout tells the parent that the writes are pending. The
 * parent then sends a signal or lets the child close itself, and reads the files left behind.
 */
#include "services/cloudsync/fav_link_store.h"
#include "services/download_cache.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"
#include "utils/app_restart.h"
#include "utils/quit_flush.h"
#include "utils/quit_signals.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using olvotest::run;

namespace {

const QString kFilm = QStringLiteral("film-7");
const QString kFavUrl = QStringLiteral("http://panel.example/movie/u/p/7.mp4");
const QString kLogoUrl = QStringLiteral("http://img.example/logo.png");

// Answers any URL at once with the same small body, so the cache gets a record to save without a
// network.
class OneFile : public FileService {
public:
    QCoro::Task<FileServiceResponse> get(QString, QVariantMap) override
    {
        FileServiceResponse r;
        r.status = 200;
        r.body = "png";
        r.fileExtension = ".png";
        r.validTillMs = 4102444800000;
        co_return r;
    }
};

// The parent test looks for logos.json in this folder, so the name given here and that path must
// change together.
DownloadCacheConfig cacheConfig(const QString& dir)
{
    return DownloadCacheConfig{QStringLiteral("logos"), 86400000, 100, dir, dir};
}

} // namespace

// Not run on its own: the child process of the tests below. It leaves a
// favourite identity and an image cache record waiting on long timers,
// writes a film position when its views go (as the player does), and then
// waits to be ended; it exits without destructors, so only the quit-time
// writes reach the disk.
TEST(QuitChild, DISABLED_HoldsWritesUntilEnded)
{
    const QString dir = qEnvironmentVariable("OLVO_QUIT_CHILD_DIR");
    ASSERT_FALSE(dir.isEmpty());
    auto* prefs = new Prefs(dir + "/prefs.json");
    auto* storage = new StorageService(prefs);
    auto* links = new FavLinkStore(*prefs, 3600 * 1000);
    FavIdent ident;
    ident.kind = "movie";
    ident.name = "Film 7";
    links->noteIdent(kFavUrl, ident);
    auto* cache = new DownloadCache(cacheConfig(dir), std::make_shared<OneFile>());
    // Set before the fetch, so that the record it creates waits an hour. The parent gives up after
    // 60 seconds, so the timer cannot do the saving in its place.
    cache->setSaveDelayMs(3600 * 1000);
    ASSERT_TRUE(run(cache->getSingleFile(kLogoUrl)).has_value());
    QuitFlush::add(QuitStage::views, "player", [storage] { auto t = storage->setVodPosition(kFilm, 4242); });
    // Must come before "ready": a signal that arrives with no handler installed would end the
    // process by its default action, with nothing flushed.
    ASSERT_TRUE(QuitSignals::install());
    if (qEnvironmentVariable("OLVO_QUIT_CHILD_MODE") == "close-now") {
        // A close from the player: its position was just stored.
        QTimer::singleShot(0, [storage] {
            auto t = storage->setVodPosition(kFilm, 4242);
            closeAppNow();
        });
    }
    // stdout is a pipe here and therefore buffered; without the flush the parent would go on
    // waiting for the line.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QCoreApplication::exec();
    std::fflush(stdout);
    std::_Exit(0);
}

TEST(QuitFlushTest, StepsRunByStageWhateverTheOrderTheyCameIn)
{
    QStringList ran;
    // Steps are added in the order prefs, caches, views, stores, so a run in order of arrival
    // would fail the check. The two stores steps keep their own order.
    const int a = QuitFlush::add(QuitStage::prefs, "test prefs", [&] { ran << "prefs"; });
    const int b = QuitFlush::add(QuitStage::caches, "test cache", [&] { ran << "cache"; });
    const int c = QuitFlush::add(QuitStage::views, "test views", [&] { ran << "views"; });
    const int d = QuitFlush::add(QuitStage::stores, "test links", [&] {
        ran << "links";
        throw std::runtime_error("disk full");
    });
    const int e = QuitFlush::add(QuitStage::stores, "test other", [&] { ran << "other"; });
    QuitFlush::run();
    EXPECT_EQ(ran, (QStringList{"views", "links", "other", "cache", "prefs"})) << "a failing step stops nothing";
    ran.clear();
    // Starting at a stage leaves out the earlier ones, here views, and goes on to the last. It
    // also shows that a step stays registered after a run.
    QuitFlush::run(QuitStage::stores);
    EXPECT_EQ(ran, (QStringList{"links", "other", "cache", "prefs"}));
    // The steps hold references to the local ran, so they must not stay registered after this test
    // returns.
    for (int id : {a, b, c, d, e})
        QuitFlush::remove(id);
    ran.clear();
    QuitFlush::run();
    EXPECT_TRUE(ran.isEmpty());
}

// Ended by a service manager, Ctrl+C, a session's end or the app's own
// close: the child's pending writes are on disk afterwards.
TEST(QuitFlushTest, EndingTheProcessWritesWhatIsPending)
{
    struct Case {
        const char* name;
        int signal; // 0: the app closes itself
        bool normalExit;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, true}, Case{"SIGINT", SIGINT, true}, Case{"SIGHUP", SIGHUP, true},
                          Case{"close now", 0, false}}) {
        SCOPED_TRACE(c.name);
        olvotest::TempDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OLVO_QUIT_CHILD_DIR", dir.path());
        env.insert("OLVO_QUIT_CHILD_MODE", c.signal ? "signal" : "close-now");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=QuitChild.DISABLED_HoldsWritesUntilEnded"});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray out;
        // Output can arrive in parts and mixed with the test framework's own lines, so it is
        // gathered and searched. The loop also ends if the child dies early.
        while (!out.contains("ready\n") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();
        if (c.signal) {
            ASSERT_EQ(::kill(pid_t(child.processId()), c.signal), 0);
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        // Exit code 0 shows that the signal led to an orderly end of the event loop and not to
        // death by the signal.
        if (c.normalExit) {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0);
        }

        // Opened only after the child is gone, so it sees just what reached the disk.
        Prefs after(dir.path() + "/prefs.json");
        EXPECT_EQ(after.getInt(StorageService::positionKey(kFilm, QString())), 4242) << "the position of the film";
        EXPECT_TRUE(after.contains(FavLinkStore::kIdentKey)) << "the favourite's identity";
        QFile record(dir.path() + "/logos.json");
        ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the image cache record";
        EXPECT_TRUE(record.readAll().contains(kLogoUrl.toUtf8()));
    }
}
