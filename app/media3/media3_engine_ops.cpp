#include "media3/media3_engine_ops.h"

#include <QUrl>

namespace Media3Ops {

QString urlForLog(const QString& url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("-");
    return u.scheme() + QStringLiteral("://") + u.host();
}

QCoro::Task<bool> asBool(QCoro::Task<void> task)
{
    co_await task;
    co_return true;
}

void releaseDetached(MethodChannelMedia3Bridge* bridge, int sessionId)
{
    swallow(bridge->dispose(sessionId));
}

Media3Failure failureOf(Media3ErrorCategory category, const QString& codeName, const QString& reason, int step)
{
    return Media3Failure{
        .category = category, .code = 0, .codeName = codeName, .httpStatus = std::nullopt, .reason = reason, .step = step};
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

QCoro::Task<bool> disposeWhileAlive(MethodChannelMedia3Bridge* bridge, PlayerTimers& timers, std::optional<int> sessionId,
                                    int boundMs, std::weak_ptr<bool> alive)
{
    if (sessionId) {
        auto task = quietDispose(bridge, timers, *sessionId, boundMs);
        co_await task;
    }
    co_return !alive.expired();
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
        auto task = EngineOpTrace::runOn<Media3Created>(
            timers, [bridge, args]() { return bridge->create(args); }, boundMs,
            [bridge](Media3Created late) { releaseDetached(bridge, late.sessionId); });
        out.created = co_await task;
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

struct SerialQueue::Tail {
    OneShotWait done;
};

QCoro::Task<void> SerialQueue::run(std::function<QCoro::Task<void>()> op)
{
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
        co_await bounded;
    } catch (...) {
    }
}

} // namespace

void disposeUnderGate(std::function<QCoro::Task<void>()> dispose, PlayerTimers* timers, int boundMs,
                      const std::function<void(std::function<QCoro::Task<void>()>)>& registerStep)
{
    OneShotWait done;
    runAndSignal(std::move(dispose), done);
    registerStep([timers, done, boundMs]() { return boundedWait(timers, done, boundMs); });
}

} // namespace Media3Ops
