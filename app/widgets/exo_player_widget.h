#pragma once

// The standard player's stream in a native Android player view instead of
// the in-process video surface. The widget embeds one view of type
// "exo_player_view" (hybrid composition, no creation parameters, opaque to
// the pointer over its area, no gesture recognisers), and once the view
// exists it opens the view's channel, plays the stream in it once and
// forwards the view's events to the player screen. Disposing it tells the
// view to close, once. Only Android-class hosts embed it: this host never
// creates one.

#include "media3/exo_player_view_channel.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BinaryMessenger;

struct ExoPlayerWidgetInputs {
    QString url;         // the player screen passes its optimised URL
    bool isLive = false; // live content
    bool muted = false;
    // The event name and the whole event map ("position" with "posMs" and
    // "durMs", "buffering", "ready", "playing", "paused", "idle", "ended",
    // "error" with "message").
    ExoPlayerViewChannel::EventHandler onEvent;
};

struct ExoPlayerWidgetDeps {
    // Default: the host messenger.
    BinaryMessenger* messenger = nullptr;
    // Default: the device tier's highest video height (720, 1080 or 2160).
    std::function<int()> maxVideoHeight;
};

class ExoPlayerWidget {
public:
    static constexpr const char* viewType = ExoPlayerViewChannels::viewType;

    explicit ExoPlayerWidget(ExoPlayerWidgetInputs inputs, ExoPlayerWidgetDeps deps = {});
    // Disposes.
    ~ExoPlayerWidget();
    ExoPlayerWidget(const ExoPlayerWidget&) = delete;
    ExoPlayerWidget& operator=(const ExoPlayerWidget&) = delete;

    // The embedding created the native view `viewId`: opens its channel,
    // answers its events and plays, unless the URL is blank. Runs before
    // the view's own creation callbacks; only the first view counts.
    void onPlatformViewCreated(int viewId);
    // The player screen rebuilt the widget with new inputs: later events go
    // to the new callback, but a view plays only once, so a new URL does
    // not play again.
    void update(ExoPlayerWidgetInputs inputs);
    // Sends "dispose" when the view exists; only the first call does.
    void dispose();

    std::optional<int> viewId() const { return _viewId; }
    bool disposed() const { return _disposed; }

private:
    void play();

    ExoPlayerWidgetInputs _inputs;
    ExoPlayerWidgetDeps _deps;
    std::optional<int> _viewId;
    std::unique_ptr<ExoPlayerViewChannel> _channel;
    bool _played = false;
    bool _disposed = false;
    // Shared with the channel's handler, so a rebuild changes the callback.
    std::shared_ptr<ExoPlayerViewChannel::EventHandler> _onEvent;
};
