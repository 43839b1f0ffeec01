/*
 * Checks how the first bytes of a stream answer are sorted into classes, how a probe behaves
 * against a real HTTP server on the loopback, and how failed starts are remembered. The
 * classification test works on byte arrays alone. The probe test registers routes that answer
 * well, wrongly, endlessly or not at all, and compares class, status and content type. The
 * negative cache test passes the time into every call, so it can step to both sides of an expiry
 * without waiting.
 */
#include "services/catchup/catchup_probe.h"

#include "fixture/fixture_server.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

namespace {

// MPEG transport packets are 188 bytes long and begin with 0x47. The shift moves the first sync
// byte, as if reading had begun in the middle of a packet, and the filler byte 0x11 is not
// printable, so the data can't pass for text.
QByteArray tsPackets(int n, int shift = 0)
{
    QByteArray b(n, '\x11');
    for (int i = shift; i < n; i += 188)
        b[i] = 0x47;
    return b;
}

} // namespace

TEST(CatchupProbeClassify, TableOfAnswers)
{
    QByteArray mid = tsPackets(1024, 5);
    QByteArray midBroken = mid;
    // With a shift of 5 the sync bytes lie at 5, 193, 381 and 569. Spoiling the fourth is enough
    // to lose the class.
    midBroken[569] = 0x12;
    // The length 4 is given because the text begins with zero bytes, and without it the array
    // would end up empty. It puts "ftyp" at offset 4.
    QByteArray mp4 = QByteArray("\0\0\0\x18", 4) + "ftypisom" + QByteArray(20, '\0');
    QByteArray binary;
    // As 37 is odd, i * 37 + 11 runs through all 256 byte values. 0x47 is replaced by 1, so no
    // sync byte can turn up by chance.
    for (int i = 0; i < 300; ++i)
        binary += char((i * 37 + 11) % 256 == 0x47 ? 1 : (i * 37 + 11) % 256);
    // A single 0x47 is also the letter G. The 100-byte packet counts as a stream because binary
    // data follows, while "Gateway Timeout" stays text. A byte order mark is skipped before a
    // playlist, but plain text behind one is no longer recognised.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* cls;
    } cases[] = {
        {"packets", tsPackets(1024), "ts"},
        {"a short binary packet", tsPackets(100) , "ts"},
        {"packets from mid-stream", mid, "ts"},
        {"one mid sync missing", midBroken, "other"},
        {"mp4", mp4, "mp4"},
        {"playlist after a BOM and a blank line", "\xEF\xBB\xBF\r\n#EXTM3U\n#EXT-X-VERSION:3\n", "hls"},
        {"an HTML page", "<!DOCTYPE HTML><html></html>", "html"},
        {"json object", "{\"error\":1}", "json"},
        {"json list", " [1,2]", "json"},
        {"plain text", "Not found", "text"},
        {"a short text starting with G", "Gateway Timeout", "text"},
        {"text after a BOM", "\xEF\xBB\xBFNot found", "other"},
        {"binary garbage", binary, "other"},
        {"nothing", QByteArray(), "empty"},
        {"only whitespace", " \r\n\t ", "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatchupProbe::classify(c.bytes), QString::fromLatin1(c.cls)) << c.what;

    // Case and parameters after ";" are ignored, and audio shares the token of video. A blank
    // header is treated like a missing one.
    const struct {
        std::optional<QByteArray> value;
        const char* token;
    } types[] = {{QByteArray("AUDIO/MPEG"), "video"}, {QByteArray("video/mp2t"), "video"},
                 {QByteArray("application/vnd.apple.mpegurl"), "application"}, {QByteArray("text/html; charset=utf-8"), "text"},
                 {QByteArray("image/png"), "other"}, {QByteArray("  "), "none"}, {std::nullopt, "none"}};
    for (const auto& t : types)
        EXPECT_EQ(CatchupProbe::contentTypeToken(t.value), QString::fromLatin1(t.token));
    // Unrecognised data with status 200 still counts as playable, so a probe does not rule out a
    // stream just because its format is unknown.
    EXPECT_TRUE((CatchupProbeResult{QStringLiteral("other"), 200, {}, 0}).playable());
    EXPECT_FALSE((CatchupProbeResult{QStringLiteral("http404"), 404, {}, 0}).playable());
}

TEST(CatchupProbeCheck, OverLoopback)
{
    FixtureServer server;
    ASSERT_TRUE(server.startInThread());
    server.route(QStringLiteral("/ts"), [](const FixtureRequest&) { return FixtureResponse::file(QStringLiteral(OLVO_SAMPLE_MEDIA), "video/mp2t"); });
    // The range is ignored here and 8 MiB are sent where 1024 bytes were asked for. The class
    // still has to come out as text.
    server.route(QStringLiteral("/big"), [](const FixtureRequest&) {
        FixtureResponse r = FixtureResponse::text(QByteArray(8 << 20, 'x'), 200, "text/plain");
        r.honourRange = false;
        return r;
    });
    server.route(QStringLiteral("/missing"), [](const FixtureRequest&) { return FixtureResponse::code(404, "<html>nope</html>").withHeader("Content-Type", "text/html"); });
    server.route(QStringLiteral("/empty"), [](const FixtureRequest&) {
        FixtureResponse r = FixtureResponse::text(QByteArray());
        r.honourRange = false; // an empty 200, as panels answer a wrong start
        return r;
    });
    // Each hop redirects to the next number, /hop0 to /hop1 and so on, so the chain has no end and
    // the probe has to give up by itself with "error".
    server.routePrefix(QStringLiteral("/hop"), [&server](const FixtureRequest& req) {
        const int n = req.path.mid(4).toInt();
        return FixtureResponse::code(302).withHeader("Location", server.url(QStringLiteral("/hop%1").arg(n + 1)).toEncoded());
    });
    server.route(QStringLiteral("/silent"), [](const FixtureRequest&) {
        FixtureResponse r;
        r.neverAnswer = true;
        return r;
    });
    // The test never moves this clock itself, and the timeout of the silent route still has to
    // arrive.
    ManualClock clock;
    auto now = [&clock] { return clock.monotonicMs(); };
    auto probe = [&](const QString& path, int timeoutMs = 6000) {
        return olvotest::run(CatchupProbe::check(server.url(path).toString(), CancelToken(), now, timeoutMs));
    };

    const CatchupProbeResult ts = probe(QStringLiteral("/ts"));
    EXPECT_EQ(ts.cls, QStringLiteral("ts"));
    // Status 206 shows that the range was honoured, which the header check on the logged request
    // confirms from the server's side.
    EXPECT_EQ(ts.status, 206);
    EXPECT_EQ(ts.contentType, QStringLiteral("video"));
    EXPECT_TRUE(ts.playable());
    const QList<FixtureRequest> log = server.requests();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().header("range"), QByteArray("bytes=0-1023"));
    EXPECT_TRUE(log.last().header("user-agent").startsWith("Mozilla/5.0"));

    EXPECT_EQ(probe(QStringLiteral("/big")).cls, QStringLiteral("text"));
    const CatchupProbeResult missing = probe(QStringLiteral("/missing"));
    EXPECT_EQ(missing.cls, QStringLiteral("http404"));
    // The content type is kept for a failed answer too, beside the class made from the status.
    EXPECT_EQ(missing.contentType, QStringLiteral("text"));
    EXPECT_EQ(probe(QStringLiteral("/empty")).cls, QStringLiteral("empty"));
    EXPECT_EQ(probe(QStringLiteral("/hop0")).cls, QStringLiteral("error"));

    // Redirects the player's engine follows are followed: to another host
    // (the same loopback under another name and port), where the stream is
    // judged; one to a scheme other than http(s) is not.
    FixtureServer cdn;
    ASSERT_TRUE(cdn.startInThread());
    cdn.route(QStringLiteral("/archive.ts"), [](const FixtureRequest&) { return FixtureResponse::file(QStringLiteral(OLVO_SAMPLE_MEDIA), "video/mp2t"); });
    server.route(QStringLiteral("/moved"), [&cdn](const FixtureRequest&) {
        return FixtureResponse::code(302).withHeader("Location", (cdn.baseUrlAs(QStringLiteral("localhost")) + QStringLiteral("/archive.ts")).toUtf8());
    });
    server.route(QStringLiteral("/to-file"), [](const FixtureRequest&) {
        return FixtureResponse::code(302).withHeader("Location", "file:///etc/passwd");
    });
    const CatchupProbeResult moved = probe(QStringLiteral("/moved"));
    EXPECT_EQ(moved.cls, QStringLiteral("ts"));
    EXPECT_EQ(moved.status, 206);
    // Exactly one request reaches the second server, and it carries the same range, so the
    // redirect doesn't turn the probe into a full download.
    ASSERT_EQ(cdn.requestCount(QStringLiteral("/archive.ts")), 1);
    EXPECT_EQ(cdn.requests().first().header("range"), QByteArray("bytes=0-1023"));
    EXPECT_FALSE(probe(QStringLiteral("/to-file")).playable());

    // The token is kept in a variable because a probe that runs into its timeout cancels it, which
    // is checked last. Without an answer there is no status, hence -1.
    CancelToken token;
    const CatchupProbeResult silent =
        olvotest::run(CatchupProbe::check(server.url(QStringLiteral("/silent")).toString(), token, now, 300));
    EXPECT_EQ(silent.cls, QStringLiteral("timeout"));
    EXPECT_EQ(silent.status, -1);
    EXPECT_EQ(silent.contentType, QStringLiteral("none"));
    EXPECT_TRUE(token.isCancelled());
}

TEST(CatchupNegativeCache, BlocksMissingAndRoundTrips)
{
    const qint64 t = 1'718'452'800;
    CatchupNegativeCache c;
    // The last argument marks an empty answer. A channel becomes missing at its third empty one,
    // and add returns true just for the call that tips it over, so the failure at 300 doesn't
    // count and 500 is the third.
    EXPECT_FALSE(c.add(QStringLiteral("7"), 100, t, true));
    EXPECT_FALSE(c.add(QStringLiteral("7"), 200, t, true));
    EXPECT_FALSE(c.add(QStringLiteral("7"), 300, t, false));
    EXPECT_FALSE(c.channelMissing(QStringLiteral("7"), t)); // two empty, one other
    EXPECT_FALSE(c.add(QStringLiteral("70"), 400, t, true)); // another channel's key does not count
    EXPECT_TRUE(c.add(QStringLiteral("7"), 500, t, true));
    EXPECT_FALSE(c.add(QStringLiteral("7"), 600, t, true)); // already missing
    // The two memories expire separately: a missing channel after 86,400 seconds, a blocked start
    // after 21,600. Both are over at the exact second.
    EXPECT_TRUE(c.channelMissing(QStringLiteral("7"), t + 86'399));
    EXPECT_FALSE(c.channelMissing(QStringLiteral("7"), t + 86'400));
    EXPECT_TRUE(c.blocked(QStringLiteral("7"), 100, t + 21'599));
    EXPECT_FALSE(c.blocked(QStringLiteral("7"), 100, t + 21'600));

    const CatchupNegativeCache back = CatchupNegativeCache::decode(c.encode(t), t);
    EXPECT_TRUE(back.blocked(QStringLiteral("7"), 300, t));
    EXPECT_TRUE(back.channelMissing(QStringLiteral("7"), t));
    EXPECT_EQ(back.encode(t), c.encode(t));
    EXPECT_TRUE(c.encode(t).startsWith(QLatin1String("{\"p\":{")));

    // After 100,000 seconds both have run out, and encoding leaves expired entries out.
    EXPECT_EQ(c.encode(t + 100'000), QStringLiteral("{\"p\":{},\"e\":[],\"c\":{}}"));
    for (const std::optional<QString>& text : {std::optional<QString>(QStringLiteral("{\"p\":{},\"e\":[],\"c\":{}}")),
                                               std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("[]")),
                                               std::optional<QString>(QStringLiteral("not json")), std::optional<QString>()})
        EXPECT_EQ(CatchupNegativeCache::decode(text, t).encode(t), QStringLiteral("{\"p\":{},\"e\":[],\"c\":{}}"));
    // Wrong member types are skipped, the rest is taken.
    const CatchupNegativeCache partial = CatchupNegativeCache::decode(
        QStringLiteral("{\"p\":{\"1_5\":\"x\",\"1_6\":%1},\"e\":[\"1_6\",3,\"9_9\"],\"c\":[]}").arg(t + 10), t);
    // Start 6 is kept because its value is a number. "9_9" is gone from the second list because no
    // entry under "p" goes with it, and the text value of start 5 costs that entry alone.
    EXPECT_TRUE(partial.blocked(QStringLiteral("1"), 6, t));
    EXPECT_FALSE(partial.blocked(QStringLiteral("1"), 5, t));
    EXPECT_EQ(partial.encode(t), QStringLiteral("{\"p\":{\"1_6\":%1},\"e\":[\"1_6\"],\"c\":{}}").arg(t + 10));
}
