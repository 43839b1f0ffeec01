#pragma once

#include "models/channel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// The loaded catalogue. Held as `PlaylistDataPtr`: a new object replaces it
// on every change, and screens compare by identity and never change it.
struct PlaylistData {
    QString name;              // "Playlist" for a catalogue read back from the database
    QList<Channel> liveTv;     // each list in display order, possibly empty
    QList<Channel> movies;
    QList<Channel> series;
    QList<Channel> radios;
    QJsonObject categories;    // empty for a catalogue read back from the database
    // Text keys to JSON values: "vodCategories", "seriesCategories", and
    // "epgUrl" (the playlist header's guide URL, present only when declared).
    QJsonObject metadata;

    static inline const QString kDefaultName = QStringLiteral("Playlist");

    qsizetype liveCount() const { return liveTv.size(); }
    qsizetype movieCount() const { return movies.size(); }
    qsizetype seriesCount() const { return series.size(); }
    qsizetype radioCount() const { return radios.size(); }
    qsizetype totalCount() const { return liveTv.size() + movies.size() + series.size() + radios.size(); }
    bool isEmpty() const { return totalCount() == 0; }

    bool operator==(const PlaylistData&) const = default;
};

using PlaylistDataPtr = std::shared_ptr<const PlaylistData>;
