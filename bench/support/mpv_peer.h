#pragma once

// The peers of playback benchmarks: one first-frame time for a URL through
// the mpv program (driven over its IPC socket) and through our engine layer
// alone, with the same properties.

#include "services/mpv_tuning.h"

#include <QString>

#include <functional>

namespace olvobench {
// "--key=value" for the mpv program; FFmpeg maps keep our protocol list,
// as in the engine layer.
QString mpvCliOption(const QString& key, const QString& value);
// Seconds from "loadfile" to the first frame (negative on failure).
double mpvProgramFirstFrame(const QString& url, const MpvTuning::PropertyList& props);
// The same through our engine layer alone (no video output).
double layerFirstFrame(const QString& url, const MpvTuning::PropertyList& props);
// Spins the event loop until `done` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& done, int timeoutMs);
}
