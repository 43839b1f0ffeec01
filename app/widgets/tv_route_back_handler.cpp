/*
 * Registers itself with the shared key router once its QML properties are set, and leaves it on
 * destruction. A Back press pops through the route's navigator after the window, route and typing
 * checks have passed.
 */
#include "widgets/tv_route_back_handler.h"

#include "navigation/route_of_item.h"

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
    return routeOfItem(parentItem());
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
    // The release is claimed along with the press, so no later handler sees half a key stroke.
    if (e.isUp())
        return true;
    if (e.isDown()) {
        r->navigator()->maybePop();
        return true;
    }
    // A repeat ends up here: holding Back pops at most once.
    return false;
}
