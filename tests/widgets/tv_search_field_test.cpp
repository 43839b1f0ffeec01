// The remote-ready text field driven by key scripts on a fake clock and a
// hand-stepped frame scheduler: one press never acts twice, arrows and Back
// leave through the owner, direct typing and paste obey the length limit,
// and the on-screen keyboard's result brings the field back.
#include "navigation/navigator.h"
#include "support/test_support.h"
#include "support/tv_profile.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"
#include "utils/text_entry.h"
#include "widgets/tv_keyboard.h"
#include "widgets/tv_search_field.h"

#include <gtest/gtest.h>

namespace {

using T = TvKeyEvent;

// An unset `text` stands for a failed read, which is also the starting state; a set but empty
// string would be a read that succeeded.
class FakeClipboard : public TextClipboard {
public:
    std::optional<QString> text;
    std::optional<QString> readText() override { return text; }
};

// One step of a key script. The defaults describe a key without text or modifiers that arrives at
// the same clock time as the one before it.
struct Key {
    T::Type type;
    int key;
    QString text = {};
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    qint64 advanceMs = 0; // clock step before the event
};

Key down(int k, QString text = {}, Qt::KeyboardModifiers m = Qt::NoModifier) { return {T::Down, k, text, m}; }
Key up(int k) { return {T::Up, k}; }
Key rep(int k) { return {T::Repeat, k}; }
// The key is taken by value, so the delay goes on a copy: at(50, down(k)) moves the clock on 50 ms
// and then presses k.
Key at(qint64 ms, Key k)
{
    k.advanceMs = ms;
    return k;
}
// Qt's codes for letter keys equal the capital's character code, so letter('a') carries the key
// Qt::Key_A and the text "a".
Key letter(char c) { return down(QChar(c).toUpper().unicode(), QString(QChar(c))); }

// The fixture plays the field's owner: it records what the field reports and gives focus back when
// asked. The clock, frames, clipboard and root navigator are static hooks that point at its
// members, so TearDown must unhook them before those members are destroyed.
class Field : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        FrameScheduler::install(&frames);
        TextClipboard::install(&clipboard);
        Navigator::setRoot(&nav);
        KeyboardState::instance().clear();
        QObject::connect(&field, &TvSearchField::exitRequested, [this](TvSearchExit d) { exits.push_back(d); });
        QObject::connect(&field, &TvSearchField::submitted, [this](const QString& t) { submits << t; });
        QObject::connect(&field, &TvSearchField::textChanged, [this](const QString& t) { changes << t; });
        // Focus is granted within the signal itself, so by the time the field's request returns it
        // is focused again.
        QObject::connect(&field, &TvSearchField::focusRequested, [this] { field.focusChanged(true); });
        // Each test starts with the field focused but not editing.
        field.focusChanged(true);
    }
    void TearDown() override
    {
        KeyboardState::instance().clear();
        Navigator::setRoot(nullptr);
        TextClipboard::install(nullptr);
        FrameScheduler::install(nullptr);
        Clock::install(nullptr);
    }
    // Plays keys as the key router would (held set first); the results of
    // handleKey in order.
    std::vector<bool> play(const std::vector<Key>& keys)
    {
        std::vector<bool> handled;
        for (const Key& k : keys) {
            clock.advance(k.advanceMs);
            T e = T::make(k.type, k.key);
            e.text = k.text;
            e.modifiers = k.mods;
            // As with the panel, the held set is updated before the field sees the event. Without
            // this the field couldn't tell a release that follows its press from a stray one.
            KeyboardState::instance().apply(e);
            handled.push_back(field.handleKey(e));
        }
        return handled;
    }
    void setText(const QString& t) { field.textController()->setText(t); }
    QString text() const { return field.text(); }

    ManualClock clock;
    ManualFrameScheduler frames;
    FakeClipboard clipboard;
    Navigator nav;
    TvSearchField field;
    std::vector<TvSearchExit> exits;
    QStringList submits;
    QStringList changes;
};

TEST_F(Field, OkStartsEditingOnceAndItsReleaseIsSwallowed)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool editing;
        int submits;
    };
    // A case passes when editing begins exactly once or, for the second Enter, ends with one
    // submit. The repeats and releases in the scripts are there to show that the tail of a press
    // adds nothing.
    const Case cases[] = {
        {"OK down starts editing, its release does not act again", {down(Qt::Key_Return), up(Qt::Key_Return)}, true, 0},
        {"Select held: repeats do nothing", {down(Qt::Key_Select), rep(Qt::Key_Select), rep(Qt::Key_Select), up(Qt::Key_Select)}, true, 0},
        {"a stray release of Select counts as a press", {up(Qt::Key_Select)}, true, 0},
        {"a stray release of Enter on the empty field edits", {up(Qt::Key_Return)}, true, 0},
        // (its release then belongs to the text input, which types spaces)
        {"Space on the empty field edits", {down(Qt::Key_Space)}, true, 0},
        {"Enter while editing submits", {down(Qt::Key_Return), up(Qt::Key_Return), at(50, down(Qt::Key_Return)), up(Qt::Key_Return)}, false, 1},
        {"a game pad A edits too", {down(TvKeys::GameButtonA), up(TvKeys::GameButtonA)}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one field, so editing, the submit count and the held keys are put back
        // before each. No case types any text, so the field stays empty throughout.
        field.endEdit();
        submits.clear();
        KeyboardState::instance().clear();
        const std::vector<bool> handled = play(c.keys);
        // Even events that do nothing must be reported as handled, or a held key's repeats and
        // release would go on to whatever handles keys next.
        for (bool h : handled)
            EXPECT_TRUE(h);
        EXPECT_EQ(field.editing(), c.editing);
        EXPECT_EQ(submits.size(), c.submits);
    }
}

// Select during editing doesn't submit as Enter does. It drops the input connection for one frame
// and takes it up again, but not so soon after editing began that a quick second press would
// trigger it.
TEST_F(Field, SelectWhileEditingReattachesTheInputOnlyAfter600Ms)
{
    play({down(Qt::Key_Select), up(Qt::Key_Select)});
    ASSERT_TRUE(field.editing());
    EXPECT_FALSE(field.readOnly());
    play({at(500, down(Qt::Key_Select)), up(Qt::Key_Select)});
    EXPECT_FALSE(field.reattaching()) << "500 ms: nothing";
    // This press comes 500 + 200 = 700 ms after editing began. The ignored press at 500 ms didn't
    // restart the count, or this one would be just 200 ms old and ignored as well.
    play({at(200, down(Qt::Key_Select)), up(Qt::Key_Select)});
    EXPECT_TRUE(field.reattaching()) << "700 ms: re-attach";
    EXPECT_TRUE(field.readOnly()) << "one frame read-only: the input connection closes";
    // Stepping the frame by hand is what ends the re-attach; until then the field stays read-only
    // while still counting as editing.
    frames.frame(16'000);
    EXPECT_FALSE(field.reattaching());
    EXPECT_FALSE(field.readOnly());
    EXPECT_TRUE(field.editing());
    // The clock restarted at the re-attach: 500 ms later is too soon again.
    play({at(500, down(Qt::Key_Select)), up(Qt::Key_Select)});
    EXPECT_FALSE(field.reattaching());
}

TEST_F(Field, ArrowsAndBackLeaveThroughTheOwnerInOnePress)
{
    play({down(Qt::Key_Return), up(Qt::Key_Return)});
    ASSERT_TRUE(field.editing());
    // The caret moves: Left and Right are the text input's.
    EXPECT_EQ(play({down(Qt::Key_Left), up(Qt::Key_Left), down(Qt::Key_Right)}), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(field.editing());
    // Up ends editing and reports up in the same press; its tail is swallowed.
    EXPECT_EQ(play({down(Qt::Key_Up), rep(Qt::Key_Up), rep(Qt::Key_Up), up(Qt::Key_Up)}),
              (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(field.editing());
    // One exit for the whole held press: the two repeats were swallowed rather than reported as
    // further moves up.
    EXPECT_EQ(exits, (std::vector<TvSearchExit>{TvSearchExit::up}));
    EXPECT_FALSE(field.consumeTail(T::make(T::Up, Qt::Key_Up))) << "the tail ended with the release";

    // Back while editing ends editing only; the second Back reports back.
    exits.clear();
    // The Back press and its release together end editing and report no exit. If the release acted
    // too, one press would both stop editing and leave the field.
    play({down(Qt::Key_Return), up(Qt::Key_Return), down(Qt::Key_Escape), up(Qt::Key_Escape)});
    EXPECT_FALSE(field.editing());
    EXPECT_TRUE(exits.empty());
    play({down(Qt::Key_Escape), up(Qt::Key_Escape)});
    EXPECT_EQ(exits, (std::vector<TvSearchExit>{TvSearchExit::back}));
    // Idle, a sideways arrow leaves too.
    play({down(Qt::Key_Left), up(Qt::Key_Left)});
    EXPECT_EQ(exits.back(), TvSearchExit::left);
}

TEST_F(Field, DirectTypingIntoTheIdleField)
{
    // Two letters then Enter submits them without entering editing.
    EXPECT_EQ(play({letter('a'), up('A'), letter('b'), up('B'), down(Qt::Key_Return), up(Qt::Key_Return)}),
              (std::vector<bool>(6, true)));
    EXPECT_EQ(submits, QStringList{QStringLiteral("ab")});
    EXPECT_FALSE(field.editing());
    // Direct typing reports after each letter, so the owner can follow the text before Enter
    // submits it.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));

    // With one letter present, Space types a space; Backspace removes the
    // last character wherever the caret stands.
    setText(QStringLiteral("x"));
    play({down(Qt::Key_Space, QStringLiteral(" ")), up(Qt::Key_Space)});
    EXPECT_EQ(text(), QStringLiteral("x "));
    EXPECT_FALSE(field.editing());
    // With the caret at the start a plain Backspace would have nothing to remove. Here the press
    // and its repeat take one character each from the end: "x " becomes "x" and then empty.
    field.textController()->setSelection(0, 0);
    play({down(Qt::Key_Backspace), rep(Qt::Key_Backspace)});
    EXPECT_EQ(text(), QString());

    // Select-all then a letter replaces the selection.
    setText(QStringLiteral("old"));
    // Ctrl+A arrives with the text "a", yet it must select and not type. The n then replaces the
    // selected "old" instead of being added to it.
    play({down(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier), up(Qt::Key_A), letter('n')});
    EXPECT_EQ(text(), QStringLiteral("n"));

    // Not typed while editing, nor with direct typing off.
    field.setDirectTyping(false);
    // The letter comes back unhandled, so it is left to whoever else wants the key.
    EXPECT_EQ(play({letter('z')}), std::vector<bool>{false});
    EXPECT_EQ(text(), QStringLiteral("n"));
}

TEST_F(Field, PasteIsCleanedAndCutToTheLimit)
{
    field.setMaxLength(6);
    setText(QStringLiteral("abcde"));
    clipboard.text = QStringLiteral("xyz");
    // Five of six places are taken, so just the x of "xyz" fits. The v of Ctrl+V isn't typed.
    play({down(Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier), up(Qt::Key_V)});
    EXPECT_EQ(text(), QStringLiteral("abcdex"));
    EXPECT_TRUE(field.typed());

    // Full: nothing goes in and the typed flag stays as it was.
    field.endEdit();
    field.focusChanged(false); // focus loss clears the typed flag
    field.focusChanged(true);
    ASSERT_FALSE(field.typed());
    // Shift+Insert is the other paste key. With no room left the paste is a no-op and must not set
    // the typed flag, which stands for a real change.
    play({down(Qt::Key_Insert, {}, Qt::ShiftModifier), up(Qt::Key_Insert)});
    EXPECT_EQ(text(), QStringLiteral("abcdex"));
    EXPECT_FALSE(field.typed());

    field.setMaxLength(100);
    setText(QString());
    // A run of line breaks turns into one space, while the tab and the control character vanish
    // without leaving one: "wo\trd" becomes "word".
    clipboard.text = QStringLiteral("a\r\n\r\nb wo\trd\x01");
    field.paste();
    EXPECT_EQ(text(), QStringLiteral("a b word"));
    // A failed read and a text that is empty after cleaning change nothing.
    clipboard.text.reset();
    // The clipboard read fails here, which must not be taken for an empty text that replaces the
    // content.
    field.paste();
    clipboard.text = QStringLiteral("\n\n\t");
    field.paste();
    EXPECT_EQ(text(), QStringLiteral("a b word"));
}

// The field learns that the system keyboard closed from the bottom inset falling back to zero.
// Soon after editing began that fall is ignored; later it ends editing.
TEST_F(Field, SystemKeyboardInsetAndFocusLoss)
{
    play({down(Qt::Key_Return), up(Qt::Key_Return)});
    field.applyBottomInset(300);
    clock.advance(300);
    field.applyBottomInset(0);
    EXPECT_TRUE(field.editing()) << "closed 300 ms after editing began: editing goes on";
    field.applyBottomInset(300);
    // The time counts from the start of editing, not from the inset's rise: this keyboard was up
    // for 200 ms, less than the 300 ms of the first, but editing is now 500 ms old.
    clock.advance(200);
    field.applyBottomInset(0);
    EXPECT_FALSE(field.editing()) << "closed after 500 ms: the user closed the system keyboard";

    // An inset of zero alone never ends editing (this desktop has none).
    play({down(Qt::Key_Return), up(Qt::Key_Return)});
    clock.advance(5000);
    // What counts is a fall from a raised inset. A zero with no rise since this editing began must
    // leave it alone, however late it comes.
    field.applyBottomInset(0);
    EXPECT_TRUE(field.editing());
    field.focusChanged(false);
    EXPECT_FALSE(field.editing()) << "focus lost without a refocus pending";
}

TEST_F(Field, KeepFocusWhileTypingRefocusesAfterTheFrame)
{
    field.setKeepFocusWhileTyping(true);
    play({down(Qt::Key_Return), up(Qt::Key_Return)});
    // The system input reports the whole new text and the caret position, here behind the e.
    field.inputEdited(QStringLiteral("ne"), 2);
    // Normally losing focus ends editing. The edit just before it, with keep-focus on, marks the
    // loss as one to undo, and the field asks for focus back at the next frame.
    field.focusChanged(false);
    EXPECT_TRUE(field.editing()) << "a refocus is pending";
    int requests = 0;
    // This counter is added beside the fixture's own connection, which still gives the focus back.
    QObject::connect(&field, &TvSearchField::focusRequested, [&] { ++requests; });
    frames.frame(16'000);
    EXPECT_EQ(requests, 1);
    // The caret must be where typing left it; a select-all on refocus would make the next letter
    // replace the text.
    EXPECT_EQ(field.textController()->selectionEnd(), 2);
    // The system input is held to the limit too.
    field.setMaxLength(3);
    // "news" is cut to its first three characters, and the reported caret of 4 lies beyond what is
    // kept.
    field.inputEdited(QStringLiteral("news"), 4);
    EXPECT_EQ(text(), QStringLiteral("new"));
}

TEST_F(Field, ClearButtonAndPlainMode)
{
    setText(QStringLiteral("abc"));
    int ownerClears = 0;
    QObject::connect(&field, &TvSearchField::clearRequested, [&] { ++ownerClears; });
    // With an own clear the button just tells the owner and leaves the text alone. Without it the
    // field empties itself and reports the empty text as a change.
    field.setOwnClear(true);
    field.clearPressed();
    EXPECT_EQ(ownerClears, 1);
    EXPECT_EQ(text(), QStringLiteral("abc")) << "the owner clears";
    field.setOwnClear(false);
    field.clearPressed();
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(changes.last(), QString());

    // Plain mode: an ordinary field whose Up and Down leave it.
    play({down(Qt::Key_Return), up(Qt::Key_Return)});
    field.setRemoteMode(false);
    EXPECT_FALSE(field.editing()) << "switching to plain mode ends editing at once";
    EXPECT_FALSE(field.readOnly());
    EXPECT_EQ(play({down(Qt::Key_Down), rep(Qt::Key_Down), down(Qt::Key_Left), letter('q'),
                    down(Qt::Key_Up, {}, Qt::ShiftModifier)}),
              (std::vector<bool>{true, true, false, false, false}));
    // Down and its repeat each report an exit, unlike remote mode, where a held arrow leaves once.
    // Left, the letter and Shift+Up came back unhandled, as they belong to the text input.
    EXPECT_EQ(exits, (std::vector<TvSearchExit>{TvSearchExit::down, TvSearchExit::down}));
}

// Printable means a press or repeat whose text is not a control character and that has neither
// Ctrl nor Alt. Shift is allowed, since it is part of typing capitals.
TEST(TvSearchPrintable, ByTextAndModifiers)
{
    struct Case {
        T::Type type;
        QString text;
        Qt::KeyboardModifiers mods;
        bool printable;
    };
    const Case cases[] = {
        {T::Down, QStringLiteral("a"), Qt::NoModifier, true},
        {T::Repeat, QStringLiteral("a"), Qt::ShiftModifier, true},
        {T::Up, QStringLiteral("a"), Qt::NoModifier, false},
        {T::Down, QString(), Qt::NoModifier, false},
        {T::Down, QStringLiteral("a"), Qt::ControlModifier, false},
        {T::Down, QStringLiteral("a"), Qt::AltModifier, false},
        {T::Down, QStringLiteral("\t"), Qt::NoModifier, false},
        {T::Down, QStringLiteral("\x7f"), Qt::NoModifier, false},
        {T::Down, QString(QChar(0x85)), Qt::NoModifier, false},
        {T::Down, QStringLiteral("\u00e9"), Qt::NoModifier, true},
        {T::Down, QString::fromUcs4(U"\U0001F600"), Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        // The key code is the same in each case, so the answer can depend only on the type, text
        // and modifiers. The emoji is two UTF-16 units, so a check for a single QChar would refuse
        // it.
        T e = T::make(c.type, Qt::Key_A);
        e.text = c.text;
        e.modifiers = c.mods;
        EXPECT_EQ(tvSearchPrintable(e), c.printable) << c.text.toStdString();
    }
}

// On a TV host editing goes through the on-screen keyboard.
class FieldOnTv : public Field {
protected:
    olvotest::TvProfile tv;
    // The keyboard is found as a child of the top route, so this is null when no keyboard is on
    // top. Closing it may end the panel's life, so fetch it again after each opening.
    TvKeyboardPanel* panel() const
    {
        Route* top = nav.current();
        return top ? top->findChild<TvKeyboardPanel*>() : nullptr;
    }
    void SetUp() override
    {
        Field::SetUp();
        // A screen lies below the keyboard, so a depth of 2 means one keyboard is open and 1 means
        // it is closed.
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeScreen.qml")), {}, RouteTransition{}));
    }
};

TEST_F(FieldOnTv, TheKeyboardClosedByBackReturnsFocusAndSwallowsTheRelease)
{
    play({down(Qt::Key_Return)});
    ASSERT_TRUE(panel());
    EXPECT_TRUE(field.editing());
    EXPECT_TRUE(field.keyboardOpen());
    EXPECT_TRUE(field.readOnly()) << "the panel types, not the system input";
    field.beginEdit();
    EXPECT_EQ(nav.depth(), 2) << "no second keyboard";
    field.focusChanged(false); // the panel took focus: editing goes on
    EXPECT_TRUE(field.editing());

    int requests = 0;
    QObject::connect(&field, &TvSearchField::focusRequested, [&] { ++requests; });
    TvKeyboardPanel* p = panel();
    T back = T::make(T::Down, Qt::Key_Escape);
    KeyboardState::instance().apply(back);
    // The press goes straight to the panel, which has the focus while it is open; the field
    // doesn't see it through its own handleKey.
    p->handleKey(back);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(field.editing());
    EXPECT_FALSE(field.keyboardOpen());
    // The field still claims the release, though the press went to the panel. By then the keyboard
    // is gone and the field idle, so an unclaimed Back could be taken as a wish to leave the page.
    EXPECT_TRUE(field.consumeTail(T::make(T::Up, Qt::Key_Escape)));
    EXPECT_EQ(play({up(Qt::Key_Escape)}), std::vector<bool>{true});
    EXPECT_TRUE(exits.empty()) << "the release of the Back that closed the keyboard is swallowed";
    // The request for focus waits for a frame after the close and must come once.
    frames.frame(16'000);
    EXPECT_EQ(requests, 1) << "focus returns to the field after the frame";
}

TEST_F(FieldOnTv, KeyboardOutcomesSubmitOrHandOverToTheSystemInput)
{
    play({down(Qt::Key_Return), up(Qt::Key_Return)});
    ASSERT_TRUE(panel());
    // Typing on the panel reaches the owner through the field.
    panel()->tapKey(1, 0); // q
    EXPECT_EQ(changes.last(), QStringLiteral("q"));
    // The action key closes the keyboard, submits what the panel typed and ends editing, all
    // within the tap.
    panel()->tapKey(4, 3); // action
    EXPECT_EQ(submits, QStringList{QStringLiteral("q")});
    EXPECT_FALSE(field.editing());

    field.focusChanged(true);
    field.beginEdit();
    ASSERT_TRUE(panel());
    // This also closes the panel, but as a handover: editing stays on, and read-only is lifted so
    // that the system input can type into the field.
    panel()->tapKey(4, 1); // system keyboard
    EXPECT_TRUE(field.editing());
    EXPECT_FALSE(field.keyboardOpen());
    EXPECT_FALSE(field.readOnly()) << "editing goes on with the system input";
}

TEST(TextEntry, GraphemesAndCleaning)
{
    // Three emoji held together by two zero-width joiners: eight UTF-16 units that a reader sees
    // as one character. Counting or cutting by QChar would split it and leave broken pieces.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(TextEntry::graphemeCount(family), 1);
    // The e and its combining accent make one grapheme and the a another, so three units count as
    // 2.
    EXPECT_EQ(TextEntry::graphemeCount(QStringLiteral("e\u0301a")), 2);
    EXPECT_EQ(TextEntry::graphemeLeft(family + QStringLiteral("ab"), 2), family + QStringLiteral("a"));
    EXPECT_EQ(TextEntry::dropLastGrapheme(QStringLiteral("a") + family), QStringLiteral("a"));
    EXPECT_EQ(TextEntry::graphemeRight(QStringLiteral("abcdef"), 2), QStringLiteral("ef"));
    // Spaces at both ends go, those left by the final line break included, and the break in the
    // middle stays as a single space.
    EXPECT_EQ(TextEntry::cleanPasted(QStringLiteral("  one\r\ntwo\t \n")), QStringLiteral("one two"));
}

} // namespace
