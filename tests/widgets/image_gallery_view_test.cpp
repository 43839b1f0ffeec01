// The sample provider's catalogue pictures (live logos, movie posters at the
// device's size, series covers) through the image caches, with a screenshot.
#include "core/build_settings.h"
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "fixture/xtream_panel.h"
#include "services/cached_image_provider.h"
#include "services/image_caches.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"
#include "services/image_cache_sizes.h"
#include "services/poster_art.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// Loads 42 sample pictures from a local fixture server through the image provider, then checks the
// requests made, the layout and single pixels of a window grab. pictureOf turns catalogue entries
// into the gallery's items, and collectPictures finds the resulting picture items by object name.
// Cache folders and build settings are shared by the process, so they are set before the QML is
// created. The second test runs the first again in a child process under Xvfb, where the rounded
// corners can be checked as well.
void collectPictures(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == QLatin1String("cachedImagePicture"))
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectPictures(child, out);
}

// Sends the URL through poster_art as a Channel of the given type, so the gallery asks for the
// address that poster_art makes of it and not the catalogue's raw one. Only live entries count as
// logos and decode at the logo size; movies and series share the poster width. Missing headers
// become an empty map.
QVariantMap pictureOf(const QString& url, const QString& type)
{
    Channel c;
    c.type = type;
    c.logoUrl = url;
    const bool logo = type == QLatin1String("live");
    return {{QStringLiteral("url"), poster_art::channelArtUrl(c)},
            {QStringLiteral("type"), type},
            {QStringLiteral("headers"), poster_art::channelArtHeaders(c).value_or(QVariantMap())},
            {QStringLiteral("decodeWidth"), logo ? ImageCacheSizes::logoMemPx() : ImageCacheSizes::posterMemWidth()},
            {QStringLiteral("logo"), logo}};
}

} // namespace

TEST(ImageGallery, ShowsTheSampleCataloguesLogosAndPosters)
{
    olvotest::TempDir dir;
    // Fresh folders mean that no picture comes from an earlier run, which the request counts below
    // rely on. dir is declared first so that it outlives the window and engine.
    ImageCaches::setDirs({dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/cache")});
    FixtureServer server;
    installPictureRoutes(server);
    ASSERT_TRUE(server.startInThread());
    BuildSettings s = BuildSettings::defaults();
    // Makes the fixture server the poster host, so that its movie posters are asked for at the
    // tiered size.
    s.posterImageHost = QStringLiteral("127.0.0.1");
    BuildSettings::install(s);

    XtreamPanel::Config config;
    config.liveCount = 24;
    config.radioCount = 0;
    config.movieCount = 12;
    config.seriesCount = 6;
    config.pictureBase = server.baseUrl();
    // Live entries go in first; the logo tile check further down takes the first picture found to
    // be a logo.
    QVariantList items;
    for (const QJsonValue& v : QJsonDocument::fromJson(XtreamPanel::liveStreamsJson(config)).array())
        items.append(pictureOf(v[QLatin1String("stream_icon")].toString(), QStringLiteral("live")));
    for (const QJsonValue& v : QJsonDocument::fromJson(XtreamPanel::vodStreamsJson(config)).array())
        items.append(pictureOf(v[QLatin1String("stream_icon")].toString(), QStringLiteral("movie")));
    for (const QJsonValue& v : QJsonDocument::fromJson(XtreamPanel::seriesJson(config)).array())
        items.append(pictureOf(v[QLatin1String("cover")].toString(), QStringLiteral("series")));
    // 24 live, 12 movies and 6 series. The wait below expects the same total.
    ASSERT_EQ(items.size(), 42);

    QQuickWindow window;
    window.resize(1280, 820);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The provider has to be registered before the component is created, because its images start
    // loading then.
    CachedImageProvider::installAll(&engine);
    QQmlComponent component(&engine, QUrl::fromLocalFile(olvotest::sourcePath(QStringLiteral("tests/fixtures/qml/ImageGallery.qml"))));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    // Setting the parent item places the root in the window but does not pass on ownership. Being
    // declared after the window and engine, the root is destroyed before both.
    std::unique_ptr<QQuickItem> root(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("items"), items}})));
    ASSERT_NE(root, nullptr);
    root->setParentItem(window.contentItem());
    window.show();

    QList<QQuickItem*> pictures;
    // The list is collected anew on each poll, since items may still be appearing. Status 1 is
    // Image.Ready.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        pictures.clear();
        collectPictures(root.get(), pictures);
        return pictures.size() == 42 &&
               std::all_of(pictures.cbegin(), pictures.cend(), [](QQuickItem* p) { return p->property("status").toInt() == 1; });
    }, 30000));
    // Movie posters were asked at the tiered size, never at the catalogue's own.
    EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/w600_and_h900_bestv2/50000.jpg")), 0);
    // 12 is the movieCount above, so a poster fetched twice or a sized request for a series cover
    // would break the sum.
    int sized = 0;
    for (const FixtureRequest& r : server.requests())
        sized += r.path.startsWith(QLatin1String("/t/p/w")) ? 1 : 0;
    EXPECT_EQ(sized, 12);
    // The shot once the loaded pictures have faded in.
    ASSERT_TRUE(olvotest::waitForRest(&window, root.get()));
    EXPECT_TRUE(olvotest::layoutSound(window, olvotest::kEveryRule));
    // A poster keeps to its tile's rounded corners: its corner pixel is the
    // page behind it, its middle the picture. (The software renderer of the
    // offscreen run draws no shader; the run under Xvfb draws them.)
    const QImage drawn = window.grabWindow();
    const QColor page = drawn.pixelColor(2, 2);
    const bool shaders = window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
    // A logo's tile shows its own colour round the logo.
    const QQuickItem* logoTile = pictures.first()->parentItem()->parentItem();
    // A point near the tile's top edge, away from the logo in the middle. Scene coordinates index
    // the grabbed image directly only at a device pixel ratio of 1.
    const QColor tile = drawn.pixelColor(logoTile->mapToScene(QPointF(10, 4)).toPoint());
    EXPECT_NE(tile, page);
    int posters = 0;
    // With the software renderer the loop gets an empty list, and the count after it is then
    // expected to be 0.
    for (QQuickItem* p : shaders ? pictures : QList<QQuickItem*>{}) {
        QQuickItem* image = p->parentItem();
        // Logos have no radius here, which leaves the 12 movies and 6 series.
        if (image->property("radius").toDouble() <= 0)
            continue;
        ++posters;
        const QRectF r = image->mapRectToScene(QRectF(0, 0, image->width(), image->height()));
        const QPoint corner = (r.topLeft() + QPointF(1, 1)).toPoint();
        const QPoint middle = r.center().toPoint();
        EXPECT_EQ(drawn.pixelColor(corner), page) << "corner at " << corner.x() << "," << corner.y();
        EXPECT_NE(drawn.pixelColor(middle), page) << "the picture drawn at " << middle.x() << "," << middle.y();
        EXPECT_NE(drawn.pixelColor(middle), tile) << "the picture, not the tile behind it, at " << middle.x() << "," << middle.y();
    }
    EXPECT_EQ(posters, shaders ? 18 : 0);
    QDir().mkpath(QStringLiteral(OLVO_BINARY_DIR "/artifacts"));
    drawn.save(QStringLiteral(OLVO_BINARY_DIR "/artifacts/") +
                             (olvotest::inXvfbChild() ? QStringLiteral("image_gallery_xvfb.png") : QStringLiteral("image_gallery.png")));
    // Later tests in this process would otherwise keep the local poster host.
    BuildSettings::install(BuildSettings::defaults());
}

// The same gallery drawn under Xvfb, with its screenshot.
TEST(ImageGallery, XvfbScreenshot)
{
    // Keeps the child from starting a child of its own.
    if (olvotest::inXvfbChild())
        GTEST_SKIP() << "the child runs the gallery itself";
    const QString shot = QStringLiteral(OLVO_BINARY_DIR "/artifacts/image_gallery_xvfb.png");
    // With the old screenshot gone, finding the file afterwards proves that this run wrote it.
    QFile::remove(shot);
    const auto run = olvotest::runUnderXvfb(QStringLiteral("ImageGallery.ShowsTheSampleCataloguesLogosAndPosters"));
    if (!run)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_EQ(run->first, 0) << run->second.toStdString();
    EXPECT_TRUE(QFile::exists(shot)) << run->second.toStdString();
}
