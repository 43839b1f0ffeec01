#include "media3/media3_preview.h"

#include "media3/media3_engine_ops.h"
#include "utils/engine_op_trace.h"
#include "utils/player_timers.h"

#include <QDebug>

#include <utility>

QString media3PreviewVerdictText(Media3PreviewVerdict verdict)
{
    const char* name = "allow";
    switch (verdict) {
    case Media3PreviewVerdict::notLockedDown: name = "notLockedDown"; break;
    case Media3PreviewVerdict::notLive: name = "notLive"; break;
    case Media3PreviewVerdict::radio: name = "radio"; break;
    case Media3PreviewVerdict::blocked: name = "blocked"; break;
    case Media3PreviewVerdict::badUrl: name = "badUrl"; break;
    case Media3PreviewVerdict::uhd: name = "uhd"; break;
    case Media3PreviewVerdict::paused: name = "paused"; break;
    case Media3PreviewVerdict::fullscreen: name = "fullscreen"; break;
    case Media3PreviewVerdict::allow: name = "allow"; break;
    }
    return QStringLiteral("Media3PreviewVerdict.") + QLatin1String(name);
}

Media3PreviewVerdict Media3PreviewPolicy::decide(const Media3PreviewInputs& in)
{
    if (!in.lockedDown)
        return Media3PreviewVerdict::notLockedDown;
    if (!in.isLive)
        return Media3PreviewVerdict::notLive;
    if (in.type == QLatin1String("radio"))
        return Media3PreviewVerdict::radio;
    if (in.blocked)
        return Media3PreviewVerdict::blocked;
    if (!in.urlValid)
        return Media3PreviewVerdict::badUrl;
    if (in.uhd)
        return Media3PreviewVerdict::uhd;
    if (!in.appActive)
        return Media3PreviewVerdict::paused;
    if (in.fullscreen)
        return Media3PreviewVerdict::fullscreen;
    return Media3PreviewVerdict::allow;
}

Media3PreviewVerdict Media3PreviewFocusDriver::focusChanged(const std::optional<Channel>& channel)
{
    _pending.reset();
    if (!channel)
        return Media3PreviewVerdict::notLive;
    const Media3PreviewVerdict verdict = _verdict ? _verdict(*channel) : Media3PreviewVerdict::notLockedDown;
    if (verdict == Media3PreviewVerdict::allow)
        _pending = *channel;
    return verdict;
}

std::optional<Channel> Media3PreviewFocusDriver::takePending()
{
    auto out = std::move(_pending);
    _pending.reset();
    return out;
}

namespace {

bool givesUp(const Media3LiveController& controller)
{
    const Media3Snapshot& s = controller.snapshot();
    return controller.unavailable() || s.phase == Media3Phase::error || s.attempt >= 2;
}

struct HandoffSlot {
    QString url;
    std::shared_ptr<Media3LiveController> controller;
};

HandoffSlot& slot()
{
    static HandoffSlot s;
    return s;
}

} // namespace

std::shared_ptr<Media3LiveController> Media3PreviewHandoff::park(const QString& url, std::shared_ptr<Media3LiveController> controller)
{
    HandoffSlot& s = slot();
    auto displaced = std::exchange(s.controller, std::move(controller));
    s.url = s.controller ? url : QString();
    return displaced;
}

std::shared_ptr<Media3LiveController> Media3PreviewHandoff::take(const QString& url)
{
    HandoffSlot& s = slot();
    if (!s.controller || s.url != url)
        return {};
    s.url.clear();
    return std::exchange(s.controller, {});
}

Media3PreviewHost::Media3PreviewHost(Media3PreviewHostDeps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _alive(std::make_shared<bool>(true))
{
    if (!_deps.makeController)
        _deps.makeController = [] { return std::make_shared<Media3LiveController>(Media3LiveDeps{}); };
    if (!_deps.timers)
        _deps.timers = &PlayerTimers::real();
    if (!_deps.registerDisposal)
        _deps.registerDisposal = [](PlayerEngineGate::Disposal d) { PlayerEngineGate::registerDisposal(std::move(d)); };
    if (!_deps.waitIdle)
        _deps.waitIdle = [] { return PlayerEngineGate::waitIdle(); };
}

Media3PreviewHost::~Media3PreviewHost()
{
    dispose();
}

QCoro::Task<void> Media3PreviewHost::start(Channel channel, bool uhd)
{
    if (_disposed)
        co_return;
    if (_controller && _channel && _channel->streamUrl == channel.streamUrl)
        co_return;
    if (_controller) {
        auto stopping = stop();
        co_await stopping;
    }
    _pending = channel;
    const int generation = _generation;
    const int seq = ++_startSeq;
    std::weak_ptr<bool> alive = _alive;
    try {
        auto idle = _deps.waitIdle();
        co_await idle;
    } catch (...) {
    }
    if (alive.expired() || _disposed || generation != _generation || seq != _startSeq)
        co_return;
    _pending.reset();
    _channel = channel;
    _controller = _deps.makeController();
    if (!_controller) {
        _channel.reset();
        co_return;
    }
    observeLifecycle(true);
    Media3LiveController* raw = _controller.get();
    _controllerLink = connect(raw, &Media3LiveController::snapshotChanged, this, [this] { onControllerChanged(); });
    raw->setMuted(true);
    Media3Request request;
    request.channel = std::move(channel);
    request.uhd = uhd;
    raw->open(std::move(request));
    notify();
}

std::optional<Media3Snapshot> Media3PreviewHost::snapshot() const
{
    if (!_controller)
        return std::nullopt;
    return _controller->snapshot();
}

bool Media3PreviewHost::showsPicture(const QString& url) const
{
    if (!_controller || !_channel || _channel->streamUrl != url)
        return false;
    const Media3Snapshot& s = _controller->snapshot();
    return (s.firstFrame || s.coverFailsafeFired) && s.textureId.has_value() && s.videoSize.has_value();
}

void Media3PreviewHost::onControllerChanged()
{
    if (_disposed || !_controller)
        return;
    if (givesUp(*_controller)) {
        // Outside the controller's own notification: the session may only
        // go once the controller has finished telling its listeners.
        QPointer<Media3LiveController> watched(_controller.get());
        QMetaObject::invokeMethod(
            this, [this, watched] { giveUpIfStill(watched.data()); }, Qt::QueuedConnection);
        return;
    }
    notify();
}

void Media3PreviewHost::giveUpIfStill(Media3LiveController* controller)
{
    if (_disposed || !controller || _controller.get() != controller)
        return;
    qInfo().noquote() << "[Media3Preview] giving up";
    release();
    notify();
}

void Media3PreviewHost::forget()
{
    disconnect(_controllerLink);
    _controller.reset();
}

void Media3PreviewHost::release()
{
    if (!_controller)
        return;
    std::shared_ptr<Media3LiveController> controller = std::move(_controller);
    forget();
    _releasePending = true;
    Media3Ops::disposeUnderGate([controller] { return controller->dispose(); }, _deps.timers, kReleaseBoundMs,
                                _deps.registerDisposal);
}

QCoro::Task<void> Media3PreviewHost::stop(bool awaitRelease)
{
    ++_generation;
    const bool hadController = _controller != nullptr;
    _pending.reset();
    _channel.reset();
    release();
    if (hadController && !_disposed)
        notify();
    if (!awaitRelease || !_releasePending)
        co_return;
    _releasePending = false;
    try {
        auto idle = _deps.waitIdle();
        co_await idle;
    } catch (...) {
    }
}

void Media3PreviewHost::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    ++_generation;
    _pending.reset();
    _channel.reset();
    release();
    observeLifecycle(false);
}

bool Media3PreviewHost::handOver()
{
    if (!_controller || !_channel)
        return false;
    const QString url = _channel->streamUrl;
    std::shared_ptr<Media3LiveController> controller = _controller;
    forget();
    _channel.reset();
    _pending.reset();
    ++_generation;
    if (auto displaced = Media3PreviewHandoff::park(url, std::move(controller))) {
        // Never taken: released like any other session of ours.
        _controller = std::move(displaced);
        release();
    }
    notify();
    return true;
}

void Media3PreviewHost::notify()
{
    if (!_disposed)
        emit changed();
}

void Media3PreviewHost::observeLifecycle(bool on)
{
    if (on == _observing)
        return;
    if (on) {
        AppLifecycle* lifecycle = _deps.lifecycle ? _deps.lifecycle : &AppLifecycle::instance();
        _lifecycleLink = connect(lifecycle, &AppLifecycle::stateChanged, this, &Media3PreviewHost::onLifecycle);
    } else {
        disconnect(_lifecycleLink);
    }
    _observing = on;
}

void Media3PreviewHost::onLifecycle(AppLifecycleState state)
{
    // A preview plays only while the app is in front; the browser starts a
    // new one from the focus when it comes back.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden || state == AppLifecycleState::detached)
        stop();
}
