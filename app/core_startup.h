#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

class QQuickWindow;

// The start-up work of the device-level services, one function per step of
// the entry point's sequence (the numbers are the steps' places in it).
namespace CoreStartup {

struct Endpoints {
    QUrl backendBaseUrl;   // the backend's functions live under "/functions/v1/"
    QString backendAppKey; // its "apikey" header
    QUrl webSiteOrigin;    // "/player-profiles.json" lives here
};
// Hands the build settings to the services that call the backend or the
// web site. Run before step 3.
void configure(const Endpoints& endpoints);

// 2. Error hooks and the scrubbing log filter; nothing is sent yet.
void installCrashHandlers();
// 3. The last seller branding.
void loadBranding();
// 5. The host's device profile (at most 2 s), the tier, the renderer preference.
QCoro::Task<void> initDevicePerformance();
// 6. The start-up's emulator flag: the profile's emulator flag or a strong
// emulator tell; handed to the legacy player policy. Returns it.
bool computeEmulatorFlag();
// 7. The cached device-profile rules (after the live engine preferences).
void loadDeviceProfiles();
// 9. The parental lock: PIN state, locked categories, lifecycle.
void initParentalGuard();
// 15. Refreshes the device-profile rules 6 s from now.
void refreshDeviceProfilesLater();
// 17. Starts crash reporting once `window` has shown its first frame (at
// once without a window).
void startCrashReportingAfterFirstFrame(QQuickWindow* window);

} // namespace CoreStartup
