/*
 * Runs bridge calls for the player controllers so that a slow or failing native engine ends as a
 * value or is dropped, not as an exception. Bounded calls go through EngineOpTrace::runOn;
 * boundedCall() and boundedCreate() hand the error back, the quiet helpers discard it. A create
 * passes from createFor() through boundedCreate() and, on failure, to faultOf(). PlayWatch,
 * CoverTimer and SerialQueue hold what a controller keeps between calls. Weak alive flags guard
 * callbacks whose owner can go while a timer or coroutine is pending.
 */
#include "media3/media3_engine_ops.h"

#include "services/live_engine_router.h"
#include "services/player_engine_gate.h"
#include "services/stream_host_prewarm.h"
#include "utils/clock.h"
#include "utils/player_diag.h"

#include <QUrl>

// Only empty members are filled, so a caller can supply some and leave the rest. The default
// wedged() asks the gate at each call instead of keeping the state found here.
void Media3EngineDeps::fillDefaults()
{
    if (!bridge)
        bridge = &MethodChannelMedia3Bridge::instance();
    if (!clock)
        clock = &Clock::instance();
    if (!timers)
        timers = &PlayerTimers::real();
    if (!wedged)
        wedged = [] { return PlayerEngineGate::wedged(); };
    if (!markUnavailable)
        markUnavailable = [](const QString& reason) { LiveEngineRouter::markMedia3Unavailable(reason); };
}

namespace Media3Ops {

qint64 nowMs(const Clock& clock)
{
    // A monotonic reading of 5000 gives 1767225605000. The sum is not the real date; use it only
    // to compare times from this function.
    return kClockBaseMs + clock.monotonicMs();
}

const QString& streamUserAgent()
{
    static const QString agent =
        QStringLiteral("Mozilla/5.0 (Linux; Android 11) AppleWebKit/537.36 Chrome/120.0.0.0 Safari/537.36");
    return agent;
}

Media3OpenArgs openArgs(int sessionId, int openId, const Media3Attempt& attempt, bool muted)
{
    Media3OpenArgs args;
    args.sessionId = sessionId;
    args.openId = openId;
    args.url = attempt.url;
    args.userAgent = streamUserAgent();
    args.headers = LiveHttpIdentity::headersFor(attempt.url);
    args.mediaType = attempt.mediaType;
    args.muted = muted;
    return args;
}

QString urlForLog(const QString& url)
{
    const QUrl u(url);
    // A URL without a host, such as a local file's, gives "-". Otherwise port, user name, path and
    // query stay out of the result.
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("-");
    return u.scheme() + QStringLiteral("://") + u.host();
}

QCoro::Task<bool> asBool(QCoro::Task<void> task)
{
    // The result is never false: a failure leaves as the exception. The bool only lets a void call
    // fit runOn<bool>.
    co_await task;
    co_return true;
}

QCoro::Task<CallEnd> boundedCall(PlayerTimers& timers, std::function<QCoro::Task<bool>()> call, int boundMs)
{
    CallEnd end;
    try {
        auto task = EngineOpTrace::runOn<bool>(timers, std::move(call), boundMs);
        co_await task;
    } catch (...) {
        // A timeout lands here too, so callers must look at `error` to learn that the call failed.
        end.error = std::current_exception();
    }
    co_return end;
}

void releaseDetached(MethodChannelMedia3Bridge* bridge, int sessionId)
{
    // The coroutine starts at once and runs on after its task object is dropped. No bound applies
    // to it.
    swallow(bridge->dispose(sessionId));
}

Media3Failure failureOf(Media3ErrorCategory category, const QString& codeName, const QString& reason, int step)
{
    return Media3Failure{
        .category = category, .code = 0, .codeName = codeName, .httpStatus = std::nullopt, .reason = reason, .step = step};
}

namespace {

// The code of a failed create or open: the native side's code, else the
// error's type.
QString errorToken(std::exception_ptr error)
{
    // The specific types come before std::exception, which would otherwise take the bridge's
    // errors too and lose their codes.
    try {
        std::rethrow_exception(error);
    } catch (const Media3VodException& e) {
        return media3Token(e.code(), 24);
    } catch (const Media3PlatformError& e) {
        return media3Token(e.code(), 24);
    } catch (const EngineOpTimeout&) {
        return PlayerDiag::token(QStringLiteral("EngineOpTimeout"), 24);
    } catch (const std::exception&) {
        return PlayerDiag::token(QStringLiteral("Exception"), 24);
    } catch (...) {
        return PlayerDiag::token(QStringLiteral("Unknown"), 24);
    }
}

} // namespace

Fault faultOf(std::exception_ptr error, const QString& op, int step)
{
    Fault fault;
    try {
        // `error` must not be null: rethrowing an empty exception_ptr is undefined.
        std::rethrow_exception(error);
    } catch (const Media3Unavailable& e) {
        fault.unavailable = e.reason();
        return fault;
    } catch (const EngineOpTimeout&) {
        const QString name = op + QStringLiteral("-timeout");
        fault.timedOut = true;
        fault.failure = failureOf(Media3ErrorCategory::timeout, name, name, step);
        return fault;
    } catch (...) {
    }
    const QString reason = op + QStringLiteral("-failed");
    const QString code = errorToken(error);
    // An empty code gives way to the reason, so a failed open without a code carries "open-failed"
    // in both fields.
    fault.failure = failureOf(Media3ErrorCategory::unknown, code.isEmpty() ? reason : code, reason, step);
    return fault;
}

Media3Failure givenUp(const std::optional<Media3ErrorEvent>& error, const Media3Decision& decision, int step)
{
    Media3Failure f;
    f.category = error ? error->category : Media3ErrorCategory::unknown;
    f.code = error ? error->code : 0;
    f.codeName = PlayerDiag::token(error ? error->codeName : decision.reason, 48);
    f.httpStatus = error ? error->httpStatus : std::nullopt;
    f.reason = decision.reason;
    f.step = step;
    return f;
}

std::optional<QSizeF> displaySize(const Media3VideoSize& v)
{
    if (v.width <= 0 || v.height <= 0)
        return std::nullopt;
    // The pixel aspect scales the decoded width before any swap: 1440x1080 with an aspect of 4/3
    // gives 1920x1080, and 1080x1920 at rotation 90. Adding 360 handles negative angles: -90
    // becomes 270.
    const double ratio = v.par > 0 ? v.par : 1.0;
    const int rotation = ((v.rotation % 360) + 360) % 360;
    return rotation == 90 || rotation == 270 ? QSizeF(v.height, v.width * ratio) : QSizeF(v.width * ratio, v.height);
}

bool ofSession(int sessionId, int eventOpenId, const std::optional<int>& session, int openId)
{
    // With openId 7, an event of open 6 is stale, while 0, 7 and 8 pass. Without a session nothing
    // passes.
    return session && sessionId == *session && (eventOpenId == 0 || eventOpenId >= openId);
}

bool concerns(const Media3Event& e, const std::optional<int>& session, int openId)
{
    if (e.is<Media3Hello>() || e.is<Media3Teardown>() || e.is<Media3HostStopped>())
        return false;
    return ofSession(e.sessionId, e.openId, session, openId);
}

bool PlayWatch::take(const Media3StateEvent& e, bool pictureUp, qint64 now, Media3HealthMonitor& monitor)
{
    const Media3PlayState before = state;
    state = e.state;
    playing = e.isPlaying;
    const bool buffering = state == Media3PlayState::buffering;
    // `state` and `playing` must be updated before this call, as readyPlaying() reads them.
    monitor.onState(buffering, now, readyPlaying());
    if (buffering) {
        if (before != Media3PlayState::buffering && pictureUp)
            monitor.onDiscontinuity();
        // Keeps the first time of the spell: buffering reported at 1000 and again at 1400 leaves
        // 1000. A spell that began before the picture counts from the first event with the picture
        // up.
        if (pictureUp && !bufferingSince)
            bufferingSince = now;
    } else {
        bufferingSince.reset();
    }
    return buffering;
}

std::optional<Media3Phase> phaseAfterState(bool firstFrame, Media3Phase phase, bool buffering)
{
    // No value means the caller keeps its phase.
    if (firstFrame || (phase != Media3Phase::opening && phase != Media3Phase::buffering))
        return std::nullopt;
    return buffering ? Media3Phase::buffering : Media3Phase::opening;
}

void CoverTimer::follow(bool due, int openId, PlayerTimers& timers, int ms, std::weak_ptr<bool> alive,
                        std::function<void()> fire)
{
    if (!due) {
        cancel();
        return;
    }
    // A running timer of the same open is left alone, so repeated calls do not push its deadline
    // back.
    if (_timer && _timer->active() && _openId == openId)
        return;
    _openId = openId;
    _timer = startWhileAlive(timers, ms, false, std::move(alive), std::move(fire));
}

void CoverTimer::cancel()
{
    if (_timer)
        _timer->cancel();
}

QCoro::Task<void> quietStop(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, int sessionId, int boundMs)
{
    auto task = quietBounded<bool>(timers, [bridge, sessionId]() { return asBool(bridge->stop(sessionId)); }, boundMs);
    co_await task;
}

QCoro::Task<void> quietDispose(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, int sessionId, int boundMs)
{
    auto task = quietBounded<Media3TeardownInfo>(timers, [bridge, sessionId]() { return bridge->dispose(sessionId); }, boundMs);
    co_await task;
}

QCoro::Task<void> quietVolume(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, int sessionId, bool muted,
                              int boundMs)
{
    const double volume = muted ? 0.0 : 1.0;
    auto task = quietBounded<bool>(
        timers, [bridge, sessionId, volume]() { return asBool(bridge->setVolume(sessionId, volume)); }, boundMs);
    co_await task;
}

void cancelEach(std::initializer_list<const std::shared_ptr<PlayerTimer>*> timers)
{
    for (const auto* t : timers) {
        if (*t)
            (*t)->cancel();
    }
}

std::shared_ptr<PlayerTimer> startWhileAlive(PlayerTimers& timers, int ms, bool periodic, std::weak_ptr<bool> alive,
                                             std::function<void()> fire)
{
    // The flag is checked at each firing, not at the start. A periodic timer is not stopped by its
    // owner's end; its firings then do nothing.
    return timers.start(ms, periodic, [alive = std::move(alive), fire = std::move(fire)] {
        if (alive.lock())
            fire();
    });
}

QCoro::Task<CreateOutcome> boundedCreate(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, EncodableMap args,
                                         int boundMs)
{
    CreateOutcome out;
    try {
        // The bound covers the bridge's wait for the hello, up to 2000 ms, as well as the call
        // itself. The last argument takes a late reply; without it nobody would learn the
        // session's id to release it.
        auto task = EngineOpTrace::runOn<Media3Created>(
            timers, [bridge, args]() { return bridge->create(args); }, boundMs,
            [bridge](Media3Created late) { releaseDetached(bridge, late.sessionId); });
        out.created = co_await task;
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

QCoro::Task<OwnedCreate> createFor(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, EncodableMap args, int boundMs,
                                   std::function<bool()> gone)
{
    auto task = boundedCreate(bridge, timers, std::move(args), boundMs);
    const CreateOutcome outcome = co_await task;
    OwnedCreate out;
    // Asked after the wait, because the owner can go during it; `gone` must therefore be callable
    // without a living owner.
    if (gone()) {
        if (outcome.created)
            releaseDetached(bridge, outcome.created->sessionId);
        co_return out;
    }
    out.created = outcome.created;
    if (!outcome.created)
        out.fault = faultOf(outcome.error, QStringLiteral("create"), 0);
    co_return out;
}

QCoro::Task<void> releaseLast(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, std::optional<int> sessionId, int boundMs,
                              std::weak_ptr<bool> alive, std::function<void()> done)
{
    // The session is disposed even when the owner is gone; only `done` depends on `alive`. A
    // failed or late dispose still leads to `done`, as quietDispose() drops the error.
    if (sessionId) {
        auto task = quietDispose(bridge, timers, *sessionId, boundMs);
        co_await task;
    }
    if (!alive.expired())
        done();
}

bool sameTitle(const Channel& a, const Channel& b)
{
    return a.id == b.id && a.streamUrl == b.streamUrl;
}

struct SerialQueue::Tail {
    OneShotWait done;
};

QCoro::Task<void> SerialQueue::run(std::function<QCoro::Task<void>()> op)
{
    // The new tail is in place before anything suspends, so later calls queue behind this one:
    // with A running, B waits for A and C for B. An operation must not await run() on its own
    // queue, or it waits for itself.
    auto prev = _tail;
    auto mine = std::make_shared<Tail>();
    _tail = mine;
    if (prev && !prev->done.finished())
        co_await prev->done;
    try {
        auto task = op();
        co_await task;
    } catch (...) {
        // A failing operation is swallowed; the queue goes on.
    }
    // Reached after a failure too; otherwise the operations queued behind would wait forever.
    mine->done.finish(true);
}

namespace {

QCoro::Task<void> runAndSignal(std::function<QCoro::Task<void>()> dispose, OneShotWait done)
{
    try {
        auto task = dispose();
        co_await task;
    } catch (...) {
    }
    done.finish(true);
}

QCoro::Task<bool> awaitDone(OneShotWait done)
{
    const bool result = co_await done;
    co_return result;
}

QCoro::Task<void> boundedWait(PlayerTimers* timers, OneShotWait done, int boundMs)
{
    std::function<QCoro::Task<bool>()> op = [done]() { return awaitDone(done); };
    auto bounded = EngineOpTrace::runOn<bool>(*timers, std::move(op), boundMs);
    try {
        // A timeout ends only this wait; the dispose itself runs on.
        co_await bounded;
    } catch (...) {
    }
}

} // namespace

void disposeUnderGate(std::function<QCoro::Task<void>()> dispose, PlayerTimers* timers, int boundMs,
                      const std::function<void(std::function<QCoro::Task<void>()>)>& registerStep)
{
    OneShotWait done;
    // The dispose starts before its step is registered, but the bound counts from the moment the
    // step runs. `timers` must still be valid then.
    runAndSignal(std::move(dispose), done);
    registerStep([timers, done, boundMs]() { return boundedWait(timers, done, boundMs); });
}

} // namespace Media3Ops
