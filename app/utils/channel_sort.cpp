#include "utils/channel_sort.h"

#include "utils/collation_key.h"
#include "services/prefs.h"

#include <QSignalBlocker>

namespace {

QStringList sortByKeys(const QStringList& names, const std::vector<QString>& keys, bool descending)
{
    std::vector<qsizetype> order(static_cast<size_t>(names.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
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
    if (arabicFirst) {
        QStringList arabic, rest;
        for (const QString& n : std::as_const(others))
            (isArabicCategoryName(n) ? arabic : rest).append(n);
        others = arabic + rest;
    }
    others += uncategorized;
    return others;
}

// ---------------------------------------------------------------- content order

namespace {
ChannelSortMode g_current = ChannelSortMode::providerDefault;

Prefs* storeOf(Prefs* prefs)
{
    return prefs ? prefs : &Prefs::instance();
}
} // namespace

void ContentOrderPref::load(Prefs* prefs)
{
    ChannelSortMode mode = ChannelSortMode::providerDefault;
    bool arabicFirst = false;
    bool hide = false;
    try {
        Prefs* store = storeOf(prefs);
        mode = channelSortModeFromText(store->stringOr(QString(kContentOrderPrefKey), QString()));
        arabicFirst = store->boolOr(QString(kContentArabicFirstKey), false);
        hide = store->boolOr(QString(kContentHideArabicKey), false);
    } catch (...) {
        mode = ChannelSortMode::providerDefault;
        arabicFirst = false;
        hide = false;
    }
    g_current = mode;
    seriesArabicFirst().set(arabicFirst);
    hideArabic().set(hide);
}

void ContentOrderPref::set(ChannelSortMode mode, Prefs* prefs)
{
    g_current = isSortingMode(mode) ? mode : ChannelSortMode::providerDefault;
    try {
        storeOf(prefs)->setString(QString(kContentOrderPrefKey), QString(channelSortModeText(g_current)));
    } catch (...) {
    }
}

void ContentOrderPref::setSeriesArabicFirst(bool on, Prefs* prefs)
{
    seriesArabicFirst().set(on);
    try {
        storeOf(prefs)->setBool(QString(kContentArabicFirstKey), on);
    } catch (...) {
    }
}

void ContentOrderPref::setHideArabic(bool on, Prefs* prefs)
{
    hideArabic().set(on);
    try {
        storeOf(prefs)->setBool(QString(kContentHideArabicKey), on);
    } catch (...) {
    }
}

ChannelSortMode ContentOrderPref::current() { return g_current; }

ObservableFlag& ContentOrderPref::seriesArabicFirst()
{
    static ObservableFlag flag;
    return flag;
}

ObservableFlag& ContentOrderPref::hideArabic()
{
    static ObservableFlag flag;
    return flag;
}

void ContentOrderPref::resetForTests()
{
    g_current = ChannelSortMode::providerDefault;
    QSignalBlocker a(&seriesArabicFirst());
    QSignalBlocker b(&hideArabic());
    seriesArabicFirst().set(false);
    hideArabic().set(false);
}
