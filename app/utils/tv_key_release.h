#pragma once

// Waiting until the OK key that opened a screen has come up.

#include <functional>

// True when any held logical key is an activation key, or any held physical
// key is Enter, Numpad Enter or Select.
bool tvActivationKeyHeld();

// Runs `action` once no OK key is held, but waits at most one second.
// With nothing held it runs at once, before returning. Dropped when
// `stillValid` turns false before it ran.
void tvRunWhenActivationKeysUp(std::function<void()> action, std::function<bool()> stillValid);
