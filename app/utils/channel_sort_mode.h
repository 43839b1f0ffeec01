#pragma once

#include <QLatin1StringView>
#include <QStringView>

// The content order of catalogue lists and categories.
enum class ChannelSortMode {
    providerDefault = 0, // the provider's own order
    az = 1,              // A to Z
    za = 2,              // Z to A
    favoritesFirst = 3,  // read from older stored choices; behaves exactly like providerDefault
};

// Preference keys of the content order and the two Arabic-content switches.
inline constexpr QLatin1StringView kContentOrderPrefKey{"content_order_pref"};
inline constexpr QLatin1StringView kContentArabicFirstKey{"content_arabic_first"};
inline constexpr QLatin1StringView kContentHideArabicKey{"content_hide_arabic"};

// True for the two modes that reorder a list.
inline constexpr bool isSortingMode(ChannelSortMode m) { return m == ChannelSortMode::az || m == ChannelSortMode::za; }

// The stored text of a mode: "az", "za", or "default" for every other mode.
inline constexpr QLatin1StringView channelSortModeText(ChannelSortMode m)
{
    switch (m) {
    case ChannelSortMode::az: return QLatin1StringView("az");
    case ChannelSortMode::za: return QLatin1StringView("za");
    default: return QLatin1StringView("default");
    }
}

// "az" and "za" give their modes; any other stored text gives providerDefault.
inline ChannelSortMode channelSortModeFromText(QStringView text)
{
    if (text == u"az")
        return ChannelSortMode::az;
    if (text == u"za")
        return ChannelSortMode::za;
    return ChannelSortMode::providerDefault;
}

// The mode a picker shows as selected (favoritesFirst shows providerDefault).
inline constexpr ChannelSortMode channelSortModeShown(ChannelSortMode m)
{
    return isSortingMode(m) ? m : ChannelSortMode::providerDefault;
}

// The modes a picker offers, in order.
inline constexpr ChannelSortMode kChannelSortPickerModes[] = {ChannelSortMode::providerDefault, ChannelSortMode::az,
                                                              ChannelSortMode::za};
