#pragma once

// The splash screen's controller: it waits for the application state's
// initialisation and a minimum display time together, then starts the
// start-up synchronisation without waiting for it, and reports `finished`
// (the root then replaces the splash with the home screen).

#include <QCoroTask>
#include <QObject>

#include <functional>

class SplashController : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumMs = 900;

    using Task = std::function<QCoro::Task<void>()>;
    using Wait = std::function<QCoro::Task<void>(int ms)>;

    explicit SplashController(QObject* parent = nullptr);

    // The application state's init (until the state hub lands: nothing to
    // wait for) and the start-up sync (until then: nothing to start).
    void setInitTask(Task init) { _init = std::move(init); }
    void setStartupSync(Task sync) { _startupSync = std::move(sync); }
    // How the minimum is waited for (a real timer unless a test swaps it).
    void setWait(Wait wait) { _wait = std::move(wait); }

    void start();
    bool isFinished() const { return _finished; }

    bool isInitDone() const { return _initDone; }

Q_SIGNALS:
    // The init is done (the minimum may still run).
    void initDone();
    void finished();

private:
    QCoro::Task<void> run();

    Task _init;
    Task _startupSync;
    Wait _wait;
    bool _started = false;
    bool _finished = false;
    bool _initDone = false;
};
