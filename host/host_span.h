#pragma once

// The host's steps on the start-up timeline, in the application's
// performance log format ("[Perf] <name> <ms> ms at_ms=… cpu_ms=…"),
// written only when OLVO_PERF_LOG is set.

#include <QElapsedTimer>
#include <QString>

class HostSpan {
public:
    explicit HostSpan(const char* name);
    ~HostSpan() { end(); }
    HostSpan(const HostSpan&) = delete;
    HostSpan& operator=(const HostSpan&) = delete;

    void end();

private:
    const char* _name;
    QElapsedTimer _timer;
    long long _cpuStartUs;
    bool _open = true;
};
