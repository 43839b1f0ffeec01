// The code keypad's grid rules and key handling, driven by key events on a
// fake clock.
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/code_keypad.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace CodeKeypadGrid;

// Every case is a pure function of cell and column count, with no keypad built. Character cells
// run from 0 to 31, and the action keys form one more row below them. A down step adds the column
// count: 16 + 6 = 22. When the sum passes 31 the column picks the action key, so 26 in six columns
// is column 2 and lands on Paste, while 29 is column 5 and lands on Connect. Moves off an edge
// return the cell they started from.
TEST(CodeKeypadGridTest, ArrowsFollowTheGridAndTheActionRow)
{
    // The step takes the starting cell first and the column count second; swapping them would
    // still compile, since both are int.
    struct Case {
        const char* what;
        int (*step)(int, int);
        int from, columns, to;
    } cases[] = {
        {"down S, 6 columns", down, 16, 6, 22},
        {"down column 2 of the last row", down, 26, 6, kPaste},
        {"down 24", down, 24, 6, 30},
        {"down column 0 of the last full row", down, 30, 6, kBackspace},
        {"down column 5", down, 29, 6, kConnect},
        {"down column 7, 8 columns", down, 31, 8, kConnect},
        {"down column 3, 8 columns", down, 27, 8, kPaste},
        {"down an action key", down, kPaste, 6, kPaste},
        {"right from 31", right, 31, 6, 31},
        {"right from the last column", right, 5, 6, 5},
        {"right from Connect", right, kConnect, 6, kConnect},
        {"left from Backspace", left, kBackspace, 6, kBackspace},
        {"left from the first column", left, 6, 6, 6},
        {"left from Paste", left, kPaste, 6, kBackspace},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step(c.from, c.columns), c.to) << c.what;
    // The third argument is the remembered character cell and matters only when leaving the action
    // row: Paste goes back to 27. From a character cell it is ignored, so 9 goes to 9 - 6 = 3, and
    // 3, already in the top row, stays.
    EXPECT_EQ(up(kPaste, 6, 27), 27);
    EXPECT_EQ(up(3, 6, 0), 3);
    EXPECT_EQ(up(9, 6, 0), 3);
    // The switch to eight columns is inclusive at 520. An infinite width falls back to six instead
    // of counting as a wide one.
    EXPECT_EQ(columnsFor(519), 6);
    EXPECT_EQ(columnsFor(520), 8);
    EXPECT_EQ(columnsFor(std::numeric_limits<double>::infinity()), 6);
}

namespace {

// The text is set apart from the key code because the keypad is given both: a typed character
// comes with text, while arrows and Backspace come without.
TvKeyEvent key(TvKeyEvent::Type type, int k, QString text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    TvKeyEvent e = TvKeyEvent::make(type, k);
    e.text = text;
    e.modifiers = mods;
    return e;
}

// Drives a keypad and writes its five signals into one list, so a test checks their order among
// each other as well as their number. The lambdas capture this, so a Pad has to stay where it was
// built.
struct Pad {
    explicit Pad(Clock* clock) : pad(clock)
    {
        QObject::connect(&pad, &CodeKeypad::charTyped, [this](const QString& c) { log << c; });
        QObject::connect(&pad, &CodeKeypad::backspacePressed, [this] { log << "<bs>"; });
        QObject::connect(&pad, &CodeKeypad::pastePressed, [this] { log << "<paste>"; });
        QObject::connect(&pad, &CodeKeypad::connectPressed, [this] { log << "<connect>"; });
        QObject::connect(&pad, &CodeKeypad::rejected, [this] { log << "<reject>"; });
    }
    bool send(TvKeyEvent::Type type, int k, QString text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return pad.handleKey(key(type, k, text, mods));
    }
    CodeKeypad pad;
    QStringList log;
};

} // namespace

// One keypad goes through all the steps below, so each block starts from the highlight the block
// before it left behind.
TEST(CodeKeypadTest, TypingPressingAndRefusing)
{
    ManualClock clock;
    Pad p(&clock);
    p.pad.setColumns(6);
    // Lower case is reported in upper case. O, 1 and the minus sign are not on the keypad: they
    // are refused with a signal but still consumed, so they do not travel on to the screen.
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_K, "k"));
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_O, "O"));
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_1, "1"));
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_Minus, "-"));
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_Backspace));
    // Delete counts as Backspace, and a repeat erases again, unlike a repeat of OK.
    EXPECT_TRUE(p.send(TvKeyEvent::Repeat, Qt::Key_Delete));
    // Ctrl+V comes with a control character as its text; it has to be recognised as paste before
    // that text is judged as a typed character, or it would be logged as a refusal.
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_V, "\x16", Qt::ControlModifier));
    // These four return false and add nothing to the log: the two leave keys and the Alt
    // combination belong to the surrounding screen, and a character acts on its key-down only.
    EXPECT_FALSE(p.send(TvKeyEvent::Down, Qt::Key_Escape));
    EXPECT_FALSE(p.send(TvKeyEvent::Down, Qt::Key_Back));
    EXPECT_FALSE(p.send(TvKeyEvent::Down, Qt::Key_K, "k", Qt::AltModifier));
    EXPECT_FALSE(p.send(TvKeyEvent::Up, Qt::Key_K, "k"));
    EXPECT_EQ(p.log, (QStringList{"K", "<reject>", "<reject>", "<reject>", "<bs>", "<bs>", "<paste>"}));

    // A held arrow keeps moving; its release does not. Up from an action
    // key returns to the last character cell.
    p.log.clear();
    // From cell 0 the press goes to 6 and the repeat to 12.
    p.send(TvKeyEvent::Down, Qt::Key_Down);
    p.send(TvKeyEvent::Repeat, Qt::Key_Down);
    p.send(TvKeyEvent::Up, Qt::Key_Down);
    EXPECT_EQ(p.pad.focused(), 12);
    // Two steps right reach 14. The four steps down then go 20, 26, Paste and Paste again, because
    // 26 + 6 is past the last character and an action key has nothing below it.
    p.send(TvKeyEvent::Down, Qt::Key_Right);
    p.send(TvKeyEvent::Down, Qt::Key_Right);
    for (int i = 0; i < 4; ++i)
        p.send(TvKeyEvent::Down, Qt::Key_Down);
    EXPECT_EQ(p.pad.focused(), kPaste);
    p.send(TvKeyEvent::Down, Qt::Key_Up);
    EXPECT_EQ(p.pad.focused(), 26);

    // OK presses on its key-down, once however long it is held; Space is OK.
    p.send(TvKeyEvent::Down, Qt::Key_Return);
    p.send(TvKeyEvent::Repeat, Qt::Key_Return);
    p.send(TvKeyEvent::Up, Qt::Key_Return);
    p.send(TvKeyEvent::Down, Qt::Key_Space, " ");
    // The highlight is on cell 26, which is the character 4: one entry comes from Return and one
    // from Space, none from the repeat or the release.
    EXPECT_EQ(p.log, (QStringList{"4", "4"}));

    // The code became complete: the highlight goes to Connect, the
    // remembered character stays.
    p.pad.setCanConnect(true);
    EXPECT_EQ(p.pad.focused(), kConnect);
    EXPECT_EQ(p.pad.lastLetter(), 26);

    // Disabled: everything is consumed and nothing reported or moved.
    p.log.clear();
    // Escape is the exception to the block below: it is still passed on, so the screen can be left
    // while the keypad is disabled.
    p.pad.setEnabled(false);
    for (int k : {Qt::Key_Left, Qt::Key_Return, Qt::Key_Backspace})
        EXPECT_TRUE(p.send(TvKeyEvent::Down, k));
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_A, "a"));
    EXPECT_TRUE(p.send(TvKeyEvent::Down, Qt::Key_V, {}, Qt::ControlModifier));
    p.pad.tap(3);
    EXPECT_TRUE(p.log.isEmpty());
    EXPECT_EQ(p.pad.focused(), kConnect);
    EXPECT_FALSE(p.send(TvKeyEvent::Down, Qt::Key_Escape));
}

// An OK release without its key-down can still press, for remotes that deliver only the release.
// These cases pin down when such a release must be ignored instead.
TEST(CodeKeypadTest, ReleasesOfKeysItDidNotSeeGoDownPressOnlyAfterTheOpeningGuard)
{
    ManualClock clock;
    // OK held as the keypad opens (the press that opened the screen).
    KeyboardState::instance().clear();
    // The held key has to be in the keyboard state before the Pad is built, since the keypad notes
    // it on construction. The state is cleared right after and 1000 ms pass, so neither the live
    // state nor the opening guard can explain the ignored release.
    KeyboardState::instance().apply(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    Pad p(&clock);
    KeyboardState::instance().clear();
    clock.advance(1000);
    p.send(TvKeyEvent::Up, Qt::Key_Return);
    EXPECT_TRUE(p.log.isEmpty()) << "held when the keypad opened";

    // A release within 350 ms of opening, without a key-down here.
    ManualClock fresh;
    Pad q(&fresh);
    // The guard ends at exactly 350 ms: a release at 349 is dropped, and one millisecond later the
    // same release presses cell 0, the A.
    fresh.advance(349);
    q.send(TvKeyEvent::Up, Qt::Key_Select);
    EXPECT_TRUE(q.log.isEmpty());
    fresh.advance(1);
    q.send(TvKeyEvent::Up, Qt::Key_Select);
    EXPECT_EQ(q.log, QStringList{"A"});

    // After a dialog: an OK still held from it is swallowed once.
    q.log.clear();
    // The key must be down when swallowHeldOk is called. The first release uses the mark up, and
    // the second presses again, well past the opening guard.
    KeyboardState::instance().apply(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    q.pad.swallowHeldOk();
    KeyboardState::instance().clear();
    q.send(TvKeyEvent::Up, Qt::Key_Return);
    EXPECT_TRUE(q.log.isEmpty());
    q.send(TvKeyEvent::Up, Qt::Key_Return);
    EXPECT_EQ(q.log, QStringList{"A"});
}

TEST(CodeKeypadTest, ATapMovesTheHighlightThenPresses)
{
    ManualClock clock;
    Pad p(&clock);
    // Tapping an action key moves the highlight but not the remembered character, so lastLetter is
    // still 31 after Backspace and Connect.
    p.pad.tap(31);
    p.pad.tap(kBackspace);
    p.pad.tap(kConnect);
    EXPECT_EQ(p.log, (QStringList{"9", "<bs>", "<connect>"}));
    EXPECT_EQ(p.pad.focused(), kConnect);
    EXPECT_EQ(p.pad.lastLetter(), 31);
    EXPECT_EQ(CodeKeypad::keyCell(7), "code-key-7");
    EXPECT_EQ(CodeKeypad::keyCell(kPaste), "code-key-paste");
}
