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
#include "support/quick_items.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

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
constexpr quint32 kX11Right = 114;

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

// The X server's auto-repeat: the first repeat this long after the press,
// then one every 33 ms.
constexpr int kX11RepeatDelayMs = 500;
constexpr int kX11RepeatIntervalMs = 33;

// A key held for `repeats` repeats as the X server repeats it: each repeat
// a release and press at one timestamp, flagged as auto-repeat except the
// repeats listed in `unflagged` (counted from 0), then the plain release
// one interval after the last. `tick(ms)` moves the test's own clock along
// with the server's.
inline void holdKeyOnX11(QWindow* w, int key, quint32 scanCode, int repeats, std::initializer_list<int> unflagged = {},
                         const std::function<void(int)>& tick = {})
{
    auto step = [&](int ms) {
        x11Time() += ulong(ms);
        if (tick)
            tick(ms);
    };
    x11Key(w, true, key, scanCode);
    for (int i = 0; i < repeats; ++i) {
        step(i == 0 ? kX11RepeatDelayMs : kX11RepeatIntervalMs);
        const bool flagged = std::find(unflagged.begin(), unflagged.end(), i) == unflagged.end();
        x11Key(w, false, key, scanCode, flagged);
        x11Key(w, true, key, scanCode, flagged);
    }
    step(kX11RepeatIntervalMs);
    x11Key(w, false, key, scanCode);
}

// A row of buttons walked by its horizontal arrows, as a person reads it on
// the screen whatever the text direction: from the focused one, Right
// reaches each button drawn to its right in turn and stops at the last,
// then Left each button drawn to its left back to the first and stops
// there. `names` are the buttons' object names; `press` sends one key.
// Empty when it holds, else what went wrong.
inline QString rowArrowsFollowTheDrawing(QQuickItem* root, const QStringList& names, const std::function<void(int)>& press)
{
    std::vector<QQuickItem*> row;
    for (const QString& n : names) {
        QQuickItem* it = findItem(root, n);
        if (!it || !it->isVisible())
            return QStringLiteral("no button ") + n;
        row.push_back(it);
    }
    auto centre = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width() / 2, 0)).x(); };
    std::sort(row.begin(), row.end(), [&](QQuickItem* a, QQuickItem* b) { return centre(a) < centre(b); });
    auto focused = [&]() -> int {
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i]->hasActiveFocus())
                return int(i);
        return -1;
    };
    int at = focused();
    if (at < 0)
        return QStringLiteral("no button of the row has the focus");
    auto step = [&](int key, int delta, int stopAt) -> QString {
        for (;;) {
            const int expected = at == stopAt ? at : at + delta;
            const QString from = row[size_t(at)]->objectName();
            press(key);
            const int now = focused();
            if (now != expected)
                return QStringLiteral("%1 from %2 reached %3, not %4")
                    .arg(key == Qt::Key_Right ? QStringLiteral("Right") : QStringLiteral("Left"), from,
                         now < 0 ? QStringLiteral("nothing in the row") : row[size_t(now)]->objectName(),
                         row[size_t(expected)]->objectName());
            if (at == stopAt)
                return {};
            at = now;
        }
    };
    const QString right = step(Qt::Key_Right, +1, int(row.size()) - 1);
    return right.isEmpty() ? step(Qt::Key_Left, -1, 0) : right;
}

// The ways an OK reaches a tile that plays on a tap and opens its options
// on a hold: held as X11 repeats it, its first or a later repeat a plain
// release and press; tapped as X11 gives it; tapped as XSendEvent injects
// it. `send` moves the test's clock through `tick`.
struct OkSequence {
    const char* name;
    bool held;
    std::function<void(QWindow*, const std::function<void(int)>&)> send;
};
inline std::vector<OkSequence> okSequences()
{
    return {
        {"held, the first repeat a plain pair", true,
         [](QWindow* w, const std::function<void(int)>& tick) { holdKeyOnX11(w, Qt::Key_Return, kX11Return, 4, {0}, tick); }},
        {"held, a later repeat a plain pair", true,
         [](QWindow* w, const std::function<void(int)>& tick) { holdKeyOnX11(w, Qt::Key_Return, kX11Return, 4, {2}, tick); }},
        {"tapped", false,
         [](QWindow* w, const std::function<void(int)>& tick) { holdKeyOnX11(w, Qt::Key_Return, kX11Return, 0, {}, tick); }},
        {"tapped by XSendEvent", false, [](QWindow* w, const std::function<void(int)>&) { injectedKey(w, Qt::Key_Return, kX11Return); }},
    };
}

} // namespace olvotest
