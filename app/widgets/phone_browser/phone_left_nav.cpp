/*
 * Connects remote keys to the navigation policy and carries out its decisions on live QQuickItems.
 * While active, the object is registered with KeyRouter; an arrow key leads through handleKey to
 * move, which describes the current items to the policy and focuses the node it picks. The policy
 * may instead call back into the focus methods here. Items take part through their navZone
 * property and are collected anew for each lookup, so no list of nodes can go stale between keys.
 */
#include "widgets/phone_browser/phone_left_nav.h"

#include "widgets/phone_browser/phone_notch_rail.h"

#include <QQuickWindow>

namespace {

// Walks depth first. A hidden or disabled child removes its whole subtree, while a child that is
// itself a node is still searched for nested ones.
void collect(QQuickItem* item, QList<QQuickItem*>& out)
{
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (child->activeFocusOnTab() && child->property("navZone").isValid())
            out.append(child);
        collect(child, out);
    }
}

bool isUnder(QQuickItem* item, QQuickItem* ancestor)
{
    // The walk starts at the item itself, so an item counts as being under itself.
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

PhoneLeftNav::PhoneLeftNav(QObject* parent) : QObject(parent) {}

PhoneLeftNav::~PhoneLeftNav()
{
    // Takes the handler out of the router, which would otherwise keep a pointer to a destroyed
    // object.
    setActive(false);
}

void PhoneLeftNav::setRoot(QQuickItem* root)
{
    if (_root == root)
        return;
    _root = root;
    emit changed();
}

void PhoneLeftNav::setRtl(bool rtl)
{
    if (_rtl == rtl)
        return;
    _rtl = rtl;
    emit changed();
}

// A negative side means no rail, 0 is left and any other value right, as `move` translates it.
void PhoneLeftNav::setRailSide(int side)
{
    if (_railSide == side)
        return;
    _railSide = side;
    emit changed();
}

void PhoneLeftNav::setRailCurrent(int target)
{
    if (_railCurrent == target)
        return;
    _railCurrent = target;
    emit changed();
}

void PhoneLeftNav::setActive(bool active)
{
    // This check also keeps addHandler and removeHandler paired: setting true twice registers
    // once.
    if (_active == active)
        return;
    _active = active;
    if (active)
        KeyRouter::instance().addHandler(this);
    else
        KeyRouter::instance().removeHandler(this);
    emit changed();
}

void PhoneLeftNav::setList(QQuickItem* list)
{
    if (_list == list)
        return;
    _list = list;
    emit changed();
}

QList<QQuickItem*> PhoneLeftNav::nodes() const
{
    QList<QQuickItem*> out;
    if (_root)
        collect(_root, out);
    return out;
}

PhoneNavNode PhoneLeftNav::nodeOf(QQuickItem* item)
{
    PhoneNavNode n;
    // Scene coordinates put items from different parents into one system, which the policy's
    // comparisons need.
    n.rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    switch (item->property("navZone").toInt()) {
    case 1: n.zone = PhoneNavZone::panel; break;
    case 2: n.zone = PhoneNavZone::pane; break;
    case 3: n.zone = PhoneNavZone::rail; break;
    default: n.zone = PhoneNavZone::other; break;
    }
    n.back = item->property("navBack").toBool();
    n.sheet = item->property("navSheet").toBool();
    n.selectedRow = item->property("navSelected").toBool();
    return n;
}

QQuickItem* PhoneLeftNav::focusedNode() const
{
    if (!_root || !_root->window())
        return nullptr;
    QQuickItem* focus = _root->window()->activeFocusItem();
    const QList<QQuickItem*> all = nodes();
    // Focus may sit on a child inside a node, such as an inner input; walking up finds the
    // innermost enclosing node.
    for (QQuickItem* p = focus; p; p = p->parentItem())
        if (all.contains(p))
            return p;
    return nullptr;
}

QQuickItem* PhoneLeftNav::firstWith(const char* flag) const
{
    for (QQuickItem* item : nodes())
        if (item->property(flag).toBool())
            return item;
    return nullptr;
}

bool PhoneLeftNav::give(QQuickItem* item)
{
    if (!item)
        return false;
    // Focus can be refused, so the result is read back from the item instead of being assumed.
    item->forceActiveFocus(Qt::TabFocusReason);
    return item->hasActiveFocus();
}

bool PhoneLeftNav::focusFirstInList()
{
    const QList<QQuickItem*> all = nodes();
    QList<QQuickItem*> pane;
    QList<QRectF> rects;
    QRectF area;
    for (QQuickItem* item : all) {
        // With a list set, only pane nodes inside it qualify; without one, the whole pane does.
        if (item->property("navZone").toInt() != 2 || (_list && !isUnder(item, _list)))
            continue;
        pane.append(item);
        rects.append(nodeOf(item).rect);
    }
    // The pane's visible box: the clip of the nearest clipping ancestor of the first node.
    if (pane.isEmpty())
        return false;
    // The root's box is the fallback when no list is set and no ancestor clips. Nodes whose centre
    // is scrolled out of the chosen box are then ignored. A non-empty pane implies that `_root` is
    // set.
    area = _root->mapRectToScene(QRectF(0, 0, _root->width(), _root->height()));
    if (_list)
        area = _list->mapRectToScene(QRectF(0, 0, _list->width(), _list->height()));
    else
        for (QQuickItem* p = pane.first()->parentItem(); p; p = p->parentItem())
        if (p->clip()) {
            area = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
            break;
        }
    // `pane` and `rects` were filled together, so the index fits both.
    const int i = firstFocusInside(rects, area, _rtl);
    return give(i >= 0 ? pane[i] : nullptr);
}

bool PhoneLeftNav::focusRail()
{
    // The range is checked before the cast, so an unset or unknown target fails here and the
    // policy can fall back.
    if (_railCurrent < int(PhoneRailTarget::live) || _railCurrent > int(PhoneRailTarget::library))
        return false;
    return give(PhoneNotchRail::nodeOf(_root, PhoneRailTarget(_railCurrent)));
}

bool PhoneLeftNav::focusSelectedRow()
{
    QQuickItem* row = firstWith("navSelected");
    if (!row) {
        // The selected row may have no item yet. The second search follows directly, so it finds
        // the row only if the connected handlers have created it by the time the signal returns.
        emit revealSelectedRequested();
        row = firstWith("navSelected");
    }
    return give(row);
}

bool PhoneLeftNav::focusSheet() { return give(firstWith("navSheet")); }

bool PhoneLeftNav::move(int direction)
{
    const QList<QQuickItem*> all = nodes();
    QQuickItem* current = focusedNode();
    if (!current)
        return false;
    // Built in the order of `all`, so the policy's target index picks the matching item.
    QList<PhoneNavNode> list;
    for (QQuickItem* item : all)
        list.append(nodeOf(item));
    PhoneLeftNavPolicy policy({[this] { return focusFirstInList(); }, [this] { return focusRail(); },
                               [this] { return focusSelectedRow(); }, [this] { return focusSheet(); },
                               [this] { return _rtl; },
                               [this]() -> std::optional<PhoneNavDir> {
                                   if (_railSide < 0)
                                       return std::nullopt;
                                   return _railSide == 0 ? PhoneNavDir::left : PhoneNavDir::right;
                               }});
    // The number must follow PhoneNavDir: 0 left, 1 right, 2 up, 3 down. handleKey uses the same
    // mapping.
    const PhoneNavOutcome out = policy.move(list, int(all.indexOf(current)), PhoneNavDir(direction));
    switch (out.kind) {
    case PhoneNavOutcome::focused: return give(all[out.target]);
    case PhoneNavOutcome::placed:
    // A refused move still counts as handled, so the caller does not look for another target.
    case PhoneNavOutcome::stayed: return true;
    case PhoneNavOutcome::none: return false;
    }
    return false;
}

bool PhoneLeftNav::handleKey(const TvKeyEvent& e)
{
    // Releases are ignored, but repeats pass, so a held arrow keeps moving; activation and the
    // menu key below require a down event.
    if (!_active || !_root || e.isUp())
        return false;
    QQuickItem* current = focusedNode();
    if (!current || !isUnder(current, _root))
        return false;
    // A text field keeps its own keys; it leaves through `move`.
    if (current->property("navTextEntry").toBool())
        return false;
    int dir = -1;
    switch (e.logicalKey) {
    case Qt::Key_Left: dir = 0; break;
    case Qt::Key_Right: dir = 1; break;
    case Qt::Key_Up: dir = 2; break;
    case Qt::Key_Down: dir = 3; break;
    default: break;
    }
    if (dir < 0) {
        // The method is looked up first, so a node without activate() leaves the key unhandled.
        if (e.isDown() && tvRemoteActivate(e.logicalKey) && current->metaObject()->indexOfMethod("activate()") >= 0) {
            QMetaObject::invokeMethod(current, "activate");
            return true;
        }
        // The menu key does what a long press does (the item's options).
        if (e.isDown() && e.logicalKey == Qt::Key_Menu && current->metaObject()->indexOfMethod("hold()") >= 0) {
            QMetaObject::invokeMethod(current, "hold");
            return true;
        }
        return false;
    }
    // The result is dropped on purpose: an arrow at the edge finds no target, yet the key is
    // consumed.
    move(dir);
    return true; // arrows never leave the page's own traversal
}
