// The playlist manager's controller against a real playlists repository and
// a fake app port: key moves over the zones, the progress views and the pop
// to the first route, the failed panel's texts and buttons, Retry and "Back
// to …", names, first focus, and the card pieces (initial, chips, look).
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "screens/playlists_screen.h"
#include "services/playlists_repository.h"
#include "support/test_support.h"
#include "utils/frame_scheduler.h"
#include "widgets/playlists/cinema_focus_card.h"
#include "widgets/playlists/playlist_action_sheet.h"
#include "widgets/playlists/playlist_card.h"
#include "screens/playlists_fakes.h"

#include <QPointer>

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using T = TvKeyEvent;
using namespace playlistsfake;

// Holds the screen between two recorded sides. Progress goes in through the fake app, and what the
// screen asks for (sheet, confirmation, notice, refresh, focus) is written to the fields below.
// Tests call open() themselves, because some must set the app's progress before the screen exists.
class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Work put off to the next frame waits until a test calls frames.frame(), so a test can
        // look at the state before and after it.
        FrameScheduler::install(&frames);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        Navigator::setRoot(&nav);
        // A route below the playlists one: depth 1 is this first route alone, depth 2 means the
        // playlists route is still on top.
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/home")), {}, RouteTransition{}));
        // Three different rows: "a" is in use and the default, "b" is a plain M3U, and "c" has a
        // name of spaces to force the fallback name.
        setList({entry("a", "Alpha", PlaylistType::xtream, true), entry("b", "Beta"), entry("c", "  ")}, QStringLiteral("a"));
    }
    void TearDown() override
    {
        // The fixture deletes the screen itself, even when its route has been popped. A test that
        // deletes it earlier must set the pointer to null, or it would be deleted twice. The root
        // navigator and the scheduler are uninstalled afterwards, while the members they point to
        // are still alive.
        delete screen;
        Navigator::setRoot(nullptr);
        FrameScheduler::install(nullptr);
    }
    // Replaces the whole snapshot and then the active id, and waits for the second step, so the
    // repository is settled on return. The active id may be one that is not in the list, which
    // some tests use. If the number of entries changes, registerZones() has to be called again for
    // the zones to match.
    void setList(QList<PlaylistEntry> entries, std::optional<QString> active, bool locked = false, int max = 10)
    {
        PlaylistsSnapshot s;
        s.playlists = std::move(entries);
        s.locked = locked;
        s.max = max;
        s.fetchedAtMs = 1;
        repo.apply(s);
        olvotest::run(repo.setActive(active));
    }
    PlaylistsScreen* open()
    {
        PlaylistsAppPort port = portFor(app);
        screen = new PlaylistsScreen(std::make_unique<AppPlaylistsHost>(port, &repo), PlaylistsStatusSource{},
                                     [this] { ++refreshes; });
        route = new Route(QUrl(QStringLiteral("qrc:/playlists")), {}, RouteTransition{});
        nav.pushRoute(route);
        screen->attachRoute(route);
        screen->setRightToLeft(false);
        screen->setErrorSnack([this](const QString& t) { snacks << t; });
        screen->setSheetAsk([this](QString title, PlaylistsScreen::Act act) { return sheet(title, act); });
        screen->setConfirmAsk([this](bool reload, QString name) { return confirm(reload, name); });
        // Keeps just the last zone the screen asked to focus. Tests reset it before a key, so an
        // empty value afterwards means that no focus was requested.
        QObject::connect(screen, &PlaylistsScreen::zoneFocused, [this](int k, int i) { focused = PlZone{PlZoneKind(k), i}; });
        registerZones();
        return screen;
    }
    // Stands in for the QML side, which would register an item for each focusable part. Three
    // cards give eight zones: back, a card and a more button per row, and web. The back chip is
    // added first, so items[0] is its item, and the focus test relies on that.
    void registerZones()
    {
        items.clear();
        screen->clearZones();
        auto add = [&](PlZoneKind k, int i) {
            items.push_back(std::make_unique<QQuickItem>());
            screen->registerZone(int(k), i, items.back().get());
        };
        add(PlZoneKind::back, 0);
        for (int i = 0; i < screen->count(); ++i) {
            add(PlZoneKind::card, i);
            add(PlZoneKind::more, i);
        }
        add(PlZoneKind::web, 0);
    }
    // Records the title and the offered action, as in "Beta:switch", then accepts that action or
    // returns none, as sheetChoice says. Like confirm, it answers without suspending, so a press
    // has run its full course by the time the call returns and the tests can check the result at
    // once.
    QCoro::Task<std::optional<PlaylistsScreen::Act>> sheet(QString title, PlaylistsScreen::Act act)
    {
        sheets << title + (act == PlaylistsScreen::Act::reload ? QStringLiteral(":reload") : QStringLiteral(":switch"));
        co_return sheetChoice ? std::optional<PlaylistsScreen::Act>(act) : std::nullopt;
    }
    QCoro::Task<bool> confirm(bool reload, QString name)
    {
        // The verb is recorded with the name, so "reload Alpha" and "switch Alpha" cannot be
        // mistaken for one another.
        confirms << (reload ? QStringLiteral("reload ") : QStringLiteral("switch ")) + name;
        co_return confirmAnswer;
    }

    ManualFrameScheduler frames;
    Navigator nav;
    PlaylistsRepository repo;
    FakeApp app;
    PlaylistsScreen* screen = nullptr;
    Route* route = nullptr;
    std::vector<std::unique_ptr<QQuickItem>> items;
    std::optional<PlZone> focused;
    QStringList snacks, sheets, confirms;
    bool sheetChoice = true;
    bool confirmAnswer = true;
    int refreshes = 0;
};

// Runs a table of single key presses over three cards, then the events that must be left to
// others, the menu key, a running switch and the empty list.
TEST_F(Screen, KeysMoveOverTheZonesAndSwallowTheEdges)
{
    open();
    using K = PlZoneKind;
    struct Case {
        PlZone from;
        int key;
        bool rtl;
        std::optional<PlZone> to; // none: stays (still handled)
    };
    // Card and more button sit side by side in a row, so Up and Down on either go to the
    // neighbouring row, or to back and web at the ends. With right-to-left the more button lies on
    // the left, so Left leads from card 1 to more 1 and Right has nowhere to go.
    const Case cases[] = {
        {PlZone::of(K::back), Qt::Key_Down, false, PlZone::card(0)},
        {PlZone::of(K::back), Qt::Key_Up, false, std::nullopt},
        {PlZone::of(K::back), Qt::Key_Right, false, std::nullopt},
        {PlZone::card(0), Qt::Key_Up, false, PlZone::of(K::back)},
        {PlZone::card(1), Qt::Key_Down, false, PlZone::card(2)},
        {PlZone::card(2), Qt::Key_Down, false, PlZone::of(K::web)},
        {PlZone::card(1), Qt::Key_Right, false, PlZone::more(1)},
        {PlZone::card(1), Qt::Key_Left, false, std::nullopt},
        {PlZone::card(1), Qt::Key_Left, true, PlZone::more(1)},
        {PlZone::card(1), Qt::Key_Right, true, std::nullopt},
        {PlZone::more(1), Qt::Key_Left, false, PlZone::card(1)},
        {PlZone::more(0), Qt::Key_Up, false, PlZone::of(K::back)},
        {PlZone::more(2), Qt::Key_Down, false, PlZone::of(K::web)},
        {PlZone::of(K::web), Qt::Key_Up, false, PlZone::card(2)},
        {PlZone::of(K::web), Qt::Key_Down, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString().toStdString() + " key " + std::to_string(c.key) + (c.rtl ? " rtl" : ""));
        screen->setRightToLeft(c.rtl);
        focused.reset();
        // An edge press must still return true. Returning false would pass the key on, and
        // something outside the screen could then move the focus.
        EXPECT_TRUE(screen->handleKey(T::make(T::Down, c.key), c.from));
        EXPECT_EQ(focused, c.to);
        EXPECT_TRUE(screen->handleKey(T::make(T::Repeat, c.key), c.from)) << "repeats move too";
    }
    screen->setRightToLeft(false);
    EXPECT_FALSE(screen->handleKey(T::make(T::Up, Qt::Key_Down), PlZone::card(0))) << "key-up is left alone";
    EXPECT_FALSE(screen->handleKey(T::make(T::Down, Qt::Key_A), PlZone::card(0)));
    EXPECT_FALSE(screen->handleKey(T::make(T::Down, Qt::Key_Down), std::nullopt)) << "focus outside the zones";
    // The last move onto a card was Up from web to card 2. The Down on web after it and the three
    // ignored events leave the index there.
    EXPECT_EQ(screen->focusIndex(), 2);

    // The menu key on a card or its more button opens the sheet for that row.
    EXPECT_TRUE(screen->handleKey(T::make(T::Down, Qt::Key_Menu), PlZone::more(1)));
    // "b" is not in use, so its sheet offers the switch and not the reload. The row comes from the
    // zone the key was pressed on, which also moves the index from 2 to 1.
    EXPECT_EQ(sheets, QStringList{QStringLiteral("Beta:switch")});
    EXPECT_EQ(screen->focusIndex(), 1);
    EXPECT_FALSE(screen->handleKey(T::make(T::Down, Qt::Key_F10), PlZone::of(K::back)));

    // Nothing while a progress value exists.
    app.set(running("b"));
    // The same key on the back chip moved to card 0 in the table above; with a switch in progress
    // it is not even reported as handled.
    EXPECT_FALSE(screen->handleKey(T::make(T::Down, Qt::Key_Down), PlZone::of(K::back)));

    // An empty list: back and web meet.
    app.set(std::nullopt);
    setList({}, std::nullopt);
    // With no cards just back and web are registered, so Down and Up have to skip the missing
    // rows.
    registerZones();
    focused.reset();
    screen->handleKey(T::make(T::Down, Qt::Key_Down), PlZone::of(K::back));
    EXPECT_EQ(focused, PlZone::of(K::web));
    screen->handleKey(T::make(T::Down, Qt::Key_Up), PlZone::of(K::web));
    EXPECT_EQ(focused, PlZone::of(K::back));
}

// Walks one screen through running, loading, failed and cleared. Clearing the progress has two
// meanings: after a failure the screen stays, after a running switch it counts as success and goes
// back to the first route.
TEST_F(Screen, ProgressDrivesTheViewsAndASuccessPopsToTheFirstRoute)
{
    open();
    int retryFocus = 0;
    QObject::connect(screen, &PlaylistsScreen::retryFocusRequested, [&] { ++retryFocus; });
    EXPECT_EQ(screen->view(), PlaylistsScreen::List);
    EXPECT_FALSE(route->popDisposition() == RoutePopDisposition::doNotPop);

    app.set(running("b"));
    EXPECT_EQ(screen->view(), PlaylistsScreen::SwitchPanel);
    // The marks U+2068 and U+2069 isolate the name, so that a name written in the other direction
    // does not reorder the sentence around it.
    EXPECT_EQ(screen->switchLine(), QStringLiteral("Switching to “\u2068Beta\u2069”…"));
    EXPECT_EQ(route->popDisposition(), RoutePopDisposition::doNotPop) << "a running switch cannot be left";
    app.set(running("b", PlaylistSwitchPhase::loading));
    EXPECT_TRUE(screen->switchLine().isEmpty()) << "loading: the body's own line";

    app.set(failed("b", R::loadFailed));
    EXPECT_EQ(screen->view(), PlaylistsScreen::FailedPanel);
    EXPECT_EQ(retryFocus, 0);
    // The focus request is put off to the next frame, so the counter is still 0 after the failure
    // arrives and becomes 1 here.
    frames.frame(16'000);
    EXPECT_EQ(retryFocus, 1) << "Retry takes focus after the frame";
    EXPECT_EQ(route->popDisposition(), RoutePopDisposition::pop) << "a failed switch can be left";

    // Done: back to the list, the screen stays.
    screen->done();
    EXPECT_EQ(screen->view(), PlaylistsScreen::List);
    // The failure is cleared but both routes remain, unlike the successful end below.
    EXPECT_EQ(nav.depth(), 2);

    // A switch that ends well lands on the first route.
    app.set(running("b"));
    // The last value seen was a running one, so no progress now means the switch ended well and
    // the depth falls from 2 to 1.
    app.set(std::nullopt);
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(Screen, ASwitchBegunBeforeTheScreenOpenedStillPopsAndAFailureDiesWithIt)
{
    // Written to the field before open(), so the screen has to pick up the running switch when it
    // is built; no change is announced to it.
    app.progress = running("b");
    open();
    EXPECT_EQ(screen->view(), PlaylistsScreen::SwitchPanel);
    app.set(std::nullopt);
    EXPECT_EQ(nav.depth(), 1);

    delete screen;
    // open() overwrites this pointer, so the first screen is deleted by hand. It had no failure to
    // dismiss, which is why the count is still 0 when the second one closes.
    screen = nullptr;
    app.progress = failed("b", R::probeUnreachable);
    open();
    delete screen;
    screen = nullptr;
    EXPECT_EQ(app.dismissed, 0) << "scheduled, not at once";
    // The dismissal runs from the event loop after the screen is gone, so it must not depend on
    // the screen being alive.
    ASSERT_TRUE(olvotest::waitUntil([&] { return app.dismissed > 0; }));
    // A second dismissal would be queued by now; a call queued behind it
    // runs after it.
    bool drained = false;
    QTimer::singleShot(0, qApp, [&drained] { drained = true; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return drained; }));
    EXPECT_EQ(app.dismissed, 1);
}

// Both functions are static and work from the values given, so no screen is opened. The table
// covers which name the message shows and when "Back to" is offered.
TEST_F(Screen, FailedPanelMessageAndBackTo)
{
    const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    const auto snap = repo.snapshot();
    struct Case {
        PlaylistSwitchProgress p;
        std::optional<QString> active;
        const char* message;
        bool backTo;
    };
    // The name is looked up from the previous id, then the active one, then the target: with no
    // previous one and "a" active it is Alpha, with neither it is the target Beta. If none of them
    // is in the list, as with "gone" and "zz", the plain word "Playlist" stands without isolation
    // marks. "Back to" needs a previous id that is still listed. The invalid flag turns an
    // unreachable probe into the rejected text. The clear and load failures name no playlist,
    // since the target is already the active one there.
    const Case cases[] = {
        {failed("b", R::probeUnreachable), QStringLiteral("a"), "Could not reach this playlist. You are still on \u2068Alpha\u2069.", true},
        {failed("b", R::probeUnreachable, QStringLiteral("a"), true), QStringLiteral("a"),
         "The provider rejected these details. You are still on \u2068Alpha\u2069.", true},
        {failed("b", R::probeRejected, std::nullopt), QStringLiteral("a"), "The provider rejected these details. You are still on \u2068Alpha\u2069.", false},
        {failed("b", R::probeRejected, std::nullopt), std::nullopt, "The provider rejected these details. You are still on \u2068Beta\u2069.", false},
        {failed("zz", R::probeRejected, QStringLiteral("gone")), std::nullopt, "The provider rejected these details. You are still on Playlist.", false},
        {failed("b", R::clearFailed), QStringLiteral("b"), "Could not switch. Open a section to reload your content.", true},
        {failed("b", R::loadFailed), QStringLiteral("b"), "This playlist could not be loaded.", true},
    };
    for (const Case& c : cases) {
        // The expected texts are narrow strings with characters outside ASCII, so they are read as
        // UTF-8.
        EXPECT_EQ(PlaylistsScreen::failedMessageFor(c.p, snap, c.active, l), QString::fromUtf8(c.message));
        EXPECT_EQ(PlaylistsScreen::backToShown(c.p, snap), c.backTo) << c.message;
    }
}

TEST_F(Screen, RetryAndBackToChoices)
{
    open();
    struct Case {
        PlaylistSwitchProgress p;
        R retryAnswer;
        QStringList switches;
        int retries;
    };
    // A failed load first tries to load again and turns to a full switch with reload if that
    // answers notFound, hence one retry in both rows. A failed probe repeats the plain switch
    // without touching the retry. When the target is already the active playlist, as in the last
    // row, a plain switch would have nothing to change, so it is sent with reload.
    const Case cases[] = {
        {failed("b", R::loadFailed), R::ok, {}, 1},
        {failed("b", R::loadFailed), R::notFound, {QStringLiteral("b+reload")}, 1},
        {failed("b", R::probeUnreachable), R::ok, {QStringLiteral("b")}, 0},
        {failed("a", R::clearFailed), R::ok, {QStringLiteral("a+reload")}, 0}, // the target is the active one
    };
    for (const Case& c : cases) {
        app.switches.clear();
        app.retries = 0;
        app.retryAnswer = c.retryAnswer;
        // The fake does not clear the progress when it answers, so each round replaces the failure
        // left by the one before.
        app.set(c.p);
        screen->retry();
        EXPECT_EQ(app.switches, c.switches);
        EXPECT_EQ(app.retries, c.retries);
    }

    // "Back to …": after a probe failure the previous one is still in use.
    app.switches.clear();
    app.set(failed("b", R::probeUnreachable));
    screen->backToPrevious();
    // Playlist "a" was not left when the probe failed, so dismissing the failure is enough and no
    // switch is sent.
    EXPECT_EQ(app.dismissed, 1);
    EXPECT_TRUE(app.switches.isEmpty());
    app.set(failed("b", R::clearFailed));
    screen->backToPrevious();
    app.set(failed("b", R::loadFailed));
    screen->backToPrevious();
    // The repository has "a" as active in both rounds, so the kind of failure decides: clearFailed
    // goes back with a reload, loadFailed with a plain switch. The dismissal from the first step
    // adds no entry here.
    EXPECT_EQ(app.switches, (QStringList{QStringLiteral("a+reload"), QStringLiteral("a")}));
    EXPECT_EQ(screen->backToText(), QStringLiteral("Back to \u2068Alpha\u2069"));
}

// Follows a press from the card to the request the app receives. The lists grow through the test,
// so the sizes checked later include the earlier steps.
TEST_F(Screen, PressingCardsSheetAndConfirm)
{
    open();
    // A switch to the playlist already in use makes no sense, so its card goes through the sheet,
    // then the confirmation, and ends as "a+reload".
    screen->pressCard(0); // in use: the sheet with its reload
    EXPECT_EQ(sheets, QStringList{QStringLiteral("Alpha:reload")});
    EXPECT_EQ(confirms, QStringList{QStringLiteral("reload Alpha")});
    EXPECT_EQ(app.switches, QStringList{QStringLiteral("a+reload")});

    sheets.clear();
    screen->pressCard(1); // another: asks to switch at once
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(confirms.last(), QStringLiteral("switch Beta"));
    EXPECT_EQ(app.switches.last(), QStringLiteral("b"));

    // Cancelled: nothing switches. Sheet closed without an action: nothing.
    confirmAnswer = false;
    screen->pressCard(2);
    // Still the two from before, "a+reload" and "b"; card 2 was asked about but refused.
    EXPECT_EQ(app.switches.size(), 2);
    sheetChoice = false;
    screen->pressMore(1);
    // Three questions so far: Alpha, Beta and the refused card 2. The closed sheet must not lead
    // to a fourth.
    EXPECT_EQ(confirms.size(), 3);

    // While a switch runs, neither the sheet nor the confirmation opens.
    app.switching = true;
    sheets.clear();
    screen->pressMore(0);
    screen->pressCard(1);
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(confirms.size(), 3);

    // A playlist gone from the backend: the error notice and a refresh.
    app.switching = false;
    confirmAnswer = true;
    app.answer = R::notFound;
    // Compared as a difference, so refreshes asked for earlier in the test do not count.
    const int before = refreshes;
    screen->pressCard(1);
    EXPECT_EQ(snacks, QStringList{QStringLiteral("This playlist no longer exists.")});
    EXPECT_EQ(refreshes, before + 1);
}

// Checks the texts derived from the list first and the choice of the first focus last. The list is
// replaced several times on the same open screen, so the texts must follow the repository and not
// the state at opening.
TEST_F(Screen, NamesTextsAndFirstFocus)
{
    open();
    const QVariantList cards = screen->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[2].toMap().value("name").toString(), QStringLiteral("c.example")) << "a blank name shows the host";
    EXPECT_TRUE(cards[0].toMap().value("autofocus").toBool());
    EXPECT_FALSE(cards[1].toMap().value("autofocus").toBool());
    // The parts are name, type, "In use" and "Default", in that order, and parts that do not apply
    // are left out: Beta ends after its type.
    EXPECT_EQ(cards[0].toMap().value("spoken").toString(), QStringLiteral("Alpha, XTREAM, In use, Default"));
    EXPECT_EQ(cards[1].toMap().value("spoken").toString(), QStringLiteral("Beta, M3U"));
    EXPECT_EQ(screen->subtitle(), QStringLiteral("3 of 10 · In use: \u2068Alpha\u2069"));
    EXPECT_FALSE(screen->limitBanner());
    // The MAC reaches the screen asynchronously, so the test waits for it. The result of the wait
    // is not checked here; on a timeout the comparison below fails and shows the empty value.
    olvotest::waitUntil([&] { return !screen->mac().isEmpty(); }, 30000);
    EXPECT_EQ(screen->mac(), QStringLiteral("VN:12:34:56:78:9A:BC"));

    // No name and no host: "Playlist" and the position.
    PlaylistEntry blank = entry("c", " ");
    // A text without a host leaves nothing to fall back on, so the name is made from the position:
    // index 2 gives "Playlist 3".
    blank.url = QStringLiteral("not a url");
    setList({entry("a", "Alpha"), entry("b", "Beta"), blank}, QStringLiteral("zz"), false, 3);
    EXPECT_EQ(screen->cards()[2].toMap().value("name").toString(), QStringLiteral("Playlist 3"));
    EXPECT_TRUE(screen->cards()[0].toMap().value("autofocus").toBool()) << "active not listed: the first card";
    EXPECT_EQ(screen->subtitle(), QStringLiteral("3 of 3")) << "no In use part";
    EXPECT_TRUE(screen->limitBanner());
    // One entry with a limit of one is full as well as locked, so this case shows that the lock
    // wins over the limit.
    setList({entry("a", "Alpha")}, QStringLiteral("a"), true, 1);
    EXPECT_TRUE(screen->lockedBanner());
    EXPECT_FALSE(screen->limitBanner()) << "locked: only the reseller banner";

    // First focus: the wanted card, else the back chip; never over focus.
    setList({entry("a", "Alpha"), entry("b", "Beta"), entry("c", "Gamma")}, QStringLiteral("a"));
    registerZones();
    // Down from card 1 puts the index on card 2, the card that ensureFocus is expected to want.
    // The recorded focus is then reset so that the next request can be seen.
    screen->handleKey(T::make(T::Down, Qt::Key_Down), PlZone::card(1));
    focused.reset();
    screen->ensureFocus(false);
    EXPECT_FALSE(focused);
    screen->ensureFocus(true);
    EXPECT_EQ(focused, PlZone::card(2));
    // The zones still come from the list of three, so an item for card 2 exists. Landing on card 0
    // thus comes from clamping the index to the list and not from a missing item.
    setList({entry("a", "Alpha")}, QStringLiteral("a"));
    screen->ensureFocus(true);
    EXPECT_EQ(focused, PlZone::card(0)) << "clamped to the list";
    screen->clearZones();
    // Just the back chip is registered again, with its old item, so the wanted card has nothing to
    // focus.
    screen->registerZone(int(PlZoneKind::back), 0, items[0].get());
    screen->ensureFocus(true);
    EXPECT_EQ(focused, PlZone::of(PlZoneKind::back)) << "no node for the card: the back chip";
}

TEST(PlaylistPieces, InitialChipsAndSheet)
{
    struct Case {
        QString text;
        QString initial;
    };
    // Upper-casing can lengthen the text: the sharp s becomes "SS" and both letters are kept. The
    // emoji takes two UTF-16 units, so cutting after one QChar would leave half a character. Blank
    // and empty texts give no initial.
    const Case cases[] = {
        {QStringLiteral("  beta"), QStringLiteral("B")},
        {QStringLiteral("\u00DF"), QStringLiteral("SS")},
        {QString::fromUcs4(U"\U0001F600tv"), QString::fromUcs4(U"\U0001F600")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaylistMonogram::initialOf(c.text), c.initial) << c.text.toStdString();

    const QColor accent(0xA8, 0x55, 0xF7);
    const auto chips = PlaylistCard::chipsFor(true, true, true, QStringLiteral("In use"), QStringLiteral("Default"), accent);
    // The order is fixed: type, default, in use. The type chip stays when the other two are off,
    // which is why one chip remains in the check further down.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].text, QStringLiteral("XTREAM"));
    EXPECT_EQ(chips[1].kind, PlaylistChipSpec::isDefault);
    EXPECT_EQ(chips[2].kind, PlaylistChipSpec::inUse);
    EXPECT_EQ(chips[2].color, PlaylistCard::peach(accent));
    EXPECT_EQ(PlaylistCard::chipsFor(false, false, false, {}, {}, accent).size(), 1);
    EXPECT_EQ(PlaylistCard::cardKeyFor(QStringLiteral("p1")), QStringLiteral("playlist-card-p1"));

    // The sheet: one row per action, Back closes with none.
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    PlaylistActionSheet reload(QStringLiteral("Alpha"), {PlaylistActionSheet::reload});
    ASSERT_EQ(reload.rows().size(), 1);
    EXPECT_EQ(reload.rows()[0].toMap().value("label").toString(), QStringLiteral("Reload content"));
    EXPECT_EQ(reload.rows()[0].toMap().value("key").toString(), QStringLiteral("playlist-sheet-reload"));
    Navigator nav;
    Navigator::setRoot(&nav);
    nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/home")), {}, RouteTransition{}));
    // The outer optional is empty until the sheet has closed; the inner one is empty if it closed
    // without a choice. Both are needed to tell "still open" from "cancelled".
    std::optional<std::optional<int>> result;
    // The output pointer is a parameter and not a capture, because a coroutine keeps its
    // parameters in its own frame, while a lambda's captures stay in the closure object.
    auto ask = [](std::optional<std::optional<int>>* out) -> QCoro::Task<void> {
        auto t = PlaylistActionSheet::show(QStringLiteral("Beta"), {PlaylistActionSheet::switchTo});
        *out = co_await t;
    };
    // The task starts at once and runs until it waits for the sheet, so the sheet can be found on
    // the current route right after this call. The returned task is dropped, and the coroutine
    // goes on when the sheet closes.
    ask(&result);
    auto* sheet = nav.current()->findChild<PlaylistActionSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows()[0].toMap().value("label").toString(), QStringLiteral("Switch to this playlist"));
    // The release of Escape is swallowed but does not close the sheet; the press does. The result
    // is therefore still missing here and present after the next key.
    EXPECT_TRUE(sheet->handleKey(T::make(T::Up, Qt::Key_Escape)));
    EXPECT_FALSE(result);
    sheet->handleKey(T::make(T::Down, Qt::Key_Escape));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    // The result still holds the empty choice from the first sheet, so the action checked below
    // can only come from this second one.
    ask(&result);
    nav.current()->findChild<PlaylistActionSheet*>()->choose(PlaylistActionSheet::switchTo);
    EXPECT_EQ(*result, std::optional<int>(PlaylistActionSheet::switchTo));
    // The navigator is local to this test, so the global root must be cleared before it is
    // destroyed.
    Navigator::setRoot(nullptr);
}

// Checks the look as a pure function of tone, state and accent, with no item on screen. The four
// flags stand for focused, selected, error and calm, in that order.
TEST(CinemaFocusCardLook, ByToneFocusSelectionAndError)
{
    const QColor accent(0xA8, 0x55, 0xF7);
    // The red expected for danger and error; in those looks it takes the place of the accent that
    // is passed in.
    const QColor red(0xFF, 0x3B, 0x3B);
    const CinemaLook focused = cinemaFocusLook(CinemaTone::card, true, false, false, false, accent);
    EXPECT_DOUBLE_EQ(focused.frameWidth, 2.3);
    EXPECT_TRUE(focused.hasGlow);
    // A margin is allowed because QColor keeps its channels as integers, so fractions such as 0.30
    // come back slightly rounded. The HSL values below are converted from those channels and need
    // it too.
    EXPECT_NEAR(focused.glow.alphaF(), 0.30, 0.01);
    EXPECT_EQ(focused.glowBlur, 24);
    EXPECT_EQ(focused.frame, cinemaMixToWhite(accent, 0.30));
    EXPECT_NEAR(focused.fill[0].hslSaturationF(), 0.34, 0.01);
    EXPECT_NEAR(focused.fill[1].lightnessF(), 0.085, 0.01);
    EXPECT_FALSE(cinemaFocusLook(CinemaTone::card, true, false, false, true, accent).hasGlow) << "calm: no glow";

    // A danger card at rest looks like a plain card; focused it turns red.
    EXPECT_EQ(cinemaFocusLook(CinemaTone::danger, false, false, false, false, accent),
              cinemaFocusLook(CinemaTone::card, false, false, false, false, accent));
    EXPECT_EQ(cinemaFocusLook(CinemaTone::danger, true, false, false, false, accent).frame, cinemaMixToWhite(red, 0.30));

    const CinemaLook selected = cinemaFocusLook(CinemaTone::card, false, true, false, false, accent);
    // Selection alone gives a thinner frame than focus, 1.5 against 2.3, and a partly transparent
    // one.
    EXPECT_DOUBLE_EQ(selected.frameWidth, 1.5);
    EXPECT_NEAR(selected.frame.alphaF(), 0.60, 0.01);
    const CinemaLook error = cinemaFocusLook(CinemaTone::raised, false, false, true, false, accent);
    // rgb() leaves the alpha out, so the colour and the 0.70 opacity are compared separately.
    EXPECT_EQ(error.frame.rgb(), red.rgb());
    EXPECT_NEAR(error.frame.alphaF(), 0.70, 0.01);
    // Focused and in error at once: the glow of focus stays, but its colour comes from the error
    // and not from the accent.
    EXPECT_EQ(cinemaFocusLook(CinemaTone::card, true, false, true, false, accent).glow.rgb(), red.rgb()) << "a red glow in error";
    EXPECT_EQ(cinemaToneText(CinemaTone::accent), QStringLiteral("CinemaTone.accent"));
}

} // namespace
