#pragma once

// The route a view item sits in: the nearest item, from `item` up, whose
// "navRoute" (set by the navigator's stack for each page) holds one.

class QQuickItem;
class Route;

Route* routeOfItem(const QQuickItem* item);
