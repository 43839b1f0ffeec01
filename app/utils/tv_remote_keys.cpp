/*
 * Turns Qt key events into `TvKeyEvent` values, decides from them what means OK, Back or menu, and
 * tells where the focus lies. OK is matched by logical or physical key, and
 * `tvRemoteActivateEvent` adds a debounce whose reference is shared by the whole process. The
 * focus helpers climb from the active focus item through its parents, and
 * `tvReclaimFocusUnlessTyping` uses them after a frame.
 */
#include "utils/tv_remote_keys.h"

#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

namespace TvKeys {
quint32 usageForNativeScanCode(quint32 nativeScanCode)
{
    // Smaller codes would wrap around in the unsigned subtraction below. Enter arrives as 36, and
    // 36 - 8 = 28.
    if (nativeScanCode < 8)
        return 0;
    switch (nativeScanCode - 8) {
    case 28: return UsageEnter;        // KEY_ENTER
    case 96: return UsageNumpadEnter;  // KEY_KPENTER
    case 353: return UsageSelect;      // KEY_SELECT
    default: return 0;
    }
}
}

// `out` is left untouched when the result is false.
bool TvKeyEvent::fromQt(const QKeyEvent& e, TvKeyEvent& out)
{
    if (e.type() == QEvent::KeyPress)
        out.type = e.isAutoRepeat() ? Repeat : Down;
    else if (e.type() == QEvent::KeyRelease && !e.isAutoRepeat())
        out.type = Up;
    else
        return false;
    out.logicalKey = e.key();
    out.nativeScanCode = e.nativeScanCode();
    out.physicalUsage = TvKeys::usageForNativeScanCode(out.nativeScanCode);
    out.modifiers = e.modifiers();
    out.text = e.text();
    return true;
}

bool TvKeyEvent::fromQuick(bool pressed, int key, quint32 nativeScanCode, bool autoRepeat, TvKeyEvent& out)
{
    if (!pressed && autoRepeat)
        return false;
    // Replaces the whole event, so modifiers and text fall back to their defaults.
    out = make(pressed ? (autoRepeat ? Repeat : Down) : Up, key, nativeScanCode);
    return true;
}

TvKeyEvent TvKeyEvent::make(Type type, int key, quint32 nativeScanCode)
{
    TvKeyEvent e;
    e.type = type;
    e.logicalKey = key;
    e.nativeScanCode = nativeScanCode;
    e.physicalUsage = TvKeys::usageForNativeScanCode(nativeScanCode);
    return e;
}

bool tvRemoteActivate(int key)
{
    switch (key) {
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case TvKeys::GameButtonA:
    case TvKeys::GameButtonSelect:
    case TvKeys::Accept:
        return true;
    default:
        return false;
    }
}

static bool isOkUsage(quint32 usage)
{
    return usage == TvKeys::UsageEnter || usage == TvKeys::UsageNumpadEnter || usage == TvKeys::UsageSelect;
}

bool tvIsOkPress(const TvKeyEvent& e)
{
    return tvRemoteActivate(e.logicalKey) || isOkUsage(e.physicalUsage);
}

namespace {
// Process-wide debounce reference: the last accepted OK event.
std::optional<qint64> g_lastAcceptedMs;
int g_lastAcceptedKey = 0;
}

bool tvRemoteActivateEvent(const TvKeyEvent& e)
{
    // Repeats are refused, so holding OK doesn't activate again and again.
    if (e.type != TvKeyEvent::Down && e.type != TvKeyEvent::Up)
        return false;
    if (!tvIsOkPress(e))
        return false;
    const qint64 now = Clock::instance().nowMs();
    // The limit is inclusive and per logical key: after an accepted press at 1000 ms, the same key
    // is refused at 1139 and accepted at 1140. A different key passes at once.
    if (g_lastAcceptedMs && g_lastAcceptedKey == e.logicalKey && now - *g_lastAcceptedMs <= 139)
        return false;
    // Only accepted events move the reference, so refused ones don't lengthen the wait.
    g_lastAcceptedMs = now;
    g_lastAcceptedKey = e.logicalKey;
    return true;
}

bool tvRemoteContextMenu(int key)
{
    return key == Qt::Key_Menu || key == Qt::Key_F10;
}

bool tvIsBackKey(int key)
{
    return key == TvKeys::GoBack || key == Qt::Key_Escape;
}

static QQuickWindow* focusQuickWindow(QQuickWindow* window)
{
    if (window)
        return window;
    // Gives null when no window has the focus or it isn't a Qt Quick window; the caller checks for
    // that.
    return qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
}

static bool isEditableText(const QQuickItem* item)
{
    if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit"))
        return false;
    // A read-only field takes no typing, so it doesn't count.
    return !item->property("readOnly").toBool();
}

bool tvPrimaryFocusInsideEditableText(QQuickWindow* window)
{
    QQuickWindow* w = focusQuickWindow(window);
    if (!w)
        return false;
    for (QQuickItem* it = w->activeFocusItem(); it; it = it->parentItem()) {
        if (isEditableText(it))
            return true;
    }
    return false;
}

bool tvPrimaryFocusUnderSubtree(QQuickItem* node)
{
    if (!node || !node->window())
        return false;
    // Starts at the focused item itself, so focus on `node` counts as inside.
    for (QQuickItem* it = node->window()->activeFocusItem(); it; it = it->parentItem()) {
        if (it == node)
            return true;
    }
    return false;
}

void tvReclaimFocusUnlessTyping(QQuickItem* node)
{
    // Becomes null if the item is deleted before the frame ends, where a raw pointer would dangle.
    QPointer<QQuickItem> guard(node);
    FrameScheduler::instance().addPostFrameCallback([guard](qint64) {
        if (!guard || !guard->window())
            return;
        // Tested in the callback, not at the call, so focus that moved in the meantime is
        // respected.
        if (tvPrimaryFocusInsideEditableText(guard->window()))
            return;
        if (tvPrimaryFocusUnderSubtree(guard))
            return;
        guard->forceActiveFocus();
    });
}
