#pragma once

namespace app_restart {
// Ends the application's process at once, after the pending preference
// writes: a kill signal to itself, then exit with code 0 should it survive.
[[noreturn]] void closeAppNow();
} // namespace app_restart

using app_restart::closeAppNow;
