#pragma once

// The rules of the "My Library" lists that need no screen: which tab an item
// belongs to, the arrangement for a tab and sort, the counts per tab, the
// sections of an arranged list, and what a placeholder for an unavailable
// favourite says about itself.

#include "models/channel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// In this order (the tab segments' order).
enum class LibraryTab { all, live, movies, series };
// In this order: the sort pill cycles recent → az → za → recent.
enum class LibrarySort { recent, az, za };
enum class LibraryDir { up, down, left, right };
enum class FavUnavailableReason { absent, similar, otherVersion };

struct LibrarySection {
    LibraryTab tab = LibraryTab::live;
    int start = 0;
    int count = 0;
    bool operator==(const LibrarySection&) const = default;
};

// Items per tab, indexed by `LibraryTab`.
using LibraryCounts = std::array<int, 4>;

namespace library_policy {

// movies for type "movie", series for "series", live for anything else.
LibraryTab tabOf(const Channel& item);
// The items of `tab` (all: every item), grouped live, movies, series; in a
// group the recent sort puts higher ranks first (no rank counts as -1), az
// and za compare the collation key of the cleaned name; ties keep the input
// order.
QList<Channel> arrangeLibrary(const QList<Channel>& items, const QHash<QString, int>& ranks, LibrarySort sort,
                              LibraryTab tab);
LibraryCounts libraryCounts(const QList<Channel>& items);
// One section per run of one kind in the all tab; one section over the
// whole list in another; none for an empty list.
QList<LibrarySection> librarySectionsOf(const QList<Channel>& arranged, LibraryTab tab);
// A series item that is not an episode (its id is not "ep_…" or "s<n>_e…").
bool libraryIsBareSeries(const Channel& item);
bool isUnavailableFavorite(const Channel& item);
// Why a placeholder is one; none for an item that is no placeholder.
std::optional<FavUnavailableReason> favoriteUnavailableReason(const Channel& item);
// How many favourites the library resolves: the count clamped to 200..1000.
int libraryFavoritesLimit(int favorites);
// The next sort of the pill.
LibrarySort nextSort(LibrarySort sort);

} // namespace library_policy
