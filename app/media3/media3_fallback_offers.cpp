/*
 * Puts the monitors' verdicts to the screen one at a time and stops at the first accept or at
 * disposal. Two members keyed by reason, the last offer time and the refusals made while wedged,
 * carry the repeat rule between calls until clear().
 */
#include "media3/media3_fallback_offers.h"

#include <QList>

Media3FallbackOffers::Outcome Media3FallbackOffers::offer(const Media3HealthMonitor& errors, const Media3HealthMonitor& playback,
                                                          bool uhd, const Ask& ask, const std::function<bool()>& wedged,
                                                          qint64 nowMs, const bool& disposed)
{
    Outcome out;
    if (!ask)
        return out;
    QList<Media3HealthVerdict> verdicts;
    if (errors.verdict())
        verdicts.append(*errors.verdict());
    if (playback.verdict())
        verdicts.append(*playback.verdict());
    for (const auto& v : verdicts) {
        const auto offered = _offeredAt.constFind(v.why);
        if (offered != _offeredAt.constEnd() && nowMs - *offered < kRepeatMs) {
            // Ten seconds after a refusal the reason is skipped, unless it was refused while
            // wedged and wedged() is now false.
            if (!(_refusedWhileWedged.contains(v.why) && !wedged()))
                continue;
        }
        // Recorded before asking, so a question that throws still starts the repeat period.
        _offeredAt.insert(v.why, nowMs);
        _refusedWhileWedged.remove(v.why);
        bool accepted = false;
        try {
            accepted = ask(v.why, uhd);
        } catch (...) {
            accepted = false;
        }
        // Checked before the answer, so an accept given during disposal is not reported.
        if (disposed) {
            out.disposed = true;
            return out;
        }
        if (accepted) {
            out.accepted = v;
            return out;
        }
        if (wedged())
            _refusedWhileWedged.insert(v.why);
    }
    return out;
}

void Media3FallbackOffers::clear()
{
    _offeredAt.clear();
    _refusedWhileWedged.clear();
}
