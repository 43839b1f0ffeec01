// The download cache against the fixture server: its record and files, the
// object limit, validity, stale entries and a damaged record.
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "services/download_cache.h"
#include "services/http_client.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Milliseconds. The 64-bit type matters for multiples: 30 * kDay is 2,592,000,000, more than a
// 32-bit int holds.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// gtest builds a new fixture for each test, so folders, request counts and clock start afresh.
// Caches made in a test are locals and go before the http client they point to.
class DownloadCacheTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs against a server that
    // is not listening.
    void SetUp() override
    {
        Clock::install(&clock);
        installPictureRoutes(server);
        ASSERT_TRUE(server.listen());
    }
    // The installed clock is a member of this fixture, so the global pointer has to be cleared
    // before the member is destroyed.
    void TearDown() override { Clock::install(nullptr); }

    // Calls within one test use the same two folders, so a second cache starts from the record and
    // files the first one left. That is how the tests imitate a restart.
    std::unique_ptr<DownloadCache> makeCache(int maxObjects = 100, qint64 staleMs = 30 * kDay)
    {
        DownloadCacheConfig c{QStringLiteral("testCache"), staleMs, maxObjects, dir.path() + QStringLiteral("/support"),
                              dir.path() + QStringLiteral("/cache")};
        auto cache = std::make_unique<DownloadCache>(c, std::make_shared<HttpFileService>(&http, 10));
        cache->setSaveDelayMs(0);
        return cache;
    }
    QString logo(int i) const { return server.baseUrl() + QStringLiteral("/logos/%1.png").arg(i); }
    std::optional<QString> fetch(DownloadCache& cache, const QString& url) { return olvotest::run(cache.getSingleFile(url)); }
    // Flushes first, then reads the file itself, so the tests see what is on disk and not the
    // cache's memory. Unreadable or non-array text gives an empty array, which fails the callers'
    // size checks. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QJsonArray record(DownloadCache& cache)
    {
        olvotest::run(cache.flush());
        QFile f(cache.infoPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    ManualClock clock;
    olvotest::TempDir dir;
    FixtureServer server;
    HttpClient http;
};

} // namespace

TEST_F(DownloadCacheTest, KeepsFilesNamedByUuidInAPrivateFolderAndRecordsThem)
{
    auto cache = makeCache();
    const auto path = fetch(*cache, logo(1));
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo(*path).isFile());
    EXPECT_EQ(QFileInfo(*path).absolutePath(), cache->filesDir());
    // A lower-case UUID without braces, followed by the extension of the address.
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$"));
    EXPECT_TRUE(name.match(QFileInfo(*path).fileName()).hasMatch()) << path->toStdString();
    // Qt gives each class of user one hex digit, so 0x0077 covers read, write and execute for
    // group and others and leaves out the owner.
    EXPECT_EQ(QFileInfo(cache->filesDir()).permissions() & 0x0077, 0) << "folder open to others";
    EXPECT_EQ(QFile::permissions(*path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // A second ask is served from disk.
    EXPECT_EQ(fetch(*cache, logo(1)), path);
    EXPECT_EQ(server.requestCount(QStringLiteral("/logos/1.png")), 1);

    const QJsonArray entries = record(*cache);
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject e = entries.at(0).toObject();
    EXPECT_EQ(e.value(QLatin1String("url")).toString(), logo(1));
    EXPECT_EQ(e.value(QLatin1String("relativePath")).toString(), QFileInfo(*path).fileName());
    // The clock has not moved since the download, so the end is exactly one day from now. JSON
    // numbers are doubles, which hold millisecond times like this one exactly.
    EXPECT_EQ(qint64(e.value(QLatin1String("validTill")).toDouble()), clock.nowMs() + 86400 * 1000LL);
    EXPECT_EQ(QFile::permissions(cache->infoPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // A pending change is written at once when asked (quitting).
    fetch(*cache, logo(2));
    // Set before the third fetch, so its save would wait a minute and only flushNow() can have
    // written it.
    cache->setSaveDelayMs(60000);
    fetch(*cache, logo(3));
    cache->flushNow();
    {
        // Read directly, because record() would flush first and hide a flushNow() that wrote
        // nothing.
        QFile f(cache->infoPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).array().size(), 3);
    }
    // A new cache over the same folders finds the entry.
    auto again = makeCache();
    EXPECT_EQ(fetch(*again, logo(1)), path);
    EXPECT_EQ(server.requestCount(QStringLiteral("/logos/1.png")), 1);
}

TEST_F(DownloadCacheTest, DropsTheLeastRecentlyUsedOverTheLimit)
{
    auto cache = makeCache(3);
    const auto a = fetch(*cache, logo(1));
    const auto b = fetch(*cache, logo(2));
    // The clock stands still during the first three fetches, so logos 2 and 3 end with the same
    // time of use. The test expects the one fetched earlier, logo 2, to go.
    fetch(*cache, logo(3));
    clock.advance(1000);
    fetch(*cache, logo(1)); // a is used again: b is now the oldest
    fetch(*cache, logo(4));
    EXPECT_EQ(cache->entryCount(), 3);
    EXPECT_TRUE(cache->contains(logo(1)));
    EXPECT_FALSE(cache->contains(logo(2)));
    // The entry is gone at once, but its file may be deleted a little later, hence the wait.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !QFile::exists(*b); }));
    EXPECT_TRUE(QFile::exists(*a));
    EXPECT_EQ(record(*cache).size(), 3);
}

TEST_F(DownloadCacheTest, DownloadsAgainAfterTheValidityEndAndKeepsTheOldFileOnFailure)
{
    auto cache = makeCache();
    const QString url = logo(7);
    ASSERT_TRUE(fetch(*cache, url).has_value());
    // One millisecond before the one-day validity ends, so no new request is made. The step of 2
    // below lands one millisecond past the end and brings the second request.
    clock.advance(kDay - 1);
    fetch(*cache, url);
    EXPECT_EQ(server.requestCount(QStringLiteral("/logos/7.png")), 1);
    clock.advance(2);
    const auto renewed = fetch(*cache, url);
    EXPECT_EQ(server.requestCount(QStringLiteral("/logos/7.png")), 2);
    ASSERT_TRUE(renewed.has_value());

    // The server now fails: the stale file is still shown.
    server.route("GET", QStringLiteral("/logos/7.png"), [](const FixtureRequest&) { return FixtureResponse::code(500); });
    // The renewed file was valid for one day, so two days on it has expired, yet it is still well
    // inside the 30-day stale period.
    clock.advance(2 * kDay);
    EXPECT_EQ(fetch(*cache, url), renewed);

    // Local files and inline data are never read into the cache.
    EXPECT_FALSE(fetch(*cache, QStringLiteral("file:///etc/hostname")).has_value());
    EXPECT_FALSE(fetch(*cache, QStringLiteral("data:image/png;base64,iVBORw0KGgo=")).has_value());
    // A failed first download stores nothing.
    EXPECT_FALSE(fetch(*cache, server.baseUrl() + QStringLiteral("/img/404.jpg")).has_value());
    // No entry may be left behind for an address that has never been downloaded.
    EXPECT_FALSE(cache->contains(server.baseUrl() + QStringLiteral("/img/404.jpg")));
}

TEST_F(DownloadCacheTest, RemovesEntriesUnusedForTheStalePeriod)
{
    {
        auto cache = makeCache(100, 10 * kDay);
        fetch(*cache, logo(1));
        clock.advance(9 * kDay);
        fetch(*cache, logo(2));
        // Written out before the block ends, so the next cache knows these entries from the record
        // alone.
        olvotest::run(cache->flush());
    }
    clock.advance(2 * kDay); // logo 1 unused for 11 days, logo 2 for 2
    auto cache = makeCache(100, 10 * kDay);
    // cachedPath() is asked here because fetch() would download logo 1 again and hide its removal.
    EXPECT_FALSE(cache->cachedPath(logo(1)).has_value());
    EXPECT_TRUE(cache->cachedPath(logo(2)).has_value());
    EXPECT_EQ(record(*cache).size(), 1);
}

TEST_F(DownloadCacheTest, SharesOneDownloadPerUrl)
{
    auto cache = makeCache();
    // Sized in advance, since the callbacks keep references to the elements and growing the vector
    // would invalidate them.
    std::vector<std::optional<QString>> results(3);
    int done = 0;
    // The three asks start without returning to the event loop in between, so the later ones
    // arrive while the first download is under way.
    for (auto& r : results)
        QCoro::connect(cache->getSingleFile(logo(9)), &server, [&r, &done](std::optional<QString> p) {
            // r is itself a reference, so the capture refers to the vector element and stays valid
            // after this loop step.
            r = p;
            ++done;
        });
    ASSERT_TRUE(olvotest::waitUntil([&] { return done == 3; }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/logos/9.png")), 1);
    EXPECT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0], results[2]);
}

TEST_F(DownloadCacheTest, ADamagedRecordStartsEmpty)
{
    struct Case {
        const char* name;
        QByteArray text;
    };
    // The first is cut off in the middle of a string, the second is valid JSON of the wrong shape,
    // and the third is well formed but its path climbs out of the files folder.
    const std::vector<Case> cases = {
        {"half written", "[{\"url\":\"http://x/a.png\",\"relativePath\":\"0a"},
        {"not an array", "{\"url\":1}"},
        {"a path leaving the folder", "[{\"url\":\"http://x/a.png\",\"relativePath\":\"../../etc/passwd\"}]"},
    };
    for (const Case& c : cases) {
        // On the first round no cache has run yet, so the folder may not exist.
        QDir().mkpath(dir.path() + QStringLiteral("/support"));
        QFile f(dir.path() + QStringLiteral("/support/testCache.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closed before the cache is made, so the buffered text is on disk when it is read.
        f.close();
        auto cache = makeCache();
        EXPECT_FALSE(cache->cachedPath(QStringLiteral("http://x/a.png")).has_value()) << c.name;
        EXPECT_TRUE(fetch(*cache, logo(3)).has_value()) << c.name;
        // Only logo 3 is recorded, so nothing of the damaged text was carried over and the record
        // is usable again.
        EXPECT_EQ(record(*cache).size(), 1) << c.name;
    }
}
