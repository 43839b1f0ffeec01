#pragma once

// The hero's three text lines (kicker, title, detail) and which of them fit
// the height left between the banners and the hero actions: the kicker goes
// first, then the detail, then the title.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

struct HeroTextChoice {
    bool kicker = false;
    bool title = false;
    bool detail = false;
    double height = 0;
    bool operator==(const HeroTextChoice&) const = default;
};

namespace home_v2_hero_text {
// `_choose` of the three heights (detail 0 when absent) within `available`
// (plus a tolerance of 0.01).
HeroTextChoice choose(double kicker, double title, double detail, bool hasDetail, double labelGap, double detailGap,
                      double available);
// U+0600..U+06FF or U+0750..U+077F.
bool hasArabic(const QString& text);
} // namespace home_v2_hero_text

// The rules for the views.
class HomeV2HeroTextRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeV2HeroRules)
    QML_SINGLETON
public:
    static HomeV2HeroTextRules* create(QQmlEngine*, QJSEngine*);
    // {kicker, title, detail, height}.
    Q_INVOKABLE QVariantMap choose(double kicker, double title, double detail, bool hasDetail, double labelGap,
                                   double detailGap, double available) const;
    Q_INVOKABLE bool hasArabic(const QString& text) const { return home_v2_hero_text::hasArabic(text); }

private:
    explicit HomeV2HeroTextRules(QObject* parent = nullptr) : QObject(parent) {}
};
