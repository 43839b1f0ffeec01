#include "widgets/home_v2/home_v2_hero_art.h"

#include "services/device_performance.h"
#include "utils/clock.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace HomeV2HeroArt {

QString assetOf(int index)
{
    static const char* names[kImages] = {"city", "mountains", "stadium", "lighthouse", "cinema", "forest"};
    const int i = ((index % kImages) + kImages) % kImages;
    return QStringLiteral("qrc:/Olvo/assets/hero/hero_%1.webp").arg(QLatin1String(names[i]));
}

double alignOf(int index)
{
    static const double align[kImages] = {0.36, 0.0, -1.0, -0.45, 0.14, 0.27};
    return align[((index % kImages) + kImages) % kImages];
}

int startIndex(qint64 nowMs)
{
    static const int start = int((nowMs / 1000) % kImages);
    return start;
}

namespace {
int roundUp64(double px) { return int(std::ceil(px / 64.0)) * 64; }
} // namespace

int decodeWidth(double px, bool lowTier)
{
    if (std::isnan(px) || px < 1700)
        return lowTier ? 1280 : 1920;
    return std::min(roundUp64(px), 2560);
}

int decodeWidthFor(double px, bool lowTier)
{
    const int w = std::isnan(px) ? 640 : roundUp64(px);
    return std::clamp(w, 640, lowTier ? 1024 : 1600);
}

bool oneAtATime(int width, bool lowTier) { return lowTier && width > 1280; }

} // namespace HomeV2HeroArt

HomeV2HeroArtRules* HomeV2HeroArtRules::create(QQmlEngine*, QJSEngine*)
{
    static HomeV2HeroArtRules* one = new HomeV2HeroArtRules;
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}

int HomeV2HeroArtRules::startIndex() const { return HomeV2HeroArt::startIndex(Clock::instance().nowMs()); }

bool HomeV2HeroArtRules::lowTier() const { return DevicePerformance::instance().tier() == DeviceTier::low; }
