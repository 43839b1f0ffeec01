#pragma once

// The pieces the end-to-end tests and the start-up benchmark share: the
// sample provider as a child process on a free loopback port, the player's
// environment pointed at it, and one run of Vantu_Player under xvfb-run
// through the end-to-end driver. Needs OLVO_BINARY_DIR.

#include "support/child_process.h"

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace olvotest {

// bin/sample_provider on port 0 with the app key and any further arguments;
// `base` is the URL it says it listens on, empty when it did not start. It
// is ended when this goes.
struct SampleProviderProcess {
    explicit SampleProviderProcess(const QString& key, const QStringList& extraArgs = {}, int polls = 200)
    {
        proc.setProcessChannelMode(QProcess::MergedChannels);
        endWithStarter(proc);
        proc.start(QStringLiteral(OLVO_BINARY_DIR "/bin/sample_provider"),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--app-key"), key} + extraArgs);
        if (!proc.waitForStarted(10000))
            return;
        for (int i = 0; i < polls && base.isEmpty() && proc.state() == QProcess::Running; ++i) {
            proc.waitForReadyRead(50);
            said += proc.readAll();
            const qsizetype at = said.indexOf("listening on ");
            const qsizetype nl = at >= 0 ? said.indexOf('\n', at) : -1;
            if (nl > at)
                base = QString::fromUtf8(said.mid(at + 13, nl - at - 13)).trimmed();
        }
    }
    ~SampleProviderProcess()
    {
        proc.terminate();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished(2000);
    }
    SampleProviderProcess(const SampleProviderProcess&) = delete;
    SampleProviderProcess& operator=(const SampleProviderProcess&) = delete;

    QProcess proc;
    QString base;
    QByteArray said; // what it printed before it named its URL
};

// The player's environment: home, config, data and cache in folders under
// `home`, the backend and web origin at `base` with `key`.
inline QProcessEnvironment playerEnvironment(const QString& home, const QString& base, const QString& key)
{
    const QDir dir(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("OLVO_BACKEND_URL"), base);
    env.insert(QStringLiteral("OLVO_WEB_ORIGIN"), base);
    env.insert(QStringLiteral("OLVO_BACKEND_APP_KEY"), key);
    return env;
}

// One run of the driver under xvfb-run.
struct DriverRun {
    bool finished = false; // false: it outlived its time and was killed
    int exitCode = -1;
    QByteArray out, err;

    // The driver's report: the last line of its output.
    QJsonObject report() const { return QJsonDocument::fromJson(out.trimmed().split('\n').last()).object(); }
    std::string log() const { return (out + err).toStdString(); }
};

// The driver's arguments for a key script run once the home screen shows
// the catalogue, with screenshots into `outDir` and, when given, the
// driver's own time limit.
inline QStringList catalogueScriptArgs(const QString& outDir, const QString& script, const QString& timeoutMs = {})
{
    QStringList args = {QStringLiteral("--out"), outDir};
    if (!timeoutMs.isEmpty())
        args += {QStringLiteral("--timeout-ms"), timeoutMs};
    args += {QStringLiteral("--wait-line"), QStringLiteral("[Startup] home shows the catalogue"), QStringLiteral("--script"),
             script};
    return args;
}

// bin/e2e_driver's command line on bin/Vantu_Player with `driverArgs`.
inline QStringList playerDriverCommand(const QStringList& driverArgs)
{
    return QStringList{QStringLiteral(OLVO_BINARY_DIR "/bin/e2e_driver"), QStringLiteral("--player"),
                       QStringLiteral(OLVO_BINARY_DIR "/bin/Vantu_Player")}
        + driverArgs;
}

// Starts bin/e2e_driver on bin/Vantu_Player with `driverArgs` under
// xvfb-run on a 1920 × 1080 screen, leading a process group of its own.
inline void startPlayerDriver(QProcess& xvfb, const QProcessEnvironment& env, const QStringList& driverArgs)
{
    xvfb.setProcessEnvironment(env);
    leadOwnGroup(xvfb);
    xvfb.start(QStringLiteral("xvfb-run"),
               QStringList{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24")}
                   + playerDriverCommand(driverArgs));
}

// Waits up to `timeoutMs` for a run that leads its own process group (as
// startPlayerDriver's does); one that outlives it is ended with everything
// it started (server, driver, player) and has no exit code.
inline DriverRun finishPlayerDriver(QProcess& run, int timeoutMs)
{
    DriverRun out;
    out.finished = run.waitForFinished(timeoutMs);
    if (!out.finished)
        endGroup(run);
    out.out = run.readAllStandardOutput();
    out.err = run.readAllStandardError();
    out.exitCode = out.finished ? run.exitCode() : -1;
    return out;
}

// One run of the driver (see startPlayerDriver). Two "xvfb-run -a" started
// at once can pick the same display; the loser says so and is simply
// started again.
inline DriverRun runPlayerDriver(const QProcessEnvironment& env, const QStringList& driverArgs, int timeoutMs)
{
    DriverRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess xvfb;
        startPlayerDriver(xvfb, env, driverArgs);
        run = finishPlayerDriver(xvfb, timeoutMs);
        if (!run.finished || !run.err.contains("Xvfb failed to start"))
            break;
    }
    return run;
}

} // namespace olvotest
