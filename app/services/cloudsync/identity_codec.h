#pragma once

#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/title_identity.h"

#include <QJsonValue>
#include <QPair>
#include <QString>

#include <optional>

// The identity token: a title identity as a compact JSON object, UTF-8,
// base64url without padding, carried between devices in a URL fragment
// "#olv1=<token>". Pure functions; every decoder validates every field.
class IdentityCodec {
public:
    static constexpr int kMaxTokenChars = 320;
    static constexpr int kMaxPayloadBytes = 240;
    static constexpr int kSplitRefuseChars = 2377;

    static bool isToken(const std::optional<QString>& token);
    static std::optional<TitleIdentity> decode(const QString& token);
    static std::optional<QString> encode(const TitleIdentity& identity, int maxToken = kMaxTokenChars);
    // The URL carrying the token, shrunk to fit `maxWire`, or the URL unchanged.
    static std::optional<QString> attach(const std::optional<QString>& url, const std::optional<QString>& token,
                                         int maxWire);
    // A carrier split into its URL and its token.
    static QPair<std::optional<QString>, std::optional<QString>> split(const std::optional<QString>& value);
    static bool isSentinel(const std::optional<QString>& url);
    // The base used when a title has no URL of its own to ride on.
    static QString sentinelBase();

    // The text cleaner shared by every identity record: none for a value
    // that is not a text, is empty or too long, or carries an address or a
    // login.
    static std::optional<QString> cleanText(const QJsonValue& value, int maxCodePoints);
    static std::optional<QString> cleanText(const std::optional<QString>& value, int maxCodePoints);
    static std::optional<QString> cleanText(const QString& value, int maxCodePoints)
    {
        return cleanText(std::optional<QString>(value), maxCodePoints);
    }
    static bool isId(const QString& text);
    static bool isTvg(const std::optional<QString>& text);
    // "Show S1 E2" or "Show - S01E02" (capital S and E).
    static std::optional<EpisodeRef> fromEpisodeName(const QString& name);
};
