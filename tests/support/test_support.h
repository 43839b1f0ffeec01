#pragma once

// Helpers shared by the tests: temporary folders, running coroutines to
// completion, and waiting on the event loop with a bound.

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include "support/run_task.h"

#include <exception>
#include <functional>
#include <optional>

namespace olvotest {

using olvorun::run;

// Holds a worker thread at a point of the test's choosing: the worker calls
// `wait()` and blocks, without polling, until the test calls `open()`.
class Gate {
public:
    void wait()
    {
        _sem.acquire();
        _sem.release();
    }
    void open() { _sem.release(); }

private:
    QSemaphore _sem;
};

// Spins the event loop until `done` holds or `timeoutMs` passes.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir() { _dir.setAutoRemove(true); }
    QString path() const { return _dir.path(); }
    QString file(const QString& name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
};

// Puts a plain file where the folder `path` was (its contents go): nothing
// can be written under it any more, also by root, until unblockFolder.
inline bool blockFolder(const QString& path)
{
    QDir(path).removeRecursively();
    QFile blocker(path);
    return blocker.open(QIODevice::WriteOnly);
}

// The folder back, empty.
inline bool unblockFolder(const QString& path) { return QFile::remove(path) && QDir().mkpath(path); }

// Path of a file under the source tree (tests/fixtures/… and the like).
inline QString sourcePath(const QString& rel) { return QStringLiteral(OLVO_SOURCE_DIR "/") + rel; }

} // namespace olvotest
