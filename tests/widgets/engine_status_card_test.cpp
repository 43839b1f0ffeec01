// The engine-stuck card: arming of OK, arrows that never leave the card,
// Back from either button, taps at any time, and the detail line.
#include "widgets/engine_status_card.h"

#include "utils/clock.h"
#include "utils/tv_remote_keys.h"

#include "support/quick_items.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// Drives the card's controller without any view. The primary button counts as a close and the
// other one as a back, so a test can tell which of the two acted.
class EngineStatusCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        // The signals are connected and the clock is set before shown(), because arming is timed
        // from that call.
        card.setClock(&clock);
        QObject::connect(&card, &EngineStatusCardController::primaryActivated, [this] { ++closes; });
        QObject::connect(&card, &EngineStatusCardController::backActivated, [this] { ++backs; });
        card.shown();
    }
    void TearDown() override { Clock::install(nullptr); }
    static TvKeyEvent down(int key) { return TvKeyEvent::make(TvKeyEvent::Down, key); }

    ManualClock clock;
    EngineStatusCardController card;
    int closes = 0;
    int backs = 0;
};

// Arming takes 400 ms from shown(). At 399 OK is neither acted on nor consumed, and one
// millisecond later it is both.
TEST_F(EngineStatusCardTest, OkActsOnlyOnceTheButtonsAreArmed)
{
    clock.advance(399);
    EXPECT_FALSE(card.onKey(down(Qt::Key_Return))); // left to the screen around the card
    EXPECT_EQ(closes, 0);
    clock.advance(1);
    EXPECT_TRUE(card.onKey(down(Qt::Key_Return)));
    EXPECT_EQ(closes, 1);
    // A tap works at once, on either button.
    card.shown();
    // No time has passed since the second shown(), so the buttons are not armed for OK, yet both
    // taps count. Index 1 is the back button and index 0 the primary one.
    card.tap(1);
    card.tap(0);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(closes, 2);
}

TEST_F(EngineStatusCardTest, ArrowsToggleBetweenTheButtonsAndBackLeavesFromEither)
{
    // Past the 400 ms of arming, so a key that fails below does not fail for being early.
    clock.advance(500);
    // With two buttons every arrow goes to the other one, whatever its direction. Four presses end
    // where they began, which is why a single Right afterwards reaches index 1.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        const int before = card.focusIndex();
        EXPECT_TRUE(card.onKey(down(key)));
        EXPECT_NE(card.focusIndex(), before);
        // The release and the repeats are consumed as well, so no part of an arrow press gets to
        // the screen around the card.
        EXPECT_TRUE(card.onKey(TvKeyEvent::make(TvKeyEvent::Up, key)));
        EXPECT_TRUE(card.onKey(TvKeyEvent::make(TvKeyEvent::Repeat, key)));
    }
    EXPECT_TRUE(card.onKey(down(Qt::Key_Right)));
    ASSERT_EQ(card.focusIndex(), 1);
    clock.advance(200);
    // Space counts as OK and acts on the focused button, here the back one, so the close count
    // stays at zero.
    EXPECT_TRUE(card.onKey(down(Qt::Key_Space)));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(closes, 0);
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Back)}) {
        EXPECT_TRUE(card.onKey(down(key)));
        EXPECT_TRUE(card.onKey(TvKeyEvent::make(TvKeyEvent::Up, key)));
    }
    // One from Space and one from each of the two leave keys; their releases are consumed but add
    // nothing.
    EXPECT_EQ(backs, 3);
    // Keys the card has no use for are passed on, even when it is armed.
    EXPECT_FALSE(card.onKey(down(Qt::Key_A)));
}

// A new card is built for each detail text. The line item is looked up in both cases: without a
// detail it still exists and is only hidden.
TEST(EngineStatusCardView, ShowsTheDetailLineOnlyWhenThereIsOne)
{
    QQuickWindow window;
    window.resize(1280, 720);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/widgets/EngineStatusCard.qml")));
    for (const QString detail : {"", "W:open-timeout S10|O15 · n=1 r=of"}) {
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{"detail", detail}}));
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(object.get());
        // This sets the visual parent only. The unique_ptr still owns the item and destroys it at
        // the end of each round, before the window goes.
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1280, 720));
        window.show();
        // The card takes the focus once shown (its buttons then arm).
        ASSERT_TRUE(olvotest::waitUntil([&] { return item->hasActiveFocus(); }));
        QQuickItem* line = olvotest::findItem(item, "status-detail");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->isVisible(), !detail.isEmpty());
        QQuickItem* primary = olvotest::findItem(item, "status-primary");
        ASSERT_NE(primary, nullptr);
        EXPECT_GE(primary->width(), 200);
    }
}

} // namespace
