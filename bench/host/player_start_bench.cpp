// Start-up of Vantu_Player itself against the sample provider with a
// 100,000-channel playlist, under xvfb-run through the end-to-end driver:
// after one first start has stored the catalogue, each warm start's time from
// launch to the home screen's first frame and to the first home frame that
// shows the live channels.
#include "support/bench_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr const char* kChannels = "100000";
const QString kBin = QStringLiteral(OLVO_BINARY_DIR "/bin");

struct Provider {
    QProcess proc;
    QString base;
    Provider()
    {
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(kBin + QStringLiteral("/sample_provider"),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--app-key"), QStringLiteral("k"),
                    QStringLiteral("--live"), QString::fromLatin1(kChannels)});
        if (!proc.waitForStarted(10000))
            return;
        QByteArray said;
        for (int i = 0; i < 200 && base.isEmpty() && proc.state() == QProcess::Running; ++i) {
            proc.waitForReadyRead(50);
            said += proc.readAll();
            const qsizetype at = said.indexOf("listening on ");
            const qsizetype nl = at >= 0 ? said.indexOf('\n', at) : -1;
            if (nl > at)
                base = QString::fromUtf8(said.mid(at + 13, nl - at - 13)).trimmed();
        }
    }
    ~Provider()
    {
        proc.terminate();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished(2000);
    }
};

// One start of the player; the driver's report (empty on failure).
QJsonObject startPlayer(const QProcessEnvironment& env)
{
    const QStringList args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                              kBin + QStringLiteral("/e2e_driver"), QStringLiteral("--player"),
                              kBin + QStringLiteral("/Vantu_Player"), QStringLiteral("--idle-ms"), QStringLiteral("0"),
                              QStringLiteral("--timeout-ms"), QStringLiteral("60000"), QStringLiteral("--wait-line"),
                              QStringLiteral("[Startup] home shows the catalogue")};
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess xvfb;
        xvfb.setProcessEnvironment(env);
        xvfb.start(QStringLiteral("xvfb-run"), args);
        if (!xvfb.waitForFinished(180000)) {
            xvfb.kill();
            xvfb.waitForFinished(5000);
            return {};
        }
        const QByteArray err = xvfb.readAllStandardError();
        const QByteArray out = xvfb.readAllStandardOutput();
        if (err.contains("Xvfb failed to start"))
            continue;
        const QJsonObject report = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
        if (xvfb.exitCode() != 0 || report.contains(QStringLiteral("failure")))
            return {};
        return report;
    }
    return {};
}

void BM_PlayerWarmStart(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        state.SkipWithError("xvfb-run is missing");
        return;
    }
    Provider provider;
    if (provider.base.isEmpty()) {
        state.SkipWithError("the sample provider did not start");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("OLVO_BACKEND_URL"), provider.base);
    env.insert(QStringLiteral("OLVO_WEB_ORIGIN"), provider.base);
    env.insert(QStringLiteral("OLVO_BACKEND_APP_KEY"), QStringLiteral("k"));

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
