#include "utils/app_restart.h"

#include "services/prefs.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace app_restart {

void closeAppNow()
{
    // Pending preference writes go to disk first: nothing runs after this.
    Prefs::flushAll();
    ::kill(::getpid(), SIGKILL);
    std::_Exit(0);
}

} // namespace app_restart
