#include "utils/app_restart.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace app_restart {

void closeAppNow()
{
    ::kill(::getpid(), SIGKILL);
    std::_Exit(0);
}

} // namespace app_restart
