#pragma once

// Discrete-event time for tests: one clock, pauses and timers for the
// engine gate and the player. Nothing moves until the test advances it;
// due events fire in order, with the event loop drained between them.

#include "screens/player_engine.h"
#include "services/player_engine_gate.h"
#include "utils/clock.h"

#include <QAnimationDriver>
#include <QCoreApplication>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace olvotest {

class VirtualTime final : public Clock, public GateTimers, public PlayerTimers {
public:
    explicit VirtualTime(qint64 startMs = 1'700'000'000'000LL) : _epoch(startMs) {}

    qint64 now() const { return _now; }
    qint64 nowMs() const override { return _epoch + _now; }
    qint64 monotonicMs() const override { return _now; }

    struct Sleep {
        VirtualTime* vt;
        qint64 due;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { vt->queue(due, [h] { h.resume(); }); }
        void await_resume() const noexcept {}
    };
    QCoro::Task<void> sleep(int ms) override
    {
        Sleep s{this, _now + ms};
        co_await s;
    }

    std::shared_ptr<PlayerTimer> start(int ms, bool periodic, std::function<void()> fire) override
    {
        auto t = std::make_shared<Timer>();
        t->vt = this;
        t->ms = std::max(ms, 0);
        t->periodic = periodic;
        t->fire = std::move(fire);
        t->self = t;
        t->arm();
        return t;
    }

    // Fires everything due within the next `ms`, in order; then the clock
    // stands at now + `ms`.
    void advance(qint64 ms)
    {
        const qint64 target = _now + ms;
        runUntil([] { return false; }, target);
        _now = std::max(_now, target);
        QCoreApplication::processEvents();
    }
    void advanceTo(qint64 t) { advance(t - _now); }
    // Runs events until `done` holds or the next event lies past `limit`.
    bool runUntil(const std::function<bool()>& done, qint64 limit = 3'600'000)
    {
        for (;;) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (_queue.empty() || _queue.begin()->first.first > limit)
                return done();
            auto it = _queue.begin();
            _now = std::max(_now, it->first.first);
            auto f = std::move(it->second);
            _queue.erase(it);
            f();
        }
    }

private:
    struct Timer final : PlayerTimer {
        VirtualTime* vt = nullptr;
        int ms = 0;
        bool periodic = false;
        bool live = true;
        quint64 armed = 0;
        std::function<void()> fire;
        std::weak_ptr<Timer> self;
        void arm()
        {
            const quint64 token = ++armed;
            std::weak_ptr<Timer> weak = self;
            vt->queue(vt->_now + ms, [weak, token] {
                auto t = weak.lock();
                if (!t || !t->live || t->armed != token)
                    return;
                if (t->periodic)
                    t->arm();
                else
                    t->live = false;
                auto f = t->fire;
                f();
            });
        }
        void cancel() override { live = false; }
        bool active() const override { return live; }
    };

private:
    void queue(qint64 due, std::function<void()> f) { _queue.emplace(std::make_pair(due, _seq++), std::move(f)); }
    std::map<std::pair<qint64, quint64>, std::function<void()>> _queue;
    quint64 _seq = 0;
    qint64 _epoch;
    qint64 _now = 0;
};

// Qt's animations on a VirtualTime: installed for its lifetime, they stand
// still until the test steps the clock, then move by exactly that much.
class VirtualAnimations final : public QAnimationDriver {
public:
    explicit VirtualAnimations(VirtualTime& time) : _time(time) { install(); }
    ~VirtualAnimations() override { uninstall(); }
    qint64 elapsed() const override { return _time.now(); }
    // Moves the clock (firing its timers due on the way) and the animations.
    void step(qint64 ms)
    {
        _time.advance(ms);
        advance();
        QCoreApplication::processEvents();
    }

private:
    VirtualTime& _time;
};

} // namespace olvotest
