#include "services/content_order_pref.h"

#include "services/prefs.h"

#include <QSignalBlocker>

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
