// Shared set-up of the sync tests: the sample backend on loopback with the
// tests' app key, its wire client, an engine's dependencies on virtual time
// and the small host answers most tests give.
#pragma once

#include "fixture/fixture_server.h"
#include "fixture/sync_backend.h"
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_api.h"
#include "services/cloudsync/cloudsync_service.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace olvotest {

// The app key the sample backend of every sync test accepts.
inline const QString kSyncKey = QStringLiteral("sync-key-1");

// Installs the sample backend on `server` (already listening) with the
// tests' app key.
inline std::shared_ptr<SyncBackendControls> installTestSyncBackend(FixtureServer& server,
                                                                   SyncBackendOptions options = {})
{
    options.appKey = kSyncKey;
    return installSyncBackend(server, options);
}

// A wire client of the sample backend on `server`.
inline std::shared_ptr<CloudSyncApi> syncApiOf(FixtureServer& server, HttpClient& http, BackendGate& gate)
{
    return std::make_shared<CloudSyncApi>(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), kSyncKey, &http),
                                          &gate);
}

// An engine's dependencies: virtual clock and timers, a fixed jitter, the
// given preferences and wire client, and no crash reporter.
inline CloudSyncDeps syncDeps(VirtualTime& vt, Prefs& prefs, std::shared_ptr<CloudSyncApi> api = nullptr)
{
    CloudSyncDeps d;
    d.clock = &vt;
    d.timers = &vt;
    d.random = [] { return 0.5; };
    d.prefs = &prefs;
    d.api = std::move(api);
    d.crashKey = [](QString, bool) {};
    d.crashEvent = [](QString, QList<QPair<QString, double>>) {};
    return d;
}

// The device identity a host answers; none for an empty one.
inline QCoro::Task<std::optional<QString>> macOf(QString mac)
{
    if (mac.isEmpty())
        co_return std::nullopt;
    co_return mac;
}

template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Replaces an in-memory favourites list; true when it changed.
inline QCoro::Task<bool> applyFavourites(QStringList* favourites, QStringList urls)
{
    const bool changed = *favourites != urls;
    *favourites = urls;
    co_return changed;
}

} // namespace olvotest
