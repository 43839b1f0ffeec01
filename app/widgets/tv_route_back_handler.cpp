#include "widgets/tv_route_back_handler.h"

TvRouteBackHandler::TvRouteBackHandler(QQuickItem* parent) : QQuickItem(parent) {}

TvRouteBackHandler::~TvRouteBackHandler()
{
    KeyRouter::instance().removeHandler(this);
}

void TvRouteBackHandler::componentComplete()
{
    QQuickItem::componentComplete();
    KeyRouter::instance().addHandler(this);
}

Route* TvRouteBackHandler::route() const
{
    if (_route)
        return _route;
    for (QQuickItem* it = parentItem(); it; it = it->parentItem()) {
        const QVariant v = it->property("navRoute");
        if (v.isValid())
            if (auto* r = qobject_cast<Route*>(v.value<QObject*>()))
                return r;
    }
    return nullptr;
}

void TvRouteBackHandler::setRoute(Route* r)
{
    if (_route == r)
        return;
    _route = r;
    emit routeChanged();
}

bool TvRouteBackHandler::handleKey(const TvKeyEvent& e)
{
    if (!window())
        return false;
    Route* r = route();
    if (!r || !r->isCurrent() || !r->isActive())
        return false;
    if (!tvIsBackKey(e.logicalKey))
        return false;
    if (tvPrimaryFocusInsideEditableText(window()))
        return false;
    if (e.isUp())
        return true;
    if (e.isDown()) {
        r->navigator()->maybePop();
        return true;
    }
    return false;
}
