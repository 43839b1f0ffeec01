/*
 * Merges application state, window visibility and direct setState() calls into one lifecycle
 * state. All of them pass through setState(), which announces real changes only.
 */
#include "utils/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

AppLifecycle::AppLifecycle()
{
    // Without a QGuiApplication at this moment no connection is made, so the first instance() call
    // must come after the application object exists for its changes to be followed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            switch (s) {
            case Qt::ApplicationActive: setState(AppLifecycleState::resumed); break;
            case Qt::ApplicationInactive: setState(AppLifecycleState::inactive); break;
            case Qt::ApplicationHidden: setState(AppLifecycleState::hidden); break;
            case Qt::ApplicationSuspended: setState(AppLifecycleState::paused); break;
            }
        });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { setState(AppLifecycleState::detached); });
    }
}

AppLifecycle& AppLifecycle::instance()
{
    static AppLifecycle* shared = new AppLifecycle();
    return *shared;
}

void AppLifecycle::setState(AppLifecycleState state)
{
    if (state == _state)
        return;
    // Stored before the signal, because receivers such as AppClock ask inFront() while handling
    // it.
    _state = state;
    emit stateChanged(state);
}

void AppLifecycle::watchWindow(QWindow* window)
{
    if (!window)
        return;
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        // A visible window ends only `hidden`; maximising it while `inactive` or `paused` changes
        // nothing.
        if (v == QWindow::Minimized || v == QWindow::Hidden)
            setState(AppLifecycleState::hidden);
        else if (_state == AppLifecycleState::hidden)
            setState(AppLifecycleState::resumed);
    });
}
