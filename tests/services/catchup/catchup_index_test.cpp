/*
 * Builds catch-up indexes from small in-memory channel lists and checks which channels stay, how
 * many days they get and when a cached index may be handed out again. Two helpers make the input
 * and run the asynchronous builder to its end, so the tests see a finished pointer. The cache test
 * works on static state, so its steps depend on their order: store, look up, invalidate, then
 * store again under the old generation.
 */
#include "services/catchup/catchup_index.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

Channel live(QString id, int days, QString group = QStringLiteral("G"))
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    c.groupTitle = std::move(group);
    c.catchupDays = days;
    c.type = QStringLiteral("live");
    return c;
}

CatchupIndexPtr build(const QList<Channel>& list, CatchupArchivePtr archive, CatchupHidden hidden = {})
{
    return olvotest::run(buildCatchupIndex(list, std::move(archive), [] { return false; }, std::move(hidden)));
}

} // namespace

TEST(CatchupIndex, KeepsArchiveChannelsTheLockDoesNotHide)
{
    auto archive = std::make_shared<CatchupArchive>();
    archive->fingerprint = QStringLiteral("0123456789ab");
    // Channel 2 has 0 days of its own, so the archive's 5 days are its one reason to be kept.
    // Channel 1 has neither and drops out.
    archive->set(QStringLiteral("2"), 5);
    const QList<Channel> list = {live(QStringLiteral("1"), 0, QStringLiteral("News")), live(QStringLiteral("2"), 0, QStringLiteral("News")),
                                 live(QStringLiteral("3"), 2, QStringLiteral("Adult")), live(QStringLiteral("4"), 1, QStringLiteral("Sport"))};
    const CatchupIndexPtr i = build(list, archive, [](const Channel& c) { return c.groupTitle == QLatin1String("Adult"); });
    ASSERT_TRUE(i);
    ASSERT_EQ(i->channels.size(), 2);
    EXPECT_EQ(i->channels[0].id, QStringLiteral("2"));
    EXPECT_EQ(i->channels[1].id, QStringLiteral("4"));
    ASSERT_EQ(i->guide->cats.size(), 2); // the hidden channel's category is gone
    EXPECT_EQ(i->guide->cats[0].key, QStringLiteral("News"));
    EXPECT_EQ(i->daysFor(list[1]), 5);
    EXPECT_EQ(i->daysFor(list[3]), 1);
    EXPECT_EQ(catchupDaysFor(list[0], nullptr), 0);

    // Without an archive only the channels' own days count; none at all gives no rows.
    const CatchupIndexPtr none = build({live(QStringLiteral("1"), 0)}, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->channels.isEmpty());
    EXPECT_TRUE(none->guide->cats.isEmpty());
    EXPECT_TRUE(none->archive->fingerprint.isEmpty());
    // A stop callback that returns true gives a null pointer, unlike the empty but valid index
    // above.
    EXPECT_FALSE(olvotest::run(buildCatchupIndex(list, archive, [] { return true; }, {})));
}

TEST(CatchupIndex, CacheByIdentityAndGeneration)
{
    auto archive = std::make_shared<const CatchupArchive>();
    const QList<Channel> list = {live(QStringLiteral("1"), 3)};
    const CatchupIndexPtr i = build(list, archive);
    const quint64 g = CatchupIndexCache::generation();
    CatchupIndexCache::store(list, archive, 4, i, g);
    const QList<Channel> same = list;
    QList<Channel> copy = list;
    // Detaching gives the copy a buffer of its own: equal content, another identity, so the lookup
    // misses. The plain copy still shares the list's buffer and hits.
    copy.detach();
    EXPECT_EQ(CatchupIndexCache::lookup(same, archive, 4), i);
    EXPECT_FALSE(CatchupIndexCache::lookup(copy, archive, 4));
    EXPECT_FALSE(CatchupIndexCache::lookup(list, std::make_shared<const CatchupArchive>(), 4));
    EXPECT_FALSE(CatchupIndexCache::lookup(list, archive, 5));
    // An index built across an invalidation is not kept.
    CatchupIndexCache::invalidate();
    EXPECT_FALSE(CatchupIndexCache::lookup(list, archive, 4));
    // The generation was read before the invalidation, so this store is dropped although list,
    // archive and days all match.
    CatchupIndexCache::store(list, archive, 4, i, g);
    EXPECT_FALSE(CatchupIndexCache::lookup(list, archive, 4));
}
