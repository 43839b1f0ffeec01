/*
 * Carries a signal from its handler, which may interrupt code at an arbitrary point, to the event
 * loop. The handler writes one byte into a socket pair; a notifier on the other end reads it and
 * asks the application to quit. install makes the pair and the notifier before it sets the
 * handlers, so a signal finds its channel ready.
 */
#include "utils/quit_signals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onQuitSignal(int sig)
{
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = char(sig);
    // Nothing else is safe here; a full pipe already holds a quit.
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

bool QuitSignals::install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_pipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        qWarning().noquote() << "[Quit] no signal pipe:" << strerror(errno);
        return false;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte = 0;
        int sig = 0;
        // The socket does not block, so this empties it and stops; several signals lead to one
        // quit, logged with the last number.
        while (::read(g_pipe[0], &byte, 1) == 1)
            sig = static_cast<unsigned char>(byte);
        if (sig == 0)
            return;
        qDebug().noquote() << "[Quit] signal" << sig << "- quitting";
        QCoreApplication::quit();
    });
    bool ok = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = onQuitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        if (::sigaction(sig, &sa, nullptr) != 0)
            ok = false;
    }
    return ok;
}
