/*
 * Runs single guide downloads against a local HTTP server and checks the outcome of each. A job
 * fetches the URL, unpacks and scans the body on a worker, and writes the wanted programmes to a
 * store file by way of a temporary name. The tests read the result's reason, the progress reports
 * and what is left on disk. Cancelling is tried at different moments: before the start, during the
 * download, with a blocked worker and after the worker has finished.
 */
#include "epg_test_support.h"

#include "fixture/fixture_server.h"
#include "services/epg/epg_refresh_job.h"
#include "support/test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>

#include <functional>

using namespace epgtest;
using olvotest::TempDir;

namespace {

// One programme from 11:00 to 13:00 UTC for the one channel that filter() asks for, so a good run
// stores exactly one.
const QByteArray kDoc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
                        "<programme start=\"20240615110000 +0000\" stop=\"20240615130000 +0000\" channel=\"one.uk\">"
                        "<title>Noon</title></programme>\n</tv>\n";

ScanFilter filter()
{
    ScanFilter f;
    f.tvgIds = {QStringLiteral("one.uk")};
    return f;
}

// Packs the document as two gzip members placed one after the other, cut at the given byte. A
// reader that stops after the first member would see just the first cut bytes.
QByteArray gzipMembers(const QByteArray& doc, int cut)
{
    return fixtureGzip(doc.left(cut)) + fixtureGzip(doc.mid(cut));
}

// What one run returned, together with the progress it reported on the way, in order.
struct Outcome {
    EpgJobResult result;
    QList<EpgJobProgress> progress;
};

// Runs one job to its end. The during callback is called from inside the progress handler with the
// job itself, so a test can cancel at a chosen stage. The key "key1" is written into the store as
// its source.
Outcome runJob(const QString& url, const QString& path, EpgJobTimeouts t = {}, std::function<void(EpgRefreshJob&)> during = {})
{
    EpgRefreshJob job(url, path, filter(), kNowMs, QStringLiteral("key1"), t);
    Outcome o;
    QObject::connect(&job, &EpgRefreshJob::progressChanged, [&](const EpgJobProgress& p) {
        o.progress << p;
        if (during)
            during(job);
    });
    o.result = olvotest::run(job.run());
    return o;
}

class EpgRefreshJobTest : public ::testing::Test {
protected:
    // The server has its own thread because one test waits for the worker without turning the
    // event loop; a server on the test's thread could not answer then.
    void SetUp() override { ASSERT_TRUE(server.startInThread()); }
    QString path() const { return dir.file(QStringLiteral("epg_v7_key1.ekv")); }
    QString serve(FixtureResponse r)
    {
        // Each call sets the same path again, so a loop over cases can serve a new response under
        // one URL.
        server.route(QStringLiteral("/g"), [r](const FixtureRequest&) { return r; });
        return server.url(QStringLiteral("/g")).toString();
    }

    FixtureServer server;
    TempDir dir;
};

} // namespace

TEST_F(EpgRefreshJobTest, BodiesAndTheirResults)
{
    auto plain = [](QByteArray body) { return FixtureResponse::text(std::move(body), 200, "application/xml"); };
    // Compressed bytes without a Content-Encoding header: the job has to recognise gzip from the
    // data itself.
    auto gz = [](QByteArray body) {
        FixtureResponse r = FixtureResponse::text(fixtureGzip(body), 200, "application/xml");
        return r;
    };
    // Sends the body as given under the named encoding. For "deflate" the table passes qCompress
    // output without its first four bytes, because Qt puts the length there and a plain zlib
    // stream follows.
    auto encoded = [](QByteArray body, QByteArray encoding) {
        return FixtureResponse::text(std::move(body), 200, "application/xml").withHeader("Content-Encoding", encoding);
    };
    FixtureResponse headerGzip = plain(kDoc);
    headerGzip.gzip = true;
    FixtureResponse chunked = plain(kDoc);
    chunked.chunked = true;
    FixtureResponse cut = plain(kDoc);
    // Promises 500 bytes more than are sent and then closes. The XML that arrives is complete, so
    // only the missing bytes show that the body was cut.
    cut.lieContentLength = kDoc.size() + 500;
    cut.closeAfter = true;
    // Both variants are sent as two gzip members cut at byte 40. This one still ends in a closing
    // tv tag, in capitals, and is accepted; the next has a comment after the tag and gives "io".
    const QByteArray capsEnd = QByteArray(kDoc).replace("</tv>", "</TV>");
    const QByteArray noEnd = QByteArray(kDoc).replace("</tv>\n", "</tv><!-- more -->");

    // A body without a tv element is "notxml", while a real guide with nothing wanted in it is
    // "empty". The comment of 9000 bytes is there to pass the 8 KiB limit, 8192 bytes, before a tv
    // tag is seen. The cut member loses 6 bytes of its 8-byte gzip trailer and gets 2 others, so
    // the trailer stays incomplete and the result is "io". The trailing 0x1f looks like the start
    // of another member, but the byte after it does not fit. Explicit lengths keep the bytes
    // behind a NUL.
    const struct {
        const char* what;
        FixtureResponse response;
        const char* reason; // "" for ok
    } cases[] = {
        {"BOM and declaration", plain("\xEF\xBB\xBF" + kDoc), ""},
        {"gzip without a header", gz(kDoc), ""},
        {"gzip with its header", headerGzip, ""},
        {"chunked", chunked, ""},
        {"zlib under deflate", encoded(qCompress(kDoc).mid(4), "deflate"), ""},
        {"plain under deflate", encoded(kDoc, "deflate"), ""},
        {"two members ending </TV>", FixtureResponse::text(gzipMembers(capsEnd, 40)), ""},
        {"two members ending elsewhere", FixtureResponse::text(gzipMembers(noEnd, 40)), "io"},
        {"an HTML doctype", plain("<!DOCTYPE HTML PUBLIC><html><body>login</body></html>"), "notxml"},
        {"an html tag", plain("  <html><tv></tv></html>"), "notxml"},
        {"8 KiB without tv", plain("<?xml version=\"1.0\"?><!--" + QByteArray(9000, 'x') + "-->"), "notxml"},
        {"not markup", plain("{\"error\":\"nope\"}"), "notxml"},
        {"only <tv", plain("<tv"), "notxml"},
        {"an empty tv element", plain("<tv/>"), "empty"},
        {"304", FixtureResponse::code(304), "http"},
        {"404", FixtureResponse::code(404, "missing"), "http"},
        {"500", FixtureResponse::code(500, "boom"), "http"},
        {"an empty 200", plain(QByteArray()), "empty"},
        {"no wanted channel", plain(QByteArray(kDoc).replace("one.uk", "other")), "empty"},
        {"a cut plain body", cut, "io"},
        {"bad gzip data", FixtureResponse::text(QByteArray("\x1f\x8b\x08\x00garbage-garbage-garbage", 26)), "io"},
        // What gzip -d does: a complete member, then bytes that are no member.
        {"a member and trailing bytes", FixtureResponse::text(fixtureGzip(kDoc) + QByteArray("\r\n<html>padding</html>")), ""},
        {"a member and 0x1f trailing", FixtureResponse::text(fixtureGzip(kDoc) + QByteArray("\x1f\x00\x00", 3)), ""},
        {"a cut member and trailing bytes",
         FixtureResponse::text(fixtureGzip(kDoc).left(fixtureGzip(kDoc).size() - 6) + QByteArray("zz")), "io"},
    };
    for (const auto& c : cases) {
        // Removes the file of the case before; otherwise a failing case could find that file and
        // seem to have written one.
        QFile::remove(path());
        const Outcome o = runJob(serve(c.response), path());
        EXPECT_EQ(o.result.reason, QString::fromLatin1(c.reason)) << c.what;
        // An empty reason string means success, and only then may the store file exist.
        EXPECT_EQ(o.result.ok, *c.reason == 0) << c.what;
        EXPECT_EQ(QFile::exists(path()), *c.reason == 0) << c.what;
        // The temporary file has to be gone after success and failure alike.
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".tmp"))) << c.what;
        if (o.result.ok) {
            EXPECT_EQ(o.result.store.programmeCount, 1) << c.what;
            EXPECT_EQ(o.result.store.source, QStringLiteral("key1")) << c.what;
            // Reads the file back from disk, so the check covers the written bytes and not just
            // the store held in the result.
            EXPECT_EQ(EpgStore::decode([&] {
                          QFile f(path());
                          f.open(QIODevice::ReadOnly);
                          return f.readAll();
                      }())
                          .programmeCount,
                      1)
                << c.what;
        }
    }
}

TEST_F(EpgRefreshJobTest, RedirectsAreFollowedUnderTheClientsRules)
{
    server.route(QStringLiteral("/g"), [](const FixtureRequest&) { return FixtureResponse::text(kDoc); });
    const auto redirect = [](int code, QByteArray to) { return FixtureResponse::code(code).withHeader("Location", to); };
    server.route(QStringLiteral("/moved"), [&](const FixtureRequest&) { return redirect(301, "/g"); });
    // A relative target: "moved" is resolved against /found and leads to /moved, so this case
    // passes two redirects before it reaches the guide.
    server.route(QStringLiteral("/found"), [&](const FixtureRequest&) { return redirect(302, "moved"); });
    server.route(QStringLiteral("/loop"), [&](const FixtureRequest&) { return redirect(302, "/loop"); });
    server.route(QStringLiteral("/ftp"), [&](const FixtureRequest&) { return redirect(302, "ftp://127.0.0.1/g"); });
    // The endless loop and the change to another scheme both end as "http", and neither leaves a
    // store file.
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {{"/moved", ""}, {"/found", ""}, {"/loop", "http"}, {"/ftp", "http"}};
    for (const auto& c : cases) {
        QFile::remove(path());
        const Outcome o = runJob(server.url(QString::fromLatin1(c.path)).toString(), path());
        EXPECT_EQ(o.result.reason, QString::fromLatin1(c.reason)) << c.path;
        EXPECT_EQ(QFile::exists(path()), *c.reason == 0) << c.path;
    }
}

TEST_F(EpgRefreshJobTest, StoredGuideStaysWhenAnUpdateFails)
{
    ASSERT_TRUE(runJob(serve(FixtureResponse::text(kDoc)), path()).result.ok);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The stored bytes are kept for comparison; after the failed update the file must be the same
    // byte for byte.
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_EQ(runJob(serve(FixtureResponse::code(500)), path()).result.reason, QStringLiteral("http"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The store may not be readable by the group or by others.
    EXPECT_EQ(QFile(path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(EpgRefreshJobTest, ProgressAndStages)
{
    const Outcome withLength = runJob(serve(FixtureResponse::text(kDoc)), path());
    ASSERT_TRUE(withLength.result.ok);
    ASSERT_GE(withLength.progress.size(), 4);
    // Before an answer arrives there are no bytes, no known total (-1) and no fraction.
    EXPECT_EQ(withLength.progress[0], (EpgJobProgress{EpgStage::checking, 0, -1, std::nullopt}));
    EXPECT_EQ(withLength.progress[1].stage, EpgStage::downloading);
    // The response carries its length, so the total and a fraction are known from the first
    // download report on.
    EXPECT_EQ(withLength.progress[1].total, kDoc.size());
    EXPECT_EQ(withLength.progress[1].fraction, 0.0);
    EXPECT_EQ(withLength.progress.last().stage, EpgStage::saving);
    // The body is sent uncompressed, so the bytes on the wire and the bytes of XML are the same
    // number.
    EXPECT_EQ(withLength.result.wireBytes, kDoc.size());
    EXPECT_EQ(withLength.result.xmlBytes, kDoc.size());
    EXPECT_EQ(epgStageText(EpgStage::preparing), QStringLiteral("EpgStage.preparing"));

    FixtureResponse chunked = FixtureResponse::text(kDoc);
    // A chunked response has no length up front, so no report may claim a total or a fraction.
    chunked.chunked = true;
    const Outcome without = runJob(serve(chunked), path());
    ASSERT_TRUE(without.result.ok);
    for (const EpgJobProgress& p : without.progress) {
        EXPECT_FALSE(p.fraction.has_value());
        EXPECT_EQ(p.total, -1);
    }
}

TEST_F(EpgRefreshJobTest, StallTimesOut)
{
    FixtureResponse stall = FixtureResponse::text(kDoc);
    // The body stops after 20 bytes. The read limit of 300 ms has to end the run, both here and
    // below, where no answer comes at all.
    stall.stallAfterBytes = 20;
    EpgJobTimeouts t;
    t.readMs = 300;
    EXPECT_EQ(runJob(serve(stall), path(), t).result.reason, QStringLiteral("timeout"));
    FixtureResponse silent = FixtureResponse::text(kDoc);
    silent.neverAnswer = true;
    EXPECT_EQ(runJob(serve(silent), path(), t).result.reason, QStringLiteral("timeout"));
    // A local file is not a source for a job, even though the path may exist.
    EXPECT_EQ(runJob(QStringLiteral("file:///etc/hostname"), path()).result.reason, QStringLiteral("io"));
}

TEST_F(EpgRefreshJobTest, CancelBeforeRunSpawnsNothing)
{
    const QString url = serve(FixtureResponse::text(kDoc));
    EpgRefreshJob job(url, path(), filter(), kNowMs, QStringLiteral("key1"));
    // Cancelling counts even before run(): the job then ends at once, and the server sees no
    // request.
    job.cancel();
    EXPECT_EQ(olvotest::run(job.run()).reason, QStringLiteral("cancelled"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/g")), 0);
}

TEST_F(EpgRefreshJobTest, CancelMidDownloadLeavesNoFile)
{
    // The padding of 200,000 bytes at 20,000 per second takes about ten seconds, so the cancel
    // surely falls into the download. Spaces after the closing tag keep the document well formed.
    FixtureResponse slow = FixtureResponse::text(kDoc + QByteArray(200'000, ' '));
    slow.bytesPerSecond = 20'000;
    const Outcome o = runJob(serve(slow), path(), {}, [](EpgRefreshJob& job) {
        if (job.progress().stage == EpgStage::downloading)
            job.cancel();
    });
    EXPECT_EQ(o.result.reason, QStringLiteral("cancelled"));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".tmp")));
}

TEST_F(EpgRefreshJobTest, AWorkerThatDoesNotReactIsLeftAtTheKillBound)
{
    // The worker reports through entered that it has started and then blocks on release, so it
    // cannot react to the cancel.
    QSemaphore entered, release;
    EpgRefreshJob::setWorkerStartHook([&] {
        entered.release();
        release.acquire();
    });
    EpgJobTimeouts t;
    // After 200 ms the job stops waiting and gives its result while the worker is still blocked.
    t.killMs = 200;
    EpgRefreshJob job(serve(FixtureResponse::text(kDoc)), path(), filter(), kNowMs, QStringLiteral("key1"), t);
    auto task = job.run();
    // Waits until the worker is in the hook; an earlier cancel could end the job without a blocked
    // worker.
    ASSERT_TRUE(olvotest::waitUntil([&] { return entered.available() > 0; }));
    job.cancel();
    EXPECT_EQ(olvotest::run(std::move(task)).reason, QStringLiteral("cancelled"));
    // Cleared before the next job, whose worker would otherwise block in the hook too.
    EpgRefreshJob::setWorkerStartHook({});
    // Lets the old worker go on. It uses semaphores on this stack frame, so it must be done with
    // them before the test returns; the run below waits for that.
    release.release();
    // The next job waits for that worker to end, then runs normally.
    EXPECT_TRUE(runJob(serve(FixtureResponse::text(kDoc)), path()).result.ok);
}

TEST_F(EpgRefreshJobTest, AFinishedWorkerWinsOverALateCancel)
{
    EpgRefreshJob job(serve(FixtureResponse::text(kDoc)), path(), filter(), kNowMs, QStringLiteral("key1"));
    auto task = job.run();
    // Without turning the event loop, wait for the worker to have queued its
    // outcome; the cancel then comes after it.
    QDeadlineTimer bound(60000);
    // The bound of 60 seconds turns a worker that does not finish into a failed check instead of a
    // hang.
    while (!job.outcomeQueued() && !bound.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(job.outcomeQueued());
    job.cancel();
    // The outcome was already queued when cancel() came, so the finished download counts and the
    // result is ok.
    EXPECT_TRUE(olvotest::run(std::move(task)).ok);
}

TEST_F(EpgRefreshJobTest, ExternalEntitiesAreNeverFetched)
{
    // Declares an entity whose content would have to be loaded from the test server, where a
    // request would be counted.
    const QByteArray doc = "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY x SYSTEM \"" + server.url(QStringLiteral("/entity")).toEncoded()
        + "\">]><tv><programme start=\"20240615110000\" stop=\"20240615130000\" channel=\"one.uk\"><title>&x;</title>"
          "</programme></tv>";
    const Outcome o = runJob(serve(FixtureResponse::text(doc)), path());
    ASSERT_TRUE(o.result.ok);
    // The reference stays in the title as plain text; it is neither resolved nor a reason to
    // reject the guide.
    EXPECT_EQ(o.result.store.scheduleOf(0).value(0).title, QStringLiteral("&x;"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/entity")), 0);
}
