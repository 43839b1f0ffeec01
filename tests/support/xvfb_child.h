#pragma once

// Runs tests of this executable again under Xvfb (the xcb platform), for
// screenshots drawn the way the desktop draws them.

#include "support/child_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace olvotest {

// True inside the child run.
inline bool inXvfbChild() { return qEnvironmentVariableIsSet("OLVO_XVFB_CHILD"); }

// Runs the tests matching `gtestFilter` under `xvfb-run` on a screen of
// `screen` (width×height×depth); the exit code and output, or none when
// xvfb-run is not installed.
inline std::optional<std::pair<int, QByteArray>> runUnderXvfb(const QString& gtestFilter, int timeoutMs = 120000,
                                                              const QString& screen = QStringLiteral("1280x820x24"))
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        return std::nullopt;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OLVO_XVFB_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    leadOwnGroup(child);
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 ") + screen,
                       QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + gtestFilter});
    if (!child.waitForFinished(timeoutMs)) {
        endGroup(child);
        return std::make_pair(-1, child.readAll());
    }
    return std::make_pair(child.exitCode(), child.readAll());
}

// Starts an Xvfb server of its own on a display it picks itself (no two
// servers of a parallel test run can meet on one number) and waits until it
// accepts connections. Returns the display number, or -1.
inline int startOwnXvfb(QProcess& xvfb, const QString& screen, int timeoutMs = 20000)
{
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    endWithStarter(xvfb);
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(timeoutMs))
        return -1;
    QByteArray line;
    while (!line.contains('\n')) {
        if (!xvfb.waitForReadyRead(timeoutMs))
            return -1;
        line += xvfb.readAllStandardOutput();
    }
    bool ok = false;
    const int display = line.trimmed().toInt(&ok);
    return ok ? display : -1;
}

} // namespace olvotest
