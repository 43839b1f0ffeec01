#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <atomic>

// Wall-clock and monotonic time behind one small interface so that services
// with timers, expiry and throttles can be driven by a fake clock in tests.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch (UTC).
    virtual qint64 nowMs() const = 0;
    // Milliseconds on a monotonic clock (unrelated to wall time).
    virtual qint64 monotonicMs() const = 0;

    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }

    // The process-wide clock (the system clock unless a test installed another).
    static Clock& instance();
    // Installs a clock for the process; nullptr restores the system clock.
    // The caller keeps ownership and must outlive its use.
    static void install(Clock* clock);
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
};

// A clock that moves only when told to; thread-safe reads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000LL) : _now(startMs), _mono(0) {}
    qint64 nowMs() const override { return _now.load(); }
    qint64 monotonicMs() const override { return _mono.load(); }
    void advance(qint64 ms) { _now += ms; _mono += ms; }
    void setNow(qint64 ms) { _now = ms; }

private:
    std::atomic<qint64> _now;
    std::atomic<qint64> _mono;
};
