#pragma once

// Whether a NavigatorStack view has come to rest: every route it draws has
// finished its entrance (its slot's transition value at 1) and settled, and
// none is still on its way out. Tests wait on this before they click a
// dialog, measure a screen under one, or take a screenshot.

#include "navigation/navigator.h"

#include <QQuickItem>

namespace olvotest {

inline bool routesAtRest(QQuickItem* stack)
{
    if (!stack)
        return false;
    const QList<QQuickItem*> drawn = stack->childItems();
    for (QQuickItem* slot : drawn) {
        const QVariant held = slot->property("navRoute");
        if (!held.isValid())
            continue;
        auto* route = qobject_cast<Route*>(held.value<QObject*>());
        if (!route || route->phase() != Route::Settled || slot->property("t").toDouble() < 1.0)
            return false;
    }
    return true;
}

} // namespace olvotest
