// The button rows of the kit's dialogs on the real view, in English and
// Arabic: the horizontal arrows move the focus to the button drawn on that
// side (the row mirrors under right-to-left text and Qt mirrors its key
// navigation with it, once).
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "support/quick_items.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/olvo_text_prompt.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Opens the dialog and sets the flag only after its task has finished, whichever way it was
// closed. The flag is written late, so it must outlive the dialog; the test waits for it before
// its local goes out of scope.
QCoro::Task<void> confirm(bool* closed)
{
    OlvoConfirmOptions o;
    o.title = QStringLiteral("Unlink this device?");
    o.body = QStringLiteral("It stops syncing.");
    o.confirm = QStringLiteral("Unlink");
    o.cancel = QStringLiteral("Cancel");
    auto t = showOlvoConfirm(nullptr, std::move(o));
    co_await t;
    *closed = true;
}

// Same contract as confirm: the flag is set once the prompt's task ends, and the entered text is
// not looked at.
QCoro::Task<void> prompt(bool* closed)
{
    auto t = OlvoTextPrompt::show(nullptr, {QStringLiteral("Den"), 40, QStringLiteral("Rename"), std::nullopt, 0});
    co_await t;
    *closed = true;
}

// Opens a real stack window on a hand-driven clock and frame scheduler. Both are process-wide, so
// they are installed before the window exists and taken out only after it is gone.
class DialogButtonRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        FrameScheduler::install(&frames);
        KeyboardState::instance().clear();
        window = olvotest::openStackWindow(engine, nav, {900, 640}, stack, &warnings);
        ASSERT_TRUE(window);
        olvotest::showFirstPage(nav, *window);
    }
    void TearDown() override
    {
        // The window goes first so that warnings raised while its items are destroyed are counted
        // too. The message reads the first warning only when the check fails, so an empty list is
        // never indexed.
        window.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
        // The language is shared by the whole process; without the reset a run that ended in
        // Arabic would leave later tests mirrored.
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        Navigator::setRoot(nullptr);
        FrameScheduler::install(nullptr);
        Clock::install(nullptr);
    }
    // Sends a full press and release straight to the window, which passes them to its focused
    // item. The clock moves on 200 ms first, so successive presses do not share one instant.
    void press(int k)
    {
        clock.advance(200);
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &up);
    }

    ManualClock clock;
    ManualFrameScheduler frames;
    Navigator nav;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Owned by the window, so it must not be used after the window is reset.
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
};

// Each dialog is opened, walked and closed once per language on the same stack, so a case has to
// leave only the first page behind for the next one.
TEST_F(DialogButtonRows, ArrowsMoveToTheButtonDrawnOnTheirSide)
{
    struct Case {
        const char* name;
        std::function<void(bool*)> open;
        // The keys from the dialog's first focus to its button row.
        std::vector<int> toRow;
        QStringList row;
    };
    const Case cases[] = {
        {"confirm dialog", [](bool* closed) { confirm(closed); }, {},
         {QStringLiteral("olvo-confirm-cancel"), QStringLiteral("olvo-confirm-ok")}},
        {"text prompt", [](bool* closed) { prompt(closed); }, {Qt::Key_Escape, Qt::Key_Down},
         {QStringLiteral("olvo-prompt-paste"), QStringLiteral("olvo-prompt-cancel"), QStringLiteral("olvo-prompt-done")}},
    };
    for (const char* language : {"en", "ar"}) {
        // Set before the dialog opens, so it is built in that language and direction.
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            bool closed = false;
            c.open(&closed);
            // The first page and the dialog on top of it.
            ASSERT_EQ(nav.depth(), 2);
            // The scheduler is manual, so a frame has to be pushed by hand.
            frames.frame(16'000);
            ASSERT_TRUE(olvotest::waitUntil([&] { return olvotest::findItem(stack, c.row.first()) != nullptr; }, 5000));
            // The prompt needs Escape and then Down. That first Escape must leave the prompt open,
            // since its row is walked next; only the Escape after the walk closes it.
            for (int k : c.toRow)
                press(k);
            // The helper answers with a description of the mismatch, so an empty string means that
            // the arrows matched the drawing.
            EXPECT_EQ(olvotest::rowArrowsFollowTheDrawing(stack, c.row, [&](int k) { press(k); }).toStdString(), "");
            press(Qt::Key_Escape);
            // A finished task is not enough: the old buttons must have left the stack as well, or
            // the next lookup by the same names could find them.
            ASSERT_TRUE(olvotest::waitUntil(
                [&] { return closed && nav.depth() == 1 && !olvotest::findItem(stack, c.row.first()); }, 5000));
        }
    }
}

} // namespace
