#pragma once
// Processor time of the threads that draw a Qt Quick window's frames: the
// scene graph's render thread and, on a software rasteriser, its worker
// threads (Mesa's llvmpipe names them "llvmpipe-N" and does the actual
// drawing while the render thread waits in the swap). A loaded machine
// stretches the wall time of a frame, not these.
#include <QDir>
#include <QFile>
#include <QString>

#include <ctime>
#include <sys/types.h>

namespace olvobench {

struct DrawingCpu {
    double renderMs = 0; // the render thread(s)
    double rasterMs = 0; // the rasteriser's workers
};

// The Linux clock of one thread of this process by its id.
inline clockid_t threadClockOf(pid_t tid) { return clockid_t((~unsigned(tid) << 3) | 6); }

inline DrawingCpu drawingCpuNow()
{
    DrawingCpu out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(id + QStringLiteral("/comm")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray comm = f.readAll().trimmed();
        const bool render = comm.startsWith("QSGRenderThread");
        const bool raster = comm.startsWith("llvmpipe");
        if (!render && !raster)
            continue;
        timespec t{};
        if (clock_gettime(threadClockOf(pid_t(id.toInt())), &t) != 0)
            continue;
        const double ms = t.tv_sec * 1e3 + t.tv_nsec / 1e6;
        (render ? out.renderMs : out.rasterMs) += ms;
    }
    return out;
}

// The drawing threads' processor time between its start and take().
class DrawingCpuMeter {
public:
    DrawingCpuMeter() : _start(drawingCpuNow()) {}
    DrawingCpu take() const
    {
        const DrawingCpu now = drawingCpuNow();
        return {now.renderMs - _start.renderMs, now.rasterMs - _start.rasterMs};
    }

private:
    DrawingCpu _start;
};

} // namespace olvobench
