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
#include <exception>
#include <optional>

namespace olvobench {

using olvorun::run;

inline QString sourcePath(const QString& rel) { return QStringLiteral(OLVO_SOURCE_DIR "/") + rel; }
// Resident set size of this process in bytes (from /proc/self/statm).
long long residentBytes();
// Peak resident set size of this process in bytes (VmHWM).
long long peakResidentBytes();

// The longest gap between two turns of the UI loop while it lives.
class StallMeter {
public:
    StallMeter()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _longest = std::max(_longest, _clock.restart()); });
        _clock.start();
        _timer.start();
    }
    qint64 longestMs()
    {
        _longest = std::max(_longest, _clock.elapsed());
        return _longest;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
};
}
