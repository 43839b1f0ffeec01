#pragma once

#include <chrono>
#include <functional>
#include <optional>

// Jittered exponential waits: 30 s doubling up to 600 s, each ±20 %.
class Backoff {
public:
    // `random` draws uniformly from [0, 1); the default is the system's.
    explicit Backoff(std::function<double()> random = {}, std::chrono::milliseconds base = std::chrono::seconds(30),
                     std::chrono::milliseconds cap = std::chrono::seconds(600));

    // The next wait; never shorter than `floor` when one is given.
    std::chrono::milliseconds next(std::optional<std::chrono::milliseconds> floor = std::nullopt);
    void reset() { _attempts = 0; }
    int attempts() const { return _attempts; }

private:
    std::function<double()> _random;
    std::chrono::milliseconds _base;
    std::chrono::milliseconds _cap;
    int _attempts = 0;
};
