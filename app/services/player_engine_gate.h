#pragma once

// The gate around the engine lock: engine instances are handed out only
// when the lock is free, disposals of old instances run one after another
// within bounds, and a lock that stays held (a wedged engine) is detected,
// reported once and cleared when a probe finds the lock free again. The gate
// never does engine work under the lock: a probe takes it with a 1 s limit
// and gives it back at once.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// What one bounded, empty take of the engine lock found.
enum class LockProbeResult { free, held, failed };

// The lock as the gate sees it (the engine lock in the app, a script in tests).
class EngineLockProbe {
public:
    virtual ~EngineLockProbe() = default;
    virtual QCoro::Task<LockProbeResult> tryEmpty(int limitMs) = 0;
};

// Pauses, so that tests can run the gate on virtual time.
class GateTimers {
public:
    virtual ~GateTimers() = default;
    virtual QCoro::Task<void> sleep(int ms) = 0;
};

// Mirrors the wedged flag for screens that rebuild on it.
class EngineWedgeNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged FINAL)
public:
    bool value() const { return _value; }
    void setValue(bool v)
    {
        if (v == _value)
            return;
        _value = v;
        emit valueChanged(v);
    }
signals:
    void valueChanged(bool value);

private:
    bool _value = false;
};

class LockWatch {
public:
    bool cancelled() const { return _cancelled; }
    bool cancel()
    {
        _cancelled = true;
        return true;
    }

private:
    bool _cancelled = false;
};

class PlayerEngineGate {
public:
    using Disposal = std::function<QCoro::Task<void>()>;

    static QCoro::Task<void> waitIdle();
    static void registerDisposal(Disposal dispose);
    static QCoro::Task<bool> acquireEngineSlot();
    static QCoro::Task<bool> lockHeldFor(int limitMs);
    static QCoro::Task<bool> engineSlotFree();
    static std::shared_ptr<LockWatch> watchLockFree(std::function<void()> onFree);
    static void reportWedge(const QString& reason);

    static bool wedged();
    static std::optional<QString> wedgeReason();
    static int pendingDisposals();
    static EngineWedgeNotifier* wedgedNotifier();

    // Replaces the lock and the timers (tests); nullptr restores the
    // engine lock and real timers. Also resets the gate's state.
    static void install(EngineLockProbe* probe, GateTimers* timers);

private:
    static QCoro::Task<bool> probe();
    static void clearWedge();
};
