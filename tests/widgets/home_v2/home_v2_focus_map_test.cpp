// Arrow moves of the home's three layouts: the classic map's tables, the TV
// and phone maps' graphs and how both heal a node that disappeared.
#include "screens/home_focus_map.h"
#include "widgets/home_v2/home_v2_focus_map.h"
#include "widgets/home_v2/home_v2_phone_focus_map.h"

#include <gtest/gtest.h>

using namespace home_nodes;

namespace {
// Unscoped so that a failure message can stream it as a number: 0 is up, 1 down, 2 left, 3 right.
enum Dir { U, D, L, R };
// A template because the three map types are used through the same four const methods; no common
// base class is needed.
template <class Map>
int move(const Map& m, Dir d, int n)
{
    switch (d) {
    case U: return m.up(n);
    case D: return m.down(n);
    case L: return m.left(n);
    case R: return m.right(n);
    }
    // Reached only for a value outside the enum; staying on the node is how the maps express "no
    // move" as well.
    return n;
}
struct Move {
    Dir dir;
    int from;
    int to;
};
} // namespace

TEST(HomeFocusMap, ClassicMovesWithCatchupAndChip)
{
    // The lower row is split: movies goes down to the guide, series and library to catch-up.
    // lastCard 3 belongs to the catch-up half, so up from catchup gives library and down gives
    // rail(3). The guide limits the same 3 to its own half, which gives movies and rail(1).
    HomeFocusMap m;
    m.chipVisible = true;
    m.showCatchup = true;
    m.lastPill = catchup;
    m.resumeCount = 5;
    m.lastCard = 3;
    // The rail has one node past its entries: with resumeCount 5, right from rail(4) reaches
    // rail(5) and stops there. Up from any of the tested cards goes to lastPill.
    const Move moves[] = {
        {U, rail(2), catchup}, {U, rail(5), catchup}, {U, catchup, library}, {U, guide, movies},
        {U, live, chip},       {U, series, settings}, {U, settings, settings}, {U, chip, chip},
        {D, series, catchup},  {D, library, catchup}, {D, movies, guide},    {D, catchup, rail(3)},
        {D, guide, rail(1)},   {D, chip, live},       {D, settings, live},   {D, rail(1), rail(1)},
        {L, rail(0), rail(0)}, {L, rail(5), rail(4)}, {L, catchup, guide},   {L, settings, chip},
        {L, chip, chip},       {L, movies, live},     {L, live, live},       {L, guide, guide},
        {R, rail(4), rail(5)}, {R, rail(5), rail(5)}, {R, guide, catchup},   {R, catchup, catchup},
        {R, chip, settings},   {R, settings, settings}, {R, series, library}, {R, library, library},
    };
    for (const Move& mv : moves)
        EXPECT_EQ(move(m, mv.dir, mv.from), mv.to) << mv.dir << " from " << mv.from;
}

TEST(HomeFocusMap, ClassicRightToLeftAndWithoutCatchup)
{
    // Left and right follow the screen, so mirroring swaps what lies above the cards: settings
    // ends up over live and the chip over library.
    HomeFocusMap rtl;
    rtl.chipVisible = true;
    rtl.rtl = true;
    EXPECT_EQ(rtl.up(live), settings);
    EXPECT_EQ(rtl.up(library), chip);
    EXPECT_EQ(rtl.down(chip), library);
    EXPECT_EQ(rtl.right(settings), chip);
    EXPECT_EQ(rtl.left(chip), settings);
    EXPECT_EQ(rtl.left(settings), settings);

    // With no catch-up the guide spans the whole row, so series leads down to it and lastCard
    // alone decides the way back up. With no chip, up from live falls through to settings.
    HomeFocusMap plain;
    plain.lastCard = 2;
    plain.resumeCount = 2;
    EXPECT_EQ(plain.up(guide), series) << "back to the card that was left";
    EXPECT_EQ(plain.down(series), guide);
    EXPECT_EQ(plain.down(guide), rail(1)) << "column 2 clamps to the last card of a short rail";
    EXPECT_EQ(plain.up(rail(0)), guide);
    EXPECT_EQ(plain.up(live), settings);
    EXPECT_EQ(plain.right(guide), guide);
    // Down must not lead to a card that does not exist, so the focus stays put.
    plain.resumeCount = 0;
    EXPECT_EQ(plain.down(guide), guide) << "an empty rail keeps the guide";
}

TEST(HomeV2FocusMap, HealReplacesMissingNodes)
{
    // Only resumeCount is set, so the optional nodes are absent and hand over to a neighbour that
    // is there. rail(3) is the node past the three entries and stays valid, whereas rail(5) is
    // beyond it and clamps to the last entry, rail(2). Unknown numbers such as 99 end on live.
    HomeV2FocusMap m;
    m.resumeCount = 3;
    const struct {
        int from, to;
    } heals[] = {{rail(5), rail(2)}, {rail(3), rail(3)}, {catchup, guide}, {hero, guide}, {chip, search},
                 {pill, search},     {7, live},          {99, live},       {settings, settings}};
    for (const auto& h : heals)
        EXPECT_EQ(m.heal(h.from), h.to) << h.from;

    // With no rail left, the card's column picks the tile above it: 0 gives live, 1 gives movies
    // and 7 clamps to library. A visible chip now takes the pill's focus in place of search.
    HomeV2FocusMap empty;
    empty.chipVisible = true;
    EXPECT_EQ(empty.heal(rail(1)), movies);
    EXPECT_EQ(empty.heal(rail(7)), library);
    EXPECT_EQ(empty.heal(rail(0)), live);
    EXPECT_EQ(empty.heal(pill), chip);
    EXPECT_EQ(empty.heal(7), live);

    // The phone map heals rail nodes by the same rule, although its arrow moves differ.
    HomeV2PhoneFocusMap phone;
    phone.resumeCount = 3;
    EXPECT_EQ(phone.heal(rail(5)), rail(2));
    HomeV2PhoneFocusMap phoneEmpty;
    EXPECT_EQ(phoneEmpty.heal(rail(7)), library);
}

TEST(HomeV2FocusMap, TvMoves)
{
    // Two entries make rail(1) the last one and rail(2) the node past the end. Down from a tile
    // clamps to an entry, so library lands on rail(1), and only right reaches rail(2).
    HomeV2FocusMap m;
    m.resumeCount = 2;
    m.hasHero = true;
    m.showCatchup = true;
    m.chipVisible = true;
    m.accountPill = true;
    m.lastCard = 1;
    const Move moves[] = {
        {D, library, rail(1)}, {U, rail(1), movies},  {U, rail(0), live},    {U, rail(2), library},
        {D, rail(2), rail(1)}, {R, rail(1), rail(2)}, {R, rail(2), rail(2)}, {L, rail(2), rail(1)},
        {L, rail(0), rail(0)}, {D, rail(0), rail(0)}, {D, search, hero},     {D, guide, movies},
        {D, hero, live},       {D, catchup, series},  {U, hero, pill},       {U, pill, pill},
        {L, pill, pill},       {R, pill, chip},       {R, settings, settings}, {U, live, hero},
        {U, series, catchup},  {U, library, catchup}, {R, live, movies},     {L, live, live},
        {R, library, library}, {R, guide, catchup},   {L, hero, hero},
    };
    for (const Move& mv : moves)
        EXPECT_EQ(move(m, mv.dir, mv.from), mv.to) << mv.dir << " from " << mv.from;

    // Up from a rail card returns to the tile that led there.
    for (int last : {1, 2, 3}) {
        // With two entries, tiles to the right of movies clamp to rail(1) too, so the card alone
        // cannot tell where the focus came from; lastCard has to. The tiles are numbered from live
        // at 0, hence 1, 2 and 3 are movies, series and library.
        HomeV2FocusMap t = m;
        t.lastCard = last;
        EXPECT_EQ(t.up(rail(1)), last) << last;
    }
    HomeV2FocusMap noHero;
    noHero.lastCard = 0;
    EXPECT_EQ(noHero.down(search), guide);
    EXPECT_EQ(noHero.up(search), search);
    EXPECT_EQ(noHero.down(guide), live) << "without a hero tile 0 goes up to the guide, so down returns to it";
    noHero.lastCard = 2;
    EXPECT_EQ(noHero.down(guide), series);
    EXPECT_EQ(noHero.down(library), library) << "no rail: down stays";
}

TEST(HomeV2PhoneFocusMap, PortraitAndLandscapeMoves)
{
    // Portrait stacks the tiles in two rows, live and movies over series and library, so down from
    // live is series and only the lower row reaches the rail. With one entry, rail(0) leads up to
    // series and the node past it, rail(1), to library.
    HomeV2PhoneFocusMap p;
    p.resumeCount = 1;
    p.hasHero = true;
    p.showCatchup = true;
    p.accountPill = true;
    const Move portrait[] = {
        {U, live, guide},      {U, movies, catchup}, {U, series, live},     {U, guide, hero},
        {U, hero, pill},       {U, pill, search},    {D, library, rail(0)}, {D, series, rail(0)},
        {D, live, series},     {D, hero, guide},     {D, guide, live},      {D, catchup, movies},
        {D, search, pill},     {D, pill, hero},      {U, rail(0), series},  {U, rail(1), library},
        {L, pill, pill},       {R, hero, hero},      {R, guide, catchup},   {R, live, movies},
        {L, series, series},   {R, search, settings},
    };
    for (const Move& mv : portrait)
        EXPECT_EQ(move(p, mv.dir, mv.from), mv.to) << "portrait " << mv.dir << " from " << mv.from;

    // Copied from the portrait map so that hero, catch-up and pill stay on and only the
    // orientation and the rail length change. Landscape puts the hero, guide and catch-up to the
    // left of the tiles, so left and right now cross between the two groups.
    HomeV2PhoneFocusMap l = p;
    l.landscape = true;
    l.resumeCount = 3;
    const Move landscape[] = {
        {L, live, hero},       {R, hero, live},       {D, catchup, rail(1)}, {D, guide, rail(0)},
        {L, series, catchup},  {R, catchup, series},  {U, live, search},     {U, movies, settings},
        {U, hero, pill},       {U, pill, pill},       {D, search, live},     {D, settings, movies},
        {U, rail(0), guide},   {U, rail(1), catchup}, {U, rail(2), series},  {L, pill, pill},
        {R, pill, search},     {D, library, rail(2)},
    };
    for (const Move& mv : landscape)
        EXPECT_EQ(move(l, mv.dir, mv.from), mv.to) << "landscape " << mv.dir << " from " << mv.from;

    // With three entries catch-up goes down to rail(1); a single entry forces that column back to
    // rail(0).
    HomeV2PhoneFocusMap one = l;
    one.resumeCount = 1;
    EXPECT_EQ(one.down(catchup), rail(0)) << "one entry: catch-up reaches the only card";
    // When the hero is gone the guide takes over as live's left neighbour.
    HomeV2PhoneFocusMap noHero = l;
    noHero.hasHero = false;
    EXPECT_EQ(noHero.left(live), guide);
}
