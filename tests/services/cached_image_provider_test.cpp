// The image providers: image sources, which URLs are fetched, memory hits,
// cancelled requests, decode sizes and the memory cache's bounds.
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "services/cached_image_provider.h"
#include "services/download_cache.h"
#include "services/http_client.h"
#include "services/image_caches.h"
#include "services/image_memory_cache.h"
#include "support/closed_port.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQuickImageResponse>
#include <QQuickTextureFactory>

#include <memory>

namespace {

// Puts a logo provider in front of a picture server, a disk cache and a memory cache. Tests go
// through ask(), which takes the same path as QML: a source string, the id inside it, then an
// asynchronous response.
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PictureRouteOptions options;
        // The delay keeps the slow picture pending long enough for a test to cancel it in flight.
        options.slowHeadersMs = 300;
        installPictureRoutes(server, options);
        // The routes are installed before the server's thread starts, so the table is not changed
        // while requests are being answered.
        ASSERT_TRUE(server.startInThread());
        // The provider is given a cache kind and not a cache, so the disk cache has to be
        // installed under that kind before the first request.
        ImageCaches::install(ImageCacheKind::logo, &cache);
        memory.setLimits(100, 64LL << 20);
    }
    // The registration holds a pointer to a fixture member and must be withdrawn before that
    // member is destroyed.
    void TearDown() override { ImageCaches::install(ImageCacheKind::logo, nullptr); }

    // Shared between the test and the finished handler, so the handler can still write to it if
    // the test has already returned on a failed assertion. size stays empty when error is set.
    struct Answer {
        bool finished = false;
        QString error;
        QSize size;
    };
    // Asks the provider and follows its response until it finishes.
    std::shared_ptr<Answer> ask(const QString& url, QSize size, QQuickImageResponse** out = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        const QString source = cachedImageSource(url, QStringLiteral("live"));
        // Qt hands a provider the part after the scheme and provider name, so that prefix is cut
        // off here. Type "live" leads to the olvologo provider.
        const QString id = source.mid(QStringLiteral("image://olvologo/").size());
        QQuickImageResponse* r = provider.requestImageResponse(id, size);
        // The handler is connected after the request has started, so the response must not finish
        // inside requestImageResponse; the signal would be missed and the wait would time out.
        // This holds for memory hits too. Using r as context ends the connection together with the
        // response.
        QObject::connect(r, &QQuickImageResponse::finished, r, [r, answer] {
            answer->finished = true;
            answer->error = r->errorString();
            if (answer->error.isEmpty()) {
                // The caller owns the texture factory, hence the unique_ptr.
                std::unique_ptr<QQuickTextureFactory> f(r->textureFactory());
                answer->size = f ? f->image().size() : QSize();
            }
            // The response is still emitting its signal here, so it may only be deleted later,
            // from the event loop.
            r->deleteLater();
        });
        // The raw pointer is usable until the response finishes, because the handler above then
        // schedules its deletion.
        if (out)
            *out = r;
        return answer;
    }

    FixtureServer server;
    olvotest::TempDir dir;
    HttpClient http;
    DownloadCache cache{{QStringLiteral("olvoLogoCache"), 30LL * 86400000, 100, dir.path(), dir.path()},
                        std::make_shared<HttpFileService>(&http, 10)};
    ImageMemoryCache memory;
    CachedImageProvider provider{ImageCacheKind::logo, &memory};
};

} // namespace

TEST(ImageSource, CarriesUrlAndHeadersAndPicksTheCacheByType)
{
    // The space, '?', '&' and 'ü' in the header value would break a naive query string, so they
    // test that the id encoding restores them unchanged.
    const QVariantMap headers{{QStringLiteral("x-olvo-poster-original"), QStringLiteral("http://a/p q.jpg?x=1&y=ü")}};
    // Blanks around the address are trimmed, but the query and the fragment have to survive: a '#'
    // left unencoded in the source would cut off the rest.
    const QString source = cachedImageSource(QStringLiteral(" http://h/t/p/w342/a.jpg?k=v#f "), QStringLiteral("series"), headers);
    ASSERT_TRUE(source.startsWith(QLatin1String("image://olvoseries/")));
    const auto request = decodeCachedImageId(source.mid(QStringLiteral("image://olvoseries/").size()));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->url, QStringLiteral("http://h/t/p/w342/a.jpg?k=v#f"));
    EXPECT_EQ(request->headers, headers);
    EXPECT_TRUE(cachedImageSource(QStringLiteral("http://h/a.png"), QStringLiteral("movie")).startsWith(QLatin1String("image://olvomovies/")));
    // A type without a cache of its own, such as "radio", falls back to the logo provider.
    EXPECT_TRUE(cachedImageSource(QStringLiteral("http://h/a.png"), QStringLiteral("radio")).startsWith(QLatin1String("image://olvologo/")));
    EXPECT_TRUE(cachedImageSource(QStringLiteral("  "), QStringLiteral("live")).isEmpty());
    EXPECT_FALSE(decodeCachedImageId(QStringLiteral("!!!")).has_value());
}

TEST(ImageSource, OnlyNetworkUrlsAreFetched)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {"http://h/a.png", true},         {"https://h/a.png", true},   {"file:///etc/passwd", false},
        {"data:image/png;base64,AAAA", false}, {"ftp://h/a.png", false}, {"qrc:/a.png", false},
        {"HTTP://h/a.png", true},         {"http:///a.png", false},    {"/etc/passwd", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(isFetchableImageUrl(url), ok) << url.toStdString();
}

TEST_F(ProviderTest, DecodesAtTheDecodeSizeAndServesTheNextAskFromMemory)
{
    // A height of 0 leaves that side unbounded. Width 100 out of 500 is a fifth, so the height
    // becomes 750 / 5 = 150.
    const QString url = server.baseUrl() + QStringLiteral("/t/p/w500/big.jpg"); // 500 × 750
    auto first = ask(url, QSize(100, 0));
    ASSERT_TRUE(olvotest::waitUntil([&] { return first->finished; }, 20000));
    EXPECT_TRUE(first->error.isEmpty()) << first->error.toStdString();
    EXPECT_EQ(first->size, QSize(100, 150));
    // The key contains the asked size, so the same picture at another size is a separate entry.
    EXPECT_TRUE(memory.contains(ImageMemoryCache::keyOf(url, QSize(100, 0))));

    // The file goes away: a memory hit never looks at the disk.
    QFile::remove(*cache.cachedPath(url));
    auto again = ask(url, QSize(100, 0));
    ASSERT_TRUE(olvotest::waitUntil([&] { return again->finished; }));
    EXPECT_EQ(again->size, QSize(100, 150));
    EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/w500/big.jpg")), 1);

    // Both bounds fit the picture inside; a larger box never enlarges it.
    struct Case {
        QSize asked;
        QSize decoded;
    };
    // The tighter bound sets the scale: in 100 × 100 the height gives 100 / 750, and the width of
    // 66.7 rounds to 67. Height 300 gives 0.4 and so 200 × 300, while width 2000 would enlarge and
    // therefore leaves 500 × 750. None of these sizes is in memory and the file was removed, so
    // the first one has to download the picture again.
    for (const Case& c : {Case{QSize(100, 100), QSize(67, 100)}, Case{QSize(0, 300), QSize(200, 300)},
                          Case{QSize(2000, 0), QSize(500, 750)}}) {
        auto a = ask(url, c.asked);
        ASSERT_TRUE(olvotest::waitUntil([&] { return a->finished; }, 20000));
        EXPECT_EQ(a->size, c.decoded) << c.asked.width() << "x" << c.asked.height();
    }
}

// Each failure says whose it is: a picture its server did not deliver is the
// provider's, the rest the app's own.
TEST_F(ProviderTest, OtherSchemesAndFailuresGiveAMissingImageThatSaysWhy)
{
    const QString remote = QString::fromLatin1(kRemotePictureNotDelivered);
    // The first two addresses are refused for their scheme. The statuses and the closed port are
    // failures of delivery, while the HTML page is delivered and fails only when it is decoded, so
    // it gets the app's own message.
    const struct {
        QString url;
        QString error;
    } cases[] = {
        {QStringLiteral("file:///etc/hostname"), QStringLiteral("unsupported image address")},
        {QStringLiteral("data:image/png;base64,iVBORw0KGgo="), QStringLiteral("unsupported image address")},
        {server.baseUrl() + QStringLiteral("/img/404.jpg"), remote},
        {server.baseUrl() + QStringLiteral("/img/403.jpg"), remote},
        {olvotest::closedPortUrl() + QStringLiteral("/logo.png"), remote},
        {server.baseUrl() + QStringLiteral("/img/html.jpg"), QStringLiteral("image not decodable")},
    };
    for (const auto& c : cases) {
        auto a = ask(c.url, QSize(96, 0));
        ASSERT_TRUE(olvotest::waitUntil([&] { return a->finished; }, 20000)) << c.url.toStdString();
        EXPECT_EQ(a->error, c.error) << c.url.toStdString();
    }
    // A 404 is final for the request: the provider does not ask a second time.
    EXPECT_EQ(server.requestCount(QStringLiteral("/img/404.jpg")), 1);
}

TEST_F(ProviderTest, ACancelledRequestAnswersAtOnceWhileItsDownloadLandsOnDisk)
{
    const QString url = server.baseUrl() + QStringLiteral("/img/slow.jpg");
    QQuickImageResponse* response = nullptr;
    auto a = ask(url, QSize(96, 0), &response);
    // Waiting until the server has counted the request makes sure that the cancel meets a running
    // download and not one that has yet to begin.
    ASSERT_TRUE(olvotest::waitUntil([&] { return server.requestCount(QStringLiteral("/img/slow.jpg")) == 1; }));
    response->cancel();
    ASSERT_TRUE(olvotest::waitUntil([&] { return a->finished; }));
    // A cancelled response still has to signal finished, and it reports an error instead of an
    // empty picture.
    EXPECT_FALSE(a->error.isEmpty());
    // The request learns of the download as it lands; any decode it began
    // then has ended once the decoders are idle.
    ASSERT_TRUE(olvotest::waitUntil([&] { return cache.contains(url); }, 20000));
    ASSERT_TRUE(CachedImageProvider::waitForDecodes());
    // This means something only after both waits: earlier, the entry could be missing just because
    // the download had not landed.
    EXPECT_FALSE(memory.contains(ImageMemoryCache::keyOf(url, QSize(96, 0)))) << "decoded for nobody";
}

TEST(ImageMemoryCacheBounds, DropsTheLeastRecentlyUsedByEntriesAndBytes)
{
    // The limits are three entries and 1,048,576 bytes; the first half of the test meets the entry
    // limit and the second half the byte limit.
    ImageMemoryCache memory(3, 1 << 20);
    const QImage small(100, 100, QImage::Format_ARGB32); // 40,000 bytes
    for (int i = 0; i < 3; ++i)
        memory.put(QString::number(i), small);
    // Reading counts as use, so the order from oldest to newest becomes 1, 2, 0. The fourth image
    // then pushes out 1 and not 0.
    ASSERT_TRUE(memory.get(QStringLiteral("0")).has_value()); // 0 is used again
    memory.put(QStringLiteral("3"), small);
    EXPECT_EQ(memory.count(), 3);
    EXPECT_FALSE(memory.contains(QStringLiteral("1")));
    EXPECT_TRUE(memory.contains(QStringLiteral("0")));

    const QImage big(400, 400, QImage::Format_ARGB32); // 640,000 bytes
    memory.put(QStringLiteral("big"), big);
    memory.put(QStringLiteral("big2"), big);
    // Two big images need 1,280,000 bytes against a budget of 1,048,576. Dropping the small ones
    // is not enough, so the older big image has to go too.
    EXPECT_LE(memory.bytes(), 1 << 20);
    EXPECT_TRUE(memory.contains(QStringLiteral("big2")));
    EXPECT_FALSE(memory.contains(QStringLiteral("big")));
    // An image over the whole budget is not kept; a smaller budget trims.
    memory.put(QStringLiteral("huge"), QImage(1024, 1024, QImage::Format_ARGB32));
    // At 4 bytes a pixel it needs 4,194,304 bytes, four times the budget, so no amount of evicting
    // could make room.
    EXPECT_FALSE(memory.contains(QStringLiteral("huge")));
    memory.setLimits(1, 1 << 20);
    // big2 is what remains: turning the huge image away must not have cost the cache what it
    // already held.
    EXPECT_EQ(memory.count(), 1);
}

TEST(ImageMemoryCacheBounds, DropUnusedKeepsTheImagesAViewStillHolds)
{
    ImageMemoryCache memory(10, 1 << 20);
    QImage shown(100, 100, QImage::Format_ARGB32);
    // Filled before it is stored, because QImage shares its pixels until one holder writes.
    // Painting afterwards would detach this copy, and the cached image would then look unused.
    shown.fill(Qt::red);
    memory.put(QStringLiteral("shown"), shown);
    memory.put(QStringLiteral("left"), QImage(100, 100, QImage::Format_ARGB32));
    memory.put(QStringLiteral("left2"), QImage(50, 50, QImage::Format_ARGB32));

    // The result is the number of bytes freed: 100 × 100 × 4 plus 50 × 50 × 4. Those two images
    // were passed as temporaries, so the cache is their sole holder, while the local variable
    // still shares the third.
    EXPECT_EQ(memory.dropUnused(), 40000 + 10000);
    EXPECT_EQ(memory.count(), 1);
    EXPECT_EQ(memory.bytes(), 40000);
    {
        const std::optional<QImage> kept = memory.get(QStringLiteral("shown"));
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->pixel(0, 0), shown.pixel(0, 0));
        // Gives up the test's own handle, so that kept is the one outside holder until the block
        // ends.
        shown = QImage();
        EXPECT_EQ(memory.dropUnused(), 0) << "a copy handed out still holds it";
    }
    // Once nothing else holds it, the next drop takes it too.
    EXPECT_EQ(memory.dropUnused(), 40000);
    EXPECT_EQ(memory.count(), 0);
    EXPECT_EQ(memory.bytes(), 0);
}

// A cached picture whose file no longer decodes (cut short by an abrupt end,
// damaged) is dropped from the cache and fetched again, by the image provider
// and by the logo loader alike; one that the server itself sends broken is
// not kept.
TEST_F(ProviderTest, ACachedPictureThatDoesNotDecodeIsFetchedAgain)
{
    const QString path = QStringLiteral("/t/p/w500/big.jpg");
    const QString url = server.baseUrl() + path;
    // load returns the size of the decoded picture, empty on failure, so that both ways of loading
    // go through the same checks.
    struct Case {
        const char* name;
        std::function<QSize(QSize)> load;
    };
    const Case cases[] = {
        {"the image provider",
         [&](QSize size) {
             auto a = ask(url, size);
             // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
             // a lambda that returns a size.
             EXPECT_TRUE(olvotest::waitUntil([&] { return a->finished; }, 20000));
             return a->size;
         }},
        {"the logo loader", [&](QSize size) { return olvotest::run(loadCachedImage(ImageCacheKind::logo, url, {}, size)).size(); }},
    };
    // The counter runs on across both cases, giving widths 100 and 101, then 102 and 103, so the
    // second case cannot be served by what the first one decoded.
    int width = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size(width++, 0); // a size not decoded before: no memory hit
        ASSERT_FALSE(c.load(size).isEmpty());
        // Taken after the first load, because the second case finds the file already on disk and
        // that load need not reach the server.
        int requests = server.requestCount(path);
        const QString file = *cache.cachedPath(url);
        {
            // The inner scope closes the file before the next load reads it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Cut to 40 bytes, the file still exists and the cache still lists it, so the damage
            // shows only when the picture is decoded.
            ASSERT_TRUE(f.resize(40));
        }
        const int again = width++;
        EXPECT_EQ(c.load(QSize(again, 0)).width(), again);
        // Exactly one new request: the damaged copy is dropped and replaced by a single download.
        EXPECT_EQ(server.requestCount(path), ++requests);
        ASSERT_TRUE(cache.cachedPath(url).has_value());
        EXPECT_FALSE(QImage(*cache.cachedPath(url)).isNull());
    }

    const QString broken = server.baseUrl() + QStringLiteral("/img/html.jpg");
    auto a = ask(broken, QSize(96, 0));
    ASSERT_TRUE(olvotest::waitUntil([&] { return a->finished; }, 20000));
    EXPECT_FALSE(a->error.isEmpty());
    // The first copy does not decode and is fetched once more; when the second fails too, the
    // provider gives up instead of asking on forever.
    EXPECT_EQ(server.requestCount(QStringLiteral("/img/html.jpg")), 2);
    EXPECT_FALSE(cache.contains(broken));
}
