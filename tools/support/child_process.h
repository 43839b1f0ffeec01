#pragma once

// Children of the tests and of the end-to-end driver. A run that outlives
// its bound is ended together with all it started (xvfb-run's server, the
// driver, the player), and a child whose starter is itself ended (by
// ctest's time limit, say) ends with it: a player left running keeps its
// display, its ports and whatever files it inherited.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace olvotest {

// `proc`, once started, gets SIGKILL when the thread that started it ends.
inline void endWithStarter(QProcess& proc)
{
    proc.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// As endWithStarter, and `proc` leads a process group of its own, so that
// endGroup reaches everything it starts.
inline void leadOwnGroup(QProcess& proc)
{
    proc.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

// Ends the group `proc` leads (see leadOwnGroup) and waits for `proc`.
inline void endGroup(QProcess& proc)
{
    const qint64 pid = proc.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    proc.waitForFinished(5000);
}

} // namespace olvotest
