#pragma once

// Keys sent to a window the way the platform delivers them: through the
// application's key handling, so the app's key router (an application event
// filter) and then the focused item see them, as in the running app. A held
// key arrives as X11 delivers it: a press, one auto-repeat release and
// auto-repeat press pair per repeat, then a plain release.

#include "navigation/key_router.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>

namespace olvotest {

// The key router on the application, as the app installs it at start.
inline void installKeyRouter()
{
    KeyRouter::instance().install(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
}

inline void keyEvent(QWindow* w, bool press, int key, bool autoRepeat = false, const QString& text = {})
{
    qt_handleKeyEvent(w, press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat, 1);
    QCoreApplication::processEvents();
}

inline void tapKey(QWindow* w, int key, const QString& text = {})
{
    keyEvent(w, true, key, false, text);
    keyEvent(w, false, key, false, text);
}

inline void holdKey(QWindow* w, int key, int repeats)
{
    keyEvent(w, true, key);
    for (int i = 0; i < repeats; ++i) {
        keyEvent(w, false, key, true);
        keyEvent(w, true, key, true);
    }
    keyEvent(w, false, key);
}

} // namespace olvotest
