/*
 * Wraps a performance span and adds CPU time and process age when it ends.
 */
#include "utils/startup_span.h"

#include "engine/process_clock.h"

StartupSpan::StartupSpan(const QString& name, const QVariantMap& fields)
    : _span(OlvoPerf::begin(name, fields)), _cpuStartUs(threadCpuUs())
{
}

void StartupSpan::end(const QVariantMap& more)
{
    // The destructor also calls this; only the first call records.
    if (!_open)
        return;
    _open = false;
    QVariantMap fields = more;
    // Cut to tenths: 1234 µs becomes 12, then 1.2 ms.
    fields.insert(QStringLiteral("cpu_ms"), double((threadCpuUs() - _cpuStartUs) / 100) / 10.0);
    fields.insert(QStringLiteral("at_ms"), sinceProcessStartMs());
    _span.end(fields);
}

qint64 StartupSpan::sinceProcessStartMs() { return ProcessClock::sinceStartMs(); }

qint64 StartupSpan::threadCpuUs() { return ProcessClock::threadCpuUs(); }
