/*
 * Keeps two lists of routes: the stack, which decides what is on top, and the rows a view draws,
 * which also hold prepared routes and those still playing their exit. A push puts the route in
 * both; a pop takes it off the stack at once and off the rows when its exit time is over. Each
 * push or pop has refresh work out which routes are covered and which is current before observers
 * are told, and a popped route's result goes out last, to the coroutines awaiting it.
 */
#include "navigation/navigator.h"
#include "navigation/route_of_item.h"

#include "design/motion_policy.h"
#include "utils/frame_scheduler.h"

#include <QDebug>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>

Route::Route(QUrl source, QVariantMap properties, RouteTransition transition, QObject* parent)
    : QObject(parent), _source(std::move(source)), _properties(std::move(properties)), _transition(transition)
{
}

bool Route::isFirst() const
{
    return _navigator && _navigator->depth() > 0 && _navigator->at(0) == this;
}

RoutePopDisposition Route::popDisposition() const
{
    // Asked before the will-pop check, so on the first route that check is not run and maybePop
    // answers false.
    if (isFirst())
        return RoutePopDisposition::bubble;
    if (_willPop && !_willPop())
        return RoutePopDisposition::doNotPop;
    return RoutePopDisposition::pop;
}

void Route::complete(const QVariant& result)
{
    if (_done)
        return;
    // Set before anyone is told: a nested call then returns above, and a coroutine that awaits
    // from now on gets the stored result without suspending.
    _done = true;
    _result = result;
    emit completed(result);
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(_waiters);
    for (auto h : waiters)
        h.resume();
}

void Route::close(const QVariant& result)
{
    if (_navigator)
        _navigator->popRoute(this, result);
}

void Route::entryEnded()
{
    if (_navigator)
        _navigator->settleEntered(this);
}

Navigator::Navigator(QObject* parent) : QAbstractListModel(parent) {}

Navigator::~Navigator()
{
    // The rows include every route on the stack, so one pass deletes each route once.
    for (Route* r : _shown)
        delete r;
}

namespace {
QPointer<Navigator> g_root;
}

Navigator& Navigator::root()
{
    // The pointer clears itself when the installed navigator is destroyed, and the default takes
    // over again.
    if (g_root)
        return *g_root;
    static Navigator* nav = new Navigator();
    return *nav;
}

void Navigator::setRoot(Navigator* navigator)
{
    g_root = navigator;
}

Route* Navigator::pushReplacement(Route* route, const QVariant& result)
{
    Route* old = current();
    if (!old)
        return pushRoute(route);
    // The new route comes in above the old one, which then leaves at once.
    pushRoute(route);
    // With A and B on the stack, pushing C gives A, B, C, and taking out B leaves A, C. Observers
    // hear the push of C first, then the pop of B.
    auto it = std::find(_stack.begin(), _stack.end(), old);
    _stack.erase(it);
    markLeft(old, route);
    QPointer<Route> guard(old);
    removeShown(old);
    if (guard)
        guard->complete(result);
    return route;
}

void Navigator::prepare(Route* route)
{
    // A route that already belongs to a navigator, prepared or pushed, is left as it is.
    if (route->_prepared || route->_navigator)
        return;
    route->setParent(this);
    route->_navigator = this;
    route->_prepared = true;
    // Row 0 is the bottom of the view. The flag is set before the insert, so a page built during
    // it already sees itself as prepared.
    beginInsertRows({}, 0, 0);
    _shown.insert(_shown.begin(), route);
    endInsertRows();
    refresh();
}

Route* Navigator::pushRoute(Route* route)
{
    Route* previous = current();
    if (route->_prepared) {
        // Already in the view: it moves to the top, its page as built.
        const int from = int(std::find(_shown.begin(), _shown.end(), route) - _shown.begin());
        const int last = int(_shown.size()) - 1;
        // A route in the last row is already on top, and Qt rejects a move of a row to its own
        // place.
        if (from < last) {
            // The destination is counted before the row is taken out: with three rows, moving row
            // 0 to the top means destination 3.
            beginMoveRows({}, from, from, {}, last + 1);
            _shown.erase(_shown.begin() + from);
            _shown.push_back(route);
            endMoveRows();
        }
        _stack.push_back(route);
        route->_prepared = false;
        emit route->preparedChanged();
    } else {
        route->setParent(this);
        route->_navigator = this;
        const int row = int(_shown.size());
        beginInsertRows({}, row, row);
        // Added inside the insert, so a view that builds the page in response already finds this
        // route as current.
        _stack.push_back(route);
        _shown.push_back(route);
        endInsertRows();
    }
    route->_phase = Route::Entering;
    if (route->pushDuration() <= 0) {
        route->_phase = Route::Settled;
        logAfterFrame("entered", _shown.size());
    } else if (!route->_entryInView) {
        // No view draws the entry (the view, when there is one, started it
        // while the route was inserted or un-prepared above).
        QPointer<Route> guard(route);
        // The route may be gone by then, hence the guard; if it has started to leave,
        // settleEntered ignores it.
        QTimer::singleShot(route->pushDuration(), this, [this, guard] {
            if (guard)
                settleEntered(guard);
        });
    }
    refresh();
    emit depthChanged();
    for (NavigatorObserver* o : _observers)
        o->didPush(route, previous);
    return route;
}

QCoro::Task<QVariant> Navigator::push(Route* route)
{
    // If an observer pops the route during this call, it is already done and the await below
    // returns at once.
    pushRoute(route);
    co_return co_await route->result();
}

bool Navigator::canPop() const
{
    return _stack.size() > 1;
}

bool Navigator::maybePop(const QVariant& result)
{
    Route* top = current();
    if (!top)
        return false;
    switch (top->popDisposition()) {
    case RoutePopDisposition::bubble:
        return false;
    case RoutePopDisposition::doNotPop:
        return true;
    case RoutePopDisposition::pop:
        pop(result);
        return true;
    }
    return false;
}

void Navigator::pop(const QVariant& result)
{
    if (Route* top = current())
        popRoute(top, result);
}

bool Navigator::popRoute(Route* route, const QVariant& result)
{
    // A second close of a leaving route ends here, because it is no longer on the stack.
    if (!route || current() != route)
        return false;
    // Off the stack first, so that current() below is the route being uncovered.
    _stack.pop_back();
    markLeft(route, current());
    QPointer<Route> guard(route);
    if (route->popDuration() <= 0) {
        removeShown(route); // deleted later, so the result below is still there
    } else {
        QTimer::singleShot(route->popDuration(), this, [this, guard] {
            if (guard)
                removeShown(guard);
        });
    }
    // Last: the awaiting screen may push again from here.
    if (guard)
        guard->complete(result);
    return true;
}

void Navigator::popToFirst()
{
    // The size is read again each round, so a route pushed by a completed screen on the way is
    // popped too.
    while (_stack.size() > 1)
        popRoute(_stack.back());
}

void Navigator::markLeft(Route* route, Route* next)
{
    // A leaving page no longer counts as settled, so the refresh below uncovers the routes under
    // it before its exit plays.
    route->_phase = Route::Leaving;
    emit route->phaseChanged();
    refresh();
    emit depthChanged();
    for (NavigatorObserver* o : _observers)
        o->didPop(route, next);
}

void Navigator::removeShown(Route* r)
{
    // A route already taken out is not found, so a late exit timer does nothing.
    auto it = std::find(_shown.begin(), _shown.end(), r);
    if (it == _shown.end())
        return;
    const int row = int(it - _shown.begin());
    beginRemoveRows({}, row, row);
    _shown.erase(it);
    endRemoveRows();
    refresh();
    logAfterFrame("left", _shown.size());
    // Deferred, because callers still complete the route after this returns.
    r->deleteLater();
}

// The callback keeps only the pointer to `what`, so pass a string literal. The count is the one at
// the time of the call.
void Navigator::logAfterFrame(const char* what, size_t shown)
{
    // Said once a frame that holds the change has been shown, so a script
    // driving the window knows the page or dialog is on screen or gone
    // from it (not only on the stack).
    FrameScheduler::instance().addAfterChangeDrawnCallback(
        [what, shown](qint64) { qDebug().noquote().nospace() << "[Navigator] " << what << ", " << shown << " shown"; });
}

void Navigator::settleEntered(Route* r)
{
    // The timer and the view may both report the end of an entry; only the first report on an
    // entering route counts.
    if (r->_phase != Route::Entering || r->_prepared)
        return;
    setPhase(r, Route::Settled);
    logAfterFrame("entered", _shown.size());
}

void Navigator::setPhase(Route* r, Route::Phase p)
{
    if (r->_phase == p)
        return;
    r->_phase = p;
    emit r->phaseChanged();
    refresh();
}

// Walks from the top row down. With settled pages A and B and an entering page C on top, A is
// obscured by B, but B stays visible until C settles.
void Navigator::refresh()
{
    // A route is obscured once a settled page lies above it in the view.
    bool coveredAbove = false;
    // A prepared route is drawn under the rest, which is what builds it
    // fully (its textures and shaders too) before it is pushed.
    for (auto it = _shown.rbegin(); it != _shown.rend(); ++it) {
        Route* r = *it;
        const bool obscured = coveredAbove && !r->_prepared;
        if (r->_obscured != obscured) {
            r->_obscured = obscured;
            emit r->obscuredChanged();
        }
        // Dialogs and pages still moving leave what is under them in view.
        if (!r->isDialog() && r->_phase == Route::Settled && !r->_prepared)
            coveredAbove = true;
    }
    Route* top = current();
    // The top comes from the stack but the loop covers the rows, so prepared and leaving routes
    // end up not current.
    for (Route* r : _shown) {
        const bool cur = r == top;
        if (r->_current != cur) {
            r->_current = cur;
            emit r->currentChanged();
        }
    }
}

void Navigator::addObserver(NavigatorObserver* o)
{
    // Adding an observer twice would have it told twice of each change.
    if (std::find(_observers.begin(), _observers.end(), o) == _observers.end())
        _observers.push_back(o);
}

void Navigator::removeObserver(NavigatorObserver* o)
{
    _observers.erase(std::remove(_observers.begin(), _observers.end(), o), _observers.end());
}

Route* Navigator::pushPage(const QUrl& source, const QVariantMap& properties, const QString& kind)
{
    const MotionPolicy& m = MotionPolicy::instance();
    // Chosen once from the motion policy at push time; the route keeps it for its exit too. An
    // unknown kind gets the fade and slide.
    RouteTransition t;
    if (kind == QLatin1String("olvo"))
        t = PageTransitions::olvoRoute(m._systemRemovesAnimations(), m.calm());
    else if (kind == QLatin1String("snap"))
        t = PageTransitions::snapRoute(m.staticLevel());
    else
        t = PageTransitions::fadeSlideRoute(kind == QLatin1String("player"));
    return pushRoute(new Route(source, properties, t));
}

int Navigator::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant Navigator::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_shown.size()) || role != RouteRole)
        return {};
    // Stored as a plain QObject pointer, the type routeOfItem reads back.
    return QVariant::fromValue(static_cast<QObject*>(_shown[size_t(index.row())]));
}

QHash<int, QByteArray> Navigator::roleNames() const
{
    return {{RouteRole, "route"}};
}

Route* routeOfItem(const QQuickItem* item)
{
    // Climbs the visual parents from the item itself, so the nearest route wins. A `navRoute` that
    // holds no Route does not stop the search, and a null item gives null.
    for (const QQuickItem* it = item; it; it = it->parentItem()) {
        const QVariant v = it->property("navRoute");
        if (v.isValid())
            if (auto* r = qobject_cast<Route*>(v.value<QObject*>()))
                return r;
    }
    return nullptr;
}
