/*
 * Runs XMLTV text through XmltvScanner and checks the decoded store: which programmes are kept, in
 * what order, and how channels are found again. Input comes from fixtures, from programmeXml or
 * from a generated feed, and is pushed through add in pieces before a single finish. The later
 * tests feed broken or oversized input through feedChunks, which samples the scanner's buffer,
 * pool and programme counts after each add so that they can be held against fixed bounds. Times
 * are relative to kNowMs, so the kept window is the same in each run.
 */
#include "epg_test_support.h"

#include "fixture/xmltv_feed.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace epgtest;

namespace {

// Formats UTC seconds with an explicit offset: 1718452800 becomes "20240615120000 +0000".
QByteArray xmltvTime(qint64 secs)
{
    // Generators ask for few distinct times.
    static thread_local QHash<qint64, QByteArray> cache;
    auto it = cache.find(secs);
    if (it == cache.end())
        it = cache.insert(secs, QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000");
    return it.value();
}

// Title and description are inserted without escaping, which lets tests pass raw markup or broken
// bytes. An empty description leaves out the desc element altogether. The result ends in a closing
// tag and a line feed, 13 bytes that the truncation test counts on.
QByteArray programmeXml(const char* channel, qint64 startS, qint64 stopS, const QByteArray& title,
                        const QByteArray& desc = {})
{
    QByteArray x = "<programme start=\"" + xmltvTime(startS) + "\" stop=\"" + xmltvTime(stopS) + "\" channel=\""
        + channel + "\"><title>" + title + "</title>";
    if (!desc.isEmpty())
        x += "<desc>" + desc + "</desc>";
    return x + "</programme>\n";
}

constexpr qint64 kNowS = kNowMs / 1000;

} // namespace

TEST(XmltvScanner, ReadsEveryConstructOfTheFixture)
{
    const ScanResult r = scanChunks(fixture("constructs.xml"), fixtureOptions(), {}, 1234);
    const EpgStore s = EpgStore::decode(r.bytes);
    EXPECT_EQ(r.channelCount, 3);
    EXPECT_EQ(s.wireBytes, 1234);
    EXPECT_EQ(s.source, QStringLiteral("provider-1"));
    ASSERT_EQ(s.channelCount, 3);

    // Channel order follows each channel's first kept programme (the one in
    // the comment comes first); starts ascend, equal starts keep input order.
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("one.uk")), 0);
    EXPECT_EQ(titles(s, 0), (QStringList{QStringLiteral("Morning & News"), QStringLiteral("In a comment"),
                                         QStringLiteral("Fish & Chips live"), QStringLiteral("Quoted > in an attribute"),
                                         QStringLiteral("Tab and line feeds")}));
    const EpgSchedule& one = s.scheduleOf(0);
    // &eacute; is not one of XML's predefined entities, so it stays in the text as written.
    EXPECT_EQ(one[0].description, QStringLiteral("Line oneline two \u00e9 \u263a caf&eacute;"));
    EXPECT_EQ(one[0].start, QDateTime(QDate(2024, 6, 15), QTime(11, 0), Qt::UTC));
    EXPECT_EQ(one[0].stop, QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(one[2].start, QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC)); // 14:00 +0200
    EXPECT_FALSE(one[2].description.has_value());
    EXPECT_EQ(one[4].description, QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 ends here"));

    // Upper-case names; found from a lower-case tvg-id through its alias key.
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("two.de")), 1);
    ASSERT_EQ(s.scheduleOf(1).size(), 1);
    EXPECT_EQ(s.scheduleOf(1)[0].title, QStringLiteral("\u0422\u0435\u0441\u0442 \u65e5\u672c \U0001F3AC"));
    EXPECT_FALSE(s.scheduleOf(1)[0].description.has_value()); // cleaned to nothing

    // A channel matched by display name only affects later programmes.
    EXPECT_EQ(s.resolve(QStringLiteral("Sport 3")), 2);
    EXPECT_EQ(titles(s, 2), QStringList{QStringLiteral("After its channel")});

    EXPECT_EQ(s.resolve(QStringLiteral("City One")), 0);
    EXPECT_EQ(s.earliestStartMs, QDateTime(QDate(2024, 6, 15), QTime(11, 0), Qt::UTC).toMSecsSinceEpoch());
    // The two bounds span the kept programmes of all channels, not just the first.
    EXPECT_EQ(s.latestStopMs, QDateTime(QDate(2024, 6, 15), QTime(19, 0), Qt::UTC).toMSecsSinceEpoch());
}

TEST(XmltvScanner, AnySplitGivesTheSameStore)
{
    const QByteArray xml = fixture("constructs.xml") + fixture("entities.xml");
    const ScanOptions o = fixtureOptions();
    const QByteArray whole = scanChunks(xml, o).bytes;
    // Guards against a hollow pass: if the whole scan kept next to nothing, equal images would
    // prove little.
    ASSERT_GT(EpgStore::decode(whole).programmeCount, 5);
    // Both ends are included, so an empty first piece and an empty last piece are tried too.
    for (qsizetype cut = 0; cut <= xml.size(); ++cut)
        ASSERT_EQ(scanChunks(xml, o, {cut}).bytes, whole) << "split at " << cut;

    // One byte at a time, and random three-way splits.
    XmltvScanner trickle(o);
    for (char c : xml)
        trickle.add(&c, 1);
    EXPECT_EQ(trickle.finish(0).bytes, whole);
    QRandomGenerator rng(7);
    for (int i = 0; i < 200; ++i) {
        qsizetype a = rng.bounded(int(xml.size())), b = rng.bounded(int(xml.size()));
        // scanChunks uses cut - at as a length, so the cuts must ascend or a length would turn
        // negative. Equal cuts are fine and feed an empty piece.
        if (a > b)
            std::swap(a, b);
        ASSERT_EQ(scanChunks(xml, o, {a, b}).bytes, whole) << a << "," << b;
    }
}

TEST(XmltvScanner, KeepsTheWindowInclusive)
{
    // With now at 12:00 on 15 June, the window runs from 10:00 that day to 00:00 on 17 June UTC. A
    // programme is kept if it stops at or after the first and starts at or before the second; the
    // four programmes sit on those limits and one second beyond them.
    const qint64 back = kNowS - 7200, ahead = kNowS + 129600;
    QByteArray xml = "<tv>";
    xml += programmeXml("one.uk", back - 3600, back, "ends at the window start");
    xml += programmeXml("one.uk", back - 3600, back - 1, "ends a second early");
    xml += programmeXml("one.uk", ahead, ahead + 60, "starts at the window end");
    xml += programmeXml("one.uk", ahead + 1, ahead + 60, "starts a second late");
    xml += "</tv>";
    const EpgStore s = EpgStore::decode(scanChunks(xml, fixtureOptions()).bytes);
    EXPECT_EQ(titles(s, 0), (QStringList{QStringLiteral("ends at the window start"), QStringLiteral("starts at the window end")}));
}

TEST(XmltvScanner, CapsEachChannelAtTheEarliestProgrammes)
{
    // 150 programmes out of order with duplicate starts, plus a second
    // channel in between; the title records the arrival order.
    struct P {
        qint64 start;
        int arrival;
    };
    QList<P> all;
    QByteArray xml = "<tv>";
    QRandomGenerator rng(42);
    for (int i = 0; i < 150; ++i) {
        // 150 programmes share 100 possible start times, so some starts must coincide and the tie
        // rule gets tested.
        const qint64 start = kNowS + 60 * rng.bounded(100);
        all.append({start, i});
        xml += programmeXml("one.uk", start, start + 60, "p" + QByteArray::number(i), "d" + QByteArray::number(i));
        if (i == 75)
            xml += programmeXml("two.de", kNowS, kNowS + 60, "other");
    }
    xml += "</tv>";
    // The stable sort keeps arrival order among equal starts, which is the order the scanner has
    // to reproduce. The first 120 of this list are the expected survivors.
    std::stable_sort(all.begin(), all.end(), [](const P& a, const P& b) { return a.start < b.start; });
    QStringList want;
    for (int i = 0; i < 120; ++i)
        want << QStringLiteral("p%1").arg(all[i].arrival);

    XmltvScanner sc(fixtureOptions());
    sc.add(xml);
    // 120 for the full channel and one for the other. Checked before finish(), so the cap has to
    // work during the scan, not as a final trim.
    EXPECT_LE(sc.keptProgrammes(), 121);
    const EpgStore s = EpgStore::decode(sc.finish(0).bytes);
    EXPECT_EQ(titles(s, 0), want);
    for (const EpgEntry& e : s.scheduleOf(0))
        EXPECT_EQ(e.description, QStringLiteral("d") + e.title.mid(1));
    EXPECT_EQ(titles(s, 1), QStringList{QStringLiteral("other")});
    EXPECT_EQ(s.programmeCount, 121);
}

TEST(XmltvScanner, FirstChannelOwnsANameKeyLastOwnsAnAlias)
{
    QByteArray xml = "<tv>"
                     "<channel id=\"one.uk\"><display-name>City One</display-name></channel>"
                     "<channel id=\"OneUK\"><display-name>City One HD</display-name></channel>";
    xml += programmeXml("one.uk", kNowS, kNowS + 60, "first");
    xml += programmeXml("OneUK", kNowS, kNowS + 60, "second");
    xml += "</tv>";
    const EpgStore s = EpgStore::decode(scanChunks(xml, fixtureOptions()).bytes);
    ASSERT_EQ(s.channelCount, 2);
    // Both display names normalise to "cityone". The first channel claimed that key, and the
    // second does not take it over.
    EXPECT_EQ(s.resolve(QStringLiteral("City One")), 0);
    // No stored id equals "ONE UK" in either case, so the alias key "oneuk" decides. Both ids
    // normalise to it, and the later channel holds it.
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("ONE UK")), 1);
    EXPECT_EQ(s.resolve(QString(), QStringLiteral("OneUK")), 1);
}

TEST(XmltvScanner, DropsWhatCannotBeRead)
{
    QByteArray xml = "<tv>";
    xml += "<programme start=\"20240615120000\" channel=\"one.uk\"><title>no stop</title></programme>";
    xml += "<programme start=\"20240615120000\" stop=\"bad\" channel=\"one.uk\"><title>bad stop</title></programme>";
    xml += "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"\"><title>empty channel</title></programme>";
    xml += "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"" + QByteArray(513, 'x')
        + "\"><title>long channel</title></programme>";
    // An empty title drops the programme even though it has a description.
    xml += "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"one.uk\"><title/><desc>x</desc></programme>";
    // The element name has to match as a whole; beginning with "programme" is not enough.
    xml += "<programmes start=\"20240615120000\" stop=\"20240615130000\" channel=\"one.uk\"><title>other element</title></programmes>";
    // A good programme at the end shows that the rejected ones before it did not upset the scan.
    xml += "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"one.uk\"><title>kept</title></programme>";
    xml += "</tv>";
    const EpgStore s = EpgStore::decode(scanChunks(xml, fixtureOptions()).bytes);
    EXPECT_EQ(titles(s, 0), QStringList{QStringLiteral("kept")});
}

TEST(XmltvScanner, GeneratedFeedKeepsWantedChannelsInTheWindow)
{
    XmltvFeedOptions feed;
    feed.channels = 20;
    feed.programmesPerChannel = 60;
    feed.mixedScripts = true;
    feed.nowMs = kNowMs;
    ScanOptions o;
    o.nowMs = kNowMs;
    // Of 20 channels the ten even ones are wanted: 0, 4, 8, 12 and 16 by id, and 2, 6, 10, 14 and
    // 18 by display name. The odd ones must not resolve.
    for (int i = 0; i < feed.channels; i += 2) {
        // Half by id, half by display name.
        if (i % 4 == 0)
            o.filter.tvgIds << feed.idOf(i);
        else
            o.filter.names << feed.nameOf(i);
    }
    XmltvScanner sc(o);
    writeXmltvFeed(feed, [&](const QByteArray& piece) { sc.add(piece); }, 777);
    const EpgStore s = EpgStore::decode(sc.finish(0).bytes);
    ASSERT_EQ(s.channelCount, 10);
    for (int i = 0; i < feed.channels; ++i) {
        // The id is passed only for channels that were wanted by id, so the others have to be
        // found by name alone.
        const int c = s.resolve(feed.nameOf(i), i % 4 == 0 ? feed.idOf(i) : QString());
        if (i % 2) {
            EXPECT_EQ(c, -1) << i;
            continue;
        }
        ASSERT_GE(c, 0) << i;
        // Hour slots from 12 h before now: from the one ending 2 h before
        // now to the one starting 36 h after.
        const EpgSchedule& list = s.scheduleOf(c);
        // Counted in hours from now, the kept slots start at -3 (ending at -2) and run to +36,
        // which makes 40 of the 60.
        ASSERT_EQ(list.size(), 40) << i;
        EXPECT_EQ(list.first().stop.toMSecsSinceEpoch(), kNowMs - 7'200'000);
        EXPECT_EQ(list.last().start.toMSecsSinceEpoch(), kNowMs + 129'600'000);
        EXPECT_TRUE(list.first().description.has_value());
    }
    // The byte count covers all the XML that was fed, including channels and programmes that were
    // not kept.
    EXPECT_EQ(s.xmlBytes, xmltvFeed(feed).size());
}

TEST(XmltvScanner, StateErrors)
{
    // finish() ends the scanner's life: both a later add and a second finish must throw. FAIL()
    // returns from the test, so a missing exception is reported at the call that should have
    // thrown it.
    XmltvScanner s(fixtureOptions());
    s.add("<tv>");
    s.finish(0);
    try {
        s.add("x");
        FAIL() << "add after finish";
    } catch (const XmltvStateError& e) {
        EXPECT_STREQ(e.what(), "XmltvScanner.add after finish()");
    }
    try {
        s.finish(0);
        FAIL() << "second finish";
    } catch (const XmltvStateError& e) {
        EXPECT_STREQ(e.what(), "XmltvScanner.finish called twice");
    }
}

TEST(XmltvScanner, FilterPreparation)
{
    ScanFilter f;
    EXPECT_TRUE(f.isEmpty());
    f.tvgIds = {QStringLiteral("m3u_1"), QStringLiteral("tmp_2"), QString()};
    // Ids that isRealTvgId refuses do not count, so a list made up only of them is as good as
    // empty.
    EXPECT_TRUE(f.isEmpty());
    // The name makes the filter non-empty even though it normalises to nothing, and after
    // preparation nameKeys is still empty. Such a filter is valid and simply matches no name.
    f.names = {QStringLiteral("HD")}; // no key, but a name
    EXPECT_FALSE(f.isEmpty());
    f.tvgIds << QStringLiteral("Sky.DE");
    f._prepare();
    // Each real id is stored in three forms, from strict to loose: "Sky.DE" as given, "sky.de" in
    // lower case and "skyde" as a normalised key.
    EXPECT_EQ(f.exactIds, QSet<QString>{QStringLiteral("Sky.DE")});
    EXPECT_EQ(f.lowerIds, QSet<QString>{QStringLiteral("sky.de")});
    EXPECT_EQ(f.idKeys, QSet<QString>{QStringLiteral("skyde")});
    EXPECT_TRUE(f.nameKeys.isEmpty());
    f.tvgIds << QStringLiteral("later");
    // Preparation happens once. The id added after the first call is not picked up, so a filter
    // has to be complete before it is prepared.
    f._prepare();
    EXPECT_EQ(f.exactIds.size(), 1);
}

// ---- hostile input ----------------------------------------------------------

namespace {
constexpr qsizetype kChunk = 65'536;
// Comes to 655,424 bytes, well below the 1 MiB of junk used later, so a scanner that simply
// buffered its input would exceed it. One kChunk is part of the sum because that is the most
// feedChunks adds at a time.
constexpr qsizetype kHeldBound = 65'536 + 524'288 + kChunk + 64;

// Highest values seen while feeding, sampled after each add; a short peak inside a single add is
// not recorded.
struct Fed {
    ScanResult result;
    qsizetype maxHeld = 0;
    qsizetype maxCapacity = 0;
    qint64 maxPool = 0;
    qsizetype maxKept = 0;
    bool gaveUp = false;
};

// Calls next until it returns false. Each call may fill chunk with as much text as it likes, and
// that text is then split into pieces of at most kChunk. The chunk is cleared after each round, so
// a generator can append to it without sending old text again.
template <typename Gen>
Fed feedChunks(const ScanOptions& o, Gen&& next)
{
    XmltvScanner s(o);
    Fed f;
    QByteArray chunk;
    while (next(chunk)) {
        for (qsizetype at = 0; at < chunk.size(); at += kChunk) {
            s.add(chunk.constData() + at, std::min(kChunk, chunk.size() - at));
            f.maxHeld = std::max(f.maxHeld, s.heldBytes());
            f.maxCapacity = std::max(f.maxCapacity, s.bufferCapacity());
            f.maxPool = std::max(f.maxPool, s.poolBytes());
            f.maxKept = std::max(f.maxKept, s.keptProgrammes());
        }
        chunk.clear();
    }
    // Read before finish(), so the flag tells whether the scanner gave up during feeding.
    f.gaveUp = s.gaveUp();
    f.result = s.finish(0);
    return f;
}

Fed feedOnce(const QByteArray& xml)
{
    // Makes the generator yield the text once; the second call returns false and ends the loop.
    bool done = false;
    return feedChunks(fixtureOptions(), [&](QByteArray& c) {
        if (done)
            return false;
        c = xml;
        done = true;
        return true;
    });
}
} // namespace

TEST(XmltvScannerHostile, BrokenTextAndMarkupKeepTheGoodPart)
{
    QByteArray xml = "<tv>";
    // The title holds an invalid byte, a zero byte and a two-byte sequence cut short: the broken
    // ones become U+FFFD and the zero byte stays. The description holds an encoded surrogate,
    // which is not valid UTF-8, and each of its three bytes becomes a U+FFFD. The explicit length
    // 6 keeps the zero byte from ending the text.
    xml += programmeXml("one.uk", kNowS, kNowS + 60, QByteArray("\xFF\x00" "abc\xC3", 6), "d\xED\xA0\x80");
    xml += fixture("entities.xml");
    xml += programmeXml("one.uk", kNowS + 120, kNowS + 180, "last whole one");
    const QByteArray truncated = programmeXml("one.uk", kNowS + 200, kNowS + 300, "cut off");
    const QByteArray full = xml + truncated;
    // Cutting 14 bytes removes the line feed, the closing programme tag and the ">" of the closing
    // title tag. The unfinished programme is dropped, and the four before it are kept.
    const EpgStore s = EpgStore::decode(feedOnce(xml + truncated.left(truncated.size() - 14)).result.bytes);
    EXPECT_EQ(titles(s, 0), (QStringList{QString::fromUtf8("\xEF\xBF\xBD") + QChar(0) + QStringLiteral("abc\uFFFD"),
                                         QStringLiteral("&lol3;"), QStringLiteral("last whole one"),
                                         QStringLiteral("Raw & and < signs")}));
    EXPECT_EQ(s.scheduleOf(0)[0].description, QStringLiteral("d\uFFFD\uFFFD\uFFFD"));
    // References that are not predefined entities stay as plain text, here in the description and
    // above in the title "&lol3;".
    EXPECT_EQ(s.scheduleOf(0)[1].description, QStringLiteral("&xxe;"));
    // The same input with its last programme complete gives one more than the four titles above.
    EXPECT_EQ(EpgStore::decode(feedOnce(full).result.bytes).programmeCount, 5);
}

TEST(XmltvScannerHostile, HugeTagsAndUnclosedBodiesStayBounded)
{
    const QByteArray good = programmeXml("one.uk", kNowS, kNowS + 60, "after the junk");
    // Each case puts 1 MiB of filler inside something that is never closed, followed by one good
    // programme. The scanner has to abandon the open construct and still find that programme.
    const QByteArray cases[] = {
        "<programme " + QByteArray(1 << 20, 'a') + good,                                  // a 1 MB tag without '>'
        "<programme a=\"" + QByteArray(1 << 20, '>') + good,                              // a quote never closed
        "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"one.uk\"><title>open"
            + QByteArray(1 << 20, 'x') + good,                                            // no closing tag
        "<channel id=\"x\">" + QByteArray(1 << 20, ' ') + good,                            // a channel never closed
        "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"one.uk\"></programme "
            + QByteArray(1 << 20, ' ') + good,                                            // a closing tag never ended
    };
    int i = 0;
    for (const QByteArray& xml : cases) {
        const Fed f = feedOnce(xml);
        EXPECT_LE(f.maxHeld, kHeldBound) << i;
        EXPECT_LE(f.maxCapacity, 2 * 1024 * 1024) << i;
        // value(0) gives an empty string when no title was kept, so a failure shows as a mismatch
        // and not as an out-of-range access.
        EXPECT_EQ(titles(EpgStore::decode(f.result.bytes), 0).value(0), QStringLiteral("after the junk")) << i;
        ++i;
    }
}

TEST(XmltvScannerHostile, RescanningJunkGivesUpAndKeepsWhatCame)
{
    QByteArray xml = programmeXml("one.uk", kNowS, kNowS + 60, "before");
    QByteArray junk;
    // Over 380,000 tag openings follow each other without a single ">", so each one is a new
    // candidate start that leads nowhere.
    while (junk.size() < 4 * 1024 * 1024)
        junk += "<programme ";
    xml += junk + programmeXml("one.uk", kNowS + 60, kNowS + 120, "after");
    const Fed f = feedOnce(xml);
    EXPECT_TRUE(f.gaveUp);
    // Bytes that arrive after giving up still count towards xmlBytes, although the programme among
    // them is not kept.
    EXPECT_EQ(f.result.xmlBytes, xml.size());
    EXPECT_EQ(titles(EpgStore::decode(f.result.bytes), 0), QStringList{QStringLiteral("before")});
}

TEST(XmltvScannerHostile, MemoryFollowsTheResultNotTheInput)
{
    const QByteArray desc(150, 'd');
    // A million copies of one programme, then programmes arriving latest
    // first (each replaces the channel's latest and leaves dead text).
    for (int mode = 0; mode < 2; ++mode) {
        // Mode 0 repeats one start time, so all programmes after the first 120 lose the tie and
        // are refused. Mode 1 writes 200,000 descriptions of 150 bytes, about 30 MB, through a
        // pool that may not exceed 8 MiB, so text of replaced programmes has to be reclaimed along
        // the way.
        const int total = mode == 0 ? 1'000'000 : 200'000;
        int made = 0;
        const Fed f = feedChunks(fixtureOptions(), [&](QByteArray& c) {
            if (made >= total)
                return false;
            for (int k = 0; k < 5000 && made < total; ++k, ++made) {
                // The integer division gives four arrivals in a row the same start, then moves one
                // second earlier. Starts fall from kNowS + 100,000 to kNowS + 50,001 and so stay
                // inside the window of 129,600 seconds.
                const qint64 start = mode == 0 ? kNowS : kNowS + 100'000 - made / 4;
                c += programmeXml("one.uk", start, start + 60, "t" + QByteArray::number(made), mode == 0 ? "d" : desc);
            }
            return true;
        });
        EXPECT_LE(f.maxKept, 120) << mode;
        EXPECT_LE(f.maxPool, 8 * 1024 * 1024) << mode;
        EXPECT_LE(f.maxHeld, kHeldBound) << mode;
        const EpgStore s = EpgStore::decode(f.result.bytes);
        ASSERT_EQ(s.programmeCount, 120) << mode;
        if (mode == 0) {
            // All starts are equal here, so the order is that of arrival, and the first 120 to
            // arrive are the ones that stay.
            EXPECT_EQ(s.scheduleOf(0).first().title, QStringLiteral("t0"));
            EXPECT_EQ(s.scheduleOf(0).last().title, QStringLiteral("t119"));
        } else {
            // The 120 earliest: the last ones to arrive, by start then arrival.
            EXPECT_EQ(s.scheduleOf(0).first().title, QStringLiteral("t%1").arg(total - 4));
            EXPECT_EQ(s.scheduleOf(0).first().description, QString::fromLatin1(desc));
        }
    }
}
