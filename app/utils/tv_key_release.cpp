/*
 * Delays an action while an OK key is down by looking at the keyboard state again after each
 * frame. A `ReleaseWait` re-arms itself until the keys are up, the time is over or the caller's
 * check fails.
 */
#include "utils/tv_key_release.h"

#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"

#include <memory>
#include <optional>

bool tvActivationKeyHeld()
{
    const KeyboardState& ks = KeyboardState::instance();
    for (int i = 0; i < ks.count(); ++i) {
        // A held key is OK by the same rule as an OK press.
        TvKeyEvent held;
        held.logicalKey = ks.at(i).logicalKey;
        held.physicalUsage = ks.at(i).usage;
        if (tvIsOkPress(held))
            return true;
    }
    return false;
}

namespace {
struct ReleaseWait : std::enable_shared_from_this<ReleaseWait> {
    std::function<void()> action;
    std::function<bool()> stillValid;
    std::optional<qint64> startUs;

    void arm()
    {
        // Between frames the callback holds the owning reference; without it the wait would be
        // destroyed when `tvRunWhenActivationKeysUp` returns.
        auto self = shared_from_this();
        FrameScheduler::instance().addPostFrameCallback([self](qint64 t) { self->onFrame(t); });
        FrameScheduler::instance().scheduleFrame();
    }
    void onFrame(qint64 timeUs)
    {
        if (!stillValid || !stillValid())
            return;
        // The second is counted from the first frame seen, not from the call.
        if (!startUs)
            startUs = timeUs;
        if (tvActivationKeyHeld() && timeUs - *startUs < 1'000'000) {
            arm();
            return;
        }
        action();
    }
};
}

void tvRunWhenActivationKeysUp(std::function<void()> action, std::function<bool()> stillValid)
{
    if (!tvActivationKeyHeld()) {
        action();
        return;
    }
    auto wait = std::make_shared<ReleaseWait>();
    wait->action = std::move(action);
    wait->stillValid = std::move(stillValid);
    wait->arm();
}
