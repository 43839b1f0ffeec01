#include "navigation/left_screen_trim.h"

#include "navigation/navigator.h"
#include "services/image_memory_cache.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// The first frame after the items went syncs their nodes away; the second
// is drawn without them, after their textures were released.
constexpr int kFramesBeforeTrim = 2;
} // namespace

LeftScreenTrim::LeftScreenTrim(Navigator* navigator, QQuickWindow* window, QQmlEngine* engine, QObject* parent)
    : QObject(parent), _navigator(navigator), _window(window), _engine(engine)
{
    if (navigator)
        connect(navigator, &QAbstractItemModel::rowsRemoved, this, &LeftScreenTrim::routesRemoved);
    // Frames are swapped on the render thread; counted here on ours.
    if (window)
        connect(window, &QQuickWindow::frameSwapped, this, &LeftScreenTrim::frameSwapped, Qt::QueuedConnection);
}

void LeftScreenTrim::routesRemoved()
{
    if (!_navigator || _navigator->rowCount() != 1)
        return;
    _framesToWait = kFramesBeforeTrim;
    if (_window)
        _window->update();
}

void LeftScreenTrim::frameSwapped()
{
    if (_framesToWait <= 0)
        return;
    if (--_framesToWait > 0) {
        if (_window)
            _window->update();
        return;
    }
    trim();
}

void LeftScreenTrim::trim()
{
    if (_engine) {
        _engine->collectGarbage();
        _engine->trimComponentCache();
    }
    const qint64 images = ImageMemoryCache::instance().dropUnused();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    ++_trims;
    qDebug().noquote() << "[Memory] trimmed after leaving screens; images freed" << images / 1024 << "KB";
    Q_EMIT trimmed();
}
