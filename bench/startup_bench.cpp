// Start-up of Vantu_Player on a virtual X display, through the e2e driver:
// time from process start to the splash screen's first frame and to the
// home screen's first frame, with the player's start-up spans (host steps,
// each start-up step, the splash's init and minimum, building the home and
// its first frame) printed as a table of medians.
//
// BM_PlayerStartup: a player with nothing stored (no catalogue, no record)
// started again and again in one config folder; resident memory after 1 s
// idle at home.
// BM_PlayerRestart: a restart from disk: one first start against the sample
// provider stores its catalogue, then each run starts the player again and
// waits for the home's frame that shows the stored catalogue.
//
// Medians of OLVO_STARTUP_RUNS (default 5) runs; the machine's 1-minute
// load average at the end is printed beside the figures.
#include "support/bench_support.h"
#include "support/sample_provider_process.h"
#include "support/startup_spans.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

int runs()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("OLVO_STARTUP_RUNS", &ok);
    return ok && n > 0 ? n : 5;
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

using olvobench::StartupSpans;

void BM_PlayerStartup(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        state.SkipWithError("xvfb-run is missing");
        return;
    }
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
    env.insert(QStringLiteral("OLVO_PERF_LOG"), QStringLiteral("1"));
    std::vector<double> splash, home, rssMb;
    StartupSpans spans;
    for (auto _ : state) {
        const olvotest::DriverRun run = olvotest::runPlayerDriver(env, {QStringLiteral("--idle-ms"), QStringLiteral("1000")}, 90000);
        const QJsonObject r = run.report();
        if (!run.finished || run.exitCode != 0 || r.contains(QStringLiteral("failure"))) {
            state.SkipWithError("the player did not start and close cleanly");
            return;
        }
        splash.push_back(r.value(QStringLiteral("splash_ms")).toDouble());
        home.push_back(r.value(QStringLiteral("home_ms")).toDouble());
        rssMb.push_back(r.value(QStringLiteral("idle_rss_kb")).toDouble() / 1024.0);
        spans.add(r);
        state.SetIterationTime(home.back() / 1000.0);
    }
    state.counters["splash_ms"] = StartupSpans::median(splash);
    state.counters["home_ms"] = StartupSpans::median(home);
    state.counters["idle_rss_mb"] = StartupSpans::median(rssMb);
    state.counters["load1"] = loadAverage();
    spans.print("BM_PlayerStartup");
}
BENCHMARK(BM_PlayerStartup)->Iterations(runs())->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayerRestart(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        state.SkipWithError("xvfb-run is missing");
        return;
    }
    const QString key = QStringLiteral("bench-key");
    const olvotest::SampleProviderProcess provider(key);
    if (provider.base.isEmpty()) {
        state.SkipWithError("the sample provider did not start");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    env.insert(QStringLiteral("OLVO_PERF_LOG"), QStringLiteral("1"));
    const QStringList args = {QStringLiteral("--idle-ms"), QStringLiteral("0"), QStringLiteral("--timeout-ms"), QStringLiteral("60000"),
                              QStringLiteral("--wait-line"), QStringLiteral("[Startup] home shows the catalogue")};
    const auto start = [&]() -> QJsonObject {
        const olvotest::DriverRun run = olvotest::runPlayerDriver(env, args, 180000);
        const QJsonObject r = run.report();
        if (!run.finished || run.exitCode != 0 || r.contains(QStringLiteral("failure")))
            return {};
        return r;
    };
    // The first start downloads and stores the catalogue.
    if (start().isEmpty()) {
        state.SkipWithError("first start failed");
        return;
    }
    std::vector<double> splash, homeMs, catalogue;
    StartupSpans spans;
    for (auto _ : state) {
        const QJsonObject r = start();
        if (r.isEmpty()) {
            state.SkipWithError("a restart failed");
            return;
        }
        splash.push_back(r.value(QStringLiteral("splash_ms")).toDouble());
        homeMs.push_back(r.value(QStringLiteral("home_ms")).toDouble());
        catalogue.push_back(r.value(QStringLiteral("wait_line_ms")).toDouble());
        spans.add(r);
        state.SetIterationTime(homeMs.back() / 1000.0);
    }
    state.counters["splash_ms"] = StartupSpans::median(splash);
    state.counters["home_ms"] = StartupSpans::median(homeMs);
    state.counters["catalogue_on_home_ms"] = StartupSpans::median(catalogue);
    state.counters["load1"] = loadAverage();
    spans.print("BM_PlayerRestart");
}
BENCHMARK(BM_PlayerRestart)->Iterations(runs())->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
