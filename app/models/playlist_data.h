#pragma once

#include "models/channel.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The loaded catalogue. A new object replaces it on every change.
struct PlaylistData {
    QString name;
    QList<Channel> liveTv;
    QList<Channel> movies;
    QList<Channel> series;
    QList<Channel> radios;
    // Items by category name; empty for a catalogue read back from storage.
    QMap<QString, QList<Channel>> categories;
    // Text keys to JSON values; may hold "vodCategories" and "seriesCategories".
    QJsonObject metadata;
};
