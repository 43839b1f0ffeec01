#pragma once
// Frame work times of a Qt Quick window, written on the render thread: each
// frame is timed from the start of its scene sync to the end of its
// rendering (the swap's wait for the display left out).
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QQuickWindow>

#include <vector>

struct FrameClock {
    QElapsedTimer clock;
    QMutex lock;
    qint64 syncStart = -1;
    std::vector<double> framesMs;

    void attach(QQuickWindow* w)
    {
        clock.start();
        QObject::connect(w, &QQuickWindow::beforeSynchronizing, w, [this] {
            QMutexLocker l(&lock);
            syncStart = clock.nsecsElapsed();
        }, Qt::DirectConnection);
        QObject::connect(w, &QQuickWindow::afterRendering, w, [this] {
            QMutexLocker l(&lock);
            if (syncStart >= 0)
                framesMs.push_back(double(clock.nsecsElapsed() - syncStart) / 1e6);
            syncStart = -1;
        }, Qt::DirectConnection);
    }
    // The frames since the last take.
    std::vector<double> take()
    {
        QMutexLocker l(&lock);
        std::vector<double> out;
        out.swap(framesMs);
        return out;
    }
};
