#pragma once

// Guarding the tail of an awaited screen: when the awaited screen closed
// while OK is still held (the press that closed it), the caller arms itself
// to ignore that release.

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

// True when any held logical key is an activation key (physical keys are
// not consulted).
bool activationKeyIsDown();

namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> captureResult(QCoro::Task<T> action, std::exception_ptr* error)
{
    try {
        co_return co_await std::move(action);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
}

// Awaits `action` and passes on its result or its error; before that, in
// both cases, calls `onTail` once when an activation key is still down.
template <typename T>
QCoro::Task<T> awaitSwallowingReturnTail(QCoro::Task<T> action, std::function<void()> onTail)
{
    std::exception_ptr error;
    std::optional<T> result = co_await detail::captureResult<T>(std::move(action), &error);
    if (activationKeyIsDown() && onTail)
        onTail();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}
