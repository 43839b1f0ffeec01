#pragma once

#include "models/playlist_type.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One playlist of the managed list that the backend keeps for this device.
struct PlaylistEntry {
    QString id;
    QString name;
    PlaylistType type = PlaylistType::m3u;
    QString url;
    std::optional<QString> xtreamUrl;
    std::optional<QString> username;
    std::optional<QString> password;
    bool isDefault = false;
    int sortOrder = 0;
    std::optional<QString> updatedAt;

    // First 12 lower-case hex characters of the SHA-1 of the type name, the
    // normalised URL, the normalised Xtream URL, the user name and the
    // password (absent = ""), joined by "|", each UTF-16 code unit taken as
    // one byte. Equal for two entries with the same source and credentials.
    QString identityKey() const;
    // The host of the entry's source for display ("" when there is none).
    QString hostLabel() const;

    // {"id","name","type","url", for Xtream "xtream": {"url","username",
    // "password"}, "is_default","sort_order", "updated_at" when known}.
    QJsonObject toJson() const;
    // The inverse. None without a non-empty id.
    static std::optional<PlaylistEntry> fromJson(const QJsonObject& o);

    // Trimmed; scheme and host lower-cased, ":" port when given, path, "?"
    // query when present, trailing "/" removed; a text without scheme and
    // host is only lower-cased.
    static QString normalizeUrl(const QString& url);
    // The host of a URL, parsed again with "http://" in front when it has no
    // scheme or host; "" when none.
    static QString hostOf(const QString& url);

    bool operator==(const PlaylistEntry&) const = default;
};
