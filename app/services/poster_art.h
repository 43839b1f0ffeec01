#pragma once

#include "models/channel.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The artwork of a catalogue item: films and series ask the poster at the
// device's size and carry the catalogue URL for the fallback; every other
// item shows its logo URL as it is.
namespace poster_art {

// Tiered poster URL for movies and series, the trimmed logo URL otherwise
// (may be empty).
QString channelArtUrl(const Channel& channel);
// The catalogue-URL header of a movie or series poster; none otherwise.
std::optional<QVariantMap> channelArtHeaders(const Channel& channel);
// The same at the thumbnail width.
QString channelThumbUrl(const Channel& channel);
std::optional<QVariantMap> channelThumbHeaders(const Channel& channel);

} // namespace poster_art
