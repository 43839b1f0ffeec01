/*
 * Window sizes are sorted by testing for the TV layout first and then the shorter side.
 */
#include "widgets/home_v2/home_v2_config.h"

#include <algorithm>

namespace HomeV2 {

bool enabledFor(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    // The height test runs before the division, so a zero height never reaches it.
    return w >= 900 && h >= 500 && w / h >= 1.4;
}

HomeV2Layout layoutFor(const QSizeF& size)
{
    if (enabledFor(size))
        return HomeV2Layout::tv;
    // At 1000 × 800 the ratio 1.25 fails the TV test, and the shorter side of 800 gives the phone
    // layout.
    if (std::min(size.width(), size.height()) >= 300)
        return HomeV2Layout::phone;
    return HomeV2Layout::none;
}

bool anyFor(const QSizeF& size) { return layoutFor(size) != HomeV2Layout::none; }

bool phoneLandscape(const QSizeF& size) { return size.width() > size.height(); }

} // namespace HomeV2
