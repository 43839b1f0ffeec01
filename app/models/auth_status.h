#pragma once

#include "models/playlists_snapshot.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The device record from the backend, as far as the app's features use it.
struct AuthStatus {
    QString status;                        // "unknown": the record could not be fetched
    std::optional<QString> message;
    bool locked = false;
    std::optional<QString> playlistType;
    std::optional<QString> playlistUrl;
    std::optional<QString> xtreamUrl;
    std::optional<QString> xtreamUsername;
    std::optional<QString> xtreamPassword;
    std::optional<QString> resellerId;
    std::optional<PlaylistsSnapshot> playlists;
    std::optional<QString> syncGroupId;

    static inline const QString kUnknown = QStringLiteral("unknown");

    bool isUnknown() const { return status == kUnknown; }
    // A non-blank playlist URL, or type "xtream" with an Xtream URL.
    bool hasPlaylist() const;

    // The record built for a failed fetch: status "unknown", the message,
    // not locked, every other field empty.
    static AuthStatus failure(const QString& message);

    // The record of an answer object: the playlist from a "playlist" object
    // or from flat members (snake or camel case); members of another type
    // count as absent; the status is "ok" unless the answer has a text one.
    static AuthStatus fromJson(const QJsonObject& o);
    // Persisted form: the nested members that `fromJson` reads.
    QJsonObject toJson() const;

    bool operator==(const AuthStatus&) const = default;
};
