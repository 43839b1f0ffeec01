#pragma once

// libmpv is opened on first use, not when the application starts: the
// library and the two hundred libraries it needs (FFmpeg, the audio and
// video outputs, their codecs) cost tens of megabytes of resident memory
// and a good part of a second to map and relocate, and a user who only
// browses never needs them. The mpv_* functions the application calls are
// defined in mpv_library.cpp and forward to the library opened here.

#include <QString>

namespace MpvLibrary {

// Opens libmpv once (thread-safe); false when it cannot be opened or lacks
// a function the application calls. Every forwarded call opens it first.
bool load();
// Whether libmpv is open in this process.
bool loaded();
// Why `load` failed; empty when it did not.
QString errorText();

} // namespace MpvLibrary
