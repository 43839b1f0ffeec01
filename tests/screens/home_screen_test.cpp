// The home screen's controller over a real StorageService on temporary
// preferences, a real navigator standing in for the app's, a manual clock
// and application facts set by each test: the resume list, focus healing,
// taps through the section gate, keys, the Back guard and the exit dialog.
#include "screens/home_screen.h"

#include "models/playlist_entry.h"
#include "models/playlists_snapshot.h"
#include "services/catalog_database.h"
#include "services/catchup/catchup_availability.h"
#include "services/parental_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"
#include "utils/app_snackbar.h"
#include "utils/clock.h"
#include "utils/tv_remote_keys.h"
#include "widgets/guarded_dialog_route.h"
#include "widgets/home_v2/home_v2_focus_map.h"

#include <gtest/gtest.h>

using namespace home_nodes;
using olvotest::run;

namespace {

// The stream URL is built from the id, so titles sharing an id share a URL too. It points at the
// local machine.
Channel titleOf(const QString& id, const QString& name, const QString& type)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.streamUrl = QStringLiteral("http://127.0.0.1/") + id;
    c.groupTitle = QStringLiteral("Group");
    return c;
}

class HomeScreenTest : public ::testing::Test {
protected:
    HomeScreenTest() : prefs(dir.file(QStringLiteral("prefs.json"))), storage(&prefs)
    {
        // OK presses are debounced across the process: every test's clock
        // starts far from the last one's.
        static qint64 start = 1'700'000'000'000LL;
        // Each test starts 100,000,000 ms, almost 28 hours, after the one before, far beyond any
        // debounce window left over from it.
        start += 100'000'000;
        clock.setNow(start);
        Clock::install(&clock);
        // The home's own route is at the bottom of the navigator, so depth 1 means the home alone
        // and depth 2 means that something was opened over it.
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/home")), {}, PageTransitions::fadeSlideRoute()));
        // The home pulls its facts through this function. A test that edits facts after start()
        // calls rebuild() to make the home read them again.
        home.factsSource = [this]() { return facts; };
        home.navigator = &nav;
        home.store = &storage;
        home.guard = &ParentalGuard::instance();
        home.repo = &repo;
        home.typing = []() { return false; };
        // Records what was asked for, with "+search" added when the search field should get the
        // focus, and returns a real route so that the navigator's depth changes as well.
        home.sectionRoute = [this](const QString& section, bool focusSearch) {
            opened.append(section + (focusSearch ? QStringLiteral("+search") : QString()));
            return new Route(QUrl(QStringLiteral("qrc:/browser")), {}, PageTransitions::fadeSlideRoute());
        };
        home.quietRefresh = [this]() { ++quietRefreshes; };
        // A QCoro task starts running at once and this one awaits nothing, so the count is already
        // raised when the caller gets the task back.
        home.refreshAndLoad = [this]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return true;
        };
        // The starting point is a healthy account: every section has items and is synced. Tests
        // take away what their case needs gone.
        facts.liveCount = 24;
        facts.moviesCount = 12;
        facts.seriesCount = 6;
        facts.liveSynced = facts.moviesSynced = facts.seriesSynced = true;
        home.setViewWidth(1280);
        home.setViewHeight(820);
    }
    ~HomeScreenTest() override
    {
        // The clock is a member of this fixture, so the process-wide pointer to it is cleared
        // before the members are destroyed. The quit action is process-wide too and goes back to
        // the real one.
        Clock::install(nullptr);
        HomeExitDialog::quitApp() = []() { QCoreApplication::quit(); };
    }

    // The title watched last comes first in the resume list, so the order of calls sets the order
    // of cards. Without a position and a duration the title is just listed, with no progress.
    void watch(const Channel& c, std::optional<qint64> posMs = std::nullopt, std::optional<qint64> durMs = std::nullopt)
    {
        run(storage.addRecentlyWatched(c));
        if (posMs)
            run(storage.setVodPosition(c.id, *posMs, true));
        if (durMs)
            run(storage.setVodDuration(c.id, *durMs));
    }
    // The call itself moves the clock by 1 ms, which tests that count milliseconds have to
    // include: advance(99) and then key() is a press 100 ms later.
    bool key(int k, TvKeyEvent::Type type = TvKeyEvent::Down)
    {
        // OK presses closer than 139 ms are one press: keep them apart.
        clock.advance(1);
        return home.handleKey(TvKeyEvent::make(type, k));
    }
    void ok()
    {
        // 200 ms is past the 139 ms debounce, so each call counts as a press of its own.
        clock.advance(200);
        home.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    }
    // Reads storage rather than the home's list, to show that a dropped title was really removed
    // and not just hidden.
    QStringList cwIds() const
    {
        QStringList ids;
        for (const Channel& c : storage.getContinueWatching())
            ids.append(c.id);
        return ids;
    }

    // The order of these members matters: prefs takes its path from dir and storage points at
    // prefs. The home is declared after the clock, services and navigator it uses, so it is
    // destroyed before them.
    olvotest::TempDir dir;
    ManualClock clock;
    Prefs prefs;
    StorageService storage;
    PlaylistsRepository repo;
    Navigator nav;
    HomeScreen home;
    HomeFacts facts;
    QStringList opened;
    int quietRefreshes = 0;
    int refreshes = 0;
};

} // namespace

TEST_F(HomeScreenTest, ResumeDropsFinishedFilmsAndKeepsShortClips)
{
    const Channel film = titleOf(QStringLiteral("m1"), QStringLiteral("Long Film"), QStringLiteral("movie"));
    const Channel clip = titleOf(QStringLiteral("m2"), QStringLiteral("Short Clip"), QStringLiteral("movie"));
    const Channel fresh = titleOf(QStringLiteral("m3"), QStringLiteral("Unseen"), QStringLiteral("movie"));
    const Channel both = titleOf(QStringLiteral("x1"), QStringLiteral("Both Lists"), QStringLiteral("movie"));
    // The same id goes into both the continue-watching and the live list. The different name shows
    // which copy survives the merge: the hero's title is the movie's.
    Channel bothLive = both;
    bothLive.type = QStringLiteral("live");
    bothLive.name = QStringLiteral("Both Lists Live");
    // The film stands at 5,390,000 of 5,400,000 ms, 10 s before its end, and counts as finished.
    // The clip stands at its very end too, but is just 50 s long and is kept with a progress of 1.
    watch(film, 90 * 60'000 - 10'000, 90 * 60'000);
    watch(clip, 50'000, 50'000);
    watch(fresh);
    watch(both, 1000, 100'000);
    watch(bothLive);
    home.start();

    QStringList ids;
    for (const Channel& c : home.resume())
        ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("x1"), QStringLiteral("m3"), QStringLiteral("m2")}))
        << "the film 10 s before its end is gone; x1 once, at its continue-watching place";
    EXPECT_FALSE(cwIds().contains(QStringLiteral("m1"))) << "and removed from continue watching";
    EXPECT_DOUBLE_EQ(home.progress().value(QStringLiteral("m2"), -1), 1.0) << "a 50 s clip at its end stays at 1";
    EXPECT_FALSE(home.timeLeftMap().contains(QStringLiteral("m2")));
    EXPECT_FALSE(home.progress().contains(QStringLiteral("m3"))) << "no stored position: no progress";
    // Time left is in microseconds: 100,000 - 1,000 = 99,000 ms, which is 99,000,000.
    EXPECT_EQ(home.timeLeftMap().value(QStringLiteral("x1")), 99'000'000);
    EXPECT_TRUE(home.hasHero());
    EXPECT_EQ(home.heroTitle(), QStringLiteral("Both Lists"));
    EXPECT_EQ(home.heroKicker(), QStringLiteral("CONTINUE WATCHING"));
}

TEST_F(HomeScreenTest, ResumeKeepsTwelveAndMovesAFocusThatLostItsCard)
{
    for (int i = 0; i < 20; ++i)
        watch(titleOf(QStringLiteral("c%1").arg(i), QStringLiteral("Channel %1").arg(i), QStringLiteral("live")));
    home.start();
    // Twenty were watched and the newest come first, so the cards are c19 down to c8.
    EXPECT_EQ(home.resumeCount(), 12);

    // Card 4 focused, then only two entries remain.
    home.setFocused(rail(3));
    for (int i = 0; i < 18; ++i)
        run(storage.removeRecentlyWatchedLive(QStringLiteral("c%1").arg(i)));
    // c18 and c19 are left. The focus was on the fourth card and ends on the last one there is,
    // rail(1), without a rebuild() from the test: the home follows changes in storage by itself.
    ASSERT_EQ(home.resumeCount(), 2);
    EXPECT_EQ(home.focused(), rail(1));

    // Movies gets the focus just before the rail, to show that an emptied rail hands it to Live
    // and not back to the section visited last; lastCard() reads 0 accordingly.
    home.setFocused(movies);
    home.setFocused(rail(0));
    run(storage.removeRecentlyWatchedLive(QStringLiteral("c18")));
    run(storage.removeRecentlyWatchedLive(QStringLiteral("c19")));
    EXPECT_EQ(home.resumeCount(), 0);
    EXPECT_EQ(home.focused(), live);
    EXPECT_EQ(home.lastCard(), 0);
}

TEST_F(HomeScreenTest, SeeAllStaysFocusedWhenTheListChangesLength)
{
    for (int i = 0; i < 3; ++i)
        watch(titleOf(QStringLiteral("c%1").arg(i), QStringLiteral("Channel %1").arg(i), QStringLiteral("live")));
    home.start();
    // With three entries the cards are rail(0) to rail(2) and rail(3) is See all. A fourth entry
    // makes rail(3) a card, so a focus kept by number would slide from See all onto that card.
    home.setFocused(rail(3));
    watch(titleOf(QStringLiteral("c9"), QStringLiteral("Channel 9"), QStringLiteral("live")));
    EXPECT_EQ(home.resumeCount(), 4);
    EXPECT_EQ(home.focused(), rail(4));
}

TEST_F(HomeScreenTest, BuildHealsNodesThatDisappear)
{
    home.start();
    // Catch-up hidden: 11 becomes the guide.
    home.catchupVisible = []() { return true; };
    home.rebuild();
    // Focusing catch-up also makes it the last pill. Both the focus and that memory have to move
    // to the guide when it goes, or a later return to the row would aim at a missing node.
    home.setFocused(catchup);
    home.catchupVisible = []() { return false; };
    home.rebuild();
    EXPECT_EQ(home.focused(), guide);
    EXPECT_EQ(home.lastPill(), guide);

    // The chip disappears while focused: settings.
    PlaylistsSnapshot two;
    // Two playlists make the chip visible and one hides it. The home listens to the repository, so
    // apply() needs no rebuild() after it.
    PlaylistEntry a, b;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("A");
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("B");
    two.playlists = {a, b};
    two.defaultPlaylistId = QStringLiteral("a");
    repo.apply(two);
    ASSERT_TRUE(home.chipVisible());
    home.setFocused(chip);
    // The copy keeps "a" as the default, which is still in the list, so the number of playlists is
    // what changes.
    PlaylistsSnapshot one = two;
    one.playlists = {a};
    repo.apply(one);
    EXPECT_EQ(home.focused(), settings);

    // TV to classic with the hero or search focused: Live.
    watch(titleOf(QStringLiteral("m1"), QStringLiteral("Dune"), QStringLiteral("movie")), 1000, 100'000);
    for (int node : {hero, search}) {
        // Each pass returns to the TV size first, since the classic layout does not keep the focus
        // on these nodes. The ASSERT proves that the node really took the focus before the window
        // shrinks.
        home.setViewWidth(1280);
        home.setViewHeight(820);
        home.setFocused(node);
        ASSERT_EQ(home.focused(), node);
        // Width and height arrive one after the other, so the home passes through 800 × 820 on the
        // way. What counts is where the focus stands after both.
        home.setViewWidth(800);
        home.setViewHeight(290);
        EXPECT_EQ(home.layout(), HomeV2Layout::none);
        EXPECT_EQ(home.focused(), live) << node;
    }
}

TEST_F(HomeScreenTest, SectionGateOpensHintsOrRefreshesQuietly)
{
    home.start();
    // No focus was set, so this also shows that the home starts on Live.
    ok();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("live")}));
    nav.pop();

    // Empty section with an invalid provider link: the 4 s hint.
    facts.liveCount = 0;
    // The section is synced and empty, so there is nothing to open, and the invalid link calls for
    // a hint instead.
    facts.providerState = ProviderLinkState::invalid;
    home.rebuild();
    home.tap(live);
    EXPECT_EQ(opened.size(), 1);
    // The snackbar shows one message at a time, so the hint may be on display or still waiting in
    // the queue; either will do.
    EXPECT_TRUE(AppSnackbar::instance().message().contains(QStringLiteral("no channels yet")) ||
                AppSnackbar::instance().queued() > 0);

    // Cards unavailable (no items, record pending is not the case, account
    // expired): nothing opens, a quiet refresh runs.
    facts.moviesCount = facts.seriesCount = 0;
    facts.providerState = ProviderLinkState::ready;
    PlaylistSubscription expired;
    // All three counts are 0 and the provider link is ready, so the expired subscription is what
    // makes the cards unavailable.
    expired.expired = true;
    facts.playlistSub = expired;
    home.rebuild();
    ASSERT_TRUE(home.cardsUnavailable());
    home.tap(movies);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(quietRefreshes, 1);
}

TEST_F(HomeScreenTest, SearchOpensTheFirstSectionWorthSearching)
{
    home.start();
    facts.moviesCount = 0;
    // An empty movies section that is not synced may still fill, so search goes there. Once it is
    // synced and still empty, search moves on to series. Live is passed over both times, though it
    // has 24 channels.
    facts.moviesSynced = false;
    home.rebuild();
    home.tap(search);
    facts.moviesSynced = true;
    home.rebuild();
    home.tap(search);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("movies+search"), QStringLiteral("series+search")}));
}

TEST_F(HomeScreenTest, BackIsGuardedAfterAReturnAndDebounced)
{
    home.start();
    ok(); // opens Live TV
    ASSERT_EQ(nav.depth(), 2);
    nav.pop();
    // The home learns of the return through the event loop, so the guard is set a little after
    // pop(). The manual clock stands still during the wait, and the guard runs from the moment of
    // the return.
    ASSERT_TRUE(olvotest::waitUntil([&] { return home.backIgnoreUntilMs() > 0; }, 30000));

    // With key()'s own millisecond this press comes 101 ms after the return. It counts as handled,
    // so it does not go on to anything else. The next one comes at 802 ms, past the guard, and
    // opens the dialog.
    clock.advance(100);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(nav.depth(), 1) << "Back within 700 ms of the return does nothing";
    clock.advance(700);
    key(Qt::Key_Escape);
    ASSERT_EQ(nav.depth(), 2) << "the exit dialog";
    EXPECT_TRUE(nav.current()->isDialog());

    // The dialog closes at once; a second Back 100 ms after the first opens
    // no second dialog.
    nav.popRoute(nav.current());
    // key() adds the hundredth millisecond.
    clock.advance(99);
    key(Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_TRUE(key(Qt::Key_Escape, TvKeyEvent::Up)) << "a Back release is swallowed";
    EXPECT_FALSE(key(Qt::Key_A, TvKeyEvent::Up));
}

TEST_F(HomeScreenTest, ArrowsFollowTheLayoutAndMirrorUnderArabic)
{
    home.start();
    // The section cards stand in the order live, movies, series, library. Right from series goes
    // to library in a left-to-right language and to movies once the layout is mirrored.
    home.setFocused(series);
    key(Qt::Key_Right);
    EXPECT_EQ(home.focused(), library);
    facts.languageCode = QStringLiteral("ar");
    home.rebuild();
    home.setFocused(series);
    key(Qt::Key_Right);
    EXPECT_EQ(home.focused(), movies) << "physical Right moves toward the start";
    key(Qt::Key_Up);
    EXPECT_EQ(home.focused(), guide);
}

// A failure that said what it was (a provider that never answered) is told
// as that, not as its text would be.
TEST_F(HomeScreenTest, TheBannerTellsALoadFailureByWhatItSaidOfItself)
{
    facts.liveCount = facts.moviesCount = facts.seriesCount = 0;
    facts.errorText = QStringLiteral("Request failed (Connection refused)");
    home.start();
    EXPECT_EQ(home.errorMessage(), "Your provider sent a reply the app could not read. Try again shortly.");
    // The text stays the same and just the kind is set, so the kind alone accounts for the new
    // message. Without it, "Connection refused" in the text is not enough to be told as a network
    // failure.
    facts.errorKind = UserMsg::network;
    home.rebuild();
    EXPECT_EQ(home.errorMessage(), "Can't reach your provider right now — check your connection or try again shortly.");
}

TEST_F(HomeScreenTest, OkOnASectionWithALoadErrorAndNothingLoadedRefreshes)
{
    facts.liveCount = facts.moviesCount = facts.seriesCount = 0;
    facts.errorText = QStringLiteral("Network error");
    home.start();
    // Live has the focus from the start. With an error and no items at all, OK runs the full
    // refresh instead of opening an empty section.
    ok();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(home.bannerError());
    EXPECT_FALSE(home.bannerEmpty());
}

TEST(HomeExitDialogTest, KeysAndTheOpeningGuard)
{
    ManualClock clock;
    Clock::install(&clock);
    int quits = 0;
    // The action captures a local by reference, so it has to be replaced before the test returns.
    // The checks here are all EXPECT, so the last lines put back the clock and the action even
    // after a failure.
    HomeExitDialog::quitApp() = [&]() { ++quits; };
    Navigator nav;
    nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/home")), {}, PageTransitions::fadeSlideRoute()));
    // The route is pushed first because the dialog takes the navigator's current route as its own.
    const auto open = [&]() {
        nav.pushRoute(new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/dialog")), {}));
        auto* d = new HomeExitDialog(&nav);
        d->setRoute(nav.current());
        return d;
    };
    const auto press = [&](HomeExitDialog* d, int k, TvKeyEvent::Type t = TvKeyEvent::Down) {
        return d->handleKey(TvKeyEvent::make(t, k));
    };

    HomeExitDialog* d = open();
    EXPECT_EQ(d->selected(), 1) << "Exit is selected when it opens";
    EXPECT_TRUE(press(d, Qt::Key_Escape, TvKeyEvent::Up));
    EXPECT_EQ(nav.depth(), 2) << "the release of the Back that opened it keeps it open";
    // The pop at 399 ms is refused and the one at 401 ms goes through. maybePop() returns true
    // both times, so its result says that the request was dealt with, not that a route closed; the
    // depth tells the two apart.
    clock.advance(399);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 2) << "a pop within 400 ms is refused";
    clock.advance(2);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 1);

    d = open();
    // The clock does not move between opening and these presses. The 400 ms guard refuses an
    // outside pop but not the dialog's own keys, so a quick choice works.
    press(d, Qt::Key_Left);
    press(d, Qt::Key_Return);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(quits, 0) << "Left then OK only closes";

    d = open();
    press(d, Qt::Key_Return);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(quits, 1) << "OK at once exits";

    d = open();
    // A pressed Back closes the dialog at once, unlike the release tested first, and the quit
    // count stays where it was.
    press(d, Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(quits, 1);
    Clock::install(nullptr);
    HomeExitDialog::quitApp() = []() { QCoreApplication::quit(); };
}

TEST_F(HomeScreenTest, TvGuideButtonOpensTheGuideByOkAndTapAndGuardsTheReturn)
{
    int guides = 0;
    // The guide has a route of its own. It does not pass through sectionRoute, which is why opened
    // is still empty at the end.
    home.guideRoute = [&]() {
        ++guides;
        return new Route(QUrl(QStringLiteral("qrc:/guide")), {}, PageTransitions::fadeSlideRoute());
    };
    home.start();
    home.setFocused(guide);
    ok();
    ASSERT_EQ(guides, 1);
    ASSERT_EQ(nav.depth(), 2);
    nav.pop();
    ASSERT_TRUE(olvotest::waitUntil([&] { return home.backIgnoreUntilMs() > 0; }, 2000));
    EXPECT_EQ(home.focused(), guide) << "the focus stays on the button";
    clock.advance(100);
    key(Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1) << "Back within 700 ms of the return does nothing";
    // The return's guard is still running, 101 ms in. It holds back the Back key but not a tap,
    // which opens the guide again.
    home.tap(guide);
    EXPECT_EQ(guides, 2);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HomeScreenTest, CatchupEntryFollowsTheProvidersArchive)
{
    olvotest::TempDir dbDir;
    CatalogDatabase db{dbDir.path()};
    CatchupAvailability avail{CatchupAvailability::Deps{&db, &prefs}};
    // Installed before start(), so that the home finds it. It is local to this test while the home
    // belongs to the fixture and lives longer, so the instance is cleared on the last line.
    CatchupAvailability::installInstance(&avail);
    AuthStatus record;
    record.xtreamUrl = QStringLiteral("http://panel.example");
    record.xtreamUsername = QStringLiteral("sample");
    record.xtreamPassword = QStringLiteral("sample");
    facts.deviceRecord = record;
    QStringList pushed;
    home.catchupRoute = [&pushed]() {
        pushed.append(QStringLiteral("catchup"));
        return new Route(QUrl(QStringLiteral("qrc:/catchup")), {}, PageTransitions::fadeSlideRoute());
    };
    home.start();
    // days is the length of the channel's archive; 0 means that it has none.
    const auto channel = [](const char* id, int days) {
        Channel c = titleOf(QString::fromLatin1(id), QStringLiteral("Live ") + QLatin1String(id), QStringLiteral("live"));
        c.catchupDays = days;
        return c;
    };

    // A panel without archives: no entry, and its node does nothing.
    run(avail.onLiveAdopted({channel("1", 0), channel("2", 0)}, record));
    // One channel with an archive is enough for the entry, and none hides it. Its node is tested
    // as well, because a tap must not get past a hidden entry.
    EXPECT_FALSE(home.showCatchup());
    home.tap(catchup);
    EXPECT_TRUE(pushed.isEmpty());

    // Archive channels adopted: the entry shows at once and opens the screen.
    run(avail.onLiveAdopted({channel("1", 3), channel("2", 0)}, record));
    EXPECT_TRUE(home.showCatchup());
    home.setFocused(catchup);
    // Sent straight to the home without moving the clock: it is the first OK of this test, so
    // there is no earlier press to be debounced against.
    EXPECT_TRUE(home.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return)));
    EXPECT_EQ(pushed, QStringList{QStringLiteral("catchup")});

    // Another account's record does not see this provider's archive.
    facts.deviceRecord->xtreamUsername = QStringLiteral("other");
    // The panel's address is the same and just the user name differs, so the archive is tied to
    // the account and not to the panel alone. Facts are pulled, hence the rebuild().
    home.rebuild();
    EXPECT_FALSE(home.showCatchup());
    CatchupAvailability::installInstance(nullptr);
}
