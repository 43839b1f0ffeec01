#include "host_span.h"

#include "engine/process_clock.h"

#include <cstdio>
#include <cstdlib>

HostSpan::HostSpan(const char* name) : _name(name), _cpuStartUs(ProcessClock::threadCpuUs())
{
    _timer.start();
}

void HostSpan::end()
{
    if (!_open)
        return;
    _open = false;
    static const bool logging = std::getenv("OLVO_PERF_LOG") != nullptr;
    if (!logging)
        return;
    // Straight to stderr: the first steps run before Qt's message handler
    // (and the application's log filter) exist.
    std::fprintf(stderr, "[Perf] %s %lld ms at_ms=%lld cpu_ms=%.1f\n", _name, static_cast<long long>(_timer.elapsed()),
                 ProcessClock::sinceStartMs(), double(ProcessClock::threadCpuUs() - _cpuStartUs) / 1000.0);
    std::fflush(stderr);
}
