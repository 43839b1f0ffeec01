/*
 * Supplies the device key, the UTC day number and the key digest used by the engine's stored
 * state. The key comes from one replaceable global source, and the day from the process clock
 * through dayOf.
 */
#include "services/engine_context.h"

#include "services/device_performance.h"
#include "utils/clock.h"

#include <QCryptographicHash>

namespace {
std::function<std::optional<QString>()> g_deviceKey;
}


std::optional<QString> EngineContext::deviceKey()
{
    auto key = g_deviceKey ? g_deviceKey() : DevicePerformance::instance().deviceKey();
    // An empty key counts as no key, so callers have a single case to test.
    if (key && key->isEmpty())
        return std::nullopt;
    return key;
}

void EngineContext::setDeviceKeySource(std::function<std::optional<QString>()> source) { g_deviceKey = std::move(source); }

int EngineContext::dayOf(qint64 utcMs)
{
    // Rounded down, also before 1970.
    qint64 d = utcMs / 86400000LL;
    // Division truncates toward zero: -1 ms gives 0 and becomes day -1 here, while exactly
    // -86400000 ms is already -1.
    if (utcMs < 0 && utcMs % 86400000LL != 0)
        --d;
    return int(d);
}

int EngineContext::today() { return dayOf(Clock::instance().nowMs()); }

QString EngineContext::sha1HexOfUnits(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF));
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}
