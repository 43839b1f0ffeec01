#pragma once

// When the phone browser replaces the TV browser, when its left category
// panel replaces the chips, how wide that panel is and on which side the
// section rail sits beside a display cut-out.

#include "models/content_section.h"
#include "widgets/phone_browser/phone_notch_rail.h"

#include <QSizeF>

#include <optional>

namespace PhoneBrowser {
// Never for radios; else when the home chooses its phone layout.
bool enabledFor(const QSizeF& size, ContentSection section);
// Landscape and at least 640 wide.
bool leftNavFor(const QSizeF& size);
// 0.28 × width, 220..320 (the page adds the start safe inset).
double leftNavPanelWidth(double width);
// The side of the rail from the physical left and right insets: only with
// the left panel and at least 300 high; the start side when its inset is
// at least 40, else the other side when its inset is, else none.
std::optional<NotchRailSide> notchRailFor(const QSizeF& size, double leftInset, double rightInset, bool rtl);
} // namespace PhoneBrowser
