// The key router on a real window: key sequences as X11 and XSendEvent
// deliver them, and what the focused item and the router's handlers make
// of them. A release and a press at one time, without the auto-repeat flag,
// are one repeat of a held key; keys whose timestamps do not move (sent by
// XSendEvent, as remote-control daemons and xdotool do) never pair, however
// close they come; a tap's release is never held back.
#include "navigation/key_router.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// "D", "R" or "U" and the key's name, for each key event an item or a
// handler sees.
QString mark(bool press, bool repeat, int key)
{
    const QString name = key == Qt::Key_Escape ? QStringLiteral("Esc") : key == Qt::Key_Return ? QStringLiteral("OK")
                                                                                                : QStringLiteral("Right");
    return (press ? (repeat ? QStringLiteral("R") : QStringLiteral("D")) : QStringLiteral("U")) + name;
}

class RecordingItem : public QQuickItem {
public:
    QStringList seen;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        seen << mark(true, e->isAutoRepeat(), e->key());
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (!e->isAutoRepeat())
            seen << mark(false, false, e->key());
        e->accept();
    }
};

class RecordingHandler : public KeyHandler {
public:
    QStringList seen;
    bool handleKey(const TvKeyEvent& e) override
    {
        seen << mark(!e.isUp(), e.isRepeat(), e.logicalKey);
        return false;
    }
};

struct Rig {
    ManualClock clock;
    QQuickWindow window;
    RecordingItem* item = new RecordingItem;
    RecordingHandler handler;

    Rig()
    {
        Clock::install(&clock);
        KeyboardState::instance().clear();
        olvotest::installKeyRouter();
        KeyRouter::instance().addHandler(&handler);
        item->setParentItem(window.contentItem());
        item->setSize({100, 100});
        window.resize(200, 200);
        window.show();
        item->forceActiveFocus();
    }
    ~Rig()
    {
        KeyRouter::instance().removeHandler(&handler);
        KeyboardState::instance().clear();
        Clock::install(nullptr);
    }
};

quint32 scanOf(int key)
{
    return key == Qt::Key_Escape ? olvotest::kX11Escape : key == Qt::Key_Return ? olvotest::kX11Return : olvotest::kX11Right;
}

} // namespace

// Each step moves the X server's time and the app's clock by its own
// amounts, then sends one event; the item and the handlers see the same.
TEST(KeyRouter, PairsOnlyAReleaseAndPressAtOneTimeInBothClocks)
{
    struct Step {
        bool press;
        int key;
        ulong serverMs; // added to the server's time before the event; ~0: the time is 0
        qint64 appMs;   // added to the app's clock before the event
        bool autoRepeat = false;
    };
    constexpr ulong zero = ~0UL;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* seen;
    } cases[] = {
        {"xdotool: every Back at time 0, one after another",
         {{true, Qt::Key_Escape, zero, 0}, {false, Qt::Key_Escape, zero, 40}, {true, Qt::Key_Escape, zero, 900},
          {false, Qt::Key_Escape, zero, 40}, {true, Qt::Key_Escape, zero, 700}, {false, Qt::Key_Escape, zero, 40}},
         "DEsc UEsc DEsc UEsc DEsc UEsc"},
        {"xdotool: a release and a press at time 0 and at once",
         {{true, Qt::Key_Return, zero, 0}, {false, Qt::Key_Return, zero, 600}, {true, Qt::Key_Return, zero, 0},
          {false, Qt::Key_Return, zero, 40}},
         "DOK UOK DOK UOK"},
        {"a held OK whose first repeat is a plain pair",
         {{true, Qt::Key_Return, 0, 0},
          {false, Qt::Key_Return, 500, 500},
          {true, Qt::Key_Return, 0, 0},
          {false, Qt::Key_Return, 33, 33, true},
          {true, Qt::Key_Return, 0, 0, true},
          {false, Qt::Key_Return, 33, 33},
          {true, Qt::Key_Right, 400, 400},
          {false, Qt::Key_Right, 40, 40}},
         "DOK ROK ROK UOK DRight URight"},
        {"a pair whose press comes late by the app's clock",
         {{true, Qt::Key_Return, 0, 0}, {false, Qt::Key_Return, 500, 500}, {true, Qt::Key_Return, 0, 30},
          {false, Qt::Key_Return, 40, 40}},
         "DOK UOK DOK UOK"},
        {"a press at a later server time",
         {{true, Qt::Key_Escape, 0, 0}, {false, Qt::Key_Escape, 500, 500}, {true, Qt::Key_Escape, 120, 0},
          {false, Qt::Key_Escape, 40, 40}},
         "DEsc UEsc DEsc UEsc"},
        {"another key's press after the release",
         {{true, Qt::Key_Return, 0, 0}, {false, Qt::Key_Return, 500, 500}, {true, Qt::Key_Right, 0, 0},
          {false, Qt::Key_Right, 40, 40}},
         "DOK UOK DRight URight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (const Step& s : c.steps) {
            if (s.serverMs == zero)
                olvotest::x11Time() = 0;
            else
                olvotest::x11Time() += s.serverMs;
            rig.clock.advance(s.appMs);
            olvotest::x11Key(&rig.window, s.press, s.key, scanOf(s.key), s.autoRepeat);
        }
        EXPECT_EQ(rig.item->seen.join(QLatin1Char(' ')).toStdString(), c.seen);
        EXPECT_EQ(rig.handler.seen.join(QLatin1Char(' ')).toStdString(), c.seen);
        olvotest::x11Time() = 5'000'000;
    }
}

// The release of a tap goes on at once; the release of a key held long
// enough to repeat waits only until the app's clock has moved on past a
// pair's few ms.
TEST(KeyRouter, ATapsReleaseIsNeverHeldBack)
{
    Rig rig;
    QWindow* w = &rig.window;
    olvotest::x11Key(w, true, Qt::Key_Return, olvotest::kX11Return);
    olvotest::x11Time() += 90;
    rig.clock.advance(90);
    olvotest::x11Key(w, false, Qt::Key_Return, olvotest::kX11Return);
    EXPECT_EQ(rig.item->seen.join(QLatin1Char(' ')).toStdString(), "DOK UOK");

    olvotest::x11Time() += 400;
    rig.clock.advance(400);
    olvotest::x11Key(w, true, Qt::Key_Escape, olvotest::kX11Escape);
    olvotest::x11Time() += 600;
    rig.clock.advance(600);
    olvotest::x11Key(w, false, Qt::Key_Escape, olvotest::kX11Escape);
    EXPECT_EQ(rig.item->seen.size(), 3) << "a held key's release waits for a press that could pair with it";
    EXPECT_TRUE(KeyboardState::instance().logicalKeyDown(Qt::Key_Escape));
    rig.clock.advance(KeyRouter::kUnflaggedRepeatMs + 1);
    ASSERT_TRUE(olvotest::waitUntil([&] { return rig.item->seen.size() == 4; }, 5000));
    EXPECT_EQ(rig.item->seen.last(), "UEsc");
    EXPECT_EQ(rig.handler.seen, rig.item->seen);
    EXPECT_FALSE(KeyboardState::instance().logicalKeyDown(Qt::Key_Escape));
}
