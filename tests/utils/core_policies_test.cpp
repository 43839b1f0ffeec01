/*
 * Pins small decision rules that need no window: moves between the zones of the playlists page,
 * playlist names and error texts, the gates of the home sections, the OK key gesture and the
 * version label. Most tests run a table through one function and print the row's data on failure.
 * The gesture is the exception: it keeps state between calls, so its steps depend on their order.
 */
#include "utils/app_version_label.h"
#include "utils/library_ok_gesture.h"
#include "services/playlist_policy.h"
#include "l10n/app_localizations.h"
#include "utils/section_gate.h"

#include <QSet>

#include <gtest/gtest.h>

using playlist_policy::playlistsMove;

namespace {
const PlZone back = PlZone::of(PlZoneKind::back);
const PlZone add = PlZone::of(PlZoneKind::add);
const PlZone retry = PlZone::of(PlZoneKind::retry);
const PlZone web = PlZone::of(PlZoneKind::web);
PlZone card(int i) { return PlZone::card(i); }
PlZone more(int i) { return PlZone::more(i); }
} // namespace

TEST(PlaylistPolicy, PlaylistsMoveTransitionTable)
{
    using M = PlMove;
    struct Row {
        PlZone from;
        PlMove move;
        // Works apart from count: down from add goes to web with empty set and count 3, and also
        // with empty clear and count 0. Either one alone rules out the cards.
        bool empty;
        // Matters only while empty is set: up from web with cards present goes to the last card
        // even though this is true.
        bool retryRow;
        int count;
        PlZone to;
    };
    // Up and down keep the column, so more(2) goes up to more(1), while toStart and toEnd switch
    // between card and more in the same row. Down from index count - 1 leaves for web, and up from
    // web returns to card(count - 1), which is card(2) for three cards. A move that leads nowhere
    // gives back the zone it started from.
    const Row rows[] = {
        // back
        {back, M::down, false, false, 3, card(0)},
        {back, M::down, true, true, 0, retry},
        {back, M::down, true, false, 0, web},
        {back, M::up, false, false, 3, back},
        {back, M::toStart, false, false, 3, back},
        {back, M::toEnd, false, false, 3, back},
        // add
        {add, M::up, true, false, 0, back},
        {add, M::up, false, false, 3, add},
        {add, M::down, true, false, 3, web},
        {add, M::down, false, false, 0, web},
        {add, M::down, false, false, 2, card(0)},
        {add, M::toStart, true, false, 0, add},
        {add, M::toStart, false, false, 2, back},
        {add, M::toEnd, false, false, 2, add},
        // card i
        {card(0), M::up, false, false, 3, back},
        {card(2), M::up, false, false, 3, card(1)},
        {card(0), M::down, false, false, 3, card(1)},
        {card(2), M::down, false, false, 3, web},
        {card(0), M::down, false, false, 1, web},
        {card(1), M::toStart, false, false, 3, card(1)},
        {card(1), M::toEnd, false, false, 3, more(1)},
        // more i
        {more(0), M::up, false, false, 3, back},
        {more(2), M::up, false, false, 3, more(1)},
        {more(1), M::down, false, false, 3, more(2)},
        {more(2), M::down, false, false, 3, web},
        {more(2), M::toStart, false, false, 3, card(2)},
        {more(2), M::toEnd, false, false, 3, more(2)},
        // retry
        {retry, M::up, true, true, 0, back},
        {retry, M::down, true, true, 0, web},
        {retry, M::toStart, true, true, 0, retry},
        {retry, M::toEnd, true, true, 0, retry},
        // web
        {web, M::up, false, true, 3, card(2)},
        {web, M::up, true, true, 0, retry},
        {web, M::up, true, false, 0, back},
        {web, M::down, false, false, 3, web},
        {web, M::toStart, false, false, 3, web},
        {web, M::toEnd, false, false, 3, web},
    };
    for (const Row& r : rows) {
        const PlZone got = playlistsMove(r.from, r.move, r.empty, r.retryRow, r.count);
        EXPECT_EQ(got, r.to) << qPrintable(r.from.toString()) << " move " << int(r.move) << " → "
                             << qPrintable(got.toString()) << ", want " << qPrintable(r.to.toString());
        // Compared separately because zone equality ignores the index outside card and more: a web
        // zone with a stray index of 5 would pass the check above.
        EXPECT_EQ(got.index, r.to.index) << qPrintable(r.from.toString()) << " move " << int(r.move);
    }
}

TEST(PlaylistPolicy, ZoneValueAndDisplayName)
{
    EXPECT_EQ(card(2).toString(), "PlZone(card 2)");
    // Index 0 is left out of the text, so "PlZone(card)" in a failure message means the first
    // card.
    EXPECT_EQ(card(0).toString(), "PlZone(card)");
    EXPECT_EQ(web.toString(), "PlZone(web)");
    EXPECT_NE(card(1), more(1));
    EXPECT_EQ((PlZone{PlZoneKind::web, 5}), web); // the index counts only for card and more
    // Five entries collapse to three: card(1) is there twice, and back with index 3 equals back.
    // This holds only if the hash ignores the same indexes as the equality does.
    QSet<PlZone> set{card(1), card(1), more(1), PlZone{PlZoneKind::back, 3}, back};
    EXPECT_EQ(set.size(), 3);

    PlaylistEntry e;
    e.name = "  Main  ";
    e.url = "http://host.example/list.m3u";
    EXPECT_EQ(playlist_policy::playlistDisplayName(e, 0, "Playlist"), "Main");
    // A name of spaces counts as no name, so the host of the address is shown. With no address
    // either, the fallback label gets the position counted from one: index 2 gives "Playlist 3".
    e.name = "   ";
    EXPECT_EQ(playlist_policy::playlistDisplayName(e, 0, "Playlist"), "host.example");
    e.url = "";
    EXPECT_EQ(playlist_policy::playlistDisplayName(e, 2, "Playlist"), "Playlist 3");
}

TEST(PlaylistPolicy, ErrorTexts)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    EXPECT_EQ(playlist_policy::playlistErrorText(en, PlaylistsError::playlistNotFound, 10),
              "This playlist no longer exists.");
    struct Case {
        PlaylistsError kind;
        QString expected;
    };
    // Nine kinds share four texts. The expected values come from the localization itself, so
    // rewording a text does not break this table.
    const Case cases[] = {
        {PlaylistsError::offline, en.playlistErrOffline()},
        {PlaylistsError::timeout, en.playlistErrOffline()},
        {PlaylistsError::limitReached, en.playlistLimitReached(7)},
        {PlaylistsError::validation, en.playlistErrCheckFields()},
        {PlaylistsError::malformed, en.playlistErrCheckFields()},
        {PlaylistsError::invalidAction, en.playlistErrCheckFields()},
        {PlaylistsError::busy, en.playlistErrServer()},
        {PlaylistsError::locked, en.playlistErrServer()},
        {PlaylistsError::server, en.playlistErrServer()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playlist_policy::playlistErrorText(en, c.kind, 7), c.expected) << int(c.kind);
    // The table compares the limit text with itself, so it would not notice a text that drops its
    // number; this does.
    EXPECT_TRUE(en.playlistLimitReached(7).contains("7"));
    // Another language gives its own text.
    const AppLocalizations de = AppLocalizations::forLanguageCode("de");
    EXPECT_NE(playlist_policy::playlistErrorText(de, PlaylistsError::playlistNotFound, 10),
              playlist_policy::playlistErrorText(en, PlaylistsError::playlistNotFound, 10));
}

TEST(SectionGate, CardsAndGates)
{
    using section_gate::HomeFacts;
    struct Case {
        // Filled by position, so each row depends on the field order of HomeFacts. The last value
        // tells zero from unknown: with only the second flag set, 0 makes the cards unavailable,
        // but std::nullopt, like 1, does not.
        HomeFacts f;
        bool unavailable;
    } cases[] = {
        {{1, 0, 0, true, true, true, 0}, false},
        {{0, 0, 2, true, false, false, std::nullopt}, false},
        {{0, 0, 0, true, false, false, std::nullopt}, true},
        {{0, 0, 0, false, false, false, std::nullopt}, false},
        {{0, 0, 0, false, true, true, std::nullopt}, true},
        {{0, 0, 0, false, true, false, 0}, true},
        {{0, 0, 0, false, true, false, 1}, false},
        {{0, 0, 0, false, true, false, std::nullopt}, false},
        {{0, 0, 0, false, false, true, 0}, false}, // no account snapshot
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(section_gate::homeCardsUnavailable(cases[i].f), cases[i].unavailable) << i;

    using S = ProviderLinkState;
    struct Gate {
        // A positive count wins over everything else: the first row is open although the cards are
        // unavailable and the link is invalid. With a count of 0, unavailable gives inert.
        bool unavailable;
        int count;
        S state;
        // The section can decide alone: with count 0 and a ready link, "radios" gets the hint
        // while "live" opens.
        const char* section;
        SectionGate want;
    } gates[] = {
        {true, 1, S::invalid, "live", SectionGate::open},
        {true, 0, S::ready, "live", SectionGate::inert},
        {false, 0, S::ready, "radios", SectionGate::hint},
        {false, 0, S::invalid, "movies", SectionGate::hint},
        {false, 0, S::restoring, "series", SectionGate::open},
        {false, 0, S::ready, "live", SectionGate::open},
    };
    for (const Gate& g : gates)
        EXPECT_EQ(section_gate::sectionGate(g.unavailable, g.count, g.state, g.section), g.want) << g.section << g.count;
}

TEST(LibraryOkGesture, PressHoldAndSuppression)
{
    using A = LibraryOkAction;
    // One object serves the first blocks, so each of them relies on the release before it having
    // ended the gesture.
    LibraryOkGesture g;
    // Short press activates.
    EXPECT_EQ(g.down(), A::none);
    EXPECT_EQ(g.up(), A::activate);
    // Held: the first repeat opens the menu once; release does nothing.
    g.down();
    EXPECT_EQ(g.repeat(), A::openMenu);
    EXPECT_EQ(g.repeat(), A::none);
    EXPECT_EQ(g.up(), A::none);
    // The release must clear all three flags, or the next press would start with the menu already
    // counted as opened.
    EXPECT_FALSE(g.pressed || g.menuOpened || g.suppressed);
    // Repeat without a press is ignored.
    EXPECT_EQ(g.repeat(), A::none);
    // Suppressed while held (the owner cancels): neither menu nor activation.
    g.down();
    g.suppressed = true;
    EXPECT_EQ(g.repeat(), A::none);
    EXPECT_EQ(g.up(), A::none);
    // Suppressed at creation: a release without a press does nothing, a new press clears it.
    LibraryOkGesture held(true);
    EXPECT_EQ(held.up(), A::none);
    // A new object, since the release above may have changed held. Here the press itself has to
    // lift the suppression, so that its own release activates.
    LibraryOkGesture again(true);
    EXPECT_EQ(again.down(), A::none);
    EXPECT_EQ(again.up(), A::activate);
}

TEST(AppVersionLabel, Table)
{
    // The label keeps the first two parts, after trimming and without build or patch numbers. Both
    // parts must be numeric: "1" lacks the second and "1.x.0" has a bad one, so they get the fixed
    // fallback label.
    struct Case {
        const char* v;
        const char* label;
    } cases[] = {{"1.0.0", "v1.0"}, {"3.12.7+45", "v3.12"}, {"10.2", "v10.2"}, {"", "v2.3"},
                 {"1", "v2.3"},     {"a.b.c", "v2.3"},      {"1.x.0", "v2.3"}, {" 4.5.6 ", "v4.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(appVersionLabel(QString::fromUtf8(c.v)), QString::fromUtf8(c.label)) << c.v;
    EXPECT_EQ(appVersionLabel(), "v1.0");
}
