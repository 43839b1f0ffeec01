/*
 * Picks the chip's border and fill from its lit state and turns remote key events into `tapped`.
 * The two QML key handlers build a TvKeyEvent and pass it to handleKey, whose result tells the
 * caller whether the key was consumed.
 */
#include "design/olvo_back_chip.h"

BackChipLook backChipLook(bool highlighted)
{
    if (highlighted)
        return {2, Palette::accent, Palette::raisedSurface};
    return {1, Palette::outline, Palette::surface};
}

#define OLVO_CHIP_PROP(setter, field)             \
    void OlvoBackChipController::setter(bool v)   \
    {                                             \
        if (field == v)                           \
            return;                               \
        field = v;                                \
        emit changed();                           \
    }
OLVO_CHIP_PROP(setHasTap, _hasTap)
OLVO_CHIP_PROP(setHighlighted, _highlighted)
OLVO_CHIP_PROP(setFocused, _focused)
#undef OLVO_CHIP_PROP

bool OlvoBackChipController::handleKey(const TvKeyEvent& e)
{
    // Without a tap action the OK keys are left to the caller, as are all other keys.
    if (!_hasTap || !tvIsOkPress(e))
        return false;
    // Repeat and up events also reach the return below, so a held OK taps no more than once.
    if (e.isDown())
        emit tapped();
    return true;
}

bool OlvoBackChipController::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    TvKeyEvent::fromQuick(true, key, nativeScanCode, autoRepeat, e);
    return handleKey(e);
}

bool OlvoBackChipController::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    if (!TvKeyEvent::fromQuick(false, key, nativeScanCode, autoRepeat, e))
        return _hasTap && tvIsOkPress(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode)); // the hold is ours
    return handleKey(e);
}
