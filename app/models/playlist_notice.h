#pragma once

#include <QString>

enum class PlaylistNoticeKind { changed, switched };

// A notice for the playlist screens: a playlist changed, or was switched to.
struct PlaylistNotice {
    PlaylistNoticeKind kind = PlaylistNoticeKind::changed;
    QString name; // the playlist's display name

    bool operator==(const PlaylistNotice&) const = default;
};
