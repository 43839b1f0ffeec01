// The browser's movie options over a real prepared movie store: a held OK
// opens the real options menu dressed by the title's favourite state, its
// entries toggle the favourite, open the real details dialog or play, the
// menu opens once at a time, and the poster cells' hearts follow the
// favourites.
#include "navigation/navigator.h"
#include "screens/browser_parts.h"
#include "screens/browser_screen.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_store.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using olvotest::run;

namespace {

void writeMovies(const QString& dir, int n)
{
    QVector<PreparedRecord> records;
    PreparedCategory films{QStringLiteral("Films"), {}};
    QVector<quint32> positions;
    for (int i = 0; i < n; ++i) {
        PreparedRecord r;
        r.id = QString::number(i);
        r.name = QStringLiteral("Film %1 (2001)").arg(i);
        r.streamUrl = QStringLiteral("http://h/movie/u/p/%1.mkv").arg(i);
        r.category = films.name;
        r.type = QStringLiteral("movie");
        // Both lists take the record's own index, so with six films each runs 0 to 5 and the grid
        // shows the films in the order written.
        films.ordinals.append(quint32(i));
        positions.append(quint32(i));
        records.append(r);
    }
    PreparedStoreWriter::writeAll({films}, dir, {}, positions, 0, records, QStringLiteral("movies"), 0);
}

TvKeyEvent okKey(TvKeyEvent::Type kind) { return TvKeyEvent::make(kind, Qt::Key_Return); }

class BrowserMovieOptions : public ::testing::Test {
protected:
    // The order counts here: the clock is installed and the process-wide state cleared before
    // anything reads them, the store is written before the loader looks for it, and the screen
    // gets its sources before it starts.
    void SetUp() override
    {
        loader.setPreparedInfo([this](QString section) { return browser_parts::preparedInfo(prepDir.path(), section); });
        // Each fixture has a new ManualClock that would start at the same time again. The static
        // offset grows by 100,000,000 ms per test, so the OKs of one test lie far from those of
        // the one before and are not dropped as repeats.
        static qint64 later = 0; // the OK de-dup is process-wide
        later += 100'000'000;
        clock.setNow(clock.nowMs() + later);
        Clock::install(&clock);
        KeyboardState::instance().clear();
        guard.init();
        BrowserIndexCache::reset();
        ContentOrderPref::resetForTests();
        // Has to come before refreshStatuses(): preparedInfo() reads the store's metadata and
        // answers none while the store is missing.
        writeMovies(prepDir.path(), 6);
        run(loader.refreshStatuses());

        // A home route lies under the browser, so the resting depth is 2 and an open dialog makes
        // it 3. The tests use the depth to see that dialogs have gone.
        nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
        route = nav.pushRoute(BrowserScreen::route(ContentSection::movies));
        s = std::make_unique<BrowserScreenState>();
        s->setSources(sources());
        s->setSection(ContentSection::movies);
        s->start();
        s->setRoute(route);
        // Stays attached for the whole test, so a model change that breaks Qt's item model rules
        // aborts the run at once.
        tester = std::make_unique<QAbstractItemModelTester>(s->itemModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The key below needs loaded films to land on. A failed ASSERT here makes gtest skip the
        // test body, while TearDown still runs.
        ASSERT_TRUE(olvotest::waitUntil([&] { return s->dataReady() && !s->dbBusy() && !s->dbFetching(); }, 30000));
        s->key(Qt::Key_Right); // into the grid, on "Film 0"
    }
    // The state goes first, while the navigator, loader and clock it works with still exist. The
    // global clock is then cleared because `clock` is a member and dies with the fixture.
    void TearDown() override
    {
        s.reset();
        Clock::install(nullptr);
        ContentOrderPref::resetForTests();
    }

    // Wires the screen to the real loader, store and guard, but replaces playing, favourites, the
    // details lookup and notices with lambdas that record their calls in the fixture's lists. The
    // in-memory catalogue is null, since the films come from the prepared store.
    BrowserSources sources()
    {
        BrowserSources src;
        src.catalog = [] { return PlaylistDataPtr(); };
        src.loader = &loader;
        src.prepared = &prepared;
        src.database = &db;
        src.guard = &guard;
        src.frames = &frames;
        src.tier = DeviceTier::mid;
        // Callbacks are kept and not run, so nothing that relies on a delay happens by itself in
        // these tests.
        src.delay = [this](int, std::function<void()> fn) { delayed.push_back(std::move(fn)); };
        src.requestLoad = [](CatalogSection, bool) {};
        src.play = [this](const Channel& c) { played.append(c); };
        src.isFavorite = [this](const Channel& c) { return favorites.contains(c.streamUrl); };
        src.toggleFavoriteStored = [this](Channel c) -> QCoro::Task<void> {
            toggled.append(c);
            // QSet::remove() returns true when the URL was present, so a favourite is dropped here
            // and a missing one is added by the next line.
            if (!favorites.remove(c.streamUrl))
                favorites.insert(c.streamUrl);
            co_return;
        };
        src.creds = [] { return std::optional<XtreamCredentials>(XtreamCredentials{"http://h", "u", "p"}); };
        // Records what was asked and finds nothing, so the details dialog has to open without any
        // details.
        src.detailsLookup = [this](Channel c, std::optional<XtreamCredentials> cr) -> QCoro::Task<std::optional<VodDetails>> {
            looked.append(c.name);
            lookedCreds = cr;
            co_return std::nullopt;
        };
        src.notice = [this](QString text, QString icon, int ms) { notices.append({text, icon, ms}); };
        return src;
    }

    // Holds OK on the focused movie: down, two repeats (the second is
    // ignored by the gesture).
    void holdOk()
    {
        // Puts a second between this press and the previous OK, which the process-wide de-dup
        // could otherwise take for the same one. No Up is sent: the menu opens while the key is
        // still down.
        clock.advance(1000);
        s->_onKey(okKey(TvKeyEvent::Down));
        s->_onKey(okKey(TvKeyEvent::Repeat));
        s->_onKey(okKey(TvKeyEvent::Repeat));
    }
    // Looks for the dialog under the current route alone, and gives null when the top route holds
    // no `T`.
    template <class T>
    T* top()
    {
        return nav.current() ? nav.current()->findChild<T*>() : nullptr;
    }

    olvotest::TempDir dir;
    olvotest::TempDir prepDir;
    CatalogSectionLoader loader;
    // Members are built in the order declared, so the two folders must stay above the services
    // that take their paths, and `prefs` above the guard's chain.
    PreparedCatalogService prepared{prepDir.path()};
    CatalogDatabase db{dir.path()};
    ManualClock clock;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    ManualFrameScheduler frames;
    Navigator nav;
    Route* route = nullptr;
    std::unique_ptr<BrowserScreenState> s;
    std::unique_ptr<QAbstractItemModelTester> tester;

    std::vector<std::function<void()>> delayed;
    QSet<QString> favorites;
    QList<Channel> played, toggled;
    QStringList looked;
    std::optional<XtreamCredentials> lookedCreds;
    struct Notice {
        QString text, icon;
        int ms;
    };
    QList<Notice> notices;
};

TEST_F(BrowserMovieOptions, TheMenuFollowsTheFavouriteStateAndItsEntryTogglesIt)
{
    const QColor brand = ThemeTokens::instance().brandAccent();
    struct Case {
        const char* name;
        bool favourite;
        QString label, tone, notice, noticeIcon;
        QColor removeColor;
    };
    const Case cases[] = {
        {"not a favourite", false, "Add to favorites", "brand", "Added to favorites", "\u2665", brand},
        {"a favourite", true, "Remove from favorites", "danger", "Removed from favorites", "\u2661", QColor(0xFF, 0x3B, 0x3B)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own start: the first one leaves film 0 a favourite, which would
        // otherwise carry over into the next.
        favorites.clear();
        if (c.favourite)
            favorites.insert("http://h/movie/u/p/0.mkv");
        toggled.clear();
        notices.clear();
        holdOk();
        auto* menu = top<LibraryOptionsDialog>();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(s->optionsOpen());
        EXPECT_EQ(menu->removeLabel(), c.label);
        EXPECT_EQ(menu->headerTone(), c.tone);
        EXPECT_EQ(menu->removeColor(), c.removeColor);
        EXPECT_TRUE(menu->showDetails());
        EXPECT_EQ(menu->title(), "Film 0 (2001)");

        menu->choose(int(LibraryOption::remove));
        // The menu closes through the event loop, so the toggle and its notice are checked after
        // it reports closed.
        ASSERT_TRUE(olvotest::waitUntil([&] { return !s->optionsOpen(); }));
        ASSERT_EQ(toggled.size(), 1);
        EXPECT_EQ(toggled[0].type, "movie") << "the movie copy is toggled";
        EXPECT_EQ(toggled[0].groupTitle, "Films");
        EXPECT_EQ(favorites.contains("http://h/movie/u/p/0.mkv"), !c.favourite);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].text, c.notice);
        EXPECT_EQ(notices[0].icon, c.noticeIcon);
        EXPECT_EQ(notices[0].ms, 2000);
        EXPECT_TRUE(played.isEmpty());
        EXPECT_EQ(nav.depth(), 2);
    }
}

// `played` is the running count: 1 after Play in the menu, 2 after Play in the details, still 2
// after Back, Cancel and the late release, then 3 after a short OK.
TEST_F(BrowserMovieOptions, DetailsPlayPlaysTheItemWhileCancelBackAndDismissPlayNothing)
{
    // Play from the menu plays the item itself.
    holdOk();
    top<LibraryOptionsDialog>()->choose(int(LibraryOption::play));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0].name, "Film 0 (2001)");

    // Details, then Play in the dialog.
    holdOk();
    s->holdItem(2); // a second menu while one is open: nothing
    // Home, browser and one menu; a second menu would make it 4.
    EXPECT_EQ(nav.depth(), 3);
    top<LibraryOptionsDialog>()->choose(int(LibraryOption::details));
    auto* details = top<MovieDetailsDialog>();
    ASSERT_TRUE(details);
    EXPECT_EQ(looked, QStringList({"Film 0 (2001)"}));
    ASSERT_TRUE(lookedCreds);
    EXPECT_EQ(lookedCreds->username, "u");
    EXPECT_TRUE(s->optionsOpen()) << "open until the details dialog closes";
    details->choose(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->optionsOpen(); }));
    ASSERT_EQ(played.size(), 2);
    EXPECT_EQ(nav.depth(), 2);

    // Details, then Back; the menu dismissed; both play nothing.
    holdOk();
    top<LibraryOptionsDialog>()->choose(int(LibraryOption::details));
    top<MovieDetailsDialog>()->handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Escape));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->optionsOpen(); }));
    holdOk();
    top<LibraryOptionsDialog>()->choose(LibraryOptionsDialog::kCancel);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->optionsOpen(); }));
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(nav.depth(), 2);

    // The menu's release reaches nothing: a later short OK plays on release.
    clock.advance(1000);
    // This is the release of the last hold, whose Down came before the menu opened. It must not be
    // read as the end of a short press.
    s->_onKey(okKey(TvKeyEvent::Up));
    EXPECT_EQ(played.size(), 2);
    clock.advance(1000);
    s->_onKey(okKey(TvKeyEvent::Down));
    // A press of 200 ms counts as short, so its release plays the film.
    clock.advance(200);
    s->_onKey(okKey(TvKeyEvent::Up));
    EXPECT_EQ(played.size(), 3);
}

// The view's key path: a short OK plays at its release, with nothing
// waited for (the key router folds X11's plain repeat pairs before the view
// sees them); the key after it counts.
TEST_F(BrowserMovieOptions, TheViewsKeyPathPlaysAShortOkAtItsRelease)
{
    // Drops whatever SetUp scheduled, so the emptiness check below speaks for these two key events
    // alone.
    delayed.clear();
    clock.advance(1000);
    // The first argument is 0 for a press and 1 for a release.
    s->onKey(0, Qt::Key_Return);
    EXPECT_TRUE(played.isEmpty());
    s->onKey(1, Qt::Key_Return);
    EXPECT_EQ(played.size(), 1);
    EXPECT_TRUE(delayed.empty());
    s->onKey(0, Qt::Key_Down);
    EXPECT_EQ(s->chFocus(), 1);
}

TEST_F(BrowserMovieOptions, PosterHeartsFollowTheFavourites)
{
    BrowserItemsModel* model = s->itemModel();
    const QModelIndex first = model->index(0), second = model->index(1);
    // A cell that is still a placeholder could report no favourite whatever the set holds, so the
    // film must be loaded for the next check to mean anything.
    ASSERT_FALSE(model->data(first, BrowserItemsModel::PlaceholderRole).toBool());
    EXPECT_FALSE(model->data(first, BrowserItemsModel::FavoriteRole).toBool());

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    favorites.insert("http://h/movie/u/p/1.mkv");
    // The set belongs to the test, so the state has to be told that it changed before the cells
    // can follow.
    s->favoritesChanged();
    ASSERT_EQ(changed.size(), 1);
    // Argument 2 of dataChanged is the list of roles. Naming just the heart's role spares the view
    // from refreshing names and posters.
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({BrowserItemsModel::FavoriteRole}));
    EXPECT_FALSE(model->data(first, BrowserItemsModel::FavoriteRole).toBool());
    EXPECT_TRUE(model->data(second, BrowserItemsModel::FavoriteRole).toBool());

    // A long press on a cell opens the same menu on that cell.
    s->holdItem(1);
    EXPECT_EQ(s->chFocus(), 1);
    auto* menu = top<LibraryOptionsDialog>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->removeLabel(), "Remove from favorites");
    menu->choose(LibraryOptionsDialog::kCancel);
}

// The item's own group wins, then the category passed in, then the selected one. A group of spaces
// counts as none, so "  " gives "Hits" or "Films", while "Drama" stays.
TEST_F(BrowserMovieOptions, TheMovieFormTakesTheCategoryWhenTheItemHasNone)
{
    Channel c;
    c.id = "7";
    c.name = "Film";
    c.streamUrl = "http://h/movie/u/p/7.mkv";
    c.type = "series";
    // Values other than the defaults, so a conversion that rebuilt the channel and lost fields
    // would show.
    c.tvgProgram = QStringLiteral("hint");
    c.catchupDays = 3;
    c.groupTitle = "  ";
    EXPECT_EQ(s->_asMovie(c, QStringLiteral("Hits")).groupTitle, "Hits");
    EXPECT_EQ(s->_asMovie(c, std::nullopt).groupTitle, "Films") << "the selected category";
    const Channel m = s->_asMovie(c, std::nullopt);
    EXPECT_EQ(m.type, "movie");
    EXPECT_EQ(m.tvgProgram, QStringLiteral("hint"));
    EXPECT_EQ(m.catchupDays, 3);
    c.groupTitle = "Drama";
    EXPECT_EQ(s->_asMovie(c, QStringLiteral("Hits")).groupTitle, "Drama");
}

} // namespace
