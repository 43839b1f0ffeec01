// Warming the logo cache after a catalogue load.
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "services/device_performance.h"
#include "services/download_cache.h"
#include "services/http_client.h"
#include "services/image_caches.h"
#include "services/image_memory_cache.h"
#include "services/logo_precache_service.h"
#include "support/test_support.h"
#include "services/image_cache_sizes.h"
#include "core/shared_flight.h"

#include <gtest/gtest.h>

#include <QCoroSignal>

namespace {

// Channel i gets logo i % distinctLogos, so 1000 channels over 20 logos use each one 50 times.
// With any channels at all, distinctLogos must not be 0. The spaces around the URL have to be
// trimmed by the service, and the film's poster must never turn up among the fetched logos.
PlaylistDataPtr catalogueOf(int channels, int distinctLogos, const QString& base = QStringLiteral("http://logos.example"))
{
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < channels; ++i) {
        Channel c;
        c.type = QStringLiteral("live");
        c.name = QStringLiteral("Channel %1").arg(i);
        c.logoUrl = QStringLiteral(" %1/logos/%2.png ").arg(base).arg(i % distinctLogos);
        data->liveTv.append(c);
    }
    Channel movie;
    movie.type = QStringLiteral("movie");
    movie.logoUrl = QStringLiteral("http://posters.example/m.jpg");
    data->movies.append(movie);
    return data;
}

// Fetches that answer at once (or never), and record the order.
struct FakeLogos {
    QStringList fetched;
    QStringList decoded;
    bool never = false;
    // The callbacks point back at this object, so it has to outlive the service; the tests declare
    // it first.
    LogoPrecacheService::Deps deps(DeviceTier tier = DeviceTier::mid)
    {
        LogoPrecacheService::Deps d;
        d.tier = [tier] { return tier; };
        d.fetch = [this](QString url) {
            // Recorded in the plain outer function, before the coroutine exists, so the list shows
            // the order in which fetches were asked for, including those that never finish.
            fetched.append(url);
            return [](bool never) -> QCoro::Task<std::optional<QString>> {
                if (never) {
                    // Local to the coroutine and never emitted, so only the service's own time
                    // limit can end this wait.
                    FlightSignal hold;
                    co_await qCoro(&hold, &FlightSignal::done);
                }
                co_return QStringLiteral("/cached");
            }(never);
        };
        d.decode = [this](QString url) {
            decoded.append(url);
            return []() -> QCoro::Task<bool> { co_return true; }();
        };
        return d;
    }
};

} // namespace

TEST(LogoPrecache, DoesNothingOnTheLowTier)
{
    FakeLogos fake;
    LogoPrecacheService service(fake.deps(DeviceTier::low));
    olvotest::run(service.schedule(catalogueOf(10, 10)));
    EXPECT_TRUE(fake.fetched.isEmpty());
    // A generation still at 0 shows that no run was begun, not merely that a run found nothing to
    // fetch.
    EXPECT_EQ(service.generation(), 0);
}

TEST(LogoPrecache, TakesTheFirst150DistinctLiveLogosInCatalogueOrder)
{
    struct Case {
        int channels;
        int distinct;
        int expected;
    };
    // Few logos shared by many channels, more logos than the limit of 150, and no live channels at
    // all. In the last case only the film is left, and it adds nothing.
    for (const Case& c : {Case{1000, 20, 20}, Case{400, 400, 150}, Case{0, 1, 0}}) {
        FakeLogos fake;
        LogoPrecacheService service(fake.deps());
        olvotest::run(service.schedule(catalogueOf(c.channels, c.distinct)));
        EXPECT_EQ(fake.fetched.size(), c.expected) << c.channels << "/" << c.distinct;
        EXPECT_EQ(fake.decoded, fake.fetched);
        EXPECT_EQ(QSet<QString>(fake.fetched.cbegin(), fake.fetched.cend()).size(), c.expected);
        if (c.expected > 0) {
            EXPECT_EQ(fake.fetched.first(), QStringLiteral("http://logos.example/logos/0.png"));
            // With the limit in force the last one is 149.png, which shows that the first 150 were
            // taken and in order.
            EXPECT_EQ(fake.fetched.last(), QStringLiteral("http://logos.example/logos/%1.png").arg(c.expected - 1));
        }
    }
    // Blank and absent logos are skipped; radios, films and series are not warmed.
    PlaylistData data;
    Channel blank;
    blank.logoUrl = QStringLiteral("   ");
    data.liveTv = {blank, Channel{}};
    data.radios = catalogueOf(3, 3)->liveTv;
    EXPECT_TRUE(LogoPrecacheService::collectUrls(data).isEmpty());
}

TEST(LogoPrecache, ANewScheduleEndsTheRunningOneAfterTheLogoAtHand)
{
    // Shared by all fetches: one emit frees each fetch that is waiting at that moment, and one
    // that starts later needs another.
    FlightSignal release;
    QStringList started;
    LogoPrecacheService::Deps deps;
    deps.tier = [] { return DeviceTier::high; };
    deps.fetch = [&](QString url) {
        started.append(url);
        return [](FlightSignal* r) -> QCoro::Task<std::optional<QString>> {
            co_await qCoro(r, &FlightSignal::done);
            co_return QStringLiteral("/cached");
        }(&release);
    };
    deps.decode = [](QString) { return []() -> QCoro::Task<bool> { co_return true; }(); };
    LogoPrecacheService service(deps);

    bool firstDone = false;
    QCoro::connect(service.schedule(catalogueOf(200, 200, QStringLiteral("http://a.example"))), &release,
                   [&] { firstDone = true; });
    // Let the three workers get through 48 logos, then 3 more are at hand.
    for (int i = 0; i < 16; ++i) {
        emit release.done();
        ASSERT_TRUE(olvotest::waitUntil([&] { return started.size() == 3 * (i + 2); })) << started.size();
    }
    ASSERT_EQ(started.size(), 51);
    bool secondDone = false;
    QCoro::connect(service.schedule(catalogueOf(5, 5, QStringLiteral("http://b.example"))), &release,
                   [&] { secondDone = true; });
    EXPECT_EQ(service.generation(), 2);
    // Index 51 is the first entry after the 51 of the first run. The new run fetches at once and
    // does not wait for the old workers to come back.
    EXPECT_EQ(started.at(51), QStringLiteral("http://b.example/logos/0.png"));
    // Emits on every poll, since the second run has more logos than one emit can free.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        emit release.done();
        return firstDone && secondDone;
    }));
    // The first run took no logo after the one at hand.
    int fromA = 0;
    for (const QString& u : started)
        fromA += u.startsWith(QLatin1String("http://a.example")) ? 1 : 0;
    // The three fetches at hand were already among the 51, so ending them adds none.
    EXPECT_EQ(fromA, 51);
    EXPECT_EQ(started.size(), 51 + 5);
}

TEST(LogoPrecache, ALogoServerThatNeverAnswersCostsItsTimeLimitPerLogo)
{
    FakeLogos fake;
    fake.never = true;
    LogoPrecacheService::Deps deps = fake.deps();
    // Each logo gets its own 20 ms. All 7 are still asked for, so a timeout moves on to the next
    // logo instead of ending the run, and a logo that timed out is not decoded.
    deps.limits.fetchTimeoutMs = 20;
    LogoPrecacheService service(deps);
    olvotest::run(service.schedule(catalogueOf(7, 7)));
    EXPECT_EQ(fake.fetched.size(), 7);
    EXPECT_TRUE(fake.decoded.isEmpty());
}

TEST(LogoPrecache, WarmsTheDiskAndMemoryCachesFromTheServer)
{
    FixtureServer server;
    installPictureRoutes(server);
    ASSERT_TRUE(server.startInThread());
    olvotest::TempDir dir;
    HttpClient http;
    DownloadCache cache({QStringLiteral("olvoLogoCache"), 30LL * 86400000, 20000, dir.path(), dir.path()},
                        std::make_shared<HttpFileService>(&http, 10));
    ImageCaches::install(ImageCacheKind::logo, &cache);
    // Fetch and decode are left unset, so the service falls back on its own, which work through
    // the installed cache.
    LogoPrecacheService::Deps deps;
    deps.tier = [] { return DeviceTier::mid; };
    LogoPrecacheService service(deps);
    // Twelve channels share 4 logos, so 4 requests and 4 entries show that no logo was loaded
    // twice.
    olvotest::run(service.schedule(catalogueOf(12, 4, server.baseUrl())));
    EXPECT_EQ(cache.entryCount(), 4);
    EXPECT_EQ(server.requestCount(), 4);
    const QString first = server.baseUrl() + QStringLiteral("/logos/0.png");
    // The key includes the size, so the lookup has to use the same logo size as the warming did.
    EXPECT_TRUE(ImageMemoryCache::instance().contains(ImageMemoryCache::keyOf(first, QSize(ImageCacheSizes::logoMemPx(), ImageCacheSizes::logoMemPx()))));
    // The cache is local to this test, so the global pointer is cleared before it is destroyed.
    ImageCaches::install(ImageCacheKind::logo, nullptr);
}
