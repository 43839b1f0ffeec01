#pragma once

// Spans of the start-up timeline: an OlvoPerf span that also records where
// in the process's life it ended ("at_ms", milliseconds since the process
// started) and how much CPU time the thread that ends it spent inside it
// ("cpu_ms"), so a slow step on a loaded machine can be told from a step
// that waited for its turn on a core.

#include "utils/olvo_perf.h"

#include <QString>
#include <QVariantMap>

class StartupSpan {
public:
    explicit StartupSpan(const QString& name, const QVariantMap& fields = {});
    StartupSpan(const StartupSpan&) = delete;
    StartupSpan& operator=(const StartupSpan&) = delete;
    ~StartupSpan() { end(); }

    void end(const QVariantMap& more = {});

    // Milliseconds since the process started (by the kernel's start time of
    // the process, so it includes loading the program and its libraries).
    static qint64 sinceProcessStartMs();
    // CPU time the calling thread has used, in microseconds.
    static qint64 threadCpuUs();

private:
    OlvoPerfSpan _span;
    qint64 _cpuStartUs = 0;
    bool _open = true;
};
