/*
 * Picks the picture URL and the request headers of a catalogue item. The public functions differ
 * in the tier function they hand to artAt and headersAt. headersAt calls artAt itself, so headers
 * fit only the URL of the same tier.
 */
#include "services/poster_art.h"

#include "services/image_caches.h"

namespace {
bool isPosterItem(const Channel& c) { return c.isType(QStringLiteral("movie")) || c.isType(QStringLiteral("series")); }
QString logoOf(const Channel& c) { return c.logoUrl.value_or(QString()).trimmed(); }

using Tier = QString (*)(const QString&);

// A film's or a series' picture at `tier`; any other item's logo as given.
QString artAt(const Channel& channel, Tier tier)
{
    const QString logo = logoOf(channel);
    if (logo.isEmpty() || !isPosterItem(channel))
        return logo;
    return tier(logo);
}

std::optional<QVariantMap> headersAt(const Channel& channel, Tier tier)
{
    // A film or series without a logo still goes on to posterHeadersFor, with two empty strings;
    // only other items end here.
    if (!isPosterItem(channel))
        return std::nullopt;
    return posterHeadersFor(artAt(channel, tier), logoOf(channel));
}
} // namespace

namespace poster_art {

QString channelArtUrl(const Channel& channel) { return artAt(channel, tieredPosterUrl); }
std::optional<QVariantMap> channelArtHeaders(const Channel& channel) { return headersAt(channel, tieredPosterUrl); }
QString channelThumbUrl(const Channel& channel) { return artAt(channel, thumbPosterUrl); }
std::optional<QVariantMap> channelThumbHeaders(const Channel& channel) { return headersAt(channel, thumbPosterUrl); }

} // namespace poster_art
