#pragma once

// The remote-key rules of the native VOD overlay: one key in the overlay's
// current state gives the action to run, the focus afterwards and whether
// the auto-hide timer restarts. Stateless; the screen holds the state.
//
// Focus indexes: -1 nothing highlighted; 0-5 the transport row (rewind 30,
// rewind 10, play/pause, forward 10, forward 30, tracks); 6 the seek bar;
// 100 back, 101 picture size, 102 mute, 103 reserved (never shown), 104 use
// the compatible player (only when offered).

#include <QList>

enum class VodKey { left, right, up, down, ok, mediaPlayPause, mediaPlay, mediaPause, mediaRewind, mediaFastForward, other };

enum class VodAction {
    none,
    showControls,
    togglePlayPause,
    play,
    pause,
    seek,
    openTracks,
    exitPlayer,
    cycleFit,
    toggleMute,
    useStandardPlayer,
    scrub,
    commitScrub,
};

struct VodKeyOutcome {
    bool handled = false;
    VodAction action = VodAction::none;
    int amount = 0; // seek: seconds (negative back); scrub: -1 or +1
    int focus = -1;
    bool wakeControls = false;
    bool operator==(const VodKeyOutcome&) const = default;
};

namespace VodFocus {
constexpr int none = -1;
constexpr int rewind30 = 0;
constexpr int rewind10 = 1;
constexpr int primary = 2;
constexpr int forward10 = 3;
constexpr int forward30 = 4;
constexpr int tracks = 5;
constexpr int seekBar = 6;
constexpr int back = 100;
constexpr int fit = 101;
constexpr int mute = 102;
constexpr int reserved = 103;
constexpr int standard = 104;
}

class VodUxPolicy {
public:
    // `barAvailable`: the title can seek and its duration is known.
    static VodKeyOutcome onKey(bool controlsVisible, int focus, VodKey key, bool offerStandard, bool barAvailable);
    // What the control at `focus` does (OK on it, or a tap).
    static VodKeyOutcome activate(int focus, bool offerStandard);
    static QList<int> topOrder(bool offerStandard);
    static bool spinnerVisible(bool buffering, int bufferingMs, bool pictureShown);
    static constexpr int kSpinnerDelayMs = 700;

private:
    static int _move(int focus, int delta, bool offerStandard);
};
