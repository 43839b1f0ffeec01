#pragma once

// What the engine preferences and the engine ledger read from outside
// besides the storage service: the device key (`DevicePerformance` unless a
// test installs another source; none on a desktop host, whose device
// profile carries no fingerprint, so learned engine state stays unscoped
// there), the day, and the digest their keys use.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace EngineContext {
std::optional<QString> deviceKey();
// Replaces the device key's source; an empty function restores DevicePerformance.
void setDeviceKeySource(std::function<std::optional<QString>()> source);

// Whole UTC days since 1 January 1970 on the process clock.
int today();
int dayOf(qint64 utcMs);

// SHA-1 of a text whose UTF-16 code units are taken one byte each (the low
// 8 bits), as lower-case hex.
QString sha1HexOfUnits(const QString& text);
}
