// A picture a view shows is kept once, as its texture: the decoded copy goes
// once the texture is made, and the picture still draws, also when another
// view shows it again. Under OpenGL (Xvfb); the software renderer paints
// from the decoded picture itself.
#include "scene_graph_memory.h"

#include "support/test_support.h"
#include "support/window_frames.h"
#include "support/xvfb_child.h"

#include <QHash>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers "image://held/<w>x<h>" with a red picture of that size and keeps
// its own share of each, so the test sees whether anyone else still holds
// the pixels.
class HeldPictureProvider final : public QQuickImageProvider {
public:
    HeldPictureProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        QImage picture(id.section(QLatin1Char('x'), 0, 0).toInt(), id.section(QLatin1Char('x'), 1, 1).toInt(),
                       QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        if (size)
            *size = picture.size();
        QMutexLocker lock(&mutex);
        held.insert(id, picture);
        return picture;
    }
    bool onlyHere(const QString& id)
    {
        QMutexLocker lock(&mutex);
        const auto it = held.constFind(id);
        return it != held.constEnd() && it->isDetached();
    }

private:
    QMutex mutex;
    QHash<QString, QImage> held;
};

class SceneGraphMemoryTest : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override
    {
        if (!olvotest::inXvfbChild())
            GTEST_SKIP() << "run under Xvfb by SceneGraphMemoryXvfb";
        // Before the first texture of the process.
        applyLeanSceneGraphDefaults();
        provider = new HeldPictureProvider;
        engine.addImageProvider(QStringLiteral("held"), provider);
        window.resize(700, 500);
        window.setColor(Qt::black);
        window.show();
        ASSERT_TRUE(olvotest::nextFrame(&window));
        ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }

    QString id() const { return QStringLiteral("%1x%2").arg(GetParam().width()).arg(GetParam().height()); }

    // An image item showing the picture at the window's origin, once loaded.
    std::unique_ptr<QQuickItem> show()
    {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nImage { source: \"image://held/%1\" }").arg(id()).toUtf8(), QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        if (!item)
            return item;
        item->setParentItem(window.contentItem());
        if (!olvotest::waitUntil([&] { return item->property("status").toInt() == 1; })) // Image.Ready
            item.reset();
        return item;
    }

    QColor centre() { return window.grabWindow().pixelColor(GetParam().width() / 2, GetParam().height() / 2); }

    QQmlEngine engine;
    HeldPictureProvider* provider = nullptr; // the engine owns it
    QQuickWindow window;
};

TEST_P(SceneGraphMemoryTest, AShownPictureKeepsOnlyItsTextureAndStillDraws)
{
    std::unique_ptr<QQuickItem> first = show();
    ASSERT_TRUE(first);
    EXPECT_TRUE(olvotest::waitUntil([&] {
        olvotest::nextFrame(&window);
        return provider->onlyHere(id());
    })) << "a view still holds the decoded pixels beside the texture";
    EXPECT_EQ(centre(), QColor(Qt::red));

    // Another view of the same picture takes the texture already made.
    first.reset();
    ASSERT_TRUE(olvotest::nextFrame(&window));
    std::unique_ptr<QQuickItem> second = show();
    ASSERT_TRUE(second);
    ASSERT_TRUE(olvotest::nextFrame(&window));
    EXPECT_EQ(centre(), QColor(Qt::red));
}

// A logo goes into the shared atlas, a backdrop gets a texture of its own.
INSTANTIATE_TEST_SUITE_P(AtlasAndOwnTexture, SceneGraphMemoryTest, ::testing::Values(QSize(192, 192), QSize(640, 360)));

TEST(SceneGraphMemoryXvfb, PicturesUnderOpenGL)
{
    if (olvotest::inXvfbChild())
        GTEST_SKIP() << "the child draws the pictures itself";
    const auto run = olvotest::runUnderXvfb(QStringLiteral("AtlasAndOwnTexture/SceneGraphMemoryTest.*"));
    if (!run)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_EQ(run->first, 0) << run->second.toStdString();
    EXPECT_TRUE(run->second.contains("[  PASSED  ] 2 tests")) << run->second.toStdString();
}

} // namespace
