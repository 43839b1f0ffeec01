#include "support/test_support.h"
#include "utils/frame_scheduler.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>

// A callback after the sync runs once, for a sync that starts after it was
// added. The window's first sync queues the callback's addition before the
// scheduler's own notice of that sync (this connection comes first), so
// that notice, still waiting when the callback comes, must not run it.
TEST(WindowFrameScheduler, PostSyncCallbackRunsOnceAfterASyncThatFollowsIt)
{
    QQuickWindow window;
    window.resize(64, 64);
    WindowFrameScheduler frames;
    std::atomic<int> syncs{0};
    std::atomic<bool> swapped{false};
    int syncsAtAdd = -1, syncsAtRun = -1, runs = 0;
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window,
        [&] {
            if (++syncs != 1)
                return;
            QMetaObject::invokeMethod(
                &frames,
                [&] {
                    syncsAtAdd = syncs.load();
                    frames.addPostSyncCallback([&](qint64) {
                        ++runs;
                        syncsAtRun = syncs.load();
                    });
                    frames.scheduleFrame();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; }, Qt::DirectConnection);
    frames.setWindow(&window);
    window.show();

    ASSERT_TRUE(olvotest::waitUntil([&] { return runs > 0; }));
    EXPECT_EQ(runs, 1);
    EXPECT_GT(syncsAtRun, syncsAtAdd);

    // Later frames run it no more.
    swapped = false;
    frames.scheduleFrame();
    ASSERT_TRUE(olvotest::waitUntil([&] { return swapped.load(); }));
    const int before = syncs.load();
    swapped = false;
    window.update();
    ASSERT_TRUE(olvotest::waitUntil([&] { return swapped.load() && syncs.load() > before; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}
