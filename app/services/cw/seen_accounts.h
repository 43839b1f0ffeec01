#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Prefs;
class QDebug;

// One provider line (account) of this device: the server's base URL
// ("http://" or "https://", host, optional port, no trailing "/"), the user
// name and the password, all trimmed and never empty.
struct SyncLine {
    QString base;
    QString user;
    QString password;

    // A line from a base text and credentials; none when any is blank, the
    // base is not a web URL or it names no host.
    static std::optional<SyncLine> tryCreate(const QString& base, const QString& user, const QString& password);
    // The line of an M3U playlist URL: its server (scheme, host, a port
    // other than 80 and 443) and its "username" and "password" query values.
    static std::optional<SyncLine> fromM3uUrl(const std::optional<QString>& url);

    // The lower-case host and port of the base (`SyncLocalize::authorityOf`).
    QString authority() const;

    // The provider account key: the host of the authority without its port,
    // "|" and the user.
    QString accountKey() const;
    // The same line: the same base and user (the password takes no part).
    bool sameLine(const SyncLine& other) const { return base == other.base && user == other.user; }

    bool operator==(const SyncLine&) const = default;
};

// Lines carry provider logins: they print without them.
QDebug operator<<(QDebug d, const SyncLine&);

// The provider accounts this device used, newest first, under
// "olvo_seen_accounts_v1" (at most 12 keys, no repeats).
class SeenAccounts {
public:
    static inline const QString kKey = QStringLiteral("olvo_seen_accounts_v1");
    static constexpr int kMax = 12;

    // Puts `key` at the front; writes nothing when it is already there.
    // Never fails.
    static void note(Prefs& prefs, const QString& key);
    // The stored list; empty without a store or when unreadable.
    static QStringList read(const Prefs* prefs);
};
