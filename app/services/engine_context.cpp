#include "services/engine_context.h"

#include "services/prefs.h"
#include "utils/clock.h"

#include <QCryptographicHash>

namespace {
Prefs* g_prefs = nullptr;
std::function<std::optional<QString>()> g_deviceKey;
}

Prefs& EngineContext::prefs() { return g_prefs ? *g_prefs : Prefs::instance(); }
void EngineContext::setPrefs(Prefs* prefs) { g_prefs = prefs; }

std::optional<QString> EngineContext::deviceKey()
{
    if (!g_deviceKey)
        return std::nullopt;
    auto key = g_deviceKey();
    if (key && key->isEmpty())
        return std::nullopt;
    return key;
}

void EngineContext::setDeviceKeySource(std::function<std::optional<QString>()> source) { g_deviceKey = std::move(source); }

int EngineContext::dayOf(qint64 utcMs)
{
    // Rounded down, also before 1970.
    qint64 d = utcMs / 86400000LL;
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
