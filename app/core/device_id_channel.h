#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

class HostBridge;

// The host's stable device id and where it came from ("keychain",
// "hardware", "none", or "unknown" when the host did not say).
struct StableDeviceId {
    QString id;
    QString source;
    bool operator==(const StableDeviceId&) const = default;
};

// Asks the host for its stable device id over the device-identity channel.
class DeviceIdChannel {
public:
    static constexpr int kTimeoutMs = 3000;

    // None when the host does not answer within 3 s, answers with an error,
    // or gives no non-empty text id.
    static QCoro::Task<std::optional<StableDeviceId>> getStableDeviceId(HostBridge* bridge = nullptr);
};
