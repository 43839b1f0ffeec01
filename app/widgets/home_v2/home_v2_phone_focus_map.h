#pragma once

// Arrow-key moves of the phone home layout, portrait and landscape, over
// the same focus indices as the TV map (home_v2_focus_map.h).

#include "widgets/home_v2/home_v2_focus_map.h"

struct HomeV2PhoneFocusMap : HomeV2FocusNodes {
    bool landscape = false;

    QList<int> headerRow() const;
    QList<int> guideRow() const;

    int up(int node) const;
    int down(int node) const;
    int left(int node) const;
    int right(int node) const;

private:
    int tileDown(int t) const;
    int guideDownLandscape(int h) const;
    int fromHeroUp() const;
    int horizontal(int node, int step) const;
};
