// The on-screen keyboard: the cursor over both pages, presses by OK and by
// late stray releases, shift and word capitals, the length limit, hardware
// typing, the display line and the panel's scale.
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/tv_keyboard.h"

#include <gtest/gtest.h>

namespace {

using T = TvKeyEvent;

// Rows and columns both count from zero, so pos(1, 0) is q on the letters page and pos(4, 3) is
// the action key.
TvKeyPos pos(int r, int c) { return {r, c}; }

TEST(TvKeyboardLayout, CursorMoves)
{
    const TvKeyRows& L = TvKeyboardLayout::letters();
    const TvKeyRows& S = TvKeyboardLayout::symbols();
    enum Move { left, right, up, down };
    struct Case {
        const char* name;
        const TvKeyRows* rows;
        TvKeyPos from;
        Move move;
        TvKeyPos to;
    };
    // Vertical moves can't just keep the column, because row 4 has four keys and the rows above
    // have ten: up from space at column 2 lands on n at column 6. Sideways moves wrap within their
    // row, while up and down stop at the first and last rows.
    const Case cases[] = {
        {"right on p wraps to q", &L, pos(1, 9), right, pos(1, 0)},
        {"left on 1 wraps to 0", &L, pos(0, 0), left, pos(0, 9)},
        {"up on row 0 stays", &L, pos(0, 4), up, pos(0, 4)},
        {"down on row 4 stays", &L, pos(4, 2), down, pos(4, 2)},
        {"down from l lands on the full stop", &L, pos(2, 8), down, pos(3, 8)},
        {"down from the full stop lands on the action key", &L, pos(3, 8), down, pos(4, 3)},
        {"up from space lands on n", &L, pos(4, 2), up, pos(3, 6)},
        {"up from the page key lands on z", &L, pos(4, 0), up, pos(3, 1)},
        {"down from q lands on a", &L, pos(1, 0), down, pos(2, 0)},
        {"down from backspace lands on the hyphen", &L, pos(2, 9), down, pos(3, 9)},
        {"symbols: down from the hyphen lands on ]", &S, pos(2, 8), down, pos(3, 8)},
        {"symbols: up from the page key lands on the comma (a border goes right)", &S, pos(4, 0), up, pos(3, 1)},
    };
    for (const Case& c : cases) {
        TvKeyPos got;
        switch (c.move) {
        case left: got = TvKeyboardLayout::left(*c.rows, c.from); break;
        case right: got = TvKeyboardLayout::right(*c.rows, c.from); break;
        case up: got = TvKeyboardLayout::up(*c.rows, c.from); break;
        case down: got = TvKeyboardLayout::down(*c.rows, c.from); break;
        }
        EXPECT_EQ(got, c.to) << c.name << ": " << got.toString().toStdString();
    }
    // The row is cut first, from 9 to the last row 4, and the column is then cut to that row's
    // last key, 3. Cutting the column against a ten-key row would give 9, which row 4 doesn't
    // have.
    EXPECT_EQ(TvKeyboardLayout::clamp(L, pos(9, 12)), pos(4, 3));
    EXPECT_EQ(pos(3, 8).toString(), QStringLiteral("TvKeyPos(3, 8)"));
    for (const TvKeyRows* rows : {&L, &S})
        for (const auto& row : *rows) {
            // Widths are counted in units, not keys. Each row on both pages must add up to 20, so
            // that a row of four wide keys and a row of ten narrow ones end at the same edge.
            int units = 0;
            for (const TvKeySpec& k : row)
                units += k.units;
            EXPECT_EQ(units, 20);
        }
}

// The clock and the held-key set are shared through static access, so the fixture puts both in a
// known state before a test and again after it. A key left held by one test would otherwise look
// held to the next one's panel.
class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        KeyboardState::instance().clear();
    }
    void TearDown() override
    {
        KeyboardState::instance().clear();
        // The installed clock is a member of the fixture and dies with it, so it has to be
        // uninstalled here, before the members are destroyed.
        Clock::install(nullptr);
    }
    // Panels opened in the same test all edit the one `text` and report to the one `changes` list.
    // Text typed through an earlier panel is still there for the next unless the test clears it.
    std::unique_ptr<TvKeyboardPanel> open(int maxLength = 64, TvTextCapitalization caps = TvTextCapitalization::none,
                                          TvTextInputAction action = TvTextInputAction::search)
    {
        auto p = std::make_unique<TvKeyboardPanel>(&text, QStringLiteral("Search"), maxLength, action, QString(), caps);
        p->onChanged = [this](const QString& t) { changes << t; };
        return p;
    }
    bool send(TvKeyboardPanel& p, T::Type type, int key, QString chars = {})
    {
        T e = T::make(type, key);
        e.text = chars;
        // The held set learns of the event before the panel does, so the panel judges a press or
        // release against the state that already includes it.
        KeyboardState::instance().apply(e);
        return p.handleKey(e);
    }
    void ok(TvKeyboardPanel& p)
    {
        send(p, T::Down, Qt::Key_Return);
        send(p, T::Up, Qt::Key_Return);
    }
    // Rows come first because a vertical move may change the column. The target must exist on the
    // current page, or the loops never end.
    void moveTo(TvKeyboardPanel& p, TvKeyPos target)
    {
        while (p.cursor().row < target.row)
            send(p, T::Down, Qt::Key_Down);
        while (p.cursor().row > target.row)
            send(p, T::Down, Qt::Key_Up);
        // Right alone is enough to reach a column on either side, since it wraps at the end of the
        // row.
        while (p.cursor().col != target.col)
            send(p, T::Down, Qt::Key_Right);
    }

    ManualClock clock;
    OlvoTextController text;
    QStringList changes;
};

// An OK release without a press seen by this panel can mean two things: the end of the press that
// opened it, or a remote that sends only releases. The held set and the time since opening tell
// them apart.
TEST_F(Panel, TheOpeningOkAndLateStrayReleases)
{
    // Opened by an OK press still held: its release does nothing.
    KeyboardState::instance().apply(T::make(T::Down, Qt::Key_Return));
    auto p = open();
    EXPECT_EQ(p->cursor(), pos(1, 0)) << "starts on q";
    // 500 ms is past the age at which a stray release counts (400 ms does below), so it is the
    // press held since before opening, not the panel's age, that makes this release do nothing.
    clock.advance(500);
    EXPECT_TRUE(send(*p, T::Up, Qt::Key_Return));
    EXPECT_EQ(text.text(), QString());

    // A release of Select without its press: 200 ms after opening nothing,
    // 400 ms after it presses the key under the cursor.
    auto q = open();
    // The clock isn't reset for the second panel; its age starts at its own opening. The two steps
    // of 200 ms put the releases at ages 200 and 400.
    clock.advance(200);
    send(*q, T::Up, Qt::Key_Select);
    EXPECT_EQ(text.text(), QString());
    clock.advance(200);
    send(*q, T::Up, Qt::Key_Select);
    EXPECT_EQ(text.text(), QStringLiteral("q"));
    // A held OK repeats nothing; its release does not press again.
    send(*q, T::Down, Qt::Key_Select);
    send(*q, T::Repeat, Qt::Key_Select);
    send(*q, T::Up, Qt::Key_Select);
    EXPECT_EQ(text.text(), QStringLiteral("qq"));
}

TEST_F(Panel, ShiftWordCapitalsAndTheLimit)
{
    auto p = open(64, TvTextCapitalization::words);
    EXPECT_EQ(p->shift(), TvShift::once) << "words on an empty text";
    // Shift was `once`, so it is used up by this Q and the next press gives a small q. The space
    // starts a new word and raises it again for W.
    ok(*p); // Q
    ok(*p); // q
    moveTo(*p, pos(4, 2));
    ok(*p); // space
    moveTo(*p, pos(1, 1));
    ok(*p); // W
    EXPECT_EQ(text.text(), QStringLiteral("Qq W"));
    // One report for each character: Q, q, space and W. The arrow presses in between change no
    // text and report nothing.
    EXPECT_EQ(changes.size(), 4);

    text.clear();
    auto c = open();
    moveTo(*c, pos(3, 0));
    // Shift steps from off to once to caps, and a third press turns it off. Caps outlasts a
    // letter, hence ZZ, where `once` would have given Zz.
    ok(*c);
    ok(*c);
    EXPECT_EQ(c->shift(), TvShift::caps) << "shift twice";
    moveTo(*c, pos(3, 1));
    ok(*c);
    ok(*c);
    EXPECT_EQ(text.text(), QStringLiteral("ZZ"));
    moveTo(*c, pos(3, 0));
    ok(*c);
    EXPECT_EQ(c->shift(), TvShift::off);
    moveTo(*c, pos(3, 1));
    ok(*c);
    EXPECT_EQ(text.text(), QStringLiteral("ZZz"));

    // 64 of 64: nothing more; backspace removes one.
    text.setText(QString(64, QLatin1Char('a')));
    auto full = open(64);
    ok(*full);
    EXPECT_EQ(text.text().size(), 64);
    send(*full, T::Down, Qt::Key_Backspace);
    EXPECT_EQ(text.text().size(), 63);

    // The page toggle keeps row and column where they exist, and clamps.
    auto g = open();
    moveTo(*g, pos(3, 0));
    EXPECT_EQ(g->rows()[3][0].kind, TvKeyKind::shift);
    moveTo(*g, pos(4, 0));
    ok(*g);
    EXPECT_TRUE(g->symbols());
    EXPECT_EQ(g->cursor(), pos(4, 0));
    g->tapKey(2, 9); // a tap moves the cursor and presses: backspace
    EXPECT_EQ(g->cursor(), pos(2, 9));
}

TEST_F(Panel, HardwareTypingAndClosing)
{
    auto p = open();
    send(*p, T::Down, Qt::Key_H, QStringLiteral("h"));
    send(*p, T::Up, Qt::Key_H);
    send(*p, T::Down, Qt::Key_Space, QStringLiteral(" "));
    send(*p, T::Up, Qt::Key_Space);
    EXPECT_EQ(text.text(), QStringLiteral("h ")) << "Space types, and its release presses nothing";
    EXPECT_TRUE(p->hardwareTyping());
    // Return submits on its press here, although the cursor still stands on q, because the letters
    // came from a hardware keyboard. In the earlier tests the same key pressed the key under the
    // cursor.
    send(*p, T::Down, Qt::Key_Return);
    ASSERT_TRUE(p->result());
    EXPECT_EQ(p->result()->outcome, TvKeyboardOutcome::submitted);
    EXPECT_EQ(p->result()->keyId, std::optional<int>(Qt::Key_Return));
    // Later close requests are ignored.
    send(*p, T::Down, Qt::Key_Escape);
    EXPECT_EQ(p->result()->outcome, TvKeyboardOutcome::submitted);

    // Without hardware typing Space presses the key under the cursor.
    text.clear();
    auto s = open();
    send(*s, T::Down, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(text.text(), QStringLiteral("q"));
    // An arrow ends hardware typing: Space presses again.
    send(*s, T::Down, Qt::Key_X, QStringLiteral("x"));
    // The text is "qx" by now. Right moves the cursor from q to w, so the Space after it adds w
    // rather than a blank.
    send(*s, T::Down, Qt::Key_Right);
    send(*s, T::Up, Qt::Key_Right);
    send(*s, T::Down, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(text.text(), QStringLiteral("qxw"));
    // Back closes on its press. A lone release may belong to a Back pressed before the panel was
    // there, so it must not close it.
    send(*s, T::Up, Qt::Key_Escape);
    EXPECT_FALSE(s->result()) << "a Back release is swallowed";
    send(*s, T::Down, Qt::Key_Escape);
    EXPECT_EQ(s->result()->outcome, TvKeyboardOutcome::dismissed);
    EXPECT_EQ(s->result()->keyId, std::optional<int>(Qt::Key_Escape));

    // A formatter that rejects a change leaves the text and calls nothing.
    text.setText(QStringLiteral("ab"));
    changes.clear();
    TvKeyboardPanel f(&text, {}, 64, TvTextInputAction::done, {}, TvTextCapitalization::none,
                      {[](const QString& old, const QString&) { return old; }});
    // The formatter returns the old text in place of the proposed one, so the tap on q is refused
    // and "ab" stays.
    f.tapKey(1, 0);
    EXPECT_EQ(text.text(), QStringLiteral("ab"));
    EXPECT_TRUE(changes.isEmpty());
}

TEST(TvKeyboardPanelRules, DisplayLineScaleAndResult)
{
    const QString forty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    ASSERT_EQ(forty.size(), 40);
    // The line holds 34 characters. Of 40, the last 33 are kept behind an ellipsis, so the end
    // being typed stays in view; exactly 34 are shown whole.
    EXPECT_EQ(TvKeyboardPanel::displayOf(forty), QStringLiteral("\u2026") + forty.right(33));
    EXPECT_EQ(TvKeyboardPanel::displayOf(forty.left(34)), forty.left(34));

    // The tighter side decides: 1280 * 0.56 / 780 is about 0.92 and 820 * 0.42 / 334 about 1.03,
    // so the width wins. The result is then held between 0.45 and 2.0, which the next two sizes
    // run into.
    EXPECT_DOUBLE_EQ(TvKeyboardPanel::scaleFor(QSizeF(1280, 820)), std::min(1280 * 0.56 / 780, 820 * 0.42 / 334));
    EXPECT_DOUBLE_EQ(TvKeyboardPanel::scaleFor(QSizeF(100, 100)), 0.45);
    EXPECT_DOUBLE_EQ(TvKeyboardPanel::scaleFor(QSizeF(8000, 8000)), 2.0);
    EXPECT_EQ(TvKeyboardPanel::keyCell(3, 8), QStringLiteral("tvkb-key-3-8"));

    // A variant without a result counts as dismissed, so a close that carries nothing submits
    // nothing.
    EXPECT_EQ(TvKeyboardResult::fromVariant(QVariant()).outcome, TvKeyboardOutcome::dismissed);
    const TvKeyboardResult r = TvKeyboardResult::fromVariant(TvKeyboardResult{TvKeyboardOutcome::system, 42}.toVariant());
    EXPECT_EQ(r.outcome, TvKeyboardOutcome::system);
    EXPECT_EQ(r.keyId, std::optional<int>(42));
}

} // namespace
