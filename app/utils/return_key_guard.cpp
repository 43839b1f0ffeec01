/*
 * Scans the held keys and stops at the first one tvRemoteActivate accepts.
 */
#include "utils/return_key_guard.h"

#include "utils/keyboard_state.h"

bool activationKeyIsDown()
{
    const KeyboardState& ks = KeyboardState::instance();
    for (int i = 0; i < ks.count(); ++i)
        if (tvRemoteActivate(ks.at(i).logicalKey))
            return true;
    return false;
}
