#pragma once

// The navigation of the app shell: the root navigator with the app-wide
// route observer, the key router on the application and the frame scheduler
// on the main window. QML reaches the root navigator through the singleton
// `AppNavigation`; the shell view shows it with a NavigatorStack and puts an
// OlvoSnackHost on top.

#include "navigation/navigator.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;
class QQmlEngine;
class QJSEngine;

class AppNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Navigator* navigator READ navigator CONSTANT FINAL)
public:
    static AppNavigation& instance();
    static AppNavigation* create(QQmlEngine*, QJSEngine*);

    // When the main window exists: the key router, the frame scheduler and
    // the route observer on the root navigator.
    static void install(QQuickWindow* window);

    Navigator* navigator() const { return &Navigator::root(); }

private:
    AppNavigation() = default;
};
