/*
 * Maps a remote key and the overlay's state to an outcome that the caller applies: an action, an
 * amount and the next focus. onKey() settles hidden controls and a missing seek bar first, then
 * moves the focus or passes OK on to activate(). Nothing is stored between calls.
 */
#include "widgets/player_controls/vod_ux_policy.h"

#include <algorithm>

namespace {
// Whatever is handled also wakes the controls, even when the action is none.
VodKeyOutcome handled(VodAction action, int focus, int amount = 0) { return {true, action, amount, focus, true}; }
}

VodKeyOutcome VodUxPolicy::onKey(bool controlsVisible, int focus, VodKey key, bool offerStandard, bool barAvailable)
{
    // Checked before visibility, so an unknown key doesn't bring up hidden controls.
    if (key == VodKey::other)
        return {false, VodAction::none, 0, focus, false};
    // The first key is spent on showing the controls; even a media key does nothing else here.
    if (!controlsVisible)
        return handled(VodAction::showControls, focus);
    // The bar can become unavailable while focused. Focus then counts as primary, so Left from 6
    // goes to 1.
    const int f = focus == VodFocus::seekBar && !barAvailable ? VodFocus::primary : focus;
    switch (key) {
    case VodKey::left:
    case VodKey::right: {
        const int direction = key == VodKey::left ? -1 : 1;
        if (f == VodFocus::seekBar)
            return handled(VodAction::scrub, VodFocus::seekBar, direction);
        return handled(VodAction::none, _move(f, direction, offerStandard));
    }
    case VodKey::up:
        // Up climbs from transport row to bar to back; without a bar it skips straight to back.
        return handled(VodAction::none, barAvailable && f >= 0 && f <= 5 ? VodFocus::seekBar : VodFocus::back);
    case VodKey::down:
        // Down goes from the top row to the bar, and from anywhere else to primary.
        return handled(VodAction::none, barAvailable && f >= 100 ? VodFocus::seekBar : VodFocus::primary);
    case VodKey::ok:
        return activate(f, offerStandard);
    case VodKey::mediaPlayPause: return handled(VodAction::togglePlayPause, focus);
    case VodKey::mediaPlay: return handled(VodAction::play, focus);
    case VodKey::mediaPause: return handled(VodAction::pause, focus);
    case VodKey::mediaRewind: return handled(VodAction::seek, focus, -10);
    case VodKey::mediaFastForward: return handled(VodAction::seek, focus, 10);
    case VodKey::other: break;
    }
    return {false, VodAction::none, 0, focus, false};
}

VodKeyOutcome VodUxPolicy::activate(int focus, bool offerStandard)
{
    switch (focus) {
    case VodFocus::none: return handled(VodAction::togglePlayPause, focus);
    case VodFocus::rewind30: return handled(VodAction::seek, focus, -30);
    case VodFocus::rewind10: return handled(VodAction::seek, focus, -10);
    case VodFocus::primary: return handled(VodAction::togglePlayPause, focus);
    case VodFocus::forward10: return handled(VodAction::seek, focus, 10);
    case VodFocus::forward30: return handled(VodAction::seek, focus, 30);
    case VodFocus::tracks: return handled(VodAction::openTracks, focus);
    case VodFocus::seekBar: return handled(VodAction::commitScrub, focus);
    case VodFocus::back: return handled(VodAction::exitPlayer, focus);
    case VodFocus::fit: return handled(VodAction::cycleFit, focus);
    case VodFocus::mute: return handled(VodAction::toggleMute, focus);
    // A focus left here after the offer ended is consumed without an action.
    case VodFocus::standard: return handled(offerStandard ? VodAction::useStandardPlayer : VodAction::none, focus);
    default: return handled(VodAction::none, focus);
    }
}

QList<int> VodUxPolicy::topOrder(bool offerStandard)
{
    QList<int> order{VodFocus::back, VodFocus::fit, VodFocus::mute};
    if (offerStandard)
        order.append(VodFocus::standard);
    return order;
}

bool VodUxPolicy::spinnerVisible(bool buffering, int bufferingMs, bool pictureShown)
{
    // Before the first picture the spinner shows at once; later, buffering must last 700 ms.
    if (!pictureShown)
        return true;
    return buffering && bufferingMs >= kSpinnerDelayMs;
}

int VodUxPolicy::_move(int focus, int delta, bool offerStandard)
{
    // The first arrow lands on primary, whichever way it points.
    if (focus == VodFocus::none)
        return VodFocus::primary;
    if (focus < 100)
        return std::clamp(focus + delta, 0, 5);
    const QList<int> row = topOrder(offerStandard);
    // Moves by place in the row, as the indexes have a gap: Right from 102 reaches 104 when
    // offered. A focus not in the row counts as the first entry.
    const int at = std::max<qsizetype>(0, row.indexOf(focus));
    return row[std::clamp<int>(at + delta, 0, int(row.size()) - 1)];
}
