#include "widgets/home_v2/home_v2_phone_focus_map.h"

#include <algorithm>

using namespace home_nodes;

// The portrait header leaves the account pill out.
QList<int> HomeV2PhoneFocusMap::headerRow() const { return topRow(landscape && accountPill); }

QList<int> HomeV2PhoneFocusMap::guideRow() const
{
    QList<int> row{guide};
    if (showCatchup)
        row.append(catchup);
    return row;
}

int HomeV2PhoneFocusMap::tileDown(int t) const
{
    if (resumeCount < 1)
        return t;
    const int k = landscape ? t : t - 2;
    return rail(std::min(k, resumeCount - 1));
}

int HomeV2PhoneFocusMap::guideDownLandscape(int h) const
{
    if (resumeCount <= 0)
        return h;
    return rail(std::min(h == guide ? 0 : 1, resumeCount - 1));
}

int HomeV2PhoneFocusMap::fromHeroUp() const
{
    if (landscape)
        return accountPill ? pill : chipVisible ? chip : search;
    return accountPill ? pill : search;
}

int HomeV2PhoneFocusMap::up(int node) const
{
    const int h = heal(node);
    if (h < 0) {
        const int i = railPos(h);
        if (i >= resumeCount)
            return library;
        if (lastCard >= 2 && h == tileDown(col()))
            return col();
        if (landscape) {
            if (i == 0)
                return guide;
            if (i == 1)
                return showCatchup ? catchup : guide;
            return i == 2 ? series : library;
        }
        return i == 0 ? series : library;
    }
    switch (h) {
    case series: case library: return h - 2;
    case live: return landscape ? search : guide;
    case movies: return landscape ? settings : (showCatchup ? catchup : guide);
    case guide: case catchup: return hasHero ? hero : fromHeroUp();
    case hero: return fromHeroUp();
    case pill: return landscape ? pill : search;
    default: return h;
    }
}

int HomeV2PhoneFocusMap::down(int node) const
{
    const int h = heal(node);
    if (h < 0)
        return railPos(h) >= resumeCount ? rail(resumeCount - 1) : h;
    switch (h) {
    case live: case movies: return h + 2;
    case series: case library: return tileDown(h);
    case hero: return guide;
    case guide: case catchup: {
        if (landscape)
            return guideDownLandscape(h);
        const int upOfCol = col() == 0 ? guide : (showCatchup ? catchup : guide);
        if (lastCard < 2 && upOfCol == h)
            return col();
        return h == guide ? live : movies;
    }
    case pill: return hasHero ? hero : guide;
    case settings: case chip: case search:
        if (landscape) {
            if (h == search)
                return live;
            if (h == settings)
                return movies;
            return hasHero ? hero : guide;
        }
        return accountPill ? pill : hasHero ? hero : guide;
    default: return h;
    }
}

int HomeV2PhoneFocusMap::horizontal(int node, int step) const
{
    const int h = heal(node);
    if (h < 0)
        return step < 0 ? home_v2_focus::railLeft(h, resumeCount) : home_v2_focus::railRight(h, resumeCount);
    if (h >= 0 && h <= 3) {
        if (landscape && step < 0 && h == live)
            return hasHero ? hero : guide;
        if (landscape && step < 0 && h == series)
            return guideRow().last();
        const QList<int> row = h < 2 ? QList<int>{live, movies} : QList<int>{series, library};
        return home_v2_focus::along(row, h, step);
    }
    if (headerRow().contains(h))
        return home_v2_focus::along(headerRow(), h, step);
    if (h == pill)
        return h;
    if (h == hero)
        return landscape && step > 0 ? live : h;
    if (h == guide || h == catchup) {
        if (landscape && step > 0 && h == guideRow().last())
            return series;
        return home_v2_focus::along(guideRow(), h, step);
    }
    return h;
}

int HomeV2PhoneFocusMap::left(int node) const { return horizontal(node, -1); }

int HomeV2PhoneFocusMap::right(int node) const { return horizontal(node, +1); }
