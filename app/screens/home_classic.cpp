/*
 * Pure functions that turn widths, counts and load facts into the classic home's texts, banner
 * flags and sizes. They keep no state; the home screen calls countFor, updatedLabel and bannersFor
 * whenever one of its texts or flags is read. In countFor and updatedLabel the order of the tests
 * decides the result.
 */
#include "screens/home_classic.h"

#include "l10n/app_localizations.h"

#include <algorithm>

namespace home_classic {

QString fmtCount(qint64 n) { return n < 1 ? QStringLiteral("0") : QStringLiteral("+") + QString::number(n); }

QString countFor(const AppLocalizations& l10n, bool cardsUnavailable, qint64 count, int loadState, bool everSynced,
                 const QString& word)
{
    if (cardsUnavailable)
        return word;
    // A known count wins over the load state, so 1250 items read "+1250" even during a load.
    if (count > 0)
        return fmtCount(count) + QLatin1Char(' ') + word;
    if (loadState != 2)
        return l10n.loadingEllipsis();
    if (everSynced)
        return QStringLiteral("0 ") + word;
    return l10n.tapToLoadContent();
}

QString updatedLabel(const QDateTime& lastUpdated, const QDateTime& now)
{
    // A date ahead of the clock counts as zero seconds, hence "now". Divisions round down: 7199 s
    // give "1h".
    const qint64 secs = std::max<qint64>(0, lastUpdated.secsTo(now));
    if (secs < 60)
        return QStringLiteral("now");
    if (secs < 3600)
        return QString::number(secs / 60) + QLatin1Char('m');
    if (secs >= 86400)
        return QString::number(secs / 86400) + QLatin1Char('d');
    return QString::number(secs / 3600) + QLatin1Char('h');
}

Banners bannersFor(const BannerFacts& f)
{
    Banners b;
    // isFirstLoad separates connecting from error and emptyHint, and hasError separates those two.
    b.connecting = f.isFirstLoad && !f.hasItems && !f.firstLoadRunning && !f.cardsUnavailable;
    b.providerExpired = f.providerExpired && !f.firstLoadRunning;
    b.error = f.hasError && !f.hasItems && !f.firstLoadRunning && !f.isFirstLoad;
    b.emptyHint = !f.hasItems && !f.hasError && !f.firstLoadRunning && !f.isFirstLoad && !f.cardsUnavailable;
    return b;
}

double guideBannerWidth(double w) { return std::clamp(0.26 * w, 280.0, 380.0); }

std::optional<double> catchupPairWidth(bool narrow, double w)
{
    if (!narrow && w >= 660)
        return guideBannerWidth(w);
    return std::nullopt;
}

Insets topBarInsets(double w, bool clock, bool chip)
{
    // From 840 up both sides take the wider inset, which keeps the block centred.
    if (w >= 840) {
        const double side = std::max(clock ? 168.0 : 0.0, chip ? 200.0 : 0.0);
        return {side, side};
    }
    return {chip ? 58.0 : 0.0, clock ? 168.0 : 0.0};
}

} // namespace home_classic
