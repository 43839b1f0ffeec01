/*
 * Tests that fix the byte layout of a prepared section on disk and the rules for reading it back.
 * Sections go through PreparedStoreWriter into a temporary directory. The tests then compare raw
 * file bytes with expected ones put together by hand, or open the section with PreparedStoreReader
 * and ask for records and category orders. Further cases damage, cut, swap or remove files between
 * the write and the open, because the meta file's counts and sizes have to agree with the other
 * files. The small byte helpers build the expected contents apart from the writer's own code.
 */
#include "services/prepared/prepared_store.h"
#include "services/prepared/prepared_store_reader.h"
#include "utils/search_keys.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using olvotest::run;
using olvotest::TempDir;

namespace {

// The low byte comes first, and the shifts make the result the same on a host of either byte
// order. u32 and u64 follow the same rule.
QByteArray u16(quint16 v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
QByteArray u32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}
QByteArray u64(quint64 v) { return u32(quint32(v)) + u32(quint32(v >> 32)); }
QByteArray sep() { return QByteArray(1, '\x1F'); }

// A file that cannot be opened gives an empty array, so a missing file and an empty one look alike
// to the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
// ASSERT_TRUE returns only from the function it stands in, so a failed open ends this helper while
// the calling test runs on.
void writeBytes(const QString& path, const QByteArray& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

PreparedRecord rec(QString id, QString name, QString url, std::optional<QString> logo, std::optional<QString> cat)
{
    return PreparedRecord{id, name, url, logo, cat, QStringLiteral("movie")};
}

// A record's index here is its ordinal. positions[i] is the place of record i in the provider's
// list, so {2, 0, 1} means Beta, Gamma, Alpha. Beta has no category, which covers the "none" value
// in the names file.
struct Section3 {
    QVector<PreparedRecord> records{rec("1", "Alpha", "http://h/1.mp4", QString("http://l/1.png"), QString("Drama")),
                                    rec("2", "Beta", "http://h/2.mp4", std::nullopt, std::nullopt),
                                    rec("3", "Gamma", "http://h/3.mp4", std::nullopt, QString("Drama"))};
    QVector<PreparedCategory> categories{PreparedCategory{"Drama", {0, 2}}};
    QVector<quint32> positions{2, 0, 1};
};

// Fixes the time while it is in scope, so that preparedAtMs can be compared exactly. It has to
// exist before the section is written. The clock is a member, so it is still alive when the
// destructor uninstalls it.
class ClockScope {
public:
    ClockScope() { Clock::install(&_clock); }
    ~ClockScope() { Clock::install(nullptr); }
    ManualClock _clock{1'700'000'000'123LL};
};

// The 5 and the 1234 come back in the meta file as prepareElapsedMs and sourceBytes.
PreparedMeta write3(const QString& dir, const QString& section = QStringLiteral("movies"))
{
    Section3 s;
    return PreparedStoreWriter::writeAll(s.categories, dir, {}, s.positions, 5, s.records, section, 1234);
}

QString path(const QString& dir, const char* suffix) { return prepared::filePath(dir, QStringLiteral("movies"), suffix); }

} // namespace

TEST(PreparedStoreFormat, ThreeRecordSectionIsByteExact)
{
    ClockScope clock;
    TempDir dir;
    const PreparedMeta meta = write3(dir.path());

    const QByteArray p0 = "1" + sep() + "Alpha" + sep() + "http://h/1.mp4" + sep() + "http://l/1.png" + sep() + "Drama" + sep() + "movie";
    // An absent logo or category is an empty field and its separator stays, so each payload has
    // six fields. Beta has neither, hence three separators in a row.
    const QByteArray p1 = "2" + sep() + "Beta" + sep() + "http://h/2.mp4" + sep() + sep() + sep() + "movie";
    const QByteArray p2 = "3" + sep() + "Gamma" + sep() + "http://h/3.mp4" + sep() + sep() + "Drama" + sep() + "movie";
    const QByteArray data = u32(p0.size()) + p0 + u32(p1.size()) + p1 + u32(p2.size()) + p2;
    EXPECT_EQ(readAll(path(dir.path(), "data")), data);
    // Each offset points at a record's length prefix, not at its payload. The payloads are 49, 29
    // and 35 bytes, so the offsets are 0, 4 + 49 = 53 and 8 + 49 + 29 = 86.
    EXPECT_EQ(readAll(path(dir.path(), "index")), u64(0) + u64(4 + p0.size()) + u64(8 + p0.size() + p1.size()));
    // Category count, then for each category the name length, the name, the ordinal count and the
    // ordinals: 4 + 2 + 5 + 4 + 8 = 23 bytes, the categoriesBytes value in the meta below.
    const QByteArray cats = u32(1) + u16(5) + "Drama" + u32(2) + u32(0) + u32(2);
    EXPECT_EQ(readAll(path(dir.path(), "categories")), cats);
    const QByteArray keys = " alpha beta gamma";
    // The header holds the record count, the data size and the key size, which tie the index to
    // its data file. Then come the end of each key (" alpha" ends at 6, " beta" at 11, " gamma" at
    // 17), the category of each record with 0xFFFFFFFF for none, and the keys.
    const QByteArray names = QByteArray("OLVN") + u32(1) + u32(3) + u32(data.size()) + u32(keys.size()) + u32(6) + u32(11) +
                             u32(17) + u32(0) + u32(0xFFFFFFFFu) + u32(0) + keys;
    EXPECT_EQ(readAll(path(dir.path(), "names")), names);
    // Drama in provider order: ordinal 2 (position 1), then 0 (position 2).
    EXPECT_EQ(readAll(path(dir.path(), "prov")), u32(3) + u32(2) + u32(0) + u32(1) + u32(2) + u32(0));
    // The text is compared as a whole, so the order of the keys counts too. The hash is the record
    // count and the data size in hex: 12 + 49 + 29 + 35 = 125 bytes gives "3:7d".
    const QByteArray metaJson = QByteArray("{\"v\":1,\"section\":\"movies\",\"count\":3,\"categoryCount\":1,\"hash\":\"3:") +
                                QByteArray::number(data.size(), 16) +
                                "\",\"preparedAtMs\":1700000000123,\"sourceBytes\":1234,\"prepareElapsedMs\":5,\"dataBytes\":" +
                                QByteArray::number(data.size()) + ",\"categoriesBytes\":23,\"provBytes\":24}";
    EXPECT_EQ(readAll(path(dir.path(), "meta")), metaJson);
    EXPECT_EQ(meta.dataBytes, data.size());
    EXPECT_EQ(meta.provBytes, 24);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}, QDir::Files).size(), 0);
}

TEST(PreparedStoreFormat, EncodingEdges)
{
    TempDir dir;
    // Empty section.
    const PreparedMeta empty = PreparedStoreWriter::writeAll({}, dir.path(), {}, {}, 0, {}, "movies", 0);
    EXPECT_EQ(QFileInfo(path(dir.path(), "data")).size(), 0);
    EXPECT_EQ(QFileInfo(path(dir.path(), "index")).size(), 0);
    EXPECT_EQ(readAll(path(dir.path(), "categories")), u32(0));
    // Only the fixed header is left: five fields of 4 bytes.
    EXPECT_EQ(QFileInfo(path(dir.path(), "names")).size(), 20);
    // An empty position list is a valid order for zero records, so the file is written with just
    // its count. A list that does not fit the records gives no file at all.
    EXPECT_EQ(readAll(path(dir.path(), "prov")), u32(0));
    EXPECT_EQ(empty.provBytes, 4);
    EXPECT_EQ(empty.hash, "0:0");

    // 0x1F and a lone surrogate in a name; a category of 0x1F.
    QString name = QStringLiteral("A") + QChar(0x1F) + QStringLiteral("B");
    QString lone(QChar(0xD800));
    QString pair = QString::fromUcs4(U"\U0001F600");
    const QVector<PreparedRecord> recs{rec("1", name, "u", std::nullopt, QString("C") + QChar(0x1F) + "D"),
                                       rec("2", lone, "u", std::nullopt, std::nullopt),
                                       rec("3", pair, "u", std::nullopt, std::nullopt)};
    const QVector<PreparedCategory> cats{PreparedCategory{QString("C") + QChar(0x1F) + "D", {0}}};
    PreparedStoreWriter::writeAll(cats, dir.path(), {}, {0, 1, 2}, 0, recs, "movies", 0);
    const QByteArray data = readAll(path(dir.path(), "data"));
    // The separator character inside a text becomes a space, otherwise the record would gain a
    // field. The literals are split because a hex escape takes in all hex digits after it: "\x1FA"
    // would be one escape.
    EXPECT_TRUE(data.contains("1\x1F" "A B\x1Fu\x1F\x1F" "C D\x1Fmovie"));
    // Half a surrogate pair has no UTF-8 form and is written as the replacement character U+FFFD.
    // The full pair in the next record keeps its four bytes.
    EXPECT_TRUE(data.contains("2\x1F\xEF\xBF\xBD\x1F"));
    EXPECT_TRUE(data.contains("3\x1F\xF0\x9F\x98\x80\x1F"));
    EXPECT_TRUE(readAll(path(dir.path(), "categories")).contains("C D"));

    // Category names cut at 512 bytes on a whole character.
    EXPECT_EQ(prepared::encodeCategoryName(QString(300, QChar(0xE9))).size(), 512);
    // These 512 bytes just fit, so nothing is cut off.
    const QString threes = QString(170, QChar(0x20AC)) + QStringLiteral("xx"); // 510 bytes, then 2
    EXPECT_EQ(prepared::encodeCategoryName(threes).size(), 512);
    const QString cut = QStringLiteral("ab") + QString(200, QChar(0x20AC)); // byte 512 inside a character
    EXPECT_EQ(prepared::encodeCategoryName(cut).size(), 2 + 170 * 3);

    // The count is decimal and the byte size hexadecimal: 65536 is 0x10000.
    EXPECT_EQ(PreparedMeta::hashOf(1000, 65536), "1000:10000");
}

TEST(PreparedStoreFormat, ProviderOrderAndMeta)
{
    const QVector<PreparedCategory> cats{PreparedCategory{"A", {0, 2}}, PreparedCategory{"B", {1}}};
    // The lists are turned round into one category index per record. Record 3 is in neither list
    // and gets the "none" value.
    EXPECT_EQ(catOfFromCategories(cats, 4), (QVector<quint32>{0, 1, 0, 0xFFFFFFFFu}));
    // A repeated place, or one not below the length, gives no result. The valid {2, 0, 1} says
    // record 0 is at place 2, record 1 at 0 and record 2 at 1, so reading by place gives 1, 2, 0.
    EXPECT_FALSE(_invertPermutation({0, 0, 1}));
    EXPECT_FALSE(_invertPermutation({0, 3, 1}));
    EXPECT_EQ(*_invertPermutation({2, 0, 1}), (QVector<quint32>{1, 2, 0}));
    // An ordinal listed in two categories makes the whole order fail. In the valid case below,
    // record 2 has position 0 and record 0 has position 2, so category A turns from {0, 2} into
    // {2, 0}.
    EXPECT_FALSE(buildCategoryProviderOrder({0, 1, 2}, {PreparedCategory{"A", {0, 1}}, PreparedCategory{"B", {1}}}));
    EXPECT_EQ(*buildCategoryProviderOrder({2, 1, 0, 3}, cats), (QVector<QVector<quint32>>{{2, 0}, {1}}));

    TempDir dir;
    Section3 s;
    // Repeated position or one out of range: no prov file and no key.
    for (const QVector<quint32>& bad : {QVector<quint32>{0, 0, 1}, QVector<quint32>{0, 1, 3}, QVector<quint32>{0, 1}}) {
        // The third list is one position short for three records. The write itself still succeeds
        // each time, because the provider order is optional.
        const PreparedMeta m = PreparedStoreWriter::writeAll(s.categories, dir.path(), {}, bad, 0, s.records, "movies", 0);
        EXPECT_EQ(m.provBytes, 0);
        EXPECT_FALSE(QFile::exists(path(dir.path(), "prov")));
        EXPECT_FALSE(readAll(path(dir.path(), "meta")).contains("provBytes"));
    }

    NamesIndexBuilder b(2);
    b.add(u"a");
    b.add(u"b");
    // Two names but only one category number: the mismatch is an error and must show before any
    // file is created.
    EXPECT_THROW(b.writeToFileSync(dir.file("n"), {0}, 0), std::invalid_argument);
    EXPECT_FALSE(QFile::exists(dir.file("n")));

    auto meta = [](const char* json) { return PreparedMeta::fromJson(QJsonDocument::fromJson(json).object()); };
    // The absent hash and provBytes fall back to defaults. A provBytes of the wrong type also
    // counts as 0, while a missing dataBytes, a version given as text or a sourceBytes given as
    // text rejects the whole meta.
    const auto noProv = meta(R"({"v":1,"section":"movies","count":1,"categoryCount":0,"dataBytes":5,"categoriesBytes":4})");
    ASSERT_TRUE(noProv);
    EXPECT_EQ(noProv->provBytes, 0);
    EXPECT_EQ(noProv->hash, "");
    EXPECT_EQ(meta(R"({"v":1,"section":"movies","count":1,"categoryCount":0,"dataBytes":5,"categoriesBytes":4,"provBytes":"9"})")->provBytes, 0);
    EXPECT_FALSE(meta(R"({"v":1,"section":"movies","count":1,"categoryCount":0,"categoriesBytes":4})"));
    EXPECT_FALSE(meta(R"({"v":"1","section":"movies","count":1,"categoryCount":0,"dataBytes":5,"categoriesBytes":4})"));
    EXPECT_FALSE(meta(R"({"v":1,"section":"movies","count":1,"categoryCount":0,"dataBytes":5,"categoriesBytes":4,"sourceBytes":"x"})"));
}

TEST(PreparedStoreReader, ReadsRecordsAndOrders)
{
    TempDir dir;
    write3(dir.path());
    auto r = run(PreparedStoreReader::open(dir.path(), "movies"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count(), 3);
    ASSERT_TRUE(r->providerOrder());

    Section3 s;
    // The result keeps the asked order and the repeats, but -1 and 3 lie outside 0 to 2 and are
    // dropped. Five ordinals give three records, so a caller cannot match results to requests by
    // position once one is out of range.
    const auto got = run(r->readOrdinals({2, 0, 2, -1, 3}));
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got.at(0), s.records.at(2));
    EXPECT_EQ(got.at(1), s.records.at(0));
    EXPECT_EQ(got.at(2), s.records.at(2));
    EXPECT_FALSE(got.at(0).logoUrl);

    // When the stop test says yes, the caller gets an empty list even though both ordinals are
    // valid.
    EXPECT_TRUE(run(r->readOrdinals({0, 1}, [] { return true; })).isEmpty());

    // Drama holds ordinals 0 and 2; provider order puts 2 first.
    struct Case {
        PreparedOrder order;
        qint64 first, second;
    };
    for (const Case& c : {Case{PreparedOrder::az, 0, 2}, Case{PreparedOrder::za, 2, 0}, Case{PreparedOrder::provider, 2, 0}}) {
        // categoryOrdinalAt and categoryDisplayIndexOf must undo each other in every order, so
        // both directions are checked with the same pair. A place past the end and an ordinal of
        // no or another category both give -1.
        EXPECT_EQ(r->categoryOrdinalAt(0, 0, c.order), c.first);
        EXPECT_EQ(r->categoryOrdinalAt(0, 1, c.order), c.second);
        EXPECT_EQ(r->categoryOrdinalAt(0, 2, c.order), -1);
        EXPECT_EQ(r->categoryDisplayIndexOf(0, c.first, c.order), 0);
        EXPECT_EQ(r->categoryDisplayIndexOf(0, c.second, c.order), 1);
        EXPECT_EQ(r->categoryDisplayIndexOf(0, 1, c.order), -1); // not in Drama
    }
    // There is just category 0, so an index past the last category is answered with -1 as well.
    EXPECT_EQ(r->categoryOrdinalAt(1, 0, PreparedOrder::az), -1);
    EXPECT_EQ(r->visibleCount(0), 2);

    // Hide flags: hiding ordinal 0 leaves 2 alone.
    r->setHideFlags(std::make_shared<QByteArray>(QByteArray("\x01\x00\x00", 3)));
    // The flags hold one byte per record. Hidden records do not leave gaps: ordinal 2 moves up to
    // place 0, the count drops to 1, and the hidden ordinal has no display index.
    EXPECT_EQ(r->visibleCount(0), 1);
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::az), 2);
    EXPECT_EQ(r->categoryOrdinalAt(0, 1, PreparedOrder::az), -1);
    EXPECT_EQ(r->categoryDisplayIndexOf(0, 0, PreparedOrder::az), -1);
    r->setHideFlags(std::make_shared<QByteArray>(QByteArray("\x01\x00\x01", 3)));
    EXPECT_EQ(r->visibleCount(0), 0);
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::za), -1);
    r->setHideFlags(nullptr);
    // Arabic flags on ordinal 2 bring it first in A-Z; all flagged: base order.
    r->setArabicFlags(std::make_shared<QByteArray>(QByteArray("\x00\x00\x01", 3)));
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::az), 2);
    // Ordinal 0 is not dropped, it only moves behind the flagged one.
    EXPECT_EQ(r->categoryDisplayIndexOf(0, 0, PreparedOrder::az), 1);
    r->setArabicFlags(std::make_shared<QByteArray>(QByteArray("\x01\x01\x01", 3)));
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::az), 0);
    // A list of the wrong length counts as none.
    r->setArabicFlags(std::make_shared<QByteArray>(QByteArray("\x01", 1)));
    EXPECT_FALSE(r->arabicFlags());
    run(r->close());
    // Reading from a closed reader gives an empty list, even for a valid ordinal.
    EXPECT_TRUE(run(r->readOrdinals({0})).isEmpty());
}

TEST(PreparedStoreReader, PartitionCacheStaysBounded)
{
    TempDir dir;
    QVector<PreparedRecord> recs;
    QVector<PreparedCategory> cats(20);
    QVector<quint32> pos;
    // Record i goes into category i % 20, so each category gets ten ordinals 20 apart. The
    // positions run backwards, which makes provider order the reverse of A-Z.
    for (int i = 0; i < 200; ++i) {
        recs.append(rec(QString::number(i), QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')), "http://h/x.mp4", std::nullopt, QString("C")));
        cats[i % 20].ordinals.append(i);
        pos.append(199 - i);
    }
    for (int c = 0; c < 20; ++c)
        cats[c].name = QStringLiteral("C%1").arg(c);
    PreparedStoreWriter::writeAll(cats, dir.path(), {}, pos, 0, recs, "movies", 0);
    auto r = PreparedStoreReader::openSync(dir.path(), "movies");
    ASSERT_TRUE(r);
    // One flagged record is enough to make the reader work out filtered lists, which are what the
    // cache holds.
    QByteArray flags(200, 0);
    flags[5] = 1;
    r->setHideFlags(std::make_shared<QByteArray>(flags));
    // This asks for 20 * 3 = 60 different lists, yet only eight may remain cached afterwards.
    for (int c = 0; c < 20; ++c)
        for (PreparedOrder o : {PreparedOrder::az, PreparedOrder::za, PreparedOrder::provider})
            r->categoryOrdinalAt(c, 0, o);
    EXPECT_EQ(r->partitionCacheEntries(), 8);
    // Category 5 hides its first ordinal (5): in provider order the list is
    // reversed, so 5 is last there and absent.
    EXPECT_EQ(r->categoryOrdinalAt(5, 0, PreparedOrder::az), 25);
    // Category 5 holds 5, 25 and so on up to 185. Without ordinal 5, A-Z starts at 25, provider
    // order at 185, and nine of ten are visible. The answers must be right whether or not the
    // lists are still cached.
    EXPECT_EQ(r->categoryOrdinalAt(5, 0, PreparedOrder::provider), 185);
    EXPECT_EQ(r->visibleCount(5), 9);
}

// Each variant breaks one length, offset or field; none may open.
TEST(PreparedStoreReader, CorruptedVariantsGiveNoReader)
{
    // The base section is written once and never damaged; each variant works on its own copy.
    TempDir base;
    write3(base.path());
    const QByteArray metaText = readAll(path(base.path(), "meta"));
    const QByteArray cats = readAll(path(base.path(), "categories"));
    const PreparedMeta meta = *PreparedMeta::fromJson(QJsonDocument::fromJson(metaText).object());

    // Returns a function that writes a changed meta into the given directory. The edit and the
    // meta are captured by value, because that function is called after this one has returned.
    auto withMeta = [&](const std::function<void(PreparedMeta&)>& edit) {
        return [edit, meta](const QString& dir) {
            PreparedMeta m = meta;
            edit(m);
            writeBytes(path(dir, "meta"), m.toJsonBytes());
        };
    };
    auto appendTo = [](const char* suffix) {
        return [suffix](const QString& dir) {
            QFile f(path(dir, suffix));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("x", 1);
        };
    };
    auto chopFrom = [](const char* suffix) {
        return [suffix](const QString& dir) { writeBytes(path(dir, suffix), readAll(path(dir, suffix)).chopped(1)); };
    };
    // Overwrites bytes in place, so the file keeps its length and a check of sizes alone cannot
    // find the damage. The offsets are 0 for the category count, 4 for the name length, 6 for the
    // name, 11 for the ordinal count, and 15 and 19 for the two ordinals.
    auto patchCats = [&](int at, const QByteArray& bytes) {
        return [at, bytes, cats](const QString& dir) {
            QByteArray c = cats;
            c.replace(at, bytes.size(), bytes);
            writeBytes(path(dir, "categories"), c);
        };
    };
    struct Variant {
        const char* what;
        std::function<void(const QString&)> damage;
    };
    // With three records the valid ordinals are 0 to 2, so 3 is the smallest bad one. The huge
    // ordinal count 0x40000000 times 4 bytes is exactly 2^32, which would wrap to 0 in 32-bit
    // arithmetic and look small. A damaged prov file is not in the table because a reader opens
    // without it.
    const Variant variants[] = {
        {"index one byte long", appendTo("index")},
        {"index one byte short", chopFrom("index")},
        {"data one byte long", appendTo("data")},
        {"data one byte short", chopFrom("data")},
        {"categories one byte long", appendTo("categories")},
        {"categories one byte short", chopFrom("categories")},
        {"meta count + 1", withMeta([](PreparedMeta& m) { ++m.count; })},
        {"meta count - 1", withMeta([](PreparedMeta& m) { --m.count; })},
        {"meta dataBytes + 1", withMeta([](PreparedMeta& m) { ++m.dataBytes; })},
        {"meta categoriesBytes - 1", withMeta([](PreparedMeta& m) { --m.categoriesBytes; })},
        {"meta categoryCount + 1", withMeta([](PreparedMeta& m) { ++m.categoryCount; })},
        {"meta v 2", withMeta([](PreparedMeta& m) { m.v = 2; })},
        {"meta of another section", withMeta([](PreparedMeta& m) { m.section = "series"; })},
        {"ordinal equal to count", patchCats(4 + 2 + 5 + 4 + 4, u32(3))},
        {"category name length - 1", patchCats(4, u16(4))},
        {"ordinal count + 1", patchCats(4 + 2 + 5, u32(3))},
        {"category count + 1", patchCats(0, u32(2))},
        {"ordinal count huge", patchCats(4 + 2 + 5, u32(0x40000000u))},
        {"meta not JSON", [](const QString& dir) { writeBytes(path(dir, "meta"), "{not json"); }},
        {"meta an array", [](const QString& dir) { writeBytes(path(dir, "meta"), "[1]"); }},
        {"meta missing", [](const QString& dir) { QFile::remove(path(dir, "meta")); }},
        {"index missing", [](const QString& dir) { QFile::remove(path(dir, "index")); }},
        {"categories missing", [](const QString& dir) { QFile::remove(path(dir, "categories")); }},
        {"data missing", [](const QString& dir) { QFile::remove(path(dir, "data")); }},
    };
    for (const Variant& v : variants) {
        TempDir dir;
        for (const char* s : {"data", "index", "categories", "names", "prov", "meta"})
            QFile::copy(path(base.path(), s), path(dir.path(), s));
        // The copy has to open first, so that the failure after the damage can only come from the
        // damage.
        ASSERT_TRUE(PreparedStoreReader::openSync(dir.path(), "movies")) << v.what;
        v.damage(dir.path());
        EXPECT_FALSE(PreparedStoreReader::openSync(dir.path(), "movies")) << v.what;
    }
}

TEST(PreparedStoreReader, DamagedOptionalFilesAndLyingOffsets)
{
    TempDir dir;
    write3(dir.path());
    // A prov file of the wrong length: a reader without provider order.
    writeBytes(path(dir.path(), "prov"), readAll(path(dir.path(), "prov")) + "x");
    auto r = PreparedStoreReader::openSync(dir.path(), "movies");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->providerOrder());
    // Without a provider order the reader falls back to the A-Z list, so Drama starts with 0 and
    // not with 2.
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::provider), 0);

    // A prov list out of provider order is rejected by the decoder.
    const QVector<PreparedCategory> cats{PreparedCategory{"Drama", {0, 2}}};
    // The layout is the record count, each record's position, then each category's ordinals by
    // position. The bad variants list Drama as 0, 2 although 2 comes earlier, give records 0 and 1
    // the same position, and put ordinal 1 into Drama, where it does not belong.
    EXPECT_TRUE(decodeProviderOrder(u32(3) + u32(2) + u32(0) + u32(1) + u32(2) + u32(0), cats, 3));
    EXPECT_FALSE(decodeProviderOrder(u32(3) + u32(2) + u32(0) + u32(1) + u32(0) + u32(2), cats, 3));
    EXPECT_FALSE(decodeProviderOrder(u32(3) + u32(2) + u32(2) + u32(1) + u32(2) + u32(0), cats, 3));
    EXPECT_FALSE(decodeProviderOrder(u32(3) + u32(2) + u32(0) + u32(1) + u32(2) + u32(1), cats, 3));

    // An offset that lies (far beyond the file) leaves out its record and the
    // one before it (whose end it is); nothing reads out of bounds.
    QByteArray index = readAll(path(dir.path(), "index"));
    // This is the second entry, bytes 8 to 15. The value is 16 below 2^64 and would be -16 as a
    // signed number, so the bounds must hold either way.
    index.replace(8, 8, u64(0xFFFFFFFFFFFFFFF0ull));
    writeBytes(path(dir.path(), "index"), index);
    r = PreparedStoreReader::openSync(dir.path(), "movies");
    // The index still has the right length, so the section opens. Single offsets are checked when
    // records are read.
    ASSERT_TRUE(r);
    const auto got = run(r->readOrdinals({0, 1, 2}));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0).id, "3");

    // A zero length field: the read leaves it out, a scan stops before it.
    QByteArray data = readAll(path(dir.path(), "data"));
    // One byte of the length prefix is enough here, since the first payload is only 49 bytes long.
    const quint32 len0 = quint8(data[0]);
    data.replace(4 + len0, 4, u32(0));
    writeBytes(path(dir.path(), "data"), data);
    // Writes a good offset for record 1 again, so that the zero length in the data is what makes
    // its read fail.
    writeBytes(path(dir.path(), "index"), u64(0) + u64(4 + len0) + u64(0)); // third points at record 0
    r = PreparedStoreReader::openSync(dir.path(), "movies");
    ASSERT_TRUE(r);
    EXPECT_EQ(run(r->readOrdinals({1})).size(), 0);
    // The scan goes from one length prefix to the next without the index and returns how many
    // records it passed. It counts record 0 and stops at the zero length.
    EXPECT_EQ(scanPreparedRecords(path(dir.path(), "data"), [](qint64, const char*, qsizetype, qsizetype) { return true; }), 1);
}

TEST(PreparedStoreReader, ManySpansAndScans)
{
    TempDir dir;
    QVector<PreparedRecord> recs;
    const QString pad(70000, QLatin1Char('p')); // gaps beyond 64 KiB split spans
    for (int i = 0; i < 30; ++i)
        recs.append(rec(QString::number(i), QStringLiteral("Name %1").arg(i), QStringLiteral("http://h/%1.mp4").arg(i),
                        pad, std::nullopt));
    // Two records share a URL. The lookup at the end expects only the lower ordinal, 3, for it,
    // and nothing for a URL that is not there.
    recs[7].streamUrl = recs[3].streamUrl;
    PreparedStoreWriter::writeAll({}, dir.path(), {}, {}, 0, recs, "movies", 0);
    auto r = PreparedStoreReader::openSync(dir.path(), "movies");
    ASSERT_TRUE(r);
    QVector<qint64> every;
    // Every second record, asked for from the last to the first. The skipped records make gaps of
    // over 70,000 bytes, and the result must still come back in the descending order of the
    // request.
    for (int i = 28; i >= 0; i -= 2)
        every.append(i);
    const auto got = run(r->readOrdinals(every));
    ASSERT_EQ(got.size(), every.size());
    for (int k = 0; k < every.size(); ++k)
        EXPECT_EQ(got.at(k).id, QString::number(every.at(k)));

    EXPECT_EQ(scanPreparedRecords(path(dir.path(), "data"), [](qint64, const char*, qsizetype, qsizetype) { return true; }), 30);
    EXPECT_EQ(findPreparedOrdinalsByStreamUrls(path(dir.path(), "data"), {"http://h/3.mp4", "http://h/20.mp4", "nope"}),
              (QVector<quint32>{3, 20}));
}

TEST(PreparedStoreWriter, CrashBeforeCommitKeepsOldSection)
{
    TempDir dir;
    write3(dir.path());
    // A second write that dies before its renames leaves temporary files.
    for (const char* s : {"data.part", "index.part", "categories.part", "names.part", "meta.part"})
        writeBytes(path(dir.path(), s), "garbage");
    auto r = PreparedStoreReader::openSync(dir.path(), "movies");
    ASSERT_TRUE(r);
    // value(0) gives a default record when the list is empty, so a failed read shows up as a wrong
    // name and not as an access past the end.
    EXPECT_EQ(run(r->readOrdinals({1})).value(0).name, "Beta");
    // Data already renamed into place but the meta not yet: a new reader
    // declines, the open one still reads the file it opened.
    writeBytes(path(dir.path(), "data.part"), "shorter");
    // QFile::rename does not replace an existing file, so the old data has to be removed first.
    ASSERT_TRUE(QFile::remove(path(dir.path(), "data")));
    ASSERT_TRUE(QFile::rename(path(dir.path(), "data.part"), path(dir.path(), "data")));
    // The old meta records a different data size, and that mismatch is what tells a new reader
    // that the section is only half replaced.
    EXPECT_FALSE(PreparedStoreReader::openSync(dir.path(), "movies"));
    EXPECT_EQ(run(r->readOrdinals({0})).value(0).name, "Alpha");
    // The next write sweeps the leftovers and commits.
    write3(dir.path());
    EXPECT_TRUE(PreparedStoreReader::openSync(dir.path(), "movies"));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}, QDir::Files).size(), 0);

    // A failing data write (the directory is a file) propagates.
    TempDir other;
    writeBytes(other.file("blocked"), "x");
    EXPECT_THROW(write3(other.file("blocked")), PreparedStoreError);
}

TEST(PreparedStoreWriter, DeleteSection)
{
    TempDir dir;
    write3(dir.path());
    // The temporary file of a names rebuild has its own suffix and must go with the section too,
    // or the directory would not end up empty.
    writeBytes(path(dir.path(), "names.bf.part"), "x");
    run(PreparedStoreWriter::deleteSectionAsync(dir.path(), "movies"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    write3(dir.path());
    PreparedStoreWriter::deleteSection(dir.path(), "movies");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(run(PreparedStoreReader::open(dir.path(), "movies")));
}

TEST(PreparedStoreReader, NamesIndexParseAndBackfill)
{
    TempDir dir;
    const PreparedMeta meta = write3(dir.path());
    const QByteArray names = readAll(path(dir.path(), "names"));
    // The expected count and data size come from the meta. An index that does not match both
    // belongs to other data and is refused, as is one with a byte too many.
    const auto idx = NamesIndex::parse(names, 3, meta.dataBytes);
    ASSERT_TRUE(idx);
    EXPECT_EQ(idx->keys, " alpha beta gamma");
    EXPECT_EQ(idx->catOf, (QVector<quint32>{0, 0xFFFFFFFFu, 0}));
    EXPECT_FALSE(NamesIndex::parse(names, 4, meta.dataBytes));
    EXPECT_FALSE(NamesIndex::parse(names, 3, meta.dataBytes + 1));
    EXPECT_FALSE(NamesIndex::parse(names + "x", 3, meta.dataBytes));
    QByteArray lastLow = names;
    // The ends follow the 20-byte header, so the third one is at 28. With 16 instead of 17, the
    // last key would not reach the end of the key bytes.
    lastLow.replace(20 + 8, 4, u32(16)); // last end one below the key bytes
    EXPECT_FALSE(NamesIndex::parse(lastLow, 3, meta.dataBytes));

    // Backfill rebuilds the same index from the data file.
    QFile::remove(path(dir.path(), "names"));
    EXPECT_TRUE(buildNamesIndexFromPrepared(dir.path(), "movies", 3, meta.dataBytes));
    // The rebuilt file must equal the writer's byte for byte, categories included.
    EXPECT_EQ(readAll(path(dir.path(), "names")), names);
    EXPECT_FALSE(buildNamesIndexFromPrepared(dir.path(), "movies", 4, meta.dataBytes));

    // A data file that changes during the scan: nothing is committed.
    QFile::remove(path(dir.path(), "names"));
    // The hook is global and refers to the local dir, so it has to be cleared before the test
    // ends.
    g_namesBackfillAfterScanHook = [&] {
        QFile f(path(dir.path(), "data"));
        f.open(QIODevice::ReadWrite);
        const QByteArray b = f.readAll();
        f.seek(0);
        f.write(b);
        // The same bytes are written back, so size and content do not change. The modification
        // time, moved a minute ahead, is the sign of change that the rebuild has to notice.
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        f.close();
    };
    EXPECT_FALSE(buildNamesIndexFromPrepared(dir.path(), "movies", 3, meta.dataBytes));
    g_namesBackfillAfterScanHook = nullptr;
    // Neither the index nor its temporary file may remain after the refused rebuild.
    EXPECT_FALSE(QFile::exists(path(dir.path(), "names")));
    EXPECT_FALSE(QFile::exists(path(dir.path(), "names.bf.part")));
}

// Random damage to any file of a section: open and reads never crash; what
// opens reads only records that decode.
TEST(PreparedStoreReader, RandomDamageNeverCrashes)
{
    TempDir base;
    write3(base.path());
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    QRandomGenerator rng(11);
    const char* files[] = {"data", "index", "categories", "prov", "names"};
    for (int i = 0; i < 300; ++i) {
        TempDir dir;
        for (const char* s : {"data", "index", "categories", "names", "prov", "meta"})
            QFile::copy(path(base.path(), s), path(dir.path(), s));
        const char* victim = files[rng.bounded(5)];
        QByteArray b = readAll(path(dir.path(), victim));
        // An empty array would leave no position to pick below.
        if (b.isEmpty())
            continue;
        // The limit is drawn again at each check but lies between 1 and 3, so a round makes one to
        // three changes. A change may happen to write the old value, so some copies stay intact.
        for (int e = 0; e < 1 + rng.bounded(3); ++e)
            b[rng.bounded(b.size())] = char(rng.bounded(256));
        writeBytes(path(dir.path(), victim), b);
        auto r = PreparedStoreReader::openSync(dir.path(), "movies");
        // No reader is a valid outcome for a damaged section; only what does open is tested
        // further.
        if (!r)
            continue;
        const auto got = run(r->readOrdinals({0, 1, 2}));
        EXPECT_LE(got.size(), 3);
        // Goes through each category in all three orders. Places past the end give -1, which is
        // then passed on as an ordinal and has to be handled too.
        for (int c = 0; c < int(r->categories().size()); ++c)
            for (PreparedOrder o : {PreparedOrder::az, PreparedOrder::za, PreparedOrder::provider})
                for (int k = 0; k < 3; ++k)
                    r->categoryDisplayIndexOf(c, r->categoryOrdinalAt(c, k, o), o);
        // The result is ignored on purpose: with damaged data the rebuild may succeed or decline,
        // but it must return.
        buildNamesIndexFromPrepared(dir.path(), "movies", 3, r->meta().dataBytes);
    }
}
