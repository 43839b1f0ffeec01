/*
 * Gives C++ and QML one shared navigation object and connects the app-wide services at startup.
 * install hands the application to the key router and the window to the frame scheduler, if that
 * is a WindowFrameScheduler.
 */
#include "navigation/app_navigation.h"

#include "design/motion_policy.h"
#include "design/olvo_tokens.h"
#include "navigation/app_route_observer.h"
#include "services/branding_service.h"
#include "navigation/key_router.h"
#include "utils/frame_scheduler.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickWindow>

AppNavigation& AppNavigation::instance()
{
    static AppNavigation* s = new AppNavigation();
    return *s;
}

AppNavigation* AppNavigation::create(QQmlEngine*, QJSEngine*)
{
    // Without C++ ownership a QML engine could delete the object that instance() keeps returning.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void AppNavigation::install(QQuickWindow* window)
{
    KeyRouter::instance().install(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    Navigator::root().addObserver(&appRouteObserver());
    MotionPolicy::instance().syncFromDevice();
    ThemeTokens::instance().followBranding(&BrandingService::instance());
    if (auto* wfs = dynamic_cast<WindowFrameScheduler*>(&FrameScheduler::instance()))
        wfs->setWindow(window);
}
