#pragma once

// The look kit of the home layouts, also used by the playlist, phone browser
// and connection-check screens: colours derived from the seller's accent,
// shadow and focus-animation rules, and the pure parts of the small leaf
// controls (the artwork fallback's hue and initial). The QML singletons
// `HomeV2Colors` and `HomeV2Paint` carry the same rules to the views.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// One box shadow.
struct HomeV2Shadow {
    QColor color;
    double blur = 0;
    double spread = 0;
    double dx = 0;
    double dy = 0;
    bool operator==(const HomeV2Shadow&) const = default;
};

namespace HomeV2Colors {
// 45 % of the way toward opaque white.
QColor peach(const QColor& c);
// 30 % of the way toward opaque white: the focus ring.
QColor ring(const QColor& c);
// The overlay with alpha `a`, blended over the base.
QColor tint(const QColor& base, const QColor& overlay, double a);
// The colour with its HSL saturation and lightness replaced.
QColor warm(const QColor& c, double saturation, double lightness, double alpha = 1.0);
// `a` linearly interpolated toward `b` by t (alpha included).
QColor lerp(const QColor& a, const QColor& b, double t);
} // namespace HomeV2Colors

namespace HomeV2Paint {
// No blurred shadow on a calm device.
QList<HomeV2Shadow> glow(const QColor& c, double k, double a, bool calm);
QList<HomeV2Shadow> halo(const QColor& c, double k, double a);
QList<HomeV2Shadow> focusShadow(const QColor& c, double k, bool calm);
// 140 ms at full motion, otherwise 0.
int focusDuration(bool fullMotion);
// The process's calm flag and motion level.
bool calmDevice();
bool fullMotion();
} // namespace HomeV2Paint

namespace HomeV2NoArt {
// 0..5 from a 31-bit rolling hash of the UTF-16 units.
int hueIndex(const QString& title);
// The two gradient colours of a hue index.
QColor firstColor(int index);
QColor secondColor(int index);
// The first letter or digit (ASCII, or U+00C0..U+D7FF) upper-cased; empty
// when none.
QString initialOf(const QString& title);
} // namespace HomeV2NoArt

// The colour rules for QML.
class HomeV2ColorsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeV2Colors)
    QML_SINGLETON
    // The home's fixed tones.
    Q_PROPERTY(QColor background READ background CONSTANT FINAL)
    Q_PROPERTY(QColor soft READ soft CONSTANT FINAL)
    Q_PROPERTY(QColor tileTop READ tileTop CONSTANT FINAL)
    Q_PROPERTY(QColor tileMiddle READ tileMiddle CONSTANT FINAL)
    Q_PROPERTY(QColor green READ green CONSTANT FINAL)
    Q_PROPERTY(QColor red READ red CONSTANT FINAL)
    Q_PROPERTY(QColor amber READ amber CONSTANT FINAL)
public:
    static HomeV2ColorsQml* create(QQmlEngine*, QJSEngine*);
    static QColor background() { return QColor(0x0B, 0x08, 0x12); }
    static QColor soft() { return QColor(0xD2, 0xCA, 0xDF); }
    static QColor tileTop() { return QColor(0x22, 0x1A, 0x2E); }
    static QColor tileMiddle() { return QColor(0x19, 0x13, 0x21); }
    static QColor green() { return QColor(0x37, 0xD2, 0x7A); }
    static QColor red() { return QColor(0xFF, 0x3B, 0x3B); }
    static QColor amber() { return QColor(0xE2, 0xB9, 0x3B); }

    Q_INVOKABLE QColor peach(const QColor& c) const { return HomeV2Colors::peach(c); }
    Q_INVOKABLE QColor ring(const QColor& c) const { return HomeV2Colors::ring(c); }
    Q_INVOKABLE QColor tint(const QColor& base, const QColor& overlay, double a) const { return HomeV2Colors::tint(base, overlay, a); }
    Q_INVOKABLE QColor warm(const QColor& c, double s, double l, double a = 1.0) const { return HomeV2Colors::warm(c, s, l, a); }
    Q_INVOKABLE QColor alpha(const QColor& c, double a) const;
    Q_INVOKABLE QColor mixWhite(const QColor& c, double t) const { return HomeV2Colors::lerp(c, QColor(255, 255, 255), t); }
    Q_INVOKABLE QColor noArtFirst(const QString& title) const { return HomeV2NoArt::firstColor(HomeV2NoArt::hueIndex(title)); }
    Q_INVOKABLE QColor noArtSecond(const QString& title) const { return HomeV2NoArt::secondColor(HomeV2NoArt::hueIndex(title)); }
    Q_INVOKABLE QString noArtInitial(const QString& title) const { return HomeV2NoArt::initialOf(title); }

private:
    explicit HomeV2ColorsQml(QObject* parent = nullptr) : QObject(parent) {}
};

// The paint rules for QML: shadow lists as lists of maps (color, blur,
// spread, dx, dy) and the focus duration of the motion level.
class HomeV2PaintQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeV2Paint)
    QML_SINGLETON
    Q_PROPERTY(int focusDuration READ focusDuration NOTIFY changed FINAL)
    Q_PROPERTY(bool calm READ calm NOTIFY changed FINAL)
public:
    static HomeV2PaintQml* create(QQmlEngine*, QJSEngine*);
    int focusDuration() const;
    bool calm() const;
    Q_INVOKABLE QVariantList glow(const QColor& c, double k, double a) const;
    Q_INVOKABLE QVariantList halo(const QColor& c, double k, double a) const;
    Q_INVOKABLE QVariantList focusShadow(const QColor& c, double k) const;
    static QVariantList toVariant(const QList<HomeV2Shadow>& shadows);

signals:
    void changed();

private:
    explicit HomeV2PaintQml(QObject* parent = nullptr);
};
