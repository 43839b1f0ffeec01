#pragma once

// The end-to-end driver on a display of its own: no other run of the suite
// meets this one on it.
#include "support/sample_provider_process.h"
#include "support/xvfb_child.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace olvotest {

// Runs bin/e2e_driver on bin/Vantu_Player with `driverArgs` on an Xvfb
// server of its own (1920 × 1080). A server that does not start is a test
// failure and an unfinished run.
inline DriverRun runPlayerDriverOnOwnDisplay(const QProcessEnvironment& env, const QStringList& driverArgs,
                                             int timeoutMs = 200000)
{
    QProcess xvfb;
    const int display = startOwnXvfb(xvfb, QStringLiteral("1920x1080x24"));
    if (display < 0) {
        ADD_FAILURE() << "Xvfb did not start";
        return DriverRun{};
    }
    QProcessEnvironment shown = env;
    shown.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    QProcess driver;
    driver.setProcessEnvironment(shown);
    leadOwnGroup(driver);
    QStringList command = playerDriverCommand(driverArgs);
    const QString program = command.takeFirst();
    driver.start(program, command);
    const DriverRun run = finishPlayerDriver(driver, timeoutMs);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return run;
}

} // namespace olvotest
