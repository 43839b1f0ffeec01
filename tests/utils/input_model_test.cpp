// The shared key vocabulary: OK debounce, physical OK keys, held keys,
// release waits, the tail guard and reading-order arrows.
#include "navigation/key_router.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/dpad_direction.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"
#include "utils/return_key_guard.h"
#include "utils/tv_key_release.h"
#include "utils/tv_remote_keys.h"

#include <QCoroTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr quint32 kScanEnter = 28 + 8;
constexpr quint32 kScanKpEnter = 96 + 8;
constexpr quint32 kScanSelect = 353 + 8;

TvKeyEvent ev(TvKeyEvent::Type t, int key, quint32 scan = 0)
{
    return TvKeyEvent::make(t, key, scan);
}

class InputModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        FrameScheduler::install(&frames);
        KeyboardState::instance().clear();
        // Leave the debounce window of whatever ran before.
        clock.advance(10'000);
    }
    void TearDown() override
    {
        KeyboardState::instance().clear();
        FrameScheduler::install(nullptr);
        Clock::install(nullptr);
    }
    ManualClock clock;
    ManualFrameScheduler frames;
};

TEST_F(InputModel, OkDebounceScripts)
{
    struct Step {
        qint64 atMs;
        TvKeyEvent::Type type;
        int key;
        bool accepted;
    };
    struct Script {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Script> scripts = {
        {"down 0, up 80: the up is rejected", {{0, TvKeyEvent::Down, Qt::Key_Return, true}, {80, TvKeyEvent::Up, Qt::Key_Return, false}}},
        {"down 0, up 140: both pass", {{0, TvKeyEvent::Down, Qt::Key_Return, true}, {140, TvKeyEvent::Up, Qt::Key_Return, true}}},
        {"139 ms is still inside", {{0, TvKeyEvent::Down, Qt::Key_Select, true}, {139, TvKeyEvent::Up, Qt::Key_Select, false}}},
        {"repeats are never OK events", {{0, TvKeyEvent::Repeat, Qt::Key_Return, false}, {500, TvKeyEvent::Repeat, Qt::Key_Return, false}}},
        {"different keys in quick succession both pass",
         {{0, TvKeyEvent::Down, Qt::Key_Return, true}, {10, TvKeyEvent::Down, Qt::Key_Space, true}}},
        {"a rejection does not move the reference",
         {{0, TvKeyEvent::Down, Qt::Key_Return, true},
          {100, TvKeyEvent::Down, Qt::Key_Return, false},
          {139, TvKeyEvent::Up, Qt::Key_Return, false},
          {140, TvKeyEvent::Up, Qt::Key_Return, true}}},
        {"a clock that went back is inside the window",
         {{0, TvKeyEvent::Down, Qt::Key_Return, true}, {-500, TvKeyEvent::Up, Qt::Key_Return, false}}},
        {"keys that are not OK are false", {{0, TvKeyEvent::Down, Qt::Key_Delete, false}, {0, TvKeyEvent::Down, Qt::Key_A, false}}},
    };
    for (const Script& s : scripts) {
        clock.advance(100'000);
        const qint64 base = clock.nowMs();
        for (const Step& st : s.steps) {
            clock.setNow(base + st.atMs);
            EXPECT_EQ(tvRemoteActivateEvent(ev(st.type, st.key)), st.accepted) << s.name << " at " << st.atMs;
        }
    }
}

TEST_F(InputModel, PhysicalOkKeysAndTheKeySets)
{
    // A layout that maps the physical Enter to another logical key.
    const TvKeyEvent remapped = ev(TvKeyEvent::Down, Qt::Key_F13, kScanEnter);
    EXPECT_EQ(remapped.physicalUsage, TvKeys::UsageEnter);
    EXPECT_TRUE(tvIsOkPress(remapped));
    EXPECT_TRUE(tvRemoteActivateEvent(remapped));
    EXPECT_EQ(TvKeys::usageForNativeScanCode(kScanKpEnter), TvKeys::UsageNumpadEnter);
    EXPECT_EQ(TvKeys::usageForNativeScanCode(kScanSelect), TvKeys::UsageSelect);
    EXPECT_EQ(TvKeys::usageForNativeScanCode(0), 0u);
    EXPECT_EQ(TvKeys::usageForNativeScanCode(30 + 8), 0u); // A

    // Held: tvActivationKeyHeld sees the physical Enter, activationKeyIsDown does not.
    KeyboardState::instance().apply(remapped);
    EXPECT_TRUE(tvActivationKeyHeld());
    EXPECT_FALSE(activationKeyIsDown());
    KeyboardState::instance().apply(ev(TvKeyEvent::Up, Qt::Key_F13, kScanEnter));
    EXPECT_FALSE(tvActivationKeyHeld());

    for (int k : {int(Qt::Key_Select), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space), TvKeys::GameButtonA,
                  TvKeys::GameButtonSelect, TvKeys::Accept})
        EXPECT_TRUE(tvRemoteActivate(k)) << k;
    EXPECT_FALSE(tvRemoteActivate(Qt::Key_Delete));
    EXPECT_TRUE(tvRemoteContextMenu(Qt::Key_Menu));
    EXPECT_TRUE(tvRemoteContextMenu(Qt::Key_F10));
    EXPECT_FALSE(tvRemoteContextMenu(Qt::Key_Delete));
    EXPECT_TRUE(tvIsBackKey(Qt::Key_Escape));
    EXPECT_TRUE(tvIsBackKey(Qt::Key_Back));
}

TEST_F(InputModel, QtEventsBecomeAbstractEvents)
{
    TvKeyEvent out;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, kScanEnter, 0, 0, QStringLiteral("\r"));
    ASSERT_TRUE(TvKeyEvent::fromQt(press, out));
    EXPECT_EQ(out.type, TvKeyEvent::Down);
    EXPECT_EQ(out.physicalUsage, TvKeys::UsageEnter);
    EXPECT_EQ(out.text, QStringLiteral("\r"));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, kScanEnter, 0, 0, {}, true);
    ASSERT_TRUE(TvKeyEvent::fromQt(repeat, out));
    EXPECT_EQ(out.type, TvKeyEvent::Repeat);
    // The release half of an auto-repeat pair is no event.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, kScanEnter, 0, 0, {}, true);
    EXPECT_FALSE(TvKeyEvent::fromQt(repeatRelease, out));
}

TEST_F(InputModel, HeldKeysFollowDownAndUpAndClearOnFocusLoss)
{
    KeyboardState& ks = KeyboardState::instance();
    ks.apply(ev(TvKeyEvent::Down, Qt::Key_Space, 57 + 8));
    ks.apply(ev(TvKeyEvent::Repeat, Qt::Key_Space, 57 + 8));
    ks.apply(ev(TvKeyEvent::Down, Qt::Key_Left, 105 + 8));
    EXPECT_EQ(ks.count(), 2);
    EXPECT_TRUE(activationKeyIsDown());
    ks.apply(ev(TvKeyEvent::Up, Qt::Key_Space, 57 + 8));
    EXPECT_FALSE(activationKeyIsDown());
    EXPECT_TRUE(ks.logicalKeyDown(Qt::Key_Left));
    // An up without a down is harmless.
    ks.apply(ev(TvKeyEvent::Up, Qt::Key_Return, kScanEnter));
    EXPECT_EQ(ks.count(), 1);
    // The router feeds the set, then the handlers.
    struct Seen : KeyHandler {
        bool heldDuringDown = false;
        bool handleKey(const TvKeyEvent& e) override
        {
            if (e.isDown())
                heldDuringDown = tvActivationKeyHeld();
            return false;
        }
    } seen;
    KeyRouter::instance().addHandler(&seen);
    EXPECT_FALSE(KeyRouter::instance().dispatch(ev(TvKeyEvent::Down, Qt::Key_Return, kScanEnter)));
    KeyRouter::instance().removeHandler(&seen);
    EXPECT_TRUE(seen.heldDuringDown);
}

TEST_F(InputModel, ReleaseWaitRunsAtOnceWhenNothingIsHeld)
{
    int ran = 0;
    tvRunWhenActivationKeysUp([&] { ++ran; }, [] { return false; });
    EXPECT_EQ(ran, 1) << "runs synchronously and does not ask stillValid";
    EXPECT_FALSE(frames.hasPending());
}

TEST_F(InputModel, ReleaseWaitPollsFramesUntilReleaseOrOneSecond)
{
    KeyboardState::instance().apply(ev(TvKeyEvent::Down, Qt::Key_Return, kScanEnter));
    int ran = 0;
    tvRunWhenActivationKeysUp([&] { ++ran; }, [] { return true; });
    EXPECT_EQ(ran, 0);
    // Held for five seconds: runs on the first frame a second or more after the first polled one.
    const qint64 start = 50'000'000;
    for (qint64 t = start; t < start + 999'000; t += 16'667) {
        frames.frame(t);
        ASSERT_EQ(ran, 0) << t - start;
    }
    frames.frame(start + 1'000'000);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(frames.hasPending());

    // Released after three frames.
    tvRunWhenActivationKeysUp([&] { ++ran; }, [] { return true; });
    frames.frame(1);
    frames.frame(2);
    KeyboardState::instance().clear();
    frames.frame(3);
    EXPECT_EQ(ran, 2);

    // stillValid turning false drops the action.
    KeyboardState::instance().apply(ev(TvKeyEvent::Down, Qt::Key_Space));
    bool valid = true;
    tvRunWhenActivationKeysUp([&] { ++ran; }, [&] { return valid; });
    frames.frame(10);
    valid = false;
    KeyboardState::instance().clear();
    frames.frame(20);
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(frames.hasPending());
}

// Both suspend once, as a pushed screen does.
QCoro::Task<int> answerWith(int v)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return v;
}
QCoro::Task<int> failWith()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("closed badly");
    co_return 0;
}

TEST_F(InputModel, TailGuardCallsOnTailBeforePassingResultOrError)
{
    int tails = 0;
    EXPECT_EQ(olvotest::run(awaitSwallowingReturnTail<int>(answerWith(7), [&] { ++tails; })), 7);
    EXPECT_EQ(tails, 0) << "nothing held";

    KeyboardState::instance().apply(ev(TvKeyEvent::Down, Qt::Key_Return));
    EXPECT_EQ(olvotest::run(awaitSwallowingReturnTail<int>(answerWith(8), [&] { ++tails; })), 8);
    EXPECT_EQ(tails, 1);

    int tailsAtThrow = -1;
    auto awaitFailure = [&]() -> QCoro::Task<QString> {
        try {
            co_await awaitSwallowingReturnTail<int>(failWith(), [&] { ++tails; });
        } catch (const std::runtime_error& e) {
            tailsAtThrow = tails;
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    EXPECT_EQ(olvotest::run(awaitFailure()), QStringLiteral("closed badly"));
    EXPECT_EQ(tailsAtThrow, 2) << "onTail ran before the error was passed on";
}

TEST_F(InputModel, HorizontalArrowsFollowReadingDirection)
{
    struct Row {
        int key;
        Qt::LayoutDirection dir;
        int step;
    };
    const Row rows[] = {
        {Qt::Key_Left, Qt::LeftToRight, -1}, {Qt::Key_Right, Qt::LeftToRight, 1}, {Qt::Key_Left, Qt::RightToLeft, 1},
        {Qt::Key_Right, Qt::RightToLeft, -1}, {Qt::Key_Up, Qt::LeftToRight, 0},  {Qt::Key_Up, Qt::RightToLeft, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DpadHorizontal::step(r.key, r.dir), r.step) << r.key << " " << r.dir;
    EXPECT_EQ(DpadHorizontal::toLogical(Qt::Key_Left, Qt::RightToLeft), Qt::Key_Right);
    EXPECT_EQ(DpadHorizontal::sideOf(Qt::Key_Right, Qt::LeftToRight), DpadSide::end);
    EXPECT_FALSE(DpadHorizontal::sideOf(Qt::Key_Down, Qt::LeftToRight).has_value());
    EXPECT_TRUE(DpadHorizontal::isHorizontal(Qt::Key_Right));
    EXPECT_FALSE(DpadHorizontal::isHorizontal(Qt::Key_Up));
}

TEST_F(InputModel, FocusHelpersAndReclaimLeaveATypingFieldAlone)
{
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(R"(
        import QtQuick
        Window {
            width: 200; height: 100; visible: true
            property alias field: field
            property alias list: list
            Item { id: list; objectName: "list"; focus: true
                Item { id: row; objectName: "row"; focus: true }
            }
            TextInput { id: field; objectName: "field"; y: 40; width: 100; height: 20 }
        })", QUrl());
    std::unique_ptr<QObject> obj(c.create());
    ASSERT_TRUE(obj) << c.errorString().toStdString();
    auto* win = qobject_cast<QQuickWindow*>(obj.get());
    ASSERT_TRUE(win);
    auto* list = obj->property("list").value<QQuickItem*>();
    auto* field = obj->property("field").value<QQuickItem*>();
    auto* row = list->childItems().first();
    list->forceActiveFocus();
    row->forceActiveFocus();
    ASSERT_EQ(win->activeFocusItem(), row);
    EXPECT_TRUE(tvPrimaryFocusUnderSubtree(list));
    EXPECT_FALSE(tvPrimaryFocusUnderSubtree(field));
    EXPECT_FALSE(tvPrimaryFocusInsideEditableText(win));

    field->forceActiveFocus();
    EXPECT_TRUE(tvPrimaryFocusInsideEditableText(win));
    tvReclaimFocusUnlessTyping(list);
    frames.frame(1);
    EXPECT_EQ(win->activeFocusItem(), field) << "typing keeps the focus";

    field->setProperty("readOnly", true);
    EXPECT_FALSE(tvPrimaryFocusInsideEditableText(win));
    tvReclaimFocusUnlessTyping(list);
    EXPECT_EQ(win->activeFocusItem(), field) << "nothing happens before the frame";
    frames.frame(2);
    EXPECT_TRUE(tvPrimaryFocusUnderSubtree(list));

    // A node that is gone by the frame is left alone.
    auto* doomed = new QQuickItem(win->contentItem());
    tvReclaimFocusUnlessTyping(doomed);
    delete doomed;
    frames.frame(3);
    EXPECT_TRUE(tvPrimaryFocusUnderSubtree(list));
}

} // namespace
