/*
 * Builds guide indexes from small channel lists and checks how channels become categories and
 * rows, how a build is cancelled, how sorted views are made and how the cache finds an index
 * again. The helper build() runs the build to its end and stands in for the guide with a lookup
 * that goes by the channel's name. Identity matters throughout: rows, data flags and cache entries
 * belong to the list data the index was built from, so the tests keep that list alive while they
 * use the index.
 */
#include "epg_test_support.h"

#include "services/epg_guide_index.h"
#include "services/epg_service.h"
#include "services/prefs.h"
#include "support/test_support.h"

using namespace epgtest;

namespace {

Channel ch(QString name, QString group)
{
    Channel c;
    // The id is copied before the name is moved from; in the other order the id would be taken
    // from a moved-from string.
    c.id = name;
    c.name = std::move(name);
    c.groupTitle = std::move(group);
    c.type = QStringLiteral("live");
    return c;
}

// A schedule of one hour that starts exactly at the test's now, enough for a channel to count as
// having guide data.
EpgSchedule oneProgramme()
{
    EpgEntry e;
    e.title = QStringLiteral("x");
    e.start = QDateTime::fromMSecsSinceEpoch(kNowMs, Qt::UTC);
    e.stop = e.start.addSecs(3600);
    return {e};
}

// Channels whose name starts with "-" have no guide data.
GuideIndexPtr build(const QList<Channel>& list, std::function<bool()> cancelled = [] { return false; })
{
    return olvotest::run(buildGuideIndex(
        list, [](const Channel& c) { return c.name.startsWith(QLatin1Char('-')) ? EpgSchedule() : oneProgramme(); },
        std::move(cancelled)));
}

QStringList keys(const GuideIndex& i)
{
    QStringList out;
    for (const GuideCat& c : i.cats)
        out << c.key;
    return out;
}

QStringList names(const GuideCat& c)
{
    QStringList out;
    for (const GuideRow& r : c.rows())
        out << r.name();
    return out;
}

} // namespace

TEST(GuideIndexBuild, CategoriesInFirstChannelOrderWithDataOnly)
{
    // Sports comes first although its first channel has no data, because a category's place is set
    // by its first channel of either kind. " News " and "News" are trimmed into one category, a
    // blank group falls under Uncategorized, and Nothing is dropped since its sole channel has no
    // data.
    const QList<Channel> list = {
        ch(QStringLiteral("-Sports A"), QStringLiteral("Sports")), ch(QStringLiteral("News 1"), QStringLiteral(" News ")),
        ch(QStringLiteral("-Empty"), QStringLiteral("Nothing")),   ch(QStringLiteral("Sports B"), QStringLiteral("Sports")),
        ch(QStringLiteral("Loose"), QStringLiteral("  ")),         ch(QStringLiteral("News 2"), QStringLiteral("News")),
    };
    const GuideIndexPtr i = build(list);
    ASSERT_TRUE(i);
    EXPECT_EQ(keys(*i), (QStringList{QStringLiteral("Sports"), QStringLiteral("News"), QStringLiteral("Uncategorized")}));
    EXPECT_EQ(i->cats[1].count, 2);
    EXPECT_EQ(names(i->cats[1]), (QStringList{QStringLiteral("News 1"), QStringLiteral("News 2")}));
    EXPECT_TRUE(i->cats[2].isUncategorized());
    // One byte per channel in list order, also for channels without a row: 00 for "-Sports A", 01
    // for "News 1", 00 for "-Empty", then 01 for the last three.
    EXPECT_EQ(*i->dataFlags, QByteArray::fromHex("000100010101"));
    EXPECT_EQ(i->indexOfKey(QStringLiteral("News")), 1);
    EXPECT_EQ(i->indexOfKey(QStringLiteral("Nothing")), -1);
    EXPECT_EQ(&i->cats[0].rows()[0].channel(), &list[3]); // rows point into the given list

    const GuideIndexPtr none = build({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->cats.isEmpty());
    EXPECT_TRUE(none->dataFlags->isEmpty());
    // A cancelled build gives a null pointer, unlike the empty list above, which gives a real
    // index without categories.
    EXPECT_FALSE(build(list, [] { return true; }));
}

TEST(GuideIndexBuild, CancelledAtAYieldGivesNone)
{
    QList<Channel> many;
    for (int k = 0; k < 2000; ++k)
        many << ch(QStringLiteral("C%1").arg(k), QStringLiteral("G%1").arg(k % 7));
    // The first question is answered no and the second yes. The count of exactly 2 at the end
    // shows that the build stops at the first yes and does not ask again.
    int asked = 0;
    // Slow lookups make the build yield; the first check after a yield cancels.
    const GuideIndexPtr r = olvotest::run(buildGuideIndex(
        many,
        [](const Channel&) {
            QThread::usleep(200);
            return oneProgramme();
        },
        [&] { return ++asked > 1; }));
    EXPECT_FALSE(r);
    EXPECT_EQ(asked, 2);
}

TEST(GuideIndexBuild, SortedViewsAreMemoisedAndStable)
{
    const QList<Channel> list = {
        ch(QStringLiteral("beta"), QStringLiteral("B")),  ch(QStringLiteral("Loose"), QString()),
        ch(QStringLiteral("Alpha"), QStringLiteral("a")), ch(QStringLiteral("alpha"), QStringLiteral("a")),
        ch(QStringLiteral("ALPHA"), QStringLiteral("a")), ch(QStringLiteral("Zed"), QStringLiteral("C")),
    };
    const GuideIndexPtr i = build(list);
    // The modes that do not reorder categories hand back the index itself, not an equal copy.
    EXPECT_EQ(i->orderedFor(ChannelSortMode::providerDefault), i);
    EXPECT_EQ(i->orderedFor(ChannelSortMode::favoritesFirst), i);
    const GuideIndexPtr za = i->orderedFor(ChannelSortMode::za);
    // The same pointer, so the second call reuses the sorted view made by the first.
    EXPECT_EQ(i->orderedFor(ChannelSortMode::za), za);
    // Categories compare without regard to case, so "a" sorts below "B". Uncategorized stays last
    // in both directions and is not turned round with the rest.
    EXPECT_EQ(keys(*za), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("Uncategorized")}));
    // Equal lower-cased names keep their channel order.
    EXPECT_EQ(names(za->cats[2]), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("ALPHA")}));
    const GuideIndexPtr az = i->orderedFor(ChannelSortMode::az);
    EXPECT_EQ(keys(*az), (QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Uncategorized")}));
    // Flags follow the channel list and not the category order, so a sorted view can share them.
    EXPECT_EQ(az->dataFlags, i->dataFlags);
}

TEST(GuideIndexBuild, FlagsByIdentityAndTheCache)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file(QStringLiteral("p.json")));
    EpgService::Deps deps;
    deps.directory = dir.path();
    deps.prefs = &prefs;
    EpgService service(deps);
    GuideIndexCache::watch(&service);
    const QList<Channel> list = {ch(QStringLiteral("One"), QStringLiteral("G")), ch(QStringLiteral("-Two"), QStringLiteral("G"))};
    const GuideIndexPtr i = build(list);
    const QList<Channel> sameData = list; // shares the list's data
    QList<Channel> equalCopy = list;
    // Gives the copy its own storage: equal channels at other addresses.
    equalCopy.detach();
    EXPECT_EQ(guideDataFlagsFromIndex(sameData, *i), QByteArray::fromHex("0100"));
    // Flags are found by the channels' addresses, so even an equal list gets none.
    EXPECT_EQ(guideDataFlagsFromIndex(equalCopy, *i), QByteArray::fromHex("0000"));

    GuideIndexCache::store(list, service.dataVersion(), i);
    EXPECT_EQ(GuideIndexCache::lookup(sameData, service.dataVersion()), i);
    // The cache also goes by the list's storage and by the data version; a mismatch in either is a
    // miss.
    EXPECT_FALSE(GuideIndexCache::lookup(equalCopy, service.dataVersion()));
    EXPECT_FALSE(GuideIndexCache::lookup(list, service.dataVersion() + 1));
    // The guide data changed: the cache forgets.
    olvotest::run(service.clearAll());
    EXPECT_FALSE(GuideIndexCache::lookup(list, 0));
    GuideIndexCache::store(list, service.dataVersion(), i);
    EXPECT_EQ(GuideIndexCache::lookup(list, service.dataVersion()), i);
}
