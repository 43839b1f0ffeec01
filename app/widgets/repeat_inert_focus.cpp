/*
 * Filters key events on the target object while enabled: auto-repeats of an activation key stop
 * here, first presses and releases go on to the control.
 */
#include "widgets/repeat_inert_focus.h"

#include <QKeyEvent>

RepeatInertFocus::RepeatInertFocus(QObject* target) : QObject(target), _target(target) {}

void RepeatInertFocus::setEnabled(bool on)
{
    if (_enabled == on)
        return;
    _enabled = on;
    // The weak pointer is null once the target is destroyed.
    if (_target) {
        if (on)
            _target->installEventFilter(this);
        else
            _target->removeEventFilter(this);
    }
    emit enabledChanged();
}

bool RepeatInertFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->isAutoRepeat() && tvRemoteActivate(ke->key())) {
        ke->accept();
        return true;
    }
    return false;
}
