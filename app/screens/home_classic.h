#pragma once

// The rules of the classic home layout (windows that fit neither the TV nor
// the phone layout): sizes by width, the section cards' count texts, the age
// of the last update and which banners show. Its banner column also serves
// the TV and phone layouts.

#include <QDateTime>
#include <QString>

#include <optional>

class AppLocalizations;

namespace home_classic {

constexpr double kNarrowBelow = 520;
inline bool narrow(double windowWidth) { return windowWidth < kNarrowBelow; }
inline double cardHeight(bool narrow) { return narrow ? 150 : 196; }

// "+1250", or "0" below 1.
QString fmtCount(qint64 n);
// The subtitle of a section card: the word alone while the cards are
// unavailable; "+n word"; "Loading..." while not loaded; "0 word" after a
// synchronisation; else "Tap to load your content".
QString countFor(const AppLocalizations& l10n, bool cardsUnavailable, qint64 count, int loadState, bool everSynced,
                 const QString& word);
// Age of the last update: "now", "12m", "5h", "3d" (not localised).
QString updatedLabel(const QDateTime& lastUpdated, const QDateTime& now);

// What decides the banners.
struct BannerFacts {
    bool isFirstLoad = false;
    bool hasItems = false;
    bool firstLoadRunning = false;
    bool cardsUnavailable = false;
    bool providerExpired = false;
    bool hasError = false;
};
struct Banners {
    bool connecting = false;
    bool providerExpired = false;
    bool error = false;
    bool emptyHint = false;
    bool any() const { return connecting || providerExpired || error || emptyHint; }
    bool operator==(const Banners&) const = default;
};
Banners bannersFor(const BannerFacts& f);

// 26 % of the window width clamped to 280..380.
double guideBannerWidth(double windowWidth);
// The width of each of the paired guide and catch-up banners; none when
// they share the row equally (narrow or below 660).
std::optional<double> catchupPairWidth(bool narrow, double windowWidth);

// Horizontal insets of the top bar's centre block.
struct Insets {
    double start = 0;
    double end = 0;
    bool operator==(const Insets&) const = default;
};
Insets topBarInsets(double windowWidth, bool clockShown, bool chipVisible);
// The clock chip shows on windows at least 600 wide.
inline bool clockShown(double windowWidth) { return windowWidth >= 600; }

} // namespace home_classic
