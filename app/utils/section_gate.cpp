/*
 * Decides whether a home card opens, stays inert or shows a hint, from counts and account and link
 * state alone; the order of the tests sets which fact wins.
 */
#include "utils/section_gate.h"

namespace section_gate {

bool homeCardsUnavailable(const HomeFacts& f)
{
    if (f.liveCount > 0 || f.moviesCount > 0 || f.seriesCount > 0)
        return false;
    if (f.deviceRecordPending)
        return true;
    // An unknown remaining time doesn't count as expired, while 0 seconds does.
    return f.hasAccount && (f.accountExpired || (f.accountSecondsLeft && *f.accountSecondsLeft < 1));
}

SectionGate sectionGate(bool unavailable, int count, ProviderLinkState linkState, const QString& section)
{
    if (count >= 1)
        return SectionGate::open;
    if (unavailable)
        return SectionGate::inert;
    const bool known = section == QLatin1String("live") || section == QLatin1String("movies") || section == QLatin1String("series");
    if (!known || linkState == ProviderLinkState::invalid)
        return SectionGate::hint;
    return SectionGate::open;
}

} // namespace section_gate
