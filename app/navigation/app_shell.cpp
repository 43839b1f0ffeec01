/*
 * Connects key routing, route observing and frame scheduling to the running application and its
 * window, and hands QML the single shell object.
 */
#include "navigation/app_shell.h"

#include "navigation/app_route_observer.h"
#include "navigation/key_router.h"
#include "utils/frame_scheduler.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickWindow>

AppShell& AppShell::instance()
{
    static AppShell* s = new AppShell();
    return *s;
}

AppShell* AppShell::create(QQmlEngine*, QJSEngine*)
{
    // Without this the script engine could delete the static instance.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void AppShell::install(QQuickWindow* window)
{
    KeyRouter::instance().install(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    Navigator::root().addObserver(&appRouteObserver());
    // Other kinds of scheduler take no window.
    if (auto* wfs = dynamic_cast<WindowFrameScheduler*>(&FrameScheduler::instance()))
        wfs->setWindow(window);
}
