/*
 * Chooses the chip's shape and its spoken text; a width of exactly 840 gives a pill unless compact
 * is set.
 */
#include "widgets/playlists/home_playlist_chip.h"

namespace home_playlist_chip {

HomeChipMode modeFor(bool compact, double windowWidth)
{
    return compact || windowWidth < 840 ? HomeChipMode::circle : HomeChipMode::pill;
}

QString spokenLabel(const QString& label, const QString& name) { return label + QStringLiteral(": ") + name; }

} // namespace home_playlist_chip
