// The result row's poster through the image caches, offscreen against the
// fixture server's pictures.
#include "core/build_settings.h"
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "l10n/app_localizations.h"
#include "screens/master_search_ui/master_result_row.h"
#include "services/cached_image_provider.h"
#include "services/image_caches.h"
#include "services/image_memory_cache.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Each test gets a new fixture, so the directories, server, engine and window are never shared
// between the tests. `show()` builds the row and each test then waits for the picture to settle.
class ResultRowView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache directories lie in this test's own temporary directory, so the request count
        // below isn't lowered by files from an earlier run.
        ImageCaches::setDirs({dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/cache")});
        // Routes go in before the server thread starts, so no request can arrive ahead of them.
        installPictureRoutes(server);
        ASSERT_TRUE(server.startInThread());
        BuildSettings s = BuildSettings::defaults();
        // The settings are process-wide, which is why TearDown puts the defaults back for the
        // tests that follow.
        s.posterImageHost = QStringLiteral("127.0.0.1");
        BuildSettings::install(s);
        engine.addImportPath(QStringLiteral("qrc:/"));
        CachedImageProvider::installAll(&engine);
        window.resize(640, 100);
        window.setColor(QColor(0x0B, 0x08, 0x12));
    }
    void TearDown() override { BuildSettings::install(BuildSettings::defaults()); }

    // Returns the row's item, or null after a recorded failure; callers assert on it, since ASSERT
    // macros can't be used in a function that returns a value. The caller must delete the item:
    // `setParentItem` sets the visual parent only, not the QObject owner.
    QQuickItem* show(const QString& logoUrl)
    {
        MasterHit hit;
        hit.channel.name = QStringLiteral("The Matrix (1999)");
        hit.channel.type = QStringLiteral("movie");
        hit.channel.logoUrl = logoUrl;
        hit.categoryName = QStringLiteral("Action");
        row = new MasterResultRowController(&owner);
        row->setHit(hit, AppLocalizations::forLanguageCode(QStringLiteral("en")), false);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/screens/master_search_ui/MasterResultRow.qml")));
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        // The cast gives null both when creation fails and when the root isn't a QQuickItem.
        auto* item = qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("row"), QVariant::fromValue<QObject*>(row)}}));
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(640, 88));
        window.show();
        return item;
    }

    // Members are destroyed in reverse order: the window goes before the engine, and the server
    // and directory outlast both.
    olvotest::TempDir dir;
    FixtureServer server;
    QQmlEngine engine;
    QQuickWindow window;
    QObject owner;
    MasterResultRowController* row = nullptr;
};

} // namespace

TEST_F(ResultRowView, ShowsTheThumbnailDecodedAt96Pixels)
{
    // Only the size segment of the path is expected to change: `w600_and_h900_bestv2` becomes
    // `w154`, while `matrix.jpg` stays.
    const QString catalogue = server.baseUrl() + QStringLiteral("/t/p/w600_and_h900_bestv2/matrix.jpg");
    QQuickItem* item = show(catalogue);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(row->posterUrl(), server.baseUrl() + QStringLiteral("/t/p/w154/matrix.jpg"));
    auto* picture = olvotest::findItem(item, QStringLiteral("cachedImagePicture"));
    ASSERT_NE(picture, nullptr);
    // Loading is asynchronous, so the status is polled; 1 is Ready in Qt Quick's Image.
    ASSERT_TRUE(olvotest::waitUntil([&] { return picture->property("status").toInt() == 1; }, 20000));
    // The 154-pixel poster decoded at 96 wide keeps its 2:3 shape.
    EXPECT_EQ(picture->implicitWidth(), 96);
    // 96 * 3 / 2 = 144.
    EXPECT_EQ(picture->implicitHeight(), 144);
    const QList<FixtureRequest> log = server.requests();
    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(log.isEmpty());
    for (const FixtureRequest& r : log)
        EXPECT_TRUE(r.header("x-olvo-poster-original").isEmpty()) << "the catalogue header left the process";
    EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/w154/matrix.jpg")), 1);
    // The key holds the requested size, 96 wide with height 0, not the decoded 96 by 144.
    EXPECT_TRUE(ImageMemoryCache::instance().contains(ImageMemoryCache::keyOf(row->posterUrl(), QSize(96, 0))));

    // `save` doesn't create missing directories.
    QDir().mkpath(QStringLiteral(OLVO_BINARY_DIR "/artifacts"));
    // The Xvfb child writes under its own name, so an offscreen run can't supply the file that the
    // Screenshots test looks for.
    window.grabWindow().save(QStringLiteral(OLVO_BINARY_DIR "/artifacts/") +
                             (olvotest::inXvfbChild() ? QStringLiteral("master_result_row_xvfb.png") : QStringLiteral("master_result_row.png")));
    delete item;
}

TEST_F(ResultRowView, ShowsTheDarkBoxWhenThePosterIsMissing)
{
    QQuickItem* item = show(server.baseUrl() + QStringLiteral("/img/404.jpg"));
    ASSERT_NE(item, nullptr);
    auto* poster = olvotest::findItem(item, QStringLiteral("resultPoster"));
    auto* picture = olvotest::findItem(item, QStringLiteral("cachedImagePicture"));
    ASSERT_NE(picture, nullptr);
    // 3 is Image's Error status.
    ASSERT_TRUE(olvotest::waitUntil([&] { return picture->property("status").toInt() == 3; }, 20000));
    // Both flags are checked, because a poster that isn't ready needn't have failed.
    EXPECT_TRUE(poster->property("failed").toBool());
    EXPECT_FALSE(poster->property("ready").toBool());
    // The placeholder box is the only thing drawn.
    EXPECT_EQ(picture->opacity(), 0);
    QDir().mkpath(QStringLiteral(OLVO_BINARY_DIR "/artifacts"));
    window.grabWindow().save(QStringLiteral(OLVO_BINARY_DIR "/artifacts/") +
                             (olvotest::inXvfbChild() ? QStringLiteral("master_result_row_missing_xvfb.png")
                                                      : QStringLiteral("master_result_row_missing.png")));
    delete item;
}

// Both rows drawn under Xvfb, with their screenshots.
TEST(ResultRowXvfb, Screenshots)
{
    if (olvotest::inXvfbChild())
        GTEST_SKIP() << "the child draws the rows itself";
    const QString shot = QStringLiteral(OLVO_BINARY_DIR "/artifacts/master_result_row_xvfb.png");
    // With an old shot removed, the file's existence at the end shows that this run's child wrote
    // it.
    QFile::remove(shot);
    // The filter matches both fixture tests but not this one, so the child doesn't start another
    // child.
    const auto run = olvotest::runUnderXvfb(QStringLiteral("ResultRowView.*"));
    if (!run)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_EQ(run->first, 0) << run->second.toStdString();
    EXPECT_TRUE(QFile::exists(shot)) << run->second.toStdString();
}
