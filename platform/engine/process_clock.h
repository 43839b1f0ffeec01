#pragma once

// Clocks of the start-up timeline, shared by the host and the application
// library: milliseconds since the kernel started this process (loading the
// program and its libraries included) and the CPU time of the calling
// thread. Linux only; -1 where the start time cannot be read.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace ProcessClock {

inline long long nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The process's start on the boot clock in nanoseconds (-1 when unknown).
// /proc/self/stat gives it in clock ticks as the 22nd field; the command
// name (field 2) may hold spaces and parentheses, so fields are counted
// from the last ')'.
inline long long startNs()
{
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    // Field 3 starts two characters after ')'; the start time is field 22.
    p += 2;
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (!p)
            return -1;
        ++p;
    }
    char* end = nullptr;
    const long long ticks = std::strtoll(p, &end, 10);
    const long hz = sysconf(_SC_CLK_TCK);
    if (end == p || hz <= 0)
        return -1;
    return ticks * (1000000000LL / hz);
}

// Milliseconds since the process started (10 ms steps of the kernel's
// clock tick at its start), -1 when unknown.
inline long long sinceStartMs()
{
    static const long long start = startNs();
    return start < 0 ? -1 : (nowNs(CLOCK_BOOTTIME) - start) / 1000000;
}

inline long long threadCpuUs() { return nowNs(CLOCK_THREAD_CPUTIME_ID) / 1000; }

} // namespace ProcessClock
