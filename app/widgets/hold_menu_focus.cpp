/*
 * Key events of the target pass through an event filter into one handler, where the OK gesture
 * decides between activating and opening the menu. The menu runs as a coroutine that waits either
 * for the C++ task or for QML to report the close. It then sets the gesture up for the next press.
 */
#include "widgets/hold_menu_focus.h"

#include "utils/return_key_guard.h"

#include <QCoroSignal>
#include <QKeyEvent>

// The target is also the parent, so this object is destroyed along with the tile.
HoldMenuFocus::HoldMenuFocus(QObject* target) : QObject(target), _target(target)
{
    if (target)
        target->installEventFilter(this);
}

HoldMenuFocus::~HoldMenuFocus()
{
    *_alive = false;
}

void HoldMenuFocus::setSwallowFirstRelease(bool v)
{
    if (_swallowFirstRelease == v)
        return;
    _swallowFirstRelease = v;
    _gesture.suppressed = v;
    emit changed();
}

bool HoldMenuFocus::handleKey(const TvKeyEvent& e)
{
    if (tvIsOkPress(e)) {
        LibraryOkAction a = LibraryOkAction::none;
        switch (e.type) {
        case TvKeyEvent::Down: a = _gesture.down(); break;
        case TvKeyEvent::Repeat: a = _gesture.repeat(); break;
        case TvKeyEvent::Up: a = _gesture.up(); break;
        }
        if (a == LibraryOkAction::openMenu) {
            openMenu();
        } else if (a == LibraryOkAction::activate) {
            if (_onActivate)
                _onActivate();
            emit activated();
        }
        // OK is used up even when the gesture yields no action, so the tile's own handling never
        // sees part of a hold.
        return true;
    }
    if (e.isDown() && (tvRemoteContextMenu(e.logicalKey) || e.logicalKey == Qt::Key_Delete)) {
        openMenu();
        return true;
    }
    return false;
}

QCoro::Task<void> HoldMenuFocus::openMenu()
{
    // The coroutine keeps its own reference to the flag, which outlives the object and tells after
    // a wait whether members may still be touched.
    std::shared_ptr<bool> alive = _alive;
    _menuOpen = true;
    emit changed();
    try {
        if (_onMenu) {
            co_await _onMenu();
        } else {
            // QML may close the menu while the signal below is still being delivered. The done
            // signal has then already passed, and waiting for it would never end, so the flag
            // skips the wait.
            _closedEarly = false;
            emit menuRequested();
            if (*alive && !_closedEarly)
                co_await qCoro(this, &HoldMenuFocus::menuDone);
        }
    } catch (...) {
        // a failing menu leaves the tile as it was
    }
    // This check must come before any member access, since the tile can be destroyed while its
    // menu is open.
    if (!*alive)
        co_return;
    _menuOpen = false;
    // Closed with OK that is still held: its release must not activate.
    _gesture.suppressed = activationKeyIsDown();
    emit changed();
}

void HoldMenuFocus::menuClosed()
{
    _closedEarly = true;
    emit menuDone();
}

bool HoldMenuFocus::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    if (!TvKeyEvent::fromQt(*ke, _scratch)) {
        // the release half of an auto-repeat pair: part of the hold
        _scratch.logicalKey = ke->key();
        _scratch.physicalUsage = TvKeys::usageForNativeScanCode(ke->nativeScanCode());
        return tvIsOkPress(_scratch);
    }
    const bool used = handleKey(_scratch);
    if (used)
        ke->accept();
    return used;
}
