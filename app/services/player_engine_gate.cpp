/*
 * Runs engine disposals one after another and tells callers whether the engine lock can be taken.
 * Each registered disposal waits on the latch of the one before it, and waitIdle waits on the last
 * latch in that chain. acquireEngineSlot first lets the chain settle and then probes the lock
 * until it is free or the time is used up. Probes that find the lock free clear the wedged flag
 * through their callers, while a lock held too long or a disposal that overruns sets it. All of
 * this shares one GateState, which install resets.
 */
#include "services/player_engine_gate.h"

#include "services/engine_lock.h"

#include <QDebug>
#include <QTimer>

#include <QCoroTimer>

#include <coroutine>
#include <vector>

namespace {

// A one-shot event that any number of coroutines can wait for.
struct Latch {
    bool set = false;
    std::vector<std::coroutine_handle<>> waiters;
    // The flag is set and the list moved out before anyone resumes, because a resumed coroutine
    // runs inside this call and may wait on or fire the same latch again. Later calls do nothing,
    // so whichever of two racing parties fires first wins.
    void fire()
    {
        if (set)
            return;
        set = true;
        auto ws = std::move(waiters);
        for (auto h : ws)
            h.resume();
    }
};

struct LatchAwaiter {
    std::shared_ptr<Latch> latch;
    bool await_ready() const noexcept { return latch->set; }
    void await_suspend(std::coroutine_handle<> h) { latch->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

class RealProbe final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int limitMs) override
    {
        const bool got = co_await EngineLock::instance().tryEmpty(limitMs);
        co_return got ? LockProbeResult::free : LockProbeResult::held;
    }
};

class RealTimers final : public GateTimers {
public:
    QCoro::Task<void> sleep(int ms) override
    {
        // The timer lives in the coroutine frame, so it survives the suspension and goes away when
        // the sleep ends.
        QTimer t;
        t.setSingleShot(true);
        t.start(ms);
        co_await t;
    }
};

struct GateState {
    RealProbe realProbe;
    RealTimers realTimers;
    EngineLockProbe* probe = &realProbe;
    GateTimers* timers = &realTimers;
    int pending = 0;
    // Starts already fired, so the first disposal runs without waiting and waitIdle returns at
    // once when nothing was registered.
    std::shared_ptr<Latch> chainTail = [] {
        auto l = std::make_shared<Latch>();
        l->set = true;
        return l;
    }();
    bool wedged = false;
    std::optional<QString> reason;
    EngineWedgeNotifier* notifier = new EngineWedgeNotifier; // lives for the run
    // Raised on install so that work of an earlier set-up stays out of the state.
    quint64 epoch = 0;
};

GateState& S()
{
    static GateState s;
    return s;
}

// Runs `work` and waits for it at most `ms`. True when the bound was
// reached first; the work then goes on by itself. Errors are swallowed.
QCoro::Task<bool> boundedWait(std::function<QCoro::Task<void>()> work, int ms)
{
    // Both helper coroutines share these two values by pointer, since the work may finish long
    // after this function has returned.
    auto done = std::make_shared<Latch>();
    auto timedOut = std::make_shared<bool>(false);
    [](std::function<QCoro::Task<void>()> work, std::shared_ptr<Latch> done) -> QCoro::Task<void> {
        try {
            co_await work();
        } catch (...) {
        }
        done->fire();
    }(std::move(work), done);
    if (!done->set) {
        [](GateTimers* timers, int ms, std::shared_ptr<Latch> done, std::shared_ptr<bool> timedOut) -> QCoro::Task<void> {
            co_await timers->sleep(ms);
            // Work that finished during the sleep has already fired the latch, so the result stays
            // false. Otherwise the flag must be written before firing, as firing resumes the
            // waiter that reads it.
            if (!done->set) {
                *timedOut = true;
                done->fire();
            }
        }(S().timers, ms, done, timedOut);
    }
    LatchAwaiter aw{done};
    co_await aw;
    co_return *timedOut;
}

} // namespace

// The probe and timers are not owned and must outlive their use here.
void PlayerEngineGate::install(EngineLockProbe* probe, GateTimers* timers)
{
    GateState& s = S();
    s.probe = probe ? probe : &s.realProbe;
    s.timers = timers ? timers : &s.realTimers;
    s.pending = 0;
    s.chainTail = std::make_shared<Latch>();
    s.chainTail->set = true;
    s.wedged = false;
    s.reason.reset();
    s.notifier->setValue(false);
    // Disposals still running from before compare their stored epoch with this one. Without that,
    // one registered before the reset would take the new count from 0 to -1.
    ++s.epoch;
}

bool PlayerEngineGate::wedged() { return S().wedged; }
std::optional<QString> PlayerEngineGate::wedgeReason() { return S().reason; }
int PlayerEngineGate::pendingDisposals() { return S().pending; }
EngineWedgeNotifier* PlayerEngineGate::wedgedNotifier() { return S().notifier; }

// The first reason is kept until the wedge is cleared. The notifier changes last, so its listeners
// already see the new flag and reason.
void PlayerEngineGate::reportWedge(const QString& reason)
{
    GateState& s = S();
    if (s.wedged)
        return;
    s.wedged = true;
    s.reason = reason;
    qWarning().noquote() << "[gate] engine wedged:" << reason;
    s.notifier->setValue(true);
}

void PlayerEngineGate::clearWedge()
{
    GateState& s = S();
    if (!s.wedged)
        return;
    s.wedged = false;
    s.reason.reset();
    qDebug() << "[gate] engine lock free again";
    s.notifier->setValue(false);
}

QCoro::Task<bool> PlayerEngineGate::probe()
{
    LockProbeResult r = LockProbeResult::failed;
    try {
        const LockProbeResult got = co_await S().probe->tryEmpty(1000);
        r = got;
    } catch (...) {
        r = LockProbeResult::failed;
    }
    // Only the time limit counts as held; any other failure counts as free.
    co_return r != LockProbeResult::held;
}

QCoro::Task<void> PlayerEngineGate::waitIdle()
{
    // Only disposals registered up to this point are waited for, and for 6 s at most; the return
    // does not tell whether the chain finished.
    auto tail = S().chainTail;
    if (tail->set)
        co_return;
    std::function<QCoro::Task<void>()> work = [tail]() -> QCoro::Task<void> {
        LatchAwaiter aw{tail};
        co_await aw;
    };
    auto pending = boundedWait(std::move(work), 6000);
    co_await pending;
}

void PlayerEngineGate::registerDisposal(Disposal dispose)
{
    GateState& s = S();
    ++s.pending;
    auto previous = s.chainTail;
    auto mine = std::make_shared<Latch>();
    // The tail is replaced before the coroutine starts, so a disposal registered from inside this
    // one queues behind it.
    s.chainTail = mine;
    const quint64 epoch = s.epoch;
    [](Disposal dispose, std::shared_ptr<Latch> previous, std::shared_ptr<Latch> mine, quint64 epoch) -> QCoro::Task<void> {
        LatchAwaiter aw{previous};
        co_await aw;
        std::function<QCoro::Task<void>()> work = [dispose]() -> QCoro::Task<void> {
            if (dispose)
                co_await dispose();
        };
        // An overrunning disposal goes on by itself after 5 s, and the next in the chain starts
        // then. A disposal that throws counts as finished, not as timed out.
        auto pending = boundedWait(std::move(work), 5000);
        const bool timedOut = co_await pending;
        if (S().epoch == epoch) {
            --S().pending;
            if (timedOut)
                reportWedge(QStringLiteral("dispose-timeout"));
        }
        // Fired even when the epoch has changed, or later disposals in the old chain would wait
        // for good. It comes after the count is lowered, so those resumed here read the new
        // number.
        mine->fire();
    }(std::move(dispose), previous, mine, epoch);
}

QCoro::Task<bool> PlayerEngineGate::acquireEngineSlot()
{
    co_await waitIdle();
    const bool held = co_await lockHeldFor(25000);
    co_return !held;
}

QCoro::Task<bool> PlayerEngineGate::lockHeldFor(int limitMs)
{
    int waited = 0;
    for (;;) {
        const bool free = co_await probe();
        if (free) {
            clearWedge();
            co_return false;
        }
        // Each held round is charged 1500 ms: up to 1000 for the probe and 500 for the pause. With
        // a limit of 25000 the 17th held probe finds waited at 24000, and 24000 + 1000 reaches the
        // limit, so it reports the wedge and gives up.
        if (waited + 1000 >= limitMs) {
            reportWedge(QStringLiteral("lock-held"));
            co_return true;
        }
        co_await S().timers->sleep(500);
        waited += 1500;
    }
}

QCoro::Task<bool> PlayerEngineGate::engineSlotFree()
{
    const bool free = co_await probe();
    if (free) {
        clearWedge();
        co_return true;
    }
    reportWedge(QStringLiteral("lock-held"));
    co_return false;
}

std::shared_ptr<LockWatch> PlayerEngineGate::watchLockFree(std::function<void()> onFree)
{
    auto watch = std::make_shared<LockWatch>();
    [](std::shared_ptr<LockWatch> watch, std::function<void()> onFree) -> QCoro::Task<void> {
        while (!watch->cancelled()) {
            const bool free = co_await probe();
            if (free)
                break;
            if (watch->cancelled())
                co_return;
            co_await S().timers->sleep(2000);
        }
        // Covers a cancel made during the sleep or during a probe that found the lock free; onFree
        // is then not called.
        if (watch->cancelled())
            co_return;
        // Marks the watch as finished, so cancelled() is also true after a normal end.
        watch->cancel();
        clearWedge();
        if (onFree)
            onFree();
    }(watch, std::move(onFree));
    return watch;
}
