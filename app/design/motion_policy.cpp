/*
 * Decides how much the interface animates and scales durations and easing to match. Device state
 * and system or view switches enter through setters, which emit changed() only on a real change;
 * of() and level() turn such inputs into a level, and dUs() applies that level to a duration. A
 * single instance serves both C++ and QML.
 */
#include "design/motion_policy.h"

#include "services/device_performance.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>

QString motionLevelText(MotionLevel level)
{
    switch (level) {
    case MotionLevel::off: return QStringLiteral("MotionLevel.off");
    case MotionLevel::reduced: return QStringLiteral("MotionLevel.reduced");
    case MotionLevel::full: return QStringLiteral("MotionLevel.full");
    }
    return {};
}

MotionLevel MotionPolicy::of(const MotionInputs& in)
{
    // Either switch turns motion off outright; calm only matters when both are clear.
    if (in.viewDisablesAnimations || in.systemRemovesAnimations)
        return MotionLevel::off;
    return in.calm ? MotionLevel::reduced : MotionLevel::full;
}

MotionLevel MotionPolicy::level(bool systemRemovesAnimations, bool enableAnimations)
{
    if (systemRemovesAnimations)
        return MotionLevel::off;
    return enableAnimations ? MotionLevel::full : MotionLevel::reduced;
}

qint64 MotionPolicy::dUs(qint64 durationUs, MotionLevel level)
{
    switch (level) {
    case MotionLevel::off: return 0;
    // Halves the duration and caps it at 100 ms: 150,000 µs becomes 75,000, while 300,000 becomes
    // 100,000.
    case MotionLevel::reduced: return std::min<qint64>(durationUs / 2, 100'000);
    case MotionLevel::full: return durationUs;
    }
    return durationUs;
}

// Copies the device's values once, so it has to run again after they change.
void MotionPolicy::syncFromDevice()
{
    DevicePerformance& device = DevicePerformance::instance();
    setCalm(device.calmUi());
    setLowTier(device.tier() == DeviceTier::low);
}

MotionPolicy& MotionPolicy::instance()
{
    // Allocated and never deleted, so it is not destroyed during static teardown.
    static MotionPolicy* p = new MotionPolicy();
    return *p;
}

MotionPolicy* MotionPolicy::create(QQmlEngine*, QJSEngine*)
{
    // Without C++ ownership the QML engine could delete the shared instance.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

// The equality test stops needless signals and breaks update loops between bindings.
#define OLVO_SETTER(name, field)        \
    void MotionPolicy::name(bool v)     \
    {                                   \
        if (field == v)                 \
            return;                     \
        field = v;                      \
        emit changed();                 \
    }
OLVO_SETTER(setCalm, _in.calm)
OLVO_SETTER(setLowTier, _lowTier)
OLVO_SETTER(setSystemRemovesAnimations, _in.systemRemovesAnimations)
OLVO_SETTER(setViewDisablesAnimations, _in.viewDisablesAnimations)
#undef OLVO_SETTER

double MotionPolicy::easeOutCubic(double t) { return motion::easeOutCubic(t); }

double MotionPolicy::easeInCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * t;
}

double MotionPolicy::easeInOut(double t)
{
    // cubic-bezier(0.42, 0, 0.58, 1), solved for x by bisection
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // One coordinate of a cubic Bezier from 0 to 1 with control values a and b.
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    // The x coordinate rises steadily with s, so halving works; 24 rounds narrow s to about 6e-8.
    for (int i = 0; i < 24; ++i) {
        s = (lo + hi) / 2;
        if (bez(0.42, 0.58, s) < t)
            lo = s;
        else
            hi = s;
    }
    // The y control values are 0 and 1, so an input of 0.5 gives about 0.5.
    return bez(0.0, 1.0, s);
}
