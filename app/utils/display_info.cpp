/*
 * Asks the host for display facts, validates them and turns them into a one-line log record. probe
 * answers from the process-wide cache when it can and otherwise joins the shared flight, whose ask
 * call fills the cache. Failures of any kind end as an empty optional, which record still turns
 * into a line.
 */
#include "utils/display_info.h"

#include "core/host_bridge.h"
#include "core/shared_flight.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

namespace {

std::optional<DisplayInfo>& cached()
{
    static std::optional<DisplayInfo> c;
    return c;
}

// Probes that start while one is asking the host wait for its answer.
SharedFlight<std::optional<DisplayInfo>>& flight()
{
    static SharedFlight<std::optional<DisplayInfo>> f;
    return f;
}

// A missing, non-numeric or non-finite entry reads as 0, which parse takes as unknown.
double number(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// Asks the host once; facts are kept for the run.
QCoro::Task<std::optional<DisplayInfo>> ask(HostBridge* bridge)
{
    HostBridge& host = bridge ? *bridge : HostBridge::instance();
    std::optional<DisplayInfo> result;
    try {
        auto call = host.getDisplayInfo(DisplayInfo::kTimeoutMs);
        const HostReply reply = co_await call;
        if (reply.ok())
            result = DisplayInfo::parse(reply.value);
    } catch (...) {
        // An exception from the host call counts as no facts, so it does not reach the probes that
        // wait.
        result.reset();
    }
    if (result)
        cached() = result;
    co_return result;
}

} // namespace

std::optional<DisplayInfo> DisplayInfo::parse(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = reply.toMap();
    DisplayInfo d;
    d.modeW = int(number(m, "modeW"));
    d.modeH = int(number(m, "modeH"));
    d.hz = number(m, "hz");
    d.winW = int(number(m, "winW"));
    d.winH = int(number(m, "winH"));
    d.density = number(m, "density");
    d.maxModeW = int(number(m, "maxModeW"));
    d.maxModeH = int(number(m, "maxModeH"));
    if (d.modeW <= 0 && d.winW <= 0)
        return std::nullopt;
    return d;
}

QCoro::Task<std::optional<DisplayInfo>> DisplayInfo::probe(HostBridge* bridge)
{
    // Once facts are cached the bridge argument plays no part.
    if (cached())
        co_return cached();
    auto joined = flight().join([bridge]() { return ask(bridge); });
    const std::optional<DisplayInfo> result = co_await joined;
    co_return result;
}

QString DisplayInfo::record(const std::optional<DisplayInfo>& info)
{
    if (!info)
        return QStringLiteral("{\"ok\":false}");
    const DisplayInfo& d = *info;
    // In the record's order; every value is digits and separators, so no
    // text needs escaping.
    const QStringList parts = {
        QStringLiteral("\"ok\":true"),
        QStringLiteral("\"mode\":\"%1x%2@%3\"").arg(d.modeW).arg(d.modeH).arg(d.hz, 0, 'f', 1),
        QStringLiteral("\"max\":\"%1x%2\"").arg(d.maxModeW).arg(d.maxModeH),
        QStringLiteral("\"win\":\"%1x%2\"").arg(d.winW).arg(d.winH),
        QStringLiteral("\"density\":\"%1\"").arg(d.density, 0, 'f', 2),
        QStringLiteral("\"phys4k\":") + (d.modeW >= 3840 || d.modeH >= 2160 ? QStringLiteral("true") : QStringLiteral("false")),
    };
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QCoro::Task<void> DisplayInfo::probeAndLog(HostBridge* bridge, std::function<void(const QString&)> sink)
{
    auto p = probe(bridge);
    const std::optional<DisplayInfo> info = co_await p;
    const QString line = record(info);
    if (sink)
        sink(line);
    else
        qDebug().noquote() << "[Display]" << line;
}

void DisplayInfo::resetForTests()
{
    // The flight is replaced along with the cache; otherwise a later probe could still join a
    // request begun before the reset.
    cached().reset();
    flight() = SharedFlight<std::optional<DisplayInfo>>();
}
