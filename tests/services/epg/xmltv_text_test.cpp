/*
 * Feeds byte ranges to the XMLTV text cleaner and time parser and compares the results with exact
 * bytes and epoch seconds. The cleaner is driven through a helper that surrounds its output with
 * guard bytes, so a table row checks both the text and the limits of the write. Expected times
 * come from Qt's calendar, which makes them independent of the arithmetic under test.
 */
#include "services/epg/xmltv_text.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using xmltv::TextCleaner;

namespace {

struct Cleaned {
    QByteArray text;
    bool untouchedAfter = true; // nothing was written past the byte cap
};

// The buffer holds 3 prefix bytes, byteCap bytes for the text and 29 guard bytes, 672 in all at
// the default cap of 640. The cap counts from dstStart, so the guard begins at 3 + byteCap, and
// the returned count leaves the prefix out.
Cleaned clean(const QByteArray& in, int byteCap = 640, int charCap = TextCleaner::kNoCharCap)
{
    TextCleaner c;
    QByteArray dst(byteCap + 32, '\x7f');
    // A junk prefix in front of the run: the cleaner writes from dstStart.
    const int n = c.run(in.constData(), 0, in.size(), dst.data(), 3, byteCap, charCap);
    Cleaned out;
    out.text = dst.mid(3, n);
    for (qsizetype i = 3 + byteCap; i < dst.size(); ++i)
        out.untouchedAfter = out.untouchedAfter && dst[i] == '\x7f';
    out.untouchedAfter = out.untouchedAfter && dst.left(3) == "\x7f\x7f\x7f";
    return out;
}

// QDate and QTime reject out-of-range fields, so a test of overflow must pass the already
// normalised date here, such as 16 June 0:00 for hour 24 of 15 June.
qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

qint64 parse(const QByteArray& v) { return xmltv::parseSeconds(v.constData(), 0, v.size()); }

} // namespace

TEST(XmltvText, CleansMarkupEntitiesAndCdata)
{
    // References to NUL, a surrogate or a value above U+10FFFF vanish, while malformed ones stay
    // literal. CDATA content still has its entities decoded and tags stripped, but an unclosed
    // section is kept as text. Broken UTF-8 yields one U+FFFD per bad byte, so ED A0 80 gives
    // three.
    const struct {
        // Some literals are split after a hex escape because the escape would otherwise swallow a
        // following a or b as another hex digit.
        const char* in;
        const char* out;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&AMP;", "&AMP;"},
        {"&#233; &#xE9; &#XE9;", "\xC3\xA9 \xC3\xA9 \xC3\xA9"},
        {"a&#0;b&#xD800;c&#x110000;d", "abcd"},
        {"&#12a;", "&#12a;"},
        {"&#x;", "&#x;"},
        {"&#;", "&#;"},
        {"&verylongname;", "&verylongname;"},
        {"a&#999999999;b", "ab"},
        {"a<b>c</b>d", "acd"},
        {"a<br/>b", "ab"},
        {"a <> b", "a <> b"},
        {"<![CDATA[Fish & Chips]]>", "Fish & Chips"},
        {"<![CDATA[a &amp; b]]>", "a & b"},
        {"x<![CDATA[<i>y</i>]]>z", "xyz"},
        {"<![CDATA[open", "<![CDATA[open"},
        {"  Hello \t\n  world  ", "Hello world"},
        {"a&#10;&#160;b", "a b"},
        {"x < y", "x < y"},
        {"x < y < z", "x < y < z"},
        {"\xC2\x85" "a\xC2\x85", "a"},
        {"a\xC2\x85" "b", "a\xC2\x85" "b"},
        {"\xC3\x28", "\xEF\xBF\xBD("},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x8E\xAC!", "\xF0\x9F\x8E\xAC!"},
        {"\xF0\x9F\x8E", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a\x01" "b", "a\x01" "b"},
        {" \xE3\x80\x80 ", ""},
        {"<b></b>", ""},
    };
    for (const auto& c : cases) {
        const Cleaned r = clean(QByteArray(c.in));
        EXPECT_EQ(r.text, QByteArray(c.out)) << "input: " << c.in;
        EXPECT_TRUE(r.untouchedAfter) << c.in;
    }
    EXPECT_EQ(clean("  Hello \t\n  world  ").text.size(), 11);
}

TEST(XmltvText, CapsNeverCutACharacterOrWriteAPendingSpace)
{
    // 170 characters at 160: the first 160.
    QByteArray desc;
    for (int i = 0; i < 17; ++i)
        desc += "abcdefghij";
    EXPECT_EQ(clean(desc, 640, 160).text, desc.left(160));

    // A space that would be the 160th character is not written.
    const QByteArray spaced = QByteArray(159, 'a') + " bbbb";
    EXPECT_EQ(clean(spaced, 640, 160).text, QByteArray(159, 'a'));

    // 300 two-byte characters under a 400-byte cap: 200 of them.
    QByteArray wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA9";
    const Cleaned w = clean(wide, 400);
    EXPECT_EQ(w.text, wide.left(400));
    EXPECT_TRUE(w.untouchedAfter);

    // A three-byte character that would end at byte 401 stops the run.
    const Cleaned t = clean(QByteArray(398, 'a') + "\xE6\x97\xA5" + "b", 400);
    // The run ends at the character that does not fit (398 + 3 = 401) instead of skipping it: the
    // b behind it would have fitted at byte 399.
    EXPECT_EQ(t.text, QByteArray(398, 'a'));
    EXPECT_TRUE(t.untouchedAfter);

    // The space after abc waits for the next character; both together would need 5 bytes, so
    // neither is written. The next case shows that filling the cap exactly is allowed.
    EXPECT_EQ(clean("abc def", 4).text, QByteArray("abc"));
    EXPECT_EQ(clean("abcd", 4).text, QByteArray("abcd"));
}

TEST(XmltvText, CleansOnlyTheGivenRange)
{
    const QByteArray in = "<title>Left &amp; right</title>";
    TextCleaner c;
    char dst[64];
    // The third argument is an end offset, not a length: 7 skips the opening tag and size - 8
    // stops before the closing one.
    const int n = c.run(in.constData(), 7, in.size() - 8, dst, 0, 64, TextCleaner::kNoCharCap);
    EXPECT_EQ(QByteArray(dst, n), QByteArray("Left & right"));
    // An entity whose ';' lies past the range end stays literal.
    const QByteArray cut = "a &amp; b";
    const int m = c.run(cut.constData(), 0, 5, dst, 0, 64, TextCleaner::kNoCharCap);
    EXPECT_EQ(QByteArray(dst, m), QByteArray("a &am"));
}

TEST(XmltvText, ParsesXmltvTimes)
{
    // Offsets are subtracted, so 20:00 +0200 is 18:00 UTC, and one with fewer than four digits is
    // ignored. A lone last digit counts as tens: the 3 in 2024061520003 means 30 seconds. Month
    // 13, day 0 and hour 24 roll over. The row expecting -1 is a real time, one second before the
    // epoch, so a negative result alone does not mean failure.
    const struct {
        const char* value;
        qint64 expected;
    } cases[] = {
        {"20240615200000 +0200", utc(2024, 6, 15, 18, 0)},
        {"20240615200000 -02:30", utc(2024, 6, 15, 22, 30)},
        {"20240615200000+0200", utc(2024, 6, 15, 18, 0)},
        {"20240615200000 +05:45", utc(2024, 6, 15, 14, 15)},
        {"2024061520", utc(2024, 6, 15, 20, 0)},
        {"20240615", utc(2024, 6, 15, 0, 0)},
        {"2024061520003", utc(2024, 6, 15, 20, 0, 30)},
        {"20240615200000", utc(2024, 6, 15, 20, 0)},
        {"20240615200000Z", utc(2024, 6, 15, 20, 0)},
        {"20240615200000 +02", utc(2024, 6, 15, 20, 0)},
        {"20240615200000 +1", utc(2024, 6, 15, 20, 0)},
        {"20240615200000 +x +0100", utc(2024, 6, 15, 19, 0)},
        {"20240615200000 UTC-0100", utc(2024, 6, 15, 21, 0)},
        {"2024061520000099 +0100", utc(2024, 6, 15, 19, 0)},
        {"20241315000000", utc(2025, 1, 15, 0, 0)},
        {"20240015000000", utc(2023, 12, 15, 0, 0)},
        {"20240600000000", utc(2024, 5, 31, 0, 0)},
        {"20240615240000", utc(2024, 6, 16, 0, 0)},
        {"20240229120000", utc(2024, 2, 29, 12, 0)},
        {"19691231235959", -1},
        {"202406", xmltv::kInvalidTime},
        {"2024-06-15T20:00:00", xmltv::kInvalidTime},
        {"", xmltv::kInvalidTime},
        {" 20240615200000", xmltv::kInvalidTime},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.value), c.expected) << c.value;
}

TEST(XmltvText, CivilSecondsAgreeWithTheCalendar)
{
    // Steps of 37 days drift through months and weekdays, and the span includes the non-leap years
    // 1800, 1900 and 2100 as well as leap year 2000. ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (QDate d(1800, 1, 1); d < QDate(2200, 1, 1); d = d.addDays(37)) {
        const qint64 want = QDateTime(d, QTime(13, 14, 15), Qt::UTC).toSecsSinceEpoch();
        ASSERT_EQ(xmltv::civilSeconds(d.year(), d.month(), d.day(), 13, 14, 15), want) << d.toString().toStdString();
    }
    // Out-of-range fields add.
    EXPECT_EQ(xmltv::civilSeconds(2024, 25, 1, 0, 0, 0), utc(2026, 1, 1, 0, 0));
    // 99 minutes carry into 1 hour 39, just as month 25 of 2024 above lands on January 2026.
    EXPECT_EQ(xmltv::civilSeconds(2024, 3, 1, 0, 99, 0), utc(2024, 3, 1, 1, 39));
}
