#pragma once

#include "models/playlist_entry.h"
#include "services/http_client.h"

#include <QCoroTask>

// What a quick look at a playlist entry's source found before a switch.
enum class ProbeOutcome { ok, rejected, unreachable };

struct ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::ok;
    bool invalid = false; // the details themselves are wrong (bad login, not a playlist)
    bool operator==(const ProbeResult&) const = default;
};

// Checks that a playlist entry's source answers before the player switches
// to it, within 10 s:
// - a provider login asks "player_api.php" (then "panel_api.php", "api.php")
//   for the account: 401/403 or "user_info.auth" 0 → rejected and invalid;
//   status "Expired", "Banned" or "Disabled" → rejected;
// - a playlist URL is read for its first 4 KiB: 401/403/404 → rejected; a
//   text that is neither "#EXTM3U" nor holds "#EXTINF" → rejected, invalid;
// - a transport failure or time-out → unreachable.
class PlaylistProbe {
public:
    explicit PlaylistProbe(HttpClient* http = nullptr, int timeoutMs = 10000) : _http(http), _timeoutMs(timeoutMs) {}
    QCoro::Task<ProbeResult> probe(PlaylistEntry entry);

private:
    QCoro::Task<ProbeResult> probeXtream(QString base, QString user, QString pass);
    QCoro::Task<ProbeResult> probeM3u(QString url);
    HttpClient* _http;
    int _timeoutMs;
};
