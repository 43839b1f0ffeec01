// A PIN check shows the pad as a dialog over the current screen, and the
// pad's view answers keys, clicks and taps.
#include "navigation/navigator.h"
#include "utils/page_transitions.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "widgets/pin_pad.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using olvotest::run;

namespace {
// Runs PIN checks through the real dialog route. The navigator starts with one screen, so an open
// pad makes the depth 2 and a closed one brings it back to 1.
class PinPadViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed first, so code that reads the global clock gets manual time from the start.
        // The Back test depends on this.
        Clock::install(&clock);
        installPinPadView(&navigator);
        service.setPin("1234");
        // The screen the check is asked from.
        navigator.pushRoute(new Route(QUrl(QStringLiteral("qrc:/screen.qml")), {}, RouteTransition{}));
    }
    // The presenter and the global clock refer to members of this fixture, so both are taken out
    // here, before the members are destroyed.
    void TearDown() override
    {
        PinPad::setPresenter({});
        Clock::install(nullptr);
    }
    // Finds the pad through the "pad" property of the top route. The result is null when there is
    // no route or when the top one carries no pad, as with the plain screen.
    PinPad* shownPad() const
    {
        Route* top = navigator.current();
        return top ? qobject_cast<PinPad*>(top->properties().value("pad").value<QObject*>()) : nullptr;
    }
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ManualClock clock;
    ParentalService service{&prefs, &clock};
    Navigator navigator;
};

// `pad`'s view filling a window of `size` on a page that mirrors with the
// language as the app's dialogs do, shown and holding the focus.
struct PadWindow {
    // The pad is passed in and not owned, so it must outlive this window. A view that fails to
    // load leaves view null, and tests check that before sending keys.
    PadWindow(PinPad& pad, QSize size)
    {
        window.resize(size);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const auto& e : w)
                warnings << e.toString();
        });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/widgets/PinPadView.qml")));
        // The property is handed over as a plain QObject pointer, wrapped explicitly so that the
        // variant holds that type.
        object.reset(component.createWithInitialProperties({{"pad", QVariant::fromValue<QObject*>(&pad)}}));
        view = qobject_cast<QQuickItem*>(object.get());
        if (!view) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        olvotest::appPage(window, engine, view);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Key events go to the item with the active focus, so without this the tests' key clicks
        // would not reach the pad.
        view->forceActiveFocus();
    }
    // Takes the view off its page before the members go, so that the page no longer has it as a
    // child when the object is deleted.
    ~PadWindow()
    {
        if (view)
            view->setParentItem(nullptr);
    }
    // The window and engine are declared before object and therefore outlive it.
    QQuickWindow window;
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> object;
    QQuickItem* view = nullptr;
};
} // namespace

TEST_F(PinPadViewTest, AVerifyShowsThePadAndEndsWithIt)
{
    std::optional<bool> verified;
    // The lambda has no captures and gets its pointers as parameters, because parameters are
    // copied into the coroutine's frame while captures would stay in the temporary closure. It
    // runs up to the co_await at once, which is why the depth can be checked right after.
    auto check = [](ParentalService* s, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await PinPad::verify(nullptr, QStringLiteral("Enter your PIN"), s);
    }(&service, &verified);
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_TRUE(navigator.current()->isDialog());
    EXPECT_EQ(navigator.current()->source(), QUrl("qrc:/Olvo/widgets/PinPadView.qml"));
    PinPad* pad = shownPad();
    ASSERT_NE(pad, nullptr);
    // The PIN set in SetUp. The fourth digit submits it.
    for (int d : {1, 2, 3, 4})
        pad->pressDigit(d);
    // The awaiting coroutine may resume only after a turn of the event loop, so the result is
    // waited for.
    ASSERT_TRUE(olvotest::waitUntil([&] { return verified.has_value(); }));
    EXPECT_TRUE(*verified);
    EXPECT_EQ(navigator.depth(), 1) << "the dialog closes with the pad";
}

TEST_F(PinPadViewTest, BackClosesTheDialogAndCancelsTheCheck)
{
    std::optional<bool> verified;
    auto check = [](ParentalService* s, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await PinPad::verify(nullptr, QString(), s);
    }(&service, &verified);
    ASSERT_EQ(navigator.depth(), 2);
    // The pop counts as handled, hence true, yet the dialog stays. A Back that arrives right after
    // opening must not close it.
    EXPECT_TRUE(navigator.maybePop()); // refused at first: the opening key's tail
    EXPECT_EQ(navigator.depth(), 2);
    // Moves manual time past that first refusal. Without it the next pop would be turned down as
    // well.
    clock.advance(500);
    EXPECT_TRUE(navigator.maybePop());
    ASSERT_TRUE(olvotest::waitUntil([&] { return verified.has_value(); }));
    // A cancelled check ends with false, so the caller gets an answer and is not left waiting.
    EXPECT_FALSE(*verified);
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PinPadViewTest, TheViewTakesDigitKeysArrowsAndClicks)
{
    // Declared before the window, so the view bound to the pad is destroyed first.
    PinPad pad(PinPad::Mode::verify, QStringLiteral("Enter your PIN"), &service);
    PadWindow w(pad, {800, 600});
    ASSERT_TRUE(w.view);
    QQuickWindow& window = w.window;
    QQuickItem* view = w.view;

    QTest::keyClick(&window, Qt::Key_1);
    QTest::keyClick(&window, Qt::Key_2);
    EXPECT_EQ(pad.entered(), 2);
    QTest::keyClick(&window, Qt::Key_Backspace);
    EXPECT_EQ(pad.entered(), 1);
    // Right, Down, Enter: from "1" to "2" to "5".
    QTest::keyClick(&window, Qt::Key_Right);
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(pad.entered(), 2);
    EXPECT_EQ(olvotest::findItem(view, "pinPadTitle")->property("text").toString(), QStringLiteral("Enter your PIN"));

    // A click on a key of the pad.
    QQuickItem* key = olvotest::findItem(view, "pinKey_0");
    ASSERT_NE(key, nullptr);
    // The key's middle in scene coordinates, which is where the window receives the click.
    const QPointF centre = key->mapToScene(QPointF(key->width() / 2, key->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(pad.entered(), 3);
    QTest::keyClick(&window, Qt::Key_4);
    // 1, 5, 0, 4 is the wrong PIN.
    EXPECT_EQ(pad.entered(), 0);
    EXPECT_FALSE(pad.message().isEmpty());
    QTest::keyClick(&window, Qt::Key_Escape);
    // Escape finishes the pad without verifying it. Finished alone therefore does not mean that
    // the PIN was right.
    EXPECT_TRUE(pad.isFinished());
    EXPECT_FALSE(pad.verified());
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

// The pad with a digit entered and with its wrong-PIN message, in English
// and Arabic at both window sizes.
TEST_F(PinPadViewTest, IsLaidOutSoundlyInEveryPass)
{
    PinPad pad(PinPad::Mode::verify, QStringLiteral("Enter your PIN"), &service);
    PadWindow w(pad, {1280, 820});
    ASSERT_TRUE(w.view);
    QTest::keyClick(&w.window, Qt::Key_1);
    // With one digit entered, the layout rules run over the languages and window sizes while the
    // pad shows a partly filled entry.
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(w.window, olvotest::kEveryRule)) << "a digit entered";
    // Together with the 1 above this makes 1235, one digit off the PIN 1234, so the pad shows its
    // message.
    for (const Qt::Key k : {Qt::Key_2, Qt::Key_3, Qt::Key_5})
        QTest::keyClick(&w.window, k);
    // Without a message the second round of layout checks would prove nothing new, so the test
    // stops here if there is none.
    ASSERT_FALSE(pad.message().isEmpty());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(w.window, olvotest::kEveryRule)) << "the wrong PIN's message";
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

// A number pad stays left to right in Arabic too, as the pairing keypad
// does: 1-2-3 from the left, Backspace at the bottom right, and Right moves
// from "1" to "2".
TEST_F(PinPadViewTest, TheKeypadReadsFromTheLeftInEveryLanguage)
{
    PinPad pad(PinPad::Mode::verify, QStringLiteral("Enter your PIN"), &service);
    PadWindow w(pad, {1280, 820});
    ASSERT_TRUE(w.view);
    olvotest::forEachLayoutPass(w.window, [&](const olvotest::LayoutPass& pass) {
        // The key's horizontal middle in scene coordinates, where x grows to the right whether or
        // not the page is mirrored.
        const auto x = [&](const char* key) {
            QQuickItem* k = olvotest::findItem(w.view, QStringLiteral("pinKey_%1").arg(QLatin1String(key)));
            return k ? k->mapToScene(QPointF(k->width() / 2, 0)).x() : -1.0;
        };
        EXPECT_LT(x("1"), x("2"));
        EXPECT_LT(x("2"), x("3"));
        // The bottom row reads cancel, 0, back from the left.
        EXPECT_LT(x("cancel"), x("0"));
        EXPECT_LT(x("0"), x("back"));
        // The file name holds only the language, so one window size is saved. A second size would
        // overwrite the first.
        if (pass.size.width() == 1280) {
            EXPECT_TRUE(olvotest::saveShot(w.window, QStringLiteral("pin_pad_%1.png").arg(pass.language)));
        }
        // The passes share one view, so the cursor is put back on "1" before the keys are tried.
        // Cursor 0 is the key "1" and cursor 1 the key "2".
        w.view->setProperty("cursor", 0);
        QTest::keyClick(&w.window, Qt::Key_Right);
        EXPECT_EQ(w.view->property("cursor").toInt(), 1) << "Right from 1 to 2";
        QTest::keyClick(&w.window, Qt::Key_Left);
        EXPECT_EQ(w.view->property("cursor").toInt(), 0) << "Left back to 1";
    });
}
