#pragma once

#include "models/channel.h"
#include "services/cw/cw_identity.h"

#include <optional>

// One stored continue-watching row with the identity extras stored with it.
struct CwEntry {
    Channel channel;
    std::optional<CwExtras> extras;

    // A row that carries a title but no playable link ("cwx_" id, blank URL).
    bool identityOnly() const;
    // Not identity-only, and the stored URL is not blank.
    bool hasStoredLink() const;
    std::optional<CwIdentity> identity() const { return CwIdentity::fromChannel(channel, extras); }

    bool operator==(const CwEntry&) const = default;
};
