#pragma once

// Whether the browser's preview pane may play a channel on the native
// engine, and the small driver the browser keeps for focus-driven preview
// starts. This host has no native engine: the browser's verdict is always
// `notLockedDown`, so the driver never holds a target here.

#include "models/channel.h"

#include <QString>

#include <functional>
#include <optional>

// The policy's answers; every member but `allow` names the first rule that
// refused a native preview.
enum class Media3PreviewVerdict { notLockedDown, notLive, radio, blocked, badUrl, uhd, paused, fullscreen, allow };

// "Media3PreviewVerdict." followed by the member name.
QString media3PreviewVerdictText(Media3PreviewVerdict verdict);

// What the browser knows of the focused channel and its own state.
struct Media3PreviewInputs {
    bool appActive = true;   // the application is not paused, hidden or detached
    bool blocked = false;    // hidden by the parental lock
    bool fullscreen = false; // the preview is shown in place at full screen
    bool isLive = false;     // the browser shows the live section
    bool lockedDown = false; // the device runs where a native preview is permitted at all
    QString type;            // the channel's content type ("radio" for radio stations)
    bool uhd = false;        // a 4K/UHD channel
    bool urlValid = false;   // a non-empty, valid stream URL
};

class Media3PreviewPolicy {
public:
    // The rules in their fixed order; the first that applies answers.
    static Media3PreviewVerdict decide(const Media3PreviewInputs& in);
};

// Turns focus changes into preview starts. It remembers the channel the
// focus rests on when its verdict allows a native preview; `cancel`
// forgets it so no start follows from an earlier focus change.
class Media3PreviewFocusDriver {
public:
    using Verdict = std::function<Media3PreviewVerdict(const Channel&)>;

    explicit Media3PreviewFocusDriver(Verdict verdict) : _verdict(std::move(verdict)) {}

    // The focus moved to `channel` (none: off every channel). Answers the
    // verdict; only `allow` leaves a pending target.
    Media3PreviewVerdict focusChanged(const std::optional<Channel>& channel);
    // The channel waiting to be started, taken once.
    std::optional<Channel> takePending();
    const std::optional<Channel>& pending() const { return _pending; }
    void cancel() { _pending.reset(); }

private:
    Verdict _verdict;
    std::optional<Channel> _pending;
};
