/*
 * Tests for the token search over a names index, the provider reordering of its hits and the check
 * that a names file still fits its section. The search cases build the index in memory with
 * indexOf, so record i is entry i of the name list and each hit's ordinal can be turned back into
 * a name. They compare the exact order of hits as well as the counts per tier. The currency check
 * instead runs against a section written to a temporary directory.
 */
#include "services/prepared/names_search.h"
#include "services/prepared/prepared_store.h"
#include "utils/search_keys.h"
#include "support/test_support.h"
#include "names_index_helper.h"

#include <QFile>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::indexOf;
using olvotest::TempDir;

namespace {
QStringList namesOf(const SearchHits& h, const QStringList& names)
{
    QStringList out;
    for (quint32 o : h.ordinals)
        out.append(names.at(o));
    return out;
}
} // namespace

TEST(NamesSearch, ThreeTiers)
{
    const QStringList names{"The Matrix", "Animatrix", "Matrix Reloaded", "Reloaded: The Matrix", "Inception", "Matrix"};
    const NamesIndex idx = indexOf(names);

    // "Matrix Reloaded" and "Matrix" begin with the word (t0 is 2), two names have it at the start
    // of a later word (t1 is 2), and "Animatrix" has it inside a word, which leaves 5 - 2 - 2 = 1.
    // Within a tier, index order is kept.
    auto h = searchNamesTokens(idx, searchTokens(u"matrix"), nullptr, false, 100);
    EXPECT_EQ(namesOf(*h, names), (QStringList{"Matrix Reloaded", "Matrix", "The Matrix", "Reloaded: The Matrix", "Animatrix"}));
    EXPECT_EQ(h->t0, 2);
    EXPECT_EQ(h->t1, 2);
    EXPECT_EQ(h->total, 5);

    // A name must contain both words. Starting with the second query word is not enough for the
    // first tier, so "Reloaded: The Matrix" falls into the next one.
    h = searchNamesTokens(idx, searchTokens(u"matrix reloaded"), nullptr, false, 100);
    EXPECT_EQ(namesOf(*h, names), (QStringList{"Matrix Reloaded", "Reloaded: The Matrix"}));
    EXPECT_EQ(h->t0, 1);
    EXPECT_EQ(h->t1, 1);

    // maxHits 0: nothing collected, everything counted; a cap cuts across tiers.
    h = searchNamesTokens(idx, searchTokens(u"matrix"), nullptr, false, 0);
    EXPECT_TRUE(h->ordinals.isEmpty());
    EXPECT_EQ(h->total, 5);
    h = searchNamesTokens(idx, searchTokens(u"matrix"), nullptr, false, 3);
    EXPECT_EQ(namesOf(*h, names), (QStringList{"Matrix Reloaded", "Matrix", "The Matrix"}));
    EXPECT_EQ(h->total, 5);

    EXPECT_EQ(searchNamesTokens(idx, {}, nullptr, false, 10), SearchHits::empty());
    EXPECT_EQ(searchNamesTokens(NamesIndex{}, {"x"}, nullptr, false, 10), SearchHits::empty());
    EXPECT_TRUE(searchNamesTokens(idx, searchTokens(u"zzz"), nullptr, false, 10)->ordinals.isEmpty());
}

TEST(NamesSearch, CategoryMaskArabicAndWantedCategory)
{
    const QStringList names{"Matrix A", "Matrix B", QString::fromUtf8("ماتريكس matrix"), "Matrix D"};
    const NamesIndex idx = indexOf(names, {0, 1, 0, 0xFFFFFFFFu});
    // One byte per category, where 1 leaves the category out. The length is passed because the
    // first byte is zero. The value 0xFFFFFFFF lies beyond the mask, and "Matrix D" stays in.
    const QByteArray mask("\x00\x01", 2);
    auto h = searchNamesTokens(idx, {"matrix"}, &mask, false, 10);
    // The Arabic name has the word second: tier 1, after the others.
    EXPECT_EQ(namesOf(*h, names), (QStringList{"Matrix A", "Matrix D", names.at(2)}));
    EXPECT_EQ(h->total, 3);
    EXPECT_EQ(h->categories, (QVector<quint32>{0, 0xFFFFFFFFu, 0}));
    h = searchNamesTokens(idx, {"matrix"}, &mask, true, 10);
    EXPECT_EQ(namesOf(*h, names), (QStringList{"Matrix A", "Matrix D"}));
    EXPECT_EQ(h->total, 2);
    h = searchNamesTokens(idx, {"matrix"}, nullptr, false, 10, 1u);
    EXPECT_EQ(namesOf(*h, names), (QStringList{"Matrix B"}));
}

TEST(NamesSearch, ReorderByProviderKeepsTiers)
{
    const QStringList names{"Matrix 1", "Matrix 2", "The Matrix 3", "The Matrix 4", "Animatrix"};
    const NamesIndex idx = indexOf(names);
    const auto h = searchNamesTokens(idx, {"matrix"}, nullptr, false, 10);
    // Entry i is the provider position of ordinal i: ordinal 1 (position 3) comes before ordinal 0
    // (position 4), but neither leaves its tier.
    const auto r = reorderHitsByProvider(h, {4, 3, 1, 0, 2});
    EXPECT_EQ(namesOf(*r, names), (QStringList{"Matrix 2", "Matrix 1", "The Matrix 4", "The Matrix 3", "Animatrix"}));
    EXPECT_EQ(r->t0, h->t0);
    EXPECT_EQ(r->total, h->total);
    // Ordinals beyond the list sort by their own value.
    const auto s = reorderHitsByProvider(h, {9});
    EXPECT_EQ(s->ordinals.first(), 1u);
}

TEST(NamesSearch, IndexIsCurrent)
{
    TempDir dir;
    QVector<PreparedRecord> recs{PreparedRecord{"1", "The Matrix", "http://h/1.mp4", {}, {}, "movie"}};
    const PreparedMeta m = PreparedStoreWriter::writeAll({}, dir.path(), {}, {0}, 0, recs, "movies", 0);
    const QString names = prepared::filePath(dir.path(), "movies", "names");
    EXPECT_TRUE(run(namesIndexIsCurrent(names, 1, m.dataBytes)));
    EXPECT_FALSE(run(namesIndexIsCurrent(names, 2, m.dataBytes)));
    EXPECT_FALSE(run(namesIndexIsCurrent(names, 1, m.dataBytes + 1)));
    QFile f(names);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    EXPECT_FALSE(run(namesIndexIsCurrent(names, 1, m.dataBytes)));
    EXPECT_FALSE(run(namesIndexIsCurrent(dir.file("missing"), 1, m.dataBytes)));

    // The range end is exclusive: "abd" covers bytes 5 to 7, so an end of 7 cuts off its last
    // byte.
    EXPECT_EQ(_indexIn(" abc abd", "abd", 0, 8), 5);
    EXPECT_EQ(_indexIn(" abc abd", "abd", 0, 7), -1);
}
