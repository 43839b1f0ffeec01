/*
 * Feeds hand-built panel answers through the listing parser and checks the programmes, clock
 * offsets and day groups that come out. The tests follow the data: single numbers and clock texts,
 * title decoding, filtering and capping, whole documents, the server clock, zone shifts, and last
 * the grouping into local days with the first selection. Nearly all times are counted from one
 * fixed instant, so the results don't depend on when the tests run. The tests on local days switch
 * the process time zone for their duration and put it back.
 */
#include "services/catchup/catchup_listing.h"
#include "services/catchup/catchup_url.h"
#include "services/catchup/panel_zone.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using catchup_internal::_asSec;
using catchup_internal::_clockStringAsUtcSec;

namespace {

constexpr qint64 kNow = 1'700'000'000; // 2023-11-14 22:13:20 UTC

QString b64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// A null or undefined description leaves the key out altogether, which is a different input from
// an empty text.
QJsonObject prog(qint64 start, qint64 stop, const QString& title, const QJsonValue& description = QJsonValue())
{
    QJsonObject o{{"start_timestamp", start}, {"stop_timestamp", stop}, {"title", title}};
    if (!description.isUndefined() && !description.isNull())
        o.insert("description", description);
    return o;
}

// Gives the titles in the order the parser returns them, so comparing lists checks sorting and
// filtering as well as decoding.
QStringList titlesOf(const QJsonArray& list, int days = 7)
{
    QStringList out;
    for (const CatchupProgramme& p : parseListings(QJsonObject{{"epg_listings", list}}, days, kNow))
        out << p.title;
    return out;
}

// Local calendar tests run in a zone with daylight saving.
struct LocalZone {
    explicit LocalZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv has replaced the variable.
        if (old)
            _old = old;
        _had = old != nullptr;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone()
    {
        // A variable that was not set before is removed rather than set to an empty text, because
        // the two can select different zones.
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string _old;
    bool _had = false;
};

} // namespace

TEST(CatchupListing, NumbersAndClockTexts)
{
    struct SecCase {
        QJsonValue in;
        std::optional<qint64> out;
    };
    // Seconds may come as number or as text, with blanks around them, and a fraction is cut, not
    // rounded: 1700000000.9 gives 1700000000. The result must be above zero after the cut, so
    // "0.4" is refused just like "0". Booleans and lists are refused rather than converted.
    const SecCase secs[] = {
        {QJsonValue(1700000000), 1700000000},
        {QJsonValue(1700000000.9), 1700000000},
        {QJsonValue(" 1700000000 "), 1700000000},
        {QJsonValue("1700000000.75"), 1700000000},
        {QJsonValue("0"), std::nullopt},
        {QJsonValue("-5"), std::nullopt},
        {QJsonValue("0.4"), std::nullopt},
        {QJsonValue(""), std::nullopt},
        {QJsonValue("soon"), std::nullopt},
        {QJsonValue("inf"), std::nullopt},
        {QJsonValue(-3), std::nullopt},
        {QJsonValue(true), std::nullopt},
        {QJsonValue(QJsonArray{1}), std::nullopt},
    };
    for (const SecCase& c : secs)
        EXPECT_EQ(_asSec(c.in), c.out) << QJsonDocument(QJsonArray{c.in}).toJson().toStdString();

    struct ClockCase {
        QString in;
        std::optional<qint64> out;
    };
    // The text is read as UTC. Without seconds they count as 0, so 22:13 is 20 seconds before
    // kNow. The date has to exist in the calendar: 29 February passes in 2024, while 30 February,
    // 31 April and month 13 give nothing instead of rolling over into the next month. Hour 24 and
    // minute 60 are refused the same way.
    const ClockCase clocks[] = {
        {"2023-11-14 22:13:20", kNow},
        {" 2023-11-14 22:13 ", kNow - 20},
        {"2024-02-29T10:00:05", 1709200805},
        {"2023-02-30 10:00:00", std::nullopt},
        {"2023-04-31 10:00", std::nullopt},
        {"2023-13-01 10:00", std::nullopt},
        {"2023-11-14 24:00", std::nullopt},
        {"2023-11-14 10:60", std::nullopt},
        {"2023-11-14", std::nullopt},
        {"2023/11/14 10:00", std::nullopt},
    };
    for (const ClockCase& c : clocks)
        EXPECT_EQ(_clockStringAsUtcSec(QJsonValue(c.in)), c.out) << c.in.toStdString();
    EXPECT_EQ(_clockStringAsUtcSec(QJsonValue(1700000000)), std::nullopt);
}

TEST(CatchupListing, Base64TitlesDecodeByTheListingsVerdict)
{
    // Programme i fills the hour that starts i hours after this point. Even the sixth ends four
    // hours before kNow, so no title is lost to the time window.
    const qint64 s = kNow - 10 * 3600;
    auto at = [&](int i) { return s + i * 3600; };

    // All titles base64 of printable text: every one decoded.
    {
        QJsonArray list;
        const QStringList plain = {"Morning News", "Weather", "Cinema Club"};
        for (int i = 0; i < plain.size(); ++i)
            list.append(prog(at(i), at(i) + 3600, b64(plain[i])));
        EXPECT_EQ(titlesOf(list), plain);
    }
    // 6 distinct titles, 4 decode validly: bulk mode, the 4 decoded, the 2 kept.
    {
        // "Sports" has six characters and "Late film" holds a space, so neither is well-formed
        // base64. The other four out of six are enough to switch the whole listing to bulk mode,
        // in which even short encoded titles are decoded.
        QJsonArray list;
        const QStringList encoded = {b64("Alpha show"), b64("Beta show"), b64("Gamma"), b64("Delta")};
        for (int i = 0; i < 4; ++i)
            list.append(prog(at(i), at(i) + 3600, encoded[i]));
        list.append(prog(at(4), at(4) + 3600, "Sports"));
        list.append(prog(at(5), at(5) + 3600, "Late film"));
        EXPECT_EQ(titlesOf(list), (QStringList{"Alpha show", "Beta show", "Gamma", "Delta", "Sports", "Late film"}));
    }
    // Only 3 of 6 decode: each title on its own (8+ characters, a marker, strict).
    {
        // Three of six is too small a share for bulk mode, so "SGk=" stays as sent although it
        // would decode to "Hi".
        QJsonArray list;
        list.append(prog(at(0), at(0) + 3600, "TWFpbg=="));  // "Main": 8 characters with "="
        list.append(prog(at(1), at(1) + 3600, b64("Hi")));   // "SGk=": too short
        list.append(prog(at(2), at(2) + 3600, b64("Noon")));  // "Tm9vbg==": decoded
        list.append(prog(at(3), at(3) + 3600, "Sports"));
        list.append(prog(at(4), at(4) + 3600, "Late film"));
        list.append(prog(at(5), at(5) + 3600, "Cinema"));
        EXPECT_EQ(titlesOf(list), (QStringList{"Main", "SGk=", "Noon", "Sports", "Late film", "Cinema"}));
    }
    // One title alone: "Main" decodes (valid and has "="), "Test" stays.
    EXPECT_EQ(titlesOf(QJsonArray{prog(at(0), at(0) + 3600, "TWFpbg==")}), QStringList{"Main"});
    // "Test" is made of four base64 characters and could be decoded, but it has neither the length
    // nor the marker. The blanks around it are trimmed.
    EXPECT_EQ(titlesOf(QJsonArray{prog(at(0), at(0) + 3600, " Test ")}), QStringList{"Test"});
    // A decode with a control character or U+FFFD stays as sent.
    const QString control = b64(QStringLiteral("Bad\u0001title"));
    EXPECT_EQ(titlesOf(QJsonArray{prog(at(0), at(0) + 3600, control)}), QStringList{control});
    const QString replacement = QString::fromLatin1(QByteArray("Bad\xEF\xBF\xBDtitle").toBase64());
    EXPECT_EQ(titlesOf(QJsonArray{prog(at(0), at(0) + 3600, replacement)}), QStringList{replacement});
    // Invalid UTF-8 behind valid base64 stays too.
    const QString broken = QString::fromLatin1(QByteArray("ab\xC3(cdef").toBase64());
    // Byte C3 opens a two-byte sequence and "(" can't continue it, so the decoded bytes are no
    // valid UTF-8.
    EXPECT_EQ(titlesOf(QJsonArray{prog(at(0), at(0) + 3600, broken)}), QStringList{broken});
}

TEST(CatchupListing, WindowTimesDuplicatesAndCaps)
{
    const int days = 3;
    // A programme has to end later than days + 1 days ago, here four days for a window of three.
    const qint64 oldestStop = kNow - 4 * 86'400;
    QJsonArray list;
    // Decimal text start, no stop, numeric end 3600 s later.
    list.append(QJsonObject{{"start_timestamp", QString::number(kNow - 7200) + ".0"},
                            {"end_timestamp", double(kNow - 3600)},
                            {"title", "hour"}});
    // This one, the next and the one after fail on their length: a stop before the start, a length
    // of zero, and 25 hours.
    list.append(prog(kNow - 100, kNow - 200, "backwards"));
    list.append(prog(kNow - 100, kNow - 100, "empty"));
    list.append(prog(kNow - 90'000, kNow, "too long")); // 25 h
    // Both edges are exclusive. A stop exactly at the limit is dropped and one second more is
    // kept; below, a start exactly 86,400 seconds ahead is dropped too.
    list.append(prog(oldestStop - 3600, oldestStop, "ended at the edge"));
    list.append(prog(oldestStop - 3599, oldestStop + 1, "ended a second later"));
    list.append(prog(kNow + 86'400, kNow + 90'000, "starts tomorrow at the edge"));
    // Start, stop and title together make a duplicate. The second "same" is dropped, while "other"
    // stays although it covers the same 100 seconds.
    list.append(prog(kNow - 50, kNow + 50, "same"));
    list.append(prog(kNow - 50, kNow + 50, "same"));
    list.append(prog(kNow - 50, kNow + 50, "other"));
    list.append("not an object");
    const QList<CatchupProgramme> got = parseListings(QJsonObject{{"epg_listings", list}}, days, kNow);
    QStringList titles;
    for (const CatchupProgramme& p : got)
        titles << p.title;
    // The result is sorted by start, oldest first, whatever the order in the document: "hour" was
    // sent first and comes second.
    EXPECT_EQ(titles, (QStringList{"ended a second later", "hour", "same", "other"}));
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got[1].stopSec - got[1].startSec, 3600);

    // 3,500 valid programmes: the 3,000 latest starts stay, in order.
    QJsonArray many;
    // Starts are 10 seconds apart, so the last one is 34,990 seconds after the first and still
    // lies before now. With 3,500 sent and 3,000 kept, numbers 0 to 499 go and "500" becomes the
    // first.
    for (int i = 0; i < 3500; ++i)
        many.append(prog(kNow - 86'400 + i * 10, kNow - 86'400 + i * 10 + 5, QString::number(i)));
    const QList<CatchupProgramme> capped = parseListings(many, 7, kNow);
    ASSERT_EQ(capped.size(), 3000);
    EXPECT_EQ(capped.first().title, "500");
    EXPECT_EQ(capped.last().title, "3499");

    // Descriptions: 401 characters cut to 400 code points, empty gives none;
    // panel start read from "start".
    QJsonObject withText = prog(kNow - 3600, kNow, "t", QString(401, QChar('x')));
    withText.insert("start", "2023-11-14 22:13:20");
    // These are 401 code points but 403 UTF-16 units. A cut at 400 units would split the first
    // emoji in half; a cut at 400 code points keeps it whole.
    const QString emoji = QString(399, QChar('y')) + QStringLiteral("\U0001F600\U0001F600");
    const QList<CatchupProgramme> texts = parseListings(
        QJsonArray{withText, prog(kNow - 7200, kNow - 3600, "u", QString("  ")),
                   prog(kNow - 9000, kNow - 7200, "v", emoji)},
        7, kNow);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].title, "v");
    EXPECT_EQ(texts[0].description->size(), 401); // 399 + one surrogate pair
    EXPECT_EQ(texts[1].description, std::nullopt);
    EXPECT_EQ(texts[2].description->size(), 400);
    EXPECT_EQ(texts[2].panelStartSec, kNow);
    // The programme really starts at kNow - 3600 while its panel text, read as UTC, says kNow. The
    // panel's clock is therefore 3600 seconds ahead.
    EXPECT_EQ(offsetFromListing(texts), 3600);
}

TEST(CatchupListing, DocumentShapes)
{
    auto parse = [](const char* text) { return decodeAndParseListings(CatchupParseRequest{text, kNow, 7}); };
    // An answer that can't be used as a document gives no value at all. A readable object or list
    // without programmes gives an empty list instead, so a caller can tell a broken answer from an
    // empty one.
    EXPECT_EQ(parse("   "), std::nullopt);
    EXPECT_EQ(parse("{not json"), std::nullopt);
    EXPECT_EQ(parse("42"), std::nullopt);
    EXPECT_EQ(parse("\"text\""), std::nullopt);
    EXPECT_EQ(parse(R"({"user_info":{}})")->size(), 0);
    EXPECT_EQ(parse(R"({"epg_listings":{}})")->size(), 0);
    EXPECT_EQ(parse("[]")->size(), 0);
    const QString one = QStringLiteral(R"({"epg_listings":[{"start_timestamp":"%1","stop_timestamp":"%2","title":"A"}]})")
                            .arg(kNow - 3600)
                            .arg(kNow);
    EXPECT_EQ(decodeAndParseListings(CatchupParseRequest{one, kNow, 7})->size(), 1);
}

TEST(CatchupListing, ServerClockAndOffsets)
{
    // The panel's own time is read as if it were UTC: 00:13:20 on the next day is 7200 seconds
    // after the timestamp, and that difference is the offset.
    const QJsonObject good{{"server_info", QJsonObject{{"timestamp_now", 1700000000},
                                                        {"time_now", "2023-11-15 00:13:20"},
                                                        {"timezone", " Europe/Paris "}}}};
    const std::optional<ServerClock> clock = parseServerClock(good);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->timestampNowSec, 1700000000);
    EXPECT_EQ(clock->timeNowSec, 1700000000 + 7200);
    EXPECT_EQ(clock->zone, QString("Europe/Paris"));
    EXPECT_EQ(offsetFromServerClock(clock), 7200);
    EXPECT_EQ(offsetFromServerClock(std::nullopt), std::nullopt);

    // None of these three gives a clock: a server_info that is no object, one without time_now,
    // and a list at the top level.
    EXPECT_EQ(parseServerClock(QJsonObject{{"server_info", "x"}}), std::nullopt);
    EXPECT_EQ(parseServerClock(QJsonObject{{"server_info", QJsonObject{{"timestamp_now", 5}}}}), std::nullopt);
    EXPECT_EQ(parseServerClock(QJsonArray{}), std::nullopt);
    // A malformed zone name costs the zone alone; the clock itself is still read, here with its
    // timestamp given as text.
    const QJsonObject badZone{{"server_info", QJsonObject{{"timestamp_now", "1700000000"},
                                                           {"time_now", "2023-11-14 22:13:20"},
                                                           {"timezone", "3Europe"}}}};
    EXPECT_EQ(parseServerClock(badZone)->zone, std::nullopt);

    // Offsets go to the nearest quarter of an hour, with halves away from zero: 449 falls to 0,
    // 450 rises to 900 and -450 goes to -900. The result is held within 14 hours either way, so
    // 60000 becomes 50400.
    const std::pair<qint64, qint64> quantised[] = {{449, 0},       {450, 900},       {-450, -900},
                                                   {3550, 3600},   {60000, 50400},   {-60000, -50400}};
    for (const auto& [in, out] : quantised)
        EXPECT_EQ(quantizeOffsetSec(in), out) << in;
}

TEST(CatchupListing, PanelZoneNamesAndShifts)
{
    // Names are trimmed before the check. Three parts pass and five don't, and neither a leading
    // digit, an empty part nor a character such as ";" is accepted.
    for (const char* ok : {"Europe/Paris", "Etc/GMT+3", "UTC", "  America/Argentina/Buenos_Aires "})
        EXPECT_TRUE(PanelZone::cleanName(QJsonValue(ok))) << ok;
    for (const char* bad : {"3Europe", "Europe//Paris", "A/b/c/d/e", "", "Europe/Paris;rm"})
        EXPECT_FALSE(PanelZone::cleanName(QJsonValue(bad))) << bad;
    EXPECT_FALSE(PanelZone::cleanName(QJsonValue(QString(65, QChar('A')))));
    EXPECT_FALSE(PanelZone::cleanName(QJsonValue(12)));

    // Paris goes from UTC+1 to UTC+2 on 2024-03-31 01:00 UTC.
    const qint64 winter = 1711846800 - 86'400; // 2024-03-30
    const qint64 summer = 1711846800 + 86'400; // 2024-04-01
    // The shift is the zone's offset at the second instant minus that at the first: 7200 - 3600 =
    // 3600, and swapping the instants swaps the sign. An unknown zone counts as no shift.
    EXPECT_EQ(PanelZone::shiftSec("Europe/Paris", winter, summer), 3600);
    EXPECT_EQ(PanelZone::shiftSec("Europe/Paris", summer, winter), -3600);
    EXPECT_EQ(PanelZone::shiftSec("Nowhere/Atlantis", winter, summer), 0);
    // Samoa skipped a day (UTC-10 to UTC+14) at the end of 2011: far over 3 h.
    EXPECT_EQ(PanelZone::shiftSec("Pacific/Apia", 1325000000, 1325500000), 0);

    EXPECT_EQ(olvotest::run(PanelZone::shiftSecAsync(QString("Europe/Paris"), winter, summer)), 3600);
    EXPECT_EQ(olvotest::run(PanelZone::shiftSecAsync(std::nullopt, winter, summer)), 0);
}

TEST(CatchupListing, DaysAndFirstSelection)
{
    LocalZone zone("Europe/Paris");
    // 2023-11-14 22:13:20 UTC is 23:13:20 in Paris.
    const qint64 dayStart = kNow - (23 * 3600 + 13 * 60 + 20); // local midnight of 14 Nov
    const int days = 3;
    QList<CatchupProgramme> progs;
    // With three days the window is today and the three dates before it, 11 to 14 November. This
    // programme starts on the 10th and is dropped.
    progs.append(CatchupProgramme{dayStart - 4 * 86'400 + 3600, dayStart - 4 * 86'400 + 7200, "too old", {}, {}});
    progs.append(CatchupProgramme{dayStart - 3 * 86'400 + 3600, dayStart - 3 * 86'400 + 7200, "first day", {}, {}});
    progs.append(CatchupProgramme{dayStart - 86'400 + 7200, dayStart - 86'400 + 9000, "yesterday late", {}, {}});
    // Added after the later programme of the same day, so the check below fails if a day isn't
    // sorted by start.
    progs.append(CatchupProgramme{dayStart - 86'400 + 3600, dayStart - 86'400 + 7200, "yesterday early", {}, {}});

    const QList<CatchupDay> grouped = groupDays(progs, days, kNow);
    QList<int> keys;
    for (const CatchupDay& d : grouped)
        keys << d.key;
    // Days come newest first. 12 November has no programme and gets no entry, unlike today.
    EXPECT_EQ(keys, (QList<int>{20231114, 20231113, 20231111}));
    EXPECT_TRUE(grouped[0].programmes.isEmpty()); // today is always there
    EXPECT_EQ(grouped[0].date, QDateTime(QDate(2023, 11, 14), QTime(0, 0), Qt::LocalTime));
    ASSERT_EQ(grouped[1].programmes.size(), 2);
    EXPECT_EQ(grouped[1].programmes[0].title, "yesterday early");

    auto day = [&](int key, QList<std::pair<qint64, qint64>> spans) {
        CatchupDay d{key, {}, {}};
        for (const auto& [a, b] : spans)
            d.programmes.append(CatchupProgramme{a, b, "p", {}, {}});
        return d;
    };
    const qint64 n = kNow;
    const CatchupDay withNow = day(20231114, {{n - 7200, n - 3600}, {n - 3600, n - 60}, {n - 60, n + 600}, {n + 600, n + 900}});
    // The third span runs from 60 seconds before now to 600 after it, so the running programme is
    // selected.
    EXPECT_EQ(initialProgIndex(withNow, days, n), 2);
    const CatchupDay noNow = day(20231114, {{n - 7200, n - 3600}, {n - 3600, n - 60}, {n + 600, n + 900}});
    // With nothing running, the last programme that has already begun is taken, not the next one
    // to come.
    EXPECT_EQ(initialProgIndex(noNow, days, n), 1);
    const qint64 old = n - 4 * 86'400;
    // No span of this day contains now. The first one started four days ago, outside the three-day
    // window, so the selection falls on the first start that is still inside it.
    const CatchupDay earlier = day(20231111, {{old, old + 3600}, {n - 3 * 86'400 + 10, n - 3 * 86'400 + 3600},
                                              {n - 3 * 86'400 + 3600, n - 3 * 86'400 + 7200}});
    EXPECT_EQ(initialProgIndex(earlier, days, n), 1);
    // An empty day and a day with nothing but future programmes both give index 0, so a caller has
    // to check for an empty day before using the index.
    EXPECT_EQ(initialProgIndex(day(20231114, {}), days, n), 0);
    EXPECT_EQ(initialProgIndex(day(20231114, {{n + 60, n + 120}}), days, n), 0);
}

TEST(CatchupListing, DaysMatchTheLocalDateOfEveryStartAcrossAClockChange)
{
    LocalZone zone("Europe/Paris");
    // Paris went back an hour on 29 Oct 2023 (a 25 hour Sunday): starts
    // every 7 minutes from 26 Oct to the evening of 30 Oct, plus the
    // instants around each local midnight.
    const qint64 now = QDateTime(QDate(2023, 10, 30), QTime(21, 0), Qt::LocalTime).toSecsSinceEpoch();
    const int days = 3;
    QList<CatchupProgramme> progs;
    for (qint64 t = now - 4 * 86'400; t < now + 86'400; t += 420)
        progs.append(CatchupProgramme{t, t + 420, "p", {}, {}});
    for (int back = -1; back <= 4; ++back) {
        // Midnights are found by calendar date, from 31 October back to 26 October. Stepping back
        // in blocks of 86,400 seconds would miss them by an hour beyond the clock change.
        const qint64 midnight = QDateTime(QDate(2023, 10, 30).addDays(-back), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
        for (const qint64 t : {midnight - 1, midnight, midnight + 1})
            progs.append(CatchupProgramme{t, t + 60, "edge", {}, {}});
    }
    const QList<CatchupDay> grouped = groupDays(progs, days, now);
    QMap<int, int> counted;
    for (const CatchupDay& d : grouped) {
        for (const CatchupProgramme& p : d.programmes) {
            const QDate local = QDateTime::fromSecsSinceEpoch(p.startSec, Qt::LocalTime).date();
            EXPECT_EQ(d.key, local.year() * 10000 + local.month() * 100 + local.day()) << p.startSec;
        }
        counted[d.key] = d.programmes.size();
    }
    // The expected counts come from Qt's own local dates, not from groupDays. Comparing whole maps
    // also catches a lost programme or an extra day, which the key check above can't see. Starts
    // later today than now are counted; those of 31 October are not.
    QMap<int, int> expected;
    for (const CatchupProgramme& p : progs) {
        const QDate local = QDateTime::fromSecsSinceEpoch(p.startSec, Qt::LocalTime).date();
        if (local >= QDate(2023, 10, 27) && local <= QDate(2023, 10, 30))
            ++expected[local.year() * 10000 + local.month() * 100 + local.day()];
    }
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(grouped.size(), 4);
    // At one start every 420 seconds a 25 hour day holds about 214 and a normal day about 206.
    EXPECT_GT(counted.value(20231029), counted.value(20231028)) << "the 25 hour day holds an hour more";
}
