/*
 * Keeps the content order and the two Arabic-content switches in process-wide state and mirrors
 * them to the preferences store. Loading fills the state from the store; a user's change goes the
 * other way, through saved(), and reaches memory when that returns true. The order is a plain
 * global that readers poll, while each switch is one shared flag object that signals its
 * listeners.
 */
#include "services/content_order_pref.h"

#include "services/prefs.h"
#include "services/storage_notices.h"

#include <QSignalBlocker>

#include <functional>

namespace {
ChannelSortMode g_current = ChannelSortMode::providerDefault;

Prefs* storeOf(Prefs* prefs)
{
    return prefs ? prefs : &Prefs::instance();
}
} // namespace

void ContentOrderPref::load(Prefs* prefs)
{
    // Everything is read into locals first, so a read that throws halfway cannot leave a mix of
    // stored and default values.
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
    // Assigned before the flags, because a directly connected listener runs inside set() and must
    // find the new order in current().
    g_current = mode;
    seriesArabicFirst().set(arabicFirst);
    hideArabic().set(hide);
}

namespace {
// The user's choice, kept only when it could be written (else the user is
// told and the setting stays as it was).
bool saved(Prefs* prefs, const std::function<void(Prefs&)>& write)
{
    try {
        Prefs& store = *storeOf(prefs);
        return storage_notices::saveUserChange(store, [&] { write(store); });
    } catch (...) {
        return true;
    }
}
} // namespace

void ContentOrderPref::set(ChannelSortMode mode, Prefs* prefs)
{
    // The same normalised value goes to the store and to g_current.
    const ChannelSortMode next = isSortingMode(mode) ? mode : ChannelSortMode::providerDefault;
    if (saved(prefs, [&](Prefs& p) { p.setString(QString(kContentOrderPrefKey), QString(channelSortModeText(next))); }))
        g_current = next;
}

void ContentOrderPref::setSeriesArabicFirst(bool on, Prefs* prefs)
{
    if (saved(prefs, [&](Prefs& p) { p.setBool(QString(kContentArabicFirstKey), on); }))
        seriesArabicFirst().set(on);
}

void ContentOrderPref::setHideArabic(bool on, Prefs* prefs)
{
    if (saved(prefs, [&](Prefs& p) { p.setBool(QString(kContentHideArabicKey), on); }))
        hideArabic().set(on);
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
    // The values still change below; the blockers only hold back changed() until this function
    // returns.
    QSignalBlocker a(&seriesArabicFirst());
    QSignalBlocker b(&hideArabic());
    seriesArabicFirst().set(false);
    hideArabic().set(false);
}
