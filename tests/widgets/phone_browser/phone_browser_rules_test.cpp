/*
 * Checks the rules that size the phone browser, label its cells, place its rail, scroll its
 * category panel and steer directional focus, all without creating a window. Most tests are tables
 * of numbers passed to free functions, with values picked on both sides of a limit. The focus
 * tests share a stage of plain rectangles whose policy callbacks log their names, so a test reads
 * both the returned outcome and the logged call. That stage is laid out left to right and mirrored
 * on request. The last test follows a chain of asynchronous page results and needs the
 * application's event loop.
 */
#include "screens/phone_browser/phone_browser_policy.h"
#include "widgets/phone_browser/phone_category_panel.h"
#include "widgets/phone_browser/phone_cells.h"
#include "widgets/phone_browser/phone_notch_rail.h"

#include "support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(PhoneCells, ColumnsAndQualityLabels)
{
    // 551 and 552 lie on either side of the step from one column to two. A width of 0 still gives
    // one column, so callers can divide by the count, and 2000 gives four.
    const QList<std::pair<double, int>> live = {{300, 1}, {551, 1}, {552, 2}, {820, 3}, {2000, 4}, {0, 1}};
    for (auto [w, n] : live)
        EXPECT_EQ(phonePaneLiveColumns(w), n) << w;
    // Posters start at three columns even at 300; the step to four lies between 605 and 606, and
    // 3000 still gives five.
    const QList<std::pair<double, int>> posters = {{300, 3}, {605, 3}, {606, 4}, {752, 5}, {3000, 5}};
    for (auto [w, n] : posters)
        EXPECT_EQ(phonePanePosterColumns(w), n) << w;

    // Case does not matter, and a mark may be part of a longer word, as in 2160p. HD counts at the
    // end of "BBC One HD" but not at the start of "HD Cinema". When two marks are present, 4K wins
    // over 1080.
    const QList<std::pair<QString, std::optional<QString>>> labels = {
        {"Movie 2160p", QString("4K")},     {"Sport 4k", QString("4K")},
        {"News 1080", QString("FHD")},      {"Kids fhd", QString("FHD")},
        {"BBC One HD", QString("HD")},      {"HD Cinema", std::nullopt},
        {"Feed raw", QString("RAW")},       {"Plain", std::nullopt},
        {"4K and 1080 both", QString("4K")},
    };
    for (const auto& [name, label] : labels)
        EXPECT_EQ(phoneQualityLabel(name), label) << name.toStdString();
}

TEST(PhoneCells, CaptionAndInitial)
{
    // The caption comes in two parts, and the separator before the second belongs to that part. It
    // is there when something stands before it and dropped when the second part is alone, as in
    // the next case.
    EXPECT_EQ(phoneCaption(QString("2020"), QString("HD"), QString("Netflix")),
              (PhoneCaptionText{"2020 · HD", " · Netflix"}));
    EXPECT_EQ(phoneCaption(std::nullopt, std::nullopt, QString("Netflix")), (PhoneCaptionText{"", "Netflix"}));
    EXPECT_EQ(phoneCaption(std::nullopt, QString("4K"), std::nullopt), (PhoneCaptionText{"4K", ""}));
    EXPECT_TRUE(phoneCaption(std::nullopt, QString(""), std::nullopt).empty());
    // Leading spaces are skipped and the letter is upper-cased; a name of nothing but spaces gives
    // a question mark.
    EXPECT_EQ(phoneInitial(QStringLiteral("  matrix")), QStringLiteral("M"));
    EXPECT_EQ(phoneInitial(QStringLiteral("   ")), QStringLiteral("?"));
}

TEST(PhoneNotchRail, CentresKeepTheMiddleFree)
{
    struct Case {
        double height, inset;
        QVector<double> centres;
    };
    // The centres mirror each other about the middle: 36 + 364 = 92 + 308 = 400, which leaves 216
    // free between the inner two. At a height of 180 there is no room for such a gap, so the four
    // share it in equal slots of 45, the first centred at 22.5. An inset of 20 moves the outer
    // centres inwards, from 36 to 47 and from 364 to 353.
    const QList<Case> cases = {
        {400, 0, {36, 92, 308, 364}},
        {180, 0, {22.5, 67.5, 112.5, 157.5}},
        {400, 20, {47, 101, 299, 353}},
    };
    for (const Case& c : cases) {
        const QVector<double> got = phoneNotchRailCenters(c.height, c.inset);
        ASSERT_EQ(got.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(got[i], c.centres[i]) << c.height << " " << c.inset << " #" << i;
    }
    EXPECT_EQ(phoneRailTargetFromName(QStringLiteral("library")), PhoneRailTarget::library);
    EXPECT_FALSE(phoneRailTargetFromName(QStringLiteral("radios")));
}

TEST(PhoneBrowserPolicy, WindowShapes)
{
    struct Case {
        QSizeF size;
        bool phone;
        bool leftNav;
        double panel;
    };
    // The panel takes 28% of the width, held between 220 and 320: 800 gives 224, 700 gives 196 and
    // is raised, 1200 gives 336 and is capped. The three answers are independent: the first case
    // has a left panel shape although the phone browser is off, and a width is computed for
    // portrait windows too.
    const QList<Case> cases = {
        {{1000, 600}, false, true, 280},  // TV-shaped: the TV browser opens
        {{600, 800}, true, false, 220},   // portrait: chips
        {{700, 400}, true, true, 220},    // 196 raised to 220
        {{800, 600}, true, true, 224},
        {{1200, 480}, true, true, 320},   // 336 capped
        {{250, 500}, false, false, 220},  // too small for any phone layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(PhoneBrowser::enabledFor(c.size, ContentSection::movies), c.phone);
        EXPECT_EQ(PhoneBrowser::enabledFor(c.size, ContentSection::live), c.phone);
        EXPECT_FALSE(PhoneBrowser::enabledFor(c.size, ContentSection::radios));
        EXPECT_EQ(PhoneBrowser::leftNavFor(c.size), c.leftNav);
        EXPECT_DOUBLE_EQ(PhoneBrowser::leftNavPanelWidth(c.size.width()), c.panel);
    }
}

// The arguments are the window size, the left and right insets, and whether the layout runs right
// to left. A side needs an inset of at least 40. If both qualify, the reading start side wins; if
// one does, it is taken whichever side that is.
TEST(PhoneBrowserPolicy, RailSide)
{
    using PhoneBrowser::notchRailFor;
    const QSizeF wide(900, 420);
    EXPECT_EQ(notchRailFor(wide, 44, 0, false), NotchRailSide::left);
    EXPECT_EQ(notchRailFor(wide, 44, 0, true), NotchRailSide::left); // the start side's inset is too small
    EXPECT_EQ(notchRailFor(wide, 44, 44, true), NotchRailSide::right);
    EXPECT_EQ(notchRailFor(wide, 0, 40, false), NotchRailSide::right);
    EXPECT_FALSE(notchRailFor(wide, 39, 39, false));
    // Both insets are ample here; a height of 299 is what rules the rail out.
    EXPECT_FALSE(notchRailFor(QSizeF(900, 299), 60, 60, false));
    EXPECT_FALSE(notchRailFor(QSizeF(500, 800), 60, 60, false)); // no left panel
}

TEST(PhoneCategoryPanel, RowExtentAndReveal)
{
    // The height is 13.5 × 2.5 × scale + 18. Scale 1.0 gives 51.75, raised to 52; 1.3 gives
    // 61.875, used as it is; 3.0 would give 119.25 but is held at 104.
    EXPECT_DOUBLE_EQ(phonePanelRowExtent(1.0), 52); // 51.75 raised
    EXPECT_DOUBLE_EQ(phonePanelRowExtent(1.3), 1.3 * 13.5 * 2.5 + 18);
    EXPECT_DOUBLE_EQ(phonePanelRowExtent(3.0), 104);

    // 300 rows of 60, the selected one at 250: opened centred.
    const double extent = 60, viewport = 480, maxOffset = 300 * 60 + 12 - viewport;
    // Rows start 4 below the top of the content, so row 250 begins at 15004. Taking off half the
    // free height, (480 − 60) / 2 = 210, gives an offset of 14794, well under the maximum of
    // 17532.
    const double centred = phonePanelRevealOffset(250, extent, 0, viewport, maxOffset);
    EXPECT_DOUBLE_EQ(centred, 250 * 60 + 4 - (480 - 60) / 2.0);
    // Already in view: stays.
    EXPECT_DOUBLE_EQ(phonePanelRevealOffset(250, extent, centred, viewport, maxOffset), centred);
    // Near the ends the offset is clamped.
    EXPECT_DOUBLE_EQ(phonePanelRevealOffset(299, extent, 0, viewport, maxOffset), maxOffset);
    // Centring row 1 would need 64 − 210 = −146, so the offset stops at 0.
    EXPECT_DOUBLE_EQ(phonePanelRevealOffset(1, extent, 5000, viewport, maxOffset), 0);
    // A change of half a pixel is taken as rounding noise and ignored; a whole pixel counts as a
    // move.
    EXPECT_FALSE(phonePanelViewportMoved(480, 480.5));
    EXPECT_TRUE(phonePanelViewportMoved(480, 481));
}

TEST(PhoneCategoryPanel, FirstFocusInside)
{
    const QList<QRectF> cells = {
        {0, -60, 100, 100},   // centre above the area
        {210, 52, 100, 100},  // second row of the top band (top within 4)
        {100, 50, 100, 100},
        {0, 200, 100, 100},
    };
    const QRectF area(0, 0, 400, 400);
    // Cell 0 shows its lower 40 pixels, but its centre is at y = −10, so it is out. The topmost
    // remaining cell is at 50, and the one at 52 is within 4 of it, so both form the first row.
    // Cell 2 is leftmost there and cell 1 rightmost, which is the answer for right to left. Cell 3
    // is further left but lies in a lower row.
    EXPECT_EQ(firstFocusInside(cells, area, false), 2);
    EXPECT_EQ(firstFocusInside(cells, area, true), 1);
    EXPECT_EQ(firstFocusInside(cells, QRectF(0, 500, 10, 10), false), -1);
}

namespace {

// A panel (header with back and sheet, three rows), a two-column pane and,
// when asked, a rail on one side; widths as on a 900-wide window.
struct NavStage {
    // Outcomes name a node by its position in this list, and the index fields below hold those
    // positions, so nodes are appended and not reordered.
    QList<PhoneNavNode> nodes;
    bool rtl = false;
    // A physical side, not a reading side; empty means there is no rail.
    std::optional<PhoneNavDir> railDir;
    QStringList calls;
    int back = -1, sheet = -1, row0 = -1, row1 = -1, row2 = -1, item0 = -1, item1 = -1, item2 = -1, rail0 = -1;

    // Takes left-to-right coordinates and mirrors them in a 900-wide window when rtl is set: a row
    // from 0 to 220 ends up from 680 to 900. Set rtl before build(), since nodes already added are
    // not mirrored again.
    int add(QRectF r, PhoneNavZone z, bool isBack = false, bool isSheet = false, bool sel = false)
    {
        if (rtl)
            r.moveLeft(900 - r.right());
        nodes.append({r, z, isBack, isSheet, sel});
        return int(nodes.size()) - 1;
    }
    void build(std::optional<PhoneNavDir> rail)
    {
        railDir = rail;
        // The rail's physical side is turned into a reading side here. A rail at the start pushes
        // the panel and the pane 48 along; one at the end sits at 852 and leaves them in place. In
        // right to left, add() then mirrors 852 to 0, the physical left.
        const bool railStart = rail && *rail == (rtl ? PhoneNavDir::right : PhoneNavDir::left);
        const double p0 = railStart ? 48 : 0;
        back = add({p0, 0, 48, 56}, PhoneNavZone::panel, true);
        sheet = add({p0 + 172, 0, 48, 56}, PhoneNavZone::panel, false, true);
        row0 = add({p0, 60, 220, 52}, PhoneNavZone::panel);
        row1 = add({p0, 112, 220, 52}, PhoneNavZone::panel, false, false, true);
        row2 = add({p0, 164, 220, 52}, PhoneNavZone::panel);
        item0 = add({p0 + 230, 60, 300, 72}, PhoneNavZone::pane);
        item1 = add({p0 + 540, 60, 300, 72}, PhoneNavZone::pane);
        item2 = add({p0 + 230, 140, 300, 72}, PhoneNavZone::pane);
        if (rail) {
            const double x = railStart ? 0 : 852;
            rail0 = add({x, 20, 48, 48}, PhoneNavZone::rail);
            add({x, 76, 48, 48}, PhoneNavZone::rail);
        }
    }
    // The callbacks hold a pointer to this stage, so it must outlive the policy and stay where it
    // is. Those that log return true, meaning that focus was placed. Direction and rail side are
    // read from the stage at the time of the call.
    PhoneLeftNavPolicy policy()
    {
        auto log = [this](const char* name) {
            return [this, name] {
                calls.append(QString::fromLatin1(name));
                return true;
            };
        };
        return PhoneLeftNavPolicy({log("first"), log("rail"), log("selected"), log("sheet"), [this] { return rtl; },
                                   [this] { return railDir; }});
    }
};

} // namespace

TEST(PhoneLeftNavPolicy, MovesInLeftToRightAndRightToLeft)
{
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        const PhoneNavDir start = rtl ? PhoneNavDir::right : PhoneNavDir::left;
        const PhoneNavDir end = rtl ? PhoneNavDir::left : PhoneNavDir::right;
        NavStage s;
        s.rtl = rtl;
        s.build(std::nullopt);
        auto p = s.policy();
        // End-ward from a row: the first item of the list.
        EXPECT_EQ(p.move(s.nodes, s.row2, end).kind, PhoneNavOutcome::placed);
        // takeLast removes the entry it reads, so the empty log at the end also shows that the
        // ordinary moves called nothing.
        EXPECT_EQ(s.calls.takeLast(), "first");
        // Start-ward from the first item lands on the selected row, not the one beside it.
        EXPECT_EQ(p.move(s.nodes, s.item0, start).kind, PhoneNavOutcome::placed);
        EXPECT_EQ(s.calls.takeLast(), "selected");
        // Start-ward from the second item: the first item (ordinary move).
        EXPECT_EQ(p.move(s.nodes, s.item1, start), (PhoneNavOutcome{PhoneNavOutcome::focused, s.item0, false}));
        // Up from the first row: the search button, not back.
        EXPECT_EQ(p.move(s.nodes, s.row0, PhoneNavDir::up).kind, PhoneNavOutcome::placed);
        EXPECT_EQ(s.calls.takeLast(), "sheet");
        // Up and down stay in their column.
        EXPECT_EQ(p.move(s.nodes, s.item0, PhoneNavDir::up), (PhoneNavOutcome{PhoneNavOutcome::stayed, -1, true}));
        EXPECT_EQ(p.move(s.nodes, s.item0, PhoneNavDir::down), (PhoneNavOutcome{PhoneNavOutcome::focused, s.item2, false}));
        EXPECT_EQ(p.move(s.nodes, s.row1, PhoneNavDir::down), (PhoneNavOutcome{PhoneNavOutcome::focused, s.row2, false}));
        // Nothing lies below the last row, and the outcome is none, unlike the stayed that Up from
        // the first item gives.
        EXPECT_EQ(p.move(s.nodes, s.row2, PhoneNavDir::down).kind, PhoneNavOutcome::none);
        EXPECT_TRUE(s.calls.isEmpty());
    }
}

TEST(PhoneLeftNavPolicy, RailIsReachedOnlyThroughItsCallback)
{
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        const PhoneNavDir start = rtl ? PhoneNavDir::right : PhoneNavDir::left;
        const PhoneNavDir end = rtl ? PhoneNavDir::left : PhoneNavDir::right;
        {
            NavStage s; // rail at the end side
            s.rtl = rtl;
            s.build(end);
            auto p = s.policy();
            EXPECT_EQ(p.move(s.nodes, s.item1, end).kind, PhoneNavOutcome::placed);
            EXPECT_EQ(s.calls.takeLast(), "rail");
            EXPECT_EQ(p.move(s.nodes, s.rail0, end).kind, PhoneNavOutcome::stayed); // consumed
            // Leaving the rail leads to the zone next to it: from the end side that is the pane's
            // first item, from the start side, further down, the panel's selected row.
            EXPECT_EQ(p.move(s.nodes, s.rail0, start).kind, PhoneNavOutcome::placed);
            EXPECT_EQ(s.calls.takeLast(), "first");
            // Down in the rail stays in the rail.
            EXPECT_EQ(p.move(s.nodes, s.rail0, PhoneNavDir::down).kind, PhoneNavOutcome::focused);
        }
        {
            NavStage s; // rail at the start side
            s.rtl = rtl;
            s.build(start);
            auto p = s.policy();
            EXPECT_EQ(p.move(s.nodes, s.row0, start).kind, PhoneNavOutcome::placed);
            EXPECT_EQ(s.calls.takeLast(), "rail");
            EXPECT_EQ(p.move(s.nodes, s.rail0, end).kind, PhoneNavOutcome::placed);
            EXPECT_EQ(s.calls.takeLast(), "selected");
        }
    }
}

TEST(PhoneLeftNavPolicy, TabOrderPutsTheRailAfterTheFirstNode)
{
    NavStage s;
    s.build(PhoneNavDir::right);
    // The rail's nodes were added last and lie at the far right, yet both come straight after the
    // back button and before the search button.
    const QList<int> order = PhoneLeftNavPolicy::sortDescendants(s.nodes);
    ASSERT_EQ(order.size(), s.nodes.size());
    EXPECT_EQ(order[0], s.back);
    EXPECT_EQ(order[1], s.rail0);
    EXPECT_EQ(s.nodes[order[2]].zone, PhoneNavZone::rail);
    EXPECT_EQ(order[3], s.sheet);
}

TEST(PhoneNotchRail, FollowSectionSwitchesEndsWithTheLastPage)
{
    // Three rail switches: each page's route completes with the next one's result.
    QList<std::shared_ptr<AsyncResult<QVariant>>> pages;
    for (int i = 0; i < 4; ++i)
        pages.append(std::make_shared<AsyncResult<QVariant>>());
    // Following starts while no page has a result yet, so it waits on the first one.
    auto followed = followSectionSwitches(AsyncResult<QVariant>::wait(pages[0]));
    bool done = false;
    QVariant got;
    QCoro::connect(std::move(followed), qApp, [&](QVariant v) {
        got = v;
        done = true;
    });
    for (int i = 0; i < 3; ++i) {
        // A result of type PhoneSwitchResult carries the next page's pending result, so following
        // goes on with that. Running the event loop gives a premature end the chance to show
        // before the check.
        pages[i]->complete(QVariant::fromValue(PhoneSwitchResult{pages[i + 1]}));
        QCoreApplication::processEvents();
        EXPECT_FALSE(done) << i;
    }
    // A plain value is not a switch, so it ends the chain and comes out as the result of the
    // whole.
    pages[3]->complete(QStringLiteral("closed"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
    EXPECT_EQ(got.toString(), QStringLiteral("closed"));
}
