#pragma once

// Arrow-key moves of the TV home layout over the home's focus indices
// (0..3 tiles, 10 guide, 11 catch-up, 20 settings, 22 playlist chip,
// 35 search, 36 account pill, 40 hero button, -1-i rail entry i, -1-n "See
// all"). A value built afresh for every key; left and right are logical
// (toward the start and the end of a row).

#include <QList>

namespace home_nodes {
constexpr int live = 0, movies = 1, series = 2, library = 3;
constexpr int guide = 10, catchup = 11;
constexpr int settings = 20, chip = 22;
constexpr int search = 35, pill = 36, hero = 40;
// The rail node of entry i, and back.
constexpr int rail(int i) { return -1 - i; }
constexpr int railPos(int node) { return -1 - node; }
} // namespace home_nodes

// The home's state that decides which focus nodes there are, as the maps of
// both shapes read it.
struct HomeV2FocusNodes {
    int resumeCount = 0;
    bool hasHero = false;
    bool showCatchup = false;
    bool chipVisible = false;
    bool accountPill = false;
    int lastCard = 0;

    bool present(int node) const;
    // A node that is not present replaced by its fallback.
    int heal(int node) const;

protected:
    // The column of the card focused last (0..3).
    int col() const;
    // The top bar, start to end: the account pill (`withPill`), the
    // playlist chip when it shows, search, settings.
    QList<int> topRow(bool withPill) const;
};

struct HomeV2FocusMap : HomeV2FocusNodes {
    QList<int> heroActions() const;
    QList<int> navRow() const;

    int up(int node) const;
    int down(int node) const;
    int left(int node) const;
    int right(int node) const;

private:
    int tileUp(int t) const;
    int tileDown(int t) const;
};

namespace home_v2_focus {
// Moves `node` one step along `row`; a node outside the row stays.
int along(const QList<int>& row, int node, int step);
// Rail moves of both maps (node is a healed rail or "See all" node).
int railLeft(int node, int resumeCount);
int railRight(int node, int resumeCount);
} // namespace home_v2_focus
