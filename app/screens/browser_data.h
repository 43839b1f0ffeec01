#pragma once

// The browser's data side that needs no screen: the process-wide index of
// the live and radio lists, the category filter, and the item windows of
// movies and series.

#include "models/channel.h"
#include "models/content_section.h"
#include "models/playlist_data.h"
#include "services/device_performance.h"
#include "utils/channel_sort_mode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

// Derived lists of one section of one catalogue. Lists stored here are
// shared and never changed once stored.
struct BrowserSectionIndex {
    QString filter;
    std::optional<QStringList> categories;    // first-seen order, built on demand
    QHash<int, QStringList> ordered;          // by ChannelSortMode
    QHash<QString, QList<Channel>> byCategory;
    QHash<QString, QList<Channel>> azByCategory;
    QHash<QString, QList<Channel>> zaByCategory;
    std::optional<QList<Channel>> source;     // the section's list after the hide-Arabic filter
};

// One per process: made for one catalogue object and one hide-Arabic value.
class BrowserIndexCache {
public:
    // The cache for the catalogue and value; a fresh, empty one when either
    // differs from the one the current cache was made for.
    static std::shared_ptr<BrowserIndexCache> acquire(const PlaylistDataPtr& data, bool hideArabic);
    // Drops the process-wide cache (tests and benchmarks).
    static void reset();

    BrowserSectionIndex& index(ContentSection section);
    // The section's list in the catalogue (hide-Arabic applied when on).
    const QList<Channel>& source(ContentSection section);
    // Forgets the category lists of every section, or of one.
    void clearCategories();
    void clearCategories(ContentSection section);

    const PlaylistDataPtr& data() const { return _data; }
    bool hideArabic() const { return _hideArabic; }

private:
    PlaylistDataPtr _data;
    bool _hideArabic = false;
    QHash<int, BrowserSectionIndex> _sections;
};

// Rows per window and rows before the focus.
struct BrowserWindowSpec {
    int size = 300;
    int pad = 120;
};

namespace browser_data {

// The section's list in a catalogue (radios: its radios; none: empty).
const QList<Channel>& rawSource(const PlaylistData* data, ContentSection section);
// An item's category: its group title trimmed, "Uncategorized" when blank.
QString categoryOf(const Channel& c);
// Category names in first-seen order.
QStringList categoryNames(const QList<Channel>& items);
// The names in the content order, "Uncategorized" always last.
QStringList orderNames(const QStringList& names, ChannelSortMode mode, bool arabicFirst = false,
                       bool useCollation = false);
// The index's ordered categories for the mode (built and stored when missing).
const QStringList& orderedCategories(BrowserSectionIndex& index, const QList<Channel>& source, ChannelSortMode mode);
// The items of one category in the content order (built and stored when missing).
QList<Channel> itemsOf(BrowserSectionIndex& index, const QList<Channel>& source, const QString& name,
                       ChannelSortMode mode);

// The category filter. A trimmed-empty query keeps every name. Movies and
// series compare the search-key fold of both sides (the folds of `all` are
// kept in `foldCache`, renewed when `all` is another list); live and radios
// compare lower-cased text.
struct FoldCache {
    QStringList source;
    QStringList folded;
};
QStringList filterCategories(const QStringList& all, const QString& query, bool vod, FoldCache* foldCache = nullptr);

BrowserWindowSpec windowSpecFor(DeviceTier tier);
// The first row of the window asked for `index`.
int windowStart(int index, int count, const BrowserWindowSpec& spec);
// The number of rows from `start`.
int windowLength(int start, int count, const BrowserWindowSpec& spec);

// The rows of a window, one slot per display index: `ordinals` holds the
// record ordinal of each index (-1 when it has none) and `records` what the
// store gave back (by ordinal). An index whose ordinal is -1 or whose record
// did not come back stays empty, so no later title moves onto it.
template <class Entry, class MakeChannel>
QVector<std::optional<Channel>> assembleWindow(const QVector<qint64>& ordinals, const QVector<Entry>& entries,
                                               MakeChannel make)
{
    QHash<qint64, const Entry*> byOrdinal;
    byOrdinal.reserve(entries.size());
    for (const Entry& e : entries)
        byOrdinal.insert(qint64(e.ordinal), &e);
    QVector<std::optional<Channel>> out(ordinals.size());
    for (qsizetype i = 0; i < ordinals.size(); ++i) {
        if (ordinals[i] < 0)
            continue;
        if (const Entry* e = byOrdinal.value(ordinals[i], nullptr))
            out[i] = make(*e);
    }
    return out;
}

} // namespace browser_data
