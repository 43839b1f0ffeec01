#include "core/host_bridge.h"

#include "channels/host_channel_names.h"
#include "channels/method_channel.h"
#include "core/host_messenger.h"
#include "utils/shared_flight.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace {
ChannelHostBridge g_default;
std::atomic<HostBridge*> g_installed{nullptr};

struct CallState {
    std::optional<HostReply> reply;
    FlightSignal signal;
};
}

HostBridge& HostBridge::instance()
{
    HostBridge* b = g_installed.load();
    return b ? *b : static_cast<HostBridge&>(g_default);
}

void HostBridge::install(HostBridge* bridge) { g_installed.store(bridge); }

QCoro::Task<HostReply> HostBridge::call(QString method, QVariant arguments, int timeoutMs)
{
    auto state = std::make_shared<CallState>();
    invoke(method, arguments, [state](HostReply r) {
        if (state->reply)
            return;
        state->reply = std::move(r);
        emit state->signal.done();
    });
    if (!state->reply)
        co_await qCoro(&state->signal, &FlightSignal::done, std::chrono::milliseconds(qMax(0, timeoutMs)));
    if (!state->reply)
        co_return HostReply::timedOut();
    co_return *state->reply;
}

void ChannelHostBridge::invoke(const QString& method, const QVariant& arguments, Done done)
{
    BinaryMessenger* messenger = _messenger ? _messenger : HostMessenger::get();
    const MethodChannel channel(messenger, QString::fromLatin1(HostChannelNames::deviceId));
    channel.invokeMethod(method, arguments, [done](const MethodResponse& r) {
        switch (r.kind) {
        case MethodResponse::Kind::Success: done(HostReply::success(r.result)); break;
        case MethodResponse::Kind::Error: done(HostReply::failure(r.errorCode)); break;
        case MethodResponse::Kind::NotImplemented: done(HostReply::notImplemented()); break;
        }
    });
}
