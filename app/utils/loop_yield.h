#pragma once

#include <QCoroTimer>

#include <chrono>

// Lets the event loop run once (events, timers, a frame) before the
// coroutine goes on.
inline QCoro::Task<void> yieldToLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }
