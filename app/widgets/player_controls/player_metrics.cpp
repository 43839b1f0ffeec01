/*
 * Picks control sizes from fixed sets by window width and gives QML access to them and to the
 * picture fit rules. The band height is summed from the same set the controls use, so the two
 * agree at each width. QML reaches all of this through one process-wide object.
 */
#include "widgets/player_controls/player_metrics.h"

#include "media3/media3_fit.h"

#include <QHash>
#include <QQmlEngine>

PlayerMetrics PlayerMetrics::forWidth(double width)
{
    //                   edge bot top bar btn prim icon pIcon gap grp title time tW  thin thick tI tF  tS  row band cap
    static const PlayerMetrics a{36, 20, 14, 68, 42, 56, 22, 30, 10, 16, 17, 14, 60, 5, 8, 12, 18, 20, 44, 28, 16};
    static const PlayerMetrics b{22, 14, 12, 62, 42, 52, 22, 28, 8, 14, 15, 12, 52, 4, 7, 12, 16, 20, 42, 28, 16};
    static const PlayerMetrics c{16, 10, 10, 58, 42, 52, 20, 28, 8, 12, 15, 12, 50, 4, 6, 12, 14, 18, 40, 28, 16};
    static const PlayerMetrics d{16, 10, 10, 58, 42, 52, 20, 28, 8, 12, 15, 12, 50, 4, 6, 12, 14, 18, 40, 28, 0};
    // Tested widest first, with inclusive limits: 600 gets the second set, 599 the third. The last
    // two sets differ only in the caption height, 16 against 0.
    if (width >= 900)
        return a;
    if (width >= 600)
        return b;
    if (width >= 560)
        return c;
    return d;
}

double PlayerMetrics::bottomBandPx(double width)
{
    const PlayerMetrics m = forWidth(width);
    // At width 900 this is 44 + 28 + 6 + 56 + 4 + 16 + 20 = 174; below 560, without a caption,
    // 140.
    return m.seekRowHeight + m.bandTopPad + 6 + m.primarySize + 4 + m.captionHeight + m.bottomPad;
}

size_t qHash(const PlayerMetrics& m, size_t seed)
{
    return qHashMulti(seed, m.edgePad, m.bottomPad, m.topPad, m.topBarHeight, m.buttonSize, m.primarySize, m.iconSize,
                      m.primaryIconSize, m.gap, m.groupGap, m.titleSize, m.timeSize, m.timeWidth, m.trackThin,
                      m.trackThick, m.thumbIdle, m.thumbFocused, m.thumbScrub, m.seekRowHeight, m.bandTopPad,
                      m.captionHeight);
}

PlayerKit& PlayerKit::instance()
{
    static PlayerKit kit;
    return kit;
}

PlayerKit* PlayerKit::create(QQmlEngine*, QJSEngine*)
{
    // The object is a function static, so the QML engine must not take ownership and delete it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QString PlayerKit::fitFor(const QString& mode, double sw, double sh, double vw, double vh) const
{
    // A picture size with a zero or negative side is passed on as no size at all.
    const std::optional<QSizeF> video = vw > 0 && vh > 0 ? std::optional<QSizeF>(QSizeF(vw, vh)) : std::nullopt;
    switch (FitPolicy::resolve(FitPolicy::parse(mode), QSizeF(sw, sh), video)) {
    case BoxFit::cover: return QStringLiteral("cover");
    case BoxFit::fill: return QStringLiteral("fill");
    default: return QStringLiteral("contain");
    }
}

QString PlayerKit::nextFit(const QString& mode) const { return FitPolicy::name(FitPolicy::next(FitPolicy::parse(mode))); }

bool PlayerKit::useSurfaceView() const { return Media3SurfacePolicy::useSurfaceView(); }
