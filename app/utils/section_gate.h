#pragma once

#include "models/provider_link_state.h"

#include <QString>

#include <optional>

enum class SectionGate { open, inert, hint };

namespace section_gate {

// What the home cards' availability depends on.
struct HomeFacts {
    int liveCount = 0;
    int moviesCount = 0;
    int seriesCount = 0;
    bool deviceRecordPending = false;
    // The provider account snapshot, when one exists.
    bool hasAccount = false;
    bool accountExpired = false;
    std::optional<qint64> accountSecondsLeft;
};

// False when any of live, movies and series has items; else true while the
// device record is pending or the provider account exists and is expired
// (its flag, or seconds left known and below 1).
bool homeCardsUnavailable(const HomeFacts& facts);

// Open when count ≥ 1; else inert when the cards are unavailable; else hint
// when the section is not "live", "movies" or "series" or the link state is
// invalid; else open.
SectionGate sectionGate(bool unavailable, int count, ProviderLinkState linkState, const QString& section);

} // namespace section_gate
