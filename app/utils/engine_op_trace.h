#pragma once

// A bounded runner for engine operations and a numbering of engine instances.

#include <QString>

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The error of an engine operation that ran past its bound.
class EngineOpTimeout : public std::runtime_error {
public:
    EngineOpTimeout() : std::runtime_error("engine operation timed out") {}
};

namespace EngineOpTrace {
// Runs `op`; with `boundMs` the result fails with `EngineOpTimeout` when the
// bound passes first (the operation itself goes on).
template <typename T>
QCoro::Task<T> run(std::function<QCoro::Task<T>()> op, std::optional<int> boundMs = std::nullopt)
{
    if (!boundMs) {
        QCoro::Task<T> task = op();
        co_return co_await task;
    }
    struct Shared {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    [](std::function<QCoro::Task<T>()> op, std::shared_ptr<Shared> shared) -> QCoro::Task<void> {
        try {
            QCoro::Task<T> task = op();
            T v = co_await task;
            shared->value.emplace(std::move(v));
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->done = true;
    }(std::move(op), shared);
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(*boundMs);
    while (!shared->done && bound.isActive()) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(5);
        co_await tick;
    }
    if (!shared->done)
        throw EngineOpTimeout();
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->value);
}
}

namespace EngineIds {
int next(const QString& name);
std::optional<int> last(const QString& name);
}
