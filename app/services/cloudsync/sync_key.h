#pragma once

#include "models/channel.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/title_identity.h"
#include "services/cw/cw_identity.h"

#include <QString>

#include <optional>

// Canonical keys of stream URLs: equal for every way one stream can be
// written (scheme, user info, default port, letter case, credentials in the
// query or in the account segments of a provider path), and free of
// credentials.
class SyncKey {
public:
    static QString signature(const QString& url);
    // "movie", "series" or "live".
    static QString inferKind(const QString& url);
};

struct SyncDerivedId {
    std::optional<QString> groupTitle;
    QString id;
    bool operator==(const SyncDerivedId&) const = default;
};

struct SyncForeignId {
    std::optional<QString> groupTitle; // always none
    QString id;
    CwIdentity identity;
};

// The id and group under which a pulled history row is kept locally.
class SyncIdentity {
public:
    static std::optional<SyncDerivedId> derive(const SyncHistory& row, const std::optional<Channel>& local, bool strict,
                                               const std::optional<Channel>& resolved);
    static std::optional<SyncForeignId> deriveForeign(const SyncHistory& row,
                                                      const std::optional<TitleIdentity>& identity);
};
