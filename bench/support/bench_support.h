#pragma once

// Shared helpers for the benchmarks (the main is in bench_main.cpp).
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace olvobench {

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

// Runs a task on this thread's event loop to its end; rethrows its error.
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

inline QString sourcePath(const QString& rel) { return QStringLiteral(OLVO_SOURCE_DIR "/") + rel; }
// Resident set size of this process in bytes (from /proc/self/statm).
long long residentBytes();
// Peak resident set size of this process in bytes (VmHWM).
long long peakResidentBytes();
}
