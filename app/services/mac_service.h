#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

#include "core/shared_flight.h"

class HostBridge;
class Prefs;

// The device identity: "VN" followed by five ":"-joined groups of two
// characters ("VN:3F:A2:09:C4:7E"). Made once from the host's stable id,
// stored under "mac_address" and kept in memory for the run.
class MacService {
public:
    static constexpr const char* kPrefKey = "mac_address";

    // `prefs` and `bridge` default to the process-wide instances.
    explicit MacService(Prefs* prefs = nullptr, HostBridge* bridge = nullptr);

    static MacService& instance();

    // The identity: from memory, else a valid stored one, else a new one
    // derived from the stable id (random when the host gives none), stored.
    // Concurrent callers share one lookup.
    QCoro::Task<QString> getMacAddress();

    // The identity once known this run.
    std::optional<QString> cached() const { return _mac; }

    // "VN" and five ":"-joined groups of two digits or capital letters.
    static bool isValid(const QString& mac);
    // The identity derived from a host stable id ("macos:" + id, SHA-256).
    static QString fromStableId(const QString& stableId);
    // A random identity of the same form.
    static QString random();
    // The identity form of the first five bytes of `bytes`.
    static QString fromBytes(const QByteArray& bytes);

private:
    QCoro::Task<QString> resolve();
    Prefs& prefs() const;

    Prefs* _prefs;
    HostBridge* _bridge;
    std::optional<QString> _mac;
    SharedFlight<QString> _flight;
};
