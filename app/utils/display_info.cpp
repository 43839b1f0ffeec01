#include "utils/display_info.h"

#include "core/host_bridge.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <memory>

namespace {

std::optional<DisplayInfo>& cached()
{
    static std::optional<DisplayInfo> c;
    return c;
}

struct Pending {
    bool done = false;
    std::optional<DisplayInfo> result;
    std::vector<std::coroutine_handle<>> waiters;
};
std::shared_ptr<Pending>& pending()
{
    static std::shared_ptr<Pending> p;
    return p;
}

struct PendingAwaiter {
    std::shared_ptr<Pending> p;
    bool await_ready() const noexcept { return p->done; }
    void await_suspend(std::coroutine_handle<> h) { p->waiters.push_back(h); }
    std::optional<DisplayInfo> await_resume() const { return p->result; }
};

double number(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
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
    if (cached())
        co_return cached();
    if (pending() && !pending()->done) {
        PendingAwaiter aw{pending()};
        auto r = co_await aw;
        co_return r;
    }
    auto p = std::make_shared<Pending>();
    pending() = p;
    HostBridge& host = bridge ? *bridge : HostBridge::instance();
    std::optional<DisplayInfo> result;
    try {
        auto call = host.getDisplayInfo(kTimeoutMs);
        const HostReply reply = co_await call;
        if (reply.ok())
            result = parse(reply.value);
    } catch (...) {
        result.reset();
    }
    cached() = result;
    if (!result)
        pending().reset();
    p->result = result;
    p->done = true;
    auto waiters = std::move(p->waiters);
    for (auto h : waiters)
        h.resume();
    co_return result;
}

QString DisplayInfo::record(const std::optional<DisplayInfo>& info)
{
    if (!info)
        return QStringLiteral("{\"ok\":false}");
    const DisplayInfo& d = *info;
    QJsonObject o;
    o.insert(QStringLiteral("ok"), true);
    o.insert(QStringLiteral("mode"), QStringLiteral("%1x%2@%3").arg(d.modeW).arg(d.modeH).arg(d.hz, 0, 'f', 1));
    o.insert(QStringLiteral("max"), QStringLiteral("%1x%2").arg(d.maxModeW).arg(d.maxModeH));
    o.insert(QStringLiteral("win"), QStringLiteral("%1x%2").arg(d.winW).arg(d.winH));
    o.insert(QStringLiteral("density"), QString::number(d.density, 'f', 2));
    o.insert(QStringLiteral("phys4k"), d.modeW >= 3840 || d.modeH >= 2160);
    // Keys in the record's order.
    const QStringList keys = {"ok", "mode", "max", "win", "density", "phys4k"};
    QStringList parts;
    for (const QString& k : keys) {
        const QJsonValue v = o.value(k);
        parts << QStringLiteral("\"%1\":%2").arg(k, v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                                : QStringLiteral("\"") + v.toString() + QStringLiteral("\""));
    }
    return QStringLiteral("{") + parts.join(QLatin1Char(',')) + QStringLiteral("}");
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
    cached().reset();
    pending().reset();
}
