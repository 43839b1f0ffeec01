#pragma once

// The host bridge over the host's device-identity method channel: what
// `HostBridge::instance()` is once the entry point has run inside
// Vantu_Player.

#include "core/host_bridge.h"

class BinaryMessenger;

class ChannelHostBridge final : public HostBridge {
public:
    explicit ChannelHostBridge(BinaryMessenger* messenger);
    void invoke(const QString& method, const QVariant& arguments, Done done) override;

private:
    BinaryMessenger* _messenger;
};
