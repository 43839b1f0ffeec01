#include "services/poster_art.h"

#include "services/image_caches.h"

namespace {
bool isPosterItem(const Channel& c) { return c.isType(QStringLiteral("movie")) || c.isType(QStringLiteral("series")); }
QString logoOf(const Channel& c) { return c.logoUrl.value_or(QString()).trimmed(); }
} // namespace

namespace poster_art {

QString channelArtUrl(const Channel& channel)
{
    const QString logo = logoOf(channel);
    if (logo.isEmpty() || !isPosterItem(channel))
        return logo;
    return tieredPosterUrl(logo);
}

std::optional<QVariantMap> channelArtHeaders(const Channel& channel)
{
    if (!isPosterItem(channel))
        return std::nullopt;
    return posterHeadersFor(channelArtUrl(channel), logoOf(channel));
}

QString channelThumbUrl(const Channel& channel)
{
    const QString logo = logoOf(channel);
    if (logo.isEmpty() || !isPosterItem(channel))
        return logo;
    return thumbPosterUrl(logo);
}

std::optional<QVariantMap> channelThumbHeaders(const Channel& channel)
{
    if (!isPosterItem(channel))
        return std::nullopt;
    return posterHeadersFor(channelThumbUrl(channel), logoOf(channel));
}

} // namespace poster_art
