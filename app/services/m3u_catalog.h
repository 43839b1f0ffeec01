#pragma once

#include "models/playlist_data.h"
#include "services/m3u_parser.h"

#include <QString>

// Turning parsed playlists and provider lists into catalogue items.

// The item type of a playlist entry: "movie" or "series" by the provider
// URL form ("/movie/", "/series/" path segments), "radio" when the entry is
// marked as radio (a "radio" attribute, or a category that names radio),
// else "live".
QString m3uItemType(const QString& url, const QString& group, bool radioMark);

// A stable id for a playlist entry: the stream id of a provider URL of the
// form ".../<kind>/<user>/<pass>/<id>.<ext>" (or ".../<user>/<pass>/<id>"),
// else the first 16 hex digits of the SHA-1 of the URL.
QString m3uStableId(const QString& url);

// The catalogue of a parsed playlist: live channels and radios in playlist
// order, movies and series sorted A to Z by name; items without a category
// in "Uncategorized"; "epgUrl" in the metadata when the header gave one.
PlaylistData m3uToCatalog(const M3uPlaylist& playlist, const QString& name = PlaylistData::kDefaultName);
