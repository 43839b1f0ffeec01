/*
 * Drives HttpClient over loopback sockets against peers that answer, stall, redirect or stay
 * silent, and checks the response together with what the peer or the disk saw. Most tests wait for
 * one request through run and use real time. The send-bound tests instead keep the upload
 * coroutine in a task list, record its progress in a shared Upload and move a virtual clock, so
 * the exact moment a request ends shows which bound ended it.
 */
#include "fixture/fixture_server.h"
#include "services/http_client.h"
#include "support/silent_peer.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>

#include <gtest/gtest.h>

using olvotest::run;

// Each test gets its own server and client. The client is declared last and so destroyed first,
// while the server still exists.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    FixtureServer server;
    HttpClient http;
};

TEST_F(HttpClientTest, GetPostAndGzip)
{
    server.route("GET", "/hello", [](const FixtureRequest&) { return FixtureResponse::text("hi"); });
    server.route("POST", "/echo", [](const FixtureRequest& r) { return FixtureResponse::json(r.body); });
    // The comparison below is with the 10000 plain bytes, so it holds only if the client unpacks
    // the compressed body before handing it over.
    server.route("GET", "/gz", [](const FixtureRequest&) {
        auto r = FixtureResponse::text(QByteArray(10000, 'a'));
        r.gzip = true;
        return r;
    });
    HttpResponse a = run(http.get(server.url("/hello")));
    EXPECT_TRUE(a.ok());
    EXPECT_EQ(a.body, "hi");
    HttpResponse b = run(http.post(server.url("/echo"), "{\"x\":1}", "application/json"));
    EXPECT_EQ(b.body, "{\"x\":1}");
    HttpResponse c = run(http.get(server.url("/gz")));
    EXPECT_EQ(c.body, QByteArray(10000, 'a'));
    // No route exists for this path. A complete answer with an error status must still make ok()
    // false.
    HttpResponse d = run(http.get(server.url("/missing")));
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.status, 404);
}

TEST_F(HttpClientTest, TimeoutsBoundTheRequest)
{
    server.route("/never", [](const FixtureRequest&) {
        FixtureResponse r;
        r.neverAnswer = true;
        return r;
    });
    // Here the answer begins and then stops after 1000 of 100000 bytes, so the receive bound has
    // to cover a body that dries up, not just the wait for the first byte.
    server.route("/stall", [](const FixtureRequest&) {
        auto r = FixtureResponse::text(QByteArray(100000, 'x'));
        r.stallAfterBytes = 1000;
        return r;
    });
    HttpOptions o;
    // These bounds run in real time, so they are kept short; each of the two requests has to wait
    // one out.
    o.connectTimeoutMs = 200;
    o.receiveTimeoutMs = 200;
    HttpResponse a = run(http.get(server.url("/never"), o));
    EXPECT_TRUE(a.timedOut);
    EXPECT_FALSE(a.ok());
    HttpResponse b = run(http.get(server.url("/stall"), o));
    EXPECT_TRUE(b.timedOut);
}

TEST_F(HttpClientTest, RedirectToAnotherHostDropsSecretHeaders)
{
    FixtureServer other;
    ASSERT_TRUE(other.listen());
    other.route("/target", [](const FixtureRequest&) { return FixtureResponse::text("there"); });
    // "localhost" and "127.0.0.1" are different hosts for the origin rule.
    const QByteArray target = QStringLiteral("http://localhost:%1/target").arg(other.port()).toUtf8();
    server.route("/jump", [target](const FixtureRequest&) {
        return FixtureResponse::code(302).withHeader("Location", target);
    });
    HttpOptions o;
    o.headers = {{"apikey", "secret"}, {"Authorization", "Bearer secret"}, {"X-Other", "kept"}};
    HttpResponse r = run(http.get(server.url("/jump"), o));
    EXPECT_EQ(r.body, "there");
    // Fatal on purpose: first() below needs a non-empty list.
    ASSERT_EQ(other.requests().size(), 1);
    const FixtureRequest seen = other.requests().first();
    EXPECT_TRUE(seen.header("apikey").isEmpty());
    EXPECT_TRUE(seen.header("authorization").isEmpty());
    EXPECT_EQ(seen.header("x-other"), "kept");
    // Shows that the secret was really sent to the first host, so its absence at the second is due
    // to the redirect and not to a header that was never set.
    EXPECT_EQ(server.requests().first().header("apikey"), "secret");
}

TEST_F(HttpClientTest, DownloadToFileRenamesOnlyOnSuccess)
{
    olvotest::TempDir dir;
    server.route("/file", [](const FixtureRequest&) { return FixtureResponse::text(QByteArray(200000, 'z')); });
    qint64 lastSeen = 0;
    // The callback writes to a local by reference, which works because run returns only once the
    // download has ended. The last report must equal the full size.
    HttpResponse ok = run(http.downloadToFile(server.url("/file"), dir.file("out.bin"), [&](qint64 got, qint64) { lastSeen = got; }));
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(QFile(dir.file("out.bin")).size(), 200000);
    EXPECT_EQ(lastSeen, 200000);
    HttpResponse bad = run(http.downloadToFile(server.url("/nope"), dir.file("none.bin")));
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(QFile::exists(dir.file("none.bin")));
    // A 404 must leave neither the target nor the temporary file behind.
    EXPECT_FALSE(QFile::exists(dir.file("none.bin.part")));
}

// A download that the disk cannot take fails as such, whether the disk
// refuses a large chunk at once or a small body only when it is flushed
// ("<file>.part" leads to /dev/full, which is full for root too).
TEST_F(HttpClientTest, ADownloadTheDiskCannotTakeFailsAsAWriteFailure)
{
    olvotest::TempDir dir;
    // The two sizes reach the two failure points: 1000 bytes can sit in a buffer until the flush,
    // while 200000 are refused during writing.
    for (const int size : {1000, 200000}) {
        SCOPED_TRACE(size);
        server.route("/file", [size](const FixtureRequest&) { return FixtureResponse::text(QByteArray(size, 'z')); });
        const QString target = dir.file(QStringLiteral("full%1.bin").arg(size));
        // The link must exist before the download starts, because it takes the temporary name the
        // client will open; everything written there then fails with a full disk.
        ASSERT_TRUE(QFile::link("/dev/full", target + ".part"));
        HttpResponse r = run(http.downloadToFile(server.url("/file"), target));
        // The server's answer itself is a success, so ok() may be true here as long as error is
        // set; only a result that is clean in both respects fails the test.
        EXPECT_FALSE(r.ok() && r.error == QNetworkReply::NoError);
        EXPECT_EQ(r.errorText, QStringLiteral("could not write the download"));
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(HttpClientTest, ServerInItsOwnThreadAndRangeRequests)
{
    FixtureServer threaded;
    ASSERT_TRUE(threaded.startInThread());
    threaded.route("/r", [](const FixtureRequest&) { return FixtureResponse::text("0123456789"); });
    HttpOptions o;
    // Range ends are inclusive, so 2-5 asks for four bytes, 2345, out of the ten the handler
    // returns.
    o.headers = {{"Range", "bytes=2-5"}};
    HttpResponse r = run(http.get(threaded.url("/r"), o));
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body, "2345");
}

TEST(HttpClientRedirects, NeverFromHttpsDownToHttp)
{
    struct Case {
        const char* from;
        const char* to;
        bool follow;
    };
    const Case cases[] = {
        {"https://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "HTTP://b.example/y", false},
        {"https://a.example/x", "https://b.example/y", true},
        {"http://a.example/x", "https://a.example/y", true},
        {"http://a.example/x", "http://b.example/y", true},
        {"http://a.example/x", "file:///etc/passwd", false},
        {"http://a.example/x", "ftp://a.example/y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::mayFollowRedirect(QUrl(c.from), QUrl(c.to)), c.follow) << c.from << " -> " << c.to;
}

TEST_F(HttpClientTest, ARedirectToAnotherSchemeIsNotFollowed)
{
    server.route("/jump", [](const FixtureRequest&) { return FixtureResponse::code(302).withHeader("Location", "file:///etc/passwd"); });
    const HttpResponse r = run(http.get(server.url("/jump")));
    EXPECT_FALSE(r.ok());
    // A refused redirect is reported as an error of its own, so a caller can tell it from an
    // ordinary failed status.
    EXPECT_EQ(r.error, QNetworkReply::InsecureRedirectError);
    EXPECT_TRUE(r.body.isEmpty());
}

// A real TLS server (a self-signed certificate the test trusts) redirects to
// plain HTTP: the client stops there and the plain server is never asked.
TEST_F(HttpClientTest, AnHttpsAnswerNeverLeadsToAPlainRequest)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty() || !QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS here";
    olvotest::TempDir dir;
    QProcess make;
    // The client connects to an IP address, so the certificate has to carry that address as a
    // subjectAltName to pass the host check. -nodes leaves the key unencrypted, so it can be
    // loaded below without a passphrase.
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.file("key.pem"), "-out",
                         dir.file("cert.pem")});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    QFile certFile(dir.file("cert.pem")), keyFile(dir.file("key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    ASSERT_FALSE(cert.isNull());

    server.route("/target", [](const FixtureRequest&) { return FixtureResponse::text("in the clear"); });
    const QByteArray answer = "HTTP/1.1 302 Found\r\nLocation: " + server.url("/target").toString().toUtf8()
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    QSslServer tls;
    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setLocalCertificate(cert);
    serverConfig.setPrivateKey(key);
    tls.setSslConfiguration(serverConfig);
    // QSslServer queues a connection after its handshake, so the sockets taken here are already
    // encrypted. The loop empties the queue, as one signal may stand for several connections. The
    // reply goes out on the first bytes received, without parsing the request.
    QObject::connect(&tls, &QTcpServer::pendingConnectionAvailable, &tls, [&tls, answer]() {
        while (QTcpSocket* s = tls.nextPendingConnection())
            QObject::connect(s, &QIODevice::readyRead, s, [s, answer]() {
                if (s->readAll().isEmpty())
                    return;
                s->write(answer);
                s->disconnectFromHost();
            });
    });
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));

    // The default TLS configuration is shared by the whole process. It is put back right after the
    // request and before the checks, so the added certificate does not leak into other tests.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const HttpResponse r = run(http.get(QUrl(QStringLiteral("https://127.0.0.1:%1/start").arg(tls.serverPort()))));
    QSslConfiguration::setDefaultConfiguration(before);

    // A status of 302 proves that the handshake worked and the redirect arrived. Without this
    // check, a failed TLS connection would also leave the plain server unasked.
    EXPECT_EQ(r.status, 302) << r.errorText.toStdString();
    EXPECT_EQ(r.error, QNetworkReply::InsecureRedirectError);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(server.requestCount("/target"), 0);
}

// ---- the send bound, on virtual time: every bound of these requests runs
// on the test's clock, so time passes only when the test lets it.

namespace {

// Held by shared_ptr because the test, the coroutine and the progress callback all use it, and
// none of them is sure to be the last. An empty response means the request has not ended.
struct Upload {
    std::optional<HttpResponse> response;
    qint64 sent = 0;     // the furthest the body got
    qint64 movedAt = -1; // the time of that progress
    qint64 outAt = -1;   // the time the whole body was out
};

// QCoro tasks start at once, so the post is under way when this returns. The URL, body and options
// are taken by value so that they live in the coroutine frame across the wait. The client is a
// reference, used only to start the post, which lets a test destroy the client in the meantime.
QCoro::Task<void> upload(HttpClient& http, QUrl url, QByteArray body, HttpOptions options, std::shared_ptr<Upload> into)
{
    HttpResponse r = co_await http.post(url, body, "application/octet-stream", options);
    into->response = r;
}

} // namespace

class HttpSendBoundTest : public ::testing::Test {
protected:
    // Far more than the socket buffers between the client and a peer that
    // reads nothing.
    static constexpr qint64 kLarge = 24 * 1024 * 1024;

    // The three bounds differ (15, 10 and 20 s), so the virtual time at which a request ends tells
    // which of them fired.
    std::shared_ptr<Upload> post(const olvotest::SilentPeer& peer, qint64 size)
    {
        auto u = std::make_shared<Upload>();
        HttpOptions o;
        o.connectTimeoutMs = 15000;
        o.sendTimeoutMs = 10000;
        o.receiveTimeoutMs = 20000;
        o.uploadProgress = [this, u, size](qint64 sent, qint64) {
            // Only a new maximum counts as progress. A repeated report of the same amount must not
            // shift movedAt, from which the expected end is computed.
            if (sent > u->sent) {
                u->sent = sent;
                u->movedAt = time.now();
            }
            // Set once, so later reports cannot move the start of the expected receive bound.
            if (sent >= size && u->outAt < 0)
                u->outAt = time.now();
        };
        tasks.push_back(upload(http, peer.url("/up"), QByteArray(size, 'b'), o, u));
        return u;
    }
    // Lets time run, one due bound after another, until the request ends.
    bool finish(const std::shared_ptr<Upload>& u)
    {
        auto ended = [u] { return u->response.has_value(); };
        return olvotest::waitUntil([&] { return time.runUntil(ended); });
    }

    // Declared before the client, which keeps a pointer to it, so that it is destroyed after the
    // client; the tasks come last and go first.
    olvotest::VirtualTime time;
    HttpClient http{nullptr, &time};
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(HttpSendBoundTest, AStalledUploadEndsTheSendBoundAfterItsLastProgress)
{
    olvotest::SilentPeer peer;
    ASSERT_TRUE(peer.listenLoopback());
    const auto u = post(peer, kLarge);
    ASSERT_TRUE(olvotest::waitUntil([&] { return u->sent > 0; }));

    // 9 s without progress: still within the bound.
    time.advance(9000);
    EXPECT_FALSE(u->response);

    // The peer takes a megabyte: the upload moves on and the bound starts
    // again from there, so the first progress's 10 s pass without an end.
    const qint64 before = u->sent;
    peer.drain(1024 * 1024);
    // The clock stands still during this wait, so the new progress is stamped with the time
    // reached by the advance above.
    ASSERT_TRUE(olvotest::waitUntil([&] { return u->sent > before; }));
    ASSERT_TRUE(finish(u));
    EXPECT_TRUE(u->response->timedOut);
    EXPECT_EQ(u->response->error, QNetworkReply::TimeoutError);
    EXPECT_FALSE(u->response->ok());
    EXPECT_EQ(time.now(), u->movedAt + 10000);
    // 9000 ms had passed before the second progress, and 10000 more follow it. A bound still
    // counted from the first progress would have ended the request before that.
    EXPECT_GE(time.now(), 19000);
    EXPECT_LT(u->sent, kLarge); // it really stalled short of its end
    // The timed-out upload must not be retried on a new connection.
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(HttpSendBoundTest, OnceTheBodyIsOutTheReceiveBoundWaitsForTheAnswer)
{
    olvotest::SilentPeer peer(true);
    ASSERT_TRUE(peer.listenLoopback());
    const qint64 size = 2 * 1024 * 1024;
    const auto u = post(peer, size);
    // Progress alone shows what the client has handed over, so the peer's own count is checked
    // too. It can exceed the body size because the request head is counted as well.
    ASSERT_TRUE(olvotest::waitUntil([&] { return u->outAt >= 0 && peer.received() > size; }));
    ASSERT_TRUE(finish(u));
    EXPECT_TRUE(u->response->timedOut);
    // Neither the send bound (10 s) nor the connect bound (15 s) ended it.
    EXPECT_EQ(time.now(), u->outAt + 20000);
}

// A client that goes while a request waits on its peer takes the request
// with it: when that request's time bound comes due afterwards, nothing is
// touched that went with the client.
TEST(HttpClientGone, ARequestsBoundAfterItsClientWentTouchesNothing)
{
    olvotest::VirtualTime time;
    olvotest::SilentPeer peer(true);
    ASSERT_TRUE(peer.listenLoopback());
    // Held by pointer so that it can be destroyed in the middle of the request. The clock and peer
    // are declared earlier and outlive it.
    auto http = std::make_unique<HttpClient>(nullptr, &time);
    auto u = std::make_shared<Upload>();
    HttpOptions o;
    o.connectTimeoutMs = 5000;
    o.receiveTimeoutMs = 5000;
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(upload(*http, peer.url("/slow"), QByteArray("x"), o, u));
    // Bytes at the peer prove that the request is in flight; destroying the client earlier would
    // test a request that had not yet gone out.
    ASSERT_TRUE(olvotest::waitUntil([&] { return peer.received() > 0; }));
    http.reset();
    // 6000 ms passes both 5000 ms bounds, so a timer left behind by the request would fire now,
    // after its client has gone.
    time.advance(6000);
    QCoreApplication::processEvents();
    // Either no response or a failed one is accepted; only a success would be wrong, as the peer
    // never answered.
    EXPECT_FALSE(u->response.has_value() && u->response->ok());
}
