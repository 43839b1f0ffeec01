#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

class HostBridge;
class Prefs;

enum class DeviceTier { low, mid, high };

// What the host's device profile says; every field optional (a key the host
// does not send is unknown).
struct DeviceProfileFacts {
    int totalMemMb = 0; // 0 = unknown
    bool isTv = false;
    bool isTablet = false;
    QString manufacturer;
    QString model;
    QString osRelease;
    std::optional<int> sdk;
    QString appVersionName;
    QString appBuild;
    QString fp; // fingerprint, kept only when it matches the token pattern
    std::optional<bool> hwHevc;
    std::optional<bool> hwHevc4k;
    std::optional<bool> hwAvc;
    bool emulator = false; // "iosSimulator"
    QStringList emuTells;

    // Reads a "getDeviceProfile" answer; members of the wrong type count as absent.
    static DeviceProfileFacts fromMap(const QVariantMap& map);
};

// The primary screen as the tier rule sees it.
struct ScreenFacts {
    double physicalPixels = 0; // width × height in device pixels
    double pixelRatio = 1;
};

// Device tier, calm flag and the values that scale with them. `init` reads
// the host's device profile once; the tier is computed on first read and then
// fixed for the run.
class DevicePerformance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enableAnimations READ enableAnimations CONSTANT)
    Q_PROPERTY(bool calmUi READ calmUi CONSTANT)
    Q_PROPERTY(bool isTv READ isTv CONSTANT)
    Q_PROPERTY(int tierIndex READ tierIndex CONSTANT)
public:
    static constexpr int kProfileTimeoutMs = 2000;
    using ScreenProvider = std::function<ScreenFacts()>;

    explicit DevicePerformance(Prefs* prefs = nullptr, HostBridge* bridge = nullptr,
                               ScreenProvider screen = {}, QObject* parent = nullptr);
    static DevicePerformance& instance();
    // Installs an instance for the process (tests); nullptr restores the default.
    static void installInstance(DevicePerformance* instance);

    // Start-up step: asks the host for "getDeviceProfile" once (at most 2 s)
    // and reads "video_renderer_pref". Later calls do nothing.
    QCoro::Task<void> init();
    bool initialised() const { return _initDone; }

    DeviceTier tier();
    int tierIndex() { return static_cast<int>(tier()); }
    // Calm: low tier, an emulator, or the "copy" video renderer.
    bool calmUi();
    bool enableAnimations() { return !calmUi(); }
    bool enableGlow() { return !calmUi(); }
    bool isTv() const { return _profile && _profile->isTv; }
    bool emulator() const { return _profile && _profile->emulator; }
    int totalMemMb() const { return _profile ? _profile->totalMemMb : 0; }
    const std::optional<DeviceProfileFacts>& profile() const { return _profile; }
    // Profile fingerprint and SDK ("fp|sdk", "na" for no SDK); none without fp.
    std::optional<QString> deviceKey() const;
    // "max", "8000000" or "min" for the quality preference.
    QString hlsBitrateForQuality(const QString& quality);
    int maxVideoHeight();
    // Memory image cache budget by tier.
    int imageCacheEntries();
    int imageCacheMb();

    // Takes a new "video_renderer_pref" value (the calm flag reads it).
    void setVideoRendererPref(const QString& pref) { _rendererPref = pref; }

    // The pure rules behind the getters.
    static DeviceTier computeTier(const std::optional<DeviceProfileFacts>& profile, const ScreenFacts& screen);
    static bool computeCalm(DeviceTier tier, bool emulator, const QString& rendererPref);
    static QString bitrateFor(const QString& quality, DeviceTier tier, std::optional<bool> hwHevc4k);
    static int maxVideoHeightFor(DeviceTier tier);
    static ScreenFacts primaryScreen();

private:
    Prefs& prefs() const;

    Prefs* _prefs;
    HostBridge* _bridge;
    ScreenProvider _screen;
    std::optional<DeviceProfileFacts> _profile;
    std::optional<DeviceTier> _tier;
    QString _rendererPref;
    bool _initStarted = false;
    bool _initDone = false;
};
