// The confirm dialog: activations dropped in the first 400 ms, Back closing
// at once, the release of the opening Back swallowed, a held OK never
// repeating into a button, and the lists' layout and the confirm colour.
#include "design/olvo_tokens.h"
#include "navigation/navigator.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/olvo_confirm_dialog.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

QCoro::Task<void> ask(OlvoConfirmOptions o, std::optional<bool>* out)
{
    auto t = showOlvoConfirm(nullptr, std::move(o));
    *out = co_await t;
}

OlvoConfirmOptions deleteOptions()
{
    OlvoConfirmOptions o;
    o.title = QStringLiteral("Delete playlist?");
    o.body = QStringLiteral("It goes from this device.");
    o.confirm = QStringLiteral("Delete");
    o.cancel = QStringLiteral("Cancel");
    o.icon = QStringLiteral("\u2716");
    o.tone = OlvoTone::danger;
    o.removes = {QStringLiteral("Favourites"), QStringLiteral("History")};
    o.keeps = {QStringLiteral("Other playlists")};
    return o;
}

class ConfirmDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        Navigator::setRoot(&nav);
        KeyboardState::instance().clear();
        // The screen beneath the dialog.
        nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml")), {}, RouteTransition{}));
    }
    void TearDown() override
    {
        Navigator::setRoot(nullptr);
        Clock::install(nullptr);
    }
    OlvoConfirmDialog* open(std::optional<bool>* out)
    {
        ask(deleteOptions(), out);
        Route* top = nav.current();
        return top ? top->findChild<OlvoConfirmDialog*>() : nullptr;
    }
    ManualClock clock;
    Navigator nav;
};

TEST_F(ConfirmDialog, ButtonsAnswerOnlyOnceArmed)
{
    struct Case {
        const char* name;
        qint64 atMs;
        bool confirm;
        std::optional<bool> result; // none: still open
    };
    const Case cases[] = {
        {"cancel at 0 ms", 0, false, std::nullopt},
        {"confirm at 399 ms", 399, true, std::nullopt},
        {"cancel at 400 ms", 400, false, false},
        {"confirm at 400 ms", 400, true, true},
        {"confirm at 2 s", 2000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> result;
        OlvoConfirmDialog* d = open(&result);
        ASSERT_TRUE(d);
        clock.advance(c.atMs);
        d->activate(c.confirm);
        EXPECT_EQ(result, c.result);
        if (!result) {
            // Dropped, not queued: a later press is needed.
            clock.advance(400);
            EXPECT_FALSE(result);
            d->activate(c.confirm);
            EXPECT_EQ(result, std::optional<bool>(c.confirm));
        }
        EXPECT_EQ(nav.depth(), 1);
    }
}

TEST_F(ConfirmDialog, BackKeysAndBackRequests)
{
    using T = TvKeyEvent;
    std::optional<bool> result;
    OlvoConfirmDialog* d = open(&result);
    // The release of the Back press that opened it is swallowed.
    EXPECT_TRUE(d->handleKey(T::make(T::Up, TvKeys::GoBack)));
    EXPECT_FALSE(result);
    // Arrow Down and Up are consumed; sideways and OK pass to the buttons.
    EXPECT_TRUE(d->handleKey(T::make(T::Down, Qt::Key_Down)));
    EXPECT_TRUE(d->handleKey(T::make(T::Down, Qt::Key_Up)));
    EXPECT_FALSE(d->handleKey(T::make(T::Down, Qt::Key_Right)));
    EXPECT_FALSE(d->handleKey(T::make(T::Down, Qt::Key_Return)));
    // A back request of the navigator is refused in the first 400 ms.
    clock.advance(100);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_FALSE(result);
    // Escape at 100 ms closes at its key-down, armed or not.
    EXPECT_TRUE(d->handleKey(T::make(T::Repeat, Qt::Key_Escape)));
    EXPECT_FALSE(result);
    EXPECT_TRUE(d->handleKey(T::make(T::Down, Qt::Key_Escape)));
    EXPECT_EQ(result, std::optional<bool>(false));

    // After 400 ms the navigator's back request pops it without a value.
    result.reset();
    open(&result);
    clock.advance(401);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(result, std::optional<bool>(false));
}

TEST(ConfirmDialogRules, ListsLayoutAndConfirmColour)
{
    EXPECT_TRUE(OlvoConfirmDialog::listsSideBySide(480, true, true));
    EXPECT_FALSE(OlvoConfirmDialog::listsSideBySide(479, true, true));
    EXPECT_FALSE(OlvoConfirmDialog::listsSideBySide(800, true, false)) << "one block takes the full width";

    const QColor brand(0x12, 0x34, 0x56);
    EXPECT_EQ(OlvoConfirmDialog::confirmColorFor(true, OlvoTone::warn, brand), olvoToneColor(OlvoTone::danger, brand));
    EXPECT_EQ(OlvoConfirmDialog::confirmColorFor(false, OlvoTone::warn, brand), olvoToneColor(OlvoTone::warn, brand));
    EXPECT_EQ(OlvoConfirmDialog::confirmColorFor(false, OlvoTone::brand, brand), brand);
    EXPECT_TRUE(OlvoConfirmOptions{}.destructive) << "destructive by default";
}

// The real view on the QML stack, driven by window key events.
class ConfirmView : public ConfirmDialog {
protected:
    void SetUp() override
    {
        ConfirmDialog::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        window->requestActivate();
        ASSERT_TRUE(olvotest::waitUntil([this] { return window->isActive(); }, 30000));
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
        ConfirmDialog::TearDown();
    }
    void key(QEvent::Type type, int k, bool repeat = false)
    {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window.get(), &e);
    }
    void press(int k)
    {
        key(QEvent::KeyPress, k);
        key(QEvent::KeyRelease, k);
    }
    QQuickItem* item(const char* name) { return olvotest::findItem(stack, QString::fromLatin1(name)); }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
};

TEST_F(ConfirmView, HeldOkNeverActivatesAndArrowsKeepFocusInTheRow)
{
    std::optional<bool> result;
    open(&result);
    QQuickItem* cancel = item("olvo-confirm-cancel");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->hasActiveFocus()) << "focus starts on the safe choice";
    // OK held from the screen beneath: only repeats and the release arrive.
    clock.advance(500);
    for (int i = 0; i < 5; ++i)
        key(QEvent::KeyPress, Qt::Key_Return, true);
    key(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_FALSE(result);
    press(Qt::Key_Down);
    EXPECT_TRUE(cancel->hasActiveFocus());
    press(Qt::Key_Right);
    EXPECT_TRUE(item("olvo-confirm-ok")->hasActiveFocus());
    press(Qt::Key_Return);
    EXPECT_EQ(result, std::optional<bool>(true));
}

TEST_F(ConfirmView, EscapeClosesAtOnceAndListsStackWhenNarrow)
{
    window->resize(640, 600);
    ASSERT_TRUE(olvotest::waitUntil([&] { return stack->width() == 640 && stack->height() == 600; }));
    std::optional<bool> result;
    open(&result);
    ASSERT_TRUE(item("olvo-confirm-lists"));
    EXPECT_TRUE(olvotest::waitUntil([&] { return item("olvo-confirm-lists")->property("columns").toInt() == 2; }))
        << "512 px: side by side";
    window->resize(500, 600);
    EXPECT_TRUE(olvotest::waitUntil([&] { return item("olvo-confirm-lists")->property("columns").toInt() == 1; }))
        << "404 px: stacked";
    clock.advance(100);
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(result, std::optional<bool>(false));
}

// The dialog with its lists over a screen, in English and Arabic at both
// window sizes: every word has room, starts at the reading side and the
// focused choice is in view.
TEST_F(ConfirmView, IsLaidOutSoundlyInEveryPass)
{
    std::optional<bool> result;
    open(&result);
    ASSERT_TRUE(item("olvo-confirm-cancel"));
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window, olvotest::kEveryRule));
}

} // namespace
