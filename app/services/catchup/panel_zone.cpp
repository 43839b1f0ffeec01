/*
 * Checks time zone names and computes how far a zone's UTC offset moves between two instants, for
 * example across a daylight-saving change. shiftSecAsync() runs shiftSec() on a pool thread and
 * waits a limited time. Both answer 0 when no usable shift is found.
 */
#include "services/catchup/panel_zone.h"

#include "services/catchup/catchup_url.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtConcurrent>

#include <QCoroSignal>

#include <atomic>

namespace PanelZone {
namespace {

// Allows one to four parts joined by "/", such as "Europe/Berlin"; dots and spaces are refused.
const QRegularExpression& nameRe()
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+\\-]*(?:/[A-Za-z0-9_+\\-]+){0,3}$"));
    return re;
}

// Whether the zone database could be read at all; once it could not, every
// shift is 0 for the rest of the process.
std::atomic<int> g_databaseState{0}; // 0 unknown, 1 available, -1 failed

// The state is atomic because pool threads get here through shiftSecAsync().
bool databaseAvailable()
{
    int state = g_databaseState.load();
    if (state == 0) {
        state = QTimeZone::availableTimeZoneIds().isEmpty() ? -1 : 1;
        g_databaseState.store(state);
    }
    return state > 0;
}

} // namespace

std::optional<QString> cleanName(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString name = value.toString().trimmed();
    if (name.isEmpty() || name.size() > 64 || !nameRe().match(name).hasMatch())
        return std::nullopt;
    return name;
}

// The offset at `atSec` minus the one at `fromSec`: from winter to summer time in Berlin, 7,200 -
// 3,600 gives 3,600. Exactly three hours is kept, more counts as no shift.
qint64 shiftSec(const QString& zone, qint64 fromSec, qint64 atSec)
{
    if (!databaseAvailable())
        return 0;
    const QByteArray id = zone.toUtf8();
    if (!QTimeZone::isTimeZoneIdAvailable(id))
        return 0;
    const QTimeZone tz(id);
    if (!tz.isValid())
        return 0;
    const qint64 d = static_cast<qint64>(tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(atSec, Qt::UTC)))
                     - tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(fromSec, Qt::UTC));
    const qint64 q = quantizeOffsetSec(d);
    return (q > 10'800 || q < -10'800) ? 0 : q;
}

QCoro::Task<qint64> shiftSecAsync(std::optional<QString> zone, qint64 fromSec, qint64 atSec)
{
    if (!zone)
        co_return 0;
    // The lambda holds copies, since the job may outlive this coroutine.
    QFuture<qint64> job = QtConcurrent::run([z = *zone, fromSec, atSec] { return shiftSec(z, fromSec, atSec); });
    if (!job.isFinished()) {
        QFutureWatcher<qint64> watcher;
        watcher.setFuture(job);
        // The job may end while the watcher is being attached; then there is nothing to wait for.
        if (!job.isFinished())
            co_await qCoro(&watcher, &QFutureWatcher<qint64>::finished, std::chrono::milliseconds(2000));
    }
    // A job still running after the limit is left to finish on its own.
    co_return job.isFinished() && job.resultCount() > 0 ? job.result() : 0;
}

} // namespace PanelZone
