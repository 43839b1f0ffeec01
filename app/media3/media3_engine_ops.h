#pragma once

// Pieces both native-engine controllers (live and on-demand) run the same
// way: what they take from around them, bounded bridge calls whose failure
// is dropped, the serial operation queue, the reading of a failed create or
// open, the engine's play state and the cover fail-safe's timer, and small
// log and failure helpers.

#include "media3/media3_bridge.h"
#include "media3/media3_events.h"
#include "media3/media3_fallback_policy.h"
#include "media3/media3_health_monitor.h"
#include "models/channel.h"
#include "utils/engine_op_trace.h"
#include "utils/player_timers.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class Clock;

// What both controllers take from around them; empty members take the
// app's own (the process bridge, the system clock and timers, the engine
// gate's wedged state, the router's availability flag).
struct Media3EngineDeps {
    MethodChannelMedia3Bridge* bridge = nullptr;
    Clock* clock = nullptr;
    PlayerTimers* timers = nullptr;
    std::function<bool()> wedged;
    std::function<void(const QString& reason)> markUnavailable;

    void fillDefaults();
};

namespace Media3Ops {

// 1 January 2026, 00:00 UTC: the base of the controllers' monotonic times.
inline constexpr qint64 kClockBaseMs = 1767225600000LL;

// The controllers' time in ms: the base plus the clock's monotonic time, so
// wall-clock changes never move it.
qint64 nowMs(const Clock& clock);

// The User-Agent every native open sends.
const QString& streamUserAgent();

// The arguments of a native open of `attempt`: the stream User-Agent and
// the headers the URL's host expects.
Media3OpenArgs openArgs(int sessionId, int openId, const Media3Attempt& attempt, bool muted);

// Scheme and host only: stream URLs carry account names and passwords.
QString urlForLog(const QString& url);

QCoro::Task<bool> asBool(QCoro::Task<void> task);

// How a bridge call under its bound ended: the error, none when it returned.
struct CallEnd {
    std::exception_ptr error;
};
QCoro::Task<CallEnd> boundedCall(PlayerTimers& timers, std::function<QCoro::Task<bool>()> call, int boundMs);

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

// What a failed create or open ("create", "open") means: the engine is not
// there (its reason), or the failure the error card shows: a time-out, or
// the native side's code (else the error's type) under "<op>-failed".
struct Fault {
    std::optional<QString> unavailable;
    Media3Failure failure;
    bool timedOut = false;
};
Fault faultOf(std::exception_ptr error, const QString& op, int step);

// The failure an attempt ends with when the recovery policy gives up: the
// error event's category, code and name, else the decision's reason.
Media3Failure givenUp(const std::optional<Media3ErrorEvent>& error, const Media3Decision& decision, int step);

// The picture's display size: the pixel aspect (1 unless positive) and the
// rotation (90 and 270 swap the sides) applied; none unless both decoded
// sides are positive.
std::optional<QSizeF> displaySize(const Media3VideoSize& size);

// An event of the session (`session`) that no newer open has made stale:
// its open id is 0 or at least `openId`.
bool ofSession(int sessionId, int eventOpenId, const std::optional<int>& session, int openId);
// The same for a live-stream event, which drops the hello, the teardown
// and the host-stopped events as well: they change nothing.
bool concerns(const Media3Event& event, const std::optional<int>& session, int openId);

// The engine's play state as a controller follows it: the last state,
// whether the engine plays, and since when it buffers with a picture up.
struct PlayWatch {
    Media3PlayState state = Media3PlayState::idle;
    bool playing = false;
    std::optional<qint64> bufferingSince;

    bool readyPlaying() const { return state == Media3PlayState::ready && playing; }
    // Takes a state event and tells the playback monitor (a buffering spell
    // that starts over the picture is a discontinuity); true while buffering.
    bool take(const Media3StateEvent& event, bool pictureUp, qint64 now, Media3HealthMonitor& monitor);
};

// The phase a state event leaves: before the first picture, opening and
// buffering follow the state; every other phase stays.
std::optional<Media3Phase> phaseAfterState(bool firstFrame, Media3Phase phase, bool buffering);

// The cover fail-safe's one-shot timer: armed once for an open while it is
// due, cancelled as soon as it is not.
class CoverTimer {
public:
    void follow(bool due, int openId, PlayerTimers& timers, int ms, std::weak_ptr<bool> alive, std::function<void()> fire);
    void cancel();

private:
    std::shared_ptr<PlayerTimer> _timer;
    int _openId = -1;
};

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

// A create for an owner that may be disposed or gone by the time it ends
// (`gone`, asked then): the session it made is released at once, and the
// outcome holds neither a session nor a fault. Otherwise it holds the new
// session, or the fault of the failed create.
struct OwnedCreate {
    std::optional<Media3Created> created;
    std::optional<Fault> fault;
};
QCoro::Task<OwnedCreate> createFor(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, EncodableMap args, int boundMs,
                                   std::function<bool()> gone);

// The controllers' last release, after a dispose: the session it took (if
// any) is disposed under the bound, then `done` runs unless the owner
// (`alive`) is gone by then.
QCoro::Task<void> releaseLast(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, std::optional<int> sessionId, int boundMs,
                              std::weak_ptr<bool> alive, std::function<void()> done);

// The same title: the same channel id and stream URL.
bool sameTitle(const Channel& a, const Channel& b);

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
