/*
 * Runs PhoneBrowserController without a window, over a fake backend, a guard on preferences in a
 * temporary directory and a clock that the tests advance by hand. A test fills the backend's
 * fields first and then starts the controller, since starting asks for the names and then the
 * listing of the selection. After that it alternates an action with settle(), which lets pending
 * coroutine results land, and checks both the controller's state and the calls the backend logged.
 * Holding answers back and releasing them in a chosen order is how late and overtaken results are
 * produced.
 */
#include "screens/phone_browser/phone_browser_controller.h"

#include "services/parental_service.h"
#include "services/prefs.h"
#include "screens/phone_browser/phone_browser_fakes.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using phonetest::FakeBackend;
using phonetest::PagedListing;
using phonetest::item;

namespace {

// The member order matters: each member takes pointers to ones declared above it, and destruction
// runs in reverse, so the controller goes first while the backend, guard and clock it points to
// still exist.
struct Rig {
    olvotest::VirtualTime vt;
    olvotest::TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental, &vt};
    FakeBackend backend;
    std::unique_ptr<PhoneBrowserController> ctl;

    Rig() { guard.init(); }
    // A PIN and the given locked groups: the guard restricts.
    void lock(const QSet<QString>& groups)
    {
        parental.setPin(QStringLiteral("1234"));
        parental.setLockedGroups(groups);
    }
    // Builds without starting, so a test can choose the tier. The returned reference is good until
    // the next make() or the end of the Rig, as ctl owns the controller.
    PhoneBrowserController& make(ContentSection s, DeviceTier tier = DeviceTier::mid)
    {
        ctl = std::make_unique<PhoneBrowserController>(&backend, s,
                                                       PhoneBrowserController::Deps{&guard, &vt, tier});
        return *ctl;
    }
    PhoneBrowserController& started(ContentSection s)
    {
        // One settle is enough for the names and the first listing to arrive, unless the backend
        // is told to hold them.
        make(s).start();
        settle();
        return *ctl;
    }
    // Handles the events that are pending and returns. It does not move vt, so a delay measured on
    // the virtual clock needs vt.advance() instead.
    void settle() { QCoreApplication::processEvents(); }
    // Reads every position of the shown list once (as visible rows do).
    void touch(int from, int to)
    {
        for (int i = from; i < to; ++i)
            ctl->itemAt(i);
    }
};

QStringList namesOf(const QList<Channel>& list)
{
    QStringList out;
    for (const Channel& c : list)
        out.append(c.name);
    return out;
}

} // namespace

// The selection after the names arrive, for movies and series and for live.
TEST(PhoneBrowserController, SelectionFollowsNamesAndGuard)
{
    // An empty locked set means that no PIN is set at all. expectLocked tells whether the category
    // that ends up selected is itself blocked.
    struct Case {
        const char* what;
        ContentSection section;
        QStringList names;
        QSet<QString> locked;
        PhoneCat expected;
        bool expectLocked;
    };
    // With A, B and C where A and B are locked, the selection skips to C. When A and B are the
    // only categories and both are locked there is nothing to skip to, so A is selected and shows
    // as locked. Live starts on "all", so a locked News does not move it.
    const QList<Case> cases = {
        {"first open category", ContentSection::movies, {"A", "B", "C"}, {"A", "B"}, PhoneCat::category("C"), false},
        {"every category blocked: first", ContentSection::series, {"A", "B"}, {"A", "B"}, PhoneCat::category("A"), true},
        {"no categories: favourites", ContentSection::movies, {}, {}, PhoneCat::favourites(), false},
        {"nothing blocked: first", ContentSection::movies, {"X", "Y"}, {}, PhoneCat::category("X"), false},
        {"live keeps all", ContentSection::live, {"News", "Kids"}, {"News"}, PhoneCat::all(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Rig for each case, so that a PIN and locked groups do not carry over to the next
        // one.
        Rig rig;
        if (!c.locked.isEmpty())
            rig.lock(c.locked);
        rig.backend.names = c.names;
        auto& ctl = rig.started(c.section);
        EXPECT_TRUE(ctl.namesLoaded());
        EXPECT_EQ(ctl.selected(), c.expected);
        EXPECT_EQ(ctl.locked(), c.expectLocked);
        if (c.expectLocked) {
            EXPECT_EQ(ctl.count(), 0);
            EXPECT_FALSE(ctl.itemAt(0));
        }
    }
}

TEST(PhoneBrowserController, LiveSelectionThatVanishesFallsBackToAll)
{
    Rig rig;
    rig.backend.names = {"News", "Kids"};
    // Only Kids gets a listing. The fake answers an empty one for other categories, so a count of
    // 1 proves that the selection took hold.
    rig.backend.listings[PhoneCat::category("Kids")] =
        std::make_shared<PhoneListListing>(QList<Channel>{item("k1", "Kids", "live")});
    auto& ctl = rig.started(ContentSection::live);
    ctl.select(PhoneCat::category("Kids"));
    rig.settle();
    ASSERT_EQ(ctl.count(), 1);

    rig.backend.names = {"News"};
    // The names are read again only when the token differs from the last one seen; the signal
    // alone is not enough. That makes two reads here: one at the start and one for this change.
    rig.backend.token.a = 2; // the catalogue changed
    emit rig.backend.changes();
    rig.settle();
    EXPECT_EQ(ctl.selected(), PhoneCat::all());
    EXPECT_EQ(rig.backend.namesCalls, 2);
    // An unchanged token reads nothing again.
    emit rig.backend.changes();
    rig.settle();
    EXPECT_EQ(rig.backend.namesCalls, 2);
}

TEST(PhoneBrowserController, PanelAndChipsBySection)
{
    Rig rig;
    // With 20 categories the panel has 21 entries, favourites and then all of them. The chips are
    // cut shorter: the selected c5, favourites and 16 of the 19 other categories.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("c%1").arg(i));
    rig.backend.names = many;
    auto& series = rig.started(ContentSection::series);
    // Series: no all, no recent.
    EXPECT_EQ(series.panel().mid(0, 2), (QList<PhoneCat>{PhoneCat::favourites(), PhoneCat::category("c0")}));
    EXPECT_EQ(series.panel().size(), 21);
    series.select(PhoneCat::category("c5"));
    const QList<PhoneCat> chips = series.chips();
    EXPECT_EQ(chips.first(), PhoneCat::category("c5"));
    EXPECT_EQ(chips.at(1), PhoneCat::favourites());
    EXPECT_EQ(chips.size(), 2 + 16);
    // The first chip is skipped because it is c5 itself; the check is that c5 does not appear a
    // second time at its usual place.
    EXPECT_FALSE(chips.mid(1).contains(PhoneCat::category("c5")));

    Rig live;
    live.backend.names = {"News"};
    auto& l = live.started(ContentSection::live);
    EXPECT_EQ(l.panel(), (QList<PhoneCat>{PhoneCat::all(), PhoneCat::favourites(), PhoneCat::recent(),
                                          PhoneCat::category("News")}));
}

TEST(PhoneBrowserController, LoadIsRequestedOnceWhenIdleAndRetryForces)
{
    Rig rig;
    // An idle section makes the controller ask for a load by itself. The log holds the force flag
    // of each request, so comparing the whole list checks both how often and how it was asked.
    rig.backend.state = PhoneSectionState::idle();
    auto& ctl = rig.started(ContentSection::movies);
    EXPECT_EQ(rig.backend.loadRequests, QList<bool>{false});
    emit rig.backend.changes();
    EXPECT_EQ(rig.backend.loadRequests, QList<bool>{false}); // asked already

    // The token is left as it was: the names are read now because the section has become ready and
    // none have been read yet.
    rig.backend.state = PhoneSectionState::ready();
    rig.backend.names = {"A"};
    emit rig.backend.changes();
    rig.settle();
    ASSERT_EQ(rig.backend.namesCalls, 1);
    ctl.retry();
    rig.settle();
    EXPECT_EQ(rig.backend.loadRequests, (QList<bool>{false, true}));
    // The names are read again although the token did not change.
    EXPECT_EQ(rig.backend.namesCalls, 2);
}

TEST(PhoneBrowserController, PagesAreEvictedFarthestFirstAndReadAgain)
{
    Rig rig;
    rig.backend.names = {"A"};
    // 15 pages of 60, one more than the 14 that are expected to stay stored.
    auto listing = std::make_shared<PagedListing>(15 * 60);
    rig.backend.listings[PhoneCat::category("A")] = listing;
    auto& ctl = rig.started(ContentSection::movies);
    ASSERT_EQ(ctl.count(), 900);
    ASSERT_EQ(ctl.pageSize(), 60);
    for (int p = 0; p < 15; ++p) {
        // The first call for a position whose page is not stored returns nothing and starts the
        // read, which lands in settle(). Finding the last position of the page afterwards shows
        // that the whole page was stored.
        EXPECT_FALSE(ctl.itemAt(p * 60)); // not read yet: asked for
        rig.settle();
        ASSERT_TRUE(ctl.itemAt(p * 60 + 59)) << p;
    }
    // Sorted because the order of storedPages() is not what is being checked.
    QList<int> stored = ctl.storedPages();
    std::sort(stored.begin(), stored.end());
    QList<int> expected;
    // Reading page 14 pushed out page 0, which is 14 pages away and so the farthest.
    for (int p = 1; p < 15; ++p)
        expected.append(p);
    EXPECT_EQ(stored, expected);
    // One read for each page: the lookups at the page ends were answered from the store.
    EXPECT_EQ(listing->reads.size(), 15);

    // Back up to the top: page 0 is read again, page 14 (farthest) goes.
    EXPECT_FALSE(ctl.itemAt(0));
    rig.settle();
    EXPECT_EQ(ctl.itemAt(0)->name, QStringLiteral("i0"));
    EXPECT_EQ(listing->reads.last(), 0);
    EXPECT_FALSE(ctl.storedPages().contains(14));
    EXPECT_EQ(ctl.storedPages().size(), PhoneBrowserController::kMaxPages);
}

TEST(PhoneBrowserController, LowTierReadsPagesOf48)
{
    Rig rig;
    rig.backend.names = {"A"};
    auto listing = std::make_shared<PagedListing>(100);
    rig.backend.listings[PhoneCat::category("A")] = listing;
    // Not started(), which would build a controller for the mid tier with its pages of 60.
    auto& ctl = rig.make(ContentSection::movies, DeviceTier::low);
    ctl.start();
    rig.settle();
    // Position 50 lies in page 1 (50 / 48), which starts at offset 48 and ends at 95. The log
    // shows that one read and no other, so opening the list does not read a page by itself.
    ctl.itemAt(50);
    rig.settle();
    EXPECT_EQ(listing->reads, QList<int>{48});
    EXPECT_EQ(ctl.itemAt(95)->name, QStringLiteral("i95"));
}

TEST(PhoneBrowserController, FailedPageIsReadAgainWhenAskedAgain)
{
    Rig rig;
    rig.backend.names = {"A"};
    auto listing = std::make_shared<PagedListing>(200);
    // Position 70 lies in page 1, read from offset 60. The listing forgets the offset as it fails,
    // so the second read of it succeeds.
    listing->failOffsets = {60};
    rig.backend.listings[PhoneCat::category("A")] = listing;
    auto& ctl = rig.started(ContentSection::movies);
    const int before = ctl.listRevision();
    EXPECT_FALSE(ctl.itemAt(70));
    rig.settle();
    // A failure leaves neither an in-flight mark nor a stored page behind, so the next itemAt()
    // can start a new read.
    EXPECT_FALSE(ctl.pageInFlight(1));
    EXPECT_FALSE(ctl.storedPages().contains(1));
    EXPECT_EQ(ctl.listRevision(), before); // nothing to show
    EXPECT_FALSE(ctl.itemAt(70)); // asked again
    rig.settle();
    EXPECT_EQ(ctl.itemAt(70)->name, QStringLiteral("i70"));
    EXPECT_EQ(listing->reads, (QList<int>{60, 60}));
}

TEST(PhoneBrowserController, ShortPageKeepsPositionsAndIsReadAgainAtTheGap)
{
    Rig rig;
    rig.backend.names = {"A"};
    auto listing = std::make_shared<PagedListing>(60);
    // Slot 10 comes back as an empty entry inside the page, while 58 and 59 are cut off its end,
    // so the page has 58 entries instead of 60. The count still comes from the listing's total.
    listing->missing = {10, 58, 59};
    rig.backend.listings[PhoneCat::category("A")] = listing;
    auto& ctl = rig.started(ContentSection::movies);
    ctl.itemAt(0);
    rig.settle();
    EXPECT_EQ(ctl.itemAt(9)->name, QStringLiteral("i9"));
    EXPECT_EQ(ctl.itemAt(11)->name, QStringLiteral("i11")); // not moved up onto 10
    EXPECT_EQ(ctl.itemAt(57)->name, QStringLiteral("i57"));
    EXPECT_EQ(ctl.count(), 60);
    // Looking up positions that are filled did not cause a second read, although the page has
    // gaps.
    ASSERT_EQ(listing->reads, QList<int>{0});

    // Reaching the gap reads the page again; the items are there now.
    listing->missing.clear();
    // The revision must rise when the gap is filled, as that is what tells a view to look again.
    const int rev = ctl.listRevision();
    EXPECT_FALSE(ctl.itemAt(10));
    rig.settle();
    EXPECT_EQ(listing->reads, (QList<int>{0, 0}));
    EXPECT_GT(ctl.listRevision(), rev);
    EXPECT_EQ(ctl.itemAt(10)->name, QStringLiteral("i10"));
    // The same second read also filled the end of the page that had been cut off.
    EXPECT_EQ(ctl.itemAt(59)->name, QStringLiteral("i59"));

    // A gap that stays: read once more, then left alone (no endless reads).
    Rig stuck;
    stuck.backend.names = {"A"};
    auto l2 = std::make_shared<PagedListing>(60);
    l2->missing = {5};
    stuck.backend.listings[PhoneCat::category("A")] = l2;
    auto& c2 = stuck.started(ContentSection::movies);
    c2.itemAt(0);
    stuck.settle();
    // Only the first round reads again: the log holds the read for position 0 and this one. The
    // later rounds find the slot still empty and leave it.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(c2.itemAt(5));
        stuck.settle();
    }
    EXPECT_EQ(l2->reads, (QList<int>{0, 0}));
    EXPECT_EQ(c2.itemAt(6)->name, QStringLiteral("i6"));
}

TEST(PhoneBrowserController, StaleListingsNamesAndPagesAreDropped)
{
    Rig rig;
    rig.backend.names = {"A", "B"};
    // The totals differ, 500 and 7, so count() tells which listing is on show.
    auto a = std::make_shared<PagedListing>(500);
    auto b = std::make_shared<PagedListing>(7);
    rig.backend.listings[PhoneCat::category("A")] = a;
    rig.backend.listings[PhoneCat::category("B")] = b;
    auto& ctl = rig.started(ContentSection::movies);
    ASSERT_EQ(ctl.listing(), a);

    // A page of A is in flight when B is chosen; it lands after B's listing.
    a->holdReads = true;
    // Position 100 is in page 1 of A; the read starts and stays held.
    ctl.itemAt(100);
    rig.settle();
    ASSERT_EQ(a->held.size(), 1);
    ctl.select(PhoneCat::category("B"));
    rig.settle();
    ASSERT_EQ(ctl.listing(), b);
    a->releaseAll();
    rig.settle();
    EXPECT_TRUE(ctl.storedPages().isEmpty());
    EXPECT_EQ(ctl.count(), 7);

    // Listings answered out of order: the older one is dropped.
    rig.backend.holdListings = true;
    // No settle between the two choices, so both requests are open at once: index 0 is A's and
    // index 1 is B's.
    ctl.select(PhoneCat::category("A"));
    ctl.select(PhoneCat::category("B"));
    ASSERT_EQ(rig.backend.heldListings.size(), 2);
    EXPECT_TRUE(ctl.listLoading());
    rig.backend.releaseListing(1);
    rig.settle();
    rig.backend.releaseListing(0);
    rig.settle();
    // A's late answer neither replaces B's listing nor brings the loading state back.
    EXPECT_EQ(ctl.listing(), b);
    EXPECT_FALSE(ctl.listLoading());

    // Names answered out of order: the newer answer stands.
    rig.backend.holdListings = false;
    rig.backend.holdNames = true;
    // The fake notes the names at the moment it is asked, so the first held answer carries "old"
    // and the second "new". The token changes before each signal because an unchanged one would
    // read nothing.
    rig.backend.names = {"old"};
    rig.backend.token.a = 5;
    emit rig.backend.changes();
    rig.backend.names = {"new"};
    rig.backend.token.a = 6;
    emit rig.backend.changes();
    ASSERT_EQ(rig.backend.heldNames.size(), 2);
    auto second = rig.backend.heldNames.at(1);
    auto first = rig.backend.heldNames.at(0);
    second.first->complete(second.second);
    rig.settle();
    first.first->complete(first.second);
    rig.settle();
    EXPECT_EQ(ctl.names(), QStringList{"new"});
    // B is no longer among the names, so the selection moves to the first open category.
    EXPECT_EQ(ctl.selected(), PhoneCat::category("new"));
}

TEST(PhoneBrowserController, DisposeDropsLateResultsAndNotifiesNobody)
{
    Rig rig;
    rig.backend.names = {"A"};
    rig.backend.holdListings = true;
    auto& ctl = rig.started(ContentSection::movies);
    ASSERT_EQ(rig.backend.heldListings.size(), 1);
    int notes = 0;
    // Connected before dispose(), so a notification sent by dispose() itself would be counted too.
    QObject::connect(&ctl, &PhoneBrowserController::changed, [&] { ++notes; });
    QObject::connect(&ctl, &PhoneBrowserController::listRevisionChanged, [&] { ++notes; });
    ctl.dispose();
    rig.backend.releaseListing(0);
    rig.settle();
    emit rig.backend.changes();
    EXPECT_EQ(notes, 0);
    EXPECT_FALSE(ctl.listing());
}

TEST(PhoneBrowserController, LiveFilterWaits200msAndClearsAtOnce)
{
    Rig rig;
    rig.backend.names = {"News"};
    rig.backend.listings[PhoneCat::all()] = std::make_shared<PhoneListListing>(
        QList<Channel>{item("BBC NEWS", "News", "live"), item("Cartoons", "Kids", "live"), item("News 24", "News", "live")});
    auto& ctl = rig.started(ContentSection::live);
    ASSERT_EQ(ctl.count(), 3);
    ctl.setQuery(QStringLiteral("news"));
    // One millisecond short of the delay, then exactly on it. The filter runs within advance(), so
    // no settle is needed.
    rig.vt.advance(199);
    EXPECT_EQ(ctl.count(), 3);
    const int rev = ctl.listRevision();
    rig.vt.advance(1);
    EXPECT_EQ(ctl.count(), 2);
    EXPECT_GT(ctl.listRevision(), rev);
    EXPECT_EQ(namesOf(*ctl.memoryList()), (QStringList{"BBC NEWS", "News 24"}));
    // Typing on restarts the wait.
    ctl.setQuery(QStringLiteral("news 2"));
    // "news 2" would already leave one item. At 300 ms after it, but 150 ms after the last edit,
    // the old result of two still stands; the 50 ms more complete the 200.
    rig.vt.advance(150);
    ctl.setQuery(QStringLiteral("news 24"));
    rig.vt.advance(150);
    EXPECT_EQ(ctl.count(), 2);
    rig.vt.advance(50);
    EXPECT_EQ(ctl.count(), 1);
    ctl.setQuery(QString());
    // Clearing the query brings the full list back without any time passing.
    EXPECT_EQ(ctl.count(), 3);
}

TEST(PhoneBrowserController, VodQueryDrivesOnlyTheMasterSearch)
{
    Rig rig;
    rig.backend.names = {"A"};
    rig.backend.listings[PhoneCat::category("A")] =
        std::make_shared<PhoneListListing>(QList<Channel>{item("Alpha"), item("Beta")});
    auto& ctl = rig.started(ContentSection::movies);
    // Only Beta contains a "b", yet both items stay: for movies the query never filters the list.
    // One character is also too short for the master search; two start it at once.
    ctl.setQuery(QStringLiteral("b"));
    rig.vt.advance(1000);
    EXPECT_EQ(ctl.count(), 2);
    EXPECT_FALSE(ctl.masterActive());
    ctl.setQuery(QStringLiteral("be"));
    EXPECT_TRUE(ctl.masterActive());
    EXPECT_EQ(ctl.count(), 2);
    // Choosing a category ends the search and empties the query.
    ctl.select(PhoneCat::favourites());
    EXPECT_TRUE(ctl.query().isEmpty());
    EXPECT_FALSE(ctl.masterActive());
}

TEST(PhoneBrowserController, CountsHiddenWhileGuardRestrictsLive)
{
    Rig rig;
    // The locked group is not among the names. It is enough that the guard restricts something for
    // the raw live counts to be hidden.
    rig.lock({QStringLiteral("Secret")});
    rig.backend.names = {"News", "Kids"};
    rig.backend.counts = {{PhoneCat::category("News"), 10}, {PhoneCat::category("Kids"), 4}};
    // Two items against a raw count of 10, so the check below can tell which of the two numbers is
    // shown.
    rig.backend.listings[PhoneCat::category("News")] = std::make_shared<PhoneListListing>(
        QList<Channel>{item("n1", "News", "live"), item("n2", "News", "live")});
    auto& ctl = rig.started(ContentSection::live);
    EXPECT_FALSE(ctl.countFor(PhoneCat::category("News"))); // not asked yet
    ctl.ensureCounts();
    rig.settle();
    ctl.select(PhoneCat::category("News"));
    rig.settle();
    // Raw counts are hidden; the selected category shows what it lists.
    EXPECT_EQ(ctl.countFor(PhoneCat::category("News")), 2);
    EXPECT_FALSE(ctl.countFor(PhoneCat::category("Kids")));
    // With a query the list no longer stands for the whole category, so its own count goes as
    // well.
    ctl.setQuery(QStringLiteral("n1"));
    EXPECT_FALSE(ctl.countFor(PhoneCat::category("News")));

    // Movies counts are shown as they are.
    Rig vod;
    vod.lock({QStringLiteral("Secret")});
    vod.backend.names = {"A", "B"};
    vod.backend.counts = {{PhoneCat::category("A"), 10}, {PhoneCat::category("B"), 4}};
    auto& m = vod.started(ContentSection::movies);
    m.ensureCounts();
    vod.settle();
    EXPECT_EQ(m.countFor(PhoneCat::category("B")), 4);
    EXPECT_EQ(m.countFor(PhoneCat::category("A")), 10);
}

TEST(PhoneBrowserController, GuardChangeReopensTheListingOnlyOnANewRevision)
{
    Rig rig;
    rig.backend.names = {"Secret", "Open"};
    auto& ctl = rig.started(ContentSection::live);
    ctl.select(PhoneCat::category("Secret"));
    rig.settle();
    ASSERT_FALSE(ctl.locked());
    // Locked while the category is already open: its rows must disappear without a new selection.
    rig.lock({QStringLiteral("Secret")});
    rig.settle();
    EXPECT_TRUE(ctl.locked());
    EXPECT_EQ(ctl.count(), 0);
    EXPECT_FALSE(ctl.itemAt(0));
    EXPECT_TRUE(ctl.storedPages().isEmpty());
    // Taken after the lock has been handled, so that what follows is measured from there.
    const int calls = int(rig.backend.listingCalls.size());
    // The same revision again does nothing.
    emit rig.guard.revisionChanged();
    rig.settle();
    EXPECT_EQ(rig.backend.listingCalls.size(), calls);
    EXPECT_TRUE(ctl.locked());
    // Unlocking brings a new revision, and the listing is asked for exactly once more.
    rig.guard.markUnlocked();
    rig.settle();
    EXPECT_FALSE(ctl.locked());
    EXPECT_EQ(rig.backend.listingCalls.size(), calls + 1);
}

TEST(PhoneBrowserController, ProgressAndFavourites)
{
    Rig rig;
    rig.backend.names = {"A"};
    rig.backend.fractions = {{QStringLiteral("m1"), 0.5}};
    auto& ctl = rig.started(ContentSection::movies);
    EXPECT_EQ(ctl.progressOf(item("m1")), 0.5);
    EXPECT_FALSE(ctl.progressOf(item("m2")));
    const Channel c = item("m1");
    EXPECT_FALSE(ctl.isFavourite(c));
    olvotest::run(ctl.toggleFavourite(c));
    EXPECT_TRUE(ctl.isFavourite(c));
    // The backend emits favouritesChanged during the toggle as well, yet the revision rises by one
    // and not two.
    EXPECT_EQ(ctl.favouritesRevision(), 1);

    // Changed elsewhere (a sync, another screen): the hearts follow, and so
    // does the favourites list on show; this page's own toggle leaves the
    // list's rows in place.
    ctl.select(PhoneCat::favourites());
    rig.settle();
    const int calls = int(rig.backend.listingCalls.size());
    // Written straight into the backend, past the controller, to stand for a change made
    // elsewhere. Favourites are kept by stream address.
    rig.backend.favourites.insert(item("m2").streamUrl);
    emit rig.backend.favouritesChanged();
    rig.settle();
    EXPECT_TRUE(ctl.isFavourite(item("m2")));
    EXPECT_EQ(ctl.favouritesRevision(), 2);
    EXPECT_EQ(rig.backend.listingCalls.size(), calls + 1);
    EXPECT_EQ(rig.backend.listingCalls.last(), PhoneCat::favourites());
    olvotest::run(ctl.toggleFavourite(item("m2")));
    EXPECT_EQ(ctl.favouritesRevision(), 3);
    // The page's own toggle raised the revision but did not ask for the listing again.
    EXPECT_EQ(rig.backend.listingCalls.size(), calls + 1);
}
