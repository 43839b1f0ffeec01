/*
 * Sizes the rail's tiles from the view's metrics and answers the scroll questions that depend on
 * those sizes. Every answer starts from the geometry worked out anew for the given width and
 * height, so the drawn tiles and the scroll offsets agree as long as callers pass the same size to
 * both calls. Nothing is cached between calls.
 */
#include "widgets/home_v2/home_v2_rail.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

HomeV2RailGeometry HomeV2RailGeometry::of(const HomeV2Metrics& m)
{
    HomeV2RailGeometry g;
    const double s = m.scale;
    g.gap = 26 * s;
    g.side = 0.05 * m.width;
    g.viewWidth = m.width;
    const double a = m.width - 2 * g.side;
    const double d = (a - 4 * g.gap) / 5;
    const double e = m.height * 0.1403 * 2.12 * 1.02;
    g.count = 5;
    // Five tiles are kept unless they would grow wider than the height allows; more are then
    // added. At 2560 by 1080 with scale 1, five would be 440 wide against a limit of about 328, so
    // seven of about 307 are used.
    if (d > e)
        g.count = std::max(5, int(std::ceil((a + g.gap) / (e + g.gap))));
    g.itemW = std::max(60.0, (a - (g.count - 1) * g.gap) / g.count);
    g.itemH = g.itemW / 2.12;
    g.extent = g.itemW + g.gap;
    return g;
}

double HomeV2RailGeometry::reveal(int i, double offset) const
{
    const double start = i * extent;
    if (offset > start)
        return start;
    const double end = start + itemW + 2 * side - viewWidth;
    return offset >= end ? offset : end;
}

double HomeV2Rail::textBlock(double s)
{
    return 14 * s + 1.25 * std::max(21 * s, 12.0) + 7 * s + 1.25 * std::max(17.5 * s, 11.0);
}

double HomeV2Rail::bottomOf(const HomeV2Metrics& m)
{
    return 0.748 * m.height + HomeV2RailGeometry::of(m).itemH + textBlock(m.scale);
}

HomeV2RailRules* HomeV2RailRules::create(QQmlEngine*, QJSEngine*)
{
    static HomeV2RailRules* one = new HomeV2RailRules;
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}

QVariantMap HomeV2RailRules::geometry(double width, double height) const
{
    const HomeV2Metrics m = HomeV2Metrics::of(QSizeF(width, height));
    const HomeV2RailGeometry g = HomeV2RailGeometry::of(m);
    return {{QStringLiteral("gap"), g.gap},       {QStringLiteral("side"), g.side},
            {QStringLiteral("count"), g.count},   {QStringLiteral("itemW"), g.itemW},
            {QStringLiteral("itemH"), g.itemH},   {QStringLiteral("extent"), g.extent},
            {QStringLiteral("textBlock"), HomeV2Rail::textBlock(m.scale)},
            {QStringLiteral("bottom"), HomeV2Rail::bottomOf(m)}};
}

double HomeV2RailRules::reveal(double width, double height, int i, double offset, double maxOffset) const
{
    const HomeV2RailGeometry g = HomeV2RailGeometry::of(HomeV2Metrics::of(QSizeF(width, height)));
    // The upper bound is raised to 0 first, because std::clamp requires its bounds in order.
    return std::clamp(g.reveal(i, offset), 0.0, std::max(0.0, maxOffset));
}
