#include "widgets/home_v2/home_v2_nodes.h"

#include "design/motion_policy.h"
#include "services/device_performance.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

namespace HomeV2Colors {

QColor lerp(const QColor& a, const QColor& b, double t)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    const auto mix = [t](double p, double q) { return p + (q - p) * t; };
    QColor out;
    out.setRgbF(float(mix(x.redF(), y.redF())), float(mix(x.greenF(), y.greenF())), float(mix(x.blueF(), y.blueF())),
                float(mix(x.alphaF(), y.alphaF())));
    return out;
}

QColor peach(const QColor& c) { return lerp(c, QColor(255, 255, 255), 0.45); }

QColor ring(const QColor& c) { return lerp(c, QColor(255, 255, 255), 0.30); }

QColor tint(const QColor& base, const QColor& overlay, double a)
{
    const QColor b = base.toRgb();
    const QColor o = overlay.toRgb();
    const double ba = b.alphaF();
    const double outA = a + ba * (1 - a);
    if (outA <= 0)
        return QColor(0, 0, 0, 0);
    const auto ch = [&](double oc, double bc) { return (oc * a + bc * ba * (1 - a)) / outA; };
    QColor out;
    out.setRgbF(float(ch(o.redF(), b.redF())), float(ch(o.greenF(), b.greenF())), float(ch(o.blueF(), b.blueF())),
                float(outA));
    return out;
}

QColor warm(const QColor& c, double saturation, double lightness, double alpha)
{
    float h = 0, s = 0, l = 0, a = 0;
    c.toHsl().getHslF(&h, &s, &l, &a);
    if (h < 0)
        h = 0; // achromatic colours report no hue
    QColor out = QColor::fromHslF(h, float(std::clamp(saturation, 0.0, 1.0)), float(std::clamp(lightness, 0.0, 1.0)),
                                  float(std::clamp(alpha, 0.0, 1.0)));
    return out.toRgb();
}

} // namespace HomeV2Colors

namespace HomeV2Paint {

QList<HomeV2Shadow> glow(const QColor& c, double k, double a, bool calm)
{
    if (calm)
        return {};
    QColor col = c;
    col.setAlphaF(float(a));
    return {HomeV2Shadow{col, 30 * k, 0, 0, 0}};
}

QList<HomeV2Shadow> halo(const QColor& c, double k, double a)
{
    QColor col = c;
    col.setAlphaF(float(a));
    return {HomeV2Shadow{col, 0, std::max(3.5 * k, 2.5), 0, 0}};
}

QList<HomeV2Shadow> focusShadow(const QColor& c, double k, bool calm)
{
    return calm ? halo(c, k, 0.28) : glow(c, k, 0.40, false);
}

int focusDuration(bool full) { return full ? 140 : 0; }

bool calmDevice() { return DevicePerformance::instance().calmUi(); }

bool fullMotion() { return MotionPolicy::instance().isFull(); }

} // namespace HomeV2Paint

namespace HomeV2NoArt {

int hueIndex(const QString& title)
{
    quint32 hash = 0;
    for (const QChar ch : title)
        hash = (hash * 31u + ch.unicode()) & 0x7FFFFFFFu;
    return int(hash % 6u);
}

QColor firstColor(int index)
{
    static const QRgb colours[6] = {0x2B3A6B, 0x4A2B6B, 0x6B2B4A, 0x1F4F4A, 0x5A4A22, 0x1B4A5C};
    return QColor(colours[std::clamp(index, 0, 5)]);
}

QColor secondColor(int index)
{
    static const QRgb colours[6] = {0x0E1226, 0x150C22, 0x1E0C15, 0x0A1716, 0x18130A, 0x09161B};
    return QColor(colours[std::clamp(index, 0, 5)]);
}

QString initialOf(const QString& title)
{
    for (qsizetype i = 0; i < title.size(); ++i) {
        char32_t cp = title.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(title.at(i), title.at(i + 1));
            len = 2;
        }
        const bool ascii = (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9');
        if (ascii || (cp >= 0xC0 && cp <= 0xD7FF))
            return title.mid(i, len).toUpper();
        i += len - 1;
    }
    return {};
}

} // namespace HomeV2NoArt

HomeV2ColorsQml* HomeV2ColorsQml::create(QQmlEngine*, QJSEngine*)
{
    static HomeV2ColorsQml* one = new HomeV2ColorsQml;
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}

QColor HomeV2ColorsQml::alpha(const QColor& c, double a) const
{
    QColor out = c;
    out.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return out;
}

HomeV2PaintQml::HomeV2PaintQml(QObject* parent) : QObject(parent)
{
    connect(&MotionPolicy::instance(), &MotionPolicy::changed, this, &HomeV2PaintQml::changed);
}

HomeV2PaintQml* HomeV2PaintQml::create(QQmlEngine*, QJSEngine*)
{
    static HomeV2PaintQml* one = new HomeV2PaintQml;
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}

int HomeV2PaintQml::focusDuration() const { return HomeV2Paint::focusDuration(HomeV2Paint::fullMotion()); }

bool HomeV2PaintQml::calm() const { return MotionPolicy::instance().calm(); }

QVariantList HomeV2PaintQml::toVariant(const QList<HomeV2Shadow>& shadows)
{
    QVariantList out;
    for (const HomeV2Shadow& s : shadows)
        out.append(QVariantMap{{QStringLiteral("color"), s.color}, {QStringLiteral("blur"), s.blur},
                               {QStringLiteral("spread"), s.spread}, {QStringLiteral("dx"), s.dx}, {QStringLiteral("dy"), s.dy}});
    return out;
}

QVariantList HomeV2PaintQml::glow(const QColor& c, double k, double a) const
{
    return toVariant(HomeV2Paint::glow(c, k, a, calm()));
}

QVariantList HomeV2PaintQml::halo(const QColor& c, double k, double a) const { return toVariant(HomeV2Paint::halo(c, k, a)); }

QVariantList HomeV2PaintQml::focusShadow(const QColor& c, double k) const
{
    return toVariant(HomeV2Paint::focusShadow(c, k, calm()));
}
