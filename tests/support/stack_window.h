#pragma once

// The app's route stack in a window of its own
// (tests/fixtures/qml/StackWindow.qml), for view tests that push screens on
// a navigator the way the app does.

#include "navigation/navigator.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>

#include <gtest/gtest.h>

#include <memory>

namespace olvotest {

// Makes `nav` the navigator root and loads the stack window in `engine` at
// `size` with `nav` driving its stack (`stack` gets the stack item), the
// engine's QML warnings going to `warnings` when given; null, with a
// failure recorded, when the QML does not load.
inline std::unique_ptr<QQuickWindow> openStackWindow(QQmlEngine& engine, Navigator& nav, QSize size, QQuickItem*& stack,
                                                     QList<QQmlError>* warnings = nullptr)
{
    Navigator::setRoot(&nav);
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (warnings)
        QObject::connect(&engine, &QQmlEngine::warnings, [warnings](const QList<QQmlError>& w) { *warnings += w; });
    QQmlComponent c(&engine, QUrl::fromLocalFile(sourcePath("tests/fixtures/qml/StackWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
    if (!window) {
        ADD_FAILURE() << c.errorString().toStdString();
        return window;
    }
    window->resize(size);
    stack = window->property("stack").value<QQuickItem*>();
    stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
    return window;
}

// Puts a plain first page on `nav` (a screen pushed over it has a page to go
// back to) and waits until `window` is active.
inline void showFirstPage(Navigator& nav, QQuickWindow& window)
{
    nav.pushRoute(new Route(QUrl::fromLocalFile(sourcePath("tests/fixtures/qml/PageA.qml")), {}, RouteTransition{}));
    window.requestActivate();
    waitUntil([&window] { return window.isActive(); }, 2000);
}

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

} // namespace olvotest
