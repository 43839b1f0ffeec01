/*
 * Centres the window: a visible frame of 1920 × 1040 at the origin gives (320, 110).
 */
#include "window_geometry.h"

QRectF MainWindowGeometry::frameFor(const std::optional<QRectF>& visibleFrame)
{
    const QRectF visible = visibleFrame.value_or(QRectF(0, 0, width, height));
    return QRectF(visible.center().x() - width / 2, visible.center().y() - height / 2, width, height);
}
