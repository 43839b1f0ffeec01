// Start-up of Vantu_Player on a virtual X display: time from process start
// to the splash screen's first frame and to the home screen's first frame,
// and the player's resident memory after 1 s idle on the home screen. Each
// iteration starts a fresh player (and display) through the e2e driver.
#include "support/bench_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_PlayerStartup(benchmark::State& state)
{
    const QString bin = QStringLiteral(OLVO_BINARY_DIR "/bin");
    QTemporaryDir config;
    double splash = 0, home = 0, rssMb = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcess xvfb;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
        xvfb.setProcessEnvironment(env);
        xvfb.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                                                bin + QStringLiteral("/e2e_driver"), QStringLiteral("--player"), bin + QStringLiteral("/Vantu_Player"),
                                                QStringLiteral("--idle-ms"), QStringLiteral("1000")});
        if (!xvfb.waitForFinished(90000) || xvfb.exitCode() != 0) {
            state.SkipWithError("the player did not start and close cleanly");
            break;
        }
        const QJsonObject r = QJsonDocument::fromJson(xvfb.readAllStandardOutput().trimmed().split('\n').last()).object();
        splash += r.value(QStringLiteral("splash_ms")).toDouble();
        home += r.value(QStringLiteral("home_ms")).toDouble();
        rssMb += r.value(QStringLiteral("idle_rss_kb")).toDouble() / 1024.0;
        ++runs;
    }
    if (runs) {
        state.counters["splash_ms"] = splash / runs;
        state.counters["home_ms"] = home / runs;
        state.counters["idle_rss_mb"] = rssMb / runs;
    }
}

} // namespace

BENCHMARK(BM_PlayerStartup)->Iterations(5)->Unit(benchmark::kMillisecond);
