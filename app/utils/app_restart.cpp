#include "utils/app_restart.h"

#include "utils/quit_flush.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace app_restart {

void closeAppNow()
{
    // Nothing runs after this: the writes a quit makes go to disk first, in
    // their order (the views stay; this is called from one of them).
    QuitFlush::run(QuitStage::stores);
    ::kill(::getpid(), SIGKILL);
    std::_Exit(0);
}

} // namespace app_restart
