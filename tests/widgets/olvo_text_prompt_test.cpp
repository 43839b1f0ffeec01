// The text prompt: arming, pasting (cleaned, cut to the limit in
// user-perceived characters, replacing the content), the field's exits and
// Back handling on the real view.
#include "branding/brand_theme.h"
#include "design/olvo_tokens.h"
#include "navigation/navigator.h"
#include "support/focus_contrast.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"
#include "utils/text_entry.h"
#include "widgets/olvo_text_prompt.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// Stands in for the system clipboard. An empty optional plays a clipboard that can't be read,
// which is a different case from readable text that cleans down to nothing.
class FakeClipboard : public TextClipboard {
public:
    std::optional<QString> text;
    std::optional<QString> readText() override { return text; }
};

// QCoro tasks start running at once, so the prompt has been asked for by the time this returns,
// although its task is dropped. The line after co_await runs when the prompt closes; until then
// *out is untouched, and the pointer has to stay valid that long. The options are taken by value
// so that they live in the coroutine's own frame.
QCoro::Task<void> ask(OlvoTextPromptOptions o, std::optional<std::optional<QString>>* out)
{
    auto t = OlvoTextPrompt::show(nullptr, std::move(o));
    *out = co_await t;
}

class Prompt : public ::testing::Test {
protected:
    // The clock, frame scheduler, clipboard and root navigator are process-wide hooks, so they are
    // set before a prompt can open. The page pushed last stays beneath the prompt, which is why a
    // closed prompt leaves a depth of 1.
    void SetUp() override
    {
        Clock::install(&clock);
        FrameScheduler::install(&frames);
        TextClipboard::install(&clipboard);
        Navigator::setRoot(&nav);
        KeyboardState::instance().clear();
        nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml")), {}, RouteTransition{}));
    }
    // The hooks point at members of this fixture, so they are cleared here, while those members
    // still exist.
    void TearDown() override
    {
        Navigator::setRoot(nullptr);
        TextClipboard::install(nullptr);
        FrameScheduler::install(nullptr);
        Clock::install(nullptr);
    }
    // Clears the last answer before asking, so one test can open several prompts in turn. The
    // prompt is then looked up beneath the top route, which works because ask() runs up to its
    // first wait before returning. Gives null if there is no route or no prompt in it.
    OlvoTextPrompt* open(OlvoTextPromptOptions o)
    {
        result.reset();
        ask(std::move(o), &result);
        return nav.current() ? nav.current()->findChild<OlvoTextPrompt*>() : nullptr;
    }
    ManualClock clock;
    ManualFrameScheduler frames;
    FakeClipboard clipboard;
    Navigator nav;
    // An empty outer value means the prompt is still open. A set outer value with an empty inner
    // one means it closed without text, as after cancel; both set means Done returned that text.
    std::optional<std::optional<QString>> result; // outer: closed
};

TEST_F(Prompt, DoneArmsAt400MsAndReturnsTheTextUntrimmed)
{
    OlvoTextPrompt* p = open({QStringLiteral("  Living room  "), 40, QStringLiteral("Rename"), std::nullopt, 0});
    ASSERT_TRUE(p);
    // 2 spaces + 11 characters + 2 spaces = 15, so the outer spaces count and the caret stands at
    // the very end.
    EXPECT_EQ(p->textController()->selectionEnd(), 15) << "the caret after the initial text";
    // One millisecond short of the limit, both buttons are ignored. The further advance of 1 lands
    // exactly on 400, which shows that the limit itself already counts as armed.
    clock.advance(399);
    p->done();
    p->cancel();
    EXPECT_FALSE(result);
    clock.advance(1);
    p->done();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::optional<QString>(QStringLiteral("  Living room  ")));

    // Cancel, and the field's back exit (armed or not), give nothing.
    p = open({QStringLiteral("x"), 40, QStringLiteral("Rename"), std::nullopt, 0});
    p->fieldExit(int(TvSearchExit::up));
    p->fieldExit(int(TvSearchExit::left));
    EXPECT_FALSE(result) << "up, left and right keep focus in the field";
    // The clock has not moved since this second prompt opened, so the back exit closes it while
    // Done would still be ignored.
    p->fieldExit(int(TvSearchExit::back));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    p->done();
    EXPECT_EQ(nav.depth(), 1) << "closes at most once";
}

TEST_F(Prompt, PasteReplacesTheTextCleanedAndCut)
{
    OlvoTextPrompt* p = open({QStringLiteral("old"), 40, QStringLiteral("Rename"), std::nullopt, 0});
    clipboard.text = QStringLiteral("first line\r\nsecond\tline");
    p->paste();
    EXPECT_EQ(p->textController()->text(), QStringLiteral("old")) << "not armed yet";
    clock.advance(400);
    p->paste();
    // The pair \r\n turns into one space and the tab is removed without a replacement: 10 + 1 + 10
    // characters, hence the caret at 21 below.
    EXPECT_EQ(p->textController()->text(), QStringLiteral("first line secondline"));
    EXPECT_EQ(p->textController()->selectionEnd(), 21);

    // 60 characters into 40: the first 40 user-perceived characters, an
    // emoji of several code points counting as one.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The emoji is five code points, or 8 UTF-16 units, but one character to the user. With 59
    // letters that makes 60; the cut keeps the emoji and 39 letters, a QString of length 47.
    // Cutting by length() would give a different text.
    clipboard.text = family + QString(59, QLatin1Char('a'));
    p->paste();
    EXPECT_EQ(p->textController()->text(), family + QString(39, QLatin1Char('a')));
    EXPECT_EQ(TextEntry::graphemeCount(p->textController()->text()), 40);

    // Empty after cleaning, or an unreadable clipboard: unchanged.
    const QString before = p->textController()->text();
    clipboard.text = QStringLiteral("\n\n\r\n");
    p->paste();
    clipboard.text.reset();
    p->paste();
    EXPECT_EQ(p->textController()->text(), before);
}

// The real view on the QML stack, driven by window key events.
class PromptView : public Prompt {
protected:
    // The base set-up comes first, because the stack is given a navigator that already holds its
    // page. Warnings are connected before the component is created, so those raised while the QML
    // loads are collected as well.
    void SetUp() override
    {
        Prompt::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->resize(800, 600);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        // Items report active focus only in an active window, so the focus checks of these tests
        // depend on this wait.
        window->requestActivate();
        ASSERT_TRUE(olvotest::waitUntil([this] { return window->isActive(); }, 30000));
    }
    void TearDown() override
    {
        // The window goes first, so that warnings raised while its items are destroyed are still
        // counted, and so that no view is left when the base class clears the navigator.
        window.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
        Prompt::TearDown();
    }
    // sendEvent delivers synchronously, so a test can check focus or the result right after this
    // returns.
    void press(int k)
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &up);
    }
    QQuickItem* item(const char* name) { return olvotest::findItem(stack, QString::fromLatin1(name)); }
    // Call this with a prompt open: the item found is used without a null check.
    TvSearchField* field() { return item("olvo-prompt-field")->property("controller").value<TvSearchField*>(); }

    QQmlEngine engine;
    // Declared after the engine, so even without the reset in TearDown the window would be
    // destroyed before the engine its QML runs on.
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
};

TEST_F(PromptView, OpensEditingAndEscapeTwiceCloses)
{
    OlvoTextPrompt* p = open({QStringLiteral("Den"), 40, QStringLiteral("Rename"), std::nullopt, 0});
    ASSERT_TRUE(p);
    ASSERT_TRUE(item("olvo-prompt-field"));
    EXPECT_FALSE(field()->editing());
    // Editing begins with a frame, and frames come from the manual scheduler, so without this call
    // the field would stay idle.
    frames.frame(16'000);
    EXPECT_TRUE(field()->editing()) << "editing after the first frame";
    QQuickItem* input = item("tvsearch-input");
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_FALSE(input->property("readOnly").toBool());
    // Typing goes into the editable input and appends.
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    QCoreApplication::sendEvent(window.get(), &s);
    EXPECT_EQ(p->textController()->text(), QStringLiteral("Dens"));

    // Escape works in two steps: the first ends editing and keeps the prompt, the second closes it
    // without a value. The clock stands still throughout, so neither step waits for the arming
    // time.
    press(Qt::Key_Escape);
    EXPECT_FALSE(field()->editing());
    EXPECT_TRUE(input->property("readOnly").toBool()) << "idle: read-only";
    EXPECT_FALSE(result);
    press(Qt::Key_Escape);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
}

TEST_F(PromptView, DownReachesDoneAndUpReturnsToTheField)
{
    OlvoTextPrompt* p = open({QStringLiteral("Den"), 40, QStringLiteral("Rename"), std::nullopt, 0});
    ASSERT_TRUE(p);
    QQuickItem* input = item("tvsearch-input");
    ASSERT_TRUE(input->hasActiveFocus());
    press(Qt::Key_Down);
    EXPECT_TRUE(item("olvo-prompt-done")->hasActiveFocus());
    press(Qt::Key_Up);
    EXPECT_TRUE(input->hasActiveFocus());
    press(Qt::Key_Down);
    // Moving focus worked before this point; activating Done is what needs the 400 ms, so the
    // clock moves just before Return.
    clock.advance(400);
    press(Qt::Key_Return);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::optional<QString>(QStringLiteral("Den")));
}

// The prompt while its field edits and with Done focused, in English and
// Arabic at both window sizes.
TEST_F(PromptView, IsLaidOutSoundlyInEveryPass)
{
    ASSERT_TRUE(open({QStringLiteral("Den"), 40, QStringLiteral("Rename"), std::nullopt, 0}));
    frames.frame(16'000);
    ASSERT_TRUE(field()->editing());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window, olvotest::kEveryRule)) << "editing";
    // Escape ends editing but leaves the prompt open, so that Down can then move focus to Done.
    press(Qt::Key_Escape);
    press(Qt::Key_Down);
    ASSERT_TRUE(item("olvo-prompt-done")->hasActiveFocus());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window, olvotest::kEveryRule)) << "Done focused";
}

// Each button's text reads while it is focused (4.5:1 against the face the
// window draws) under every seller accent.
TEST_F(PromptView, FocusedButtonsReadUnderEverySellerAccent)
{
    ASSERT_TRUE(open({QStringLiteral("Den"), 40, QStringLiteral("Rename"), std::nullopt, 0}));
    frames.frame(16'000);
    press(Qt::Key_Escape);
    press(Qt::Key_Down);
    // The names follow the focus path: Down has reached Done, and the Left at the end of each
    // round moves on to the next name. Changing the order of the buttons means changing this list.
    for (const char* name : {"olvo-prompt-done", "olvo-prompt-cancel", "olvo-prompt-paste"}) {
        ASSERT_TRUE(item(name)->hasActiveFocus()) << name;
        for (const QColor& accent : olvotest::sellerAccents()) {
            SCOPED_TRACE(std::string(name) + " under " + accent.name().toStdString());
            ThemeTokens::instance().setBrand(
                BrandTheme{accent, BrandTheme::defaults().background, BrandTheme::defaults().surface, false});
            // The contrast is measured on what the window draws, so the scene has to come to rest
            // after each change of accent.
            ASSERT_TRUE(olvotest::waitForRest(window.get(), stack));
            const olvotest::TextContrast c = olvotest::textContrast(*window, item(name));
            EXPECT_GE(c.worst, 4.5) << c.what.toStdString();
        }
        // The theme is shared by the whole process, so the default brand is put back before focus
        // moves on and before later tests run.
        ThemeTokens::instance().setBrand(BrandTheme::defaults());
        press(Qt::Key_Left);
    }
}

} // namespace
