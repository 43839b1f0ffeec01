/*
 * Maps the entry point's start-up steps onto the service singletons and holds no state of its own.
 * The device profile loaded by initDevicePerformance() feeds computeEmulatorFlag(), so that task
 * must have finished before the flag is computed.
 */
#include "core_startup.h"

#include "services/branding_service.h"
#include "services/crash/crash_reporter.h"
#include "services/device_performance.h"
#include "services/device_profiles.h"
#include "services/live_engine_policy.h"
#include "services/parental_service.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

namespace CoreStartup {

void configure(const Endpoints& e)
{
    BrandingService::instance().setBackend(e.backendBaseUrl, e.backendAppKey);
    DeviceProfiles::instance().setWebOrigin(e.webSiteOrigin);
}

void installCrashHandlers() { CrashReporter::installHandlers(); }

void loadBranding() { BrandingService::instance().loadFromPrefs(); }

QCoro::Task<void> initDevicePerformance() { co_await DevicePerformance::instance().init(); }

bool computeEmulatorFlag()
{
    const DevicePerformance& perf = DevicePerformance::instance();
    // Without a profile the list of tells is empty, and the flag rests on what emulator() reports.
    const QStringList tells = perf.profile() ? perf.profile()->emuTells : QStringList();
    const bool flag = perf.emulator() || LiveEnginePolicy::hasStrongEmulatorTell(tells);
    LegacyPlayerPolicy::setStartupEmulator(flag);
    return flag;
}

void loadDeviceProfiles() { DeviceProfiles::instance().loadCached(); }

void initParentalGuard() { ParentalGuard::instance().init(); }

void refreshDeviceProfilesLater() { DeviceProfiles::instance().scheduleRefresh(DeviceProfiles::kRefreshDelayMs); }

void startCrashReportingAfterFirstFrame(QQuickWindow* window)
{
    if (!window) {
        // The zero timer defers the start to the next pass of the event loop, so this function
        // returns first.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { CrashReporter::instance().startAfterFirstFrame(); });
        return;
    }
    // frameSwapped can come from the render thread; with the application as context, the lambda
    // runs on the application's thread. The single-shot connection drops itself after the first
    // frame, so later frames do not start reporting again.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
        [] { CrashReporter::instance().startAfterFirstFrame(); }, Qt::SingleShotConnection);
}

} // namespace CoreStartup
