/*
 * Feeds byte arrays to VodRowScanner and checks the rows that come out or the reason it gives up.
 * Most tests go through scan, which hands over the bytes in pieces of a chosen size, collects rows
 * until next() returns false and turns a thrown VodScanBailout into a string to compare. Expected
 * results are written by hand for small inputs and taken from QJsonDocument for random and
 * recorded lists. Repeating an input at several read sizes shows that the result does not depend
 * on where one read ends.
 */
#include "services/prepared/vod_row_scanner.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Rows read before a bail-out are kept, so bailout and rows can both be filled.
struct ScanResult {
    QVector<VodRow> rows;
    QString bailout; // reason, or empty
    qsizetype bufferSize = 0;
};

ScanResult scan(const QByteArray& input, qint64 readSize)
{
    qint64 at = 0;
    VodRowScanner s(
        [&input, &at](char* buf, qint64 start, qint64 end) -> qint64 {
            // Copies no more than the free space or the rest of the input. With 10 bytes left and
            // room for 7 it returns 7, then 3, then 0 once the input is used up.
            const qint64 n = std::min<qint64>(end - start, input.size() - at);
            std::memcpy(buf + start, input.constData() + at, size_t(n));
            at += n;
            return n;
        },
        input.size());
    s.setReadSize(readSize);
    ScanResult out;
    try {
        while (s.next())
            out.rows.append(s.row());
        // A scan that ends without a bail-out must report itself finished, and a further next()
        // must still return false.
        EXPECT_TRUE(s.finished());
        EXPECT_FALSE(s.next());
    } catch (const VodScanBailout& b) {
        out.bailout = QString::fromLatin1(b.reason());
        EXPECT_EQ(b.toString(), "VodScanBailout(" + out.bailout + ")");
    }
    out.bufferSize = s.bufferSize();
    return out;
}

// Reads of 1, 2 and 7 bytes split keys, escapes and multi-byte characters at different places; the
// last size is the scanner's own constant.
const qint64 kReadSizes[] = {1, 2, 7, VodRowScanner::kReadSize};

// Puts name and id first so that the element passes the first-row check and the scan reaches the
// members under test. A name in the argument is therefore the second one in its object.
QByteArray row(const QByteArray& members) { return "[{\"name\":\"n\",\"id\":1," + members + "}]"; }

} // namespace

// The member x is not one the scanner wants, yet its value is still checked for bad numbers,
// literals, escapes and UTF-8, so skipping a value does not mean ignoring its syntax.
TEST(VodRowScanner, BailoutTable)
{
    struct Case {
        QByteArray input;
        const char* reason;
    };
    // These brackets become the value of x, so the row's own array and object come on top of the
    // 33 levels that must give too-deep. deep32 is one level shallower.
    const QByteArray deep32 = QByteArray(32, '[') + QByteArray(32, ']');
    const QByteArray deep33 = QByteArray(33, '[') + QByteArray(33, ']');
    // The same slip has a different reason at each level: a comma before the closing bracket is
    // trailing-comma between elements, expected-key in a row and bad-nested inside a skipped
    // value. The invalid-utf8 inputs include an encoded surrogate (ED A0 80), an overlong slash
    // (C0 AF), a three-byte character cut after two (E2 82) and a code point past U+10FFFF (F4 90
    // 80 80).
    const Case cases[] = {
        {"[]", "empty-array"},
        {" [ \n ] ", "empty-array"},
        {"", "truncated"},
        {"  \n\t ", "truncated"},
        {R"({"data":[{"name":"a","id":1}]})", "not-array"},
        {"\xEF\xBB\xBF[{\"name\":\"a\",\"id\":1}]", "not-array"},
        {"[1]", "non-object-element"},
        {"[{\"name\":\"a\",\"id\":1},2]", "non-object-element"},
        {"[{\"name\":\"a\",\"id\":1} {", "expected-comma"},
        {"[{\"name\":\"a\",\"id\":1},]", "trailing-comma"},
        {"[{\"name\":\"a\",\"id\":1}] x", "trailing-data"},
        {"[{\"name\":\"a\",\"id\":1}]]", "trailing-data"},
        {"[{\"name\":\"a\",\"id\":1}", "truncated"},
        {"[{\"name\":\"a\",\"id\":1},{\"name\":\"b", "truncated"},
        {"[{\"name\":\"a\",\"id\":12", "truncated"},
        {R"([{"title":"x","stream_id":1}])", "first-row-not-channel"},
        {R"([{"name":"x","num":1}])", "first-row-not-channel"},
        {R"([{}])", "first-row-not-channel"},
        {R"([{"name":"a" "id":1}])", "expected-comma-in-object"},
        {R"([{name:1}])", "expected-key"},
        {R"([{"name":"a",}])", "expected-key"},
        {R"([{"na\u006de":"a","id":1}])", "odd-key"},
        {"[{\"n\xC3\xA9\":\"a\",\"id\":1}]", "odd-key"},
        {"[{\"na\x01me\":\"a\"}]", "odd-key"},
        {R"([{"name" 1}])", "expected-colon"},
        {row(R"("x":+1)"), "unexpected-value"},
        {row(R"("x":'a')"), "unexpected-value"},
        {row(R"("cover":{})"), "nested-wanted-value"},
        {row(R"("url":[])"), "nested-wanted-value"},
        {row(R"("stream_id":-1)"), "odd-number"},
        {row(R"("stream_id":1.5)"), "odd-number"},
        {row(R"("stream_id":1e3)"), "odd-number"},
        {row(R"("stream_id":1234567890123456789)"), "odd-number"},
        {row(R"("x":01)"), "bad-number"},
        {row(R"("x":1.)"), "bad-number"},
        {row(R"("x":1.e5)"), "bad-number"},
        {row(R"("x":1e)"), "bad-number"},
        {row(R"("x":-)"), "bad-number"},
        {row(R"("x":1x)"), "bad-number"},
        {row(R"("x":tru})"), "bad-literal"},
        {row(R"("x":nulll)"), "bad-literal"},
        {row(R"("x":falsy)"), "bad-literal"},
        {row(R"("name":"a\q")"), "bad-escape"},
        {row(R"("x":"a\x")"), "bad-escape"},
        {row(R"("name":"\u12G4")"), "bad-unicode-escape"},
        {row("\"x\":\"a\x01\""), "control-char"},
        {row("\"name\":\"a\tb\""), "control-char"},
        {row("\"name\":\"\xED\xA0\x80\""), "invalid-utf8"},
        {row("\"x\":\"\xED\xA0\x80\""), "invalid-utf8"},
        {row("\"x\":\"\xC0\xAF\""), "invalid-utf8"},
        {row("\"x\":\"\xE2\x82\""), "invalid-utf8"},
        {row("\"x\":\"\xF4\x90\x80\x80\""), "invalid-utf8"},
        {row("\"x\":[\"\xFF\"]"), "invalid-utf8"},
        {row("\"x\":" + deep33), "too-deep"},
        {row(R"("x":[1,})"), "bad-nested"},
        {row(R"("x":[})"), "bad-nested"},
        {row(R"("x":{"a" 1})"), "bad-nested"},
        {row(R"("x":{"a":1,})"), "bad-nested"},
        {row(R"("x":[1 2])"), "bad-nested"},
        {row(R"("x":{1:2})"), "bad-nested"},
        {row(R"("x":[01])"), "bad-number"},
        {row(R"("x":[nul])"), "bad-literal"},
        {row("\"x\":" + deep32), ""},
        {row(R"("x":-1.5e+10,"y":[{"a":[true,false,null,"s\"",-0]}],"z":{})"), ""},
    };
    // The reason must be the same at each read size, even when a read ends in the middle of the
    // fault.
    for (const Case& c : cases)
        for (qint64 rs : kReadSizes)
            EXPECT_EQ(scan(c.input, rs).bailout, QString::fromLatin1(c.reason)) << c.input.toStdString() << " read " << rs;
}

TEST(VodRowScanner, RowValues)
{
    // stream_id is 42 once as a string and once as a number, and both must read as "42". The name
    // inside x is nested and must not replace "A". A repeated key keeps its last value, "later".
    // An escaped surrogate pair and raw UTF-8 must give the same character. The 18-digit id lies
    // above 2^53, so a trip through a double would turn 123456789012345678 into
    // 123456789012345680.
    const QByteArray input =
        "[ {\"name\":\"A\",\"id\":7,\"stream_id\":\"42\",\"stream_icon\":null,\"cover\":true,\"x\":{\"name\":[1]}},\n"
        "  {\"title\":\"T\",\"stream_id\":42, \"category_id\" : \"3\" ,\"name\":\"caf\\u00e9\"},\n"
        "  {\"name\":\"caf\xC3\xA9\",\"name\":\"later\",\"url\":\"a\\n\\t\\\"\\\\\\/b\\u0041\\b\\f\\r\"},\n"
        "  {\"name\":\"\\ud83d\\ude00 \xF0\x9F\x98\x80\",\"image\":false,\"stream_id\":123456789012345678},\n"
        "  {\"Name\":\"no\",\"series_id\":2} ]\r\n";
    for (qint64 rs : kReadSizes) {
        const ScanResult r = scan(input, rs);
        ASSERT_EQ(r.bailout, "") << rs;
        ASSERT_EQ(r.rows.size(), 5);
        EXPECT_EQ(r.rows[0].name, "A");
        EXPECT_EQ(r.rows[0].id, "7");
        EXPECT_EQ(r.rows[0].streamId, "42");
        // null leaves the member unset, while true and false are kept as text.
        EXPECT_FALSE(r.rows[0].streamIcon);
        EXPECT_EQ(r.rows[0].cover, "true");
        EXPECT_EQ(r.rows[1].title, "T");
        EXPECT_EQ(r.rows[1].streamId, "42");
        EXPECT_EQ(r.rows[1].categoryId, "3");
        EXPECT_EQ(r.rows[1].name, QString::fromUtf8("caf\xC3\xA9"));
        EXPECT_FALSE(r.rows[1].id); // the row is reset between elements
        EXPECT_EQ(r.rows[2].name, "later");
        EXPECT_EQ(r.rows[2].url, "a\n\t\"\\/bA\b\f\r");
        EXPECT_EQ(r.rows[3].name, QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9F\x98\x80"));
        EXPECT_EQ(r.rows[3].image, "false");
        EXPECT_EQ(r.rows[3].streamId, "123456789012345678");
        EXPECT_FALSE(r.rows[4].name); // wanted keys match exactly
        EXPECT_EQ(r.rows[4].seriesId, "2");
    }
    // The first-row rule applies to the first element only.
    const ScanResult second = scan(R"([{"name":"a","id":1},{"title":"x","stream_id":9}])", 3);
    // The second element has a title but no name, a shape that the bail-out table refuses as
    // first-row-not-channel when it comes first.
    ASSERT_EQ(second.rows.size(), 2);
    EXPECT_EQ(second.rows[1].title, "x");
    EXPECT_EQ(second.rows[1].streamId, "9");
}

TEST(VodRowScanner, LargeElementGrowsTheBuffer)
{
    const QByteArray big(3 * 1024 * 1024, 'x');
    const ScanResult r = scan(R"([{"name":"a","id":1,"plot":")" + big + R"("},{"name":"b","id":2}])", VodRowScanner::kReadSize);
    ASSERT_EQ(r.bailout, "");
    EXPECT_EQ(r.rows.size(), 2);
    // 4 MiB is the next power of two above the element's 3 MiB and few extra bytes. The short
    // second row does not bring the size back down.
    EXPECT_EQ(r.bufferSize, 4 * 1024 * 1024);
}

// Random rows written with random blanks and escapes; the scanner must give
// what a full JSON parser gives for the wanted members.
TEST(VodRowScanner, AgreesWithFullParser)
{
    QRandomGenerator rng(20240601);
    // The order is that of the VodRow slots, which count from 1: the comparison below fills slot s
    // from wanted[s - 1]. A change here must also fit the bounded(13) that picks a name.
    const char* wanted[] = {"name", "title", "stream_id", "id", "series_id", "direct_source", "stream_url", "url",
                            "container_extension", "category_id", "stream_icon", "cover", "image"};
    const char* other[] = {"num", "plot", "rating", "added", "tmdb", "backdrop_path", "genre"};
    auto blanks = [&]() -> QByteArray {
        static const char* b[] = {"", "", " ", "\n", "\t", "\r\n  "};
        return b[rng.bounded(6)];
    };
    auto text = [&]() -> QByteArray {
        static const char* parts[] = {"a", "Z", " ", "\\\"", "\\\\", "\\/", "\\n", "\\u00e9", "\xC3\xA9", "\xE2\x82\xAC",
                                      "\xF0\x9F\x8E\xAC", "\\ud83c\\udfac", "\\t", "1", "-", "\\u0041"};
        QByteArray s = "\"";
        const int n = rng.bounded(12);
        for (int i = 0; i < n; ++i)
            s += parts[rng.bounded(16)];
        return s + "\"";
    };
    // Takes itself as an argument because a lambda with a deduced return type has no name to call
    // itself by. Past depth 3 only the five scalar cases can be drawn, so the recursion ends with
    // at most four containers nested, far from the too-deep limit.
    auto anyValue = [&](auto& self, int depth) -> QByteArray {
        switch (rng.bounded(depth > 3 ? 5 : 7)) {
        case 0: return text();
        case 1: return QByteArray::number(rng.bounded(1000000)) + (rng.bounded(2) ? ".25" : "");
        case 2: return "-" + QByteArray::number(rng.bounded(99)) + "e" + QByteArray::number(rng.bounded(5));
        case 3: return rng.bounded(2) ? "true" : "null";
        case 4: return "false";
        case 5: return "[" + self(self, depth + 1) + "," + blanks() + self(self, depth + 1) + "]";
        default: return "{" + text() + ":" + self(self, depth + 1) + "}";
        }
    };
    QByteArray doc = blanks() + "[";
    const int rows = 400;
    for (int r = 0; r < rows; ++r) {
        if (r)
            doc += blanks() + "," + blanks();
        // Leading with name and id satisfies the first-row rule. Later members may repeat either
        // key, so the scanner must settle duplicates as QJsonObject does.
        doc += "{" + blanks() + "\"name\":" + text() + ",\"id\":" + QByteArray::number(r);
        const int members = rng.bounded(10);
        for (int m = 0; m < members; ++m) {
            doc += "," + blanks();
            // Wanted keys get only unsigned integers, null, true or strings, because a fraction, a
            // minus sign or a nested value there is a bail-out. The other keys may hold those too.
            if (rng.bounded(2)) {
                doc += QByteArray("\"") + wanted[rng.bounded(13)] + "\"" + blanks() + ":" + blanks();
                switch (rng.bounded(4)) {
                // The remainder is below 10^18 and so has at most 18 digits; a 19-digit stream_id
                // is refused as odd-number.
                case 0: doc += QByteArray::number(quint64(rng.generate64() % 1000000000000000000ull)); break;
                case 1: doc += rng.bounded(2) ? "null" : "true"; break;
                default: doc += text(); break;
                }
            } else {
                doc += QByteArray("\"") + other[rng.bounded(7)] + "\":" + anyValue(anyValue, 0);
            }
        }
        doc += blanks() + "}";
    }
    doc += "]" + blanks();

    QJsonParseError err{};
    const QJsonArray tree = QJsonDocument::fromJson(doc, &err).array();
    // Broken JSON from the generator would leave no tree to measure the scanner against, so the
    // test stops here.
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    ASSERT_EQ(tree.size(), rows);
    for (qint64 rs : {qint64(1), qint64(13), VodRowScanner::kReadSize}) {
        const ScanResult got = scan(doc, rs);
        ASSERT_EQ(got.bailout, "") << rs;
        ASSERT_EQ(got.rows.size(), rows);
        for (int r = 0; r < rows; ++r) {
            const QJsonObject o = tree.at(r).toObject();
            VodRow want;
            for (int s = 1; s <= VodRow::kSlots; ++s) {
                // A missing key gives an undefined value, which, like null, matches no branch
                // below and leaves the slot unset.
                const QJsonValue v = o.value(QLatin1String(wanted[s - 1]));
                if (v.isString())
                    want.slot(s) = v.toString();
                else if (v.isBool())
                    want.slot(s) = v.toBool() ? "true" : "false";
                else if (v.isDouble())
                    want.slot(s) = QString::number(v.toInteger());
            }
            ASSERT_EQ(got.rows[r], want) << "row " << r << " read " << rs;
        }
    }
}

TEST(VodRowScanner, ProviderCorpusScansWithoutBailout)
{
    const QString dir = QStringLiteral("/work/shared/corpus/xtream");
    if (!QDir(dir).exists())
        GTEST_SKIP() << "no corpus";
    int lists = 0;
    for (const QString& name : QDir(dir).entryList({"*raw-channels*.json", "*raw-movies*.json", "*raw-shows*.json"})) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        VodRowScanner s = VodRowScanner::fromFile(f);
        int rows = 0;
        try {
            while (s.next()) {
                ++rows;
                EXPECT_TRUE(s.row().name) << name.toStdString();
            }
        } catch (const VodScanBailout& b) {
            ADD_FAILURE() << name.toStdString() << ": " << b.what();
        }
        // Scanning has moved the file position, and readAll starts from wherever it stands.
        f.seek(0);
        EXPECT_EQ(rows, QJsonDocument::fromJson(f.readAll()).array().size()) << name.toStdString();
        ++lists;
    }
    // Without a minimum, patterns that match no file would let the test pass with nothing checked.
    EXPECT_GE(lists, 6);
}

// Damaged inputs (flipped, dropped and inserted bytes, cut ends) give rows
// or a bail-out, never a crash or a read past the buffer.
TEST(VodRowScanner, DamagedInputsNeverCrash)
{
    QRandomGenerator rng(7);
    const QByteArray good = R"([{"name":"caf\u00e9 \ud83c\udfac","id":1,"x":[{"a":[1,2.5e3,true]}],"cover":"http://c/1.png"},)"
                            "{\"name\":\"\xC3\xA9t\xC3\xA9\",\"stream_id\":\"22\",\"y\":{\"k\":null},\"url\":\"http://u/2\"}]";
    const char noise[] = {'"', '\\', '[', ']', '{', '}', ',', ':', '\x80', '\xFF', '\x01', 'u', '0', '-', 'e', ' '};
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = good;
        const int edits = 1 + rng.bounded(4);
        // Truncating at 0 can empty b, and then there is no valid index left to draw.
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const int at = rng.bounded(b.size());
            switch (rng.bounded(4)) {
            case 0: b[at] = noise[rng.bounded(16)]; break;
            case 1: b.remove(at, 1); break;
            case 2: b.insert(at, noise[rng.bounded(16)]); break;
            default: b.truncate(at); break;
            }
        }
        const ScanResult r = scan(b, 1 + rng.bounded(9));
        EXPECT_LE(r.rows.size(), 2);
    }
}
