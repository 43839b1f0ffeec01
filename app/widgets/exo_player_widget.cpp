/*
 * Playback starts when the host reports its view: the channel is built, its event handler attached
 * and play sent, in that order, so events that follow the play request find a handler. The
 * caller's callback sits in a shared holder, which an update overwrites in place. Flags make play
 * and dispose one-shot.
 */
#include "widgets/exo_player_widget.h"

#include "core/host_messenger.h"
#include "services/device_performance.h"

ExoPlayerWidget::ExoPlayerWidget(ExoPlayerWidgetInputs inputs, ExoPlayerWidgetDeps deps)
    : _inputs(std::move(inputs)), _deps(std::move(deps)),
      _onEvent(std::make_shared<ExoPlayerViewChannel::EventHandler>(_inputs.onEvent))
{
    if (!_deps.messenger)
        _deps.messenger = HostMessenger::get();
    if (!_deps.maxVideoHeight)
        _deps.maxVideoHeight = [] { return DevicePerformance::instance().maxVideoHeight(); };
}

ExoPlayerWidget::~ExoPlayerWidget()
{
    dispose();
}

void ExoPlayerWidget::onPlatformViewCreated(int viewId)
{
    if (_disposed || _channel)
        return;
    _viewId = viewId;
    _channel = std::make_unique<ExoPlayerViewChannel>(_deps.messenger, viewId);
    // The lambda keeps only a weak reference, so an event that arrives after the widget is gone is
    // dropped.
    std::weak_ptr<ExoPlayerViewChannel::EventHandler> onEvent = _onEvent;
    _channel->setEventHandler([onEvent](const QString& event, const QVariantMap& values) {
        if (auto handler = onEvent.lock(); handler && *handler)
            (*handler)(event, values);
    });
    play();
}

void ExoPlayerWidget::update(ExoPlayerWidgetInputs inputs)
{
    _inputs = std::move(inputs);
    *_onEvent = _inputs.onEvent;
}

void ExoPlayerWidget::play()
{
    if (_played || !_channel || _inputs.url.trimmed().isEmpty())
        return;
    _played = true;
    ExoPlayArgs args;
    args.url = _inputs.url;
    args.isLive = _inputs.isLive;
    args.muted = _inputs.muted;
    args.maxHeight = _deps.maxVideoHeight();
    _channel->play(std::move(args));
}

void ExoPlayerWidget::dispose()
{
    if (_disposed)
        return;
    // Set before the channel closes, so a nested call returns at once and a view created later
    // opens no channel.
    _disposed = true;
    if (_channel) {
        _channel->dispose();
        _channel.reset();
    }
}
