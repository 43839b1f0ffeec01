#pragma once

// The content order and the two Arabic-content switches, as the
// preferences store keeps them for the whole app.

#include "utils/channel_sort_mode.h"

#include <QObject>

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
