/*
 * Holds the process's current bridge and turns its callback-style invoke() into an awaitable call
 * with a time limit.
 */
#include "core/host_bridge.h"

#include "core/shared_flight.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace {
NullHostBridge g_default;
std::atomic<HostBridge*> g_installed{nullptr};

// Shared by the coroutine and the callback, so an answer arriving after the timeout still finds
// live state.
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
    // A bridge may answer inside invoke(), before anyone awaits the signal; waiting then would run
    // into the timeout.
    if (!state->reply)
        co_await qCoro(&state->signal, &FlightSignal::done, std::chrono::milliseconds(qMax(0, timeoutMs)));
    if (!state->reply)
        co_return HostReply::timedOut();
    co_return *state->reply;
}
