/*
 * Awaits the host's id reply and turns it into a typed value, treating a timeout, an error and a
 * malformed reply alike as no id.
 */
#include "core/device_id_channel.h"

#include "core/host_bridge.h"

#include <QDebug>
#include <QVariantMap>

QCoro::Task<std::optional<StableDeviceId>> DeviceIdChannel::getStableDeviceId(HostBridge* bridge)
{
    HostBridge& host = bridge ? *bridge : HostBridge::instance();
    const HostReply reply = co_await host.getStableDeviceId(kTimeoutMs);
    if (!reply.ok()) {
        if (reply.status == HostReply::Status::timedOut)
            qDebug() << "[DeviceId] host did not answer in time";
        co_return std::nullopt;
    }
    const QVariantMap map = reply.value.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    // The type is checked first because toString() would also turn a number into text.
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty())
        co_return std::nullopt;
    const QVariant source = map.value(QStringLiteral("source"));
    StableDeviceId out;
    out.id = id.toString();
    // A missing source does not discard a usable id.
    out.source = source.typeId() == QMetaType::QString ? source.toString() : QStringLiteral("unknown");
    co_return out;
}
