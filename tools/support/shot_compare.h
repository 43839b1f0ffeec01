#pragma once

// Comparing the end-to-end driver's screenshots.
#include <QImage>
#include <QRect>

namespace olvotest {

// Share of pixels (every fourth in each direction) that differ between two
// pictures of one size.
inline double changedShare(const QImage& a, const QImage& b)
{
    qint64 changed = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return double(changed) / (double(a.width() / 4) * double(a.height() / 4));
}

// The same share inside one rectangle.
inline double changedShareIn(const QImage& a, const QImage& b, const QRect& r)
{
    return changedShare(a.copy(r), b.copy(r));
}

} // namespace olvotest
