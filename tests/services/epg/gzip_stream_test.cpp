/*
 * Feeds compressed bytes to GzipStreamDecoder in steps of varying size and checks that the output
 * does not depend on the split. The local decode helper collects what the sink receives, together
 * with the results of feed and finish. Damage can surface in either call, so the tests look at
 * both.
 */
#include "services/epg/gzip_stream.h"

#include "fixture/fixture_server.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct Decoded {
    QByteArray out;
    // The largest single piece handed to the sink, to be compared with the decoder's outChunk
    // limit.
    qsizetype largestPiece = 0;
    bool fedOk = true;
    bool finished = false;
};

Decoded decode(const QByteArray& in, qsizetype step, GzipStreamDecoder::Format f = GzipStreamDecoder::Format::autoDetect,
               qsizetype outChunk = 65'536)
{
    GzipStreamDecoder d(f, outChunk);
    Decoded r;
    const auto sink = [&](const char* p, qsizetype n) {
        r.out.append(p, n);
        r.largestPiece = std::max(r.largestPiece, n);
    };
    // Stops at the first refused feed. finish() is still called afterwards, so an input that
    // merely ends early shows as fedOk true and finished false.
    for (qsizetype at = 0; at < in.size() && r.fedOk; at += step)
        r.fedOk = d.feed(in.constData() + at, std::min(step, in.size() - at), sink);
    r.finished = d.finish();
    return r;
}

QByteArray sample(int n, bool random)
{
    QByteArray b;
    b.reserve(n);
    // The fixed seed gives the same bytes in each run. Random bytes hardly compress, while the
    // letter pattern does, so the tests cover both kinds of data.
    QRandomGenerator rng(5);
    for (int i = 0; i < n; ++i)
        b.append(random ? char(rng.bounded(256)) : char('a' + (i * 7 + i / 13) % 26));
    return b;
}

} // namespace

TEST(GzipStream, DecodesAnySplitInBoundedPieces)
{
    const QByteArray plain = sample(300'000, false) + sample(200'000, true);
    const QByteArray gz = fixtureGzip(plain);
    for (qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096), gz.size()}) {
        // With a limit of 1024, the 500,000 bytes must arrive in at least 489 pieces, even when
        // the input is fed in one go.
        const Decoded d = decode(gz, step, GzipStreamDecoder::Format::autoDetect, 1024);
        EXPECT_TRUE(d.fedOk) << step;
        EXPECT_TRUE(d.finished) << step;
        EXPECT_EQ(d.out, plain) << step;
        EXPECT_LE(d.largestPiece, 1024) << step;
    }
}

TEST(GzipStream, FormatsAndConcatenatedMembers)
{
    const QByteArray a = sample(70'000, false), b = sample(5'000, true);
    const QByteArray two = fixtureGzip(a) + fixtureGzip(b);
    EXPECT_EQ(decode(two, 3000).out, a + b);
    EXPECT_TRUE(decode(two, 3000).finished);
    EXPECT_EQ(decode(two, two.size(), GzipStreamDecoder::Format::gzip).out, a + b);
    // Byte by byte: the second member's magic arrives split.
    EXPECT_EQ(decode(fixtureGzip(b) + fixtureGzip(a.left(300)), 1).out, b + a.left(300));

    // A member followed by bytes that are no member: the member is the
    // whole stream, as gzip -d has it, in any split.
    for (const QByteArray& tail : {QByteArray("\r\n\r\n"), QByteArray("\x1f\x00junk", 6), QByteArray("\x1f", 1)})
        for (qsizetype step : {qsizetype(1), qsizetype(5000)}) {
            const Decoded d = decode(fixtureGzip(b) + tail, step);
            EXPECT_TRUE(d.fedOk) << step;
            EXPECT_TRUE(d.finished) << step;
            EXPECT_EQ(d.out, b) << step;
        }

    const QByteArray zlib = qCompress(a).mid(4); // qCompress puts a length in front of a zlib stream
    EXPECT_EQ(decode(zlib, 999).out, a);
    EXPECT_EQ(decode(zlib, 999, GzipStreamDecoder::Format::zlib).out, a);
    EXPECT_TRUE(decode(zlib, 999, GzipStreamDecoder::Format::zlib).finished);
}

TEST(GzipStream, ReportsDamage)
{
    const QByteArray plain = sample(100'000, false);
    const QByteArray gz = fixtureGzip(plain);

    const Decoded cut = decode(gz.left(gz.size() / 2), 512);
    EXPECT_TRUE(cut.fedOk);
    EXPECT_FALSE(cut.finished);
    // What came out before the cut must be a correct beginning of the plain text.
    EXPECT_EQ(cut.out, plain.left(cut.out.size()));

    QByteArray bad = gz;
    bad[20] = char(bad[20] ^ 0xFF);
    bad[21] = char(bad[21] ^ 0xFF);
    GzipStreamDecoder d;
    bool ok = true;
    for (qsizetype at = 0; at < bad.size() && ok; at += 256)
        ok = d.feed(bad.constData() + at, std::min<qsizetype>(256, bad.size() - at), [](const char*, qsizetype) {});
    // The flipped bytes may be noticed while feeding or only at the end, so either result passes.
    EXPECT_FALSE(ok && d.finish());
    if (!ok) {
        EXPECT_TRUE(d.failed());
        EXPECT_FALSE(d.errorString().isEmpty());
        // A failed decoder stays failed and refuses further input.
        EXPECT_FALSE(d.feed("x", 1, [](const char*, qsizetype) {}));
    }

    EXPECT_FALSE(decode("plain text, not compressed", 4).fedOk);
    // Empty input never reaches feed, so only finish() can report that no stream was there.
    EXPECT_FALSE(decode({}, 4).finished);
}
