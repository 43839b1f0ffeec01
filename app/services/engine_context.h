#pragma once

// What the engine preferences and the engine ledger read from outside:
// the preferences store and the device key. Both are injectable; the
// device key is none on a desktop host (its device profile carries no
// fingerprint), so learned engine state stays unscoped there.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class Prefs;

namespace EngineContext {
// The store the engine preferences and the ledger use (`Prefs::instance()`
// unless a test installs another; nullptr restores it).
Prefs& prefs();
void setPrefs(Prefs* prefs);

std::optional<QString> deviceKey();
void setDeviceKeySource(std::function<std::optional<QString>()> source);

// Whole UTC days since 1 January 1970 on the process clock.
int today();
int dayOf(qint64 utcMs);

// SHA-1 of a text whose UTF-16 code units are taken one byte each (the low
// 8 bits), as lower-case hex.
QString sha1HexOfUnits(const QString& text);
}
