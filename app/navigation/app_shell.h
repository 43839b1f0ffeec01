#pragma once

// The app shell: the root navigator with the app-wide route observer, the
// key router on the application and the frame scheduler on the main window.
// QML reaches the root navigator through the singleton `AppShell`; the
// root view shows it with `NavigatorStack { navigator: AppShell.navigator }`
// and puts an `OlvoSnackHost` on top.

#include "navigation/navigator.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;
class QQmlEngine;
class QJSEngine;

class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Navigator* navigator READ navigator CONSTANT FINAL)
public:
    static AppShell& instance();
    static AppShell* create(QQmlEngine*, QJSEngine*);

    // Once, when the main window exists.
    static void install(QQuickWindow* window);

    Navigator* navigator() const { return &Navigator::root(); }

private:
    AppShell() = default;
};
