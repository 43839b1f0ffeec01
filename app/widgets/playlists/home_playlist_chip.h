#pragma once

// The home screen's button that shows the active playlist and opens the
// playlist manager: its shape and spoken label. The view is
// HomePlaylistChip.qml.

#include <QString>

enum class HomeChipMode { pill, circle };

namespace home_playlist_chip {
// Circle when the home asks for the compact form or the window is narrower
// than 840, else pill.
HomeChipMode modeFor(bool compact, double windowWidth);
// "Change playlist: Sport".
QString spokenLabel(const QString& label, const QString& name);
} // namespace home_playlist_chip
