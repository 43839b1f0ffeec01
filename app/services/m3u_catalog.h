#pragma once

#include "models/playlist_data.h"
#include "services/m3u_parser.h"

#include <QString>
#include <QStringList>

#include <optional>

// Turning parsed playlists and provider lists into catalogue items.

// The item type of a playlist entry: "movie" or "series" by the provider
// URL form ("/movie/", "/series/" path segments), "radio" when the entry is
// marked as radio (a "radio" attribute, or a category that names radio),
// else "live".
QString m3uItemType(const QString& url, const QString& group, bool radioMark);

// The stream id a provider URL names: the digits of
// ".../<kind>/<user>/<pass>/<id>.<ext>" (or ".../<user>/<pass>/<id>"); none
// for another form.
std::optional<QString> m3uProviderStreamId(const QString& url);
// The id of an address of its own: the first 16 hex digits of its SHA-1.
QString m3uAddressId(const QString& url);
// The ids of a playlist's entries, one per URL in order, stable across
// loads: the provider's stream id where it names one address of the
// playlist only, else the address's own id. So every distinct address has
// an id of its own (many playlists end the paths of unrelated channels in
// ".../1.m3u8"), a provider panel's own playlist keeps the panel's ids, and
// an address listed twice has one id.
QStringList m3uEntryIds(const QStringList& urls);

// The catalogue of a parsed playlist: live channels and radios in playlist
// order, movies and series sorted A to Z by name; items without a category
// in "Uncategorized"; "epgUrl" in the metadata when the header gave one.
PlaylistData m3uToCatalog(const M3uPlaylist& playlist, const QString& name = PlaylistData::kDefaultName);
