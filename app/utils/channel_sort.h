#pragma once

#include "models/text_sanitizer.h"
#include "utils/channel_sort_mode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

// How catalogue lists and category names are ordered for A–Z, Z–A and the
// provider's order. Every sort computes each key once and sorts positions.

// Sorts channels in place by their cleaned, lower-cased names (code-unit
// order). `C` has a `name` text (the shared channel model). Lists of 0 or 1
// item are left as they are; equal keys keep their order.
template <class C>
void _sortByKey(QList<C>& channels)
{
    const qsizetype n = channels.size();
    if (n < 2)
        return;
    std::vector<QString> keys;
    keys.reserve(size_t(n));
    for (const C& c : std::as_const(channels))
        keys.push_back(TextSanitizer::clean(c.name).toLower());
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<C> sorted;
    sorted.reserve(n);
    for (qsizetype i : order)
        sorted.append(std::move(channels[i]));
    channels = std::move(sorted);
}

// Names in collation-key order (descending when asked); equal keys keep
// their input order in both directions. Fewer than 2 names: the input.
QStringList _sortNamesByCollation(const QStringList& names, bool descending);

// Category names for the mode: sorted for az/za (by lower-case form, or by
// collation key with `useCollation`), Arabic category names first with
// `arabicFirst`, and "Uncategorized" last whenever anything is reordered.
// Without sorting and without `arabicFirst` the very same list comes back.
QStringList orderCategoryNames(const QStringList& names, ChannelSortMode mode, bool arabicFirst = false,
                               bool useCollation = false);
