#pragma once

// Short notices that something could not be kept on this device (its
// storage is full or cannot be written), in the app's language. A notice
// already on screen or waiting is not shown twice.

#include <functional>

class Prefs;
class QString;

namespace storage_notices {
// A change the user makes to `prefs` (favourites, settings, the PIN):
// applied and written at once (Prefs::applyAndWrite). When it cannot be
// written it is undone and the user is told; false then.
bool saveUserChange(Prefs& prefs, const std::function<void()>& change);
// A change the user made could not be written (and was undone).
void changeNotSaved();
// What was loaded is shown, but could not be stored.
void shownNotSaved();
// Tells the user that the device's storage is full or cannot be written as
// soon as the file of `prefs` can no longer be written (history, positions
// and the other writes the user did not ask for one by one).
void watch(Prefs& prefs);
// Whether `message` is the notice on screen or one waiting (tests).
bool holds(const QString& message);
} // namespace storage_notices
