#pragma once

#include "core/shared_flight.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// The outcome of one asynchronous operation that several awaiters may wait
// for: completed once with a value or an error; later completions are
// ignored.
template <typename T>
class AsyncResult {
public:
    bool done() const { return _done; }

    void complete(T value)
    {
        if (_done)
            return;
        _value = std::move(value);
        _done = true;
        emit _signal.done();
    }
    void fail(std::exception_ptr error)
    {
        if (_done)
            return;
        _error = std::move(error);
        _done = true;
        emit _signal.done();
    }
    const std::optional<T>& value() const { return _value; }

    // The value (a copy per awaiter), or the error rethrown.
    static QCoro::Task<T> wait(std::shared_ptr<AsyncResult> self)
    {
        if (!self->_done)
            co_await qCoro(&self->_signal, &FlightSignal::done);
        if (self->_error)
            std::rethrow_exception(self->_error);
        T copy = *self->_value;
        co_return copy;
    }

    // Like `wait`, but none when nothing arrived within `ms` milliseconds.
    static QCoro::Task<std::optional<T>> waitFor(std::shared_ptr<AsyncResult> self, int ms)
    {
        if (!self->_done) {
            const std::chrono::milliseconds limit(ms < 0 ? 0 : ms);
            co_await qCoro(&self->_signal, &FlightSignal::done, limit);
        }
        if (!self->_done)
            co_return std::nullopt;
        if (self->_error)
            std::rethrow_exception(self->_error);
        std::optional<T> copy = self->_value;
        co_return copy;
    }

private:
    std::optional<T> _value;
    std::exception_ptr _error;
    bool _done = false;
    FlightSignal _signal;
};
