#pragma once

// Waiting on a Qt Quick window's own frames: once one more frame is drawn,
// the window has polished its items (views made their delegates, layouts
// ran) and rendered the scene as it stands.

#include "support/test_support.h"

#include <QQuickWindow>

#include <atomic>

namespace olvotest {

// Asks `window` for a frame and waits until it has been drawn.
inline bool nextFrame(QQuickWindow* window)
{
    std::atomic<int> swapped{0};
    const QMetaObject::Connection c = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; }, Qt::DirectConnection);
    window->update();
    const bool drawn = waitUntil([&] { return swapped.load() > 0; });
    QObject::disconnect(c);
    return drawn;
}

} // namespace olvotest
