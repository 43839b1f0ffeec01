#pragma once

// Shared helpers for the benchmarks (the main is in bench_main.cpp).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include "support/run_task.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <optional>

namespace olvobench {

using olvorun::run;

inline QString sourcePath(const QString& rel) { return QStringLiteral(OLVO_SOURCE_DIR "/") + rel; }
// Resident set size of this process in bytes (from /proc/self/statm).
long long residentBytes();
// Peak resident set size of this process in bytes (VmHWM).
long long peakResidentBytes();
// The calling thread's own processor time in ns (on a loaded machine wall
// time also holds the time other processes had the processor).
inline qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The longest gap between two turns of the UI loop while it lives, in wall
// time and in the UI thread's own processor time (on a loaded machine the
// first also holds the time other processes had the processor; the second
// misses time spent blocked, e.g. in a file sync).
class StallMeter {
public:
    StallMeter()
    {
        _timer.setInterval(1);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _clock.start();
        _cpu = threadCpuNs();
        _timer.start();
    }
    qint64 longestMs()
    {
        tick();
        return _longest;
    }
    double longestCpuMs()
    {
        tick();
        return _longestCpu / 1e6;
    }

private:
    void tick()
    {
        _longest = std::max(_longest, _clock.restart());
        const qint64 cpu = threadCpuNs();
        _longestCpu = std::max(_longestCpu, cpu - _cpu);
        _cpu = cpu;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
    qint64 _cpu = 0;
    qint64 _longestCpu = 0;
};
}
