/*
 * Turns raw playlist entries into a bounded, ordered list with a usable default, and stores that
 * list as JSON. Device answers and the cache share one reader, fromObject, which skips entries it
 * cannot read and passes the rest to normalised. The two paths differ in the fetch time: the cache
 * supplies its own, an answer takes the caller's.
 */
#include "models/playlists_snapshot.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

PlaylistsSnapshot PlaylistsSnapshot::normalised(const QList<PlaylistEntry>& raw,
                                                const std::optional<QString>& answerDefaultId,
                                                const std::optional<QString>& defaultName, std::optional<qint64> max,
                                                bool locked, qint64 fetchedAtMs)
{
    PlaylistsSnapshot s;
    // A limit outside 1 to 100 is replaced, not clamped: 500 gives 10, not 100.
    s.max = (max && *max >= 1 && *max <= 100) ? static_cast<int>(*max) : kDefaultMax;
    s.locked = locked;
    s.fetchedAtMs = fetchedAtMs;
    s.defaultPlaylistName = defaultName;

    // Duplicates are dropped before sorting, so the first in input order wins even if a later one
    // has a lower sort order.
    QSet<QString> seen;
    QList<PlaylistEntry> unique;
    for (const PlaylistEntry& e : raw) {
        if (e.id.isEmpty() || seen.contains(e.id))
            continue;
        seen.insert(e.id);
        unique.append(e);
    }
    // Sorting has to precede the cut, so that the limit drops the highest sort orders: with a
    // limit of 2, orders 3, 1, 2 leave 1 and 2. The stable sort keeps ties in input order.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const PlaylistEntry& a, const PlaylistEntry& b) { return a.sortOrder < b.sortOrder; });
    if (unique.size() > s.max)
        unique.resize(s.max);
    s.playlists = unique;

    // The default is chosen only among entries that survived the cut: the first flagged one, else
    // the answer's id if it is still listed, else the first entry. The isDefault flags themselves
    // are left as they came.
    for (const PlaylistEntry& e : s.playlists) {
        if (e.isDefault) {
            s.defaultPlaylistId = e.id;
            break;
        }
    }
    if (!s.defaultPlaylistId && answerDefaultId && s.byId(answerDefaultId))
        s.defaultPlaylistId = answerDefaultId;
    if (!s.defaultPlaylistId && !s.playlists.isEmpty())
        s.defaultPlaylistId = s.playlists.first().id;
    return s;
}

std::optional<PlaylistEntry> PlaylistsSnapshot::byId(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const PlaylistEntry& e : playlists)
        if (e.id == *id)
            return e;
    return std::nullopt;
}

QJsonObject PlaylistsSnapshot::toCacheJson() const
{
    QJsonArray arr;
    for (const PlaylistEntry& e : playlists)
        arr.append(e.toJson());
    QJsonObject o;
    o.insert(QStringLiteral("playlists"), arr);
    o.insert(QStringLiteral("default_playlist_id"), defaultPlaylistId ? QJsonValue(*defaultPlaylistId) : QJsonValue());
    o.insert(QStringLiteral("default_playlist_name"), defaultPlaylistName ? QJsonValue(*defaultPlaylistName) : QJsonValue());
    o.insert(QStringLiteral("max"), max);
    o.insert(QStringLiteral("locked"), locked);
    // A double holds whole numbers exactly up to 2^53, which is also the limit that
    // jsonread::integer accepts on reading.
    o.insert(QStringLiteral("fetched_at_ms"), static_cast<double>(fetchedAtMs));
    return o;
}

namespace {
// None means there is no "playlists" array. An empty array is a valid answer and gives a snapshot
// without entries or default.
std::optional<PlaylistsSnapshot> fromObject(const QJsonObject& o, qint64 fetchedAtMs, bool readFetchTime)
{
    using namespace jsonread;
    const QJsonValue list = o.value(QStringLiteral("playlists"));
    if (!list.isArray())
        return std::nullopt;
    QList<PlaylistEntry> raw;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject())
            continue;
        if (auto e = PlaylistEntry::fromJson(v.toObject()))
            raw.append(*e);
    }
    // A cache without a readable time counts as fetched at 0.
    if (readFetchTime)
        fetchedAtMs = integer(o, QStringLiteral("fetched_at_ms")).value_or(0);
    return PlaylistsSnapshot::normalised(raw, text(o, QStringLiteral("default_playlist_id")),
                                         text(o, QStringLiteral("default_playlist_name")),
                                         integer(o, QStringLiteral("max")),
                                         flag(o, QStringLiteral("locked")).value_or(false), fetchedAtMs);
}
} // namespace

std::optional<PlaylistsSnapshot> PlaylistsSnapshot::tryFromCacheJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    return fromObject(json.toObject(), 0, true);
}

std::optional<PlaylistsSnapshot> PlaylistsSnapshot::fromAnswer(const QJsonObject& o, qint64 fetchedAtMs)
{
    // The list may also arrive as an object of its own in the cache form.
    const QJsonValue nested = o.value(QStringLiteral("playlists"));
    // In the nested form the default id, limit and lock are read from the inner object too; those
    // beside it are ignored.
    if (nested.isObject())
        return fromObject(nested.toObject(), fetchedAtMs, false);
    return fromObject(o, fetchedAtMs, false);
}

PlaylistsSnapshot PlaylistsSnapshot::copyWith(qint64 newFetchedAtMs) const
{
    // No new normalisation is needed, as only the time changes.
    PlaylistsSnapshot s = *this;
    s.fetchedAtMs = newFetchedAtMs;
    return s;
}
