#pragma once

// The app's route stack. Screens push routes and may await the result the
// route is popped with; back requests go through `maybePop`, which asks the
// top route whether it may leave. The QML shell (NavigatorStack.qml) shows
// the stack and plays each route's transition; the durations are the
// route's own, so a leaving route stays in the model until its exit ends.

#include "utils/page_transitions.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <vector>

class Navigator;

enum class RoutePopDisposition { pop, doNotPop, bubble };

class Route : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routes are made by the navigator")
    Q_PROPERTY(QUrl source READ source CONSTANT FINAL)
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT FINAL)
    Q_PROPERTY(bool isDialog READ isDialog CONSTANT FINAL)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT FINAL)
    Q_PROPERTY(int transitionStyle READ transitionStyle CONSTANT FINAL)
    Q_PROPERTY(int pushDuration READ pushDuration CONSTANT FINAL)
    Q_PROPERTY(int popDuration READ popDuration CONSTANT FINAL)
    Q_PROPERTY(bool forceLeftToRight READ forceLeftToRight CONSTANT FINAL)
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged FINAL)
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY currentChanged FINAL)
    Q_PROPERTY(bool obscured READ obscured NOTIFY obscuredChanged FINAL)
    // Built ahead under the routes shown (see Navigator::prepare), not yet
    // pushed.
    Q_PROPERTY(bool prepared READ prepared NOTIFY preparedChanged FINAL)
public:
    enum Phase { Entering, Settled, Leaving };
    Q_ENUM(Phase)

    Route(QUrl source, QVariantMap properties, RouteTransition transition, QObject* parent = nullptr);

    QUrl source() const { return _source; }
    QVariantMap properties() const { return _properties; }
    virtual bool isDialog() const { return false; }
    virtual QColor barrierColor() const { return Qt::transparent; }
    const RouteTransition& transition() const { return _transition; }
    int transitionStyle() const { return int(_transition.style); }
    int pushDuration() const { return _transition.pushMs; }
    int popDuration() const { return _transition.popMs; }
    bool forceLeftToRight() const { return _transition.forceLeftToRight; }
    int phase() const { return _phase; }
    bool isCurrent() const { return _current; }
    bool isActive() const { return _navigator && _phase != Leaving; }
    bool obscured() const { return _obscured; }
    bool prepared() const { return _prepared; }
    Navigator* navigator() const { return _navigator; }
    bool isFirst() const;

    // The screen's own will-pop check: false keeps the route.
    void setWillPop(std::function<bool()> willPop) { _willPop = std::move(willPop); }
    virtual RoutePopDisposition popDisposition() const;

    // Pops this route when it is on top (the dialog's own close buttons).
    Q_INVOKABLE void close(const QVariant& result = {});

    // The view that draws the route's entry says when it starts and when it
    // has been drawn to its end: such a route settles then (covering the
    // routes under it), not when its nominal time has passed, which a busy
    // machine's late frames leave behind. A route no view draws settles
    // with its time.
    Q_INVOKABLE void entryStarted() { _entryInView = true; }
    Q_INVOKABLE void entryEnded();

    // Awaits the result the route is popped with.
    struct ResultAwaiter {
        Route* route;
        bool await_ready() const noexcept { return route->_done; }
        void await_suspend(std::coroutine_handle<> h) { route->_waiters.push_back(h); }
        QVariant await_resume() const { return route->_result; }
    };
    ResultAwaiter result() { return ResultAwaiter{this}; }
    bool isDone() const { return _done; }

signals:
    void phaseChanged();
    void currentChanged();
    void obscuredChanged();
    void preparedChanged();
    void completed(const QVariant& result);

private:
    friend class Navigator;
    void complete(const QVariant& result);
    bool _done = false;
    QVariant _result;
    std::vector<std::coroutine_handle<>> _waiters;
    QUrl _source;
    QVariantMap _properties;
    RouteTransition _transition;
    std::function<bool()> _willPop;
    QPointer<Navigator> _navigator;
    Phase _phase = Entering;
    bool _current = false;
    bool _obscured = false;
    bool _prepared = false;
    bool _entryInView = false;
};

// Sees pushes and pops of one navigator.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route* route, Route* previous) {}
    virtual void didPop(Route* route, Route* previous) {}
};

class Navigator : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use the root navigator")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged FINAL)
    Q_PROPERTY(Route* current READ current NOTIFY depthChanged FINAL)
public:
    enum Roles { RouteRole = Qt::UserRole + 1 };

    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    // The app's root navigator: the one the root object installed, else a
    // process-wide default.
    static Navigator& root();
    static void setRoot(Navigator* navigator);

    // Replaces the top route with `route` (the old one completes with `result`).
    Route* pushReplacement(Route* route, const QVariant& result = {});

    // Builds `route`'s page ahead (the navigator takes it): the view shows
    // it under every other route, drawn but covered, without focus or
    // input; it is not on the stack, and observers hear of it only when
    // `pushRoute` or `pushReplacement` pushes it, which then shows the page
    // already built, with the route's own entry transition.
    void prepare(Route* route);

    // Pushes `route` (the navigator takes it) and completes with the result
    // it is popped with (an empty variant when popped without one).
    QCoro::Task<QVariant> push(Route* route);
    // The same without awaiting.
    Route* pushRoute(Route* route);

    // Pops the top route when its disposition allows it. True when the
    // request was taken care of (popped, or refused by the route); false
    // when there was nothing to pop.
    bool maybePop(const QVariant& result = {});
    bool canPop() const;
    void pop(const QVariant& result = {});
    // Pops `route` when it is the top one.
    bool popRoute(Route* route, const QVariant& result = {});
    // Pops every route above the first one, top first (each completes
    // without a result).
    void popToFirst();

    int depth() const { return int(_stack.size()); }
    Route* current() const { return _stack.empty() ? nullptr : _stack.back(); }
    Route* at(int i) const { return _stack.at(size_t(i)); }

    void addObserver(NavigatorObserver* o);
    void removeObserver(NavigatorObserver* o);

    // QML entry points.
    Q_INVOKABLE Route* pushPage(const QUrl& source, const QVariantMap& properties = {}, const QString& kind = QStringLiteral("fadeSlide"));
    Q_INVOKABLE bool back() { return maybePop(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void depthChanged();

private:
    friend class Route;
    void setPhase(Route* r, Route::Phase p);
    // An entering route has fully entered: it settles, and says so once drawn.
    void settleEntered(Route* r);
    void refresh();
    // "[Navigator] <what>, <shown> shown" after the next frame.
    static void logAfterFrame(const char* what, size_t shown);
    // A route just left the stack: it turns Leaving, views and observers
    // learn of it (`next` is the route now on top).
    void markLeft(Route* route, Route* next);
    void removeShown(Route* r);

    std::vector<Route*> _stack;  // routes that count (not leaving)
    std::vector<Route*> _shown;  // what the view shows, leaving routes included
    std::vector<NavigatorObserver*> _observers;
};
