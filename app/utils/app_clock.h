#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "utils/app_lifecycle.h"

class Clock;
class QJSEngine;
class QQmlEngine;

// The shared minute clock: its value is the local time truncated to the
// minute. While anything listens and the app is in front it notifies 25 ms
// after each change of the minute (the timer is never set less than 250 ms
// ahead); in the background it pauses, and on return to the front it
// notifies at once when the minute changed meanwhile. Listeners are the
// receivers of `changed` (QML bindings count) and the `addListener` callbacks.
// QML reads the shared clock as the singleton `AppClock` (AppClock.value).
class AppClock : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppClock)
    QML_SINGLETON
    Q_PROPERTY(QDateTime value READ value NOTIFY changed)
public:
    static constexpr int kTickAfterMinuteMs = 25;
    static constexpr int kMinTimerMs = 250;

    // No default constructor: QML would build a second clock instead of
    // asking `create` for the shared one.
    explicit AppClock(Clock* clock, AppLifecycle* lifecycle = nullptr, QObject* parent = nullptr);
    ~AppClock() override;
    static AppClock& instance();
    static AppClock* create(QQmlEngine*, QJSEngine*);

    // While nothing is kept up to date (no listener, or the app behind)
    // the minute is read from the clock when asked: a page that opens
    // shows the current minute, not the one the last listener saw.
    QDateTime value() const;

    int addListener(std::function<void()> listener);
    void removeListener(int id);
    // Stops the timer for good.
    void dispose();

    bool timerActive() const { return _timer.isActive(); }
    int timerIntervalMs() const { return _timer.interval(); }
    void onLifecycle(AppLifecycleState state);

    // Milliseconds from `nowMs` (epoch) to the next tick.
    static int delayToNextTick(qint64 nowMs);
    // `nowMs` in local time, truncated to the minute.
    static QDateTime minuteOf(qint64 nowMs);

signals:
    void changed();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    qint64 nowMs() const;
    QDateTime currentMinute() const;
    void update();
    // The changed minute to the binding and the listeners.
    void tell();
    void schedule();
    // The timer starts again: the value catches up with the clock, and the
    // listeners that knew the old minute hear of it a turn later.
    void resume();
    void tick();
    bool hasListeners() const;

    Clock* _clock;
    AppLifecycle* _lifecycle;
    // The minute the listeners were told.
    QDateTime _value;
    QTimer _timer;
    bool _noticeQueued = false;
    QHash<int, std::function<void()>> _listeners;
    int _nextId = 1;
    bool _disposed = false;
};

// 24 hours: "HH:MM". 12 hours: the hour modulo 12 (0 as 12, no leading
// zero), ":" and two-digit minutes, with `am` before 12:00 and `pm` from
// 12:00 on, in front of the time when `periodFirst`, else after it.
QString formatClock(const QTime& t, const QString& am, const QString& pm, bool periodFirst, bool h24);
