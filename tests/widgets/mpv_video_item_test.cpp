// The video item draws the engine's picture through the render API. OpenGL
// needs a display: the test starts Xvfb and runs its drawing half in a
// child process of itself on that display.
#include "services/mpv_engine.h"
#include "widgets/mpv_video_item.h"

#include "fixture/fixture_server.h"
#include "fixture/media_streams.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

// A shown window that holds one video item, for the drawing half.
struct ItemWindow {
    QQuickWindow window;
    MpvVideoItem* item = nullptr;
    explicit ItemWindow(QSize size)
    {
        window.resize(size);
        item = new MpvVideoItem(window.contentItem());
        item->setSize(QSizeF(size));
        window.show();
    }
};

// The drawing half, run in the child process on the test's own display.
class MpvVideoItemChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("OLVO_RENDER_CHILD") != "1")
            GTEST_SKIP() << "runs in the child process only";
        MpvEngine::prepareProcess();
    }
};

// An instance that draws into a video item, without sound.
MpvEngineOptions drawnEngineOptions()
{
    MpvEngineOptions o;
    o.vo = "libmpv";
    o.ao = "null";
    return o;
}

TEST(MpvVideoItemTest, DrawsTheStreamUnderXvfb)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess xvfb;
    const int display = startOwnXvfb(xvfb, QStringLiteral("800x600x24"));
    ASSERT_GE(display, 0) << "Xvfb did not start";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString(":%1").arg(display));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("OLVO_RENDER_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MpvVideoItemChild.*"});
    const bool finished = child.waitForFinished(90000);
    const QByteArray out = child.readAll();
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    ASSERT_TRUE(finished) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.right(4000).toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 3 tests")) << out.right(4000).toStdString();
}

TEST(MpvVideoItemTest, KnowsCpuRasterizersByTheirRendererName)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MpvVideoItem::isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST_F(MpvVideoItemChild, RendersFramesAndReleasesBeforeDispose)
{
    const auto media = MediaFixtures::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/engine"));
    ASSERT_TRUE(media);
    FixtureServer server;
    ASSERT_TRUE(server.startInThread());
    installMediaRoutes(server, *media);

    ItemWindow view(QSize(320, 180));
    QQuickWindow& window = view.window;
    MpvVideoItem* item = view.item;

    const MpvEngineOptions o = drawnEngineOptions();
    auto engine = run(MpvEngine::create(o));
    ASSERT_TRUE(engine);
    item->setEngine(engine.get());
    ASSERT_TRUE(waitUntil([&] { return item->renderReady(); }, 10000));
    // Xvfb's OpenGL is Mesa drawing on the CPU.
    EXPECT_TRUE(item->softwareRenderer());

    bool first = false;
    QObject::connect(engine.get(), &MpvEngine::playbackRestart, [&] { first = true; });
    ASSERT_TRUE(run(engine->open(server.url("/media/clip.mp4").toString())));
    ASSERT_TRUE(waitUntil([&] { return first; }, 15000));
    const int before = item->framesRendered();
    ASSERT_TRUE(waitUntil([&] { return item->framesRendered() > before + 5; }, 10000));

    // The test picture is colourful: a drawn frame is far from uniform.
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            colours.insert(shot.pixel(x, y) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 8);

    // Disposing lets the render context go first.
    run(engine->dispose());
    EXPECT_FALSE(item->renderReady());
    EXPECT_EQ(item->engine(), nullptr);
}

// A window that draws no frame keeps its render context: disposing the
// instance then must not destroy the core under it (libmpv aborts the
// process when it is). The core goes once the context is freed.
TEST_F(MpvVideoItemChild, DisposeWhileTheRenderContextIsHeldLeavesTheCoreToTheContext)
{

    ItemWindow view(QSize(160, 90));
    QQuickWindow& window = view.window;
    MpvVideoItem* item = view.item;

    const MpvEngineOptions o = drawnEngineOptions();
    const int before = MpvEngine::liveCores();
    auto engine = run(MpvEngine::create(o));
    ASSERT_TRUE(engine);
    EXPECT_EQ(MpvEngine::liveCores(), before + 1);
    item->setEngine(engine.get());
    ASSERT_TRUE(waitUntil([&] { return item->renderReady(); }, 10000));

    // No frame, so the renderer never hears that the engine goes.
    window.hide();
    run(engine->dispose());
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_EQ(MpvEngine::liveCores(), before + 1);
    engine.reset();

    // Drawing again frees the context, and the core follows it.
    window.show();
    EXPECT_TRUE(waitUntil([&] { return !item->renderReady(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return MpvEngine::liveCores() == before; }, 10000));
}

// A newly attached engine gets its render context between frames, the
// context of the engine shown before going first. An engine that is replaced
// or disposed before that keeps none: its core goes at once, and the item
// ends up with the context of the engine it shows.
TEST_F(MpvVideoItemChild, AnEngineThatLeavesBeforeItsRenderContextIsMadeKeepsNone)
{

    ItemWindow view(QSize(160, 90));
    QQuickWindow& window = view.window;
    MpvVideoItem* item = view.item;
    ASSERT_TRUE(waitForFrame(&window)); // the item has its renderer

    const MpvEngineOptions o = drawnEngineOptions();
    const int before = MpvEngine::liveCores();
    auto replaced = run(MpvEngine::create(o));
    auto shown = run(MpvEngine::create(o));
    auto next = run(MpvEngine::create(o));
    auto gone = run(MpvEngine::create(o));
    ASSERT_TRUE(replaced && shown && next && gone);

    // Replaced in the same turn of the loop: only the second one is drawn.
    item->setEngine(replaced.get());
    item->setEngine(shown.get());
    ASSERT_TRUE(waitUntil([&] { return item->renderReady(); }, 10000));
    EXPECT_EQ(replaced->renderHolds(), 0);
    EXPECT_EQ(shown->renderHolds(), 1);
    run(replaced->dispose());
    EXPECT_EQ(MpvEngine::liveCores(), before + 3);

    // The next engine takes the item over: the shown one's context goes
    // (libmpv aborts the process when a core goes under a live context).
    item->setEngine(next.get());
    ASSERT_TRUE(waitUntil([&] { return next->renderHolds() == 1 && shown->renderHolds() == 0; }, 10000));
    run(shown->dispose());
    EXPECT_EQ(MpvEngine::liveCores(), before + 2);

    // Disposed in the same turn as it was attached.
    item->setEngine(gone.get());
    run(gone->dispose());
    EXPECT_EQ(item->engine(), nullptr);
    ASSERT_TRUE(waitForFrame(&window));
    EXPECT_TRUE(waitUntil([&] { return MpvEngine::liveCores() == before + 1 && !item->renderReady(); }, 10000));
    EXPECT_EQ(gone->renderHolds(), 0);

    // The item draws an engine again afterwards.
    item->setEngine(next.get());
    EXPECT_TRUE(waitUntil([&] { return item->renderReady(); }, 10000));
    run(next->dispose());
    EXPECT_FALSE(item->renderReady());
    EXPECT_EQ(MpvEngine::liveCores(), before);
}

} // namespace
