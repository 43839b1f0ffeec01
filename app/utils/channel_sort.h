#pragma once

#include "models/text_sanitizer.h"
#include "utils/channel_sort_mode.h"

#include <QList>
#include <QObject>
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

class Prefs;

// A boolean that tells its listeners when its value changes (and only then).
class ObservableFlag : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY changed FINAL)
public:
    bool value() const { return _value; }
    // Sets the value; listeners hear of it only when it differs.
    void set(bool value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed();
    }

signals:
    void changed();

private:
    bool _value = false;
};

// The app-wide content order and the two Arabic-content switches. Loaded
// once at start; the settings pickers change them; lists read them when
// they are made or rebuilt. Only az, za and the provider's order are kept.
class ContentOrderPref {
public:
    // Reads the three values from `prefs` (the app's store when null). A
    // store that cannot be read leaves the provider's order and both
    // switches off.
    static void load(Prefs* prefs = nullptr);
    // The mode at once (every mode but az and za becomes the provider's
    // order), then its text "az", "za" or "default" in the store.
    static void set(ChannelSortMode mode, Prefs* prefs = nullptr);
    static void setSeriesArabicFirst(bool on, Prefs* prefs = nullptr);
    static void setHideArabic(bool on, Prefs* prefs = nullptr);

    // A plain value: changing it notifies nobody.
    static ChannelSortMode current();
    static ObservableFlag& seriesArabicFirst();
    static ObservableFlag& hideArabic();

    // Back to the initial values without notifying (tests).
    static void resetForTests();
};
