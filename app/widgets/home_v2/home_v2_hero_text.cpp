/*
 * Decides which hero lines fit a given height by trying ever smaller sets until one fits, and
 * tells whether a text holds Arabic letters. The QML singleton passes its calls on and returns the
 * choice as a map.
 */
#include "widgets/home_v2/home_v2_hero_text.h"

#include <QQmlEngine>

namespace home_v2_hero_text {

HeroTextChoice choose(double l, double t, double d, bool hasDetail, double labelGap, double detailGap, double available)
{
    // The gap counts only together with a detail. With heights 20, 50 and 20 and gaps 8 and 6, all
    // lines need 104; 80 available leaves title and detail at 76, and 60 leaves the title.
    const double a = hasDetail ? detailGap + d : 0;
    const double limit = available + 0.01;
    if (l + labelGap + t + a <= limit)
        return {true, true, hasDetail, l + labelGap + t + a};
    if (t + a <= limit)
        return {false, true, hasDetail, t + a};
    if (t <= limit)
        return {false, true, false, t};
    // Not even the title fits: no line shows and the height is 0.
    return {};
}

bool hasArabic(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F))
            return true;
    }
    return false;
}

} // namespace home_v2_hero_text

HomeV2HeroTextRules* HomeV2HeroTextRules::create(QQmlEngine*, QJSEngine*)
{
    static HomeV2HeroTextRules* one = new HomeV2HeroTextRules;
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}

QVariantMap HomeV2HeroTextRules::choose(double kicker, double title, double detail, bool hasDetail, double labelGap,
                                        double detailGap, double available) const
{
    const HeroTextChoice c = home_v2_hero_text::choose(kicker, title, detail, hasDetail, labelGap, detailGap, available);
    return {{QStringLiteral("kicker"), c.kicker}, {QStringLiteral("title"), c.title}, {QStringLiteral("detail"), c.detail},
            {QStringLiteral("height"), c.height}};
}
