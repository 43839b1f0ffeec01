// The phone browser's backend over a real catalog.db, prepared stores
// written by the store's own writer, the section loader and the parental
// guard; the live list lives in an in-memory catalogue.
#include "screens/phone_browser/phone_browser_backend.h"

#include "screens/browser_data.h"
#include "screens/phone_browser/phone_browser_controller.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_store.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/live_engine_router.h"
#include "services/storage_service.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

// Checks what the phone browser's backend reports for live, movies and series: load state,
// category names and counts, listings, pages, search and progress. The fixture owns the data
// sources, and backend() wires them in through closures that read the fixture when called, so a
// test can change lists or locks after a backend is built. Prepared sections also need their files
// written, a count in sectionCounts and a loader refresh before use. The index cache, the order
// preference and the clock are process-wide and are reset around each test.
Channel ch(const QString& name, const QString& group, const QString& type, const QString& url = {})
{
    Channel c;
    c.id = QStringLiteral("id-") + name;
    c.name = name;
    // Without a url the address is built from type and name, so two channels alike in both would
    // share one address, and with it one entry in a map keyed by address.
    c.streamUrl = url.isEmpty() ? QStringLiteral("http://127.0.0.1/") + type + QStringLiteral("/") + name : url;
    c.groupTitle = group;
    c.type = type;
    return c;
}

// Writes a prepared section: the titles of each category, in order.
void writePrepared(const QString& dir, const QString& key, const QList<std::pair<QString, QStringList>>& cats)
{
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> categories;
    for (const auto& [name, titles] : cats) {
        PreparedCategory c{name, {}};
        for (const QString& t : titles) {
            PreparedRecord r;
            // The ordinal runs on across categories: after 150 titles in the first category, the
            // first title of the second gets 150. It serves as the record's id and as the
            // category's link to the record, so it is taken before the record is appended.
            const int ord = int(records.size());
            r.id = QString::number(ord);
            r.name = t;
            r.streamUrl = QStringLiteral("http://127.0.0.1/%1/%2.mkv").arg(key).arg(ord);
            r.category = name;
            r.type = key == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movie");
            c.ordinals.append(quint32(ord));
            records.append(r);
        }
        categories.append(c);
    }
    // Positions are the identity, 0, 1, 2 and so on, which keeps the stored order equal to the
    // order the titles were passed in.
    QVector<quint32> positions;
    for (int i = 0; i < records.size(); ++i)
        positions.append(quint32(i));
    PreparedStoreWriter::writeAll(categories, dir, {}, positions, 0, records, key, 0);
}

class PhoneBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock goes in before the guard is initialised, so nothing in the guard's
        // start can depend on real time.
        Clock::install(&clock);
        guard.init();
        BrowserIndexCache::reset();
        ContentOrderPref::resetForTests();
        loader.setPreparedInfo([this](QString section) -> QCoro::Task<std::optional<PreparedSectionInfo>> {
            // A section with no entry counts as 0 and is reported as not prepared. The map is read
            // on each call, so a test sets the count first and then refreshes the loader.
            const int n = sectionCounts.value(section, 0);
            // The coroutine is a lambda without captures that takes the number as a parameter:
            // parameters are copied into the coroutine frame, while captures would die with the
            // closure.
            return [](int n) -> QCoro::Task<std::optional<PreparedSectionInfo>> {
                if (n <= 0)
                    co_return std::nullopt;
                co_return PreparedSectionInfo{n, 1};
            }(n);
        });
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        BrowserIndexCache::reset();
        ContentOrderPref::resetForTests();
    }

    // Restricts the guard to these groups. Removing the PIN afterwards lifts the restriction
    // again, which the size test uses between its rounds.
    void lock(const QSet<QString>& groups)
    {
        parental.setPin(QStringLiteral("1234"));
        parental.setLockedGroups(groups);
    }
    // Builds a new catalogue object on each call, even for equal channels; the data token tells
    // catalogues apart by object, not by content.
    void setLive(QList<Channel> live)
    {
        auto data = std::make_shared<PlaylistData>();
        data->liveTv = std::move(live);
        catalog = data;
    }
    // The closures capture the fixture and the backend gets bare pointers to its members, so a
    // backend must not be used after the fixture is gone. The prepared flag answers alike for
    // movies, series and live.
    std::unique_ptr<ServicesPhoneBrowserBackend> backend(bool prepared, ChannelSortMode order = ChannelSortMode::providerDefault,
                                                         bool hideArabic = false)
    {
        PhoneBackendSources s;
        s.catalog = [this] { return catalog; };
        s.loader = &loader;
        s.prepared = &store;
        s.database = &db;
        s.guard = &guard;
        s.usePrepared = [prepared](CatalogSection) { return prepared; };
        s.continueWatching = [this] { return continueWatching; };
        s.recentLive = [this] { return recentLive; };
        // Each entry holds the position first and the duration second, both in milliseconds and
        // keyed by channel id; an unknown id gives no value, which is different from 0.
        s.vodPositionMs = [this](QString id) { return positions.contains(id) ? std::optional<qint64>(positions[id].first) : std::nullopt; };
        s.vodDurationMs = [this](QString id) { return positions.contains(id) ? std::optional<qint64>(positions[id].second) : std::nullopt; };
        // Addresses missing from the map are dropped without an error and the rest keep the order
        // asked for, which is how a title that has left the catalogue is played out.
        s.resolveByUrls = [this](QStringList urls, int) -> QCoro::Task<QList<Channel>> {
            QList<Channel> out;
            for (const QString& u : urls)
                if (resolvable.contains(u))
                    out.append(resolvable.value(u));
            return [](QList<Channel> out) -> QCoro::Task<QList<Channel>> { co_return out; }(out);
        };
        s.resolveFavourites = [this](int) -> QCoro::Task<QList<Channel>> {
            return [](QList<Channel> out) -> QCoro::Task<QList<Channel>> { co_return out; }(favourites);
        };
        s.order = order;
        s.hideArabic = hideArabic;
        s.seriesArabicFirst = false;
        return std::make_unique<ServicesPhoneBrowserBackend>(s);
    }
    static QStringList names(const QList<Channel>& list)
    {
        QStringList out;
        for (const Channel& c : list)
            out.append(c.name);
        return out;
    }
    // Empty slots become a dash instead of being skipped, so each name stays at its index on the
    // page.
    static QStringList pageNames(const PhonePage& page)
    {
        QStringList out;
        for (const auto& c : page)
            out.append(c ? c->name : QStringLiteral("-"));
        return out;
    }
    // A missing listing and one that is read page by page both come back as an empty list; use
    // total() to tell a paged listing from an empty one.
    QList<Channel> itemsOf(const PhoneListingPtr& l)
    {
        return l && l->items() ? *l->items() : QList<Channel>();
    }

    // Members are built in this order and destroyed in reverse: prefs needs the directory, the
    // parental service needs prefs and clock, and the guard needs the parental service. Moving one
    // above what it uses would hand out an object not yet built.
    olvotest::TempDir dir;
    olvotest::TempDir prepDir;
    ManualClock clock;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    CatalogSectionLoader loader;
    PreparedCatalogService store{prepDir.path()};
    CatalogDatabase db{dir.path()};
    // Null until setLive() runs, which stands for a live list that was never synced.
    PlaylistDataPtr catalog;
    QHash<QString, int> sectionCounts;
    QList<Channel> continueWatching;
    QList<Channel> recentLive;
    QHash<QString, std::pair<qint64, qint64>> positions;
    QHash<QString, Channel> resolvable;
    QList<Channel> favourites;
};

} // namespace

TEST_F(PhoneBackendTest, StateTable)
{
    auto b = backend(true);
    // Movies: idle before this page asked, empty after; ready with data.
    EXPECT_EQ(b->stateOf(ContentSection::movies, false).kind, PhoneLoadKind::idle);
    EXPECT_EQ(b->stateOf(ContentSection::movies, true).kind, PhoneLoadKind::empty);
    // No prepared files are written in this test; the count reported to the loader is enough to
    // make the section ready.
    sectionCounts["movies"] = 3;
    olvotest::run(loader.refreshStatuses());
    EXPECT_EQ(b->stateOf(ContentSection::movies, false), PhoneSectionState::ready());
    EXPECT_EQ(b->dataToken(ContentSection::movies), (PhoneDataToken{loader.revision(), 1, 3, nullptr}));

    // Live: never synced and asked: checking; not asked: idle; channels in memory: ready.
    EXPECT_EQ(b->stateOf(ContentSection::live, true), PhoneSectionState::checking());
    EXPECT_EQ(b->stateOf(ContentSection::live, false).kind, PhoneLoadKind::idle);
    setLive({ch("One", "News", "live")});
    EXPECT_EQ(b->stateOf(ContentSection::live, true), PhoneSectionState::ready());
    const PhoneDataToken t1 = b->dataToken(ContentSection::live);
    setLive({ch("One", "News", "live")});
    EXPECT_NE(b->dataToken(ContentSection::live), t1); // another catalogue object
}

TEST_F(PhoneBackendTest, LiveNamesCountsAndAllList)
{
    // An empty group and one of blanks both land in Uncategorized, and the radio channel counts
    // among the live ones.
    setLive({ch("b", "", "live"), ch("a", "Sports", "live"), ch("c", "  ", "radio"), ch("d", "News", "live"),
             ch("e", "Sports", "live")});
    auto provider = backend(false);
    // Provider order is the order of first appearance: b has no group and comes first, so
    // Uncategorized leads here.
    EXPECT_EQ(olvotest::run(provider->categoryNames(ContentSection::live)),
              (QStringList{"Uncategorized", "Sports", "News"}));
    // The names are kept in an index shared between backends, so it is emptied before the same
    // list is read in another order.
    BrowserIndexCache::reset();
    auto az = backend(false, ChannelSortMode::az);
    EXPECT_EQ(olvotest::run(az->categoryNames(ContentSection::live)), (QStringList{"News", "Sports", "Uncategorized"}));
    const PhoneCounts counts = olvotest::run(az->categoryCounts(ContentSection::live));
    EXPECT_EQ(counts.value(PhoneCat::all()), 5);
    EXPECT_EQ(counts.value(PhoneCat::category("Uncategorized")), 2);
    EXPECT_EQ(counts.value(PhoneCat::category("Sports")), 2);
    const PhoneListingPtr sports = olvotest::run(az->listing(ContentSection::live, PhoneCat::category("Sports")));
    EXPECT_EQ(names(itemsOf(sports)), (QStringList{"a", "e"}));
    const PhoneListingPtr all = olvotest::run(az->listing(ContentSection::live, PhoneCat::all()));
    EXPECT_EQ(names(itemsOf(all)), (QStringList{"a", "b", "c", "d", "e"}));

    // While the guard restricts: no all count, raw category counts, blocked items left out of lists.
    lock({QStringLiteral("Sports")});
    const PhoneCounts locked = olvotest::run(az->categoryCounts(ContentSection::live));
    EXPECT_FALSE(locked.contains(PhoneCat::all()));
    // The count stays at 2 although both channels are blocked; a lock takes items out of the lists
    // but leaves the category's number as it was.
    EXPECT_EQ(locked.value(PhoneCat::category("Sports")), 2);
    EXPECT_EQ(names(itemsOf(olvotest::run(az->listing(ContentSection::live, PhoneCat::all())))),
              (QStringList{"b", "c", "d"}));
}

TEST_F(PhoneBackendTest, LiveListsOfManySizes)
{
    struct Case {
        int size;
        // The switch lies between 5,000 and 5,001 channels: above it the list stays in provider
        // order even when a-z was asked for.
        bool sorted;         // the all list under order az
        // For 100,000 channels the walk passes six full strides (6 x 16,384 = 98,304), and with
        // the yield before the names that makes 7. At 2,500 there is just the first one, at 2,499
        // none.
        int nameYields;      // once before the category names, then every 16,384 channels of the walk
        int filterYields;    // the parental filter of the all list
        // Here the yield before the names does not count, so 100,000 channels give 6, and lists
        // shorter than one stride give 0.
        int countYields;     // the counts of a backend whose names came from the shared index
    };
    const QList<Case> cases = {
        {2499, true, 0, 0, 0},
        {2500, true, 1, 0, 0},
        {5000, true, 1, 2, 0},
        {5001, false, 1, 2, 0},
        {100000, false, 7, 25, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // An index left by the round before would spare the names walk and with it the yields
        // being counted.
        BrowserIndexCache::reset();
        // Lifts the lock of the round before, since the first listing below has to hold the full
        // number of channels.
        parental.removePin();
        QList<Channel> live;
        live.reserve(c.size);
        // Names run backwards, so provider order and a-z differ.
        for (int i = 0; i < c.size; ++i)
            live.append(ch(QStringLiteral("ch%1").arg(c.size - i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("Cat %1").arg(i % 2000), "live"));
        setLive(live);
        auto b = backend(false, ChannelSortMode::az);
        olvotest::run(b->categoryNames(ContentSection::live));
        EXPECT_EQ(b->yields(), c.nameYields);
        const QList<Channel> all = itemsOf(olvotest::run(b->listing(ContentSection::live, PhoneCat::all())));
        ASSERT_EQ(all.size(), c.size);
        // Names are padded to six digits, so comparing them as text agrees with their numbers. In
        // provider order the first name is the highest, which makes this false for an unsorted
        // list.
        EXPECT_EQ(all.first().name < all.last().name, c.sorted);

        lock({QStringLiteral("Cat 7")});
        // yields() adds up over the backend's life, so each step is measured as a difference.
        const int before = b->yields();
        const QList<Channel> visible = itemsOf(olvotest::run(b->listing(ContentSection::live, PhoneCat::all())));
        EXPECT_EQ(b->yields() - before, c.filterYields);
        // Channel i sits in category i % 2000, so one in each full 2,000 is blocked, plus one when
        // the remainder reaches past index 7. 2,499 gives 1 + 1 = 2 (channels 7 and 2007), and
        // 100,000 gives 50 + 0.
        const int blocked = c.size / 2000 + (c.size % 2000 > 7 ? 1 : 0);
        EXPECT_EQ(visible.size(), c.size - blocked);
        for (const Channel& v : visible.mid(0, 50))
            EXPECT_NE(v.groupTitle, QStringLiteral("Cat 7"));
        // The names walk counted the categories: the counts need no walk.
        const int beforeCounts = b->yields();
        const PhoneCounts counts = olvotest::run(b->categoryCounts(ContentSection::live));
        EXPECT_EQ(b->yields(), beforeCounts);
        EXPECT_EQ(counts.value(PhoneCat::category("Cat 7")), blocked);
        // A backend that finds the names in the shared index counts on its own walk.
        auto other = backend(false, ChannelSortMode::az);
        olvotest::run(other->categoryNames(ContentSection::live));
        const int beforeOwn = other->yields();
        EXPECT_EQ(olvotest::run(other->categoryCounts(ContentSection::live)), counts);
        EXPECT_EQ(other->yields() - beforeOwn, c.countYields);
    }
}

TEST_F(PhoneBackendTest, DatabaseSectionListsPagesAndHidesArabic)
{
    QList<Channel> movies;
    for (int i = 0; i < 130; ++i)
        movies.append(ch(QStringLiteral("Film %1").arg(i, 3, 10, QLatin1Char('0')), "Action", "movie"));
    movies.append(ch("Film A", "", "movie"));
    movies.append(ch("فيلم", "أفلام عربية", "movie"));
    movies.append(ch("Locked one", "Adult", "movie"));
    olvotest::run(db.replaceSection(QStringLiteral("movies"), movies));

    auto plain = backend(false, ChannelSortMode::za);
    const QStringList all = olvotest::run(plain->categoryNames(ContentSection::movies));
    EXPECT_EQ(all.size(), 4);
    // By letters alone z-a would end with Action, so Uncategorized is held at the end apart from
    // the sort.
    EXPECT_EQ(all.last(), QStringLiteral("Uncategorized"));
    auto hidden = backend(false, ChannelSortMode::az, true);
    const QStringList shown = olvotest::run(hidden->categoryNames(ContentSection::movies));
    EXPECT_FALSE(shown.contains(QStringLiteral("أفلام عربية")));
    EXPECT_FALSE(olvotest::run(hidden->categoryCounts(ContentSection::movies)).contains(PhoneCat::category("أفلام عربية")));

    const PhoneListingPtr action = olvotest::run(plain->listing(ContentSection::movies, PhoneCat::category("Action")));
    ASSERT_EQ(action->total(), 130);
    // A database listing knows its total but carries no items; they come through read().
    EXPECT_FALSE(action->items());
    // In z-a order offset 0 is Film 129, so offset 120 is Film 009. Of the 60 asked for, the 10
    // that are left come back.
    const PhonePage page = olvotest::run(action->read(120, 60));
    EXPECT_EQ(pageNames(page).first(), QStringLiteral("Film 009")); // z-a
    EXPECT_EQ(page.size(), 10);
    // An offset equal to the total is a valid request and gives an empty page.
    EXPECT_TRUE(olvotest::run(action->read(130, 60)).isEmpty());
    EXPECT_TRUE(itemsOf(olvotest::run(plain->listing(ContentSection::movies, PhoneCat::all()))).isEmpty());
}

TEST_F(PhoneBackendTest, MasterSearchNeverReturnsBlockedOrHiddenCategories)
{
    olvotest::run(db.replaceSection(QStringLiteral("movies"),
                                    {ch("Star One", "Action", "movie"), ch("Star Two", "Adult", "movie"),
                                     ch("Star Three", "أفلام عربية", "movie"), ch("Star Four", "Drama", "movie")}));
    writePrepared(prepDir.path(), QStringLiteral("series"),
                  {{"Kids", {"Star Kids"}}, {"Adult", {"Star Night"}}, {"Drama", {"Star Drama"}}});
    sectionCounts["series"] = 3;
    olvotest::run(loader.refreshStatuses());
    lock({QStringLiteral("Adult")});

    // Two rules cut the four matches to two: the lock takes out Star Two, and the hide-Arabic
    // setting takes out Star Three.
    auto dbBackend = backend(false, ChannelSortMode::az, true);
    auto fetch = dbBackend->masterFetch(ContentSection::movies);
    ASSERT_TRUE(fetch);
    auto page = olvotest::run(fetch(QStringLiteral("star"), 0, 60, [] { return false; }));
    ASSERT_TRUE(page);
    QStringList got;
    for (const MasterHit& h : page->hits)
        got.append(h.channel.name);
    // Sorted so that the check does not depend on the order in which hits are returned.
    got.sort();
    EXPECT_EQ(got, (QStringList{"Star Four", "Star One"}));

    auto prepBackend = backend(true, ChannelSortMode::az);
    auto pfetch = prepBackend->masterFetch(ContentSection::series);
    olvotest::run(prepBackend->prepareSearch(ContentSection::series));
    std::optional<MasterPageResult> ppage;
    // The prepared search may answer that it is still preparing, so the query is sent again until
    // a page arrives that is neither preparing nor failed.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        ppage = olvotest::run(pfetch(QStringLiteral("star"), 0, 60, [] { return false; }));
        return ppage && !ppage->preparing && !ppage->failed;
    }));
    got.clear();
    for (const MasterHit& h : ppage->hits)
        got.append(h.channel.name);
    got.sort();
    EXPECT_EQ(got, (QStringList{"Star Drama", "Star Kids"}));
    // Live has no such search: the function returned is empty, and callers have to test it before
    // calling.
    EXPECT_FALSE(backend(true)->masterFetch(ContentSection::live));
}

TEST_F(PhoneBackendTest, PreparedPagesKeepTheirPositions)
{
    QStringList titles;
    for (int i = 0; i < 150; ++i)
        titles.append(QStringLiteral("T%1").arg(149 - i, 3, 10, QLatin1Char('0')));
    writePrepared(prepDir.path(), QStringLiteral("movies"), {{"Big", titles}, {"Small", {"Only"}}});
    // 150 titles in Big and one in Small.
    sectionCounts["movies"] = 151;
    olvotest::run(loader.refreshStatuses());

    // Provider order: position i holds the title stored i-th (named 149 - i).
    auto b = backend(true);
    EXPECT_EQ(olvotest::run(b->categoryNames(ContentSection::movies)), (QStringList{"Big", "Small"}));
    EXPECT_EQ(olvotest::run(b->categoryCounts(ContentSection::movies)).value(PhoneCat::category("Big")), 150);
    const PhoneListingPtr big = olvotest::run(b->listing(ContentSection::movies, PhoneCat::category("Big")));
    ASSERT_EQ(big->total(), 150);
    // Offset 120 holds title 149 - 120 = 29, and 30 titles are left up to the last, T000.
    const PhonePage p2 = olvotest::run(big->read(120, 60));
    ASSERT_EQ(p2.size(), 30);
    EXPECT_EQ(p2.first()->name, QStringLiteral("T029"));
    EXPECT_EQ(p2.last()->name, QStringLiteral("T000"));
    EXPECT_EQ(p2.first()->groupTitle, QStringLiteral("Big"));
    EXPECT_EQ(p2.first()->catchupDays, 0);
    // An unknown category gives a listing with a total of 0, not a null pointer.
    EXPECT_EQ(olvotest::run(b->listing(ContentSection::movies, PhoneCat::category("Gone")))->total(), 0);

    // Through the controller: every index holds its own title.
    PhoneBrowserController ctl(b.get(), ContentSection::movies, PhoneBrowserController::Deps{&guard, nullptr, DeviceTier::mid});
    ctl.start();
    ASSERT_TRUE(olvotest::waitUntil([&] { return ctl.listing() && !ctl.listLoading(); }));
    EXPECT_EQ(ctl.selected(), PhoneCat::category("Big"));
    // The first call asks for the page around index 75 and its answer is ignored; the wait below
    // asks again until the item is there.
    ctl.itemAt(75);
    // Index 75 lies in the page from 60 to 119, so once it has arrived the loop can read its 59
    // neighbours without waiting.
    ASSERT_TRUE(olvotest::waitUntil([&] { return ctl.itemAt(75).has_value(); }));
    for (int i = 60; i < 120; ++i)
        ASSERT_EQ(ctl.itemAt(i)->name, QStringLiteral("T%1").arg(149 - i, 3, 10, QLatin1Char('0')));
}

namespace {

// Every thread of the global pool held until `release`: work handed to the
// pool meanwhile waits, so a read that hands it work waits there too.
struct HeldPool {
    QSemaphore started;
    QSemaphore go;
    QList<QFuture<void>> jobs;
    bool released = false;
    HeldPool()
    {
        // One job per pool thread. Each signals once when it runs and then blocks, so taking n
        // signals means that no thread is left free. If other work held a thread, the constructor
        // would wait for it to end.
        const int n = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < n; ++i)
            jobs << QtConcurrent::run([this] {
                started.release();
                go.acquire();
            });
        started.acquire(n);
    }
    void release()
    {
        // The destructor calls this again after a test has released the pool itself; the flag
        // keeps that second call from doing anything.
        if (released)
            return;
        released = true;
        go.release(int(jobs.size()));
        // The jobs use the semaphores of this object, so they have to end before it is destroyed.
        for (QFuture<void>& j : jobs)
            j.waitForFinished();
    }
    ~HeldPool() { release(); }
};

} // namespace

// A page closed while a category of its prepared section waits on the
// hide-Arabic step: the read ends with an empty listing, never touching the
// backend that went with the page.
TEST_F(PhoneBackendTest, AListingWhosePageClosedDuringTheHideStepEndsEmpty)
{
    writePrepared(prepDir.path(), QStringLiteral("movies"), {{"Big", {"A", "B", "C"}}, {"أفلام عربية", {"D"}}});
    sectionCounts["movies"] = 4;
    olvotest::run(loader.refreshStatuses());
    // The reader and the names are there, so the read's first step answers
    // at once and the next one (the hide flags) is where it waits.
    ASSERT_TRUE(olvotest::run(store.reader(QStringLiteral("movies"), loader.revision())));
    olvotest::run(store.ensureNamesIndex(QStringLiteral("movies"), loader.revision()));
    auto b = backend(true, ChannelSortMode::az, /*hideArabic=*/true);
    // Made after the steps above have finished: any pool work of theirs would wait here for a
    // release that comes later.
    HeldPool pool; // the hide flags are worked out in the pool
    // A QCoro task starts running when it is called, so the read is already under way, and held at
    // the hide step, when the backend is destroyed on the next line.
    QCoro::Task<PhoneListingPtr> reading = b->listing(ContentSection::movies, PhoneCat::category("Big"));
    b.reset();
    pool.release();
    const PhoneListingPtr closed = olvotest::run(std::move(reading));
    // Closing the page still gives a listing object, so a caller can ask for its total without a
    // null check.
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->total(), 0);
    // The same read on a page that stays open lists the category.
    EXPECT_EQ(olvotest::run(backend(true, ChannelSortMode::az, true)->listing(ContentSection::movies, PhoneCat::category("Big")))->total(), 3);
}

// A TS channel plays under the raw-TS marker; its Recently Watched row keeps
// the channel's own address, so the page finds it in the catalogue (with a
// catalogue id and without one), and so does a row an earlier run stored
// under the marked address.
TEST_F(PhoneBackendTest, ATsChannelPlayedUnderTheRawTsMarkerIsInRecentlyWatched)
{
    const Channel news = ch("News", "N", "live", QStringLiteral("http://127.0.0.1/live/u/p/101.ts"));
    Channel m3u = ch("Sport", "S", "live", QStringLiteral("http://127.0.0.1/sport.ts"));
    m3u.id.clear();
    const Channel older = ch("Film", "F", "live", QStringLiteral("http://127.0.0.1/live/u/p/7.ts"));
    setLive({news, m3u, older});
    // Keyed by the plain address, so a row that kept the marker would not be found here and would
    // be missing from the page.
    for (const Channel& c : {news, m3u, older})
        resolvable.insert(c.streamUrl, c);
    // Seeded as raw JSON before the storage service exists, so this row keeps its marked address
    // instead of passing through addRecentlyWatched().
    prefs.setStringList(QStringLiteral("recently_watched_live"),
                        {QStringLiteral(R"({"id":"id-Film","name":"Film","stream_url":"http://127.0.0.1/live/u/p/7.ts?olv=ts","group_title":"F","type":"live"})")});

    StorageService storage(&prefs);
    for (const Channel& c : {news, m3u}) {
        const Channel played = LiveEngineRouter::channelForDirectPush(c);
        ASSERT_TRUE(played.streamUrl.endsWith(QLatin1String("?olv=ts"))) << played.streamUrl.toStdString();
        olvotest::run(storage.addRecentlyWatched(played));
    }
    const QList<Channel> stored = storage.getRecentlyWatchedLive();
    ASSERT_EQ(stored.size(), 3);
    // The newest row comes first. This channel has no id, so its address takes that place, again
    // without the marker.
    EXPECT_EQ(stored.at(0).id, m3u.streamUrl);
    EXPECT_EQ(stored.at(0).streamUrl, m3u.streamUrl);
    EXPECT_EQ(stored.at(1).id, news.id);
    EXPECT_EQ(stored.at(1).streamUrl, news.streamUrl);

    recentLive = storage.getRecentlyWatchedLive();
    EXPECT_EQ(names(itemsOf(olvotest::run(backend(false)->listing(ContentSection::live, PhoneCat::recent())))),
              (QStringList{"Sport", "News", "Film"}));
    // Played again from the page, the older row is the same title: one row.
    olvotest::run(storage.addRecentlyWatched(LiveEngineRouter::channelForDirectPush(older)));
    recentLive = storage.getRecentlyWatchedLive();
    EXPECT_EQ(names(recentLive), (QStringList{"Film", "Sport", "News"}));
}

TEST_F(PhoneBackendTest, RecentFavouritesAndProgress)
{
    const Channel m1 = ch("M1", "Action", "movie"), m2 = ch("M2", "Adult", "movie"), gone = ch("Gone", "Action", "movie");
    const Channel s1 = ch("S1", "Drama", "series"), l1 = ch("L1", "News", "live");
    continueWatching = {s1, m2, gone, m1};
    for (const Channel& c : {m1, m2, s1})
        resolvable.insert(c.streamUrl, c);
    lock({QStringLiteral("Adult")});
    auto b = backend(true);
    // One of four remains: S1 is a series, M2 sits in the locked group, and Gone cannot be
    // resolved from its address.
    EXPECT_EQ(names(itemsOf(olvotest::run(b->listing(ContentSection::movies, PhoneCat::recent())))), QStringList{"M1"});
    favourites = {m1, s1, l1, ch("M3", "Drama", "movie"), m2};
    // Favourites are listed from the last entry back to the first, hence M3 before M1; M2 is
    // locked, and S1 and L1 belong to other sections.
    EXPECT_EQ(names(itemsOf(olvotest::run(b->listing(ContentSection::movies, PhoneCat::favourites())))),
              (QStringList{"M3", "M1"}));
    EXPECT_EQ(names(itemsOf(olvotest::run(b->listing(ContentSection::live, PhoneCat::favourites())))), QStringList{"L1"});

    const qint64 hour = 3600'000;
    continueWatching = {ch("a", "G", "movie"), ch("b", "G", "movie"), ch("c", "G", "movie"), ch("d", "G", "MOVIE"),
                        ch("e", "G", "series"), ch("f", "G", "movie")};
    // Against one hour, a is at 0.8 percent and b at 95 percent, and both are left out; c gives 30
    // / 60 = 0.5 and d gives 6 / 60 = 0.1, its type matching in spite of the capitals. e is a
    // series, and f is left out although it is about half way through its 999 ms.
    positions = {{"id-a", {30'000, hour}},  {"id-b", {57 * 60'000, hour}}, {"id-c", {30 * 60'000, hour}},
                 {"id-d", {6 * 60'000, hour}}, {"id-e", {30 * 60'000, hour}}, {"id-f", {500, 999}}};
    const QHash<QString, double> p = olvotest::run(b->progress(ContentSection::movies));
    EXPECT_EQ(p.size(), 2);
    EXPECT_DOUBLE_EQ(p.value("id-c"), 0.5);
    EXPECT_DOUBLE_EQ(p.value("id-d"), 0.1);
    // The series section reports no progress, even though e is half way through.
    EXPECT_TRUE(olvotest::run(b->progress(ContentSection::series)).isEmpty());
}
