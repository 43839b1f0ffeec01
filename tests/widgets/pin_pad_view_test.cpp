// A PIN check shows the pad as a dialog over the current screen, and the
// pad's view answers keys, clicks and taps.
#include "navigation/navigator.h"
#include "utils/page_transitions.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/quick_items.h"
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
class PinPadViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        installPinPadView(&navigator);
        service.setPin("1234");
        // The screen the check is asked from.
        navigator.pushRoute(new Route(QUrl(QStringLiteral("qrc:/screen.qml")), {}, RouteTransition{}));
    }
    void TearDown() override
    {
        PinPad::setPresenter({});
        Clock::install(nullptr);
    }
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
} // namespace

TEST_F(PinPadViewTest, AVerifyShowsThePadAndEndsWithIt)
{
    std::optional<bool> verified;
    auto check = [](ParentalService* s, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await PinPad::verify(nullptr, QStringLiteral("Enter your PIN"), s);
    }(&service, &verified);
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_TRUE(navigator.current()->isDialog());
    EXPECT_EQ(navigator.current()->source(), QUrl("qrc:/Olvo/widgets/PinPadView.qml"));
    PinPad* pad = shownPad();
    ASSERT_NE(pad, nullptr);
    for (int d : {1, 2, 3, 4})
        pad->pressDigit(d);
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
    EXPECT_TRUE(navigator.maybePop()); // refused at first: the opening key's tail
    EXPECT_EQ(navigator.depth(), 2);
    clock.advance(500);
    EXPECT_TRUE(navigator.maybePop());
    ASSERT_TRUE(olvotest::waitUntil([&] { return verified.has_value(); }));
    EXPECT_FALSE(*verified);
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PinPadViewTest, TheViewTakesDigitKeysArrowsAndClicks)
{
    PinPad pad(PinPad::Mode::verify, QStringLiteral("Enter your PIN"), &service);
    QQuickWindow window;
    window.resize(800, 600);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) {
        for (const auto& e : w)
            warnings << e.toString();
    });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/widgets/PinPadView.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"pad", QVariant::fromValue<QObject*>(&pad)}}));
    auto* view = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(800, 600));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->forceActiveFocus();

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
    const QPointF centre = key->mapToScene(QPointF(key->width() / 2, key->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(pad.entered(), 3);
    QTest::keyClick(&window, Qt::Key_4);
    // 1, 5, 0, 4 is the wrong PIN.
    EXPECT_EQ(pad.entered(), 0);
    EXPECT_FALSE(pad.message().isEmpty());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(pad.isFinished());
    EXPECT_FALSE(pad.verified());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}
