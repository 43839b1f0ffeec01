// Poster downloads: the shared queue, the fallback to the catalogue URL with
// the rewrite guard, the size cap, the time limits and the validity of
// answers, against the fixture server's pictures.
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "services/http_client.h"
#include "services/image_caches.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "core/shared_flight.h"

#include <gtest/gtest.h>

#include <QCoroSignal>

#include <variant>

namespace {

// In milliseconds. The LL suffix makes the arithmetic 64-bit: 30 * kDay is 2,592,000,000, which
// would not fit a 32-bit int.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// A job that ends when the test says so.
struct HeldJob {
    // A signal is not remembered, so it must be emitted after the job has begun to wait on it; an
    // earlier emission would be lost.
    FlightSignal release;
    bool started = false;
};

// The job is taken by value so that the suspended coroutine owns a share of it and the signal it
// waits on stays alive.
QCoro::Task<FileServiceResponse> holdUntilReleased(std::shared_ptr<HeldJob> job)
{
    // Set before the first suspension, so the test can tell whether the gate ever called this job.
    job->started = true;
    co_await qCoro(&job->release, &FlightSignal::done);
    FileServiceResponse r;
    r.status = 200;
    co_return r;
}

} // namespace

TEST(PosterFetchGate, RunsTheNewestFirstAndDropsTheOldestOverflow)
{
    PosterFetchGate gate(10, 150);
    std::vector<std::shared_ptr<HeldJob>> jobs;
    // Sized up front for 10 running, 150 waiting and one too many. The coroutines keep pointers to
    // these elements, so the vector must not grow later.
    std::vector<QString> outcomes(161);
    for (int i = 0; i < 161; ++i) {
        auto job = std::make_shared<HeldJob>();
        jobs.push_back(job);
        // The lambda captures nothing and gets everything as parameters: those are copied into the
        // coroutine frame, while captures would die with the temporary closure at the end of this
        // statement.
        QCoro::connect(
            [](PosterFetchGate* g, std::shared_ptr<HeldJob> j, QString* out) -> QCoro::Task<void> {
                try {
                    auto t = g->run([j]() { return holdUntilReleased(j); });
                    co_await t;
                    *out = QStringLiteral("ok");
                } catch (const PosterFetchError& e) {
                    *out = QString::fromUtf8(e.what());
                }
            }(&gate, job, &outcomes[size_t(i)]),
            QCoreApplication::instance(), [] {});
    }
    // The first 10 run; 151 wait, so the first waiting one (job 10) is dropped.
    EXPECT_EQ(gate.running(), 10);
    EXPECT_EQ(gate.waiting(), 150);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(jobs[size_t(i)]->started);
    // Waits for any text, not the expected one, so that a wrong message shows up in the comparison
    // below.
    olvotest::waitUntil([&] { return !outcomes[10].isEmpty(); }, 30000);
    EXPECT_EQ(outcomes[10], QStringLiteral("poster fetch dropped: request queue overflow"));
    EXPECT_FALSE(jobs[10]->started);

    // A running job ends: the newest waiting one starts next.
    emit jobs[3]->release.done();
    ASSERT_TRUE(olvotest::waitUntil([&] { return outcomes[3] == QLatin1String("ok"); }));
    // One free slot starts one job: 160, added last, goes ahead of 159, which keeps waiting.
    EXPECT_TRUE(jobs[160]->started);
    EXPECT_FALSE(jobs[159]->started);
    EXPECT_EQ(gate.running(), 10);
    EXPECT_EQ(gate.peakRunning(), 10);
    // Each round releases whatever has started, and the freed slots start further jobs for the
    // next round. The gate must be empty before the test returns, because the coroutines point to
    // its local variables.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        for (auto& j : jobs)
            if (j->started)
                emit j->release.done();
        return gate.running() == 0 && gate.waiting() == 0;
    }));
}

namespace {

// Each test gets its own server, clock, gate and service, but the rewrite guard and the list of
// capped addresses are static and have to be reset by hand.
class PosterFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        PosterRewriteGuard::reset();
        ThrottledPosterFileService::resetCapped();
        PictureRouteOptions options;
        options.forbiddenSizes = {QStringLiteral("w185")};
        // The routes are in place before the server's thread starts to answer.
        installPictureRoutes(server, options);
        ASSERT_TRUE(server.startInThread());
    }
    void TearDown() override
    {
        PosterRewriteGuard::reset();
        // The installed clock is a member of this fixture, so it is taken out before the member is
        // destroyed.
        Clock::install(nullptr);
    }

    QString url(const QString& path) const { return server.baseUrl() + path; }
    // The answer, or the error text.
    std::variant<FileServiceResponse, QString> get(const QString& u, const QString& catalogue = {})
    {
        QVariantMap headers;
        // The header is left out when there is no catalogue URL, which is how a test asks for a
        // plain download without fallback.
        if (!catalogue.isEmpty())
            headers.insert(QString::fromLatin1(kPosterOriginalHeader), catalogue);
        try {
            return olvotest::run(service.get(u, headers));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    static int statusOf(const std::variant<FileServiceResponse, QString>& r)
    {
        // An error text gives -1, which equals no HTTP status, so a comparison fails cleanly where
        // std::get would throw.
        return std::holds_alternative<FileServiceResponse>(r) ? std::get<FileServiceResponse>(r).status : -1;
    }

    ManualClock clock;
    FixtureServer server;
    HttpClient http;
    PosterFetchGate gate{10, 150};
    PosterFetchLimits limits;
    // Declared last because it points to the client and the gate: members are destroyed in reverse
    // order, so the service goes first.
    ThrottledPosterFileService service{&http, &gate, limits};
};

} // namespace

TEST_F(PosterFetch, FallsBackToTheCatalogueAndStopsRewritingAfterThreeStrikes)
{
    for (int i = 0; i < 3; ++i) {
        const auto r = get(url(QStringLiteral("/t/p/w185/p%1.jpg").arg(i)), url(QStringLiteral("/t/p/original/p%1.jpg").arg(i)));
        ASSERT_EQ(statusOf(r), 200) << i;
        EXPECT_FALSE(std::get<FileServiceResponse>(r).body.isEmpty());
        EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/w185/p%1.jpg").arg(i)), 1);
        // The strikes fall at minutes 0, 29 and 58, and the clock then stands at 87, so the next
        // request comes 29 minutes after the last strike.
        clock.advance(29 * 60 * 1000);
    }
    // Blocked: the catalogue URL is asked directly.
    EXPECT_EQ(statusOf(get(url(QStringLiteral("/t/p/w185/p9.jpg")), url(QStringLiteral("/t/p/original/p9.jpg")))), 200);
    EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/w185/p9.jpg")), 0);
    EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/original/p9.jpg")), 1);
    // Free again 30 minutes after the last strike.
    clock.advance(60 * 1000 + 30 * 60 * 1000 + 1);
    get(url(QStringLiteral("/t/p/w185/p8.jpg")), url(QStringLiteral("/t/p/original/p8.jpg")));
    EXPECT_EQ(server.requestCount(QStringLiteral("/t/p/w185/p8.jpg")), 1);
    // Another size of the same host has its own pattern.
    EXPECT_FALSE(PosterRewriteGuard::blocked(url(QStringLiteral("/t/p/w342/p1.jpg"))));

    // The header is an instruction to the service alone and must not reach a server, whichever of
    // the two URLs was asked.
    for (const FixtureRequest& r : server.requests())
        EXPECT_TRUE(r.header("x-olvo-poster-original").isEmpty()) << r.path.toStdString();
}

TEST_F(PosterFetch, RefusalsThatAreNotRewriteProblemsComeBackAsTheyAre)
{
    // 404 of the rewritten URL: no fallback.
    EXPECT_EQ(statusOf(get(url(QStringLiteral("/img/404.jpg")), url(QStringLiteral("/posters/1.jpg")))), 404);
    EXPECT_EQ(server.requestCount(QStringLiteral("/posters/1.jpg")), 0);
    // 403 whose catalogue URL fails too: the catalogue's answer, no strike.
    EXPECT_EQ(statusOf(get(url(QStringLiteral("/img/403.jpg")), url(QStringLiteral("/img/404.jpg")))), 404);
    // A strike needs a catalogue URL that works where the rewritten one was refused; when both
    // fail, the rewrite is not to blame.
    EXPECT_EQ(PosterRewriteGuard::patternCount(), 0);
    // A catalogue URL of another scheme is never read.
    EXPECT_EQ(std::get<QString>(get(url(QStringLiteral("/img/403.jpg")), QStringLiteral("file:///etc/hostname"))),
              QStringLiteral("not a network address"));
    // Without a catalogue URL a 403 is the answer.
    const auto plain = get(url(QStringLiteral("/img/403.jpg")));
    EXPECT_EQ(statusOf(plain), 403);
    EXPECT_TRUE(std::get<FileServiceResponse>(plain).body.isEmpty());
}

TEST_F(PosterFetch, CapsBodiesAtEightMebibytes)
{
    const auto exact = get(url(QStringLiteral("/img/exact8m.jpg")));
    ASSERT_EQ(statusOf(exact), 200);
    // 8 * 1024 * 1024 bytes: a body of exactly the cap still passes.
    EXPECT_EQ(std::get<FileServiceResponse>(exact).body.size(), 8388608);

    const QString over = url(QStringLiteral("/img/over8m.jpg"));
    EXPECT_EQ(std::get<QString>(get(over)), QStringLiteral("poster exceeds 8MB cap"));
    EXPECT_TRUE(ThrottledPosterFileService::isCapped(over));
    EXPECT_EQ(std::get<QString>(get(over)), QStringLiteral("poster exceeds 8MB cap"));
    // The second call failed from the remembered address, so the server saw only the first.
    EXPECT_EQ(server.requestCount(QStringLiteral("/img/over8m.jpg")), 1);

    // An announced length over the cap ends the request before any body (the
    // server sends none, so waiting for it would end in a timeout instead).
    const QString announced = url(QStringLiteral("/img/announced.jpg"));
    EXPECT_EQ(std::get<QString>(get(announced)), QStringLiteral("poster exceeds 8MB cap"));
    EXPECT_TRUE(ThrottledPosterFileService::isCapped(announced));
}

TEST_F(PosterFetch, ImagesAreKeptThirtyDaysAndTextKeepsTheServersValidity)
{
    const auto jpeg = get(url(QStringLiteral("/img/day.jpg")));
    ASSERT_EQ(statusOf(jpeg), 200);
    // The manual clock stands still during the download, so the end of validity can be compared
    // exactly.
    EXPECT_EQ(std::get<FileServiceResponse>(jpeg).validTillMs, clock.nowMs() + 30 * kDay);
    const auto html = get(url(QStringLiteral("/img/html.jpg")));
    ASSERT_EQ(statusOf(html), 200);
    EXPECT_EQ(std::get<FileServiceResponse>(html).validTillMs, clock.nowMs() + kDay);
}

TEST_F(PosterFetch, TimeLimitsOnHeadersAndStalls)
{
    PosterFetchLimits tight;
    tight.headerTimeoutMs = 100;
    tight.bodyStallMs = 100;
    // Shares the client and the gate with the fixture's service; only the limits differ.
    ThrottledPosterFileService quick(&http, &gate, tight);
    QString error;
    try {
        olvotest::run(quick.get(url(QStringLiteral("/img/slow.jpg")), {}));
    } catch (const PosterFetchError& e) {
        EXPECT_EQ(e.kind(), PosterFetchError::Kind::timeout);
        error = QString::fromUtf8(e.what());
    }
    // The text stays empty if the download succeeds, so this line also catches a missing timeout.
    EXPECT_EQ(error, QStringLiteral("poster header timeout"));
    try {
        olvotest::run(quick.get(url(QStringLiteral("/img/stall.jpg")), {}));
        ADD_FAILURE() << "a stalled body was accepted";
    } catch (const PosterFetchError& e) {
        EXPECT_EQ(e.kind(), PosterFetchError::Kind::timeout);
    }
}
