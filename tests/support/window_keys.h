#pragma once

// Keys sent to a window the way the platform delivers them: through the
// application's key handling, so the app's key router (an application event
// filter) and then the focused item see them, as in the running app. A held
// key arrives as X11 delivers it: a press, one auto-repeat release and
// auto-repeat press pair per repeat, then a plain release. The X11 form
// (x11Key, holdKeyOnX11) also carries the key's scan code and the server's
// timestamp, and can give a repeat as X11 now and then does: a plain
// release and press at one timestamp, without the auto-repeat flag.

#include "navigation/key_router.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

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

// X11's keycodes of the keys tests hold (the scan code Qt reports).
constexpr quint32 kX11Escape = 9;
constexpr quint32 kX11Return = 36;
constexpr quint32 kX11Up = 111;
constexpr quint32 kX11Left = 113;
constexpr quint32 kX11Right = 114;
constexpr quint32 kX11Down = 116;

// The server's clock for X11-form keys: each event moves it on by the
// given step (a repeat's 33 ms by default).
inline ulong& x11Time()
{
    static ulong ms = 5'000'000;
    return ms;
}

// One key event as X11 delivers it, at the server's time `x11Time()`.
inline void x11Key(QWindow* w, bool press, int key, quint32 scanCode, bool autoRepeat = false)
{
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0, QString(), autoRepeat);
    e.setTimestamp(x11Time());
    QCoreApplication::sendEvent(w, &e);
    QCoreApplication::processEvents();
}

// A key press and release as XSendEvent delivers them (remote-control
// daemons, `xdotool key --window`): both at the one time such events carry,
// 0, whenever they are sent.
inline void injectedKey(QWindow* w, int key, quint32 scanCode)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0, QString());
    press.setTimestamp(0);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::processEvents();
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0, QString());
    release.setTimestamp(0);
    QCoreApplication::sendEvent(w, &release);
    QCoreApplication::processEvents();
}

// A key held for `repeats` repeats, 33 ms apart: each repeat a release
// and press at one timestamp, flagged as auto-repeat except the repeats
// listed in `unflagged` (counted from 0), then the plain release.
// `tick(ms)` moves the test's own clock along with the server's.
inline void holdKeyOnX11(QWindow* w, int key, quint32 scanCode, int repeats, std::initializer_list<int> unflagged = {},
                         const std::function<void(int)>& tick = {})
{
    x11Key(w, true, key, scanCode);
    for (int i = 0; i < repeats; ++i) {
        x11Time() += 33;
        if (tick)
            tick(33);
        const bool flagged = std::find(unflagged.begin(), unflagged.end(), i) == unflagged.end();
        x11Key(w, false, key, scanCode, flagged);
        x11Key(w, true, key, scanCode, flagged);
    }
    x11Time() += 33;
    x11Key(w, false, key, scanCode);
}

} // namespace olvotest
