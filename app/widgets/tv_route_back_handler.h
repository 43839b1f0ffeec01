#pragma once

// Wraps a screen so Back and Escape leave it the same way everywhere: while
// it is in a window it sees every key event of the app, and acts only when
// its route is the top route and the user is not typing.

#include "navigation/key_router.h"
#include "navigation/navigator.h"

#include <QPointer>
#include <QQuickItem>

class TvRouteBackHandler : public QQuickItem, public KeyHandler {
    Q_OBJECT
    QML_ELEMENT
    // The route of the screen; when unset, the nearest ancestor's "navRoute".
    Q_PROPERTY(Route* route READ route WRITE setRoute NOTIFY routeChanged FINAL)
public:
    explicit TvRouteBackHandler(QQuickItem* parent = nullptr);
    ~TvRouteBackHandler() override;

    Route* route() const;
    void setRoute(Route* r);

    bool handleKey(const TvKeyEvent& e) override;

signals:
    void routeChanged();

protected:
    void componentComplete() override;

private:
    QPointer<Route> _route;
};
