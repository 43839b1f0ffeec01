#pragma once

#include <coroutine>
#include <deque>
#include <utility>

// A lock for coroutines on one thread: `co_await mutex.lock()` yields a
// guard; later lockers wait in arrival order and are resumed one by one as
// each guard is released. Serialises multi-step operations that may suspend.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* m) : _m(m) {}
        Guard(Guard&& o) noexcept : _m(std::exchange(o._m, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept
        {
            if (this != &o) {
                release();
                _m = std::exchange(o._m, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release()
        {
            if (AsyncMutex* m = std::exchange(_m, nullptr))
                m->unlock();
        }

    private:
        AsyncMutex* _m = nullptr;
    };

    struct LockAwaiter {
        AsyncMutex& m;
        bool await_ready() noexcept
        {
            if (m._locked)
                return false;
            m._locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { m._waiters.push_back(h); }
        Guard await_resume() noexcept { return Guard(&m); }
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    LockAwaiter lock() { return LockAwaiter{*this}; }
    bool isLocked() const { return _locked; }
    std::size_t waiting() const { return _waiters.size(); }

private:
    void unlock()
    {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        // Hand the lock straight to the next waiter.
        std::coroutine_handle<> next = _waiters.front();
        _waiters.pop_front();
        next.resume();
    }

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};
