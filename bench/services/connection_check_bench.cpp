// The whole connection check through the real ports on loopback: every
// target up (the 204 endpoint and the backend over TLS with a certificate
// for "localhost" from a test authority the ports trust, made by openssl as
// the benchmark starts), and once every target silent (servers that accept
// and never answer), which the 30 s budget and the guards bound.
#include "fixture/fixture_server.h"
#include "fixture/test_certificates.h"
#include "services/connection_check.h"
#include "support/bench_support.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Runs one check to its end on this thread's event loop. The shared pointer held here keeps the
// check alive until run() returns, and the two sinks swallow the log lines and the bad-run count
// so that neither leaves the benchmark.
ConnectionReport runOnce(const ConnectionTargets& t, std::shared_ptr<ConnectionPorts> ports = {})
{
    auto check = std::make_shared<ConnectionCheck>(t, std::move(ports));
    check->setLogSink([](const QString&) {});
    check->setBadRunSink([](int) {});
    return olvobench::run(check->run());
}

void BM_CheckEveryTargetUp(benchmark::State& state)
{
    QTemporaryDir dir;
    QString why;
    const std::optional<TestCertificates> certs = TestCertificates::make(dir.path(), &why);
    if (!certs) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    FixtureServer server;
    // TLS is set up before the server starts, so the first connection already gets the
    // certificate.
    server.useTls(certs->localhost.chain, certs->localhost.key);
    server.route(QStringLiteral("/generate_204"), [](const FixtureRequest&) {
        // The C locale keeps day and month names in English, as an HTTP date needs, whatever the
        // machine's language. The header is made for each request, so it carries the current time.
        return FixtureResponse::code(204).withHeader(
            "Date", QLocale::c()
                        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                        .toLatin1());
    });
    // The backend base answers 404 with a JSON body. The loop still demands allOk, so this reply
    // has to count as the backend being up.
    server.route(QStringLiteral("/functions/v1"), [](const FixtureRequest&) { return FixtureResponse::json("{}", 404); });
    if (!server.startInThread()) {
        state.SkipWithError("no loopback server");
        return;
    }
    ConnectionTargets t;
    // Both URLs use the name "localhost" because the certificate is issued for it and the host
    // name is verified against the certificate.
    t.connectivity = QUrl(server.baseUrlAs(QStringLiteral("localhost")) + QStringLiteral("/generate_204"));
    t.functionsBase = QUrl(server.baseUrlAs(QStringLiteral("localhost")) + QStringLiteral("/functions/v1"));
    t.appKey = QStringLiteral("k");
    t.publicIpv4 = QStringLiteral("127.0.0.1");
    t.publicPort = server.port();
    int verdict = -1;
    double worst = 0, sum = 0;
    int runs = 0;
    QString code;
    for (auto _ : state) {
        // New ports for each run. The test authority is added before the check starts, since
        // without it the server's certificate would have no trusted issuer.
        auto ports = std::make_shared<SystemConnectionPorts>();
        ports->addCaCertificates({certs->ca});
        QElapsedTimer e;
        e.start();
        const ConnectionReport report = runOnce(t, ports);
        const double ms = e.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        sum += ms;
        ++runs;
        verdict = int(report.verdict);
        code = report.code;
        // The TLS step is tested apart from the verdict, so an overall pass without a passed
        // handshake counts as an error too.
        if (report.verdict != ConnectionVerdict::allOk || report.results.value(CheckStep::tls).state != CheckState::pass)
            state.SkipWithError(("the check did not pass: " + code).toStdString().c_str());
    }
    state.counters["verdict"] = verdict;
    state.counters["worst_ms"] = worst;
    // The lower bound of 1 avoids dividing by zero when no run was made.
    state.counters["mean_ms"] = sum / std::max(1, runs);
    state.SetLabel(code.toStdString());
}
// A fixed count, so the worst and the mean describe ten runs on each machine.
BENCHMARK(BM_CheckEveryTargetUp)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CheckEveryTargetSilent(benchmark::State& state)
{
    FixtureServer server;
    // The prefix "/" matches all paths. With neverAnswer set the request is accepted and left
    // hanging, so the 200 is not sent.
    server.routePrefix(QStringLiteral("/"), [](const FixtureRequest&) {
        FixtureResponse r = FixtureResponse::code(200);
        r.neverAnswer = true;
        return r;
    });
    server.startInThread();
    ConnectionTargets t;
    t.connectivity = server.url(QStringLiteral("/generate_204"));
    t.functionsBase = server.url(QStringLiteral("/functions/v1"));
    t.appKey = QStringLiteral("k");
    t.publicIpv4 = QStringLiteral("127.0.0.1");
    t.publicPort = server.port();
    QString code;
    double ms = 0;
    for (auto _ : state) {
        QElapsedTimer e;
        e.start();
        code = runOnce(t).code;
        ms = e.nsecsElapsed() / 1e6;
    }
    state.counters["run_ms"] = ms;
    state.SetLabel(code.toStdString());
}
// One run only, as it lasts until the check's own time limits end it.
BENCHMARK(BM_CheckEveryTargetSilent)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
