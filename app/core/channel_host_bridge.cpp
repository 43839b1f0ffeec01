/*
 * Carries host calls over the device-identity method channel and maps its three response kinds
 * onto HostReply. It sets no time limit itself; HostBridge::call() adds one.
 */
#include "core/channel_host_bridge.h"

#include "channels/host_channel_names.h"
#include "channels/method_channel.h"

ChannelHostBridge::ChannelHostBridge(BinaryMessenger* messenger) : _messenger(messenger) {}

void ChannelHostBridge::invoke(const QString& method, const QVariant& arguments, Done done)
{
    MethodChannel channel(_messenger, QString::fromLatin1(HostChannelNames::deviceId));
    // The callback owns `done`, since the answer may arrive after invoke() has returned. Only the
    // code of an error is passed on.
    channel.invokeMethod(method, arguments, [done = std::move(done)](const MethodResponse& r) {
        switch (r.kind) {
        case MethodResponse::Kind::Success:
            done(HostReply::success(r.result));
            break;
        case MethodResponse::Kind::Error:
            done(HostReply::failure(r.errorCode));
            break;
        case MethodResponse::Kind::NotImplemented:
            done(HostReply::notImplemented());
            break;
        }
    });
}
