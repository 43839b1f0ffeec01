// The library screen's state on fakes and virtual time: the OK gesture
// (carried over from the home, tap, hold), focus after removals, the
// refresh that follows the favourites set, the guard, the similar-title
// offer and the link check before playing.
#include "screens/library_screen.h"

#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/async_result.h"

#include <gtest/gtest.h>

namespace {

class FakeNotifier : public QObject {
    Q_OBJECT
signals:
    void changed(const QString& tag);
};

Channel ch(const QString& name, const QString& type, const QString& group = QStringLiteral("General"),
           const QString& id = {})
{
    Channel c;
    c.name = name;
    c.type = type;
    c.groupTitle = group;
    c.id = id.isEmpty() ? QStringLiteral("id_") + name : id;
    c.streamUrl = QStringLiteral("http://h.test/") + QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
    return c;
}

TvKeyEvent key(TvKeyEvent::Type type, int k) { return TvKeyEvent::make(type, k); }

QCoro::Task<void> done() { co_return; }

template <class T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

class LibraryScreenTest : public ::testing::Test {
protected:
    void open(QList<Channel> input, bool provider = true)
    {
        for (const Channel& c : input)
            if (!favs.contains(c.streamUrl))
                favs.append(c.streamUrl);
        LibrarySources s;
        s.hasProvider = provider;
        s.favorites = [this] { return favs; };
        // The fakes note the call, then hand back a task of a coroutine that
        // takes its answer as a parameter.
        s.resolve = [this](int limit, bool matchNames) {
            resolveCalls.append(matchNames);
            lastLimit = limit;
            auto r = std::make_shared<AsyncResult<LibraryFavorites>>();
            pendingResolves.append(r);
            return AsyncResult<LibraryFavorites>::wait(r);
        };
        s.toggleFavorite = [this](Channel c) {
            favs.removeAll(c.streamUrl);
            emit notifier.changed(QStringLiteral("favorites"));
            return done();
        };
        s.similarOfferFor = [this](QString url) -> std::optional<Channel> {
            return cachedOffers.contains(url) ? std::optional<Channel>(cachedOffers.value(url)) : std::nullopt;
        };
        s.rederiveSimilarOffer = [this](QString url) {
            rederived.append(url);
            return ready(rederiveAnswer);
        };
        s.adoptSimilarFavorite = [this](QString, Channel offer) {
            adoptions.append(offer.name);
            return ready(adoptAnswer);
        };
        s.hiddenDuplicates = [] { return 0; };
        s.notifier = &notifier;
        s.guard = &guard;
        s.timers = &vt;
        s.openPlayer = [this](QObject*, Channel c) {
            played.append(c.name);
            return done();
        };
        s.openSeries = [this](Channel c) {
            seriesOpened.append(c.name);
            return done();
        };
        s.showOptions = [this](Channel c) {
            optionsShown.append(c.name);
            return ready(optionsAnswer);
        };
        s.confirm = [this](OlvoConfirmOptions o) {
            confirms.append(o.body);
            return ready(confirmAnswer);
        };
        s.snack = [this](QString m, QString, int) { snacks.append(m); };
        s.activationKeyDown = [this] { return okHeld; };
        screen = std::make_unique<LibraryScreen>(std::move(input), std::move(s));
        screen->setGeometry(1280, 820, 1280, 820);
        screen->start();
    }
    // As the key router and then the screen's node see it.
    void send(TvKeyEvent::Type type, int k)
    {
        const TvKeyEvent e = key(type, k);
        if (!screen->handleKey(e))
            screen->onKey(e);
        QCoreApplication::processEvents();
    }
    void press(int k)
    {
        send(TvKeyEvent::Down, k);
        send(TvKeyEvent::Up, k);
    }
    QStringList arrangedNames() const
    {
        QStringList out;
        for (const Channel& c : screen->arranged())
            out << c.name;
        return out;
    }
    void addFavorite(const Channel& c)
    {
        favs.append(c.streamUrl);
        emit notifier.changed(QStringLiteral("favorites"));
    }
    void answer(int i, QList<Channel> found, QList<Channel> unavailable = {})
    {
        pendingResolves[i]->complete(LibraryFavorites{std::move(found), std::move(unavailable)});
        QCoreApplication::processEvents();
    }

    olvotest::VirtualTime vt;
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    FakeNotifier notifier;
    QStringList favs;
    std::unique_ptr<LibraryScreen> screen;
    QList<bool> resolveCalls;
    int lastLimit = 0;
    QList<std::shared_ptr<AsyncResult<LibraryFavorites>>> pendingResolves;
    QHash<QString, Channel> cachedOffers;
    SimilarOffer rederiveAnswer;
    std::optional<Channel> adoptAnswer;
    QStringList rederived, adoptions, confirms, snacks, played, seriesOpened, optionsShown;
    std::optional<LibraryOption> optionsAnswer;
    bool confirmAnswer = true;
    bool okHeld = false;
};

TEST_F(LibraryScreenTest, OkHeldFromTheHomeIsSwallowedThenATapPlaysAndAHoldOpensOptionsOnce)
{
    okHeld = true; // the OK that opened the screen is still down
    open({ch("One", "live"), ch("Two", "movie")});
    okHeld = false;
    for (int i = 0; i < 4; ++i)
        send(TvKeyEvent::Repeat, Qt::Key_Return);
    send(TvKeyEvent::Up, Qt::Key_Return);
    EXPECT_TRUE(played.isEmpty());
    EXPECT_TRUE(optionsShown.isEmpty());

    // A short press plays on release.
    press(Qt::Key_Return);
    EXPECT_EQ(played, QStringList{"One"});

    // Held: the first repeat opens the options, once; the release does nothing.
    send(TvKeyEvent::Down, Qt::Key_Return);
    for (int i = 0; i < 5; ++i)
        send(TvKeyEvent::Repeat, Qt::Key_Return);
    send(TvKeyEvent::Up, Qt::Key_Return);
    EXPECT_EQ(optionsShown, QStringList{"One"});
    EXPECT_EQ(played, QStringList{"One"});

    // The context-menu key and Delete open them for the focused tile, not in the header.
    send(TvKeyEvent::Down, Qt::Key_Menu);
    send(TvKeyEvent::Down, Qt::Key_Delete);
    EXPECT_EQ(optionsShown.size(), 3);
    send(TvKeyEvent::Down, Qt::Key_Up); // to the header
    ASSERT_EQ(screen->headerFocus(), 1);
    send(TvKeyEvent::Down, Qt::Key_Delete);
    EXPECT_EQ(optionsShown.size(), 3);
}

TEST_F(LibraryScreenTest, RemovingTheLastOfATabOrOfAllMovesFocusToTheHeader)
{
    open({ch("News", "live"), ch("Film", "movie")});
    screen->selectTab(int(LibraryTab::movies));
    send(TvKeyEvent::Down, Qt::Key_Down); // tab segment → grid
    ASSERT_EQ(screen->tileFocus(), 0);

    optionsAnswer = LibraryOption::remove;
    send(TvKeyEvent::Down, Qt::Key_Menu);
    EXPECT_EQ(screen->tileFocus(), -1);
    EXPECT_EQ(screen->headerFocus(), 3); // the movies segment
    EXPECT_EQ(screen->contentState(), 2);
    EXPECT_EQ(screen->emptyTitle(), "No favorite movies yet");
    EXPECT_EQ(snacks, QStringList{"Removed from favorites"}); // once; the echo changes nothing
    EXPECT_EQ(favs, QStringList{"http://h.test/News"});

    screen->tapTab(int(LibraryTab::all));
    send(TvKeyEvent::Down, Qt::Key_Down);
    ASSERT_EQ(screen->tileFocus(), 0);
    send(TvKeyEvent::Down, Qt::Key_Menu);
    EXPECT_EQ(screen->headerFocus(), 0); // the back chip
    EXPECT_EQ(screen->contentState(), 1);
    EXPECT_EQ(screen->emptyTitle(), "Your library is empty");
    // Nothing visible: arrows keep the back chip.
    send(TvKeyEvent::Down, Qt::Key_Right);
    send(TvKeyEvent::Down, Qt::Key_Down);
    EXPECT_EQ(screen->headerFocus(), 0);
    EXPECT_TRUE(resolveCalls.isEmpty()); // removals never resolve
}

TEST_F(LibraryScreenTest, AChangeDuringARefreshGivesExactlyOneMoreRefresh)
{
    open({ch("A", "live"), ch("B", "live")});
    ASSERT_EQ(arrangedNames(), (QStringList{"B", "A"})); // the newest favourite first
    send(TvKeyEvent::Down, Qt::Key_Right); // focus on A
    ASSERT_EQ(screen->tileFocus(), 1);

    const Channel c = ch("C", "live"), d = ch("D", "live"), e = ch("E", "movie");
    addFavorite(c);
    vt.advance(LibraryScreen::kRefreshMs - 1);
    EXPECT_TRUE(resolveCalls.isEmpty());
    vt.advance(1);
    ASSERT_EQ(resolveCalls, QList<bool>{true}); // the first run matches names
    EXPECT_EQ(lastLimit, 200);

    addFavorite(d); // while the first is in flight (and not yet slow)
    addFavorite(e);
    vt.advance(LibraryScreen::kSlowMs - 100);
    EXPECT_EQ(resolveCalls.size(), 1);

    answer(0, {c});
    EXPECT_EQ(arrangedNames(), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(screen->arranged()[screen->tileFocus()].name, "A"); // focus stays on its item
    vt.advance(LibraryScreen::kRefreshMs - 1);
    EXPECT_EQ(resolveCalls.size(), 1);
    vt.advance(1);
    // A change since the last run asks for name matching again.
    ASSERT_EQ(resolveCalls, (QList<bool>{true, true}));
    answer(1, {c, d, e});
    EXPECT_EQ(arrangedNames(), (QStringList{"D", "C", "B", "A", "E"}));
    vt.advance(60'000);
    EXPECT_EQ(resolveCalls.size(), 2);
}

TEST_F(LibraryScreenTest, ASlowRefreshArmsOneFollowUpAndEchoesScheduleNothing)
{
    open({ch("A", "live"), ch("B", "live")});
    addFavorite(ch("C", "live"));
    vt.advance(LibraryScreen::kRefreshMs);
    ASSERT_EQ(resolveCalls.size(), 1);
    vt.advance(LibraryScreen::kSlowMs); // the run is slow
    // A relink echoed during the run (A's link replaced by another, one
    // removed and one added) asks for no refresh of its own.
    favs.replace(favs.indexOf(QStringLiteral("http://h.test/A")), QStringLiteral("http://h.test/A2"));
    emit notifier.changed(QStringLiteral("favorites"));
    EXPECT_EQ(arrangedNames(), QStringList{"B"});
    answer(0, {ch("C", "live")});
    EXPECT_EQ(arrangedNames(), (QStringList{"C", "B"}));
    vt.advance(LibraryScreen::kFollowUpMs - 1);
    EXPECT_EQ(resolveCalls.size(), 1);
    vt.advance(1);
    ASSERT_EQ(resolveCalls.size(), 2); // the late re-resolution, without name matching
    EXPECT_FALSE(resolveCalls[1]);
    answer(1, {});
    vt.advance(60'000);
    EXPECT_EQ(resolveCalls.size(), 2);
}

TEST_F(LibraryScreenTest, ARelockDropsLockedItemsAtOnceAndClampsFocus)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sports"});
    guard.init();
    guard.markUnlocked();
    open({ch("A", "live"), ch("B", "live", "Sports"), ch("C", "live", "Sports")});
    ASSERT_EQ(screen->arranged().size(), 3);
    send(TvKeyEvent::Down, Qt::Key_Right);
    send(TvKeyEvent::Down, Qt::Key_Right);
    ASSERT_EQ(screen->tileFocus(), 2);

    guard.lockNow();
    EXPECT_EQ(arrangedNames(), QStringList{"A"});
    EXPECT_EQ(screen->counts()[0], 1);
    EXPECT_EQ(screen->tileFocus(), 0);
    EXPECT_EQ(screen->source().size(), 3); // hidden, not dropped
}

TEST_F(LibraryScreenTest, HeaderAndGridMovesSortAndTabs)
{
    open({ch("b-live", "live"), ch("a-live", "live"), ch("Film", "movie"), ch("Show", "series", "Drama", "700")});
    // Newest favourite first in each group.
    EXPECT_EQ(arrangedNames(), (QStringList{"a-live", "b-live", "Film", "Show"}));
    send(TvKeyEvent::Down, Qt::Key_Up); // first row: to the selected tab
    EXPECT_EQ(screen->headerFocus(), 1);
    send(TvKeyEvent::Down, Qt::Key_Right);
    send(TvKeyEvent::Repeat, Qt::Key_Right); // auto-repeat moves too
    EXPECT_EQ(screen->headerFocus(), 3);
    send(TvKeyEvent::Down, Qt::Key_Down); // selects movies, enters the grid
    EXPECT_EQ(screen->tab(), LibraryTab::movies);
    EXPECT_EQ(arrangedNames(), QStringList{"Film"});
    EXPECT_EQ(screen->tileFocus(), 0);

    screen->tapSort();
    EXPECT_EQ(screen->headerFocus(), 5);
    EXPECT_EQ(screen->sort(), LibrarySort::az);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    EXPECT_EQ(screen->sort(), LibrarySort::recent);

    screen->tapTab(int(LibraryTab::all));
    screen->setRtl(true);
    send(TvKeyEvent::Down, Qt::Key_Down);
    ASSERT_EQ(screen->tileFocus(), 0);
    send(TvKeyEvent::Down, Qt::Key_Left); // mirrored: left goes on
    EXPECT_EQ(screen->tileFocus(), 1);

    // A bare series opens its page; a movie plays.
    screen->tapTile(3);
    EXPECT_EQ(seriesOpened, QStringList{"Show"});
    screen->tapTile(2);
    EXPECT_EQ(played, QStringList{"Film"});
}

TEST_F(LibraryScreenTest, PlaceholdersOfferASimilarTitleOrSayWhyTheyCannotPlay)
{
    const Channel cached = ch("Old Film", "movie", "Movies", "unavail:s:abc");
    const Channel derived = ch("Older Film", "movie", "Movies", "unavail:s:xyz");
    const Channel other = ch("Other Cut", "movie", "Movies", "unavail:v:def");
    const Channel absent = ch("Gone", "movie", "Movies", "unavail:ghi");
    open({cached, derived, other, absent});
    const auto at = [this](const QString& name) { return int(arrangedNames().indexOf(name)); };
    Channel offer = ch("New Film", "movie");
    cachedOffers.insert(cached.streamUrl, offer);
    Channel adopted = offer;
    adopted.streamUrl = QStringLiteral("http://h.test/adopted");
    adoptAnswer = adopted;

    // A cached offer asks at once, with the offered name isolated.
    screen->tapTile(at("Old Film"));
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_TRUE(confirms[0].contains(QStringLiteral("\u2068New Film\u2069"))) << confirms[0].toStdString();
    EXPECT_TRUE(rederived.isEmpty());
    EXPECT_EQ(adoptions, QStringList{"New Film"});
    ASSERT_GE(at("New Film"), 0); // took the placeholder's place
    EXPECT_LT(at("Old Film"), 0);
    EXPECT_EQ(screen->tileFocus(), at("New Film"));

    // Without a cached offer it is derived first.
    rederiveAnswer.offer = ch("Newer Film", "movie");
    adopted.streamUrl = QStringLiteral("http://h.test/adopted2");
    adopted.name = QStringLiteral("Newer Film");
    adoptAnswer = adopted;
    screen->tapTile(at("Older Film"));
    EXPECT_EQ(rederived, QStringList{derived.streamUrl});
    EXPECT_EQ(confirms.size(), 2);
    EXPECT_GE(at("Newer Film"), 0);

    // Other placeholders only say why they cannot play, even with an offer cached.
    cachedOffers.insert(other.streamUrl, offer);
    screen->tapTile(at("Other Cut"));
    screen->tapTile(at("Gone"));
    EXPECT_EQ(snacks, (QStringList{"Only another version of this title is in this playlist.",
                                   "This saved title is not in this playlist, so it can\u2019t play here."}));
    EXPECT_EQ(confirms.size(), 2); // placeholders without the similar reason never offer
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(LibraryScreenTest, AdoptingFailingTwiceEndsWithTheUnavailableNotice)
{
    Channel similar = ch("Old Film", "movie", "Movies", "unavail:s:abc");
    open({similar});
    const Channel offer = ch("New Film", "movie");
    cachedOffers.insert(similar.streamUrl, offer);
    rederiveAnswer.offer = offer;
    screen->tapTile(0);
    EXPECT_EQ(adoptions.size(), 2);
    EXPECT_EQ(rederived.size(), 1);
    EXPECT_EQ(snacks, QStringList{"This saved title is not in this playlist, so it can\u2019t play here."});

    // Nothing on offer any more: the placeholder says "not in this playlist".
    snacks.clear();
    cachedOffers.clear();
    rederiveAnswer = {};
    screen->tapTile(0);
    EXPECT_EQ(screen->arranged()[0].id, "unavail:abc");
    EXPECT_EQ(screen->badgeText(screen->arranged()[0]), "Not in this playlist");
}

TEST_F(LibraryScreenTest, OnlyNetworkStreamLinksReachThePlayer)
{
    Channel local = ch("Local", "movie");
    local.streamUrl = QStringLiteral("file:///etc/passwd");
    Channel spaced = ch("Spaced", "live");
    spaced.streamUrl = QStringLiteral("http://h.test/a b");
    open({local, spaced, ch("Fine", "live")});
    for (int i = 0; i < 3; ++i)
        screen->tapTile(i);
    EXPECT_EQ(played, QStringList{"Fine"});
    EXPECT_EQ(snacks.size(), 2);
}

TEST_F(LibraryScreenTest, WithoutAProviderTheInputOrderRanksAndNothingRefreshes)
{
    open({ch("First", "live"), ch("Second", "live")}, false);
    EXPECT_EQ(arrangedNames(), (QStringList{"First", "Second"}));
    addFavorite(ch("Third", "live"));
    vt.advance(60'000);
    EXPECT_TRUE(resolveCalls.isEmpty());
    EXPECT_TRUE(screen->caption().isEmpty());
}

} // namespace

#include "library_screen_test.moc"
