/*
 * Works out row sizes, scroll offsets and focus targets from plain numbers and rectangles. A move
 * first tries the special routes between rail, panel and list, which place focus through
 * callbacks. If none applies, it takes the geometric nearest node and checks that choice against
 * the zones before accepting it. Results are indexes into the caller's node list, so the caller
 * must keep its items in the same order.
 */
#include "widgets/phone_browser/phone_category_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>

double phonePanelRowExtent(double textScale)
{
    // At scale 1 the sum is 51.75 and is raised to 52; at scale 2 it is 85.5; at scale 3 it would
    // be 119.25 and is held at 104.
    return std::clamp(textScale * 13.5 * 1.25 * 2 + 18, 52.0, 104.0);
}

double phonePanelRevealOffset(int index, double rowExtent, double offset, double viewport, double maxOffset)
{
    const double top = index * rowExtent + 4;
    const double bottom = top + rowExtent;
    if (top >= offset - 0.5 && bottom <= offset + viewport + 0.5)
        return offset;
    // Row 10 of height 52 has its top at 524; in a viewport of 400 it is centred by 524 - 174 =
    // 350. The inner max keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    return std::clamp(top - (viewport - rowExtent) / 2, 0.0, std::max(0.0, maxOffset));
}

int firstFocusInside(const QList<QRectF>& rects, const QRectF& area, bool rtl)
{
    int best = -1;
    for (int i = 0; i < rects.size(); ++i) {
        const QPointF c = rects[i].center();
        if (c.x() < area.left() || c.y() < area.top() || c.x() >= area.right() || c.y() >= area.bottom())
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const QRectF& b = rects[best];
        const QRectF& r = rects[i];
        // Tops are compared with the best so far: 10 and 13 share a row, and the start edge
        // decides; 10 and 15 do not, and the smaller top wins.
        if (std::abs(r.top() - b.top()) <= 4) {
            if (rtl ? r.right() > b.right() : r.left() < b.left())
                best = i;
        } else if (r.top() < b.top()) {
            best = i;
        }
    }
    return best;
}

namespace {

// Column 0 stands for no column; `move` also uses it to switch its column check off for horizontal
// arrows.
int columnOf(PhoneNavZone z)
{
    switch (z) {
    case PhoneNavZone::panel: return 1;
    case PhoneNavZone::pane: return 2;
    case PhoneNavZone::rail: return 3;
    default: return 0;
    }
}

bool vertical(PhoneNavDir d) { return d == PhoneNavDir::up || d == PhoneNavDir::down; }

} // namespace

int PhoneLeftNavPolicy::nearestInDirection(const QList<PhoneNavNode>& nodes, int current, PhoneNavDir dir)
{
    if (current < 0 || current >= nodes.size())
        return -1;
    const QRectF from = nodes[current].rect;
    int best = -1;
    bool bestBand = false;
    double bestDist = std::numeric_limits<double>::max();
    for (int i = 0; i < nodes.size(); ++i) {
        if (i == current)
            continue;
        const QRectF r = nodes[i].rect;
        bool beyond = false;
        switch (dir) {
        // The centre must lie past the near edge, and the rectangle may not reach over the current
        // centre. From 100..200 going left, 40..120 qualifies: its centre 80 is left of 100 and
        // its right edge 120 does not pass 150.
        case PhoneNavDir::left: beyond = r.center().x() < from.left() + 0.01 && r.right() <= from.center().x(); break;
        case PhoneNavDir::right: beyond = r.center().x() > from.right() - 0.01 && r.left() >= from.center().x(); break;
        case PhoneNavDir::up: beyond = r.center().y() < from.top() + 0.01 && r.bottom() <= from.center().y(); break;
        case PhoneNavDir::down: beyond = r.center().y() > from.bottom() - 0.01 && r.top() >= from.center().y(); break;
        }
        if (!beyond)
            continue;
        // The overlap is strict, so rectangles that merely touch along an edge are not in the
        // band.
        const bool band = vertical(dir) ? (r.left() < from.right() && r.right() > from.left())
                                        : (r.top() < from.bottom() && r.bottom() > from.top());
        const QPointF d = r.center() - from.center();
        const double along = vertical(dir) ? std::abs(d.y()) : std::abs(d.x());
        const double dist = band ? along : std::hypot(d.x(), d.y());
        // A node in the band beats any node outside it, however near that one is. On equal
        // distance the earlier index stays.
        if ((band && !bestBand) || (band == bestBand && dist < bestDist)) {
            best = i;
            bestBand = band;
            bestDist = dist;
        }
    }
    return best;
}

PhoneNavOutcome PhoneLeftNavPolicy::move(const QList<PhoneNavNode>& nodes, int current, PhoneNavDir dir)
{
    if (current < 0 || current >= nodes.size())
        return {};
    const PhoneNavNode& cur = nodes[current];
    const PhoneNavDir startward = rtl() ? PhoneNavDir::right : PhoneNavDir::left;
    const PhoneNavDir endward = rtl() ? PhoneNavDir::left : PhoneNavDir::right;
    const std::optional<PhoneNavDir> railDir = rail();
    const bool hasRail = railDir.has_value();
    const bool railAtStart = hasRail && *railDir == startward;
    // Returned when a callback has already moved focus; the directional memory is cleared because
    // the geometric search did not choose the target.
    const PhoneNavOutcome placed{PhoneNavOutcome::placed, -1, true};

    // 1. With a rail.
    if (hasRail) {
        if (cur.zone == PhoneNavZone::rail) {
            if (dir == *railDir)
                return {PhoneNavOutcome::stayed, -1, false};
            // Up and down inside the rail are never `away`; they go on to the ordinary move.
            const bool away = vertical(dir) ? false : dir != *railDir;
            // Leaving a rail at the start enters the panel at its selected row; leaving one at the
            // end enters the list. If the callback fails, the ordinary move below still gets its
            // turn.
            if (away && call(railAtStart ? _cb.focusSelectedRow : _cb.focusFirstInList))
                return placed;
        } else if (dir == *railDir && cur.zone == PhoneNavZone::panel && railAtStart) {
            if (call(_cb.focusRail))
                return placed;
        }
    }
    // 2. End-ward out of the panel goes to the list.
    if (dir == endward && cur.zone == PhoneNavZone::panel && !cur.back) {
        if (call(_cb.focusFirstInList))
            return placed;
    }
    // 3. The ordinary move, with its choice checked.
    const bool towardPanel = dir == startward && cur.zone == PhoneNavZone::pane;
    // Up and down must stay in the current column. From the pane, a nearest node below that
    // belongs to the rail is refused and focus stays.
    const int column = vertical(dir) ? columnOf(cur.zone) : 0;
    const bool fromRail = cur.zone == PhoneNavZone::rail;
    const bool towardRail = hasRail && !railAtStart && dir == *railDir && cur.zone == PhoneNavZone::pane;
    const int target = nearestInDirection(nodes, current, dir);
    if (target < 0)
        return {};
    const PhoneNavNode& t = nodes[target];
    if (column != 0 && columnOf(t.zone) != column)
        return {PhoneNavOutcome::stayed, -1, true};
    // The rail is not entered by geometry alone. From the pane, an arrow toward an end-side rail
    // asks for the rail, while one toward the panel skips a start-side rail for the selected row.
    // Otherwise, or when the callback fails, focus stays.
    if (hasRail && !fromRail && t.zone == PhoneNavZone::rail) {
        bool ok = false;
        if (towardRail)
            ok = call(_cb.focusRail);
        else if (towardPanel)
            ok = call(_cb.focusSelectedRow);
        return ok ? placed : PhoneNavOutcome{PhoneNavOutcome::stayed, -1, true};
    }
    if (dir == PhoneNavDir::up && cur.zone == PhoneNavZone::panel && t.back && call(_cb.focusSheet))
        return placed;
    // Entering the panel lands on its selected row rather than on the row level with the pane
    // item. If that callback fails, the nearest row is taken after all.
    if (towardPanel && t.zone == PhoneNavZone::panel && !t.selectedRow && call(_cb.focusSelectedRow))
        return placed;
    return {PhoneNavOutcome::focused, target, false};
}

QList<int> PhoneLeftNavPolicy::sortDescendants(const QList<PhoneNavNode>& nodes)
{
    QList<int> order;
    for (int i = 0; i < nodes.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QRectF& ra = nodes[a].rect;
        const QRectF& rb = nodes[b].rect;
        if (std::abs(ra.top() - rb.top()) > 0.5)
            return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    QList<int> rail;
    QList<int> rest;
    for (int i : order)
        (nodes[i].zone == PhoneNavZone::rail ? rail : rest).append(i);
    // With one of the groups empty there is nothing to move, and rest.first() below needs an
    // element.
    if (rail.isEmpty() || rest.isEmpty())
        return order;
    QList<int> out;
    // A sorted order A, R1, B, R2 with R1 and R2 in the rail becomes A, R1, R2, B.
    out.append(rest.first());
    out.append(rail);
    out.append(rest.mid(1));
    return out;
}
