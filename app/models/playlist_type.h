#pragma once

#include <QString>

// The kinds of playlist source; the member names are the type texts.
enum class PlaylistType { m3u, xtream };

inline QString playlistTypeName(PlaylistType t)
{
    return t == PlaylistType::xtream ? QStringLiteral("xtream") : QStringLiteral("m3u");
}

// "xtream" (any case, blanks around) is Xtream; every other text is M3U.
inline PlaylistType playlistTypeFromText(const QString& text)
{
    return text.trimmed().compare(QLatin1String("xtream"), Qt::CaseInsensitive) == 0 ? PlaylistType::xtream
                                                                                     : PlaylistType::m3u;
}
