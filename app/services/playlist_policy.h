#pragma once

#include "models/playlist_entry.h"

#include <QHashFunctions>
#include <QString>

class AppLocalizations;

// The kinds of failure of playlist operations.
enum class PlaylistsError {
    busy,
    invalidMac,
    offline,
    timeout,
    malformed,
    playlistNotFound,
    macNotFound,
    limitReached,
    locked,
    invalidAction,
    validation,
    server,
};

// The focus zones of the playlists screen, in this order.
enum class PlZoneKind { back, add, card, more, retry, web };
// The moves of the playlists screen, in this order.
enum class PlMove { up, down, toStart, toEnd };

// One focus target of the playlists screen; `index` is the row for card and
// more, 0 for the other kinds.
struct PlZone {
    PlZoneKind kind = PlZoneKind::back;
    int index = 0;

    static PlZone of(PlZoneKind k) { return PlZone{k, 0}; }
    static PlZone card(int i) { return PlZone{PlZoneKind::card, i}; }
    static PlZone more(int i) { return PlZone{PlZoneKind::more, i}; }

    bool hasIndex() const { return kind == PlZoneKind::card || kind == PlZoneKind::more; }
    bool operator==(const PlZone& o) const { return kind == o.kind && (!hasIndex() || index == o.index); }
    // "PlZone(" + kind name + (" " + index when not 0) + ")".
    QString toString() const;
};

inline size_t qHash(const PlZone& z, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(z.kind), z.hasIndex() ? z.index : 0);
}

QString plZoneKindName(PlZoneKind kind);

namespace playlist_policy {

// The entry's trimmed name; else its host label; else `fallback`, a blank
// and index + 1.
QString playlistDisplayName(const PlaylistEntry& entry, int index, const QString& fallback);

// The localised text of a failure kind; `max` is the playlist limit of the
// list (for limitReached).
QString playlistErrorText(const AppLocalizations& l10n, PlaylistsError kind, int max);

// The next zone for a move; pure.
PlZone playlistsMove(PlZone zone, PlMove move, bool empty, bool retryRow, int count);

} // namespace playlist_policy
