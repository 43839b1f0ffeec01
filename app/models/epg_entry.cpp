/*
 * Formats a programme's start and stop as zero-padded 24-hour times in one zone, so 9:05 reads
 * 09:05.
 */
#include "models/epg_entry.h"

#include <QTime>

QString EpgEntry::timeRange(const QTimeZone& zone) const
{
    auto hm = [&](const QDateTime& t) {
        const QTime local = t.toTimeZone(zone).time();
        return QStringLiteral("%1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(local.minute(), 2, 10, QLatin1Char('0'));
    };
    return hm(start) + QStringLiteral(" \u2013 ") + hm(stop);
}
