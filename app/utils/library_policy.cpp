#include "utils/library_policy.h"

#include "models/text_sanitizer.h"
#include "utils/collation_key.h"
#include "utils/search_keys.h"

#include <QRegularExpression>

#include <algorithm>

namespace library_policy {

LibraryTab tabOf(const Channel& item)
{
    if (item.isType(QStringLiteral("movie")))
        return LibraryTab::movies;
    if (item.isType(QStringLiteral("series")))
        return LibraryTab::series;
    return LibraryTab::live;
}

namespace {
int groupOf(const Channel& c)
{
    switch (tabOf(c)) {
    case LibraryTab::movies: return 1;
    case LibraryTab::series: return 2;
    default: return 0;
    }
}
} // namespace

QList<Channel> arrangeLibrary(const QList<Channel>& items, const QHash<QString, int>& ranks, LibrarySort sort,
                              LibraryTab tab)
{
    struct Entry {
        int group;
        int rank;
        QString key;
        qsizetype pos;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Channel& c = items[i];
        if (tab != LibraryTab::all && tabOf(c) != tab)
            continue;
        Entry e{groupOf(c), ranks.value(c.streamUrl, -1), QString(), i};
        if (sort != LibrarySort::recent) {
            const QString clean = TextSanitizer::clean(c.name);
            e.key = collationKeyFromNormalized(normalizeSearchKey(clean), clean);
        }
        entries.push_back(std::move(e));
    }
    std::stable_sort(entries.begin(), entries.end(), [sort](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        switch (sort) {
        case LibrarySort::recent: return a.rank > b.rank;
        case LibrarySort::az: return a.key < b.key;
        case LibrarySort::za: return a.key > b.key;
        }
        return false;
    });
    QList<Channel> out;
    out.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries)
        out.append(items[e.pos]);
    return out;
}

LibraryCounts libraryCounts(const QList<Channel>& items)
{
    LibraryCounts n{int(items.size()), 0, 0, 0};
    for (const Channel& c : items)
        ++n[size_t(tabOf(c))];
    return n;
}

QList<LibrarySection> librarySectionsOf(const QList<Channel>& arranged, LibraryTab tab)
{
    QList<LibrarySection> out;
    if (arranged.isEmpty())
        return out;
    if (tab != LibraryTab::all) {
        out.append({tab, 0, int(arranged.size())});
        return out;
    }
    for (int i = 0; i < arranged.size(); ++i) {
        const LibraryTab t = tabOf(arranged[i]);
        if (out.isEmpty() || out.last().tab != t)
            out.append({t, i, 0});
        ++out.last().count;
    }
    return out;
}

bool libraryIsBareSeries(const Channel& item)
{
    static const QRegularExpression episodeId(QStringLiteral("^(ep_|s\\d+_e)"));
    return item.isType(QStringLiteral("series")) && !episodeId.match(item.id).hasMatch();
}

bool isUnavailableFavorite(const Channel& item) { return item.id.startsWith(QLatin1String("unavail:")); }

std::optional<FavUnavailableReason> favoriteUnavailableReason(const Channel& item)
{
    if (!isUnavailableFavorite(item))
        return std::nullopt;
    if (item.id.startsWith(QLatin1String("unavail:v:")))
        return FavUnavailableReason::otherVersion;
    if (item.id.startsWith(QLatin1String("unavail:s:")))
        return FavUnavailableReason::similar;
    return FavUnavailableReason::absent;
}

int libraryFavoritesLimit(int favorites) { return std::clamp(favorites, 200, 1000); }

LibrarySort nextSort(LibrarySort sort)
{
    switch (sort) {
    case LibrarySort::recent: return LibrarySort::az;
    case LibrarySort::az: return LibrarySort::za;
    case LibrarySort::za: return LibrarySort::recent;
    }
    return LibrarySort::recent;
}

} // namespace library_policy
