#pragma once

// Helpers for benchmarks that drive a Qt Quick window: running the loop for
// a while (pacing, not waiting on a condition: a benchmark may), finding
// items by name, timing up to the next swapped frame, and the app's route
// stack in a window of its own.
#include "navigation/navigator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

namespace olvobench {

// Runs the event loop for `ms` milliseconds: time for animations, frames
// and queued work between two measured steps.
inline void runLoopFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The first item named `name` in `root`'s subtree (root included), depth
// first; null when none.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = findItem(c, name))
            return hit;
    return nullptr;
}

// Every item named `name` in `root`'s subtree, appended to `out`.
inline void collectItems(QQuickItem* root, const QString& name, QList<QQuickItem*>& out)
{
    if (!root)
        return;
    if (root->objectName() == name)
        out << root;
    for (QQuickItem* c : root->childItems())
        collectItems(c, name, out);
}

// The first visible item whose name starts with `prefix`.
inline QQuickItem* findVisiblePrefixed(QQuickItem* root, const QString& prefix)
{
    if (!root)
        return nullptr;
    if (root->objectName().startsWith(prefix) && root->isVisible())
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = findVisiblePrefixed(c, prefix))
            return hit;
    return nullptr;
}

// How many items' names start with `prefix`.
inline int countPrefixed(QQuickItem* root, const QString& prefix)
{
    if (!root)
        return 0;
    int n = root->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem* c : root->childItems())
        n += countPrefixed(c, prefix);
    return n;
}

// Notes each swapped frame of a window (on the render thread), so a
// benchmark can run the loop up to the next frame after a step, or up to
// the frame that draws a change. With the threaded render loop the render
// thread may still be drawing an older frame when a change is made, so the
// first swap after it is most often that older frame's: the frame of the
// change is the first one whose sync starts after it.
class SwapWatch {
public:
    void watch(QQuickWindow* window)
    {
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, &_context, [this] { _syncing = ++_syncs; },
                         Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, &_context, [this] {
            _swapped = true;
            _swappedSync = _syncing.load();
        }, Qt::DirectConnection);
    }
    // Forgets the frames so far: wait() waits for one after this.
    void arm() { _swapped = false; }
    // Runs the loop until a frame is swapped after arm(), or `since` reaches
    // `capMs`; answers the milliseconds since `since`.
    double wait(const QElapsedTimer& since, int capMs)
    {
        while (!_swapped && since.elapsed() < capMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return since.nsecsElapsed() / 1e6;
    }
    double next(const QElapsedTimer& since, int capMs)
    {
        arm();
        return wait(since, capMs);
    }
    // Marks a change just made on the UI thread (no sync runs meanwhile: a
    // sync holds the UI thread).
    void changed() { _changedAt = _syncs.load(); }
    // Runs the loop until the frame that draws the last change is swapped,
    // or `since` reaches `capMs`; answers the milliseconds since `since`.
    double waitForChange(const QElapsedTimer& since, int capMs)
    {
        while (_swappedSync.load() <= _changedAt && since.elapsed() < capMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return since.nsecsElapsed() / 1e6;
    }

private:
    QObject _context; // the connections end with the watch
    std::atomic<bool> _swapped{false};
    std::atomic<qint64> _syncs{0}, _syncing{0}, _swappedSync{0};
    qint64 _changedAt = 0;
};

// The app's route stack filling a window, `nav` as the navigator root over
// a plain first page (a pushed screen has a page to pop back to), the
// window active and settled before anything is measured; `frames` watches
// its swapped frames.
struct StackWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QQuickItem* stack = nullptr;
    SwapWatch frames;

    StackWindow() { engine.addImportPath(QStringLiteral("qrc:/")); }
    ~StackWindow() { close(); }

    void open(QSize size)
    {
        QQmlComponent c(&engine);
        c.setData(QStringLiteral("import QtQuick\nimport Olvo\nWindow { width: %1; height: %2; visible: true; "
                                 "property alias stack: s\nNavigatorStack { id: s; anchors.fill: parent; focus: true } }")
                      .arg(size.width())
                      .arg(size.height())
                      .toUtf8(),
                  QUrl());
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        Navigator::setRoot(&nav);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/widgets/GlowFocusCard.qml")), {}, RouteTransition{}));
        window->requestActivate();
        for (int i = 0; i < 100 && !window->isActive(); ++i)
            runLoopFor(20);
        runLoopFor(300);
        frames.watch(window.get());
    }
    void close()
    {
        window.reset();
        Navigator::setRoot(nullptr);
    }
};

// `screen` on a route of its own showing `qml`, as the app's screen routes
// carry it (its "screen" property; the route owns it); not pushed yet.
template <class Screen>
Route* screenRoute(const QString& qml, Screen* screen)
{
    auto* route = new Route(QUrl(qml), {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            RouteTransition{});
    screen->setParent(route);
    screen->attachRoute(route);
    return route;
}

} // namespace olvobench
