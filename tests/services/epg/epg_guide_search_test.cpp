/*
 * Searches small corpora of channel names and checks ranking, the cap on hits and the points where
 * a running search can be cancelled. A corpus is built once from the channels plus one data flag
 * per channel, and is then searched with different queries. Hits name their channels by index in
 * the corpus, so the expected results are lists of positions. Both the build and the search give
 * an empty result when they are cancelled.
 */
#include "services/epg_guide_search.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

QList<Channel> channels(const QStringList& names)
{
    QList<Channel> out;
    for (const QString& n : names) {
        Channel c;
        c.id = n;
        c.name = n;
        c.type = QStringLiteral("live");
        out << c;
    }
    return out;
}

// The flags hold one byte per name, in the same order; the empty default means that no channel has
// guide data.
GuideSearchCorpusPtr corpus(const QStringList& names, QByteArray flags = {})
{
    return olvotest::run(buildGuideSearchCorpus(channels(names), std::move(flags), [] { return false; }));
}

GuideSearchResult search(const GuideSearchCorpusPtr& c, const QString& q, int cap = 60)
{
    // The result can be dereferenced because this search is never cancelled. A test that cancels
    // has to call searchGuideChannels itself and check for an empty result.
    return *olvotest::run(searchGuideChannels(c, q, [] { return false; }, cap));
}

QList<int> order(const GuideSearchResult& r)
{
    QList<int> out;
    for (const GuideSearchHit& h : r.hits)
        out << h.index;
    return out;
}

} // namespace

TEST(GuideSearch, RanksByTierThenDataThenCorpusOrder)
{
    // Only the last name, "City One" at index 4, is flagged as having guide data.
    const GuideSearchCorpusPtr c = corpus(
        {QStringLiteral("City One HD"), QStringLiteral("Phone City"), QStringLiteral("Cityone"), QStringLiteral("One City"),
         QStringLiteral("City One")},
        QByteArray::fromHex("0000000001"));
    // For "city one", 4 and 0 start with the query and 4 leads by its data; 3 has both words at
    // word starts; 1 and 2 have "one" inside a word. For "one city" the flagged 4 stays behind 3,
    // since data does not lift a channel over a better tier. "hd city" shows that words match in
    // any order but must all be found. Queries without a letter or digit find nothing, not
    // everything.
    const struct {
        const char* query;
        QList<int> expected;
        QList<bool> hasData;
    } cases[] = {
        // Tier 0 (the whole query starts the key) before tier 1 (every word at a
        // word start) before tier 2; inside a tier guide data first.
        {"city one", {4, 0, 3, 1, 2}, {true, false, false, false, false}},
        {"one city", {3, 4, 0, 1, 2}, {false, true, false, false, false}},
        {"ne", {4, 0, 1, 2, 3}, {true, false, false, false, false}},
        {"one", {3, 4, 0, 1, 2}, {false, true, false, false, false}},
        {"hd city", {0}, {false}},
        {"  ", {}, {}},
        {"!!", {}, {}},
        {"zzz", {}, {}},
    };
    for (const auto& k : cases) {
        const GuideSearchResult r = search(c, QString::fromUtf8(k.query));
        EXPECT_EQ(order(r), k.expected) << k.query;
        QList<bool> data;
        for (const GuideSearchHit& h : r.hits)
            data << h.hasData;
        EXPECT_EQ(data, k.hasData) << k.query;
        EXPECT_EQ(r.total, k.expected.size()) << k.query;
        EXPECT_FALSE(r.capped()) << k.query;
    }
}

TEST(GuideSearch, CapAndFlags)
{
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("Sport %1").arg(i);
    // Only channel 70 has data. It has to come first although the cap is 10, so the cap must be
    // applied after ranking, and total still counts all 100 matches.
    QByteArray flags(100, '\0');
    flags[70] = 1;
    const GuideSearchResult r = search(corpus(names, flags), QStringLiteral("sport"), 10);
    EXPECT_EQ(r.hits.size(), 10);
    EXPECT_EQ(r.total, 100);
    EXPECT_TRUE(r.capped());
    EXPECT_EQ(r.hits.first(), (GuideSearchHit{70, true}));
    EXPECT_EQ(r.hits[1].index, 0);

    // Flags of the wrong length count as none.
    const GuideSearchResult w = search(corpus(names, QByteArray(3, '\1')), QStringLiteral("sport 7"), 3);
    for (const GuideSearchHit& h : w.hits)
        EXPECT_FALSE(h.hasData);
    // "Sport 7" and "Sport 70" to "Sport 79" start with the query. Without usable flags they stay
    // in corpus order, and the cap of 3 keeps 7, 70 and 71.
    EXPECT_EQ(order(w), (QList<int>{7, 70, 71}));
    EXPECT_EQ(search(corpus(names), QStringLiteral("sport"), 0).hits.size(), 0);
    EXPECT_EQ(guideSearchTuning(DeviceTier::low).cap, 40);
    EXPECT_EQ(guideSearchTuning(DeviceTier::high).cap, 60);
}

TEST(GuideSearch, CancelPoints)
{
    const GuideSearchCorpusPtr small = corpus({QStringLiteral("A"), QStringLiteral("B")});
    int asked = 0;
    // Fewer than 256 channels never yield: asked before and after the loop.
    EXPECT_FALSE(olvotest::run(searchGuideChannels(small, QStringLiteral("a"), [&] { return ++asked == 2; }, 10)));
    EXPECT_EQ(asked, 2);
    // Building a corpus asks as well, even for a single channel.
    EXPECT_FALSE(olvotest::run(buildGuideSearchCorpus(channels({QStringLiteral("x")}), {}, [] { return true; })));

    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("Channel %1").arg(i);
    const GuideSearchCorpusPtr big = corpus(many);
    // A zero slice yields at every 256th channel; cancelling at the first yield stops there.
    asked = 0;
    // The first question comes before the loop and the second at the first yield, so most of the
    // 5000 channels are not looked at.
    EXPECT_FALSE(olvotest::run(searchGuideChannels(big, QStringLiteral("channel"), [&] { return ++asked == 2; }, 10,
                                                   std::chrono::microseconds(0))));
    EXPECT_EQ(asked, 2);
    // Channel 4999 lies after the last yield point, at 4864 (19 times 256), so finding it shows
    // that a search carries on correctly after its yields.
    const auto done = olvotest::run(searchGuideChannels(big, QStringLiteral("channel 4999"), [] { return false; }, 10,
                                                        std::chrono::microseconds(0)));
    ASSERT_TRUE(done);
    EXPECT_EQ(order(*done), QList<int>{4999});
}
