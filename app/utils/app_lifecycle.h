#pragma once

#include <QObject>

class QWindow;

// The application's lifecycle as the services see it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Turns the toolkit's application state into lifecycle changes. Services
// listen to `stateChanged`; tests call `setState` to drive them.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& instance();

    AppLifecycleState state() const { return _state; }
    // True when the app is in front (resumed or merely inactive).
    bool inFront() const { return _state == AppLifecycleState::resumed || _state == AppLifecycleState::inactive; }
    void setState(AppLifecycleState state);
    // A desktop toolkit never reports a suspended app: the main window going
    // minimised or hidden reports `hidden`, and its return `resumed`.
    void watchWindow(QWindow* window);

signals:
    void stateChanged(AppLifecycleState state);

private:
    AppLifecycle();
    AppLifecycleState _state = AppLifecycleState::resumed;
};
