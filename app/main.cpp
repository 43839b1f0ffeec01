// Application entry. The host's engine layer loads libApp.so and calls the
// exported entry below; the start-up sequence grows here.
#include <QtGlobal>

#include "services/mpv_engine.h"

extern "C" Q_DECL_EXPORT int olvo_app_main(void* /*window*/, void* /*messenger*/)
{
    MpvEngine::prepareProcess();
    return 0;
}
