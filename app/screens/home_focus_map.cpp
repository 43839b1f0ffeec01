/*
 * Works out where an arrow key leads from a given node, using the flags, counts and last positions
 * held in the struct. The moves change nothing: a node without a neighbour in that direction
 * returns itself, and the caller stores the result. Cards are nodes 0 to 3; rail nodes are
 * negative and fall by one with each step along the rail.
 */
#include "screens/home_focus_map.h"

#include "widgets/home_v2/home_v2_focus_map.h"

#include <algorithm>

using namespace home_nodes;

// An empty rail gives rail(0), so down tests resumeCount first.
int HomeFocusMap::railIndexFor(int column) const { return rail(std::clamp(column, 0, std::max(resumeCount - 1, 0))); }

int HomeFocusMap::up(int n) const
{
    if (n < 0)
        return showCatchup && lastPill == catchup ? catchup : guide;
    if (n == guide)
        return showCatchup ? (lastCard == 0 ? live : movies) : lastCard;
    if (n == catchup)
        return lastCard == library ? library : series;
    if (n >= 0 && n <= 3) {
        if (!chipVisible)
            return settings;
        const bool startSide = n <= 1;
        // Left to right, cards 0 and 1 lead to the chip, 2 and 3 to settings; right to left this
        // is swapped.
        return startSide != rtl ? chip : settings;
    }
    return n;
}

int HomeFocusMap::down(int n) const
{
    if (n >= 0 && n <= 3)
        return n >= 2 && showCatchup ? catchup : guide;
    if (n == guide) {
        if (resumeCount == 0)
            return n;
        return showCatchup ? railIndexFor(lastCard == 0 ? 0 : 1) : railIndexFor(lastCard);
    }
    if (n == catchup)
        return resumeCount == 0 ? n : railIndexFor(lastCard == 3 ? 3 : 2);
    if (n == chip)
        return rtl ? library : live;
    if (n == settings)
        return live;
    return n;
}

int HomeFocusMap::left(int n) const
{
    if (n < 0)
        return railPos(n) > 0 ? n + 1 : n;
    if (n == catchup && showCatchup)
        return guide;
    if (n == settings && chipVisible && !rtl)
        return chip;
    if (n == chip)
        return rtl ? settings : n;
    if (n >= 0 && n <= 3)
        return std::max(n - 1, 0);
    return n;
}

int HomeFocusMap::right(int n) const
{
    // The last reachable position is resumeCount, one past the entries.
    if (n < 0)
        return railPos(n) < resumeCount ? n - 1 : n;
    if ((n == guide || n == catchup) && showCatchup)
        return catchup;
    if (n == settings && chipVisible && rtl)
        return chip;
    if (n == chip)
        return rtl ? n : settings;
    if (n >= 0 && n <= 3)
        return std::min(n + 1, 3);
    return n;
}
