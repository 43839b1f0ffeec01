// The whole connection check through the real ports on loopback: every
// target up (a 204 endpoint, the backend answering), and once every target
// silent (servers that accept and never answer), which the 30 s budget and
// the guards bound.
#include "fixture/fixture_server.h"
#include "services/connection_check.h"
#include "support/bench_support.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <benchmark/benchmark.h>

namespace {

ConnectionReport runOnce(const ConnectionTargets& t)
{
    auto check = std::make_shared<ConnectionCheck>(t);
    check->setLogSink([](const QString&) {});
    check->setBadRunSink([](int) {});
    return olvobench::run(check->run());
}

void BM_CheckEveryTargetUp(benchmark::State& state)
{
    FixtureServer server;
    server.route(QStringLiteral("/generate_204"), [](const FixtureRequest&) { return FixtureResponse::code(204); });
    server.route(QStringLiteral("/functions/v1"), [](const FixtureRequest&) { return FixtureResponse::json("{}", 404); });
    server.startInThread();
    ConnectionTargets t;
    t.connectivity = server.url(QStringLiteral("/generate_204"));
    t.functionsBase = server.url(QStringLiteral("/functions/v1"));
    t.appKey = QStringLiteral("k");
    t.publicIpv4 = QStringLiteral("127.0.0.1");
    t.publicPort = server.port();
    int verdict = -1;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer e;
        e.start();
        verdict = int(runOnce(t).verdict);
        worst = std::max(worst, e.nsecsElapsed() / 1e6);
    }
    state.counters["verdict"] = verdict;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CheckEveryTargetUp)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CheckEveryTargetSilent(benchmark::State& state)
{
    FixtureServer server;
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
BENCHMARK(BM_CheckEveryTargetSilent)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
