/*
 * Computes where an arrow key moves the focus, from the node number and the state fields alone.
 * Each of the four moves first passes its node through heal, so the branches after it deal with a
 * node that exists in the current state. They then pick the target by group: tiles, rail, hero
 * actions or nav row. Vertical moves also use the card focused last, so that going up or down and
 * back returns to the same card.
 */
#include "widgets/home_v2/home_v2_focus_map.h"

#include <algorithm>

using namespace home_nodes;

bool HomeV2FocusNodes::present(int n) const
{
    // Entries take positions 0 to rc - 1 and "See all" takes rc: with two entries, -1 and -2 are
    // entries, -3 is "See all" and -4 is absent.
    const int rc = resumeCount;
    if (n < 0)
        return rc > 0 && railPos(n) <= rc;
    switch (n) {
    case live: case movies: case series: case library: case guide: case settings: case search:
        return true;
    case catchup: return showCatchup;
    case chip: return chipVisible;
    case pill: return accountPill;
    case hero: return hasHero;
    default: return false;
    }
}

int HomeV2FocusNodes::heal(int n) const
{
    const int rc = resumeCount;
    if (present(n))
        return n;
    // A rail that got shorter gives its last entry. An empty rail gives the tile at the same
    // position: -3 becomes 2, and anything from position 3 on becomes 3.
    if (n < 0)
        return rc > 0 ? rail(rc - 1) : std::min(railPos(n), 3);
    if (n == hero || n == catchup)
        return guide;
    if (n == chip)
        return search;
    if (n == pill)
        return chipVisible ? chip : search;
    return live;
}

int HomeV2FocusNodes::col() const { return std::clamp(lastCard, 0, 3); }

QList<int> HomeV2FocusNodes::topRow(bool withPill) const
{
    QList<int> row;
    if (withPill)
        row.append(pill);
    if (chipVisible)
        row.append(chip);
    row.append(search);
    row.append(settings);
    return row;
}

namespace home_v2_focus {

int along(const QList<int>& row, int node, int step)
{
    const qsizetype at = row.indexOf(node);
    if (at < 0)
        return node;
    // The clamp makes a step past either end stay on the end node.
    return row[std::clamp<qsizetype>(at + step, 0, row.size() - 1)];
}

int railLeft(int node, int rc)
{
    // Needs rc above 0, since rail(-1) is 0, the live tile. Healing ensures this, as no negative
    // node survives it while the rail is empty.
    const int i = railPos(node);
    if (i >= rc)
        return rail(rc - 1); // "See all" → the last entry
    return i > 0 ? rail(i - 1) : node;
}

int railRight(int node, int rc)
{
    const int i = railPos(node);
    return i < rc ? rail(i + 1) : node;
}

} // namespace home_v2_focus

QList<int> HomeV2FocusMap::heroActions() const
{
    QList<int> row;
    if (hasHero)
        row.append(hero);
    row.append(guide);
    if (showCatchup)
        row.append(catchup);
    return row;
}

QList<int> HomeV2FocusMap::navRow() const { return topRow(accountPill); }

int HomeV2FocusMap::tileUp(int t) const
{
    switch (t) {
    case live: return hasHero ? hero : guide;
    case movies: return guide;
    case series: return showCatchup ? catchup : guide;
    default: return heroActions().last();
    }
}

// With two entries, tiles 1, 2 and 3 all lead to the second entry; with an empty rail the focus
// stays on the tile.
int HomeV2FocusMap::tileDown(int t) const { return resumeCount > 0 ? rail(std::min(t, resumeCount - 1)) : t; }

int HomeV2FocusMap::up(int node) const
{
    const int h = heal(node);
    if (h >= 0 && h <= 3)
        return tileUp(h);
    if (heroActions().contains(h))
        return accountPill ? pill : search;
    if (navRow().contains(h))
        return h;
    if (h < 0) {
        const int i = railPos(h);
        if (i >= resumeCount)
            return library;
        // Several tiles can lead to one entry, so the last card decides first. With two entries
        // and last card 3, going up from the second entry returns to 3, not 1.
        if (h == tileDown(col()))
            return col();
        return i < 3 ? i : library;
    }
    return h;
}

int HomeV2FocusMap::down(int node) const
{
    const int h = heal(node);
    if (h >= 0 && h <= 3)
        return tileDown(h);
    if (heroActions().contains(h)) {
        // Same return rule as in up: without catch-up, last card 3 went up to the guide, so down
        // gives 3 instead of movies.
        if (h == tileUp(col()))
            return col();
        return h == hero ? live : h == guide ? movies : series;
    }
    if (navRow().contains(h))
        return heroActions().first();
    if (h < 0)
        return railPos(h) >= resumeCount ? rail(resumeCount - 1) : h;
    return h;
}

int HomeV2FocusMap::left(int node) const
{
    const int h = heal(node);
    if (h >= 0 && h <= 3)
        return std::max(h - 1, 0);
    if (h < 0)
        return home_v2_focus::railLeft(h, resumeCount);
    if (heroActions().contains(h))
        return home_v2_focus::along(heroActions(), h, -1);
    return home_v2_focus::along(navRow(), h, -1);
}

int HomeV2FocusMap::right(int node) const
{
    const int h = heal(node);
    if (h >= 0 && h <= 3)
        return std::min(h + 1, 3);
    if (h < 0)
        return home_v2_focus::railRight(h, resumeCount);
    if (heroActions().contains(h))
        return home_v2_focus::along(heroActions(), h, +1);
    return home_v2_focus::along(navRow(), h, +1);
}
