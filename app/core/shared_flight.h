#pragma once

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Emitted once when a shared operation ends.
class FlightSignal : public QObject {
    Q_OBJECT
signals:
    void done();
};

// One operation at a time, shared by every caller that joins while it runs.
// The first `join` starts the operation; later callers await the same
// outcome (value or error). When it ends the slot is cleared, so the next
// `join` starts a new one.
template <typename T>
class SharedFlight {
public:
    using Maker = std::function<QCoro::Task<T>()>;

    bool running() const { return _slot->current && !_slot->current->finished; }

    QCoro::Task<T> join(Maker make) { return joinImpl(_slot, std::move(make)); }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        FlightSignal signal;
    };
    struct Slot {
        std::shared_ptr<State> current;
    };

    static QCoro::Task<T> joinImpl(std::shared_ptr<Slot> slot, Maker make)
    {
        std::shared_ptr<State> state = slot->current;
        if (!state) {
            state = std::make_shared<State>();
            slot->current = state;
            drive(std::weak_ptr<Slot>(slot), state, std::move(make));
        }
        if (!state->finished)
            co_await qCoro(&state->signal, &FlightSignal::done);
        if (state->error)
            std::rethrow_exception(state->error);
        T copy = *state->value; // each caller gets its own copy
        co_return copy;
    }

    static QCoro::Task<void> drive(std::weak_ptr<Slot> slot, std::shared_ptr<State> state, Maker make)
    {
        try {
            state->value = co_await make();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        if (auto s = slot.lock(); s && s->current == state)
            s->current.reset();
        emit state->signal.done();
    }

    std::shared_ptr<Slot> _slot = std::make_shared<Slot>();
};
