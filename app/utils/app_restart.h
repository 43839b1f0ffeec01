#pragma once

namespace app_restart {
// Ends the application's process at once, after the writes a quit makes
// (favourite links, image cache records, preferences; see quit_flush.h): a
// kill signal to itself, then exit with code 0 should it survive.
[[noreturn]] void closeAppNow();
} // namespace app_restart

using app_restart::closeAppNow;
