#pragma once

// Shared helpers for the benchmarks (the main is in bench_main.cpp).
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <QCoroTask>

#include "support/run_task.h"

#include <exception>
#include <optional>

namespace olvobench {

using olvorun::run;

inline QString sourcePath(const QString& rel) { return QStringLiteral(OLVO_SOURCE_DIR "/") + rel; }
// Resident set size of this process in bytes (from /proc/self/statm).
long long residentBytes();
// Peak resident set size of this process in bytes (VmHWM).
long long peakResidentBytes();
}
