// A run of the end-to-end driver that outlives its bound is ended with
// everything it started: xvfb-run's X server, the driver and the player. A
// server left running keeps a player connected to it, and the player its
// ports and any file its starter held open.
#include "support/child_process.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

struct Found {
    qint64 pid = 0;
    QString exe;
};

// The processes that run with `home` as their HOME: everything one run
// started (xvfb-run, its server, the driver, the player).
QList<Found> processesOfHome(const QString& home)
{
    const QByteArray wanted = "HOME=" + home.toUtf8();
    QList<Found> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        if (!environ.readAll().split('\0').contains(wanted))
            continue;
        found.append({ pid, QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName() });
    }
    return found;
}

qint64 pidOf(const QList<Found>& found, const QString& exe)
{
    for (const Found& f : found)
        if (f.exe == exe)
            return f.pid;
    return 0;
}

std::string named(const QList<Found>& found)
{
    QStringList out;
    for (const Found& f : found)
        out << QStringLiteral("%1 %2").arg(f.pid).arg(f.exe);
    return out.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST(DriverChildren, ARunEndedAtItsBoundLeavesNothingRunning)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);

    // A script that waits for a line the player never prints: the run lasts
    // until it is ended, here once the player shows home.
    QProcess run;
    olvotest::startPlayerDriver(run, env,
        QStringList { QStringLiteral("--progress") }
            + olvotest::catalogueScriptArgs(
                home.file(QStringLiteral("shots")), QStringLiteral("line:a line no player prints"), QStringLiteral("600000")));
    ASSERT_TRUE(run.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(olvotest::waitUntil(
        [&] {
            said += run.readAllStandardError();
            return said.contains("[Startup] home shows the catalogue") || run.state() == QProcess::NotRunning;
        },
        120000))
        << "the player did not reach home";
    const QList<Found> running = processesOfHome(home.path());
    ASSERT_GT(pidOf(running, QStringLiteral("Vantu_Player")), 0) << said.toStdString();
    ASSERT_GT(pidOf(running, QStringLiteral("e2e_driver")), 0) << named(running);

    const olvotest::DriverRun ended = olvotest::finishPlayerDriver(run, 0);
    EXPECT_FALSE(ended.finished);
    QList<Found> left;
    EXPECT_TRUE(olvotest::waitUntil(
        [&] {
            left = processesOfHome(home.path());
            return left.isEmpty();
        },
        30000))
        << "still running: " << named(left);
}
