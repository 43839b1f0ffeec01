/*
 * Reduces a window size to a wide flag and one scale, from which the sizes and text styles of the
 * playlist screens follow. of() settles both, pick() applies them to a single size, and the style
 * functions combine the results with weights and colours.
 */
#include "widgets/playlists/playlists_metrics.h"

#include <algorithm>
#include <cmath>

PlaylistsMetrics PlaylistsMetrics::of(const QSizeF& size) { return of(size.width(), size.height()); }

PlaylistsMetrics PlaylistsMetrics::of(double width, double height)
{
    // Zero, negative, infinite or NaN input is replaced for each side separately, which also keeps
    // the division by h below defined.
    const double w = (std::isfinite(width) && width > 0) ? width : 1920;
    const double h = (std::isfinite(height) && height > 0) ? height : 1080;
    PlaylistsMetrics m;
    m.width = w;
    m.wide = w >= 900 && w / h >= 1.3;
    // 1280 by 720 gives 0.667, while 2560 by 1440 gives 1.333 and is cut to 1.3.
    m.scale = m.wide ? std::clamp(std::min(w / 1920, h / 1080), 0.5, 1.3) : 1.0;
    return m;
}

double PlaylistsMetrics::pick(double narrow, double base, double floor) const
{
    // For the title, scale 0.667 gives 40 × 0.667 = 26.7, but scale 0.5 gives 20 and the floor
    // lifts it to 24.
    return wide ? std::max(base * scale, floor) : narrow;
}

namespace PlaylistsType {

namespace {
PlTextStyle make(int weight, const QColor& color, double size, double height, double spacing = 0)
{
    return PlTextStyle{weight, color, size, height, spacing};
}
} // namespace

PlTextStyle title(const PlaylistsMetrics& m) { return make(700, Qt::white, m.titleSize(), 1.15, m.wide ? -0.4 : 0); }
PlTextStyle subtitle(const PlaylistsMetrics& m) { return make(400, kMutedLilac, m.subtitleSize(), 1.3); }
PlTextStyle name(const PlaylistsMetrics& m) { return make(600, Qt::white, m.nameSize(), 1.2); }
PlTextStyle body(const PlaylistsMetrics& m, const QColor& color)
{
    // The default argument is an invalid QColor, which stands for the soft lilac.
    return make(400, color.isValid() ? color : kSoftLilac, m.bodySize(), 1.4);
}
PlTextStyle host(const PlaylistsMetrics& m) { return make(400, kMutedLilac, m.hostSize(), 1.2); }
PlTextStyle hint(const PlaylistsMetrics& m) { return make(400, kMutedLilac, m.hintSize(), 1.35); }
PlTextStyle button(const PlaylistsMetrics& m, const QColor& color) { return make(600, color, m.addText(), 1.15); }
PlTextStyle chip(const PlaylistsMetrics& m, const QColor& color) { return make(600, color, m.chipText(), 1.15); }

} // namespace PlaylistsType
