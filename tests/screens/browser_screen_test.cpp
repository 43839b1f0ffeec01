// The browser screen's state over real parts: the section loader against
// the fixture provider panel, prepared stores written by the real writer
// and a real catalog.db. Frames and delays are stepped by hand.
#include "services/content_order_pref.h"
#include "screens/browser_fixture.h"
#include "support/log_capture.h"

#include <QThread>
#include <QThreadPool>

using olvotest::run;

namespace {

// A prepare step held until the test opens its gate.
class Gate : public QObject {
    Q_OBJECT
public:
    // Remembers a release that comes before anyone waits. A signal reaches only those already
    // connected, so without the flag a later prepare would wait for good.
    bool open = false;
    void release()
    {
        // The flag goes up before the signal, so a coroutine resumed from within the emit already
        // finds the gate open.
        open = true;
        emit opened();
    }
signals:
    // This signal is why the class carries Q_OBJECT, and a class declared in a .cpp needs the
    // generated .moc included at the end of the file.
    void opened();
};

// The coroutine keeps the raw pointer across its suspension, so the gate must outlive the task.
// The tests below declare the gate first and run the load to its end before the gate leaves scope.
QCoro::Task<PreparedSectionInfo> heldPrepare(Gate* gate, int count)
{
    // An open gate skips the wait altogether. A closed one suspends here and gives control back to
    // the caller, which can then look at the screen while the load is still running.
    if (!gate->open)
        co_await qCoro(gate, &Gate::opened);
    PreparedSectionInfo info;
    info.count = count;
    info.lastSyncMs = 1;
    co_return info;
}

} // namespace

class BrowserScreenTest : public BrowserFixture {
protected:
    // A live catalogue of two categories, "Kids" and "Night", one channel each.
    static PlaylistDataPtr kidsAndNight()
    {
        // Built anew on each call, so a test that changes its catalogue cannot disturb another
        // one. The channels come out as "Kids 1" and "Night 1": the group fills %1 and the last 1
        // is plain text.
        auto data = std::make_shared<PlaylistData>();
        for (const char* group : {"Kids", "Night"}) {
            Channel c;
            c.name = QStringLiteral("%1 1").arg(group);
            c.streamUrl = QStringLiteral("http://h/") + group;
            c.groupTitle = group;
            c.type = "live";
            data->liveTv.append(c);
        }
        return data;
    }
    // Every read job of the stores has ended and what it resumed has run:
    // the pool stands idle across a pass of the event loop.
    static bool readsDrained()
    {
        // The global pool is shared by the whole process, so any job on it, not only a store read,
        // keeps this wait going.
        QThreadPool* pool = QThreadPool::globalInstance();
        return olvotest::waitUntil([pool] {
            if (pool->activeThreadCount() > 0)
                return false;
            // A finished job hands its result over through the event loop, and what resumes there
            // may start the next job. That is why the count is taken again after the pass: idle
            // before it alone would prove little.
            QCoreApplication::processEvents();
            return pool->activeThreadCount() == 0;
        });
    }
};

TEST_F(BrowserScreenTest, EmptyLiveCatalogueAsksOnceAndWaitsThroughCheckingToTheList)
{
    playlists.attach(xtreamRecord(server.baseUrl()));
    auto s = open(ContentSection::live);
    EXPECT_EQ(s->view(), BrowserView::emptyLibrary);
    EXPECT_TRUE(requests.isEmpty());

    // The ask is made from the frame callback and not from opening, which is why the list was
    // still empty one step earlier. The second value of the pair tells a forced refresh from a
    // plain ask; it is true only after a retry.
    frames.frame(0);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], std::make_pair(CatalogSection::live, false));
    EXPECT_EQ(s->view(), BrowserView::checking);
    EXPECT_EQ(guideRestores, QStringList({"http://127.0.0.1:1/guide.xml"}));
    // A loader change plus another frame gives the screen every chance to ask again while it is
    // still checking.
    emit loader.changed();
    frames.frame(0);
    EXPECT_EQ(requests.size(), 1); // asked once per screen

    // The loader takes the request: preparing, then the list.
    auto load = loader.ensureSectionLoaded(CatalogSection::live);
    EXPECT_EQ(s->view(), BrowserView::preparing);
    // A QCoro task starts running when it is called, so the section was already preparing before
    // this line. Here the event loop runs until the load is done.
    run(std::move(load));
    EXPECT_EQ(s->view(), BrowserView::layout);
    EXPECT_FALSE(s->cats().isEmpty());
    EXPECT_GT(s->chCount(), 0);
    EXPECT_EQ(s->itemModel()->rowCount(), s->chCount());
    EXPECT_EQ(s->headerTitle(), s->cats().first());
}

TEST_F(BrowserScreenTest, ShowcasePanelCategoriesUnderTheArabicSwitchAndTheAdultLock)
{
    // The panel must be told before the load below, since the categories are fetched by that load.
    panel.config().browserShowcase = true;
    // The guard judges by these two functions, one for channel names and one for category names.
    // Together with the PIN they are what blocks "Adult XXX" here; no group is locked by hand in
    // this test.
    guard.setAdultMatcher(AdultMatcherFns{&AdultMatcher::isAdultName, &AdultMatcher::isAdultCategory});
    ASSERT_TRUE(parental.setPin("1234"));
    playlists.attach(xtreamRecord(server.baseUrl()));
    run(loader.ensureSectionLoaded(CatalogSection::live));
    // Written as UTF-8 bytes so that the source stays plain ASCII. A hex escape swallows every hex
    // digit after it, so each byte here has to be followed by a backslash, a space or the closing
    // quote.
    const QString arabic = QString::fromUtf8("\xD9\x82\xD9\x86\xD9\x88\xD8\xA7\xD8\xAA \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9");

    auto s = open(ContentSection::live);
    ASSERT_EQ(s->view(), BrowserView::layout);
    EXPECT_EQ(s->cats().last(), "Uncategorized"); // the blank-named category
    EXPECT_TRUE(s->cats().contains(arabic));
    ASSERT_TRUE(s->cats().contains("Adult XXX"));
    EXPECT_TRUE(s->_isCatBlocked("Adult XXX"));
    EXPECT_EQ(s->categoryModel()->index(int(s->cats().size()) - 1).data(BrowserCategoryModel::LabelRole).toString(),
              "Uncategorized");
    // The first screen is gone before the preference changes, so what follows speaks for a screen
    // opened under the new setting and not for a live update.
    s.reset();
    testers.clear();

    ContentOrderPref::setHideArabic(true, &prefs);
    s = open(ContentSection::live);
    EXPECT_FALSE(s->cats().contains(arabic));
    EXPECT_EQ(s->cats().last(), "Uncategorized");
    // Looked up by name, because hiding a category can shift the positions of the others. Tapping
    // a blocked category still selects it, but its channel count stays at zero.
    s->tapCategory(int(s->cats().indexOf("Adult XXX")));
    EXPECT_TRUE(s->catBlocked());
    EXPECT_EQ(s->chCount(), 0);
}

TEST_F(BrowserScreenTest, RadiosWithoutRadiosShowTheEmptyLayout)
{
    auto data = std::make_shared<PlaylistData>();
    Channel c;
    c.name = "One";
    c.streamUrl = "http://h/1.ts";
    c.type = "live";
    data->liveTv = {c};
    // The catalogue has a live channel but no radios. The library as a whole is therefore not
    // empty, and the radios section has to show its layout with empty lists and not the
    // empty-library view.
    fixedCatalog = data;
    auto s = open(ContentSection::radios);
    // The frame matters for the last check: it is the moment an empty live section would send its
    // request, so an empty request list afterwards shows that radios do not ask.
    frames.frame(0);
    EXPECT_EQ(s->view(), BrowserView::layout);
    EXPECT_TRUE(s->cats().isEmpty());
    EXPECT_EQ(s->chCount(), 0);
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(BrowserScreenTest, BigLiveListsWaitOneFrame)
{
    // The two sizes sit on either side of the limit: 2499 channels are laid out at once, 2500 wait
    // for a frame behind the loading view.
    for (int n : {2499, 2500}) {
        // The index cache outlives a screen, so it is emptied for each round. Otherwise the result
        // could depend on what an earlier round or test had left there.
        BrowserIndexCache::reset();
        auto data = std::make_shared<PlaylistData>();
        for (int i = 0; i < n; ++i) {
            Channel c;
            c.name = QStringLiteral("Ch %1").arg(i);
            c.streamUrl = QStringLiteral("http://h/%1.ts").arg(i);
            // Channel 0 goes to "B", so "B" is the category that opens first, and the counts below
            // are those of the even numbers.
            c.groupTitle = i % 2 ? "A" : "B";
            c.type = "live";
            data->liveTv.append(c);
        }
        fixedCatalog = data;
        auto s = open(ContentSection::live);
        if (n == 2499) {
            EXPECT_EQ(s->view(), BrowserView::layout);
            // Of the numbers 0 to 2498, 1250 are even: 2499 / 2 gives 1249 in whole numbers, plus
            // one for the odd total.
            EXPECT_EQ(s->chCount(), n / 2 + 1);
        } else {
            EXPECT_EQ(s->view(), BrowserView::loading);
            frames.frame(0);
            EXPECT_EQ(s->view(), BrowserView::layout);
            // With 2500 channels the halves are equal, so "B" again holds 1250.
            EXPECT_EQ(s->chCount(), n / 2);
        }
    }
}

TEST_F(BrowserScreenTest, MoviesWhileSeriesLoadsIsBusyThenAsksForMovies)
{
    Gate gate;
    playlists.attach(xtreamRecord(server.baseUrl()));
    // Replacing the prepare step lets the series load hang for as long as the test wants. Its
    // arguments are ignored, and the load ends only after the gate opens.
    loader.setPreparer([&gate](XtreamCredentials, bool, std::function<void(QString, double)>,
                               std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)>, QString,
                               QString) { return heldPrepare(&gate, 5); });
    // The task runs up to its first wait within this call, so the series section counts as running
    // before the screen opens.
    auto series = loader.ensureSectionLoaded(CatalogSection::series);
    ASSERT_EQ(loader.runningSection(), CatalogSection::series);

    auto s = open(ContentSection::movies);
    EXPECT_EQ(s->view(), BrowserView::busy);
    EXPECT_EQ(s->runningTitleKey(), "series");
    EXPECT_EQ(s->sectionTitleKey(), "movies");
    EXPECT_TRUE(requests.isEmpty()); // nothing asked while another section loads

    // The gate has to open before the task is run to its end; the other way round run() would wait
    // for a load that cannot finish.
    gate.release();
    run(std::move(series));
    // No frame is stepped in this test: the end of the series load is enough to make the screen
    // ask for its own section, and it does so as a plain ask without force.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], std::make_pair(CatalogSection::movies, false));
}

TEST_F(BrowserScreenTest, RetryForcesARefreshAlsoAfterADropDuringAnotherLoad)
{
    // A failing live load.
    playlists.attach(xtreamRecord(server.baseUrl(), "wrong"));
    // From here on a request is passed to the loader as well as recorded, so the live load really
    // runs against the panel and fails there.
    forwardLoads = true;
    auto s = open(ContentSection::live);
    frames.frame(0);
    // The load talks to the fixture server in real time, so it is waited for and not stepped. The
    // frame after it lets the screen take in the failure.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !loader.runningSection(); }, 30000));
    frames.frame(0);
    EXPECT_EQ(s->view(), BrowserView::failed);
    // A failure does not lead to another ask by itself; the next request comes only from the retry
    // below.
    EXPECT_EQ(requests.size(), 1);

    // Retry while series loads: the loader drops it and the screen is busy.
    Gate gate;
    // Set only now, so that the live load above failed on the normal path and was not held by the
    // gate.
    loader.setPreparer([&gate](XtreamCredentials, bool, std::function<void(QString, double)>,
                               std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)>, QString,
                               QString) { return heldPrepare(&gate, 5); });
    auto series = loader.ensureSectionLoaded(CatalogSection::series);
    // The request is recorded with force set to true, but the loader is still held by the series
    // load. The busy view two lines on shows that the retry did not start a live load.
    s->_retrySection();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1], std::make_pair(CatalogSection::live, true));
    EXPECT_EQ(s->view(), BrowserView::busy);

    // When series ends the screen asks for live again.
    gate.release();
    run(std::move(series));
    frames.frame(0);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].first, CatalogSection::live);
}

TEST_F(BrowserScreenTest, PreparedMoviesReadWindowsAroundTheFocus)
{
    // The tier is set before the screen opens. The expected window numbers below, 120 rows and a
    // start at 152, were worked out for it and have to be revisited if it changes.
    tier = DeviceTier::low;
    writePrepared(prepDir.path(), "movies", {{"Big", 1000}, {"Small", 10}});
    run(loader.refreshStatuses());
    ASSERT_TRUE(loader.statusOf(CatalogSection::movies).hasData);

    auto s = open(ContentSection::movies);
    ASSERT_TRUE(settle(*s));
    EXPECT_EQ(s->view(), BrowserView::layout);
    EXPECT_EQ(s->cats(), QStringList({"Big", "Small"}));
    EXPECT_EQ(s->selCatName(), QStringLiteral("Big"));
    EXPECT_EQ(s->dbCount(), 1000);
    // The model reports the full category although only 120 rows are held. The view can thus size
    // and scroll the whole list while rows are read in as they are needed.
    EXPECT_EQ(s->itemModel()->rowCount(), 1000);
    EXPECT_EQ(s->dbWindowStart(), 0);
    EXPECT_EQ(s->dbWindowLength(), 120);

    // A row outside the window is a placeholder; the view's ask is served
    // once its layout pass is over.
    const QModelIndex row200 = s->itemModel()->index(200);
    // Reading a role of a row that is not held is itself the request: it answers with a
    // placeholder and notes that the row is wanted. The next line shows that the window does not
    // move within that call.
    EXPECT_TRUE(row200.data(BrowserItemsModel::PlaceholderRole).toBool());
    EXPECT_EQ(s->dbWindowStart(), 0);
    // The new window keeps 48 of its 120 rows before the asked one: 200 - 48 = 152. That is two
    // fifths, the same share as the 120 of 300 rows in the database test below.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->dbWindowStart() == 152; }, 30000));
    EXPECT_EQ(s->dbWindowLength(), 120); // rows 152..271
    EXPECT_EQ(s->itemModel()->index(271).data(BrowserItemsModel::TitleRole).toString(), "Big 0271");
    // The window ends at 152 + 120 = 272, so row 271 is the last one held and 272 is the first
    // placeholder.
    EXPECT_TRUE(s->itemModel()->index(272).data(BrowserItemsModel::PlaceholderRole).toBool());
    // The number counts from one over the whole category and not within the window: row 200 is
    // number 201.
    EXPECT_EQ(s->itemModel()->index(200).data(BrowserItemsModel::NumberRole).toInt(), 201);

    // Another category: its own count and window.
    s->tapCategory(1);
    runDelays(); // the 120 ms debounce while data is shown
    ASSERT_TRUE(settle(*s));
    EXPECT_EQ(s->dbCount(), 10);
    EXPECT_EQ(s->dbWindowStart(), 0);
    EXPECT_EQ(s->dbWindowLength(), 10);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
}

TEST_F(BrowserScreenTest, BlockedCategoryShowsNoItemsButKeepsTheList)
{
    writePrepared(prepDir.path(), "movies", {{"Kids", 3}, {"Night", 4}});
    run(loader.refreshStatuses());
    // The lock needs both parts, a PIN and a locked group. Both are set before opening, so the
    // first layout already knows that "Night" is locked.
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Night"});
    auto s = open(ContentSection::movies);
    ASSERT_TRUE(settle(*s));
    EXPECT_EQ(s->selCatName(), QStringLiteral("Kids"));
    EXPECT_TRUE(s->categoryModel()->index(1).data(BrowserCategoryModel::LockedRole).toBool());

    s->tapCategory(1);
    runDelays();
    ASSERT_TRUE(settle(*s));
    EXPECT_TRUE(s->catBlocked());
    // "Night" has four movies in the store. The count shown is zero all the same, so a locked
    // category does not give away its size, while its name stays in the list.
    EXPECT_EQ(s->dbCount(), 0);
    EXPECT_EQ(s->chCount(), 0);
    EXPECT_EQ(s->cats().size(), 2);
    EXPECT_EQ(s->view(), BrowserView::layout);
}

TEST_F(BrowserScreenTest, DatabaseFailureIsRetriedEveryTwoSecondsUntilItReads)
{
    playlists.attach(m3uRecord());
    // Gives the loader three movies to report, while the playlist type keeps it off the prepared
    // store. The assertion below makes sure that the screen will read from the database.
    counts.counts.insert("movies", 3);
    run(loader.refreshStatuses());
    ASSERT_FALSE(loader.usePreparedFor(CatalogSection::movies));

    ContentOrderPref::set(ChannelSortMode::za, &prefs);
    // Atomic, because the database asks for its directory through the callback, which may run on
    // another thread than the one that clears the flag.
    std::atomic<bool> failing{true};
    const QString dbDir = dir.path();
    // The screen reads through this object, which gets no usable directory while the flag is up.
    // The rows are written through goodDb, so they are already in place when the screen's own
    // reads start to work.
    database = std::make_unique<CatalogDatabase>([&failing, dbDir]() { return directoryUnless(&failing, dbDir); });
    run(goodDb.replaceSection("movies", {}));
    {
        QList<Channel> items;
        for (const char* name : {"Alpha", "Mike", "Zulu"}) {
            Channel c;
            c.id = name;
            c.name = name;
            c.streamUrl = QStringLiteral("http://h/") + name;
            // A group of blanks only counts as no group, which is why the one category at the end
            // is called "Uncategorized".
            c.groupTitle = "  ";
            c.type = "movie";
            items.append(c);
        }
        run(goodDb.replaceSection("movies", items));
    }

    auto s = open(ContentSection::movies);
    ASSERT_TRUE(settle(*s));
    EXPECT_EQ(s->view(), BrowserView::emptyLibrary);
    // A failed read queues exactly one delay. Running it starts the next read, and that read
    // queues the following delay if it fails too, so retries never pile up.
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(delayed[0].ms, 2000);
    runDelays();
    ASSERT_TRUE(settle(*s));
    ASSERT_EQ(delayed.size(), 1u); // still failing: again in 2 s
    EXPECT_EQ(s->view(), BrowserView::emptyLibrary);

    failing = false;
    runDelays();
    ASSERT_TRUE(settle(*s));
    // The first read that works ends the chain; a delay left over here would mean that the screen
    // goes on polling a healthy database.
    EXPECT_TRUE(delayed.empty());
    EXPECT_EQ(s->view(), BrowserView::layout);
    EXPECT_EQ(s->cats(), QStringList({"Uncategorized"}));
    EXPECT_EQ(s->dbCount(), 3);
    EXPECT_EQ(s->_chAt(0)->name, "Zulu"); // read backwards for Z–A
}

TEST_F(BrowserScreenTest, DatabaseWindowsServeOnlyTheLastRequestMadeDuringARead)
{
    playlists.attach(m3uRecord());
    counts.counts.insert("movies", 1000);
    run(loader.refreshStatuses());
    QList<Channel> items;
    for (int i = 0; i < 1000; ++i) {
        Channel c;
        c.id = QString::number(i);
        // Padded to four digits so that order by name and order by number agree: "Film 0900" is
        // row 900. Without the padding "Film 10" would sort before "Film 2" and the row checks
        // below would fail.
        c.name = QStringLiteral("Film %1").arg(i, 4, 10, QLatin1Char('0'));
        c.streamUrl = QStringLiteral("http://h/%1.mkv").arg(i);
        c.groupTitle = "Action";
        c.type = "movie";
        items.append(c);
    }
    run(goodDb.replaceSection("movies", items));

    auto s = open(ContentSection::movies);
    ASSERT_TRUE(settle(*s));
    EXPECT_EQ(s->dbCount(), 1000);
    EXPECT_EQ(s->dbWindowLength(), 300);
    // The model checks may have queued reads of the rows they looked at: let
    // each run to its end until a pass of the event loop starts none. Then
    // ask outside the window, with the database held busy so that the read
    // stays in flight.
    for (;;) {
        QCoreApplication::processEvents();
        // Idle after a pass of the event loop means that no queued ask is left that could start a
        // read later and mix with the requests counted below.
        if (idle(*s))
            break;
        ASSERT_TRUE(settle(*s));
    }
    // This is the gate of the test support, which blocks a thread in wait(). The unqualified Gate
    // above suspends a coroutine instead and would not keep the database busy.
    olvotest::Gate held;
    auto blocker = goodDb.withConnection([&held](SqliteDb&) { held.wait(); });
    // Picks a row that is surely outside the window, wherever the model checks left it. With the
    // start at 0 the rows 0 to 299 are held and 450 is not; with any later start row 0 is not. The
    // returned value does not matter, only the read it starts.
    s->_chAt(s->dbWindowStart() == 0 ? 450 : 0);
    ASSERT_TRUE(s->dbFetching());
    // Each miss during the running read replaces the one noted before it. Rows 500 and 700 are
    // forgotten and only 900 is served afterwards, so fast scrolling does not leave a queue of
    // stale windows.
    for (int i : {500, 700, 900})
        EXPECT_FALSE(s->_chAt(i).has_value());
    EXPECT_EQ(s->dbPendingIndex(), 900);
    // Opened before the blocker is awaited; otherwise the job would hold its thread while the test
    // waits for that same job.
    held.open();
    run(std::move(blocker));
    // The first read still lands, so the wait is for the window of the last request: 900 - 120 =
    // 780. A full window would reach 1080, past the 1000 rows, and so it stops at 220.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->dbFetching() && s->dbWindowStart() == 780; }, 30000));
    EXPECT_FALSE(s->dbPendingIndex().has_value());
    EXPECT_EQ(s->dbWindowLength(), 220); // rows 780..999
    EXPECT_EQ(s->_chAt(900)->name, "Film 0900");
}

TEST_F(BrowserScreenTest, MissingSeriesProviderOrderIsToldOncePerStore)
{
    ContentOrderPref::set(ChannelSortMode::providerDefault, &prefs);
    writePrepared(prepDir.path(), "series", {{"Drama", 4}}, false);
    run(loader.refreshStatuses());
    // Both rounds read the same store and both step a frame, so a second screen had its full
    // chance to repeat the message.
    for (int i = 0; i < 2; ++i) {
        auto s = open(ContentSection::series);
        ASSERT_TRUE(settle(*s));
        frames.frame(0);
        EXPECT_EQ(s->dbCount(), 4);
    }
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].contains("Provider order"));
}

TEST_F(BrowserScreenTest, DisposeDuringAReadChangesNothing)
{
    writePrepared(prepDir.path(), "movies", {{"Big", 500}});
    run(loader.refreshStatuses());
    auto s = open(ContentSection::movies);
    // The read has begun as part of opening. Its result needs the event loop to come back, and
    // none runs before dispose(), so the read is certain to be still under way when the screen
    // goes.
    ASSERT_TRUE(s->dbBusy());
    const int gen = s->dbGen();
    s->dispose();
    // The read ends (and takes nothing in).
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->dbBusy(); }));
    EXPECT_EQ(s->dbCount(), 0);
    EXPECT_FALSE(s->dataReady());
    // The generation is the same as before dispose(), so the late result started nothing new
    // either.
    EXPECT_EQ(s->dbGen(), gen);
    EXPECT_TRUE(s->cats().isEmpty());

    // Destroyed mid-read: the read lands on nothing.
    auto t = open(ContentSection::movies);
    t.reset();
    testers.clear();
    // Waits for the orphaned read within this test. Without it the job could end after the test
    // body, and trouble on its return would show up in some later test or not at all.
    ASSERT_TRUE(readsDrained());
}

TEST_F(BrowserScreenTest, BackIsOnePathWithItsGuards)
{
    fixedCatalog = std::make_shared<PlaylistData>();
    // Declared before the screen, so it is destroyed after it: the screen is given a route that
    // lives in this navigator.
    Navigator nav;
    nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
    Route* route = nav.pushRoute(BrowserScreen::route(ContentSection::live));
    auto s = open(ContentSection::live);
    s->setRoute(route);

    // The route's own back requests are refused and go through the one path.
    s->setBackGuardUntil(clock.monotonicMs() + 350);
    // True means that the request was dealt with, not that a route was popped; the depth is what
    // tells the two apart.
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 2); // inside the guard
    clock.advance(100);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 2); // within 180 ms of the last Back
    // The clock now stands 500 ms after the first Back: past the 350 ms guard, and 400 ms after
    // the second request. Nothing is left to refuse the next one.
    clock.advance(400);
    s->navigateBack();
    EXPECT_EQ(nav.depth(), 1);
    // 200 ms is more than the 180 ms between two Backs, so only the latch can be what refuses this
    // one.
    clock.advance(200);
    s->navigateBack(); // the pop latch holds for 500 ms
    EXPECT_EQ(nav.depth(), 1);
}

namespace {
// For tests that need press, repeat and release as separate steps, with the clock moved between
// them, as holding a key does.
TvKeyEvent keyOf(TvKeyEvent::Type type, int key) { return TvKeyEvent::make(type, key); }
} // namespace

TEST_F(BrowserScreenTest, GridKeysMoveByRowsAndColumns)
{
    // Ten items in four columns make the rows 0 to 3, 4 to 7 and 8 to 9. The short last row is
    // what the cases below rely on.
    writePrepared(prepDir.path(), "series", {{"Ten", 10}});
    run(loader.refreshStatuses());
    auto s = open(ContentSection::series);
    ASSERT_TRUE(settle(*s));
    s->setGridWidth(700); // 4 columns
    ASSERT_EQ(s->gridColumns(), 4);
    s->key(Qt::Key_Right);
    ASSERT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    // Each case starts at one item, sends one key and names the item and zone expected. From 5,
    // Down gives 5 + 4 = 9. From 8, the start of a row, Left leaves the grid for the categories
    // but keeps 8 as the remembered item.
    struct Case {
        int from;
        int key;
        int to;
        BrowserScreenState::Zone zone;
    } cases[] = {
        {5, Qt::Key_Down, 9, BrowserScreenState::Zone::ch},
        {6, Qt::Key_Down, 6, BrowserScreenState::Zone::ch}, // no item 10
        {9, Qt::Key_Right, 9, BrowserScreenState::Zone::ch},
        {3, Qt::Key_Right, 3, BrowserScreenState::Zone::ch}, // end of a row
        {6, Qt::Key_Left, 5, BrowserScreenState::Zone::ch},
        {8, Qt::Key_Left, 8, BrowserScreenState::Zone::cat},
        {5, Qt::Key_Up, 1, BrowserScreenState::Zone::ch},
    };
    for (const Case& c : cases) {
        // The tap sets the focus and also brings the zone back to the items, so the case that ends
        // in the categories does not spoil the next one.
        s->tapItem(c.from);
        s->key(c.key);
        EXPECT_EQ(s->chFocus(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(s->zone(), c.zone) << c.from << " key " << c.key;
    }
}

TEST_F(BrowserScreenTest, CategoryCursorCommitsOnceAfterItRestsOrAtOnceOnRight)
{
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < 8; ++i) {
        Channel c;
        c.name = QStringLiteral("Ch %1").arg(i);
        c.streamUrl = QStringLiteral("http://h/%1").arg(i);
        c.groupTitle = QStringLiteral("G%1").arg(i);
        c.type = "live";
        data->liveTv.append(c);
    }
    fixedCatalog = data;
    auto s = open(ContentSection::live);
    // Each step moves the cursor at once and queues its own timer, but the shown category stays at
    // 0. Going past several categories therefore loads none of them.
    for (int i = 0; i < 5; ++i)
        s->key(Qt::Key_Down);
    EXPECT_EQ(s->catFocus(), 5);
    EXPECT_EQ(s->catIndex(), 0); // not yet committed
    ASSERT_EQ(delayed.size(), 5u);
    EXPECT_EQ(delayed.back().ms, 120);
    // All five timers run, and the first four find that the cursor has moved on since they were
    // set. The category jumps from 0 to 5 without stopping at those between.
    runDelays(); // only the last step's timer commits
    EXPECT_EQ(s->catIndex(), 5);
    EXPECT_EQ(s->items().first().name, "Ch 5");

    s->key(Qt::Key_Down);
    s->key(Qt::Key_Right); // leaving commits at once
    EXPECT_EQ(s->catIndex(), 6);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    runDelays(); // the stale timer changes nothing
    EXPECT_EQ(s->catIndex(), 6);

    // Up on the first row asks for the category search field.
    s->key(Qt::Key_Left);
    int searchAsked = -1;
    QObject::connect(s.get(), &BrowserScreenState::searchFocusRequested, [&](int node) { searchAsked = node; });
    // The cursor stands at 6: six steps reach row 0, and the seventh has no row left and asks for
    // the search field.
    for (int i = 0; i < 7; ++i)
        s->key(Qt::Key_Up);
    EXPECT_EQ(searchAsked, int(BrowserNode::catSearch));

    // Under right-to-left text Left leads into the items.
    s->setLayoutDirection(Qt::RightToLeft);
    s->key(Qt::Key_Left);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
}

TEST_F(BrowserScreenTest, MovieOkPlaysOnReleaseAndAHeldOkOpensOptionsOnce)
{
    writePrepared(prepDir.path(), "movies", {{"Films", 6}});
    run(loader.refreshStatuses());
    QStringList played, options;
    // Built by hand and not through open(), because the callbacks have to be in the sources before
    // start().
    auto s = std::make_unique<BrowserScreenState>();
    BrowserSources src = sources();
    src.play = [&](const Channel& c) { played.append(c.name); };
    src.movieOptions = [&](const Channel& c) { options.append(c.name); };
    s->setSources(src);
    s->setSection(ContentSection::movies);
    s->start();
    ASSERT_TRUE(settle(*s));
    s->key(Qt::Key_Right);

    clock.advance(1000);
    s->_onKey(keyOf(TvKeyEvent::Down, Qt::Key_Return));
    EXPECT_TRUE(played.isEmpty()); // not on the press
    // 200 ms without a repeat is a short press, so the release plays the film. What marks a held
    // key below are the Repeat events.
    clock.advance(200);
    s->_onKey(keyOf(TvKeyEvent::Up, Qt::Key_Return));
    EXPECT_EQ(played, QStringList({"Films 0000"}));

    clock.advance(1000);
    s->_onKey(keyOf(TvKeyEvent::Down, Qt::Key_Return));
    s->_onKey(keyOf(TvKeyEvent::Repeat, Qt::Key_Return));
    // The second repeat belongs to the same hold and must not open the options again; the list
    // below still has one entry.
    s->_onKey(keyOf(TvKeyEvent::Repeat, Qt::Key_Return));
    clock.advance(600);
    s->_onKey(keyOf(TvKeyEvent::Up, Qt::Key_Return));
    EXPECT_EQ(options, QStringList({"Films 0000"}));
    EXPECT_EQ(played.size(), 1); // the release after the menu plays nothing
}

TEST_F(BrowserScreenTest, LongOkOnACategoryOpensItsLockDialogUnlessItIsBlocked)
{
    fixedCatalog = kidsAndNight();
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Night"});
    int prompts = 0;
    // The lambda is not a coroutine itself, it only passes on the task of refuse(). Its captures
    // are thus used before it returns. Written with co_await or co_return, it would need its
    // captures to stay alive until the task ends.
    guard.setPinPrompt([&prompts](QObject*) -> QCoro::Task<bool> {
        ++prompts;
        return refuse();
    });
    QStringList dialogs, played;
    auto s = std::make_unique<BrowserScreenState>();
    BrowserSources src = sources();
    src.play = [&played](const Channel& c) { played.append(c.name); };
    src.lockDialog = [&dialogs](QString category) -> QCoro::Task<void> {
        dialogs.append(category);
        return done();
    };
    s->setSources(src);
    s->setSection(ContentSection::live);
    s->start();

    // Unblocked: OK opens it, the held OK brings the lock dialog and the zone back.
    clock.advance(1000);
    // On a category OK acts on the press, unlike on a movie, where the press could still become a
    // hold. The repeat then has to undo the move into the items.
    s->_onKey(keyOf(TvKeyEvent::Down, Qt::Key_Return));
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    s->_onKey(keyOf(TvKeyEvent::Repeat, Qt::Key_Return));
    EXPECT_EQ(dialogs, QStringList({"Kids"}));
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::cat);
    // The stub dialog finishes at once, so the open flag has already gone up and down again by
    // now.
    EXPECT_FALSE(s->lockDialogOpen());
    s->_onKey(keyOf(TvKeyEvent::Up, Qt::Key_Return));

    // Blocked: the PIN is asked (refused: focus stays), no lock dialog.
    s->key(Qt::Key_Down);
    clock.advance(1000);
    s->_onKey(keyOf(TvKeyEvent::Down, Qt::Key_Return));
    // The repeat after a refused press neither asks for the PIN again nor opens the lock dialog.
    s->_onKey(keyOf(TvKeyEvent::Repeat, Qt::Key_Return));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::cat);
}

TEST_F(BrowserScreenTest, EscapeWhileTypingOnlyLeavesTheFieldAndGuardsTheNextBack)
{
    fixedCatalog = std::make_shared<PlaylistData>();
    int pops = 0;
    auto s = std::make_unique<BrowserScreenState>();
    BrowserSources src = sources();
    src.navigateBack = [&pops]() { ++pops; };
    s->setSources(src);
    s->setSection(ContentSection::live);
    s->start();
    s->setTyping(true);
    // False hands the key back to whoever sent it, so letters reach the text field and do not
    // steer the browser.
    EXPECT_FALSE(s->_onKey(keyOf(TvKeyEvent::Down, Qt::Key_A))); // the field types it
    EXPECT_TRUE(s->_onKey(keyOf(TvKeyEvent::Down, Qt::Key_Escape)));
    EXPECT_EQ(pops, 0);
    clock.advance(300);
    s->key(Qt::Key_Escape); // inside the 350 ms guard
    EXPECT_EQ(pops, 0);
    // 700 ms after the first Escape the 350 ms guard is over, and the refused press lies 400 ms
    // back.
    clock.advance(400);
    s->key(Qt::Key_Escape);
    EXPECT_EQ(pops, 1);
}

TEST_F(BrowserScreenTest, PlayPushesThePlayerWithItsFieldsAndGuardsBackOnReturn)
{
    auto data = std::make_shared<PlaylistData>();
    // The first address is a stream URL, the second has a space in it and is turned down. The ids
    // are taken from the list size before the append, giving "id-0" and "id-1".
    for (const char* url : {"http://h/live/u/p/1.ts", "http://h/live/u/p/bad name.ts"}) {
        Channel c;
        c.id = QStringLiteral("id-%1").arg(data->liveTv.size());
        c.name = QStringLiteral("News %1").arg(data->liveTv.size());
        c.streamUrl = url;
        c.logoUrl = QStringLiteral("http://h/logo.png");
        c.groupTitle = "News";
        c.tvgProgram = QStringLiteral("Evening");
        c.type = "live";
        data->liveTv.append(c);
    }
    fixedCatalog = data;
    Navigator nav;
    nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
    Route* route = nav.pushRoute(BrowserScreen::route(ContentSection::live));
    auto s = open(ContentSection::live);
    s->setRoute(route);

    s->key(Qt::Key_Right);
    clock.advance(1000);
    s->key(Qt::Key_Return);
    ASSERT_EQ(nav.depth(), 3);
    Route* player = nav.current();
    EXPECT_EQ(player->source(), QUrl("qrc:/Olvo/screens/PlayerScreen.qml"));
    const QVariantMap f = player->properties();
    // Only the beginning is compared, so the player may be given an address with something added
    // at the end.
    EXPECT_TRUE(f.value("url").toString().startsWith("http://h/live/u/p/1.ts"));
    EXPECT_EQ(f.value("title").toString(), "News 0");
    EXPECT_EQ(f.value("type").toString(), "live");
    EXPECT_EQ(f.value("logoUrl").toString(), "http://h/logo.png");
    EXPECT_EQ(f.value("programmeHint").toString(), "Evening");
    EXPECT_EQ(f.value("storageId").toString(), "id-0");
    EXPECT_EQ(f.value("groupTitle").toString(), "News");
    EXPECT_EQ(player->transition().style, RouteTransition::Instant);

    s->key(Qt::Key_Left); // focus moves while the player is up
    nav.pop();
    // The key above had moved the zone to the categories. On return the screen puts it back on the
    // items, and it does so only once the event loop runs, hence the wait.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->zone() == BrowserScreenState::Zone::ch; }));
    s->navigateBack(); // the Back that left the player does not close the browser
    EXPECT_EQ(nav.depth(), 2);
    // Long enough for the guard set on return to run out, so that the same call now closes the
    // browser.
    clock.advance(1100);
    s->navigateBack();
    EXPECT_EQ(nav.depth(), 1);

    // A URL that is no stream URL: a snack, no player.
    nav.pushRoute(BrowserScreen::route(ContentSection::live));
    // Moves on to the second channel, the one whose address is refused.
    s->key(Qt::Key_Down);
    clock.advance(1000);
    s->key(Qt::Key_Return);
    EXPECT_EQ(nav.depth(), 2);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), "Stream not available");
}

namespace {
// A timer that never fires by itself. The test keeps the callback and calls it when it wants to.
struct HeldTimer : MasterSearchTimer {
    // Shared with the test's list, so the test can still see that a timer was cancelled after the
    // timer object itself is gone.
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    void cancel() override { *live = false; }
};
} // namespace

TEST_F(BrowserScreenTest, MasterSearchLeavesBlockedCategoriesOutOnBothStores)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Night"});
    writePrepared(prepDir.path(), "movies", {{"Matrix", 30}, {"Night", 5}, {"Other", 5}});
    QList<Channel> rows;
    for (int i = 0; i < 20; ++i)
        for (const char* cat : {"Matrix", "Night"}) {
            Channel c;
            c.id = QStringLiteral("%1-%2").arg(cat).arg(i);
            c.name = QStringLiteral("%1 %2").arg(cat).arg(i, 4, 10, QLatin1Char('0'));
            c.streamUrl = QStringLiteral("http://h/movie/u/p/%1.mkv").arg(c.id);
            c.groupTitle = cat;
            c.type = "movie";
            rows.append(c);
        }
    run(goodDb.replaceSection("movies", rows));
    // The database round needs this count, or the loader would have no movies to report for the
    // m3u playlist.
    counts.counts.insert("movies", int(rows.size()));

    // The prepared store comes first, because attaching the m3u playlist switches the movies to
    // the database and nothing switches them back.
    for (bool database : {false, true}) {
        if (database)
            playlists.attach(m3uRecord());
        run(loader.refreshStatuses());
        std::vector<std::pair<std::shared_ptr<bool>, std::function<void()>>> fires;
        double shortest = 700;
        auto s = std::make_unique<BrowserScreenState>();
        BrowserSources src = sources();
        src.masterTimers = [&fires](int, std::function<void()> fire) -> std::unique_ptr<MasterSearchTimer> {
            auto t = std::make_unique<HeldTimer>();
            fires.emplace_back(t->live, std::move(fire));
            return t;
        };
        src.shortestSide = [&shortest]() { return shortest; };
        int pops = 0;
        src.navigateBack = [&pops]() { ++pops; };
        s->setSources(src);
        s->setSection(ContentSection::movies);
        s->start();
        ASSERT_TRUE(settle(*s)) << database;

        s->setChQuery("m");
        EXPECT_FALSE(s->masterActive());
        s->setChQuery("matrix 000");
        EXPECT_TRUE(s->masterActive());
        EXPECT_EQ(s->headerTitle(), "Master search");
        // Stands in for the end of the typing pause. Timers cancelled by a later change of the
        // query are skipped, as they would never have fired.
        for (auto& [live, fire] : fires)
            if (*live)
                fire();
        ASSERT_TRUE(olvotest::waitUntil([&] { return !s->master()->loading() && s->master()->hitCount() > 0; }, 30000))
            << database;
        for (const MasterHit& hit : s->master()->hits())
            EXPECT_EQ(hit.categoryName, "Matrix") << hit.channel.name.toStdString();
        // The stores hold 30 and 20 rows of "Matrix", but "matrix 000" fits only those numbered
        // 0000 to 0009, so both give ten hits.
        EXPECT_EQ(s->master()->hitCount(), 10) << database; // Matrix 0000..0009
        EXPECT_EQ(s->masterModel()->rowCount(), 10);

        s->key(Qt::Key_Right);
        s->key(Qt::Key_Down);
        s->key(Qt::Key_Down);
        EXPECT_EQ(s->masterFocus(), 2);
        // A wide window's first Back clears the search; a narrow one leaves.
        clock.advance(1000);
        s->key(Qt::Key_Escape);
        EXPECT_FALSE(s->masterActive());
        EXPECT_EQ(pops, 0);
        s->setChQuery("matrix");
        // One below 600 counts as narrow. Here Back leaves at once although the search is still
        // active.
        shortest = 599;
        clock.advance(1000);
        s->key(Qt::Key_Escape);
        EXPECT_EQ(pops, 1);
    }
}

// A focus line is said once a frame that shows the move has been drawn: a
// script driving the window reads it and then compares the picture, which a
// busy machine may not have drawn yet.
TEST_F(BrowserScreenTest, AFocusLineIsSaidOnceAFrameShowsTheMove)
{
    fixedCatalog = kidsAndNight();
    auto s = open(ContentSection::live);
    ASSERT_EQ(s->view(), BrowserView::layout);
    const auto drawAll = [&] {
        // A frame may ask for another one, so frames are stepped until none is pending. The limit
        // of eight keeps a screen that always asks for more from hanging the test.
        for (int i = 0; i < 8 && frames.hasPending(); ++i)
            frames.frame(0);
    };
    // Frames still pending from opening are used up first, so that a line from the start is not
    // taken for one of the moves.
    drawAll();
    // The moves build on each other: from row 0 down to 1, back to 0, then up out of the list into
    // the search field. They cannot be reordered alone.
    const struct {
        int key;
        const char* line;
    } moves[] = {{Qt::Key_Down, "[Browser] focus categories 1"},
                 {Qt::Key_Up, "[Browser] focus categories 0"},
                 {Qt::Key_Up, "[Browser] focus categories search"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.line);
        // A new capture for each move, so the count of one covers this move only.
        olvotest::LogCapture log;
        clock.advance(1000);
        s->key(m.key);
        EXPECT_FALSE(log.contains(QLatin1String(m.line))) << "said before a frame showed it";
        drawAll();
        EXPECT_EQ(log.count(QLatin1String(m.line)), 1);
    }
}

TEST_F(BrowserScreenTest, SectionPickerSwitchesInPlaceAndLocksCategoriesThroughTheDialog)
{
    writePrepared(prepDir.path(), "series", {{"Drama", 3}});
    counts.counts.insert("live", 2);
    run(loader.refreshStatuses());
    fixedCatalog = kidsAndNight();
    auto s = std::make_unique<BrowserScreenState>();
    BrowserSources src = sources();
    // Given so that the screen can run its own lock dialog; the test with the stub dialog above
    // replaces that dialog instead.
    src.parental = &parental;
    s->setSources(src);
    s->setSection(ContentSection::live);
    s->start();

    // The picker: Left on Live TV stays, Back closes, OK on Series switches.
    s->key(Qt::Key_Menu);
    ASSERT_TRUE(s->pickerOpen());
    s->key(Qt::Key_Left);
    EXPECT_EQ(s->pickerCursor(), 0);
    s->key(Qt::Key_Escape);
    EXPECT_FALSE(s->pickerOpen());
    EXPECT_EQ(s->section(), ContentSection::live);
    s->key(Qt::Key_Menu);
    // Two steps lead from Live TV at 0 past the middle entry to Series at 2.
    s->key(Qt::Key_Right);
    s->key(Qt::Key_Right);
    clock.advance(1000);
    s->key(Qt::Key_Return);
    EXPECT_FALSE(s->pickerOpen());
    EXPECT_EQ(s->section(), ContentSection::series);
    // The new section's read may come after its debounce (when its store's
    // answer lands after the first layout): the wait lets the debounce run.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        // The limit lets the 120 ms debounce run but leaves longer delays waiting, such as the
        // two-second database retry.
        runDelaysBelow(200);
        return idle(*s);
    }));
    EXPECT_EQ(s->dbCount(), 3);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::cat);
    s->key(Qt::Key_Menu);
    s->key(Qt::Key_Left);
    s->key(Qt::Key_Left);
    clock.advance(1000);
    s->key(Qt::Key_Return); // back to live
    EXPECT_EQ(s->section(), ContentSection::live);

    // Series again: its store was read before and may answer at once,
    // within the switch. The switch lands on the layout, never on a
    // loading face with no read left to end it.
    for (int key : {Qt::Key_Menu, Qt::Key_Right, Qt::Key_Right})
        s->key(key);
    clock.advance(1000);
    s->key(Qt::Key_Return);
    ASSERT_EQ(s->section(), ContentSection::series);
    ASSERT_TRUE(olvotest::waitUntil([&] {
        runDelaysBelow(200);
        return !s->dbBusy() && !s->dbFetching();
    }));
    EXPECT_EQ(s->view(), BrowserView::layout);
    EXPECT_EQ(s->dbCount(), 3);
    s->key(Qt::Key_Menu);
    s->key(Qt::Key_Left);
    s->key(Qt::Key_Left);
    clock.advance(1000);
    s->key(Qt::Key_Return);
    ASSERT_EQ(s->section(), ContentSection::live);

    // Without a PIN the lock dialog is not offered.
    clock.advance(1000);
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Repeat, Qt::Key_Return));
    ASSERT_FALSE(snacks.isEmpty());
    // Without a PIN the hold ends in a message and no dialog, and the press has already moved the
    // focus into the items. That is why Left is needed further down before the next try.
    EXPECT_TRUE(snacks.last().startsWith("Off"));
    clock.advance(1000);
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return));

    // With a PIN: the dialog locks the category without asking the PIN.
    ASSERT_TRUE(parental.setPin("1234"));
    Navigator nav;
    // The dialog is pushed on the root navigator. This one starts empty, so a depth of one means
    // that the dialog is up.
    Navigator::setRoot(&nav);
    s->key(Qt::Key_Left);
    clock.advance(1000);
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Repeat, Qt::Key_Return));
    ASSERT_EQ(nav.depth(), 1);
    EXPECT_TRUE(s->lockDialogOpen());
    // Closes the dialog with true as its result, which is what locks the category. The screen goes
    // on once the event loop runs.
    nav.popRoute(nav.current(), true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->lockDialogOpen(); }));
    // The navigator is a local of this test, so the global pointer to it must not outlive the
    // test.
    Navigator::setRoot(nullptr);
    EXPECT_TRUE(parental.lockedGroups().contains("Kids"));
    EXPECT_TRUE(s->catBlocked());
}

TEST_F(BrowserScreenTest, PreviewShowsTheGuidesNowAndNextOfTheFocusedChannel)
{
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < 2; ++i) {
        Channel c;
        // Two blanks on purpose: the shown name and the name handed to the guide both have to come
        // out with one.
        c.name = QStringLiteral("News  %1").arg(i);
        c.streamUrl = QStringLiteral("http://h/%1.ts").arg(i);
        c.groupTitle = "News";
        c.tvgId = QStringLiteral("news%1.tv").arg(i);
        c.type = "live";
        data->liveTv.append(c);
    }
    fixedCatalog = data;
    QStringList asked;
    auto s = std::make_unique<BrowserScreenState>();
    BrowserSources src = sources();
    src.guideEntries = [&asked](const QString& id, const QString& name) {
        asked.append(id + "|" + name);
        EpgNowNext n;
        // Only the second channel has a programme. The first gets an empty answer, and its info
        // must then lack the title key altogether.
        if (id == "news1.tv") {
            EpgEntry now{QStringLiteral("Headlines"), QStringLiteral("The day"), QDateTime::currentDateTimeUtc(),
                         QDateTime::currentDateTimeUtc().addSecs(1800)};
            n.current = now;
            EpgEntry next{QStringLiteral("Weather"), std::nullopt, now.stop, now.stop.addSecs(600)};
            n.next = next;
        }
        return n;
    };
    s->setSources(src);
    s->setSection(ContentSection::live);
    s->start();
    QVariantMap info = s->focusedInfo();
    EXPECT_EQ(info.value("name").toString(), "News 0"); // cleaned
    EXPECT_FALSE(info.contains("nowTitle"));
    s->key(Qt::Key_Right);
    s->key(Qt::Key_Down);
    info = s->focusedInfo();
    EXPECT_EQ(info.value("nowTitle").toString(), "Headlines");
    EXPECT_EQ(info.value("nowDescription").toString(), "The day");
    EXPECT_EQ(info.value("nextTitle").toString(), "Weather");
    // Start and end come from the real clock, so their text cannot be fixed in advance. The en
    // dash between them shows that a time range was built.
    EXPECT_TRUE(info.value("nowTime").toString().contains(QChar(0x2013)));
    EXPECT_TRUE(asked.contains("news1.tv|News 1"));

    // The low tier skips the guide restore of the first frame.
    frames.frame(0);
    EXPECT_EQ(guideRestores.size(), 1);
    tier = DeviceTier::low;
    // Cleared so that a restore by the second screen would stand out. The first one has had its
    // first frame and adds nothing on the next.
    guideRestores.clear();
    auto low = open(ContentSection::live);
    frames.frame(0);
    EXPECT_TRUE(guideRestores.isEmpty());
}

TEST_F(BrowserScreenTest, LiveSearchReplacesTheCategoryWithHitsOfTheWholeSection)
{
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < 30; ++i) {
        Channel c;
        // Every third channel is a BBC one: 0, 3 and so on up to 27, ten in all. Five have even
        // and five odd numbers, so a search within one category would find only half of them.
        c.name = QStringLiteral("%1 %2").arg(i % 3 == 0 ? "BBC World" : "Sky News").arg(i);
        c.streamUrl = QStringLiteral("http://h/%1.ts").arg(i);
        c.groupTitle = i % 2 ? "Odd" : "Even";
        c.type = "live";
        data->liveTv.append(c);
    }
    fixedCatalog = data;
    auto s = open(ContentSection::live);
    ASSERT_EQ(s->chCount(), 15);

    s->setChQuery("b"); // too short: nothing asked
    EXPECT_TRUE(delayed.empty());
    s->setChQuery("bbc w");
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(delayed[0].ms, 180);
    s->setChQuery("bbc wo"); // the last query in the pause runs
    // Both queued delays run here, but the first belongs to a query that has been replaced.
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->liveSearchActive(); }, 30000));
    EXPECT_EQ(s->chCount(), 10); // every BBC of both categories
    for (const Channel& c : s->items())
        EXPECT_TRUE(c.name.startsWith("BBC")) << c.name.toStdString();
    EXPECT_EQ(s->headerTitle(), "All channels");
    EXPECT_FALSE(s->liveCapped());

    // Moving the category cursor and letting it commit drops the search.
    s->key(Qt::Key_Down);
    // The cursor has moved to the other category, and its commit clears the query too. The list
    // then shows that category's own 15 channels.
    runDelays();
    EXPECT_FALSE(s->liveSearchActive());
    EXPECT_TRUE(s->chQuery().isEmpty());
    EXPECT_EQ(s->chCount(), 15);
}

TEST_F(BrowserScreenTest, FocusSearchSendsFocusToTheItemSearchFieldAfterTheFirstFrame)
{
    fixedCatalog = std::make_shared<PlaylistData>();
    auto s = std::make_unique<BrowserScreenState>();
    s->setSources(sources());
    s->setSection(ContentSection::movies);
    // Has to be set before start(), since the first frame after it acts on the flag.
    s->setFocusSearch(true);
    int asked = -1;
    QObject::connect(s.get(), &BrowserScreenState::searchFocusRequested, [&](int node) { asked = node; });
    s->start();
    EXPECT_EQ(asked, -1);
    frames.frame(0); // no OK held: at once
    EXPECT_EQ(asked, int(BrowserNode::chSearch));
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
}

TEST_F(BrowserScreenTest, RouteOpensTheBrowserInstantly)
{
    // This route is never pushed on a navigator, so the test owns it and has to delete it.
    std::unique_ptr<Route> route(BrowserScreen::route(ContentSection::series, true));
    EXPECT_EQ(route->source(), QUrl("qrc:/Olvo/screens/BrowserScreen.qml"));
    EXPECT_EQ(route->properties().value("section").toInt(), int(ContentSection::series));
    EXPECT_TRUE(route->properties().value("focusSearch").toBool());
    EXPECT_EQ(route->transition().style, RouteTransition::Instant);
    EXPECT_EQ(route->pushDuration(), 0);
}

TEST_F(BrowserScreenTest, OkOnASeriesOpensItsPageWithoutAUrlCheckAndGuardsBackOnReturn)
{
    // One series whose stream URL is no stream URL: the page loads the
    // episodes itself, so it opens all the same.
    PreparedRecord r;
    r.id = "70000";
    r.name = "Breaking Bad";
    r.streamUrl = "http://h/series/bad name";
    r.category = "Drama";
    r.type = "series";
    // A category lists its records by their position, so the 0 under "Drama" points at r, the only
    // record written.
    PreparedStoreWriter::writeAll({PreparedCategory{"Drama", {0}}}, prepDir.path(), {}, {0}, 0, {r}, "series", 0);
    run(loader.refreshStatuses());
    Navigator nav;
    nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
    Route* route = nav.pushRoute(BrowserScreen::route(ContentSection::series));
    auto s = open(ContentSection::series);
    s->setRoute(route);
    ASSERT_TRUE(settle(*s));
    frames.frame(0);

    s->key(Qt::Key_Right);
    clock.advance(1000);
    s->key(Qt::Key_Return);
    ASSERT_EQ(nav.depth(), 3);
    Route* page = nav.current();
    EXPECT_EQ(page->source(), QUrl("qrc:/Olvo/screens/SeriesDetailScreen.qml"));
    const QVariantMap series = page->properties().value("series").toMap();
    EXPECT_EQ(series.value("id").toString(), "70000");
    EXPECT_EQ(series.value("name").toString(), "Breaking Bad");
    EXPECT_EQ(page->transition().style, RouteTransition::Instant);
    // On a live channel an address like this brings the snack "Stream not available"; for a series
    // there must be none.
    EXPECT_TRUE(snacks.isEmpty());

    nav.pop(); // the browser takes its return in as the page completes
    // The clock has not moved since the page closed, so this Back falls inside the guard that the
    // return has set.
    s->navigateBack(); // the Back that left the page does not close the browser
    EXPECT_EQ(nav.depth(), 2);
    clock.advance(1100);
    s->navigateBack();
    EXPECT_EQ(nav.depth(), 1);
}

#include "browser_screen_test.moc"
