#pragma once

// Runs a coroutine to its end on this thread's event loop, for programs that
// drive services from a plain main (tests, benchmarks, tools). An exception
// thrown by the task is rethrown to the caller (QCoro's own waitFor would
// wait forever instead).

#include <QEventLoop>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace olvorun {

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

// Runs `task` until it completes and gives its result.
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

} // namespace olvorun
