/*
 * Builds the browser's lists from a catalogue and keeps them, so that moving between categories
 * doesn't scan or sort again. A process-wide cache holds one index per section; the free functions
 * fill that index step by step, from source list to category names to the items of one category.
 * Category filtering and window arithmetic are also here and don't touch that cache. Nothing locks
 * the shared state, so calls must come from one thread.
 */
#include "screens/browser_data.h"

#include "services/arabic_content.h"
#include "utils/search_keys.h"
#include "utils/channel_sort.h"

namespace {
std::shared_ptr<BrowserIndexCache>& current()
{
    // Replacing this slot doesn't end the old cache for those who still hold its shared pointer.
    static std::shared_ptr<BrowserIndexCache> cache;
    return cache;
}
const QList<Channel>& emptyList()
{
    static const QList<Channel> empty;
    return empty;
}
} // namespace

std::shared_ptr<BrowserIndexCache> BrowserIndexCache::acquire(const PlaylistDataPtr& data, bool hideArabic)
{
    auto& cache = current();
    // The catalogue is compared by pointer, not content: a reloaded catalogue with equal channels
    // still gets a new cache.
    if (!cache || cache->_data != data || cache->_hideArabic != hideArabic) {
        cache = std::make_shared<BrowserIndexCache>();
        cache->_data = data;
        cache->_hideArabic = hideArabic;
    }
    return cache;
}

void BrowserIndexCache::reset() { current().reset(); }

BrowserSectionIndex& BrowserIndexCache::index(ContentSection section) { return _sections[int(section)]; }

const QList<Channel>& BrowserIndexCache::source(ContentSection section)
{
    BrowserSectionIndex& idx = index(section);
    // Filtered once per section, then reused. The reference points into _sections, so fetch it
    // again after asking for another section, which may insert an entry and move the others.
    if (!idx.source) {
        const QList<Channel>& raw = browser_data::rawSource(_data.get(), section);
        idx.source = _hideArabic ? ArabicContent::filterChannels(raw) : raw;
    }
    return *idx.source;
}

void BrowserIndexCache::clearCategories()
{
    for (auto it = _sections.begin(); it != _sections.end(); ++it)
        it->categories.reset();
}

void BrowserIndexCache::clearCategories(ContentSection section) { index(section).categories.reset(); }

namespace browser_data {

const QList<Channel>& rawSource(const PlaylistData* data, ContentSection section)
{
    if (!data)
        return emptyList();
    switch (section) {
    case ContentSection::live: return data->liveTv;
    case ContentSection::movies: return data->movies;
    case ContentSection::series: return data->series;
    case ContentSection::radios: return data->radios;
    }
    return emptyList();
}

QString categoryOf(const Channel& c)
{
    const QString t = c.groupTitle.trimmed();
    return t.isEmpty() ? Channel::kUncategorized : t;
}

QStringList categoryNames(const QList<Channel>& items)
{
    QStringList names;
    QSet<QString> seen;
    for (const Channel& c : items) {
        QString name = categoryOf(c);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(std::move(name));
        }
    }
    return names;
}

QStringList orderNames(const QStringList& names, ChannelSortMode mode, bool arabicFirst, bool useCollation)
{
    QStringList out = orderCategoryNames(names, mode, arabicFirst, useCollation);
    const qsizetype at = out.indexOf(Channel::kUncategorized);
    // The ordering may leave the uncategorized name anywhere: A, Uncategorized, B has it at 1 of 3
    // and becomes A, B, Uncategorized. When it is absent (-1) or already last, nothing moves.
    if (at >= 0 && at != out.size() - 1) {
        out.removeAt(at);
        out.append(Channel::kUncategorized);
    }
    return out;
}

const QStringList& orderedCategories(BrowserSectionIndex& index, const QList<Channel>& source, ChannelSortMode mode)
{
    if (!index.categories)
        index.categories = categoryNames(source);
    // Modes that don't sort share the providerDefault slot, so they need only one stored list.
    const int key = int(isSortingMode(mode) ? mode : ChannelSortMode::providerDefault);
    auto it = index.ordered.find(key);
    if (it == index.ordered.end())
        it = index.ordered.insert(key, orderNames(*index.categories, mode));
    return *it;
}

QList<Channel> itemsOf(BrowserSectionIndex& index, const QList<Channel>& source, const QString& name,
                       ChannelSortMode mode)
{
    auto by = index.byCategory.find(name);
    if (by == index.byCategory.end()) {
        QList<Channel> items;
        for (const Channel& c : source)
            if (categoryOf(c) == name)
                items.append(c);
        by = index.byCategory.insert(name, items);
    }
    // Modes other than az and za keep the catalogue's order.
    if (mode != ChannelSortMode::az && mode != ChannelSortMode::za)
        return *by;
    auto az = index.azByCategory.find(name);
    if (az == index.azByCategory.end()) {
        // Sorting works on a copy, because the list in byCategory must keep the catalogue's order.
        QList<Channel> sorted = *by;
        _sortByKey(sorted);
        az = index.azByCategory.insert(name, sorted);
    }
    if (mode == ChannelSortMode::az)
        return *az;
    auto za = index.zaByCategory.find(name);
    if (za == index.zaByCategory.end()) {
        // An exact mirror of the az list, so items with equal keys are reversed too.
        QList<Channel> reversed(az->crbegin(), az->crend());
        za = index.zaByCategory.insert(name, reversed);
    }
    return *za;
}

QStringList filterCategories(const QStringList& all, const QString& query, bool vod, FoldCache* foldCache)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return all;
    QStringList out;
    if (vod) {
        const QString fq = normalizeSearchKey(q);
        FoldCache local;
        FoldCache& cache = foldCache ? *foldCache : local;
        // A matching data pointer means the same list, without comparing names. It works because
        // the cache holds a reference to that list: the buffer can't be freed and reused, and a
        // change to the caller's list detaches it to a new address.
        if (cache.source.constData() != all.constData() || cache.folded.size() != all.size()) {
            cache.source = all;
            cache.folded.clear();
            cache.folded.reserve(all.size());
            for (const QString& n : all)
                cache.folded.append(normalizeSearchKey(n));
        }
        for (qsizetype i = 0; i < all.size(); ++i)
            if (cache.folded[i].contains(fq))
                out.append(all[i]);
        return out;
    }
    const QString lq = q.toLower();
    for (const QString& n : all)
        if (n.toLower().contains(lq))
            out.append(n);
    return out;
}

BrowserWindowSpec windowSpecFor(DeviceTier tier)
{
    return tier == DeviceTier::low ? BrowserWindowSpec{120, 48} : BrowserWindowSpec{300, 120};
}

int windowStart(int index, int count, const BrowserWindowSpec& spec)
{
    // With size 300 and pad 120, index 500 of 1000 starts at 380 and index 50 starts at 0. An
    // empty list also gives 0.
    return std::clamp(index - spec.pad, 0, std::max(count - 1, 0));
}

int windowLength(int start, int count, const BrowserWindowSpec& spec)
{
    // The last window is cut at the end: start 900 of 1000 with size 300 gives 100 rows. A start
    // past the end gives 0, never a negative length.
    return std::max(0, std::min(start + spec.size, count) - start);
}

} // namespace browser_data
