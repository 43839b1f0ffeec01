#include "services/device_performance.h"

#include "core/host_bridge.h"
#include "services/prefs.h"

#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

#include <atomic>
#include <cmath>

namespace {
std::atomic<DevicePerformance*> g_installed{nullptr};

std::optional<bool> boolMember(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

QString textMember(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::optional<qint64> intMember(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}
}

DeviceProfileFacts DeviceProfileFacts::fromMap(const QVariantMap& m)
{
    DeviceProfileFacts f;
    if (auto mem = intMember(m, "totalMemMb"); mem && *mem > 0 && *mem < (1LL << 31))
        f.totalMemMb = static_cast<int>(*mem);
    f.isTv = boolMember(m, "isTv").value_or(false);
    f.isTablet = boolMember(m, "isTablet").value_or(false);
    f.manufacturer = textMember(m, "manufacturer");
    f.model = textMember(m, "model");
    f.osRelease = textMember(m, "osRelease");
    if (auto sdk = intMember(m, "sdk"); sdk && *sdk >= 0 && *sdk < 100000)
        f.sdk = static_cast<int>(*sdk);
    f.appVersionName = textMember(m, "appVersionName");
    f.appBuild = textMember(m, "appBuild");
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9._:/-]{1,128}$"));
    const QString fp = textMember(m, "fp");
    if (token.match(fp).hasMatch())
        f.fp = fp;
    f.hwHevc = boolMember(m, "hwHevc");
    f.hwHevc4k = boolMember(m, "hwHevc4k");
    f.hwAvc = boolMember(m, "hwAvc");
    f.emulator = boolMember(m, "iosSimulator").value_or(false);
    // Tells: trimmed, non-empty texts, each once, at most 32.
    QSet<QString> seen;
    for (const QVariant& v : m.value(QStringLiteral("emuTells")).toList()) {
        if (v.typeId() != QMetaType::QString)
            continue;
        const QString t = v.toString().trimmed().left(64);
        if (t.isEmpty() || seen.contains(t))
            continue;
        seen.insert(t);
        f.emuTells << t;
        if (f.emuTells.size() >= 32)
            break;
    }
    return f;
}

DevicePerformance::DevicePerformance(Prefs* prefs, HostBridge* bridge, ScreenProvider screen, QObject* parent)
    : QObject(parent), _prefs(prefs), _bridge(bridge), _screen(std::move(screen))
{
}

DevicePerformance& DevicePerformance::instance()
{
    if (DevicePerformance* p = g_installed.load())
        return *p;
    static DevicePerformance* shared = new DevicePerformance();
    return *shared;
}

void DevicePerformance::installInstance(DevicePerformance* instance) { g_installed.store(instance); }

Prefs& DevicePerformance::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }

QCoro::Task<void> DevicePerformance::init()
{
    if (_initStarted)
        co_return;
    _initStarted = true;
    _rendererPref = prefs().stringOr(QStringLiteral("video_renderer_pref"), QString());
    HostBridge& host = _bridge ? *_bridge : HostBridge::instance();
    const HostReply reply = co_await host.getDeviceProfile(kProfileTimeoutMs);
    if (reply.ok() && reply.value.canConvert<QVariantMap>() && reply.value.typeId() == QMetaType::QVariantMap) {
        _profile = DeviceProfileFacts::fromMap(reply.value.toMap());
    } else {
        qDebug() << "[DevicePerformance] no device profile from the host";
    }
    _initDone = true;
    const DeviceTier t = tier();
    qDebug().noquote() << "[DevicePerformance] tier" << static_cast<int>(t) << "calm" << calmUi()
                       << "tv" << isTv() << "memMb" << totalMemMb();
}

DeviceTier DevicePerformance::computeTier(const std::optional<DeviceProfileFacts>& profile, const ScreenFacts& screen)
{
    if (profile && profile->isTv && profile->totalMemMb >= 1 && profile->totalMemMb <= 3071)
        return DeviceTier::low;
    if (screen.physicalPixels >= 6'000'000 || screen.pixelRatio >= 3.2)
        return DeviceTier::high;
    if (screen.physicalPixels > 0 && screen.physicalPixels < 800'000 && screen.pixelRatio < 1.8)
        return DeviceTier::low;
    return DeviceTier::mid;
}

ScreenFacts DevicePerformance::primaryScreen()
{
    ScreenFacts s;
    if (!qGuiApp)
        return s;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const double r = screen->devicePixelRatio();
        const QSize size = screen->size();
        s.pixelRatio = r > 0 ? r : 1;
        s.physicalPixels = size.width() * s.pixelRatio * size.height() * s.pixelRatio;
    }
    return s;
}

DeviceTier DevicePerformance::tier()
{
    if (_tier)
        return *_tier;
    const ScreenFacts screen = _screen ? _screen() : primaryScreen();
    const DeviceTier t = computeTier(_profile, screen);
    // Fixed for the run once the profile is in; an earlier read does not pin it.
    if (_initDone)
        _tier = t;
    return t;
}

bool DevicePerformance::computeCalm(DeviceTier tier, bool emulator, const QString& rendererPref)
{
    return tier == DeviceTier::low || emulator || rendererPref == QLatin1String("copy");
}

bool DevicePerformance::calmUi() { return computeCalm(tier(), emulator(), _rendererPref); }

std::optional<QString> DevicePerformance::deviceKey() const
{
    if (!_profile || _profile->fp.isEmpty())
        return std::nullopt;
    return _profile->fp + QLatin1Char('|') + (_profile->sdk ? QString::number(*_profile->sdk) : QStringLiteral("na"));
}

QString DevicePerformance::bitrateFor(const QString& quality, DeviceTier tier, std::optional<bool> hwHevc4k)
{
    if (quality == QLatin1String("high"))
        return QStringLiteral("max");
    if (quality == QLatin1String("medium"))
        return QStringLiteral("8000000");
    if (quality == QLatin1String("low"))
        return QStringLiteral("min");
    if (hwHevc4k.has_value() && !*hwHevc4k)
        return tier == DeviceTier::low ? QStringLiteral("min") : QStringLiteral("8000000");
    return QStringLiteral("max");
}

QString DevicePerformance::hlsBitrateForQuality(const QString& quality)
{
    return bitrateFor(quality, tier(), _profile ? _profile->hwHevc4k : std::nullopt);
}

int DevicePerformance::maxVideoHeightFor(DeviceTier tier)
{
    switch (tier) {
    case DeviceTier::low: return 720;
    case DeviceTier::high: return 2160;
    default: return 1080;
    }
}

int DevicePerformance::maxVideoHeight() { return maxVideoHeightFor(tier()); }

int DevicePerformance::imageCacheEntries()
{
    switch (tier()) {
    case DeviceTier::low: return 300;
    case DeviceTier::high: return 1000;
    default: return 600;
    }
}

int DevicePerformance::imageCacheMb()
{
    switch (tier()) {
    case DeviceTier::low: return 60;
    case DeviceTier::high: return 200;
    default: return 120;
    }
}
