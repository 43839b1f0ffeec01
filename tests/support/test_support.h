#pragma once

// Helpers shared by the tests: temporary folders, running coroutines to
// completion, and waiting on the event loop with a bound.

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace olvotest {

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error, bool& done,
                          QEventLoop& loop)
{
    try {
        out.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

// Runs `task` on the current thread's event loop until it completes and
// gives its result. An exception thrown by the task is rethrown here (the
// library's own waitFor would wait forever instead).
template <typename T>
T run(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = detail::capture<T>(std::move(task), out, error, done, loop);
    if (!done)
        loop.exec(); // sleeps until events arrive; quit when the task ends
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}
inline void run(QCoro::Task<void>&& task)
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = detail::captureVoid(std::move(task), error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Spins the event loop until `done` holds or `timeoutMs` passes.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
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

// Spins the event loop for `ms` milliseconds.
inline void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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

// Path of a file under the source tree (tests/fixtures/… and the like).
inline QString sourcePath(const QString& rel) { return QStringLiteral(OLVO_SOURCE_DIR "/") + rel; }

} // namespace olvotest
