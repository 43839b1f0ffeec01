// Start-up of Vantu_Player itself against the sample provider with a
// 100,000-channel playlist, under xvfb-run through the end-to-end driver:
// after one first start has stored the catalogue, each warm start's time from
// launch to the home screen's first frame and to the first home frame that
// shows the live channels.
#include "support/bench_support.h"
#include "support/sample_provider_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr const char* kChannels = "100000";

// One start of the player; the driver's report (empty on failure).
QJsonObject startPlayer(const QProcessEnvironment& env)
{
    const QStringList args = {QStringLiteral("--idle-ms"), QStringLiteral("0"), QStringLiteral("--timeout-ms"),
                              QStringLiteral("60000"), QStringLiteral("--wait-line"),
                              QStringLiteral("[Startup] home shows the catalogue")};
    const olvotest::DriverRun run = olvotest::runPlayerDriver(env, args, 180000);
    if (!run.finished || run.err.contains("Xvfb failed to start"))
        return {};
    const QJsonObject report = run.report();
    if (run.exitCode != 0 || report.contains(QStringLiteral("failure")))
        return {};
    return report;
}

void BM_PlayerWarmStart(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        state.SkipWithError("xvfb-run is missing");
        return;
    }
    const olvotest::SampleProviderProcess provider(QStringLiteral("k"),
                                                   {QStringLiteral("--live"), QString::fromLatin1(kChannels)});
    if (provider.base.isEmpty()) {
        state.SkipWithError("the sample provider did not start");
        return;
    }
    QTemporaryDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, QStringLiteral("k"));

    // The first start downloads and stores the catalogue.
    const QJsonObject first = startPlayer(env);
    if (first.isEmpty()) {
        state.SkipWithError("first start failed");
        return;
    }
    double homeMs = 0, liveMs = 0;
    for (auto _ : state) {
        const QJsonObject r = startPlayer(env);
        if (r.isEmpty()) {
            state.SkipWithError("warm start failed");
            return;
        }
        homeMs += r.value(QStringLiteral("home_ms")).toDouble();
        const double live = r.value(QStringLiteral("wait_line_ms")).toDouble();
        liveMs += live;
        state.SetIterationTime(live / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["first_start_live_on_home_ms"] = first.value(QStringLiteral("wait_line_ms")).toDouble();
    state.counters["home_ms"] = homeMs / n;
    state.counters["live_on_home_ms"] = liveMs / n;
}
BENCHMARK(BM_PlayerWarmStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
