/*
 * Turns the guide's facts into what the screen shows, as plain functions that keep no state
 * between calls: time, zone and strings come in as arguments. The gate path runs from `guideGate`,
 * which picks a gate from the facts, to `guideGateFace`, which gives that gate its icon, texts and
 * button. The update path runs from `guidePanelData`, which names the stage, to `guideUpdateLine`
 * and `guideUpdateHint`, which compare that name. `guideRowLayout` stands apart and cuts one row's
 * programmes into cells.
 */
#include "screens/epg_guide_rules.h"

#include "utils/guide_nav.h"

#include <algorithm>
#include <cmath>

namespace {
// These arrays are indexed by the enum's value, so their order has to follow the enums. The stage
// names are also compared as text below and used as the panel's step names.
const char* const kStages[] = {"checking", "downloading", "preparing", "saving"};
const char* const kResults[] = {"ok", "failed", "cancelled", "empty", "notStored"};
const char* const kGates[] = {"ready", "indexing", "noData", "expired", "needsLive", "connecting", "preparing", "failed"};
} // namespace

QString guideUpdateStageName(GuideUpdateStage s) { return QLatin1String(kStages[int(s)]); }
QString guideUpdateResultText(GuideUpdateResult r) { return QStringLiteral("GuideUpdateResult.") + QLatin1String(kResults[int(r)]); }
QString guideGateText(GuideGate g) { return QStringLiteral("GuideGate.") + QLatin1String(kGates[int(g)]); }

GuideGate guideGate(const GuideGateFacts& f)
{
    if (f.ready)
        return GuideGate::ready;
    // Without an update source there is no expired or live-list gate: what is left is indexing, no
    // data, or how the direct load went.
    if (!f.hasUpdateSource) {
        if (f.epgHasData)
            return f.hasIndex ? GuideGate::noData : GuideGate::indexing;
        if (f.noSource)
            return f.restoring ? GuideGate::connecting : GuideGate::noData;
        if (f.epgLoading || f.loading || !f.tried)
            return GuideGate::preparing;
        return GuideGate::failed;
    }
    if (f.noSource)
        return f.restoring ? GuideGate::connecting : GuideGate::noData;
    if (f.needsLive)
        return GuideGate::needsLive;
    // `ready` has returned already, so an index that exists at this point is one without
    // categories: that is no data, not a build still to wait for.
    if (f.epgHasData && !f.expired)
        return f.hasIndex ? GuideGate::noData : GuideGate::indexing;
    if (f.updating)
        return GuideGate::preparing;
    if (f.expired)
        return GuideGate::expired;
    if (f.updateFailed)
        return GuideGate::failed;
    // A failure is shown once an attempt was made and nothing is loading or waiting for the live
    // list. Until then the gate stays at preparing.
    if (!f.epgLoading && !f.loading && !f.awaitLive && f.tried)
        return GuideGate::failed;
    return GuideGate::preparing;
}

int guideRound(double v) { return int(std::round(v)); }

QString guideMb(qint64 bytes)
{
    // Rounds to whole tenths first, so that a half goes away from zero: 1,310,720 bytes are 12.5
    // tenths, which become 13 and print as "1.3".
    const double tenths = std::round(double(bytes) * 10.0 / 1048576.0);
    return QString::number(tenths / 10.0, 'f', 1);
}

GuideGateFace guideGateFace(const AppLocalizations& l, GuideGate gate, bool noSource, double indexProgress,
                            qint64 wireBytes)
{
    GuideGateFace f;
    switch (gate) {
    case GuideGate::ready:
    case GuideGate::connecting:
    case GuideGate::preparing: f.message = l.guidePreparing(); break;
    case GuideGate::indexing:
        f.message = l.guidePreparing();
        if (indexProgress > 0 && indexProgress < 1)
            f.message += QStringLiteral("  ") + QString::number(guideRound(indexProgress * 100)) + QLatin1Char('%');
        break;
    case GuideGate::noData:
        f.icon = QStringLiteral("eventBusy");
        f.message = l.guideNoData();
        if (noSource)
            f.button = l.retry();
        break;
    case GuideGate::failed:
        f.icon = QStringLiteral("cloudOff");
        f.message = l.guideUnavailable();
        f.button = l.retry();
        break;
    case GuideGate::expired:
        f.icon = QStringLiteral("update");
        f.message = l.guideExpired();
        if (wireBytes > 0)
            f.sizeHint = l.guideUpdateSizeHint(guideMb(wireBytes));
        f.button = l.guideUpdateAction();
        break;
    case GuideGate::needsLive:
        f.icon = QStringLiteral("liveTv");
        f.message = l.guideNeedsLive();
        break;
    }
    return f;
}

QString guideUpdateLine(const AppLocalizations& l, const LoadingPanelData& d)
{
    if (d.stage == QLatin1String("downloading")) {
        if (d.received <= 0)
            return l.guideChecking();
        if (d.total <= 0)
            return l.guideDownloadingMb(guideMb(d.received));
        // Clamped because more bytes may arrive than the total announced: 105 of 100 shows as 100.
        const int pct = std::clamp(guideRound(double(d.received) * 100.0 / double(d.total)), 0, 100);
        return l.guideDownloadingPct(pct, guideMb(d.received), guideMb(d.total));
    }
    if (d.stage == QLatin1String("preparing")) {
        if (!d.fraction)
            return l.guideMatching();
        return l.guideMatchingPct(std::clamp(guideRound(*d.fraction * 100.0), 0, 100));
    }
    if (d.stage == QLatin1String("saving"))
        return l.guideSaving();
    return l.guideChecking();
}

std::optional<QString> guideUpdateHint(const AppLocalizations& l, const LoadingPanelData& d, int elapsedS)
{
    const bool early = d.stage == QLatin1String("checking") || d.stage == QLatin1String("downloading");
    if (d.received <= 0 && early && elapsedS >= 5)
        return l.loadWaitingProvider();
    const bool late = d.stage == QLatin1String("preparing") || d.stage == QLatin1String("saving");
    if (late && elapsedS >= 120)
        return l.loadSlowDevice();
    return std::nullopt;
}

LoadingPanelData guidePanelData(const std::optional<GuideUpdateProgress>& p)
{
    if (!p)
        return LoadingPanelData::checking();
    return {guideUpdateStageName(p->stage), p->received, p->total, p->fraction};
}

std::optional<int> guideUpdatePct(const std::optional<GuideUpdateProgress>& p)
{
    if (!p || p->stage != GuideUpdateStage::downloading || p->received <= 0 || p->total <= 0)
        return std::nullopt;
    // The cap comes before the rounding, so 99.7 becomes 99, and a download that has all its bytes
    // still shows 99 while its stage lasts.
    const double pct = std::clamp(double(p->received) * 100.0 / double(p->total), 0.0, 99.0);
    return guideRound(pct);
}

QString guideUpdateChipLabel(const AppLocalizations& l, bool updating, const std::optional<GuideUpdateProgress>& p)
{
    if (!updating)
        return l.guideUpdateAction();
    if (const auto pct = guideUpdatePct(p))
        return l.guideUpdatingPct(*pct);
    return l.guideUpdating();
}

QString guideUpdatedCaption(const AppLocalizations& l, const QDateTime& builtAt, const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime built = builtAt.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    // Counts calendar days in the zone, not spans of 24 hours: built at 23:50 and read at 00:10,
    // the guide was updated "yesterday". A date ahead of today falls under "today".
    const qint64 days = built.date().daysTo(today);
    const QString time = guideHm(builtAt.toMSecsSinceEpoch(), zone);
    if (days <= 0)
        return l.guideUpdatedToday(time);
    if (days == 1)
        return l.guideUpdatedYesterday(time);
    return l.guideUpdatedOn(l.mediumDate(built.date()));
}

bool guideCacheStale(const QDateTime& builtAt, const QDateTime& now)
{
    return builtAt.msecsTo(now) > 86'400'000LL;
}

GuideHeaderLayout guideHeaderLayout(double width, bool chipShown)
{
    GuideHeaderLayout h;
    h.compactDetail = (chipShown && width < 1100) || width < 700;
    h.chipMaxWidth = width < 1100 ? 96 : 150;
    h.clockChip = width >= 960;
    h.showCaption = width >= 1100;
    return h;
}

QList<GuideCell> guideRowLayout(const EpgSchedule& programmes, qint64 viewStart, qint64 spanMs, double pxPerMs, qint64 now)
{
    QList<GuideCell> cells;
    const qint64 viewEnd = viewStart + spanMs;
    // The right end of the last cell placed. With A 10:00–11:00 and B 10:30–11:30, B's cell starts
    // at 11:00.
    qint64 edge = viewStart;
    for (int i = 0; i < programmes.size(); ++i) {
        const EpgEntry& p = programmes.at(i);
        const qint64 start = guideStartMs(p);
        const qint64 stop = guideStopMs(p);
        // Stopping here relies on the programmes being sorted by start time.
        if (start >= viewEnd)
            break;
        if (stop <= viewStart || start >= stop)
            continue;
        const qint64 left = std::max({viewStart, edge, start});
        const qint64 right = std::min(stop, viewEnd);
        if (left >= right)
            continue;
        GuideCell c;
        c.prog = i;
        c.x = double(left - viewStart) * pxPerMs;
        // Leaves a gap of 2 px before the next cell. At 4 px a minute, 30 minutes give 118 px,
        // while 3 minutes would give 10 and are raised to 14.
        c.width = std::max(14.0, double(right - left) * pxPerMs - 2.0);
        c.airing = start <= now && now < stop;
        c.past = now >= stop;
        // Measured over the programme's own times, not over the part of it the cell shows.
        c.progress = c.airing ? std::clamp(double(now - start) / double(stop - start), 0.0, 1.0) : 0.0;
        c.showTitle = c.width >= 28;
        c.showStart = c.width >= 84;
        cells.append(c);
        edge = right;
    }
    return cells;
}
