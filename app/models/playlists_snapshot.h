#pragma once

#include "models/playlist_entry.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The managed playlist list of this device. Built only through `fromAnswer`
// or `tryFromCacheJson`, which normalise it: entries unique by id (the first
// one wins), ordered by sort order and then by their position in the
// answer, at most `max` of them; a default id that names an entry.
struct PlaylistsSnapshot {
    QList<PlaylistEntry> playlists;
    std::optional<QString> defaultPlaylistId;   // absent only when the list is empty
    std::optional<QString> defaultPlaylistName;
    int max = kDefaultMax;                      // 1..100
    bool locked = false;                        // the list is managed by the reseller
    qint64 fetchedAtMs = 0;

    static constexpr int kDefaultMax = 10;

    // The entry with that id, or none (also for an absent id).
    std::optional<PlaylistEntry> byId(const std::optional<QString>& id) const;

    // {"playlists": [entries], "default_playlist_id", "default_playlist_name",
    // "max", "locked", "fetched_at_ms"}.
    QJsonObject toCacheJson() const;
    // The list stored by `toCacheJson`; none on any error.
    static std::optional<PlaylistsSnapshot> tryFromCacheJson(const QJsonValue& json);
    // The list carried by a device-record answer (same member names as the
    // cache form); none when it carries no "playlists" list.
    static std::optional<PlaylistsSnapshot> fromAnswer(const QJsonObject& o, qint64 fetchedAtMs = 0);

    PlaylistsSnapshot copyWith(qint64 newFetchedAtMs) const;

    bool operator==(const PlaylistsSnapshot&) const = default;

    // Builds a normalised list from raw entries (in answer order).
    static PlaylistsSnapshot normalised(const QList<PlaylistEntry>& raw, const std::optional<QString>& answerDefaultId,
                                        const std::optional<QString>& defaultName, std::optional<qint64> max, bool locked,
                                        qint64 fetchedAtMs);
};
