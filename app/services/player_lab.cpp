/*
 * Keeps the player lab settings in memory and sends the test flags to the host. PlayerLab::load
 * fills the shared LabState from storage, raises the revision and then has LabNative send the
 * flags, which happens once until a reset. The getters read that state directly and give the
 * defaults until load has run.
 */
#include "services/player_lab.h"

#include "core/host_bridge.h"
#include "services/storage_service.h"

namespace {
struct LabState {
    LabTeardown teardown = LabTeardown::contain;
    LabVideoPath path = LabVideoPath::standard;
    LabSurface surface = LabSurface::imageReader;
    bool overlay = true;
    int revision = 0;
    bool flagsSent = false;
    LabNative::Invoker invoker;
};
LabState& S()
{
    static LabState s;
    return s;
}
} // namespace

QString labText(LabTeardown v) { return v == LabTeardown::normal ? "LabTeardown.normal" : "LabTeardown.contain"; }
QString labText(LabVideoPath v) { return v == LabVideoPath::standard ? "LabVideoPath.standard" : "LabVideoPath.gpu"; }
QString labText(LabSurface v) { return v == LabSurface::imageReader ? "LabSurface.imageReader" : "LabSurface.surfaceTexture"; }

QCoro::Task<void> PlayerLab::load()
{
    StorageService& p = StorageService::instance();
    const QString teardown = p.getPlayerLabTeardown().value_or(QString());
    // Anything but the exact stored text, a missing value included, gives the default: "normal"
    // selects normal, while "Normal" gives contain. The path and surface below follow the same
    // pattern.
    S().teardown = teardown == QLatin1String("normal") ? LabTeardown::normal : LabTeardown::contain;
    const QString path = p.getPlayerLabPath().value_or(QString());
    S().path = path == QLatin1String("gpu") ? LabVideoPath::gpu : LabVideoPath::standard;
    const QString surface = p.getPlayerLabSurface().value_or(QString());
    S().surface = surface == QLatin1String("surfaceTexture") ? LabSurface::surfaceTexture : LabSurface::imageReader;
    S().overlay = p.getPlayerLabOverlay().value_or(true);
    // Raised before the host call, so the new settings can be read while that call is still
    // pending.
    ++S().revision;
    try {
        co_await LabNative::setTestFlags();
    } catch (...) {
    }
}

LabTeardown PlayerLab::teardown() { return S().teardown; }
LabVideoPath PlayerLab::videoPath() { return S().path; }
LabSurface PlayerLab::surface() { return S().surface; }
bool PlayerLab::overlay() { return S().overlay; }
int PlayerLab::revision() { return S().revision; }

// Puts back the defaults, sets the revision to 0 and lets the flags be sent again, but keeps the
// installed invoker.
void PlayerLab::reset()
{
    const auto invoker = S().invoker;
    S() = LabState();
    S().invoker = invoker;
}

QCoro::Task<void> LabNative::setTestFlags()
{
    if (S().flagsSent)
        co_return;
    // Set before the first suspension, so a second call made meanwhile returns at once. A failed
    // send leaves it set and is not tried again until a reset.
    S().flagsSent = true;
    try {
        QString method = QStringLiteral("setTestFlags");
        QVariantMap args{{"surfaceTexture", false}, {"verbose", false}};
        if (!S().invoker) {
            auto call = HostBridge::instance().setTestFlags(std::move(args), 3000);
            const HostReply reply = co_await call;
            Q_UNUSED(reply); // the desktop host answers "not implemented"
            co_return;
        }
        auto pending = S().invoker(std::move(method), std::move(args), 3000);
        co_await pending;
    } catch (...) {
        // The desktop host does not implement the method.
    }
}

void LabNative::setInvoker(Invoker invoker) { S().invoker = std::move(invoker); }
// Only allows another send; the settings, the revision and the invoker stay.
void LabNative::reset() { S().flagsSent = false; }
