// Hold-to-open-menu tiles and repeat-inert controls.
#include "support/test_support.h"
#include "utils/keyboard_state.h"
#include "widgets/hold_menu_focus.h"
#include "utils/library_ok_gesture.h"
#include "widgets/repeat_inert_focus.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// One key event of a sequence; the flag matters only on a step that opens the menu.
struct Step {
    TvKeyEvent::Type type;
    int key;
    bool held = false; // OK still held when the menu closes
};

struct Counts {
    int activations = 0;
    int menus = 0;
};

// Feeds the steps to a new tile and counts what it reports. The menu closes inside the signal that
// requested it, so opening and closing both happen during a single handleKey call.
Counts play(const std::vector<Step>& steps, bool swallowFirstRelease = false)
{
    // The keyboard state is shared by the process, so it is cleared before and after, or a key
    // left down by one sequence would count as held in the next.
    KeyboardState::instance().clear();
    HoldMenuFocus tile;
    tile.setSwallowFirstRelease(swallowFirstRelease);
    Counts c;
    QObject::connect(&tile, &HoldMenuFocus::activated, [&] { ++c.activations; });
    bool closeHeld = false;
    QObject::connect(&tile, &HoldMenuFocus::menuRequested, [&] {
        ++c.menus;
        // The menu closes with OK: the key is still down as it closes.
        if (closeHeld)
            KeyboardState::instance().apply(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
        tile.menuClosed();
    });
    for (const Step& s : steps) {
        // Set before the event is handled, because the menu handler reads it during handleKey.
        closeHeld = s.held;
        const TvKeyEvent e = TvKeyEvent::make(s.type, s.key);
        // The shared state learns of a press or release before the tile does. A repeat changes
        // nothing about which keys are down.
        if (s.type != TvKeyEvent::Repeat)
            KeyboardState::instance().apply(e);
        tile.handleKey(e);
    }
    KeyboardState::instance().clear();
    return c;
}

TEST(HoldMenuFocus, KeySequences)
{
    using T = TvKeyEvent;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool swallow;
        int activations;
        int menus;
    };
    // In the case with OK still held, Delete opens the menu, and Return is marked as down before
    // menuClosed is called. The release that follows is therefore dropped, and only the next full
    // press activates: one activation, one menu.
    const Case cases[] = {
        {"short press activates once on release", {{T::Down, Qt::Key_Return}, {T::Up, Qt::Key_Return}}, false, 1, 0},
        {"holding opens the menu once; the release does nothing",
         {{T::Down, Qt::Key_Return}, {T::Repeat, Qt::Key_Return}, {T::Repeat, Qt::Key_Return}, {T::Up, Qt::Key_Return}},
         false, 0, 1},
        {"Delete opens the menu", {{T::Down, Qt::Key_Delete}}, false, 0, 1},
        {"F10 and the menu key open it on key-down only",
         {{T::Down, Qt::Key_F10}, {T::Up, Qt::Key_F10}, {T::Up, Qt::Key_Menu}}, false, 0, 1},
        {"a press that opened the screen is ignored on release", {{T::Up, Qt::Key_Return}}, true, 0, 0},
        {"the swallowed press does not open the menu by repeating",
         {{T::Repeat, Qt::Key_Return}, {T::Up, Qt::Key_Return}}, true, 0, 0},
        {"after a swallowed release the next press activates",
         {{T::Up, Qt::Key_Return}, {T::Down, Qt::Key_Return}, {T::Up, Qt::Key_Return}}, true, 1, 0},
        {"menu closed with OK still held: that release does not activate",
         {{T::Down, Qt::Key_Delete, true}, {T::Up, Qt::Key_Return}, {T::Down, Qt::Key_Return}, {T::Up, Qt::Key_Return}},
         false, 1, 1},
        {"physical-only OK counts as OK", {{T::Down, Qt::Key_Space}, {T::Up, Qt::Key_Space}}, false, 1, 0},
    };
    for (const Case& c : cases) {
        const Counts got = play(c.steps, c.swallow);
        EXPECT_EQ(got.activations, c.activations) << c.name;
        EXPECT_EQ(got.menus, c.menus) << c.name;
    }
}

// The return value tells whether the event stops at the tile. A release of OK is consumed even
// without a press before it, whereas the release of Delete is passed on, since only its press
// opens the menu.
TEST(HoldMenuFocus, OkIsHandledAlwaysOtherKeysPass)
{
    HoldMenuFocus tile;
    EXPECT_TRUE(tile.handleKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return)));
    // F13 is not an OK key; the physical code in the third argument alone makes it count as one.
    EXPECT_TRUE(tile.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_F13, 28 + 8))) << "physical Enter";
    EXPECT_FALSE(tile.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Left)));
    EXPECT_FALSE(tile.handleKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Delete)));
}

// The menu task throws before it finishes. The tile must still leave its open state, or it would
// go on treating the menu as open and miss the next press.
TEST(HoldMenuFocus, AFailingMenuLeavesTheTileWorking)
{
    HoldMenuFocus tile;
    int menus = 0;
    tile.setOnMenu([&]() -> QCoro::Task<void> {
        ++menus;
        // The co_return after the throw never runs, but it makes the lambda a coroutine. Without
        // it the exception would leave the call itself instead of being stored in the task.
        throw std::runtime_error("menu failed");
        co_return;
    });
    int activations = 0;
    tile.setOnActivate([&] { ++activations; });
    EXPECT_TRUE(tile.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Menu)));
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(tile.menuOpen());
    tile.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    tile.handleKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return));
    EXPECT_EQ(activations, 1);
}

// The gesture alone, without keys or a tile. The first repeat opens the menu and uses the press
// up, so later repeats and the release answer none; after that release the object is back in its
// initial state.
TEST(LibraryOkGesture, AnswersInOrder)
{
    LibraryOkGesture g;
    EXPECT_EQ(g.down(), LibraryOkAction::none);
    EXPECT_EQ(g.repeat(), LibraryOkAction::openMenu);
    EXPECT_EQ(g.repeat(), LibraryOkAction::none);
    EXPECT_EQ(g.up(), LibraryOkAction::none);
    EXPECT_EQ(g.up(), LibraryOkAction::activate) << "an up without down or menu";
    // Built as suppressed, it drops one release and clears the flag by itself.
    LibraryOkGesture suppressed(true);
    EXPECT_EQ(suppressed.up(), LibraryOkAction::none);
    EXPECT_FALSE(suppressed.suppressed);
}

// Real key events go through a window here, so the test covers the attached property in front of
// the item's own key handler and not only the rule behind it.
TEST(RepeatInertFocus, AHeldOkTriggersOnceThroughTheItem)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&engine);
    c.setData(R"(
        import QtQuick
        import Olvo
        Window {
            width: 100; height: 100; visible: true
            property alias button: button
            Item {
                id: button; focus: true
                property int presses: 0
                property int others: 0
                RepeatInertFocus.enabled: true
                Keys.onPressed: (e) => { if (e.key === Qt.Key_Return) presses++; else others++ }
            }
        })", QUrl());
    std::unique_ptr<QObject> root(c.create());
    ASSERT_TRUE(root) << c.errorString().toStdString();
    auto* win = qobject_cast<QQuickWindow*>(root.get());
    auto* button = root->property("button").value<QQuickItem*>();
    // Key events sent to the window go to its active focus item, so the button has to be that item
    // before the first one is sent.
    button->forceActiveFocus();
    // Two seconds of auto-repeat at the usual 30 per second.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &first);
    // The last argument marks the event as auto-repeat. That mark is the only difference from the
    // first press, so it alone decides that these sixty never reach the handler.
    for (int i = 0; i < 60; ++i) {
        QKeyEvent rep(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(win, &rep);
    }
    QKeyEvent arrowRepeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(win, &arrowRepeat);
    EXPECT_EQ(button->property("presses").toInt(), 1);
    EXPECT_EQ(button->property("others").toInt(), 1) << "repeats of other keys pass";
    // The rule itself: Space counts as OK here too, and only its repeats are swallowed, never the
    // first press.
    EXPECT_TRUE(RepeatInertFocus::swallows(TvKeyEvent::make(TvKeyEvent::Repeat, Qt::Key_Space)));
    EXPECT_FALSE(RepeatInertFocus::swallows(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Space)));
}

} // namespace
