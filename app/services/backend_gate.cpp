/*
 * Supplies the one process-wide gate, built on the first call.
 */
#include "services/backend_gate.h"

BackendGate& BackendGate::instance()
{
    static BackendGate gate;
    return gate;
}
