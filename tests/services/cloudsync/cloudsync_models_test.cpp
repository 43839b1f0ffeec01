/*
 * Feeds hand-built JSON replies to the pull and device parsers and checks which rows survive, in
 * what order and with which repaired values. It then checks how history rows, favourites and push
 * batches are written for the wire, down to the byte where key order matters. Small builders make
 * a valid row, a timestamp or an identity token, so a test spells out just the field it bends. One
 * test runs the same large text through the worker parser and the inline one and expects equal
 * results.
 */
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/identity_codec.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// Serves as the server time and also as the added time of many rows. Rows that share it stay in
// reply order, which is why tests can index the parsed lists by position.
const QString kTime = QStringLiteral("2026-03-01T10:00:00Z");

QString body(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// An undefined name leaves the key out of the row instead of writing null, which is how the
// missing-name fallback gets its input.
QJsonObject fav(const QString& url, const QString& addedAt, const QJsonValue& name = QJsonValue::Undefined)
{
    QJsonObject o{{"stream_url", url}, {"kind", "movie"}, {"added_at", addedAt}};
    if (!name.isUndefined())
        o.insert("name", name);
    return o;
}

// Minutes past a day roll into later dates: at(5999) is 2026-01-05T03:59:00Z. The minute is
// widened before the multiplication so the seconds can't overflow an int.
QString at(int minute)
{
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(qint64(minute) * 60).toString(Qt::ISODate);
}

// The encoder's result is dereferenced unchecked, so the id must give an identity that it accepts.
QString token(int id)
{
    TitleIdentity t;
    t.i = QString::number(id);
    t.c = QStringLiteral("Films");
    return *IdentityCodec::encode(t);
}

TEST(SyncPullParse, ServerTimeDecidesWhetherTheReplyIsUsable)
{
    // A reply with nothing but a server time is usable, and the lists it lacks count as empty.
    const PullResult bare = parsePullBody(body({{"server_time", kTime}}));
    EXPECT_TRUE(bare.ok);
    EXPECT_TRUE(bare.favorites.isEmpty() && bare.history.isEmpty() && bare.devices.isEmpty());
    EXPECT_EQ(bare.serverTime, QDateTime::fromString(kTime, Qt::ISODate));
    EXPECT_EQ(bare.serverTime.timeSpec(), Qt::UTC);

    const QJsonArray rows{fav("http://h.example/movie/u/p/1.mkv", kTime)};
    // The four bodies lack the time, carry an unreadable one, are an array at top level, or are
    // not JSON. The valid favourite in the first two must not leak out of a failed parse.
    for (const QString& text : {body({{"favorites", rows}}), body({{"favorites", rows}, {"server_time", "soon"}}),
                                QStringLiteral("[1,2]"), QStringLiteral("not json")}) {
        const PullResult r = parsePullBody(text);
        EXPECT_FALSE(r.ok) << qPrintable(text);
        EXPECT_TRUE(r.favorites.isEmpty());
        EXPECT_EQ(r.serverTime.toMSecsSinceEpoch(), 0);
    }
}

TEST(SyncPullParse, BadFavouriteRowsAreSkippedAndNamesFallBackToTheUrl)
{
    // Comes to 2127 characters, which is past the length the parser accepts.
    const QString longUrl = QStringLiteral("http://h.example/movie/") + QString(2100, 'a') + QStringLiteral(".mkv");
    // The first three rows fail on scheme, length and not being an object. The other three share
    // one added time and so keep their order here.
    const QJsonArray rows{
        fav("ftp://h.example/movie/u/p/1.mkv", kTime, "Ftp"),
        fav(longUrl, kTime, "Long"),
        QJsonValue(42),
        fav("  http://h.example/movie/u/p/12345.mkv ", kTime),
        fav("http://h.example/", kTime, "   "),
        fav("http://h.example/movie/u/p/7.mkv", kTime, QString(250, 'N')),
    };
    const PullResult r = parsePullBody(body({{"favorites", rows}, {"server_time", kTime}}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.favorites.size(), 3);
    EXPECT_EQ(r.favorites[0].streamUrl, QStringLiteral("http://h.example/movie/u/p/12345.mkv"));
    // A missing name becomes # and the file's stem. A blank name counts as missing, and a URL
    // without a file gives a question mark.
    EXPECT_EQ(r.favorites[0].name, QStringLiteral("#12345"));
    EXPECT_EQ(r.favorites[1].name, QStringLiteral("?"));
    EXPECT_EQ(r.favorites[2].name.size(), 200);
    EXPECT_TRUE(syncNameIsFallback(r.favorites[0].name, r.favorites[0].streamUrl));
    EXPECT_TRUE(syncNameIsFallback(r.favorites[1].name, r.favorites[1].streamUrl));
    // The check compares with the name this very URL would produce, so #999 counts as a real name
    // for 12345.mkv.
    EXPECT_FALSE(syncNameIsFallback(QStringLiteral("#999"), r.favorites[0].streamUrl));
}

TEST(SyncPullParse, FavouritesKeepTheNewestFiveThousandOldestFirstWithTiesInReplyOrder)
{
    QJsonArray rows;
    // Newest first on the wire; minute 0 and 1 are the oldest, and two rows
    // share the newest minute.
    for (int i = 5999; i >= 0; --i)
        rows.append(fav(QStringLiteral("http://h.example/movie/u/p/%1.mkv").arg(i), at(i)));
    rows.append(fav("http://h.example/movie/u/p/tie.mkv", at(5999)));
    const PullResult r = parsePullBody(body({{"favorites", rows}, {"server_time", kTime}}));
    // Of 6001 rows the 1001 oldest, minutes 0 to 1000, are cut, which leaves 1001 in front.
    ASSERT_EQ(r.favorites.size(), 5000);
    EXPECT_EQ(r.favorites.first().streamUrl, QStringLiteral("http://h.example/movie/u/p/1001.mkv"));
    EXPECT_EQ(r.favorites[4998].streamUrl, QStringLiteral("http://h.example/movie/u/p/5999.mkv"));
    // The 5999 row opens the reply and this one closes it. The sort has to be stable for the tie
    // to come out last while the rest is reversed.
    EXPECT_EQ(r.favorites[4999].streamUrl, QStringLiteral("http://h.example/movie/u/p/tie.mkv"));
}

TEST(SyncPullParse, HistoryRowsAreBoundedAndTheNewestTwoHundredKept)
{
    // The position is a QJsonValue so that cases can pass text as well as numbers. The duration
    // stays at one hour.
    auto row = [](const QString& id, const QJsonValue& pos, int minute, const QString& kind = QStringLiteral("movie")) {
        return QJsonObject{{"stream_url", QStringLiteral("http://h.example/movie/u/p/%1.mp4").arg(id)},
                           {"kind", kind},
                           {"position_ms", pos},
                           {"duration_ms", 3600000},
                           {"watched_at", at(minute)}};
    };
    // Positions that are negative, too large or not numbers become 0 and are not clamped to the
    // nearest limit, while fractions are cut. 172800000 is accepted although it exceeds the row's
    // duration, so the duration is not the bound.
    struct Case {
        QJsonValue position;
        qint64 expected;
    } cases[] = {{-5, 0}, {200000000, 0}, {1234.7, 1234}, {"12", 0}, {172800000, 172800000}};
    QJsonArray rows;
    // Times fall as the index rises, so the newest-first result lines up with the table.
    for (int i = 0; i < int(std::size(cases)); ++i)
        rows.append(row(QString::number(i), cases[i].position, 10000 - i));
    // This is the newest row and would land at index 0 and shift every case if live entries were
    // kept.
    rows.append(row("live", 5, 20000, "live"));
    const PullResult r = parsePullBody(body({{"watch_history", rows}, {"server_time", kTime}}));
    ASSERT_EQ(r.history.size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(r.history[i].positionMs, cases[i].expected) << i;

    QJsonArray many;
    for (int i = 0; i < 250; ++i)
        many.append(row(QString::number(i), 1000, i));
    // Minutes 249 down to 50 remain. History comes out newest first, the reverse of favourites.
    const PullResult capped = parsePullBody(body({{"watch_history", many}, {"server_time", kTime}}));
    ASSERT_EQ(capped.history.size(), 200);
    EXPECT_TRUE(capped.history.first().streamUrl.endsWith(u"/249.mp4"));
    EXPECT_TRUE(capped.history.last().streamUrl.endsWith(u"/50.mp4"));
}

TEST(SyncPullParse, LogoTokenBeatsMetaAndABadMetaIsIgnored)
{
    const QString inLogo = token(1), inMeta = token(2);
    QJsonObject both = fav("http://h.example/movie/u/p/1.mkv", kTime, "A");
    // The token travels as a fragment of the logo address and is cut off the address that the
    // parser returns.
    both.insert("logo_url", QStringLiteral("http://img.example/a.png#olv1=") + inLogo);
    both.insert("meta", inMeta);
    QJsonObject metaOnly = fav("http://h.example/movie/u/p/2.mkv", kTime, "B");
    // An unusable logo is dropped by itself: the row stays and its meta token still applies.
    metaOnly.insert("logo_url", "javascript:alert(1)");
    metaOnly.insert("meta", inMeta);
    QJsonObject badMeta = fav("http://h.example/movie/u/p/3.mkv", kTime, "C");
    badMeta.insert("meta", "not a token!");
    const PullResult r = parsePullBody(body({{"favorites", QJsonArray{both, metaOnly, badMeta}}, {"server_time", kTime}}));
    ASSERT_EQ(r.favorites.size(), 3);
    EXPECT_EQ(r.favorites[0].token, inLogo);
    EXPECT_EQ(r.favorites[0].logoUrl, QStringLiteral("http://img.example/a.png"));
    EXPECT_EQ(r.favorites[1].token, inMeta);
    EXPECT_EQ(r.favorites[1].logoUrl, std::nullopt);
    EXPECT_EQ(r.favorites[2].token, std::nullopt);
    // Counts rows that ended up with a token. The first row carried two and adds one.
    EXPECT_EQ(r.tokens, 2);
}

TEST(SyncPullParse, DevicesNeedAnIdAndKeepTheirOrder)
{
    // The entry with an empty id and the bare string are dropped, which leaves d2 and d3. Overlong
    // names are cut to 120 characters and the platform is lowered.
    const QJsonArray devices{QJsonObject{{"id", ""}, {"mac", "A"}},
                             QJsonObject{{"id", "d2"}, {"device_name", QString(130, 'x')}, {"platform", "ATV"},
                                         {"last_seen_at", kTime}},
                             QJsonObject{{"id", "d3"}}, QJsonValue("d4")};
    const QList<SyncDevice> list = parseDevices(devices);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, QStringLiteral("d2"));
    EXPECT_EQ(list[0].name.size(), 120);
    EXPECT_EQ(list[0].platform, QStringLiteral("atv"));
    ASSERT_TRUE(list[0].lastSeenAt);
    EXPECT_EQ(list[1].platform, QString());
    EXPECT_FALSE(list[1].lastSeenAt);
    // A value that is not an array gives an empty list, not an error.
    EXPECT_TRUE(parseDevices(QJsonValue("x")).isEmpty());
}

TEST(SyncPullParse, WorkerParseEqualsInlineParse)
{
    QJsonArray rows;
    for (int i = 0; rows.size() < 2000; ++i) {
        // Taking the minute modulo 97 makes many rows share a time, so the comparison below covers
        // the order of ties too.
        QJsonObject f = fav(QStringLiteral("http://h.example/movie/u/p/%1.mkv").arg(i), at(i % 97), QStringLiteral("Film %1").arg(i));
        if (i % 3 == 0)
            f.insert("meta", token(i));
        rows.append(f);
    }
    const QString text = body({{"favorites", rows}, {"server_time", kTime}});
    // Guards the size of the input, so that a change to the builders can't quietly turn this into
    // a comparison of small bodies.
    ASSERT_GT(text.size(), 70000);
    const PullResult inlineResult = parsePullBody(text);
    const PullResult worker = olvotest::run(defaultPullParser(text));
    // Without this check two failed parses, both empty, would pass as equal.
    ASSERT_TRUE(worker.ok);
    ASSERT_EQ(worker.favorites.size(), inlineResult.favorites.size());
    for (qsizetype i = 0; i < worker.favorites.size(); ++i) {
        EXPECT_EQ(worker.favorites[i].streamUrl, inlineResult.favorites[i].streamUrl);
        EXPECT_EQ(worker.favorites[i].token, inlineResult.favorites[i].token);
        EXPECT_EQ(worker.favorites[i].addedAt, inlineResult.favorites[i].addedAt);
    }
    EXPECT_EQ(worker.tokens, inlineResult.tokens);
}

TEST(SyncWireRows, RowsAndBatchesAreWrittenInTheirFixedOrder)
{
    SyncHistory h;
    h.streamUrl = QStringLiteral("http://h.example/movie/u/p/9.mp4");
    h.kind = QStringLiteral("movie");
    h.name = QStringLiteral("Nine");
    h.positionMs = 61000;
    h.durationMs = 7200000;
    // The zone is one hour ahead of UTC, so 04:05:06 has to be written as 03:05:06.000Z.
    h.watchedAt = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), QTimeZone(3600));
    // Compared as bytes because parsing would hide the key order. An unset logo is written as null
    // and not left out.
    EXPECT_EQ(h.toWire(false),
              QByteArray(R"({"stream_url":"http://h.example/movie/u/p/9.mp4","kind":"movie","name":"Nine","logo_url":null,)"
                         R"("position_ms":61000,"duration_ms":7200000,"watched_at":"2026-02-03T03:05:06.000Z"})"));

    SyncFavorite f;
    f.streamUrl = QStringLiteral("http://h.example/live/u/p/3.ts");
    f.kind = QStringLiteral("live");
    f.name = QStringLiteral("Three");
    f.logoUrl = QStringLiteral("http://img.example/3.png");
    f.token = token(3);
    f.addedAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // The flag decides whether the token is appended to the logo address; with false the plain
    // address goes out.
    const QJsonObject carried = QJsonDocument::fromJson(f.toWire(true)).object();
    EXPECT_EQ(carried.value("logo_url").toString(), QStringLiteral("http://img.example/3.png#olv1=") + *f.token);
    EXPECT_EQ(QJsonDocument::fromJson(f.toWire(false)).object().value("logo_url").toString(), *f.logoUrl);

    // Every character survives the hand-written escaping.
    SyncFavorite odd = f;
    // Covers quotes, backslashes, named and unnamed control characters, and an emoji that takes
    // two UTF-16 units.
    odd.name = QStringLiteral("q\" b\\ n\n t\t c") + QChar(1) + QStringLiteral(" é ✓ 😀 </x>");
    const QJsonObject back = QJsonDocument::fromJson(odd.toWire(false)).object();
    EXPECT_EQ(back.value("name").toString(), odd.name);

    // Empty lists are left out of the JSON, down to {} for an empty batch, and the length adds up
    // the lists: 1 + 1 = 2.
    PushBatch deletes;
    deletes.favoritesDelete = {QStringLiteral("a")};
    deletes.historyDelete = {QStringLiteral("b")};
    EXPECT_EQ(deletes.toJson(), QByteArray(R"({"favorites_delete":["a"],"history_delete":["b"]})"));
    EXPECT_EQ(deletes.length(), 2);
    EXPECT_EQ(PushBatch{}.toJson(), QByteArray("{}"));
}

} // namespace
