// The playlist manager's real view on the QML stack, driven by window key
// events: first focus, moves through the registered zones, the sheet and the
// confirm dialog ending in a switch; under Xvfb, screenshots of the list,
// sheet, confirm dialog, switch panel, failed panel, empty state and locked
// banner, and the list at 1920×1080 and 1000×800.
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "screens/playlists_fakes.h"
#include "screens/playlists_screen.h"
#include "services/playlists_repository.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/route_stack.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/section_loading_panel.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace playlistsfake;

// One playlist screen in a window of its own, with a fake app behind it. The order of use is
// constructor, setList(), open(), then press() and checks; a test that wants another language sets
// it after the constructor and before open(). The clock and the navigator root are global while a
// Stage lives, so two Stages must not overlap.
struct Stage {
    ManualClock clock;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    PlaylistsRepository repo;
    FakeApp app;
    QList<QQmlError> warnings;
    PlaylistsScreen* screen = nullptr;
    QQuickItem* stack = nullptr;
    // Counted from frameSwapped, which Qt emits on the render thread when the threaded render loop
    // is in use, and read on the test's thread; hence the atomic.
    std::atomic<int> frames{0};

    explicit Stage(QSize size = {1280, 800})
    {
        // Installed before the window is opened, so what reads the time while the QML loads
        // already gets the manual clock. That clock stands still until a test calls advance().
        Clock::install(&clock);
        KeyboardState::instance().clear();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        // Hands back the window and, through its arguments, the stack item in which item() and
        // focusedOn() search. QML errors gather in warnings, which the tests expect to be empty at
        // their end.
        window = olvotest::openStackWindow(engine, nav, size, stack, &warnings);
        if (!window)
            return;
        // The direct connection counts a frame at the moment it is swapped. A queued one would
        // wait for the event loop and could report frames late. With the window as context, the
        // connection ends with the window.
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { ++frames; }, Qt::DirectConnection);
        olvotest::showFirstPage(nav, *window);
    }
    ~Stage()
    {
        // The window must go first. Members are destroyed in reverse order of declaration, so
        // without this line app, repo and nav would be gone while the QML items that use them
        // still lived. After it the global root and clock are cleared, as both would point into a
        // dead Stage.
        window.reset();
        Navigator::setRoot(nullptr);
        Clock::install(nullptr);
    }
    // Call it before open(), so that the screen finds its list when it is built. An active id of
    // std::nullopt means that no playlist is in use. The default max of 10 is the second number in
    // a subtitle such as "3 of 10".
    void setList(QList<PlaylistEntry> entries, std::optional<QString> active, bool locked = false, int max = 10)
    {
        PlaylistsSnapshot s;
        s.playlists = std::move(entries);
        s.locked = locked;
        s.max = max;
        s.fetchedAtMs = clock.nowMs();
        repo.apply(s);
        // The active id is set after the snapshot is applied, when the entry it names is already
        // in the repository.
        olvotest::run(repo.setActive(active));
    }
    void open()
    {
        screen = new PlaylistsScreen(std::make_unique<AppPlaylistsHost>(portFor(app), &repo), PlaylistsStatusSource{});
        nav.pushRoute(olvotest::screenRoute(QStringLiteral("qrc:/Olvo/screens/PlaylistsScreen.qml"), screen));
        // A list gives its first focus to one of its cards' zones, and the
        // rows and chips are laid out: positioners place their items as a
        // frame is prepared, so two frames drawn since the push (one may have
        // been under way) have them in place.
        const int seen = frames;
        // An idle scene draws nothing by itself, so a frame is requested here; without it the
        // count awaited below might not move.
        window->update();
        olvotest::waitUntil([this, seen] {
            // An empty list has no card to take the focus, so for it the frames alone decide. With
            // 4 frames seen at the push, the wait ends at 6 or more.
            return (screen->count() == 0 || screen->zoneOf(window->activeFocusItem()).has_value()) && frames >= seen + 2;
        });
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(stack, name); }
    bool focusedOn(const QString& name) { return olvotest::hasActiveFocus(stack, name); }
    // sendEvent() delivers at once, so a focus move made in the key handler can be checked on the
    // next line. What opens later, such as the confirm dialog, needs waitUntil(). The release is
    // sent too, so the key is not left down for the next press.
    void press(int k)
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &up);
    }
    // Shoots once the routes are in and, when named, the item that the
    // shot is for is drawn.
    bool shoot(const char* name, const char* shows = nullptr)
    {
        // The item is looked up again at each poll, because a sheet or dialog may not exist yet
        // when the wait begins. A timeout returns false and saves no picture.
        const bool ready = olvotest::waitUntil([&] {
            QQuickItem* i = shows ? item(QLatin1String(shows)) : nullptr;
            return olvotest::routesAtRest(stack) && (!shows || (i && i->isVisible()));
        });
        if (!ready)
            return false;
        // An EXPECT and not an ASSERT: a layout that breaks a rule fails the test, yet the picture
        // that shows it is still saved.
        EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule)) << name;
        return olvotest::saveShot(*window, QStringLiteral("playlists_") + QLatin1String(name) + QStringLiteral(".png"));
    }
    // Waits as shoot() does and checks the layout, without a picture.
    void check(const std::string& what, const char* shows = nullptr)
    {
        // ASSERT returns from check() alone, not from the test that called it, so after a timeout
        // the test goes on to its next state with the failure recorded under this name.
        ASSERT_TRUE(olvotest::waitUntil([&] {
            QQuickItem* i = shows ? item(QLatin1String(shows)) : nullptr;
            return olvotest::routesAtRest(stack) && (!shows || (i && i->isVisible()));
        })) << what;
        EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule)) << what;
    }
};

// The ids are part of the item names, as in "playlist-card-b" or "playlist-more-c", and the order
// here is the order in which Down walks the cards. Changing either breaks the key sequences in the
// tests below.
QList<PlaylistEntry> sampleList()
{
    return {entry("a", "Sample Panel", PlaylistType::xtream, true), entry("b", "Sample M3U"), entry("c", "Sport Panel", PlaylistType::xtream)};
}

TEST(PlaylistsScreenView, KeysFromTheFirstFocusToASwitch)
{
    Stage s;
    s.setList(sampleList(), QStringLiteral("a"));
    s.open();
    ASSERT_TRUE(s.item(QStringLiteral("playlist-card-a")));
    // The text after << is evaluated only when the check fails, so looking up the focused item
    // costs nothing in a passing run.
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-card-a")))
        << "the card in use takes the first focus, not "
        << (s.window->activeFocusItem() ? s.window->activeFocusItem()->objectName().toStdString() + " " + s.window->activeFocusItem()->metaObject()->className() : "none");
    // U+2068 and U+2069 are Unicode's first strong isolate and pop directional isolate. They keep
    // the direction of a playlist's name from reordering the text around it, and they are part of
    // the string, so the comparison needs them.
    EXPECT_EQ(s.item(QStringLiteral("playlists-subtitle"))->property("text").toString(), QStringLiteral("3 of 10 · In use: \u2068Sample Panel\u2069"));
    EXPECT_TRUE(s.item(QStringLiteral("playlist-inuse-a"))->isVisible());
    EXPECT_FALSE(s.item(QStringLiteral("playlist-inuse-b"))->isVisible());

    s.press(Qt::Key_Down);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-card-b")));
    s.press(Qt::Key_Right);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-more-b")));
    s.press(Qt::Key_Right);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-more-b"))) << "the edge swallows the move";
    // Above row b lie row a and then the back button, which makes two moves up.
    s.press(Qt::Key_Up);
    s.press(Qt::Key_Up);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlists-back")));
    // The same way back: row a, row b, then Right to b's more button, so that the Return below
    // opens b's sheet and not a's.
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Right);

    // The more button opens the sheet; its row asks to switch; confirmed
    // after the dialog armed, the switch starts.
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.item(QStringLiteral("playlist-sheet-switchTo")));
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-sheet-switchTo")));
    // The sheet takes a Return only some time after it opened, so that the key press that opened
    // it does not also pick a row. The manual clock has to be moved past that time by hand, and
    // again for the dialog.
    s.clock.advance(500);
    s.press(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("olvo-confirm-ok")) != nullptr; }, 30000));
    s.clock.advance(500);
    // The dialog does not open with the focus on its confirm button; that one lies to the right,
    // so a Return alone would not start the switch.
    s.press(Qt::Key_Right);
    s.press(Qt::Key_Return);
    EXPECT_EQ(s.app.switches, QStringList{QStringLiteral("b")});

    // Its progress shows the switch panel; Back cannot leave it.
    s.app.set(running("b"));
    ASSERT_TRUE(olvotest::waitUntil([&] {
        QQuickItem* panel = s.item(QStringLiteral("playlists-switch-panel"));
        return panel && panel->isVisible();
    }));
    s.press(Qt::Key_Escape);
    // Two routes are the first page and this screen. Had Escape popped the screen, the depth would
    // be 1.
    EXPECT_EQ(s.nav.depth(), 2);
    // The active playlist is still a, since the fake app reports a failure for b without changing
    // the repository. That is why the message names Sample Panel.
    s.app.set(failed("b", R::probeUnreachable));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("playlists-panel-retry")); }, 30000));
    EXPECT_EQ(s.item(QStringLiteral("playlists-failed-message"))->property("text").toString(),
              QStringLiteral("Could not reach this playlist. You are still on \u2068Sample Panel\u2069."));
    s.press(Qt::Key_Down);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlists-panel-backto")));
    s.press(Qt::Key_Return);
    EXPECT_EQ(s.app.dismissed, 1) << "back to the list, still on the previous playlist";
    // warnings.first() would be invalid on an empty list, but the message is built only when the
    // check has failed, and then there is at least one warning.
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// The switch panel is made with the screen and shown when a switch starts:
// its clock and the hint that waits for 120 s count from that start.
TEST(PlaylistsScreenView, TheSwitchPanelsClockStartsWithTheSwitch)
{
    Stage s;
    s.setList(sampleList(), QStringLiteral("a"));
    s.open();
    QQuickItem* panel = s.item(QStringLiteral("playlists-switch-panel"));
    ASSERT_TRUE(panel);
    // The panel's controller holds the clock and the hint. The test drives it directly, without
    // waiting two real minutes.
    auto* body = qobject_cast<SectionLoadingBody*>(panel->property("controller").value<QObject*>());
    ASSERT_TRUE(body);
    // With the timer stopped, time on the panel passes only through tick(), one second a call.
    body->stopTimer();
    // Takes the screen from the list to a shown switch panel for b. The attempt is the number of
    // switches expected so far, counting this one. An ASSERT in here leaves the lambda, not the
    // test.
    const auto startSwitch = [&](int attempt) {
        SCOPED_TRACE(attempt);
        // 130 is past the 120 s at which the hint comes. A clock that ran on from the screen's
        // creation would show 02:10 and the hint once the panel appears.
        for (int i = 0; i < 130; ++i) // two minutes and more on the list
            body->tick();
        // The first round starts on card a and needs the Down. After a failed switch the focus may
        // already be on b, and a Down would then move on to c.
        if (!s.focusedOn(QStringLiteral("playlist-card-b")))
            s.press(Qt::Key_Down);
        ASSERT_TRUE(s.focusedOn(QStringLiteral("playlist-card-b")));
        s.press(Qt::Key_Right);
        s.press(Qt::Key_Return);
        s.clock.advance(500);
        s.press(Qt::Key_Return);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("olvo-confirm-ok")) != nullptr; }, 1000));
        s.clock.advance(500);
        s.press(Qt::Key_Right);
        s.press(Qt::Key_Return);
        ASSERT_EQ(s.app.switches.size(), attempt);
        PlaylistSwitchProgress p = running("b", PlaylistSwitchPhase::loading);
        p.stage = QStringLiteral("preparing");
        s.app.set(p);
        ASSERT_TRUE(olvotest::waitUntil([&] { return panel->isVisible(); }));
        // Stopped again because showing the panel can restart the timer, and one real second
        // before the next line would turn 00:00 into 00:01.
        body->stopTimer();
        EXPECT_EQ(body->clockText(), QStringLiteral("00:00"));
        EXPECT_EQ(body->hint(), QString()) << "no two-minute hint at the switch's start";
    };
    startSwitch(1);
    // 120 ticks from zero give 02:00, the first moment at which the hint is due.
    for (int i = 0; i < 120; ++i)
        body->tick();
    EXPECT_EQ(body->clockText(), QStringLiteral("02:00"));
    EXPECT_FALSE(body->hint().isEmpty()) << "the hint after two minutes of the switch";

    // A failed switch goes back to the list; the next one starts at zero.
    s.app.set(failed("b", R::probeUnreachable));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("playlists-panel-retry")); }, 1000));
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Return);
    // The test ends the progress itself; with none reported, the panel has to hide.
    s.app.set(std::nullopt);
    // Back on the list, the list gives the focus to a card again.
    olvotest::waitUntil([&] {
        // Hidden panel and focused card are awaited together but checked one by one below, so a
        // failure tells which of the two did not happen.
        QQuickItem* f = s.window->activeFocusItem();
        return !panel->isVisible() && f && f->objectName().startsWith(QStringLiteral("playlist-card-"));
    });
    ASSERT_FALSE(panel->isVisible());
    QQuickItem* focused = s.window->activeFocusItem();
    EXPECT_TRUE(focused && focused->isVisible() && focused->objectName().startsWith(QStringLiteral("playlist-card-")))
        << "the keys are the list's again, not a hidden button's";
    startSwitch(2);
}

// Arabic: every card reads from the right (badge, then names and chips,
// the more button at the left end), the web row too; the cards stay inside
// the window, the focused one shown, and the arrows follow what is drawn.
TEST(PlaylistsScreenView, RightToLeftCardsMirrorAsAWhole)
{
    Stage s;
    // Set after the Stage, whose constructor switches to English, and before open(), so that the
    // view is built in Arabic from the start.
    L10nQml::instance().setLanguage(QStringLiteral("ar"));
    s.setList(sampleList(), QStringLiteral("a"));
    s.open();
    // Scene coordinates make items with different parents comparable. A missing item fails the
    // check and gives an empty rectangle, so the test can go on without a null pointer.
    const auto rect = [&](const QString& name) {
        QQuickItem* i = s.item(name);
        EXPECT_TRUE(i && i->isVisible()) << name.toStdString();
        return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    };
    const QRectF win(0, 0, s.window->width(), s.window->height());
    for (const char* id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        const QString k = QString::fromLatin1(id);
        const QRectF card = rect(QStringLiteral("playlist-card-") + k);
        const QRectF badge = rect(QStringLiteral("playlist-monogram-") + k);
        const QRectF texts = rect(QStringLiteral("playlist-texts-") + k);
        const QRectF more = rect(QStringLiteral("playlist-more-") + k);
        EXPECT_TRUE(win.contains(card));
        EXPECT_TRUE(card.contains(badge) && card.contains(texts) && card.contains(more));
        // The 1 allows for rounding: with the texts ending at 900, the badge may begin anywhere
        // beyond 899.
        EXPECT_GT(badge.left(), texts.right() - 1) << "the badge at the right, the texts to its left";
        EXPECT_GT(texts.left(), more.right() - 1) << "the more button at the left end";
        const QRectF chips = rect(QStringLiteral("playlist-chips-") + k);
        // value(0) gives null for an empty list, which the ASSERT below catches; first() may not
        // be called on an empty list.
        const QQuickItem* firstChip = s.item(QStringLiteral("playlist-chips-") + k)->childItems().value(0);
        ASSERT_TRUE(firstChip);
        EXPECT_NEAR(firstChip->mapRectToScene(QRectF(0, 0, firstChip->width(), firstChip->height())).right(), chips.right(), 1)
            << "the chips start at the right";
        QQuickItem* name = s.item(QStringLiteral("playlist-name-") + k);
        ASSERT_TRUE(name);
        // A QML Text without an explicit alignment follows the direction of its own text, so a
        // Latin name would sit at the left even in a mirrored layout. The effective value is the
        // one after mirroring.
        EXPECT_EQ(name->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << "a Latin name from the right too";
        QQuickItem* host = s.item(QStringLiteral("playlist-host-") + k);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->property("horizontalAlignment").toInt(), int(Qt::AlignRight)) << "the host at the column's start";
    }
    EXPECT_GT(rect(QStringLiteral("playlists-web-globe")).left(), rect(QStringLiteral("playlists-web-texts")).right() - 1);
    QQuickItem* title = s.item(QStringLiteral("playlists-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    // In the mirrored header the title ends 14 pixels to the left of the back button, give or take
    // 1: with the button at 1200, its right edge lies between 1185 and 1187.
    EXPECT_NEAR(rect(QStringLiteral("playlists-title")).right(), rect(QStringLiteral("playlists-back")).left() - 14, 1)
        << "the title beside the back button";
    EXPECT_TRUE(win.contains(rect(QStringLiteral("playlists-web"))));

    ASSERT_TRUE(s.focusedOn(QStringLiteral("playlist-card-a")));
    s.press(Qt::Key_Left);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-more-a"))) << "the physical Left arrow reaches the button drawn at the left";
    s.press(Qt::Key_Right);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("playlist-card-a")));
    ASSERT_TRUE(s.shoot("rtl"));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    // The language belongs to a process-wide instance, so it would otherwise stay Arabic for a
    // later test that builds no Stage.
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}

// The list, its sheet, the confirm dialog, the switch and failed panels,
// the empty list and the locked banner, in English and Arabic at both
// window sizes: every text has room and is in view.
TEST(PlaylistsScreenView, EveryStateIsLaidOutSoundlyInBothDirections)
{
    for (const olvotest::LayoutPass& pass : olvotest::layoutPasses()) {
        SCOPED_TRACE(pass.name());
        {
            // The list in use takes the whole route from list to failed panel in one Stage. The
            // language comes after the constructor for the same reason as in the right-to-left
            // test.
            Stage s(pass.size);
            L10nQml::instance().setLanguage(pass.language);
            s.setList(sampleList(), QStringLiteral("a"));
            s.open();
            s.check("list");
            s.press(Qt::Key_Down);
            // To the card's more button, drawn at its end.
            s.press(pass.language == QLatin1String("ar") ? Qt::Key_Left : Qt::Key_Right);
            s.press(Qt::Key_Return);
            s.check("sheet", "playlist-sheet-switchTo");
            s.clock.advance(500);
            s.press(Qt::Key_Return);
            s.check("confirm", "olvo-confirm-ok");
            // Escape closes the dialog without a switch. The progress is then set on the fake app
            // directly, which is enough to bring up the panel.
            s.press(Qt::Key_Escape);
            PlaylistSwitchProgress p = running("b", PlaylistSwitchPhase::loading);
            p.stage = QStringLiteral("downloading");
            // 5,242,880 of 20,971,520 bytes is 5 of 20 MiB, a quarter, so the panel is laid out
            // with a download partly done.
            p.received = 5'242'880;
            p.total = 20'971'520;
            s.app.set(p);
            s.check("switch panel", "playlists-switch-panel");
            s.app.set(failed("b", R::loadFailed));
            s.check("failed panel", "playlists-panel-retry");
            EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
        }
        {
            // The braces have ended the Stage before this one. Were it still alive, its destructor
            // would later clear the clock and the root that this Stage had installed.
            Stage s(pass.size);
            L10nQml::instance().setLanguage(pass.language);
            s.setList({}, std::nullopt);
            s.open();
            s.check("empty");
        }
        {
            Stage s(pass.size);
            L10nQml::instance().setLanguage(pass.language);
            // Three entries with a maximum of 3: the list is full as well as locked.
            s.setList(sampleList(), QStringLiteral("b"), true, 3);
            s.open();
            s.check("locked");
        }
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}

// A plain function, so that it can be handed to shotsUnderXvfb(), and void, because ASSERT returns
// without a value. A failed shot therefore skips the shots after it.
void screenshots()
{
    {
        Stage s;
        s.setList(sampleList(), QStringLiteral("a"));
        s.open();
        ASSERT_TRUE(s.shoot("list"));
        s.press(Qt::Key_Down);
        s.press(Qt::Key_Right);
        s.press(Qt::Key_Return);
        ASSERT_TRUE(s.shoot("sheet", "playlist-sheet-switchTo"));
        s.clock.advance(500);
        s.press(Qt::Key_Return);
        ASSERT_TRUE(s.shoot("confirm", "olvo-confirm-ok"));
        s.press(Qt::Key_Escape);
        PlaylistSwitchProgress p = running("b", PlaylistSwitchPhase::loading);
        p.stage = QStringLiteral("downloading");
        p.received = 5'242'880;
        p.total = 20'971'520;
        s.app.set(p);
        ASSERT_TRUE(s.shoot("switch_panel", "playlists-switch-panel"));
        s.app.set(failed("b", R::loadFailed));
        ASSERT_TRUE(s.shoot("failed_panel", "playlists-panel-retry"));
    }
    {
        Stage s;
        s.setList({}, std::nullopt);
        s.open();
        ASSERT_TRUE(s.shoot("empty"));
    }
    {
        Stage s;
        s.setList(sampleList(), QStringLiteral("b"), true, 3);
        s.open();
        ASSERT_TRUE(s.shoot("locked"));
    }
    // The names carry the width, 1920 or 1000, which is also what tells the two passes apart. Here
    // the list is full but not locked.
    for (QSize size : {QSize(1920, 1080), QSize(1000, 800)}) {
        Stage s(size);
        s.setList(sampleList(), QStringLiteral("a"), false, 3);
        s.open();
        ASSERT_TRUE(s.shoot(size.width() == 1920 ? "list_1920" : "list_1000"));
    }
}

TEST(PlaylistsScreenView, XvfbScreenshots)
{
    // The test name passed here repeats this test's own, and the list repeats the names given to
    // shoot() in screenshots(), so a rename or a new shot has to be made in both places. The
    // virtual screen is as large as the largest window, 1920×1080.
    olvotest::shotsUnderXvfb(screenshots, QStringLiteral("PlaylistsScreenView.XvfbScreenshots"), 180'000, QStringLiteral("playlists_"),
                             {"list", "sheet", "confirm", "switch_panel", "failed_panel", "empty", "locked", "list_1920", "list_1000"},
                             QStringLiteral("1920x1080x24"));
}

} // namespace
