#pragma once

// Gives back the memory of screens that were left. Once the route stack is
// down to its first route again (the home after browsing, or after the
// splash), and the window has drawn twice without the screens that left
// (their items are gone and the scene graph has let go of their nodes and
// textures), it collects the script engine's garbage, drops the compiled
// components nothing uses and the decoded images no view holds, and returns
// the heap's free pages to the system.

#include <QObject>
#include <QPointer>

class Navigator;
class QQmlEngine;
class QQuickWindow;

class LeftScreenTrim final : public QObject {
    Q_OBJECT
public:
    LeftScreenTrim(Navigator* navigator, QQuickWindow* window, QQmlEngine* engine, QObject* parent = nullptr);

    // How many times it has trimmed (tests).
    int trims() const { return _trims; }

Q_SIGNALS:
    void trimmed();

private:
    void routesRemoved();
    void frameSwapped();
    void trim();

    QPointer<Navigator> _navigator;
    QPointer<QQuickWindow> _window;
    QPointer<QQmlEngine> _engine;
    int _framesToWait = 0;
    int _trims = 0;
};
