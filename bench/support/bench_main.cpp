// Shared main for every benchmark executable: an application object on the
// offscreen platform, then Google Benchmark.
#include "support/bench_support.h"

#include "design/snack_theme.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

long long olvobench::residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field counts resident pages, so 2000 pages of 4096 bytes give 8192000. A missing
    // field reads as 0.
    return parts.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

long long olvobench::peakResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The kernel states this figure in kB: "VmHWM: 2048 kB" becomes 2097152 bytes.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin while it is built.
    // A value set by the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installSnackTheme();
    // Takes the flags it knows out of argv, so whatever remains is unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
