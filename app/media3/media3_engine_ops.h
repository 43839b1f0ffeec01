#pragma once

// Pieces both native-engine controllers (live and on-demand) run the same
// way: bounded bridge calls whose failure is dropped, the serial operation
// queue, and small log and failure helpers.

#include "media3/media3_bridge.h"
#include "media3/media3_events.h"
#include "media3/media3_fallback_policy.h"
#include "utils/engine_op_trace.h"
#include "utils/player_timers.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace Media3Ops {

// Scheme and host only: stream URLs carry account names and passwords.
QString urlForLog(const QString& url);

QCoro::Task<bool> asBool(QCoro::Task<void> task);

template <typename T>
QCoro::Task<void> swallow(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

// Releases a session nobody keeps (a late create reply, a create that
// finished after dispose) without waiting for it.
void releaseDetached(MethodChannelMedia3Bridge* bridge, int sessionId);

Media3Failure failureOf(Media3ErrorCategory category, const QString& codeName, const QString& reason, int step);

// One bridge call under a bound; a failure or a timeout is dropped.
template <typename T>
QCoro::Task<void> quietBounded(PlayerTimers& timers, std::function<QCoro::Task<T>()> call, int boundMs)
{
    auto task = EngineOpTrace::runOn<T>(timers, std::move(call), boundMs);
    auto guarded = swallow(std::move(task));
    co_await guarded;
}

QCoro::Task<void> quietStop(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, int sessionId, int boundMs);
QCoro::Task<void> quietDispose(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, int sessionId, int boundMs);

// The session a dispose took, released under the bound (nothing to release
// without one); true when the owner (`alive`) is still there afterwards.
QCoro::Task<bool> disposeWhileAlive(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, std::optional<int> sessionId,
                                    int boundMs, std::weak_ptr<bool> alive);

QCoro::Task<void> quietVolume(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, int sessionId, bool muted,
                              int boundMs);

// Cancels each of the timers that has been started.
void cancelEach(std::initializer_list<const std::shared_ptr<PlayerTimer>*> timers);

// Starts a timer whose `fire` runs only while its owner lives (`alive`).
std::shared_ptr<PlayerTimer> startWhileAlive(PlayerTimers& timers, int ms, bool periodic, std::weak_ptr<bool> alive,
                                             std::function<void()> fire);

// What a bounded create gave: the session, or the error that ended it.
struct CreateOutcome {
    std::optional<Media3Created> created;
    std::exception_ptr error;
};

// Creates a session under the bound; a reply that comes after the bound is
// released at once.
QCoro::Task<CreateOutcome> boundedCreate(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, EncodableMap args,
                                         int boundMs);

// A second dispose completes with the first: waits until `done` turns true,
// woken by the owner's `closed` signal; returns at once once the owner is
// gone (`alive` expired).
template <typename Owner>
QCoro::Task<void> awaitDisposed(Owner* owner, void (Owner::*closed)(), std::weak_ptr<bool> alive, const bool& done)
{
    while (!alive.expired() && !done) {
        OneShotWait wait;
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(owner, closed, owner, [wait] { wait.finish(true); });
        co_await wait;
        QObject::disconnect(*conn);
    }
}

// Starts `dispose` now and hands `registerStep` the engine gate's step for
// it: a wait for the dispose of at most `boundMs`, so a dispose that hangs no
// longer holds the gate. A failing dispose counts as done. `dispose` is kept
// (with whatever it captures) until it has finished.
void disposeUnderGate(std::function<QCoro::Task<void>()> dispose, PlayerTimers* timers, int boundMs,
                      const std::function<void(std::function<QCoro::Task<void>()>)>& registerStep);

// Runs operations one after another in the order they were queued; a
// failing operation is swallowed and the queue goes on.
class SerialQueue {
public:
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> op);

private:
    struct Tail;
    std::shared_ptr<Tail> _tail;
};

} // namespace Media3Ops
