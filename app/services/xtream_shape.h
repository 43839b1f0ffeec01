#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// Reading the loosely shaped answers of provider panels.
namespace xtream_shape {

// A map keeps its entries (keys are text already in JSON); any other value
// gives an empty map.
QJsonObject asStringMap(const QJsonValue& v);

// Seasons of a "get_series_info" answer's "episodes" value, in input order:
// season key → list of episode maps.
// - a map: each key's value contributes, when a list, its map elements, when
//   a map, its map values, under that key;
// - a list holding at least one list: each inner list is a season keyed by
//   its 1-based position, other elements are skipped;
// - a list of episode maps: grouped by each episode's "season" (trimmed; "1"
//   when absent or empty);
// - anything else: no seasons.
QList<QPair<QString, QList<QJsonObject>>> normalizeSeriesEpisodes(const QJsonValue& episodes);

} // namespace xtream_shape

// The four digits of the first "(19xx)" or "(20xx)" in a title, else "".
QString vodYearFromTitle(const QString& text);
