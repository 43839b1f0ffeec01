/*
 * Drives the PIN pad without any view, pressing digits directly on a PinPad backed by a real
 * ParentalService with prefs in a temporary directory and a manual clock. The first tests build a
 * pad themselves and follow its title, message and entered count through creation and
 * verification. The later ones go through the static entry points and the parental guard, which
 * hand the pad to the installed presenter. That presenter is global, so a test that installs one
 * clears it again at its end.
 */
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "widgets/pin_pad.h"

#include <gtest/gtest.h>

using olvotest::run;

namespace {
// Accepts the characters 0 to 9 only, as each is turned into its value by subtracting '0'. The
// fourth digit submits the entry, so one call can complete a PIN.
void type(PinPad& pad, const char* digits)
{
    for (const char* p = digits; *p; ++p)
        pad.pressDigit(*p - '0');
}
}

// The member order matters: the prefs file lies in dir, and the service keeps working with prefs
// and clock, so it is declared last and destroyed first.
class PinPadTest : public ::testing::Test {
protected:
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ManualClock clock;
    ParentalService service{&prefs, &clock};
};

TEST_F(PinPadTest, CreateAsksTwiceAndStartsOverOnAMismatch)
{
    PinPad pad(PinPad::Mode::create, {}, &service);
    EXPECT_EQ(pad.title(), "Choose a 4-digit PIN");
    type(pad, "12");
    EXPECT_EQ(pad.entered(), 2);
    // Leaves "1", which the next three digits complete to 1234.
    pad.backspace();
    type(pad, "234");
    EXPECT_EQ(pad.title(), "Confirm your PIN");
    EXPECT_EQ(pad.entered(), 0);
    // 1243 differs from 1234, so the pad forgets both entries and the choice starts again from the
    // first step.
    type(pad, "1243");
    EXPECT_EQ(pad.title(), "Choose a 4-digit PIN");
    EXPECT_EQ(pad.message(), "The PINs did not match – try again");
    EXPECT_FALSE(pad.isFinished());
    type(pad, "5678");
    type(pad, "5678");
    EXPECT_TRUE(pad.isFinished());
    EXPECT_EQ(pad.newPin(), QString("5678"));
}

TEST_F(PinPadTest, VerifyShowsWrongAndThenTheWait)
{
    service.setPin("1234");
    PinPad pad(PinPad::Mode::verify, "Enter your PIN", &service);
    EXPECT_EQ(pad.title(), "Enter your PIN");
    // Four wrong entries are only reported. The fifth starts the 30 s wait.
    for (int i = 0; i < 4; ++i) {
        type(pad, "0000");
        EXPECT_EQ(pad.message(), "Wrong PIN");
    }
    type(pad, "0000");
    EXPECT_TRUE(pad.waiting());
    EXPECT_EQ(pad.message(), "Try again in 30 s");
    type(pad, "1234"); // ignored while waiting
    EXPECT_FALSE(pad.isFinished());
    EXPECT_EQ(pad.entered(), 0);

    // A pad opened during the wait shows it at once.
    PinPad later(PinPad::Mode::verify, {}, &service);
    EXPECT_TRUE(later.waiting());
    clock.advance(30'000);
    later.pressDigit(1); // still waiting until the countdown notices
    EXPECT_EQ(later.entered(), 0);
    // Moving the manual clock does not end the wait by itself. The pad's own countdown has to run,
    // so the event loop is given time.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !later.waiting(); }, 30000));
    type(later, "1234");
    EXPECT_TRUE(later.isFinished());
    EXPECT_TRUE(later.verified());
}

TEST_F(PinPadTest, StaticEntriesGoThroughThePresenter)
{
    // Without a view a pad ends as cancelled.
    PinPad::setPresenter({});
    EXPECT_EQ(run(PinPad::enterNew(nullptr)), std::nullopt);

    PinPad::setPresenter([](PinPad* pad, QObject*) {
        // The digits come from a timer, so the pad is already being awaited when it finishes.
        // Create mode needs the PIN twice.
        QTimer::singleShot(10, pad, [pad] {
            type(*pad, "2468");
            if (pad->mode() == PinPad::Mode::create)
                type(*pad, "2468");
        });
    });
    EXPECT_EQ(run(PinPad::enterNew(nullptr)), QString("2468"));

    PinPad::setPresenter([](PinPad* pad, QObject*) { QTimer::singleShot(10, pad, [pad] { pad->cancel(); }); });
    EXPECT_EQ(run(PinPad::enterNew(nullptr)), std::nullopt);
    PinPad::setPresenter({});
}

TEST_F(PinPadTest, TheGuardsDefaultPromptIsThePinPad)
{
    ParentalGuard guard(&service, &clock);
    guard.init();
    service.setPin("1357");
    service.setLockedGroups({"Sports"});
    QString shownTitle;
    PinPad::setPresenter([&](PinPad* pad, QObject*) {
        // Read while the pad is still open, since the title is checked after the guard has
        // returned.
        shownTitle = pad->title();
        QTimer::singleShot(10, pad, [pad] { type(*pad, "1357"); });
    });
    EXPECT_TRUE(run(guard.ensureAllowed(nullptr, "Sports", "Match")));
    EXPECT_EQ(shownTitle, "Enter your PIN");
    // One correct PIN lifts the restriction of the guard as a whole, not just for this request.
    EXPECT_FALSE(guard.restricting());
    PinPad::setPresenter({});
}
