/*
 * Checks, without any network, how logins are taken from channels and how catch-up URLs are
 * written, by comparing whole strings. Credentials come from a live URL, whose segments are
 * already encoded, or from separate parts, which are raw; buildTimeshiftUrl() then joins them with
 * a programme's times, the current time and the panel's offset. All times are fixed and passed in,
 * so the results do not depend on the clock or zone of the machine. The tests share only the small
 * helpers and no state, so they may run in any order.
 */
#include "services/catchup/catchup_url.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {
// Seconds since the epoch for a time on one fixed day. Qt::UTC keeps the local zone out, so the
// start texts can be written as literals; other days are reached by adding seconds.
qint64 utc(int h, int m, int s = 0)
{
    return QDateTime(QDate(2024, 6, 15), QTime(h, m, s), Qt::UTC).toSecsSinceEpoch();
}

// The spaces and trailing slashes are there on purpose: each URL built from these parts also shows
// that base and stream id are trimmed. An empty user gives no credentials, so it must not be
// passed here.
CatchupCreds parts(QString user = QStringLiteral("u"), QString password = QStringLiteral("p"))
{
    return *CatchupCreds::fromParts(QStringLiteral(" http://panel.example:8080/// "), user, password, QStringLiteral(" 123 "));
}

Channel channel(QString id, QString url)
{
    Channel c;
    c.id = std::move(id);
    c.streamUrl = std::move(url);
    return c;
}
} // namespace

TEST(CatchupUrl, CredentialsFromLiveUrlsAndParts)
{
    // What stands before /live/ becomes the base, including the extra "pre" segment. User and
    // password keep their escapes, which preEncoded records for buildTimeshiftUrl().
    const auto live = CatchupCreds::fromLiveUrl(QStringLiteral(" http://p.example:8080/pre/live/a%40b/p%20w/123.ts "));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->base, QStringLiteral("http://p.example:8080/pre"));
    EXPECT_EQ(live->user, QStringLiteral("a%40b"));
    EXPECT_EQ(live->password, QStringLiteral("p%20w"));
    EXPECT_EQ(live->streamId, QStringLiteral("123"));
    EXPECT_EQ(live->ext, QStringLiteral("ts"));
    EXPECT_TRUE(live->preEncoded);
    // The scheme may be in capitals, whereas the extension may not, as the .TS row below shows.
    EXPECT_EQ(CatchupCreds::fromLiveUrl(QStringLiteral("HTTPS://p.example/live/u/p/9.m3u8"))->ext, QStringLiteral("m3u8"));

    // Refused in turn: a query string, a path without /live/, an id that is not all digits, a
    // capital extension, a scheme other than http or https, and a missing segment.
    for (const char* bad : {"http://p.example/live/u/p/123.ts?x=1", "http://p.example/movie/u/p/123.ts",
                            "http://p.example/live/u/p/12a.ts", "http://p.example/live/u/p/123.TS", "ftp://p.example/live/u/p/1.ts",
                            "http://p.example/live/u/123.ts"})
        EXPECT_FALSE(CatchupCreds::fromLiveUrl(QString::fromLatin1(bad))) << bad;

    const CatchupCreds p = parts(QStringLiteral(" u "));
    EXPECT_EQ(p.base, QStringLiteral("http://panel.example:8080"));
    EXPECT_EQ(p.user, QStringLiteral(" u ")); // user and password are taken as given
    EXPECT_EQ(p.streamId, QStringLiteral("123"));
    EXPECT_FALSE(p.preEncoded);
    EXPECT_FALSE(CatchupCreds::fromParts(QStringLiteral("http://x"), QString(), QStringLiteral("p"), QStringLiteral("1")));

    const std::optional<QString> base = QStringLiteral("http://x.example"), u = QStringLiteral("u"), pw = QStringLiteral("p");
    // The id 12a is no stream number, so the separate parts cannot serve; preEncoded shows that
    // the live URL was used.
    EXPECT_TRUE(CatchupCreds::forChannel(channel(QStringLiteral("12a"), QStringLiteral("http://x.example/live/a/b/7.ts")), base, u, pw)
                    ->preEncoded);
    // The reverse case: a /movie/ address is no live URL, so the given parts are used with the
    // channel's own id, 55 and not 7.
    EXPECT_EQ(CatchupCreds::forChannel(channel(QStringLiteral("55"), QStringLiteral("http://x.example/movie/a/b/7.ts")), base, u, pw)
                  ->streamId,
              QStringLiteral("55"));
    // Neither source is enough here: no live URL and no numeric id, then a good id but no
    // password.
    EXPECT_FALSE(CatchupCreds::forChannel(channel(QStringLiteral("12a"), QStringLiteral("http://x.example/s/7")), base, u, pw));
    EXPECT_FALSE(CatchupCreds::forChannel(channel(QStringLiteral("55"), QString()), base, u, std::nullopt));
}

TEST(CatchupUrl, DurationsAndStartTexts)
{
    const CatchupCreds c = parts();
    // Minutes are rounded up: 20:00 to 20:10:30 is 10.5 and gives 11, and a programme begun this
    // second gives 1, not 0. Only an ended programme asked for without exact gets two more, 60 + 2
    // = 62. Thirty hours are cut to 1440 minutes. The offset moves the start text, 20-00 to 21-00,
    // but not the duration.
    const struct {
        const char* what;
        qint64 start, stop, now, offset;
        bool exact;
        const char* expected; // path form, or nullptr for none
    } cases[] = {
        {"ended, 2 extra minutes", utc(20, 0, 30), utc(21, 0), utc(22, 0), 0, false,
         "http://panel.example:8080/timeshift/u/p/62/2024-06-15:20-00/123.ts"},
        {"ended, exact", utc(20, 0, 30), utc(21, 0), utc(22, 0), 0, true,
         "http://panel.example:8080/timeshift/u/p/60/2024-06-15:20-00/123.ts"},
        {"running, up to now", utc(20, 0), utc(21, 0), utc(20, 10, 30), 0, false,
         "http://panel.example:8080/timeshift/u/p/11/2024-06-15:20-00/123.ts"},
        {"just begun", utc(20, 0), utc(21, 0), utc(20, 0), 0, false,
         "http://panel.example:8080/timeshift/u/p/1/2024-06-15:20-00/123.ts"},
        {"30 hours", utc(0, 0) - 6 * 3600, utc(0, 0) + 24 * 3600, utc(0, 0) + 30 * 3600, 0, true,
         "http://panel.example:8080/timeshift/u/p/1440/2024-06-14:18-00/123.ts"},
        {"panel an hour ahead", utc(20, 0), utc(21, 0), utc(22, 0), 3600, true,
         "http://panel.example:8080/timeshift/u/p/60/2024-06-15:21-00/123.ts"},
        {"not begun", utc(20, 0), utc(21, 0), utc(19, 59), 0, false, nullptr},
        {"empty span", utc(20, 0), utc(20, 0), utc(22, 0), 0, false, nullptr},
    };
    // A null expected text stands for no URL at all and is compared as an empty optional, which no
    // built string can equal.
    for (const auto& k : cases)
        EXPECT_EQ(buildTimeshiftUrl(c, k.exact, CatchupForm::path, k.now, k.offset, k.start, k.stop),
                  k.expected ? std::optional<QString>(QString::fromLatin1(k.expected)) : std::nullopt)
            << k.what;
    EXPECT_EQ(buildTimeshiftUrl(c, true, CatchupForm::query, utc(22, 0), 0, utc(20, 0), utc(21, 0)),
              QStringLiteral("http://panel.example:8080/streaming/timeshift.php?username=u&password=p&stream=123"
                             "&start=2024-06-15:20-00&duration=60"));

    EXPECT_EQ(formatPanelStart(0), QStringLiteral("1970-01-01:00-00"));
    const struct {
        qint64 in, out;
    } q[] = {{449, 0}, {450, 900}, {-450, -900}, {3550, 3600}, {60000, 50400}, {-60000, -50400}};
    // Rounds to the nearest quarter of an hour, 900 seconds, with a half going away from zero: 449
    // gives 0, 450 gives 900 and -450 gives -900. The result is held within 14 hours either way,
    // so 60000 ends at 50400.
    for (const auto& k : q)
        EXPECT_EQ(quantizeOffsetSec(k.in), k.out) << k.in;
    EXPECT_EQ(catchupFormFromName(catchupFormName(CatchupForm::query)), CatchupForm::query);
    EXPECT_EQ(catchupFormFromName(QStringLiteral("other")), std::nullopt);
}

TEST(CatchupUrl, CredentialsCannotChangeTheUrl)
{
    const qint64 s = utc(20, 0), e = utc(21, 0), now = utc(22, 0);
    // Awkward passwords given as parts: encoded in both forms.
    const CatchupCreds c = parts(QStringLiteral("me@home"), QStringLiteral("a/b?c#d&e@f+g h"));
    // A space is %20 in the path but "+" in the query, so a real plus sign has to be %2B there to
    // stay distinct.
    EXPECT_EQ(buildTimeshiftUrl(c, true, CatchupForm::path, now, 0, s, e),
              QStringLiteral("http://panel.example:8080/timeshift/me%40home/a%2Fb%3Fc%23d%26e%40f%2Bg%20h/60/2024-06-15:20-00/123.ts"));
    EXPECT_EQ(buildTimeshiftUrl(c, true, CatchupForm::query, now, 0, s, e),
              QStringLiteral("http://panel.example:8080/streaming/timeshift.php?username=me%40home"
                             "&password=a%2Fb%3Fc%23d%26e%40f%2Bg+h&stream=123&start=2024-06-15:20-00&duration=60"));

    // Cut from a live URL: the path form keeps the segments, the query form
    // decodes once and encodes again ("+" stays a plus sign, encoded).
    const auto live = CatchupCreds::fromLiveUrl(QStringLiteral("http://p.example/live/a%40b/p%20w+x/123.ts"));
    EXPECT_EQ(buildTimeshiftUrl(*live, true, CatchupForm::path, now, 0, s, e),
              QStringLiteral("http://p.example/timeshift/a%40b/p%20w+x/60/2024-06-15:20-00/123.ts"));
    EXPECT_EQ(buildTimeshiftUrl(*live, true, CatchupForm::query, now, 0, s, e),
              QStringLiteral("http://p.example/streaming/timeshift.php?username=a%40b&password=p+w%2Bx"
                             "&stream=123&start=2024-06-15:20-00&duration=60"));
    // A malformed escape is kept as written, then encoded.
    const auto odd = CatchupCreds::fromLiveUrl(QStringLiteral("http://p.example/live/u/100%25%zz/123.ts"));
    // One bad escape leaves the whole segment undecoded: the valid %25 beside %zz is not turned
    // back into a percent sign either, and its own percent sign is encoded, giving %2525.
    EXPECT_EQ(buildTimeshiftUrl(*odd, true, CatchupForm::query, now, 0, s, e),
              QStringLiteral("http://p.example/streaming/timeshift.php?username=u&password=100%2525%25zz"
                             "&stream=123&start=2024-06-15:20-00&duration=60"));

    // The fields can be changed after parsing, so buildTimeshiftUrl() checks them again. Each
    // round starts from a new copy of c, so that a single field is wrong: an id with a letter, an
    // extension that would add path segments, a base that is not http.
    CatchupCreds bad = c;
    bad.streamId = QStringLiteral("12a");
    EXPECT_FALSE(buildTimeshiftUrl(bad, true, CatchupForm::path, now, 0, s, e));
    bad = c;
    bad.ext = QStringLiteral("ts/../x");
    EXPECT_FALSE(buildTimeshiftUrl(bad, true, CatchupForm::path, now, 0, s, e));
    bad = c;
    bad.base = QStringLiteral("javascript:alert(1)//");
    EXPECT_FALSE(buildTimeshiftUrl(bad, true, CatchupForm::path, now, 0, s, e));
}
