#pragma once

#include <QRectF>

#include <optional>

// Geometry of the main window: 1280 × 820, centred on the visible frame of
// the main screen (the screen without panels), not clamped to it. Without a
// screen the frame (0, 0, 1280, 820) stands in, which puts the window at the
// origin.
namespace MainWindowGeometry {
inline constexpr double width = 1280;
inline constexpr double height = 820;
inline constexpr int minimumWidth = 1000;
inline constexpr int minimumHeight = 640;

QRectF frameFor(const std::optional<QRectF>& visibleFrame);
}
