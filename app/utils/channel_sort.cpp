/*
 * Orders category names by keys computed once per name, sorting positions instead of the strings.
 * `orderCategoryNames` works in passes: it sets "Uncategorized" aside, sorts the others, moves
 * Arabic names forward and puts the set-aside names back last.
 */
#include "utils/channel_sort.h"

#include "utils/collation_key.h"

namespace {

// `keys[i]` must belong to `names[i]`; the sorted positions index both.
QStringList sortByKeys(const QStringList& names, const std::vector<QString>& keys, bool descending)
{
    std::vector<qsizetype> order(static_cast<size_t>(names.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Descending swaps the operands instead of reversing an ascending result, which would also
    // reverse names with equal keys.
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[b] < keys[a]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QStringList out;
    out.reserve(names.size());
    for (qsizetype i : order)
        out.append(names.at(i));
    return out;
}

} // namespace

QStringList _sortNamesByCollation(const QStringList& names, bool descending)
{
    if (names.size() < 2)
        return names;
    std::vector<QString> keys;
    keys.reserve(size_t(names.size()));
    for (const QString& n : names)
        keys.push_back(collationKeyOf(n));
    return sortByKeys(names, keys, descending);
}

QStringList orderCategoryNames(const QStringList& names, ChannelSortMode mode, bool arabicFirst, bool useCollation)
{
    const bool sorted = isSortingMode(mode);
    if (!sorted && !arabicFirst)
        return names;

    QStringList others;
    // A list, so repeated "Uncategorized" entries all survive.
    QStringList uncategorized;
    others.reserve(names.size());
    for (const QString& n : names)
        (n == u"Uncategorized" ? uncategorized : others).append(n);

    if (sorted) {
        const bool desc = mode == ChannelSortMode::za;
        if (useCollation) {
            others = _sortNamesByCollation(others, desc);
        } else {
            std::vector<QString> keys;
            keys.reserve(size_t(others.size()));
            for (const QString& n : std::as_const(others))
                keys.push_back(n.toLower());
            others = sortByKeys(others, keys, desc);
        }
    }
    // Splitting after the sort keeps both groups in sorted order; in an unsorted mode they keep
    // the order they came in.
    if (arabicFirst) {
        QStringList arabic, rest;
        for (const QString& n : std::as_const(others))
            (isArabicCategoryName(n) ? arabic : rest).append(n);
        others = arabic + rest;
    }
    others += uncategorized;
    return others;
}
