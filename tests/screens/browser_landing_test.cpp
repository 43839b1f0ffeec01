// The browser's landings and play paths over real parts: a master hit to
// its category and item, a live search hit to its category, the category
// filter turned into a master search, the return from the player, the
// native-engine movie path through an injected router, the top bar's back
// chip and the lock dialog's unlock.
#include "screens/browser_fixture.h"

#include "widgets/olvo_confirm_dialog.h"

#include <QSignalSpy>

using olvotest::run;

namespace {

// The number makes id and address unique (5 gives "c5" and a path ending in 5.ts), so tests can
// tell channels apart by address. An empty group stands for a channel without a category.
Channel liveChannel(const QString& name, const QString& group, int n)
{
    Channel c;
    c.id = QStringLiteral("c%1").arg(n);
    c.name = name;
    c.streamUrl = QStringLiteral("http://h/live/u/p/%1.ts").arg(n);
    c.groupTitle = group;
    c.type = QStringLiteral("live");
    return c;
}

// Fires nothing by itself. The flag is shared with the test's fires list because the screen owns
// the timer and may destroy it first; cancel() merely clears the flag, and fireMaster() then skips
// the callback.
struct HeldTimer : MasterSearchTimer {
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    void cancel() override { *live = false; }
};

// The native movie screen of a host that has one: it stays up until the
// test lets it close, and then hands back or opens the standard player.
class NativeScreen : public QObject {
    Q_OBJECT
public:
    // While false, nativeRun() waits for closed(). close() sets it and nothing sets it back, so
    // later runs pass straight through without waiting.
    bool open = false;
    bool useStandard = false;
    int opened = 0;
    QList<Channel> movies;
    void close()
    {
        open = true;
        emit closed();
    }
signals:
    void closed();
};

// The movie and the callback are taken by value because they must live in the coroutine across the
// wait. A QCoro task starts at the call, so opened and movies are up to date as soon as the key
// press returns.
QCoro::Task<std::optional<Media3ExitResult>> nativeRun(NativeScreen* screen, Channel movie,
                                                       LiveEngineRouter::OpenStandard standard)
{
    ++screen->opened;
    screen->movies.append(movie);
    if (!screen->open)
        co_await qCoro(screen, &NativeScreen::closed);
    Media3ExitResult result;
    result.channel = movie;
    result.useStandard = screen->useStandard;
    if (screen->useStandard) {
        // The standard player is awaited before the result is returned, so the native run lasts as
        // long as the player it opened.
        auto played = standard(movie);
        co_await played;
    }
    co_return result;
}

// It has no suspension point, so the list is already filled when the call returns and tests can
// check it without waiting.
QCoro::Task<void> noted(QList<Channel>* list, Channel c)
{
    list->append(c);
    co_return;
}

// Answers false, so a prompt counts as refused. The counter tells "asked and refused" from "not
// asked at all".
QCoro::Task<bool> counted(int* n)
{
    ++*n;
    co_return false;
}

} // namespace

// Adds a master search whose typing pause is fired by hand, a screen size the test can change and
// a count of the times the browser was left.
class BrowserLandingTest : public BrowserFixture {
protected:
    // Takes sources the test has altered, where open() builds its own, and attaches no model
    // testers. The sources and the section go in before start().
    std::unique_ptr<BrowserScreenState> openWith(ContentSection section, const BrowserSources& src)
    {
        auto s = std::make_unique<BrowserScreenState>();
        s->setSources(src);
        s->setSection(section);
        s->start();
        return s;
    }

    BrowserSources heldMaster()
    {
        BrowserSources src = sources();
        // The requested pause is ignored: the callback is kept with its timer's live flag until
        // fireMaster() runs it.
        src.masterTimers = [this](int, std::function<void()> fire) -> std::unique_ptr<MasterSearchTimer> {
            auto t = std::make_unique<HeldTimer>();
            fires.emplace_back(t->live, std::move(fire));
            return t;
        };
        // Read through the fixture at each call, so a test can change the size while the screen is
        // open.
        src.shortestSide = [this]() { return shortest; };
        src.navigateBack = [this]() { ++pops; };
        return src;
    }

    // Runs the recorded delays shorter than `ms`; the others stay recorded.
    void fireMaster()
    {
        // Takes the list first, so a timer started by a callback waits for the next call.
        // Cancelled timers are dropped without firing, as when a newer query replaces an older
        // one.
        auto now = std::move(fires);
        fires.clear();
        for (auto& [live, fire] : now)
            if (*live)
                fire();
    }

    bool hitsShown(BrowserScreenState& s)
    {
        // Both conditions count: a hit count alone could belong to an earlier search while a new
        // one loads. A search without hits therefore ends as a failure, not as an empty success.
        return olvotest::waitUntil([&] { return !s.master()->loading() && s.master()->hitCount() > 0; }, 30000);
    }

    std::vector<std::pair<std::shared_ptr<bool>, std::function<void()>>> fires;
    double shortest = 1080;
    int pops = 0;
};

TEST_F(BrowserLandingTest, GoToCategoryChipOfAMasterHitLandsOnThatItemInsideItsCategory)
{
    // Drama comes second on purpose: its row 33 is record 38 of the whole store, so a landing by
    // the store-wide number would miss the item.
    writePrepared(prepDir.path(), "movies", {{"Action", 5}, {"Drama", 40}});
    // Runs after the store is written and before the screen opens, so that the loader's statuses
    // already know the section.
    run(loader.refreshStatuses());
    auto s = openWith(ContentSection::movies, heldMaster());
    ASSERT_TRUE(settle(*s));
    // No view lays the screen out here, so the grid gets its width by hand.
    s->setGridWidth(700);
    s->setChQuery("drama 003");
    fireMaster();
    ASSERT_TRUE(hitsShown(*s));
    s->key(Qt::Key_Right); // into the results, which stay
    ASSERT_TRUE(s->masterActive());
    for (int i = 0; i < 3; ++i)
        s->key(Qt::Key_Down);
    // Copied, because the jump clears the search the hit came from. Three steps down from the
    // first row give index 3.
    const MasterHit hit = s->master()->hits().at(3);
    s->key(Qt::Key_Right); // the row's go-to-category chip
    EXPECT_EQ(s->masterCol(), 1);
    // Moves past the OK debounce, which would otherwise swallow the key.
    clock.advance(1000);
    s->key(Qt::Key_Return);

    EXPECT_FALSE(s->masterActive());
    EXPECT_TRUE(s->chQuery().isEmpty());
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    EXPECT_EQ(s->selCatName(), hit.categoryName);
    EXPECT_EQ(s->catIndex(), s->cats().indexOf(hit.categoryName));
    EXPECT_TRUE(std::any_of(delayed.begin(), delayed.end(), [](const Delayed& d) { return d.ms == 4000; }));
    // Keys wait for the category's items to land.
    if (s->jumpPending()) {
        // Checked only while the jump is pending, since the read may have ended by now.
        const int focus = s->chFocus();
        s->key(Qt::Key_Right);
        EXPECT_EQ(s->chFocus(), focus);
    }
    // The category's read (after its debounce) ends the jump, before the fallback.
    ASSERT_TRUE(olvotest::waitUntil(
        [&] {
            // Repeated at each poll, as a landing step may record a new debounce. The 4000 ms
            // fallback is held back, so it cannot be what ends the jump.
            runDelaysBelow(4000);
            return !s->jumpPending() && !s->dbBusy() && !s->dbFetching();
        },
        30000));
    const auto focused = s->_focusedChannel();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->name, hit.channel.name);
    // Titles are numbered from 0 within their category, so the last two digits are the row: "Drama
    // 0033" belongs at 33. This holds for up to 100 titles.
    EXPECT_EQ(s->chFocus(), hit.channel.name.right(2).toInt()); // provider order within Drama
    // Set up just before the frame is stepped, so the request it records comes from that frame.
    QSignalSpy scrolls(s.get(), &BrowserScreenState::scrollRequested);
    frames.frame(0);
    ASSERT_FALSE(scrolls.isEmpty());
    EXPECT_EQ(scrolls.last().at(0).toInt(), int(BrowserList::grid));
    EXPECT_EQ(scrolls.last().at(1).toInt(), s->chFocus());
    runDelays(); // the 4 s fallback after the landing changes nothing
    frames.frame(0);
    EXPECT_FALSE(s->jumpPending());
    ASSERT_TRUE(settle(*s));
    const auto still = s->_focusedChannel();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->name, hit.channel.name);
}

TEST_F(BrowserLandingTest, JumpIntoACategoryLockedMeanwhileAsksThePinAndRefusedChangesNothing)
{
    // The lock must come after the hits are shown, so that the search still offers an item of a
    // category that is locked by the time it is chosen.
    writePrepared(prepDir.path(), "movies", {{"Action", 5}, {"Drama", 12}});
    run(loader.refreshStatuses());
    auto s = openWith(ContentSection::movies, heldMaster());
    ASSERT_TRUE(settle(*s));
    s->setChQuery("drama 001");
    fireMaster();
    ASSERT_TRUE(hitsShown(*s));
    const auto selected = s->selCatName();
    const MasterHit hit = s->master()->hits().first();
    int prompts = 0;
    // The prompt refuses. The single count proves the PIN was asked for, and the checks after it
    // that the search, the selected category and the jump state are as before.
    guard.setPinPrompt([&prompts](QObject*) { return counted(&prompts); });
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Drama"});
    // The hit's chip is chosen after the lock came in (a tap racing it).
    run(BrowserScreenState::_jumpToCategory(QPointer<BrowserScreenState>(s.get()), hit));
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(s->masterActive());
    EXPECT_EQ(s->selCatName(), selected);
    EXPECT_FALSE(s->jumpPending());
}

TEST_F(BrowserLandingTest, CategoryFilterMatchingNoCategoryTurnsIntoAMasterSearchAndBackClearsItFromSide600)
{
    writePrepared(prepDir.path(), "movies", {{"Action", 5}, {"Drama", 5}});
    run(loader.refreshStatuses());
    auto s = openWith(ContentSection::movies, heldMaster());
    ASSERT_TRUE(settle(*s));
    // No category name contains these digits, so the list is empty and OK has no category to
    // choose.
    s->setCatQuery("0003");
    ASSERT_TRUE(s->catsEmpty());

    struct Case {
        double shortest;
        bool clears;
    } cases[] = {{600, true}, {599, false}};
    for (const Case& c : cases) {
        shortest = c.shortest;
        pops = 0;
        // The filter is not typed again for the second round, so Back in the first round must have
        // cleared the master search and left the category filter alone.
        s->key(Qt::Key_Left); // back to the category column
        clock.advance(1000);
        s->key(Qt::Key_Return);
        EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch) << c.shortest;
        EXPECT_EQ(s->chQuery(), "0003");
        EXPECT_TRUE(s->masterActive());
        // A timer still live here would mean that the search waits for the typing pause.
        EXPECT_TRUE(std::none_of(fires.begin(), fires.end(), [](const auto& f) { return *f.first; }))
            << "submitted at once, without the typing pause";
        ASSERT_TRUE(hitsShown(*s)) << c.shortest;
        // Each category has titles 0000 to 0004, so exactly one per category matches. The names
        // are sorted because the order of hits is not under test.
        QStringList names;
        for (const MasterHit& h : s->master()->hits())
            names << h.channel.name;
        names.sort();
        EXPECT_EQ(names, QStringList({"Action 0003", "Drama 0003"}));

        clock.advance(1000);
        s->key(Qt::Key_Escape);
        EXPECT_EQ(!s->masterActive(), c.clears) << c.shortest;
        // At 600 Back is spent on clearing the search and the browser stays; at 599 the search
        // stays and Back leaves, which counts one pop.
        EXPECT_EQ(pops, c.clears ? 0 : 1) << c.shortest;
        if (!c.clears)
            s->_clearMaster();
    }
}

TEST_F(BrowserLandingTest, LiveSearchFindsByOneCjkCharacterCapsAt1500AndReadsAReloadedCatalogueAnew)
{
    auto data = std::make_shared<PlaylistData>();
    // 2000 matching channels exceed the cap of 1500, so both the cut and the capped flag can be
    // checked.
    for (int i = 0; i < 2000; ++i)
        data->liveTv.append(liveChannel(QStringLiteral("Match %1").arg(i), QStringLiteral("Sport"), i));
    data->liveTv.append(liveChannel(QStringLiteral("新闻 台"), QStringLiteral("Asia"), 5000));
    fixedCatalog = data;
    auto s = openWith(ContentSection::live, sources());

    s->setChQuery("m"); // one Latin letter: no search
    EXPECT_TRUE(delayed.empty());
    s->setChQuery("新"); // one CJK character searches
    // The recorded delay is the sign that a search was scheduled; the single Latin letter above
    // left none.
    ASSERT_EQ(delayed.size(), 1u);
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->liveSearchActive(); }, 30000));
    ASSERT_EQ(s->chCount(), 1);
    EXPECT_EQ(s->items().first().name, "新闻 台");

    s->setChQuery("match");
    runDelays();
    // The search is still active from the query before, so the count must grow past 1 to show that
    // the new result has arrived.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->liveSearchActive() && s->chCount() > 1; }, 30000));
    EXPECT_EQ(s->chCount(), 1500);
    EXPECT_TRUE(s->liveCapped());

    // A reloaded catalogue is a new list: its own corpus answers.
    auto reloaded = std::make_shared<PlaylistData>();
    for (int i = 0; i < 3; ++i)
        reloaded->liveTv.append(liveChannel(QStringLiteral("Match Day %1").arg(i), QStringLiteral("Sport"), i));
    fixedCatalog = reloaded;
    // No name in the first list contains "match d" (they read "Match 12"), so three hits can only
    // come from the reloaded one.
    s->setChQuery("match d");
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->liveSearchActive() && s->chCount() == 3; }, 30000));
    EXPECT_FALSE(s->liveCapped());
    EXPECT_EQ(s->items().first().name, "Match Day 0");
}

TEST_F(BrowserLandingTest, OkOnALiveSearchHitShowsItInsideItsCategoryThenPlaysIt)
{
    // Numbers not divisible by 3 are "Sky News": 1, 2, 4, 5, 7, 8, 10 and 11. Of these the odd
    // ones are in "Odd" and the even ones have no group, so the search finds four of each kind.
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < 12; ++i)
        data->liveTv.append(liveChannel(QStringLiteral("%1 %2").arg(i % 3 ? "Sky News" : "BBC").arg(i),
                                        i % 2 ? QStringLiteral("Odd") : QString(), i));
    fixedCatalog = data;
    QList<Channel> played;
    BrowserSources src = sources();
    src.play = [&played](const Channel& c) { played.append(c); };
    auto s = openWith(ContentSection::live, src);
    s->setChQuery("sky news");
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->liveSearchActive(); }, 30000));
    s->key(Qt::Key_Right);
    ASSERT_EQ(s->zone(), BrowserScreenState::Zone::ch);

    // One hit of a named category and one without a category.
    for (const bool named : {true, false}) {
        // Playing the first hit closes the search, so the second round types it again.
        if (!s->liveSearchActive()) {
            s->setChQuery("sky news");
            runDelays();
            ASSERT_TRUE(olvotest::waitUntil([&] { return s->liveSearchActive(); }, 30000));
            s->key(Qt::Key_Right);
        }
        // Finds the first hit of the wanted kind. Row 0 is passed over so that the tap has to move
        // the focus.
        int row = -1;
        for (int i = 0; i < s->items().size() && row < 0; ++i)
            if (s->items().at(i).groupTitle.isEmpty() != named && i > 0)
                row = i;
        ASSERT_GE(row, 1);
        // A channel with an empty group is listed under this label, and the landing has to find it
        // there.
        const QString category = named ? QStringLiteral("Odd") : QStringLiteral("Uncategorized");
        s->tapItem(row);
        // Copied before OK, because the landing replaces the search results with the category's
        // items.
        const Channel hit = s->items().at(row);
        QSignalSpy scrolls(s.get(), &BrowserScreenState::scrollRequested);
        clock.advance(1000);
        s->key(Qt::Key_Return);
        ASSERT_FALSE(played.isEmpty());
        EXPECT_EQ(played.last().streamUrl, hit.streamUrl) << category.toStdString();
        EXPECT_FALSE(s->liveSearchActive());
        EXPECT_TRUE(s->chQuery().isEmpty());
        EXPECT_EQ(s->cats().at(s->catIndex()), category);
        EXPECT_EQ(s->items().at(s->chFocus()).streamUrl, hit.streamUrl) << category.toStdString();
        frames.frame(0);
        // Other scroll requests may be recorded as well, so it is enough that one of them names
        // the focused row.
        bool centred = false;
        for (const auto& args : scrolls)
            centred |= args.at(0).toInt() == int(BrowserList::items) && args.at(1).toInt() == s->chFocus();
        EXPECT_TRUE(centred) << category.toStdString();
    }
}

TEST_F(BrowserLandingTest, MovieCopyIsAdoptedAndThePlayerReturnCentresTheCellAndHoldsBackASecond)
{
    writePrepared(prepDir.path(), "movies", {{"Films", 9}});
    run(loader.refreshStatuses());
    Navigator nav;
    nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
    // The depth is now 2, home and browser, so a player on top makes it 3 and leaving the browser
    // makes it 1.
    Route* route = nav.pushRoute(BrowserScreen::route(ContentSection::movies));
    QList<Channel> adopted;
    BrowserSources src = sources();
    src.adoptByIdentity = [&adopted](Channel c) { return noted(&adopted, c); };
    auto s = openWith(ContentSection::movies, src);
    s->setRoute(route);
    ASSERT_TRUE(settle(*s));
    s->setGridWidth(700);
    s->key(Qt::Key_Right);
    s->tapItem(4);
    clock.advance(1000);
    s->key(Qt::Key_Return); // a quick OK plays on release

    ASSERT_EQ(nav.depth(), 3);
    const QVariantMap f = nav.current()->properties();
    EXPECT_EQ(f.value("type").toString(), "movie");
    EXPECT_EQ(f.value("title").toString(), "Films 0004");
    // With a single category the row and the record number agree, so cell 4 has id "4" and an
    // address ending in /4.mkv.
    EXPECT_EQ(f.value("storageId").toString(), "4");
    ASSERT_EQ(adopted.size(), 1);
    EXPECT_EQ(adopted[0].id, "4");
    EXPECT_EQ(adopted[0].type, "movie");
    EXPECT_EQ(adopted[0].groupTitle, "Films");
    EXPECT_TRUE(adopted[0].streamUrl.endsWith("/4.mkv"));
    EXPECT_FALSE(adopted[0].tvgId); // every other field empty

    s->key(Qt::Key_Left); // focus wanders to the categories while the player is up
    ASSERT_EQ(s->zone(), BrowserScreenState::Zone::cat);
    // Both spies start after the focus has wandered, so they record just what the return from the
    // player causes.
    QSignalSpy scrolls(s.get(), &BrowserScreenState::scrollRequested);
    QSignalSpy refocus(s.get(), &BrowserScreenState::rootFocusRequested);
    nav.pop();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s->zone() == BrowserScreenState::Zone::ch; }));
    frames.frame(0);
    ASSERT_FALSE(scrolls.isEmpty());
    EXPECT_EQ(scrolls.last().at(0).toInt(), int(BrowserList::grid));
    EXPECT_EQ(scrolls.last().at(1).toInt(), 4);
    EXPECT_FALSE(refocus.isEmpty());
    // 900 ms after the return Back is still held off. The next 200 make it 1100, past the second,
    // and Back leaves.
    clock.advance(900);
    s->navigateBack(); // within a second of the return
    EXPECT_EQ(nav.depth(), 2);
    clock.advance(200);
    s->navigateBack();
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(BrowserLandingTest, MovieWithAnAddressThatIsNoStreamShowsTheNoticeAndOpensNothing)
{
    QList<Channel> rows;
    // The space in the first address makes it unusable as a stream; the second film is there so
    // that the grid has another row.
    for (const char* url : {"http://h/movie/u/p/bad name.mkv", "http://h/movie/u/p/2.mkv"}) {
        Channel c;
        // The size is read before the append, so the films are "m0" and "m1".
        c.id = QStringLiteral("m%1").arg(rows.size());
        c.name = QStringLiteral("Film %1").arg(rows.size());
        c.streamUrl = url;
        c.groupTitle = "Films";
        c.type = "movie";
        rows.append(c);
    }
    run(goodDb.replaceSection("movies", rows));
    // The loader takes its counts from CountStore, not from the database, so the two must be
    // filled to match for the rows to be shown.
    counts.counts.insert("movies", int(rows.size()));
    playlists.attach(m3uRecord());
    run(loader.refreshStatuses());
    Navigator nav;
    nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
    Route* route = nav.pushRoute(BrowserScreen::route(ContentSection::movies));
    QList<Channel> adopted;
    BrowserSources src = sources();
    src.adoptByIdentity = [&adopted](Channel c) { return noted(&adopted, c); };
    auto s = openWith(ContentSection::movies, src);
    s->setRoute(route);
    // A loader notification may start one more read after the first one
    // settled: the key waits for the grid's rows, and the film for the read
    // that the key's move may have started.
    ASSERT_TRUE(olvotest::waitUntil([&] { return idle(*s) && s->dbCount() == 2; }, 30000));
    s->key(Qt::Key_Right);
    ASSERT_TRUE(olvotest::waitUntil(
        [&] {
            const auto focused = s->_focusedChannel();
            return idle(*s) && focused && focused->name == "Film 0";
        },
        30000));
    clock.advance(1000);
    s->key(Qt::Key_Return);
    EXPECT_EQ(nav.depth(), 2);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), "Stream not available");
    EXPECT_TRUE(adopted.isEmpty()) << "nothing is adopted for an item that does not play";
}

TEST_F(BrowserLandingTest, MovieTheRouterWantsNativeOpensThroughItOnceAndItsStandardFallbackPlaysHere)
{
    writePrepared(prepDir.path(), "movies", {{"Films", 3}});
    run(loader.refreshStatuses());
    Navigator nav;
    nav.pushRoute(new Route(QUrl("qrc:/home"), {}, RouteTransition{}));
    Route* route = nav.pushRoute(BrowserScreen::route(ContentSection::movies));
    // Declared before the screen and so destroyed after it, because nativeRun() keeps its address
    // while it waits.
    NativeScreen native;
    BrowserSources src = sources();
    src.wantsMedia3 = [](const Channel& c) { return c.type == "movie"; };
    src.routerOpen = [&native](QObject*, Channel movie, LiveEngineRouter::OpenStandard standard) {
        return nativeRun(&native, movie, standard);
    };
    auto s = openWith(ContentSection::movies, src);
    s->setRoute(route);
    ASSERT_TRUE(settle(*s));
    s->key(Qt::Key_Right);

    // Back from the native screen: no standard player, focus and guard restored.
    clock.advance(1000);
    s->key(Qt::Key_Return);
    ASSERT_EQ(native.opened, 1);
    EXPECT_EQ(native.movies[0].type, "movie");
    EXPECT_TRUE(s->openingMovie());
    clock.advance(1000);
    // The clock has moved past the debounce, so it is the movie already being open that stops this
    // OK.
    s->key(Qt::Key_Return); // a second OK while it is up opens nothing
    EXPECT_EQ(native.opened, 1);
    // Moves the focus away, so that finding it back on the items proves it was restored.
    s->key(Qt::Key_Left);
    native.close();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->openingMovie(); }));
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    // The clock has not moved since the screen closed, so the guard must reach at least one full
    // second from now.
    EXPECT_GE(s->backGuardUntil(), clock.monotonicMs() + 1000);

    // The native screen hands over to the standard player: it opens here
    // once, without asking the router again.
    native.useStandard = true;
    // Moves past the guard and the debounce. The native screen is still marked open from close(),
    // so this run goes straight on to the standard player.
    clock.advance(2000);
    s->key(Qt::Key_Return);
    ASSERT_EQ(native.opened, 2);
    ASSERT_EQ(nav.depth(), 3);
    EXPECT_EQ(nav.current()->properties().value("type").toString(), "movie");
    // wantsMedia3 would still claim this movie; the flag holds while the standard player is up and
    // is gone after the return.
    EXPECT_TRUE(s->forceStandardPlayer());
    nav.pop();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->openingMovie(); }));
    EXPECT_FALSE(s->forceStandardPlayer());
    EXPECT_EQ(native.opened, 2);
}

TEST_F(BrowserLandingTest, TopBarBackChipLeavesFromTheBarAndOtherwiseTakesTheGuardedBackPath)
{
    auto data = std::make_shared<PlaylistData>();
    data->liveTv.append(liveChannel("News", "News", 1));
    fixedCatalog = data;
    BrowserSources src = sources();
    src.navigateBack = [this]() { ++pops; };
    auto s = openWith(ContentSection::live, src);
    s->setBackGuardUntil(clock.monotonicMs() + 1000);
    s->tapTopBack(); // from the categories: the guarded Back path
    EXPECT_EQ(pops, 0);
    s->_onSearchExit(BrowserNode::catSearch, TvSearchExit::up);
    ASSERT_EQ(s->zone(), BrowserScreenState::Zone::top);
    // The clock has not moved since the guard was set, so this pop shows that the bar's chip does
    // not wait for it.
    s->tapTopBack(); // on the bar it leaves at once
    EXPECT_EQ(pops, 1);

    // Right-to-left: the category field's left exit leads to the item field.
    s->setLayoutDirection(Qt::RightToLeft);
    // -1 stands for "no focus was requested".
    int asked = -1;
    QObject::connect(s.get(), &BrowserScreenState::searchFocusRequested, [&](int node) { asked = node; });
    s->_onSearchExit(BrowserNode::catSearch, TvSearchExit::left);
    EXPECT_EQ(asked, int(BrowserNode::chSearch));
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
}

TEST_F(BrowserLandingTest, BackOnAFocusedSearchFieldLeavesTheFieldNotTheBrowser)
{
    auto data = std::make_shared<PlaylistData>();
    data->liveTv.append(liveChannel("News", "News", 1));
    fixedCatalog = data;
    BrowserSources src = sources();
    src.navigateBack = [this]() { ++pops; };
    auto s = openWith(ContentSection::live, src);
    // Focus by touch or pointer brings the zone along.
    s->onSearchFocus(int(BrowserNode::chSearch), true);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    s->onSearchFocus(int(BrowserNode::chSearch), false);
    s->onSearchFocus(int(BrowserNode::catSearch), true);
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::cat);
    s->onSearchFocus(int(BrowserNode::catSearch), false);

    // The route's Back while the item field holds the focus (not typing).
    s->onSearchFocus(int(BrowserNode::chSearch), true);
    // Counts from here, so the single request belongs to the Back that leaves the field.
    QSignalSpy refocus(s.get(), &BrowserScreenState::rootFocusRequested);
    clock.advance(1000);
    s->navigateBack();
    EXPECT_EQ(pops, 0);
    EXPECT_FALSE(s->searchFocusNode());
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::ch);
    EXPECT_EQ(refocus.size(), 1);
    // 300 ms fall within the guard and Back does nothing; with the next 200 it is 500, and Back
    // leaves the browser.
    clock.advance(300);
    s->navigateBack(); // within the field's 350 ms guard
    EXPECT_EQ(pops, 0);
    clock.advance(200);
    s->navigateBack();
    EXPECT_EQ(pops, 1);
}

TEST_F(BrowserLandingTest, LockDialogOnALockedCategoryOnceThePinUnlockedTheGuardUnlocksIt)
{
    auto data = std::make_shared<PlaylistData>();
    data->liveTv.append(liveChannel("Kids 1", "Kids", 1));
    data->liveTv.append(liveChannel("News 1", "News", 2));
    fixedCatalog = data;
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Kids"});
    // Comes after the PIN and the lock are set, so the guard is open while the category is still
    // locked.
    guard.markUnlocked();
    int prompts = 0;
    guard.setPinPrompt([&prompts](QObject*) { return counted(&prompts); });
    BrowserSources src = sources();
    src.parental = &parental;
    auto s = openWith(ContentSection::live, src);
    Navigator nav;
    // The screen was given no route here, so the dialog appears on the root navigator. That one
    // starts empty, which makes the dialog its only entry, at depth 1.
    Navigator::setRoot(&nav);

    clock.advance(1000);
    // Down followed by Repeat without an Up is a held OK, which opens the dialog where a quick
    // press would not.
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Repeat, Qt::Key_Return));
    ASSERT_EQ(nav.depth(), 1);
    auto* dialog = qvariant_cast<QObject*>(nav.current()->properties().value("dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("confirmText").toString(), "Unlock category");
    EXPECT_EQ(dialog->property("title").toString(), "Kids");
    // Closes the dialog with the result true, as its confirm button would; the unlock follows once
    // the screen has resumed.
    nav.popRoute(nav.current(), true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s->lockDialogOpen(); }));
    // nav is local to this test, so the global root must not keep pointing to it.
    Navigator::setRoot(nullptr);
    EXPECT_FALSE(parental.lockedGroups().contains("Kids"));
    EXPECT_EQ(prompts, 0); // the guard was already unlocked

    // The picker's last tile is an edge too.
    s->_onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return));
    s->key(Qt::Key_Menu);
    // Five steps are more than four tiles need, so index 3 shows that the cursor stops at the end
    // instead of wrapping round.
    for (int i = 0; i < 5; ++i)
        s->key(Qt::Key_Right);
    EXPECT_EQ(s->pickerCursor(), 3);
    // Escape closes the picker without a choice, so the section stays as it was.
    s->key(Qt::Key_Escape);
    EXPECT_FALSE(s->pickerOpen());
    EXPECT_EQ(s->section(), ContentSection::live);
}

#include "browser_landing_test.moc"
