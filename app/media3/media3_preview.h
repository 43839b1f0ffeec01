#pragma once

// Whether the browser's preview pane may play a channel on the native
// engine, the small driver the browser keeps for focus-driven preview
// starts, and the slot through which a running preview session passes to
// the full-screen live screen. This host has no native engine: the
// browser's verdict is always `notLockedDown`, so the driver never holds a
// target here and nothing is ever parked in the slot.

#include "media3/media3_live_controller.h"
#include "models/channel.h"
#include "services/player_engine_gate.h"
#include "utils/app_lifecycle.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PlayerTimers;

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

// What the preview host needs from around it; empty members take the app's
// own.
struct Media3PreviewHostDeps {
    // Builds a preview session's controller (default: the app's, over the
    // process bridge, with no fallback question).
    std::function<std::shared_ptr<Media3LiveController>()> makeController;
    // Bounds the wait for a released session (default: real timers).
    PlayerTimers* timers = nullptr;
    // Default: the engine gate's disposal chain and its idle wait.
    std::function<void(PlayerEngineGate::Disposal)> registerDisposal;
    std::function<QCoro::Task<void>()> waitIdle;
    // Default: the application's own.
    AppLifecycle* lifecycle = nullptr;
};

// Owns the browser's native preview session: one muted live controller at
// a time, for the focused channel. It says whether the pane may show the
// native picture for a channel, gives the session up when the engine fails
// (missing or silent engine, an error, a second reconnect attempt), and
// releases every session it ends through the engine gate's disposal chain,
// so the release is serialised with every other player disposal. Listeners
// (`changed`) hear of every change of the running session, after a stop
// that ended one and after a give-up. A stop and a dispose advance the
// generation; a start that finds the generation moved is dropped. UI thread
// only.
//
// Nothing on this host starts a preview: the browser's verdict never
// allows one, so the host stays idle here.
class Media3PreviewHost : public QObject {
    Q_OBJECT
public:
    // The longest a disposal step waits for a released session.
    static constexpr int kReleaseBoundMs = 4000;

    explicit Media3PreviewHost(Media3PreviewHostDeps deps = {}, QObject* parent = nullptr);
    // Disposes.
    ~Media3PreviewHost() override;

    // Previews `channel` muted (`uhd`: the route policy's UHD test of it).
    // Only for a channel whose verdict is `allow`; the browser makes that
    // call. A running session of another channel is stopped first; the
    // same channel's running session is kept. The new session opens once
    // the engine gate is idle, unless a stop, a dispose or a later start
    // came meanwhile.
    QCoro::Task<void> start(Channel channel, bool uhd = false);

    // The running session's snapshot, or none.
    std::optional<Media3Snapshot> snapshot() const;
    // The pane may show the native picture for the channel playing `url`:
    // a session runs for exactly that stream URL and its snapshot has a
    // picture (first frame or the cover fail-safe), a texture and a size.
    bool showsPicture(const QString& url) const;

    // Ends the session. With `awaitRelease`, also waits (at most the gate's
    // bound) until the engine is idle, when a release is pending: one made
    // now, or an earlier one that nobody waited for. The browser stops with
    // it before it opens the full player.
    QCoro::Task<void> stop(bool awaitRelease = false);
    // Ends the session for good and detaches the host; nothing notifies
    // after it. A second dispose does nothing.
    void dispose();

    // Parks the running session in the hand-over slot for the full-screen
    // live screen; the host forgets it without releasing it. False (and
    // nothing parked) when no session runs.
    bool handOver();

    bool disposed() const { return _disposed; }
    int generation() const { return _generation; }
    // The channel waiting to be started, or none.
    const std::optional<Channel>& pendingStart() const { return _pending; }
    const std::optional<Channel>& previewedChannel() const { return _channel; }
    bool observingLifecycle() const { return _observing; }

signals:
    // The preview's picture state changed.
    void changed();

private:
    void onControllerChanged();
    void giveUpIfStill(Media3LiveController* controller);
    void release();
    void forget();
    void notify();
    void onLifecycle(AppLifecycleState state);
    void observeLifecycle(bool on);

    Media3PreviewHostDeps _deps;
    std::shared_ptr<Media3LiveController> _controller;
    std::optional<Channel> _channel;
    std::optional<Channel> _pending;
    QMetaObject::Connection _controllerLink;
    QMetaObject::Connection _lifecycleLink;
    int _generation = 0;
    int _startSeq = 0;
    bool _observing = false;
    bool _disposed = false;
    bool _releasePending = false;
    std::shared_ptr<bool> _alive;
};

// One process-wide slot holding a parked preview controller with the
// stream URL it plays; empty at start. Used on the UI thread only.
//
// The browser parks its running preview session when the user opens that
// channel full screen; the live screen, when it opens, takes it for the
// channel's stream URL and adopts it (unmutes it and shows its texture)
// instead of opening a new session:
//
//   if (auto adopted = Media3PreviewHandoff::take(channel.streamUrl)) {
//       adopted->setMuted(false);   // already playing: no open
//       ...
//   }
//
// The taker becomes the controller's owner and must dispose it.
class Media3PreviewHandoff {
public:
    // Parks `controller`, playing `url`; the slot owns it until it is taken.
    // At most one controller is parked: one parked earlier and never taken
    // is answered back (else none), and the caller must dispose it.
    static std::shared_ptr<Media3LiveController> park(const QString& url, std::shared_ptr<Media3LiveController> controller);
    // The parked controller when the slot's URL equals `url` (exact text);
    // the slot is empty afterwards. Otherwise none, and the slot stays as it
    // is (a parked controller waits for the URL it plays).
    static std::shared_ptr<Media3LiveController> take(const QString& url);
};
