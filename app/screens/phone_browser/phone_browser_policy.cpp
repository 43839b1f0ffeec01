/*
 * Derives the page's phone mode, left panel and rail side from window size, section and insets
 * alone; the rail test starts from the left panel test.
 */
#include "screens/phone_browser/phone_browser_policy.h"

#include "widgets/home_v2/home_v2_config.h"

#include <algorithm>

namespace PhoneBrowser {

bool enabledFor(const QSizeF& size, ContentSection section)
{
    if (section == ContentSection::radios)
        return false;
    return HomeV2::layoutFor(size) == HomeV2Layout::phone;
}

bool leftNavFor(const QSizeF& size)
{
    return size.width() > size.height() && size.width() >= 640;
}

double leftNavPanelWidth(double width)
{
    // The floor holds up to about 785 wide and the cap from about 1143; 1000 gives 280.
    return std::clamp(0.28 * width, 220.0, 320.0);
}

std::optional<NotchRailSide> notchRailFor(const QSizeF& size, double leftInset, double rightInset, bool rtl)
{
    if (!leftNavFor(size) || size.height() < 300)
        return std::nullopt;
    // The start edge is the physical right in right-to-left text: insets of 50 left and 44 right
    // give right there, left otherwise.
    const NotchRailSide start = rtl ? NotchRailSide::right : NotchRailSide::left;
    const NotchRailSide other = rtl ? NotchRailSide::left : NotchRailSide::right;
    const double startInset = rtl ? rightInset : leftInset;
    const double otherInset = rtl ? leftInset : rightInset;
    if (startInset >= 40)
        return start;
    if (otherInset >= 40)
        return other;
    return std::nullopt;
}

} // namespace PhoneBrowser
