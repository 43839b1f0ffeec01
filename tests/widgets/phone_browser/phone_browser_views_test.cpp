// The phone browser's panel, cells and rail in a real window: arrow keys
// (with auto-repeat) through the app's key router, activation keys, mouse
// clicks and touch-down, in left-to-right and right-to-left layouts.
#include "services/stream_host_prewarm.h"
#include "widgets/phone_browser/phone_notch_rail.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/keyboard_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The scene the first three tests load: panel, pane and rail side by side in 900 by 420, with
// counters that record what the widgets signal. Row i carries the count i * 3, row 7 alone is
// blocked, and row 5 starts out selected. The six live rows sit in two columns, so 0 and 1 share
// the first line, 2 and 3 the second. The rail's current section is fixed at 1, since onSelect
// writes lastRail and leaves current alone.
const char* kScene = R"(
import QtQuick
import Olvo
Item {
    id: scene
    width: 900
    height: 420
    property bool rtl: false
    property int selected: 5
    property int picks: 0
    property int lastRail: -1
    property int liveTaps: 0
    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true
    PhoneCategoryPanel {
        id: panel
        objectName: "panel"
        anchors.left: parent.left
        width: 220
        height: parent.height
        rows: {
            var r = []
            for (var i = 0; i < 30; ++i)
                r.push({ label: "Cat " + i, icon: i === 0 ? "heart" : "", count: String(i * 3), blocked: i === 7 })
            return r
        }
        selectedIndex: scene.selected
        onSelectRow: (i) => { scene.picks += 1; scene.selected = i }
    }
    Item {
        id: pane
        objectName: "pane"
        clip: true
        anchors.left: panel.right
        anchors.right: rail.left
        height: parent.height
        Grid {
            columns: 2
            spacing: 8
            x: 8
            y: 8
            Repeater {
                model: 6
                PhoneLiveRow {
                    required property int index
                    objectName: "live." + index
                    width: 300
                    title: "Channel " + index
                    rawName: "Channel " + index + " HD"
                    streamUrl: "http://host" + index + ".example/s.ts"
                    onTapped: scene.liveTaps += 1
                }
            }
        }
    }
    PhoneNotchRail {
        id: rail
        objectName: "rail"
        anchors.right: parent.right
        height: parent.height
        onLeft: scene.rtl
        current: 1
        onSelect: (t) => scene.lastRail = t
    }
    PhoneLeftNav {
        id: nav
        root: scene
        rtl: scene.rtl
        railSide: scene.rtl ? 0 : 1
        railCurrent: rail.current
        active: true
        onRevealSelectedRequested: panel.revealSelected()
    }
}
)";

// One scene in a shown window. The engine is declared before the object, so the object goes first
// on destruction, and the warnings collected while the scene runs can be checked at a test's end.
struct Stage {
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickItem* scene = nullptr;
    QStringList warnings;

    // A constructor cannot use the ASSERT macros, so a scene that fails to load is reported with
    // ADD_FAILURE and leaves scene null. Callers must check scene before using the helpers below.
    explicit Stage(bool rtl)
    {
        olvotest::installKeyRouter();
        KeyboardState::instance().clear();
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Connected before the component is created, so warnings raised while the scene loads are
        // recorded too.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const auto& e : w)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/phone_views_test.qml")));
        // The direction goes in as an initial property, so it is set before creation completes
        // rather than flipping a finished layout.
        object.reset(component.createWithInitialProperties({{"rtl", rtl}}));
        scene = qobject_cast<QQuickItem*>(object.get());
        if (!scene) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.resize(900, 420);
        // This sets the visual parent alone. The object stays owned by the unique_ptr, which the
        // destructor resets.
        scene->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Stage()
    {
        // Dropped here rather than with the members, so the scene goes while the warnings list its
        // engine handler writes to still exists, and before the shared keyboard state is cleared
        // for the next test.
        object.reset();
        KeyboardState::instance().clear();
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(scene, name); }
    // Focus rests on the row's tap target and not on the row item, so focus checks compare with
    // this. The row must exist, as it is dereferenced unchecked.
    QQuickItem* liveTap(int i) { return qvariant_cast<QQuickItem*>(item(QStringLiteral("live.%1").arg(i))->property("tapTarget")); }
    QQuickItem* focused() { return window.activeFocusItem(); }
    void key(int k) { olvotest::tapKey(&window, k); }
    // Maps the item's own rectangle into scene coordinates, so items with different parents can be
    // compared.
    QRectF rectOf(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    // isVisible also counts hidden ancestors, so true means that nothing above the ring hides it
    // either. The tap must contain a ring.
    bool ringShown(QQuickItem* tap) { return olvotest::findItem(tap, QStringLiteral("phoneTap.ring"))->isVisible(); }
    // Clicks the middle of the item. The scene point serves as the window point, so the item has
    // to lie inside the window and uncovered there.
    void click(QQuickItem* i)
    {
        const QPointF c = rectOf(i).center();
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    }
};

} // namespace

// One long walk in which each check starts from the focus the previous one left, so a key added or
// removed in the middle shifts the later expectations.
TEST(PhoneBrowserViews, ArrowKeysMoveBetweenPanelPaneAndRail)
{
    Stage s(false);
    ASSERT_TRUE(s.scene);
    QQuickItem* row5 = s.item(QStringLiteral("phone.panel.row.5"));
    ASSERT_TRUE(row5);
    row5->forceActiveFocus();
    EXPECT_TRUE(s.ringShown(row5));

    s.key(Qt::Key_Down);
    EXPECT_EQ(s.focused(), s.item(QStringLiteral("phone.panel.row.6")));
    // The press and its three repeats make four moves, from row 6 to row 10.
    olvotest::holdKey(&s.window, Qt::Key_Down, 3); // press and three repeats
    QQuickItem* row10 = s.item(QStringLiteral("phone.panel.row.10"));
    EXPECT_EQ(s.focused(), row10);
    // The focused row is scrolled into the list's view.
    const QRectF list = s.rectOf(s.item(QStringLiteral("phone.panel.list")));
    EXPECT_TRUE(list.contains(s.rectOf(row10))) << s.rectOf(row10).top() << " " << list.bottom();

    // End-ward out of the panel: the first item of the list.
    s.key(Qt::Key_Right);
    // Focus was on row 10, far down the list, and still enters at item 0 rather than at the item
    // level with it.
    EXPECT_EQ(s.focused(), s.liveTap(0));
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.focused(), s.liveTap(1));
    // Down in the pane stays in the pane; up from its first row goes nowhere.
    s.key(Qt::Key_Down);
    // With two columns a step down adds 2 to the index: 1 becomes 3.
    EXPECT_EQ(s.focused(), s.liveTap(3));
    s.key(Qt::Key_Up);
    // The first Up goes back from 3 to 1. This second one finds no row above and must leave the
    // focus where it is, not send it to the panel or rail.
    s.key(Qt::Key_Up);
    EXPECT_EQ(s.focused(), s.liveTap(1));
    // Toward the rail: the current section's button, never another by geometry.
    s.key(Qt::Key_Right);
    // The rail's current is 1, which is the movies button.
    EXPECT_EQ(s.focused(), s.item(QStringLiteral("phone.rail.movies")));
    s.key(Qt::Key_Right);
    // The rail is the last column, so a further Right has nowhere to go and keeps the focus.
    EXPECT_EQ(s.focused(), s.item(QStringLiteral("phone.rail.movies")));
    s.key(Qt::Key_Left);
    // Coming back from the rail enters at item 0, although the pane was left from item 1.
    EXPECT_EQ(s.focused(), s.liveTap(0));
    // Start-ward from the pane: the selected row, not the row beside the item.
    s.key(Qt::Key_Left);
    // The selection is still 5. The panel was left from row 10, so this also shows that moving the
    // focus selects nothing.
    EXPECT_EQ(s.focused(), row5);

    // Activation selects a row.
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Return);
    // Down moved from row 5 to row 6 and Return picked it. A picks count of 1 proves that none of
    // the arrow moves above emitted selectRow.
    EXPECT_EQ(s.scene->property("selected").toInt(), 6);
    EXPECT_EQ(s.scene->property("picks").toInt(), 1);

    // Up from the first row: the search button, not back.
    s.item(QStringLiteral("phone.panel.row.0"))->forceActiveFocus();
    s.key(Qt::Key_Up);
    EXPECT_EQ(s.focused(), s.item(QStringLiteral("phone.panel.sheet")))
        << (s.focused() ? s.focused()->objectName().toStdString() : std::string("none"));
    // Checked last, so a QML warning from any step above fails the test.
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

// Pointer input against the same scene: clicks on the panel, the rail and a live row, and then
// what a blocked row draws.
TEST(PhoneBrowserViews, ClicksAndTouchAct)
{
    QStringList hosts;
    // The prewarm state is static and shared by the tests of this process, so it is reset before
    // and after use.
    StreamHostPrewarm::reset();
    StreamHostPrewarm::setResolver([&hosts](QString host, int) -> QCoro::Task<bool> {
        hosts.append(host);
        // The outer lambda is an ordinary function, so the host is recorded at the moment of the
        // call. The coroutine is a second lambda without captures, because a coroutine lambda
        // reaches its captures through the closure object, and this one is a temporary that is
        // gone after the call.
        return []() -> QCoro::Task<bool> { co_return true; }();
    });
    {
        Stage s(false);
        ASSERT_TRUE(s.scene);
        QQuickItem* row1 = s.item(QStringLiteral("phone.panel.row.1"));
        // The focus is parked on another row first, so a click that moved it would show.
        row1->forceActiveFocus();
        QQuickItem* row3 = s.item(QStringLiteral("phone.panel.row.3"));
        s.click(row3);
        EXPECT_EQ(s.scene->property("selected").toInt(), 3);
        // A tap moves no focus and draws no ring.
        EXPECT_FALSE(s.ringShown(row3));
        EXPECT_EQ(s.focused(), row1);

        s.click(s.item(QStringLiteral("phone.rail.series")));
        // lastRail starts at -1, so the 2 can have come from this click alone.
        EXPECT_EQ(s.scene->property("lastRail").toInt(), 2);

        // A live row: the host resolves from the touch-down; the tap plays.
        s.click(s.liveTap(2));
        EXPECT_EQ(s.scene->property("liveTaps").toInt(), 1);
        ASSERT_TRUE(olvotest::waitUntil([&] { return hosts.contains(QStringLiteral("host2.example")); }));

        // The blocked row shows a lock instead of its count; others their count.
        auto partOf = [&](int i, const char* part) {
            QQuickItem* it = olvotest::findItem(s.item(QStringLiteral("phone.panel.row.%1").arg(i)),
                                                QString::fromLatin1(part));
            // The lambda returns a value, so ASSERT cannot be used in it. A missing part is
            // reported here and the null is caught by the ASSERT_TRUE below.
            EXPECT_TRUE(it) << i << " " << part;
            return it;
        };
        QQuickItem* count = partOf(4, "phone.panel.row.trailing");
        // Every part read below is proven to exist first, since the checks that follow dereference
        // them directly.
        ASSERT_TRUE(count && partOf(7, "phone.panel.row.trailing") && partOf(4, "phone.panel.row.lock") &&
                    partOf(7, "phone.panel.row.lock"));
        // Row 4 has the count 4 * 3.
        EXPECT_EQ(count->property("text").toString(), QStringLiteral("12"));
        EXPECT_TRUE(count->isVisible());
        EXPECT_FALSE(partOf(4, "phone.panel.row.lock")->isVisible());
        EXPECT_FALSE(partOf(7, "phone.panel.row.trailing")->isVisible()) << "the blocked row's count is not drawn";
        EXPECT_TRUE(partOf(7, "phone.panel.row.lock")->isVisible());
        EXPECT_TRUE(partOf(7, "phone.panel.row.lock")->property("drawn").toBool()) << "the app's own lock";
    }
    // The resolver refers to the local hosts list, so it must not stay installed once this test
    // returns.
    StreamHostPrewarm::setResolver({});
    StreamHostPrewarm::reset();
}

// The first test's walk in mirrored form: Left now leads from panel to pane to rail, while the
// item order and the entry points stay the same.
TEST(PhoneBrowserViews, RightToLeftMirrorsTheColumnsAndTheMoves)
{
    Stage s(true);
    ASSERT_TRUE(s.scene);
    const QRectF panel = s.rectOf(s.item(QStringLiteral("panel")));
    const QRectF pane = s.rectOf(s.item(QStringLiteral("pane")));
    const QRectF rail = s.rectOf(s.item(QStringLiteral("rail")));
    // Scene x grows to the right even in a mirrored layout, so plain comparisons show the swap.
    // From the left the order is rail, pane, panel, with the panel flush against the window's
    // right edge at 900.
    EXPECT_GT(panel.left(), pane.left());
    EXPECT_LT(rail.left(), pane.left());
    EXPECT_DOUBLE_EQ(panel.right(), 900);

    QQuickItem* row5 = s.item(QStringLiteral("phone.panel.row.5"));
    row5->forceActiveFocus();
    // End-ward (left) out of the panel: the start-most item of the first row.
    s.key(Qt::Key_Left);
    QQuickItem* first = s.focused();
    EXPECT_EQ(first, s.liveTap(0));
    const QRectF r0 = s.rectOf(first);
    // The grid is mirrored as well, so item 0 stands to the right of item 1, next to the panel.
    EXPECT_GT(r0.left(), s.rectOf(s.liveTap(1)).left());
    EXPECT_TRUE(QRectF(0, 0, 900, 420).contains(r0));
    // Toward the rail (left, the end side) from the end-most item.
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.focused(), s.liveTap(1));
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.focused(), s.item(QStringLiteral("phone.rail.movies")));
    s.key(Qt::Key_Right);
    // As in the left-to-right walk, the rail leads back to item 0 and not to item 1, which is the
    // one beside it.
    EXPECT_EQ(s.focused(), s.liveTap(0));
    // Start-ward (right) from the pane: the selected row.
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.focused(), row5);
}

// The rail button of a section among a focus scope's nodes: the real rail,
// and a scope whose buttons are wrapped, hidden, disabled or outside it.
TEST(PhoneNotchRail, NodeOfFindsTheFirstTraversalNodeInsideTheButton)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // Two scopes are built: a real rail, and a plain item whose children imitate rail buttons. The
    // "before" node shows that the search does not take the scope's first tab stop, "plain" is no
    // tab stop at all, and the library button is a sibling of the scope rather than its child.
    component.setData(R"(
import QtQuick
import Olvo
Item {
    width: 400
    height: 400
    PhoneNotchRail { objectName: "realScope"; height: 400; current: 2 }
    Item {
        objectName: "scope"
        Item { objectName: "before"; activeFocusOnTab: true }
        Item {
            objectName: "phone.rail.live"
            Item { objectName: "plain" }
            Item { Item { objectName: "liveFirst"; activeFocusOnTab: true } }
            Item { objectName: "liveSecond"; activeFocusOnTab: true }
        }
        Item { objectName: "phone.rail.movies"; activeFocusOnTab: true; visible: false }
        Item { objectName: "phone.rail.series"; activeFocusOnTab: true; enabled: false }
    }
    Item { objectName: "phone.rail.library"; activeFocusOnTab: true }
}
)", QUrl(QStringLiteral("qrc:/phone_rail_nodes_test.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* root = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(root) << component.errorString().toStdString();

    const struct {
        const char* scope;
        PhoneRailTarget target;
        const char* node; // "" none
    } cases[] = {
        {"realScope", PhoneRailTarget::live, "phone.rail.live"},
        {"realScope", PhoneRailTarget::library, "phone.rail.library"},
        {"scope", PhoneRailTarget::live, "liveFirst"},   // the button takes no focus: its first node, depth first
        {"scope", PhoneRailTarget::movies, ""},          // hidden
        {"scope", PhoneRailTarget::series, ""},          // disabled
        {"scope", PhoneRailTarget::library, ""},         // outside the scope
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + phoneRailTargetName(c.target).toStdString());
        QQuickItem* scope = olvotest::findItem(root, QString::fromLatin1(c.scope));
        ASSERT_TRUE(scope);
        // For the wrapped live button, liveFirst wins over liveSecond although it is nested one
        // level deeper, because its parent comes earlier among the siblings.
        QQuickItem* node = PhoneNotchRail::nodeOf(scope, c.target);
        // A null node is turned into an empty name, so the "" rows of the table expect no node.
        EXPECT_EQ(node ? node->objectName() : QString(), QString::fromLatin1(c.node));
    }
    // A null scope is allowed and yields no node.
    EXPECT_EQ(PhoneNotchRail::nodeOf(nullptr, PhoneRailTarget::live), nullptr);
}
