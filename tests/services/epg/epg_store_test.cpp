/*
 * Checks the binary guide image from both sides: the bytes a scan writes, and what
 * EpgStore::decode accepts and then answers. Images come from scanChunks over small XML texts or
 * constructs.xml. One test compares such an image with one assembled by hand; another damages a
 * good image and compares the error text. That second test relies on the order of the reader's
 * checks: header and size errors win over a stale checksum, while errors in the fields behind it
 * are reached only after reseal. The remaining tests cover key normalisation, channel lookup,
 * shared schedules and time formatting.
 */
#include "epg_test_support.h"

#include <QtEndian>

#include <functional>

using namespace epgtest;

namespace {

// These helpers convert to and from little-endian at any byte offset, whatever the host's byte
// order or alignment. They never grow the array, so the four or eight bytes at off must already
// exist.
void put32(QByteArray& b, qint64 off, quint32 v) { qToLittleEndian<quint32>(v, b.data() + off); }
void put64(QByteArray& b, qint64 off, qint64 v) { qToLittleEndian<qint64>(v, b.data() + off); }
quint32 get32(const QByteArray& b, qint64 off) { return qFromLittleEndian<quint32>(b.constData() + off); }

// Written field by field from the format, independent of the writer.
void sealByHand(QByteArray& b, qint64 bodyLen)
{
    // s2 adds up the running values of s1, so it depends on word order where s1 does not: words 1,
    // 2 give s1 = 3 and s2 = 4, while 2, 1 give s1 = 3 and s2 = 5. Unsigned sums simply wrap at 64
    // bits.
    quint64 s1 = 0, s2 = 0;
    // bodyLen has to be a multiple of 8, because each step reads a whole word; the tiny store's
    // 144 bytes make 18 words.
    for (qint64 i = 0; i < bodyLen; i += 8) {
        s1 += qFromLittleEndian<quint64>(b.constData() + i);
        s2 += s1;
    }
    put64(b, bodyLen, qint64(s1));
    put64(b, bodyLen + 8, qint64(s2));
}

// Turns the outcome of a decode into a string, so that success and failure can share one
// comparison. Only EpgFormatError is caught; an exception of another type escapes and fails the
// test.
QString decodeError(const QByteArray& image)
{
    try {
        EpgStore::decode(image);
    } catch (const EpgFormatError& e) {
        return e.message();
    }
    return QStringLiteral("decoded");
}

EpgStore constructsStore() { return EpgStore::decode(scanChunks(fixture("constructs.xml"), fixtureOptions()).bytes); }

} // namespace

TEST(EpgStoreFormat, TinyStoreMatchesTheFormatByteForByte)
{
    const QByteArray xml = "<tv><channel id=\"a\"><display-name>One</display-name></channel>"
                           "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"a\">"
                           "<title>T</title></programme></tv>";
    ScanOptions o;
    o.nowMs = kNowMs;
    o.source = QStringLiteral("s");
    o.filter.names = {QStringLiteral("One")};
    const ScanResult r = scanChunks(xml, o, {}, 7);

    // The zero fill matters: bytes not written below, such as the padding at 107 and at 139 to
    // 143, are thereby expected to be zero in the scanner's image too.
    QByteArray want(160, '\0');
    want.replace(0, 4, "EKV1");
    put32(want, 4, 1);
    put64(want, 8, kNowMs);
    put64(want, 16, 1'718'452'800'000);
    put64(want, 24, 1'718'456'400'000);
    put64(want, 32, 7);
    put64(want, 40, xml.size());
    // In order C, P, A, N, S, T and D, the names the damage test uses for the same offsets. The
    // string blob holds "s", "a" and "one", each behind a two-byte length: 3 + 3 + 5 = 11 bytes,
    // padded to S = 12. T is 3 for the title "T" with its length, and D is 0 without descriptions.
    const quint32 counts[7] = {1, 1, 0, 1, 12, 3, 0};
    for (int i = 0; i < 7; ++i)
        put32(want, 48 + 4 * i, counts[i]);
    // The stored length covers the whole image: a body of 144 bytes plus the 16-byte trailer.
    put64(want, 80, 160);
    // The explicit 11 is needed because the text contains zero bytes. The literal is split before
    // "a" because a is a hex digit and would otherwise be read as part of the \x00 escape.
    want.replace(96, 11, QByteArray("\x01\x00s\x01\x00" "a\x03\x00one", 11));
    put32(want, 108, 0);          // name target
    put32(want, 112, 0);          // first[0]
    put32(want, 116, 1);          // first[1]
    put32(want, 120, 1718452800); // start
    put32(want, 124, 1718456400); // stop
    put32(want, 128, 0);          // title offset
    put32(want, 132, 0xFFFFFFFF); // no description
    want.replace(136, 3, QByteArray("\x01\x00T", 3));
    // Must come after the last field is written, since the sums cover bytes 0 to 143.
    sealByHand(want, 144);

    EXPECT_EQ(r.bytes.toHex(), want.toHex());
    EXPECT_EQ(r.channelCount, 1);
    EXPECT_EQ(r.programmeCount, 1);
    EXPECT_EQ(r.xmlBytes, xml.size());

    const EpgStore s = EpgStore::decode(r.bytes);
    EXPECT_EQ(s.source, QStringLiteral("s"));
    EXPECT_EQ(s.scannedAtMs, kNowMs);
    EXPECT_EQ(s.wireBytes, 7);
    EXPECT_EQ(s.xmlBytes, xml.size());
    // "ONE HD" normalises to "one", the single name key in the image.
    EXPECT_EQ(s.resolve(QStringLiteral("ONE HD")), 0);
    ASSERT_EQ(s.scheduleOf(0).size(), 1);
    EXPECT_EQ(s.scheduleOf(0)[0].title, QStringLiteral("T"));
    EXPECT_FALSE(s.scheduleOf(0)[0].description.has_value());
}

TEST(EpgStoreFormat, EmptyStoreIsOneHundredTwentyBytesAndReadsBack)
{
    ScanOptions o;
    o.nowMs = kNowMs;
    o.filter.names = {QStringLiteral("Nothing Here")};
    const ScanResult r = scanChunks(fixture("constructs.xml"), o);
    // 96 header bytes, 4 for the string blob, 4 for one first-programme entry and 16 for the
    // trailer. That entry remains with no channels because the index has C + 1 entries.
    ASSERT_EQ(r.bytes.size(), 120);
    EXPECT_EQ(get32(r.bytes, 64), 4u); // S
    EXPECT_EQ(get32(r.bytes, 100), 0u); // the single first-programme entry
    const EpgStore s = EpgStore::decode(r.bytes);
    // A scan that kept nothing still counts as data, unlike EpgStore::empty() below, although both
    // answer lookups the same way.
    EXPECT_TRUE(s.hasData());
    EXPECT_EQ(s.channelCount, 0);
    EXPECT_EQ(s.earliestStartMs, 0);
    EXPECT_EQ(s.latestStopMs, 0);
    EXPECT_EQ(s.resolve(QStringLiteral("City One"), QStringLiteral("one.uk")), -1);
    EXPECT_TRUE(s.scheduleOf(0).isEmpty());

    const EpgStore& none = EpgStore::empty();
    EXPECT_FALSE(none.hasData());
    EXPECT_EQ(none.resolve(QStringLiteral("City One"), QStringLiteral("one.uk")), -1);
    EXPECT_TRUE(none.scheduleOf(0).isEmpty());
}

TEST(EpgStoreFormat, EveryDamageHasItsMessage)
{
    const QByteArray good = scanChunks(fixture("constructs.xml"), fixtureOptions()).bytes;
    // The undamaged image has to decode first, or the messages below could not be put down to the
    // damage.
    ASSERT_EQ(decodeError(good), QStringLiteral("decoded"));
    const EkvLayout l = EkvLayout::compute(get32(good, 48), get32(good, 52), get32(good, 56), get32(good, 60),
                                           get32(good, 64), get32(good, 68), get32(good, 72));
    // The damage cases write at offsets taken from this layout, so it must describe the good image
    // exactly. The three checks after it make sure there is an alias, a name and a description to
    // damage.
    ASSERT_EQ(l.totalLen, good.size());
    ASSERT_GT(l.A, 0);
    ASSERT_GT(l.N, 0);
    ASSERT_GT(l.D, 0);
    const qint64 P = l.P;
    // Index of a programme that has a description.
    qint64 withDesc = -1;
    for (qint64 k = 0; k < P && withDesc < 0; ++k)
        if (get32(good, l.descOffOff + 4 * k) != 0xFFFFFFFF)
            withDesc = k;
    ASSERT_GE(withDesc, 0);
    // A padding byte inside the checksummed range.
    qint64 pad = l.descsOff + l.D < l.bodyLen ? l.descsOff + l.D : -1;
    // Walks the length-prefixed strings: one source, then C ids, A alias keys and N name keys. The
    // cursor stops behind the last one; if that is short of 96 + S, the byte there is padding. In
    // the tiny store it would stop at 107, one short of 108.
    qint64 cursor = 96;
    for (qint64 r = 0; r < 1 + l.C + l.A + l.N; ++r)
        cursor += 2 + qFromLittleEndian<quint16>(good.constData() + cursor);
    if (cursor < 96 + l.S)
        pad = cursor;
    // Stays -1 if neither the blob nor the description pool ends in padding; the padding case
    // below would then index before the array.
    ASSERT_GE(pad, 0);

    // Some rows sit right at a limit. 0x10000000 is accepted as a count and fails only on size,
    // while 0x10000001 is out of range. With C, P, A and N all at 2^28, the seven four-byte arrays
    // need about 7 * 2^30 bytes, more than 32 bits hold, and the mismatch must still be noticed.
    // 0xFFFFFFFF as a description offset means none and decodes; the same value as a title offset
    // is an error.
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
        // True where the damage lies behind the checksum test: without a new trailer such a row
        // would report a checksum mismatch instead of its own message. Header rows leave it false,
        // which also shows that those checks run first.
        bool resealed;
        const char* message;
    } cases[] = {
        {"111 bytes", [](QByteArray& b) { b = b.left(111); }, false, "EPG store truncated"},
        {"bad magic", [](QByteArray& b) { b[3] = '2'; }, false, "not an EPG store (bad magic)"},
        {"version 2", [](QByteArray& b) { put32(b, 4, 2); }, false, "unsupported EPG store version 2"},
        {"offset-80 field one short", [](QByteArray& b) { put64(b, 80, b.size() - 1); }, false, "EPG store truncated"},
        {"one byte cut", [](QByteArray& b) { b.chop(1); }, false, "EPG store truncated"},
        {"C above 2^28", [](QByteArray& b) { put32(b, 48, 0x10000001); }, false, "EPG store header out of range"},
        {"P at 2^28 passes check 5", [](QByteArray& b) { put32(b, 52, 0x10000000); }, false, "EPG store size mismatch"},
        {"S beyond the image", [](QByteArray& b) { put32(b, 64, 0xFFFFFFF0); }, false, "EPG store header out of range"},
        {"counts that wrap 32 bits", [](QByteArray& b) { put32(b, 56, 0x10000000); put32(b, 60, 0x10000000); put32(b, 48, 0x10000000); put32(b, 52, 0x10000000); }, false, "EPG store size mismatch"},
        {"D one more", [](QByteArray& b) { put32(b, 72, get32(b, 72) + 8); }, false, "EPG store size mismatch"},
        {"S not a multiple of 4", [](QByteArray& b) { put32(b, 64, get32(b, 64) + 1); put32(b, 68, get32(b, 68) - 1); }, false, "EPG store size mismatch"},
        {"a flipped title byte", [&](QByteArray& b) { b[l.titlesOff + 3] = char(b[l.titlesOff + 3] ^ 1); }, false, "EPG store checksum mismatch"},
        {"a flipped padding byte", [&](QByteArray& b) { b[pad] = 1; }, false, "EPG store checksum mismatch"},
        {"a flipped trailer byte", [](QByteArray& b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 0x40); }, false, "EPG store checksum mismatch"},
        {"string length past the blob", [](QByteArray& b) { qToLittleEndian<quint16>(0xFFFF, b.data() + 96); }, true, "EPG strings overrun"},
        {"first[0] not 0", [&](QByteArray& b) { put32(b, l.firstProgOff, 1); }, true, "EPG channel index corrupt"},
        {"first[C] not P", [&](QByteArray& b) { put32(b, l.firstProgOff + 4 * l.C, quint32(P - 1)); }, true, "EPG channel index corrupt"},
        {"first going down", [&](QByteArray& b) { put32(b, l.firstProgOff + 4, 0xFFFFFFFF); }, true, "EPG channel index corrupt"},
        {"alias target 0xFFFFFFFF", [&](QByteArray& b) { put32(b, l.aliasToOff, 0xFFFFFFFF); }, true, "EPG alias corrupt"},
        {"alias target C", [&](QByteArray& b) { put32(b, l.aliasToOff, quint32(l.C)); }, true, "EPG alias corrupt"},
        {"name target C", [&](QByteArray& b) { put32(b, l.nameToOff, quint32(l.C)); }, true, "EPG name corrupt"},
        {"name target 0xFFFFFFFF", [&](QByteArray& b) { put32(b, l.nameToOff, 0xFFFFFFFF); }, true, "EPG name corrupt"},
        {"title two bytes before the pool end", [&](QByteArray& b) { put32(b, l.titleOffOff, quint32(l.T - 2)); }, true, "EPG title offset corrupt"},
        {"title offset 0xFFFFFFFF", [&](QByteArray& b) { put32(b, l.titleOffOff + 4 * (P - 1), 0xFFFFFFFF); }, true, "EPG title offset corrupt"},
        {"description at the pool end", [&](QByteArray& b) { put32(b, l.descOffOff + 4 * withDesc, quint32(l.D)); }, true, "EPG description offset corrupt"},
        {"description offset 0xFFFFFFFE", [&](QByteArray& b) { put32(b, l.descOffOff + 4 * withDesc, 0xFFFFFFFE); }, true, "EPG description offset corrupt"},
        {"no description at all", [&](QByteArray& b) { put32(b, l.descOffOff + 4 * withDesc, 0xFFFFFFFF); }, true, "decoded"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up from row to row.
        QByteArray b = good;
        c.damage(b);
        if (c.resealed)
            reseal(b);
        EXPECT_EQ(decodeError(b), QString::fromLatin1(c.message)) << c.what;
    }
}

TEST(EpgStoreFormat, ProviderKeyIsCutAt1024Bytes)
{
    ScanOptions o = fixtureOptions();
    // 1023 one-byte letters are followed by a two-byte character. The cut at 1024 keeps only its
    // first byte, which reads back as U+FFFD, and the "z" is lost.
    o.source = QString(1023, QLatin1Char('a')) + QStringLiteral("\u00e9z");
    const EpgStore s = EpgStore::decode(scanChunks(fixture("constructs.xml"), o).bytes);
    EXPECT_EQ(s.source, QString(1023, QLatin1Char('a')) + QChar(0xFFFD));
}

TEST(EpgStoreFormat, SameInputGivesTheSameImage)
{
    const QByteArray xml = fixture("constructs.xml");
    EXPECT_EQ(scanChunks(xml, fixtureOptions(), {}, 99).bytes, scanChunks(xml, fixtureOptions(), {}, 99).bytes);
    // An image at an odd address reads the same.
    const QByteArray image = scanChunks(xml, fixtureOptions()).bytes;
    // One extra byte in front moves the image off its usual alignment. fromRawData borrows the
    // bytes instead of copying them, so decode really sees the shifted address, and shifted has to
    // outlive that use.
    const QByteArray shifted = QByteArray(1, 'x') + image;
    const EpgStore s = EpgStore::decode(QByteArray::fromRawData(shifted.constData() + 1, image.size()));
    EXPECT_EQ(titles(s, 0), titles(EpgStore::decode(image), 0));
}

TEST(EpgKeys, NormKeyDropsPrefixesQualityAndSeparators)
{
    // A short region or quality prefix before a separator goes, then quality words, separators and
    // characters outside ASCII: "UK: City One HD" becomes "cityone". "ABCD: Four" keeps its longer
    // prefix and gives "abcdfour". A name with nothing left, such as "HD", gives an empty key.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"UK: City One HD", "cityone"},
        {"FR - Canal 9 HEVC", "canal9"},
        {"HD: Sport 1", "sport1"},
        {"Kanal Zwei HD", "kanalzwei"},
        {"ABN-One", "one"},
        {"city_sports_1", "citysports1"},
        {"HD", ""},
        {"US | Sport 2 FHD", "sport2"},
        {"UK HD: News", "news"},
        {"  \xE3\x80\x80" "de: Eins \xEF\xBB\xBF", "eins"},
        {"ABCD: Four", "abcdfour"},
        {"uk_x: One", "ukxone"},
        {"Caf\xC3\xA9 One", "cafone"},
        {"\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 \xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB", ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC 4K", ""},
        {"BBC One 4k h264", "bbcone"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normKey(QString::fromUtf8(c.text)), QString::fromLatin1(c.key)) << c.text;
    // Long names are not cut: all 600 letters survive and only the space goes.
    const QString longName = QStringLiteral("Very ") + QString(600, QLatin1Char('x'));
    EXPECT_EQ(normKey(longName), QStringLiteral("very") + QString(600, QLatin1Char('x')));
}

TEST(EpgKeys, RealTvgIds)
{
    EXPECT_FALSE(isRealTvgId(QString()));
    EXPECT_FALSE(isRealTvgId(QStringLiteral("")));
    EXPECT_FALSE(isRealTvgId(QStringLiteral("m3u_12")));
    EXPECT_FALSE(isRealTvgId(QStringLiteral("tmp_x")));
    // The made-up prefixes are matched case-sensitively, so the capital form counts as a real id.
    EXPECT_TRUE(isRealTvgId(QStringLiteral("M3U_12")));
    EXPECT_TRUE(isRealTvgId(QStringLiteral("one.uk")));
}

TEST(EpgStoreReader, ResolvesByIdThenLowerCaseThenAliasThenName)
{
    const EpgStore s = constructsStore();
    ASSERT_EQ(s.channelCount, 3);
    // Exact id; a tvg-id differing only in case finds the lower-case stored id.
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("one.uk")), 0);
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("ONE.UK")), 0);
    // A stored id with capitals is found from lower case only through its alias key.
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("two.de")), 1);
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("tWo.dE")), 1);
    // The id wins over the name; an unknown id falls back to the name.
    EXPECT_EQ(s.resolve(QStringLiteral("Sport 3"), QStringLiteral("one.uk")), 0);
    // The unknown id finds nothing, then the name normalises to "cityone" and matches.
    EXPECT_EQ(s.resolve(QStringLiteral("UK | City One FHD"), QStringLiteral("nope")), 0);
    EXPECT_EQ(s.resolve(QStringLiteral("Sport 3"), QString()), 2);
    EXPECT_EQ(s.resolve(QStringLiteral("Kanal Zwei")), -1); // not a catalogue name, so no name key
    EXPECT_EQ(s.resolve(QString(), QString()), -1);

    // A stored id that looks made up is never looked up by id.
    const QByteArray xml = "<channel id=\"m3u_7\"><display-name>City One</display-name></channel>"
                           "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"m3u_7\">"
                           "<title>Made-up id</title></programme>";
    // This channel is kept because of its display name: its id is in the filter list too, but ids
    // with this prefix are not used for matching.
    const EpgStore m = EpgStore::decode(scanChunks(xml, fixtureOptions()).bytes);
    ASSERT_EQ(m.channelCount, 1);
    EXPECT_EQ(m.resolve(QString(), QStringLiteral("m3u_7")), -1);
    EXPECT_EQ(m.resolve(QStringLiteral("City One"), QStringLiteral("m3u_7")), 0);
}

TEST(EpgStoreReader, ScheduleIsBuiltOnceAndShared)
{
    const EpgStore s = constructsStore();
    const EpgSchedule& a = s.scheduleOf(0);
    const EpgSchedule& b = s.scheduleOf(0);
    // Compares addresses, not contents: a second call must return the same object, and the copy of
    // the store below must share it as well.
    EXPECT_EQ(&a, &b);
    const EpgStore copy = s;
    EXPECT_EQ(&copy.scheduleOf(0), &a);
    EXPECT_TRUE(s.scheduleOf(-1).isEmpty());
    EXPECT_TRUE(s.scheduleOf(s.channelCount).isEmpty());
    // Four times 2^30 is 2^32, so an index multiplied in 32 bits before the range check would wrap
    // to 0.
    EXPECT_TRUE(s.scheduleOf(1 << 30).isEmpty());
}

TEST(EpgStoreReader, TimeRangeUsesTheGivenZone)
{
    EpgEntry e;
    e.title = QStringLiteral("x");
    e.start = QDateTime::fromSecsSinceEpoch(1'718'481'600, Qt::UTC); // 20:00 UTC
    e.stop = e.start.addSecs(3600);
    // The zone is given as an offset in seconds from UTC, so the expected text does not depend on
    // the machine's own zone.
    EXPECT_EQ(e.timeRange(QTimeZone(7200)), QStringLiteral("22:00 \u2013 23:00"));
    EXPECT_EQ(e.timeRange(QTimeZone::utc()), QStringLiteral("20:00 \u2013 21:00"));
    // 23:30 to 00:15 local time in UTC+2.
    e.start = QDateTime::fromSecsSinceEpoch(1'718'481'600 + 5400, Qt::UTC);
    e.stop = e.start.addSecs(45 * 60);
    EXPECT_EQ(e.timeRange(QTimeZone(7200)), QStringLiteral("23:30 \u2013 00:15"));
    // An offset of minus 5:30 turns 21:30 UTC into 16:00.
    EXPECT_EQ(e.timeRange(QTimeZone(-(5 * 3600 + 30 * 60))), QStringLiteral("16:00 \u2013 16:45"));
}
