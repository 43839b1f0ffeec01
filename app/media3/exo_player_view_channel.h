#pragma once

// The method channel of one embedded Android player view: the view type
// "exo_player_view" and, per view, "exo_player_view_<id>" with the standard
// method codec. The application sends "play" (once) and "dispose"; the
// native side sends "onEvent" with an event map whose "event" entry names
// the event. Failures of the application's calls (no native side, an error
// reply) are logged here and go no further: nothing is retried and no event
// is produced. The native side lies outside this system; no view exists on
// this host.

#include "channels/binary_messenger.h"

#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>

namespace ExoPlayerViewChannels {
inline constexpr const char* viewType = "exo_player_view";
inline constexpr const char* channelPrefix = "exo_player_view_";
// "exo_player_view_" followed by the platform view id.
QString forView(int viewId);
}

struct ExoPlayArgs {
    QString url;
    bool isLive = false;
    bool muted = false;
    int maxHeight = 0; // the device tier's highest video height
};

class ExoPlayerViewChannel {
public:
    // Called with the event name (empty when the map has no "event") and
    // the whole event map.
    using EventHandler = std::function<void(const QString& event, const QVariantMap& values)>;

    // The channel of view `viewId` over `messenger`, which must outlive it.
    ExoPlayerViewChannel(BinaryMessenger* messenger, int viewId);
    // Stops answering the native side.
    ~ExoPlayerViewChannel();
    ExoPlayerViewChannel(const ExoPlayerViewChannel&) = delete;
    ExoPlayerViewChannel& operator=(const ExoPlayerViewChannel&) = delete;

    const QString& name() const { return _name; }

    // Answers the native side's calls: "onEvent" reaches `handler`; every
    // other method is ignored. Each call is answered with no value; an
    // "onEvent" whose arguments are not a map is answered with an error.
    void setEventHandler(EventHandler handler);

    // Sends "play" with {"url", "isLive", "muted", "maxHeight"} and waits
    // for the reply; a failing reply is logged and swallowed.
    QCoro::Task<void> play(ExoPlayArgs args);
    // Sends "dispose" without waiting; a failing reply is logged.
    void dispose();

private:
    BinaryMessenger* _messenger;
    QString _name;
};
