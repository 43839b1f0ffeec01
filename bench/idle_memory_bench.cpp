// Memory of Vantu_Player idle on the home screen, on a virtual X display:
// a first start against the sample provider, idle at home, then again after
// opening Live TV, Movies and Series and returning home each time. Beside
// it in the same run, under the same display, a bare Qt Quick window (one
// rectangle, one text) idle as long: the floor of the stack the player is
// built on. Resident and anonymous memory, medians over the runs.
//
// Qt keeps the GL programs it links, and Mesa the shaders it compiles, in
// caches under the user's cache folder; on any start but a machine's very
// first both are warm. The two processes share one such pair of caches of
// the benchmark's own, warmed by a run of each that is not measured, so
// neither is measured compiling what the other loads (the player's own
// folders are new for each run: each run is still its first start).
//
// OLVO_IDLE_RUNS (default 5) and OLVO_IDLE_MS (default 10000) shorten the
// run for a smoke test.
#include "support/bench_support.h"
#include "support/sample_provider_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

const int kRuns = envInt("OLVO_IDLE_RUNS", 5);
const int kIdleMs = envInt("OLVO_IDLE_MS", 10000);

// The GL program and shader caches both processes use.
const QTemporaryDir& shaderCaches()
{
    static const QTemporaryDir dir;
    return dir;
}

// Points `env` at the shared caches: Qt's program binaries stand under the
// generic cache folder, Mesa's shaders where MESA_SHADER_CACHE_DIR says.
void useShaderCaches(QProcessEnvironment& env, const QString& cacheHome)
{
    const QString shared = shaderCaches().path();
    const QString qtCache = QStringLiteral("qtshadercache-") + QSysInfo::buildAbi();
    QDir(shared).mkpath(qtCache);
    QDir().mkpath(cacheHome);
    if (QDir(cacheHome) != QDir(shared))
        QFile::link(QDir(shared).filePath(qtCache), QDir(cacheHome).filePath(qtCache));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), QDir(shared).filePath(QStringLiteral("mesa")));
}

// The bare window's {rss_kb, anon_kb}, empty on failure.
QJsonObject bareWindow()
{
    QProcess xvfb;
    // On the X display as the player is (the benchmark itself runs offscreen).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    useShaderCaches(env, shaderCaches().path());
    xvfb.setProcessEnvironment(env);
    xvfb.start(QStringLiteral("xvfb-run"),
               {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                QStringLiteral(OLVO_BINARY_DIR "/bench/bare_quick_window"), QStringLiteral("--idle-ms"),
                QString::number(kIdleMs)});
    if (!xvfb.waitForFinished(kIdleMs + 60000) || xvfb.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(xvfb.readAllStandardOutput().trimmed().split('\n').last()).object();
}

// One first start of the player; the driver's "mem" object ("home",
// "browsed"), empty on failure.
QJsonObject playerRun(const QString& base, const QString& key)
{
    QTemporaryDir home;
    QProcessEnvironment env = olvotest::playerEnvironment(home.path(), base, key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    useShaderCaches(env, env.value(QStringLiteral("XDG_CACHE_HOME")));
    const QString idle = QStringLiteral("sleep:%1;").arg(kIdleMs);
    // Home's focus starts on Live TV; Right moves it to Movies, then Series.
    const QString script =
        idle + QStringLiteral("mem:home;") +
        QStringLiteral("key:Return;line:[Browser] live layout;sleep:1500;key:Escape;sleep:1500;"
                       "key:Right;line:[Home] focus 1;sleep:300;key:Return;line:[Browser] movies layout;sleep:1500;"
                       "key:Escape;sleep:1500;key:Right;line:[Home] focus 2;sleep:300;key:Return;"
                       "line:[Browser] series layout;sleep:1500;key:Escape;") +
        idle + QStringLiteral("mem:browsed");
    QTemporaryDir shots;
    const olvotest::DriverRun run = olvotest::runPlayerDriver(
        env, olvotest::catalogueScriptArgs(shots.path(), script, QStringLiteral("60000")), 2 * kIdleMs + 180000);
    if (!run.finished || run.exitCode != 0)
        return {};
    const QJsonObject report = run.report();
    if (report.contains(QStringLiteral("failure")))
        return {};
    return report.value(QStringLiteral("mem")).toObject();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_IdleMemory(benchmark::State& state)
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
    // The caches' warm-up: a run of each, not measured.
    if (bareWindow().isEmpty() || playerRun(provider.base, key).isEmpty()) {
        state.SkipWithError("a run failed");
        return;
    }
    std::map<std::string, std::vector<double>> mb;
    for (auto _ : state) {
        // The two in turn, so both see the machine alike.
        const QJsonObject bare = bareWindow();
        const QJsonObject player = playerRun(provider.base, key);
        if (bare.isEmpty() || !player.contains(QStringLiteral("home")) || !player.contains(QStringLiteral("browsed"))) {
            state.SkipWithError("a run failed");
            return;
        }
        const double bareRss = bare.value(QStringLiteral("rss_kb")).toDouble() / 1024.0;
        const double bareAnon = bare.value(QStringLiteral("anon_kb")).toDouble() / 1024.0;
        mb["bare_rss_MB"].push_back(bareRss);
        mb["bare_anon_MB"].push_back(bareAnon);
        for (const char* stage : {"home", "browsed"}) {
            const QJsonObject m = player.value(QLatin1String(stage)).toObject();
            const double rss = m.value(QStringLiteral("rss_kb")).toDouble() / 1024.0;
            const double anon = m.value(QStringLiteral("anon_kb")).toDouble() / 1024.0;
            mb[std::string(stage) + "_rss_MB"].push_back(rss);
            mb[std::string(stage) + "_anon_MB"].push_back(anon);
            mb[std::string(stage) + "_rss_over_bare_MB"].push_back(rss - bareRss);
            mb[std::string(stage) + "_anon_over_bare_MB"].push_back(anon - bareAnon);
        }
    }
    for (const auto& [name, values] : mb)
        state.counters[name] = median(values);
}
BENCHMARK(BM_IdleMemory)->Iterations(kRuns)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
