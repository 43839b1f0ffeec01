// The prepared catalogue service over sections written by the real writer:
// readers per generation, whole-section search with its caps, cache and
// backfill, the damaged-section rule, lanes and stream URL lookups.
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "services/prepared/prepared_store_reader.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <limits>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

// Holds a names rebuild at its hook until its gate opens; the hook is
// cleared again when this goes out of scope.
struct HeldBackfill {
    olvotest::Gate gate;
    HeldBackfill()
    {
        g_namesBackfillAfterScanHook = [this] { gate.wait(); };
    }
    ~HeldBackfill() { g_namesBackfillAfterScanHook = nullptr; }
};

PreparedRecord rec(int i, const QString& name, std::optional<QString> category)
{
    PreparedRecord r;
    r.id = QString::number(i);
    r.name = name;
    r.streamUrl = QStringLiteral("http://h/movie/u/p/%1.mkv").arg(i);
    r.logoUrl = QStringLiteral("http://img/%1.jpg").arg(i);
    r.category = std::move(category);
    r.type = QStringLiteral("movie");
    return r;
}

// 2,000 "Matrix <i>" in "Action" (even) or "Drama" (odd), 10 "Inception <i>"
// without a category, and "The Matrix" in "Drama" at the end.
struct Section {
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> categories{{QStringLiteral("Action"), {}}, {QStringLiteral("Drama"), {}}};
    Section()
    {
        for (int i = 0; i < 2000; ++i) {
            const int c = i % 2;
            records.append(rec(i, QStringLiteral("Matrix %1").arg(i), categories[c].name));
            categories[c].ordinals.append(quint32(i));
        }
        for (int i = 2000; i < 2010; ++i)
            records.append(rec(i, QStringLiteral("Inception %1").arg(i), std::nullopt));
        records.append(rec(2010, QStringLiteral("The Matrix"), QStringLiteral("Drama")));
        categories[1].ordinals.append(2010);
    }
};

PreparedMeta writeSection(const QString& dir, const Section& s = Section(), const QString& key = QStringLiteral("movies"))
{
    QVector<quint32> positions;
    for (int i = 0; i < s.records.size(); ++i)
        positions.append(quint32(s.records.size() - 1 - i)); // the provider lists them backwards
    return PreparedStoreWriter::writeAll(s.categories, dir, {}, positions, 0, s.records, key, 0);
}

QString file(const QString& dir, const char* suffix) { return prepared::filePath(dir, QStringLiteral("movies"), suffix); }

MasterSearchPage search(PreparedCatalogService& svc, const QString& q, int limit, int offset, int generation,
                        PreparedSearchOptions o = {})
{
    auto page = run(svc.searchSection(QStringLiteral("movies"), q, limit, offset, generation, std::move(o)));
    EXPECT_TRUE(page.has_value());
    return page.value_or(MasterSearchPage{});
}

class ClockScope {
public:
    ClockScope() { Clock::install(&clock); }
    ~ClockScope() { Clock::install(nullptr); }
    ManualClock clock;
};

} // namespace

TEST(PreparedCatalogService, SearchCapsPagesFromCachedHitsAndShapesRows)
{
    TempDir dir;
    writeSection(dir.path());
    PreparedCatalogService svc(dir.path());

    // One Latin letter: too short, and the section is not even opened.
    const MasterSearchPage shortPage = search(svc, QStringLiteral(" m "), 60, 7, 1);
    EXPECT_EQ(shortPage.state, MasterSearchState::tooShort);
    EXPECT_EQ(shortPage.offset, 7);
    EXPECT_EQ(shortPage.end, 7);
    EXPECT_FALSE(svc.hasReader(QStringLiteral("movies")));

    // 2,001 matches, 1,500 kept: pages of 600 stop at 1,500 with capped set.
    MasterSearchPage p = search(svc, QStringLiteral("matrix"), 600, 0, 1);
    EXPECT_EQ(p.state, MasterSearchState::ok);
    EXPECT_EQ(p.rows.size(), 600);
    EXPECT_EQ(p.total, 2001);
    EXPECT_TRUE(p.hasMore);
    EXPECT_TRUE(p.capped);
    EXPECT_EQ(svc.searchRuns(), 1);
    p = search(svc, QStringLiteral("matrix"), 600, 600, 1);
    EXPECT_EQ(p.end, 1200);
    p = search(svc, QStringLiteral("matrix"), 600, 1200, 1);
    EXPECT_EQ(p.rows.size(), 300);
    EXPECT_EQ(p.offset, 1200);
    EXPECT_EQ(p.end, 1500);
    EXPECT_FALSE(p.hasMore);
    EXPECT_TRUE(p.capped);
    EXPECT_EQ(p.total, 2001);
    // Past the kept hits: an empty ok page; a negative offset counts as 0.
    p = search(svc, QStringLiteral("matrix"), 600, 5000, 1);
    EXPECT_EQ(p.state, MasterSearchState::ok);
    EXPECT_TRUE(p.rows.isEmpty());
    EXPECT_FALSE(p.hasMore);
    EXPECT_EQ(p.offset, 5000);
    EXPECT_EQ(p.end, 1500);
    p = search(svc, QStringLiteral("matrix"), 2, -4, 1);
    EXPECT_EQ(p.offset, 0);
    EXPECT_EQ(p.rows.size(), 2);
    // Limits at the ends of the range: everything kept, or an empty page.
    p = search(svc, QStringLiteral("matrix"), std::numeric_limits<int>::max(), 1400, 1);
    EXPECT_EQ(p.rows.size(), 100);
    EXPECT_EQ(p.end, 1500);
    p = search(svc, QStringLiteral("matrix"), 0, 10, 1);
    EXPECT_TRUE(p.rows.isEmpty());
    EXPECT_EQ(p.end, 10);
    EXPECT_TRUE(p.hasMore);
    // Every page came from the one worker run.
    EXPECT_EQ(svc.searchRuns(), 1);
    EXPECT_EQ(svc.hitsCacheSize(QStringLiteral("movies")), 1);

    // With all kept: the tier-0 names first, "The Matrix" (tier 1) last.
    PreparedSearchOptions all;
    all.maxHits = 5000;
    p = search(svc, QStringLiteral("MATRIX"), 5000, 0, 1, all);
    ASSERT_EQ(p.rows.size(), 2001);
    EXPECT_FALSE(p.capped);
    EXPECT_FALSE(p.hasMore);
    const MasterSearchRow& first = p.rows.first();
    EXPECT_EQ(first.channel.name, QStringLiteral("Matrix 0"));
    EXPECT_EQ(first.channel.id, QStringLiteral("0"));
    EXPECT_EQ(first.channel.streamUrl, QStringLiteral("http://h/movie/u/p/0.mkv"));
    EXPECT_EQ(first.channel.logoUrl, std::optional<QString>(QStringLiteral("http://img/0.jpg")));
    EXPECT_EQ(first.channel.groupTitle, QStringLiteral("Action"));
    EXPECT_EQ(first.channel.type, QStringLiteral("movie"));
    EXPECT_EQ(first.categoryName, QStringLiteral("Action"));
    EXPECT_EQ(first.ord, 0);
    EXPECT_EQ(p.rows.last().channel.name, QStringLiteral("The Matrix"));
    EXPECT_EQ(p.rows.last().ord, 2010);

    // Records without a category: "Uncategorized".
    p = search(svc, QStringLiteral("inception 2003"), 10, 0, 1);
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows.first().categoryName, QStringLiteral("Uncategorized"));

    // Excluded categories are left out and not counted; provider order
    // reverses each tier here.
    PreparedSearchOptions noDrama;
    noDrama.excludeCategories = {QStringLiteral("Drama")};
    noDrama.order = PreparedOrder::provider;
    p = search(svc, QStringLiteral("matrix"), 3, 0, 1, noDrama);
    EXPECT_EQ(p.total, 1000);
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows.at(0).channel.name, QStringLiteral("Matrix 1998"));
    EXPECT_EQ(p.rows.at(1).channel.name, QStringLiteral("Matrix 1996"));
    EXPECT_EQ(svc.searchRuns(), 4);
}

TEST(PreparedCatalogService, HostileQueriesNeverBreakTheSearch)
{
    TempDir dir;
    writeSection(dir.path());
    PreparedCatalogService svc(dir.path());
    const QStringList queries{QStringLiteral("'; DROP TABLE x; --"), QString(20000, QLatin1Char('m')),
                              QString::fromUtf8("ماتريكس 😀 \u202Ematrix"), QStringLiteral("\xD800 x\uFFFF"),
                              QStringLiteral("%_*[]\\"), QString::fromUtf8("😀😀")};
    for (const QString& q : queries) {
        auto page = run(svc.searchSection(QStringLiteral("movies"), q, 60, 0, 1));
        ASSERT_TRUE(page.has_value()) << q.left(20).toStdString();
        EXPECT_TRUE(page->state == MasterSearchState::ok || page->state == MasterSearchState::tooShort);
    }
}

TEST(PreparedCatalogService, ReaderOpensAreSharedAndANewerGenerationWins)
{
    TempDir dir;
    writeSection(dir.path());
    PreparedCatalogService svc(dir.path());

    auto a = svc.reader(QStringLiteral("movies"), 1);
    auto b = svc.reader(QStringLiteral("movies"), 1);
    const auto ra = run(std::move(a));
    const auto rb = run(std::move(b));
    ASSERT_TRUE(ra);
    EXPECT_EQ(ra, rb);
    // The same generation again: the open reader, no new open.
    EXPECT_EQ(run(svc.reader(QStringLiteral("movies"), 1)), ra);

    // An open for generation 2 started while the one for 3 is on its way:
    // both callers get the reader of 3; the older one is closed.
    auto older = svc.reader(QStringLiteral("movies"), 2);
    auto newer = svc.reader(QStringLiteral("movies"), 3);
    const auto r2 = run(std::move(older));
    const auto r3 = run(std::move(newer));
    ASSERT_TRUE(r3);
    // (When the older open had already finished, its reader was replaced.)
    EXPECT_TRUE(r2 == r3 || (r2 && r2->isClosed()));
    EXPECT_EQ(run(svc.reader(QStringLiteral("movies"), 3)), r3);
    EXPECT_NE(r3, ra);
    EXPECT_TRUE(ra->isClosed());
    EXPECT_FALSE(r3->isClosed());

    // invalidate drops the reader and the cache; the files stay.
    search(svc, QStringLiteral("matrix"), 10, 0, 3);
    EXPECT_EQ(svc.hitsCacheSize(QStringLiteral("movies")), 1);
    svc.invalidate(QStringLiteral("movies"));
    EXPECT_FALSE(svc.hasReader(QStringLiteral("movies")));
    EXPECT_EQ(svc.hitsCacheSize(QStringLiteral("movies")), 0);
    EXPECT_TRUE(QFile::exists(file(dir.path(), "meta")));
    EXPECT_TRUE(run(svc.metaOf(QStringLiteral("movies"))).has_value());

    // deleteSection removes the files: the section is not ready any more.
    run(svc.deleteSection(QStringLiteral("movies")));
    EXPECT_FALSE(QFile::exists(file(dir.path(), "meta")));
    EXPECT_FALSE(QFile::exists(file(dir.path(), "data")));
    EXPECT_EQ(search(svc, QStringLiteral("matrix"), 10, 0, 4).state, MasterSearchState::notReady);
}

TEST(PreparedCatalogService, DamagedSectionIsDeletedButNeverWhileItIsBeingWritten)
{
    TempDir dir;
    writeSection(dir.path());
    // New data under the old meta, as in the middle of a writer's commit.
    QFile data(file(dir.path(), "data"));
    ASSERT_TRUE(data.open(QIODevice::Append));
    data.write("extra");
    data.close();
    PreparedCatalogService svc(dir.path());
    {
        const PreparedSectionWriteMark writing(dir.path(), QStringLiteral("movies"));
        EXPECT_EQ(run(svc.reader(QStringLiteral("movies"), 1)), nullptr);
        EXPECT_TRUE(QFile::exists(file(dir.path(), "meta")));
        EXPECT_TRUE(QFile::exists(file(dir.path(), "data")));
    }
    // No write runs any more: the damaged section goes.
    EXPECT_EQ(search(svc, QStringLiteral("matrix"), 10, 0, 2).state, MasterSearchState::notReady);
    EXPECT_FALSE(QFile::exists(file(dir.path(), "meta")));
    EXPECT_FALSE(QFile::exists(file(dir.path(), "data")));

    // A section whose meta cannot be read is just missing: nothing deleted.
    writeSection(dir.path());
    QFile::remove(file(dir.path(), "meta"));
    EXPECT_EQ(run(svc.reader(QStringLiteral("movies"), 3)), nullptr);
    EXPECT_TRUE(QFile::exists(file(dir.path(), "data")));
}

TEST(PreparedCatalogService, MissingNamesIndexIsRebuiltOnceAndThenSearched)
{
    TempDir dir;
    writeSection(dir.path());
    ASSERT_TRUE(QFile::remove(file(dir.path(), "names")));
    PreparedCatalogService svc(dir.path());
    // The rebuild waits at its hook until the test lets it go on.
    HeldBackfill held;
    int changes = 0;
    QObject::connect(&svc, &PreparedCatalogService::backfillingChanged, [&] { ++changes; });

    // Without waiting: preparing, and one backfill starts; a second search
    // meanwhile starts none.
    PreparedSearchOptions noWait;
    noWait.waitForBackfill = false;
    noWait.lane = QStringLiteral("favmatch");
    noWait.maxHits = 80;
    MasterSearchPage p = search(svc, QStringLiteral("matrix"), 40, 0, 1, noWait);
    EXPECT_EQ(p.state, MasterSearchState::preparing);
    EXPECT_TRUE(p.rows.isEmpty());
    EXPECT_EQ(p.total, 0);
    EXPECT_TRUE(svc.backfilling());
    p = search(svc, QStringLiteral("matrix"), 40, 0, 1, noWait);
    EXPECT_EQ(p.state, MasterSearchState::preparing);
    EXPECT_EQ(svc.backfillRuns(), 1);
    held.gate.open();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !svc.backfilling(); }));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(QFile::exists(file(dir.path(), "names")));
    p = search(svc, QStringLiteral("matrix"), 40, 0, 1, noWait);
    EXPECT_EQ(p.state, MasterSearchState::ok);
    EXPECT_EQ(p.rows.size(), 40);
    EXPECT_TRUE(p.capped); // 80 kept of 2,001

    // Waiting (the default): the search rides the rebuild and answers.
    QFile::remove(file(dir.path(), "names"));
    p = search(svc, QStringLiteral("inception"), 60, 0, 2);
    EXPECT_EQ(p.state, MasterSearchState::ok);
    EXPECT_EQ(p.rows.size(), 10);
    EXPECT_EQ(svc.backfillRuns(), 2);

    // While the section loader works on the section, no rebuild starts.
    QFile::remove(file(dir.path(), "names"));
    svc.setSectionBusy([](const QString& s) { return s == QStringLiteral("movies"); });
    p = search(svc, QStringLiteral("inception"), 60, 0, 3);
    EXPECT_EQ(p.state, MasterSearchState::preparing);
    EXPECT_FALSE(run(svc.ensureNamesIndex(QStringLiteral("movies"), 3)));
    EXPECT_EQ(svc.backfillRuns(), 2);
    svc.setSectionBusy({});
    EXPECT_TRUE(run(svc.ensureNamesIndex(QStringLiteral("movies"), 3)));
    EXPECT_EQ(svc.backfillRuns(), 3);
}

TEST(PreparedCatalogService, FailedBackfillIsBlockedForFiveMinutes)
{
    ClockScope clock;
    TempDir dir;
    writeSection(dir.path());
    PreparedCatalogService svc(dir.path());
    ASSERT_TRUE(run(svc.reader(QStringLiteral("movies"), 1)));
    // The open reader keeps its categories; the rebuild needs the file.
    const QString cats = file(dir.path(), "categories");
    ASSERT_TRUE(QFile::rename(cats, cats + QStringLiteral(".away")));
    QFile::remove(file(dir.path(), "names"));

    EXPECT_EQ(search(svc, QStringLiteral("matrix"), 10, 0, 1).state, MasterSearchState::error);
    EXPECT_EQ(svc.backfillRuns(), 1);
    clock.clock.advance(299'000);
    EXPECT_EQ(search(svc, QStringLiteral("matrix"), 10, 0, 1).state, MasterSearchState::error);
    EXPECT_EQ(svc.backfillRuns(), 1);

    // After the block the rebuild is tried again.
    ASSERT_TRUE(QFile::rename(cats + QStringLiteral(".away"), cats));
    clock.clock.advance(2'000);
    EXPECT_EQ(search(svc, QStringLiteral("matrix"), 10, 0, 1).state, MasterSearchState::ok);
    EXPECT_EQ(svc.backfillRuns(), 2);

    // invalidate lifts a block at once.
    QFile::rename(cats, cats + QStringLiteral(".away"));
    QFile::remove(file(dir.path(), "names"));
    EXPECT_EQ(search(svc, QStringLiteral("night"), 10, 0, 1).state, MasterSearchState::error);
    EXPECT_EQ(svc.backfillRuns(), 3);
    svc.invalidate(QStringLiteral("movies"));
    QFile::rename(cats + QStringLiteral(".away"), cats);
    EXPECT_EQ(search(svc, QStringLiteral("night"), 10, 0, 1).state, MasterSearchState::ok);
    EXPECT_EQ(svc.backfillRuns(), 4);
}

TEST(PreparedCatalogService, LanesAreIndependentAndStaleCallersGetNone)
{
    TempDir dir;
    writeSection(dir.path());
    QFile::remove(file(dir.path(), "names"));
    PreparedCatalogService svc(dir.path());
    ASSERT_TRUE(run(svc.reader(QStringLiteral("movies"), 1)));
    // The main lane's first search waits on a names rebuild that the test
    // holds, so it is surely running when the others arrive.
    HeldBackfill held;

    auto older = svc.searchSection(QStringLiteral("movies"), QStringLiteral("matrix 1"), 10, 0, 1);
    // Another lane is not held up by the busy one.
    PreparedSearchOptions fav;
    fav.lane = QStringLiteral("favmatch");
    fav.waitForBackfill = false;
    const auto pOther = run(svc.searchSection(QStringLiteral("movies"), QStringLiteral("matrix 2"), 10, 0, 1, fav));
    ASSERT_TRUE(pOther.has_value());
    EXPECT_EQ(pOther->state, MasterSearchState::preparing);
    auto newer = svc.searchSection(QStringLiteral("movies"), QStringLiteral("matrix 3"), 10, 0, 1);
    held.gate.open();
    const auto pOlder = run(std::move(older));
    const auto pNewer = run(std::move(newer));
    EXPECT_FALSE(pOlder.has_value()); // the same lane had a newer search
    ASSERT_TRUE(pNewer.has_value());
    ASSERT_FALSE(pNewer->rows.isEmpty());
    EXPECT_EQ(pNewer->rows.first().channel.name, QStringLiteral("Matrix 3"));
    EXPECT_EQ(svc.backfillRuns(), 1);

    // The caller's own stale test drops the page: fresh at the first look,
    // stale at the next.
    int looks = 0;
    PreparedSearchOptions o;
    o.isStale = [&looks] { return ++looks > 1; };
    EXPECT_FALSE(run(svc.searchSection(QStringLiteral("movies"), QStringLiteral("matrix 4"), 10, 0, 1, o)).has_value());
    EXPECT_GE(looks, 2);
}

TEST(PreparedCatalogService, RecordsByStreamUrls)
{
    TempDir dir;
    writeSection(dir.path());
    PreparedCatalogService svc(dir.path());
    EXPECT_TRUE(run(svc.recordsByStreamUrls(QStringLiteral("movies"), {})).isEmpty());
    const auto found = run(svc.recordsByStreamUrls(
        QStringLiteral("movies"), {QStringLiteral("http://h/movie/u/p/2010.mkv"), QStringLiteral("http://h/movie/u/p/7.mkv"),
                                   QStringLiteral("http://elsewhere/none")}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).name, QStringLiteral("Matrix 7"));
    EXPECT_EQ(found.at(1).name, QStringLiteral("The Matrix"));
    EXPECT_TRUE(run(svc.recordsByStreamUrls(QStringLiteral("series"), {QStringLiteral("http://h/x")})).isEmpty());
}
