#pragma once

#include "core/shared_flight.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs backend calls strictly one after another, in the order they were
// handed in. A task starts only after every earlier task has ended, well or
// not; its value or error goes to its own caller alone, so a failing task
// never stops the ones behind it. The first task of an idle gate starts on
// the next turn of the event loop, never inside `run`.
class BackendGate {
public:
    static BackendGate& instance();

    // `task` starts the operation and returns its QCoro::Task<T>; the
    // result is that task's value or error.
    template <typename F, typename TaskT = std::invoke_result_t<F&>>
    TaskT run(F task)
    {
        using T = typename TaskT::value_type;
        std::shared_ptr<Link> previous = _tail;
        auto mine = std::make_shared<Link>();
        _tail = mine;
        return runAfter<T>(std::move(previous), std::move(mine), std::function<TaskT()>(std::move(task)));
    }

private:
    // One queued task's completion, with its outcome already absorbed.
    struct Link {
        bool done = false;
        FlightSignal signal;
        void finish()
        {
            done = true;
            emit signal.done();
        }
    };

    template <typename T>
    static QCoro::Task<T> runAfter(std::shared_ptr<Link> previous, std::shared_ptr<Link> mine,
                                   std::function<QCoro::Task<T>()> task)
    {
        if (previous && !previous->done)
            co_await qCoro(&previous->signal, &FlightSignal::done);
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        previous.reset();
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await task();
            } catch (...) {
                error = std::current_exception();
            }
            mine->finish();
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<T> value;
            try {
                value.emplace(co_await task());
            } catch (...) {
                error = std::current_exception();
            }
            mine->finish();
            if (error)
                std::rethrow_exception(error);
            co_return std::move(*value);
        }
    }

    std::shared_ptr<Link> _tail;
};
