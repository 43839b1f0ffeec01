#pragma once

// Guarding the tail of an awaited screen: when the awaited screen closed
// while OK is still held (the press that closed it), the caller arms itself
// to ignore that release.

#include <QCoroTask>

#include <exception>
#include <functional>

// True when any held logical key is an activation key (physical keys are
// not consulted).
bool activationKeyIsDown();

template <typename T>
QCoro::Task<T> awaitSwallowingReturnTail(QCoro::Task<T> action, std::function<void()> onTail)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(action);
        } catch (...) {
            error = std::current_exception();
        }
        if (activationKeyIsDown() && onTail)
            onTail();
        if (error)
            std::rethrow_exception(error);
        co_return;
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(action));
        } catch (...) {
            error = std::current_exception();
        }
        if (activationKeyIsDown() && onTail)
            onTail();
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*result);
    }
}
