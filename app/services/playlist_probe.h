#pragma once

// The check of a playlist entry before the app switches to it: can its
// source be reached, and does it accept the login.

#include "models/playlist_entry.h"
#include "services/playlist_switch_service.h"

#include <QCoroTask>

class HttpClient;

// Xtream: the account call of "player_api.php" (10 s): 401/403 or an
// "auth" of 0 → invalid, an "Expired"/"Banned"/"Disabled" status →
// rejected. M3U: the first 4 KiB of the file: 401/403/404 → rejected, a body
// that is no playlist → invalid. No answer → unreachable.
QCoro::Task<PlaylistProbeVerdict> probePlaylistEntry(PlaylistEntry entry, HttpClient* http);
