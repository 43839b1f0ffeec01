#pragma once

// Waiting on what a QML scene shows instead of on the clock: a frame drawn
// after a change, and the scene at rest once its animations have ended.

#include "support/test_support.h"

#include <QMetaObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <atomic>
#include <cmath>

namespace olvotest {

namespace scene_detail {

inline bool inherits(const QObject* o, const char* className)
{
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        if (qstrcmp(m->className(), className) == 0)
            return true;
    return false;
}

inline bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

inline bool sameValue(const QVariant& a, const QVariant& b)
{
    if (isNumber(a) && isNumber(b))
        return std::abs(a.toDouble() - b.toDouble()) <= 1e-6 * std::max(1.0, std::abs(b.toDouble()));
    return a == b;
}

// An animation object or a Behavior that has not reached its end.
inline bool moving(const QObject* o)
{
    if (inherits(o, "QQuickAbstractAnimation")) {
        // Endless animations (a pulse, a spinner) never end: they do not count.
        return o->property("running").toBool() && o->property("loops").toInt() >= 0;
    }
    // A staggered entrance runs on its controller's own timeline.
    if (inherits(o, "StaggerGroupController"))
        return o->property("running").toBool();
    if (inherits(o, "QQuickBehavior")) {
        if (!o->property("enabled").toBool())
            return false;
        const QVariant target = o->property("targetValue");
        const QQmlProperty prop = o->property("targetProperty").value<QQmlProperty>();
        if (!target.isValid() || !prop.isValid())
            return false;
        return !sameValue(prop.read(), target);
    }
    return false;
}

inline bool movingBelow(const QObject* o)
{
    for (const QObject* c : o->children()) {
        if (qobject_cast<const QQuickItem*>(c))
            continue; // walked as a visual child
        if (moving(c) || movingBelow(c))
            return true;
    }
    return false;
}

} // namespace scene_detail

// Whether everything under `root` (its visual subtree) stands still: no
// finite QML animation or staggered entrance runs and every Behavior's
// property holds the value it was animating to.
inline bool sceneAtRest(const QQuickItem* root)
{
    if (!root)
        return true;
    if (scene_detail::movingBelow(root))
        return false;
    const QList<QQuickItem*> children = root->childItems();
    for (const QQuickItem* child : children)
        if (!sceneAtRest(child))
            return false;
    return true;
}

// Waits until `window` has drawn a frame from now on: the scene has been
// polished (positioners and layouts placed) and rendered with what it holds.
inline bool waitForFrame(QQuickWindow* window)
{
    auto frames = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection c = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; }, Qt::DirectConnection);
    window->update();
    const bool drawn = waitUntil([&] { return frames->load() > 0; });
    QObject::disconnect(c);
    return drawn;
}

// Waits until the scene under `root` is at rest and then for a frame that
// shows it (what a screenshot or a geometry check needs).
inline bool waitForRest(QQuickWindow* window, const QQuickItem* root)
{
    return waitUntil([&] { return sceneAtRest(root); }) && waitForFrame(window);
}

} // namespace olvotest
