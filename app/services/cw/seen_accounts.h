#pragma once

#include <QString>

#include <optional>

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

    // The lower-case host and port of the base (`SyncLocalize::authorityOf`).
    QString authority() const;

    bool operator==(const SyncLine&) const = default;
};
