#pragma once

// Installs a device whose host profile reports a TV for the life of the
// object, so the TV-only paths (the on-screen keyboard) run here.

#include "services/device_performance.h"
#include "services/prefs.h"
#include "support/fake_host_bridge.h"
#include "support/test_support.h"

namespace olvotest {

class TvProfile {
public:
    TvProfile()
    {
        host.set(QStringLiteral("getDeviceProfile"), HostReply::success(QVariantMap{{QStringLiteral("isTv"), true}}));
        perf = std::make_unique<DevicePerformance>(&prefs, &host, [] { return ScreenFacts{1920.0 * 1080, 1.0}; });
        run(perf->init());
        DevicePerformance::installInstance(perf.get());
    }
    ~TvProfile() { DevicePerformance::installInstance(nullptr); }

private:
    TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
    FakeHostBridge host;
    std::unique_ptr<DevicePerformance> perf;
};

} // namespace olvotest
