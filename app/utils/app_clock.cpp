/*
 * Keeps one cached minute fresh with a single-shot timer that is set again after each tick. The
 * timer runs only while there are listeners, the app is in front and the clock is not disposed;
 * schedule() is the one place that starts it. New listeners go through resume(), which tells of a
 * missed minute later through the event loop, while ticks and a return to the front go through
 * update(), which tells at once.
 */
#include "utils/app_clock.h"

#include "utils/clock.h"

#include <QJSEngine>
#include <QMetaMethod>

// A null `clock` or `lifecycle` means the shared instance, looked up at each use.
AppClock::AppClock(Clock* clock, AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent), _clock(clock), _lifecycle(lifecycle)
{
    _timer.setSingleShot(true);
    // A coarse timer may be off by 5 percent, which is up to three seconds over a minute.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &AppClock::tick);
    AppLifecycle& lc = _lifecycle ? *_lifecycle : AppLifecycle::instance();
    connect(&lc, &AppLifecycle::stateChanged, this, &AppClock::onLifecycle);
    _value = currentMinute();
}

AppClock::~AppClock() = default;

AppClock& AppClock::instance()
{
    static AppClock* shared = new AppClock(nullptr);
    return *shared;
}

AppClock* AppClock::create(QQmlEngine*, QJSEngine*)
{
    AppClock* c = &instance();
    // The engine must not delete an object that C++ code shares.
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

QDateTime AppClock::minuteOf(qint64 nowMs)
{
    // The double modulo rounds down for times before the epoch too: -1 gives 59999 ms into the
    // minute, hence -60000.
    const qint64 truncated = nowMs - ((nowMs % 60000) + 60000) % 60000;
    return QDateTime::fromMSecsSinceEpoch(truncated).toLocalTime();
}

int AppClock::delayToNextTick(qint64 nowMs)
{
    const qint64 intoMinute = ((nowMs % 60000) + 60000) % 60000;
    // On the exact minute this gives 60025. At 59.900 seconds it gives 125, which the floor raises
    // to 250, so that tick comes 150 ms into the new minute.
    const qint64 delay = 60000 - intoMinute + kTickAfterMinuteMs;
    return static_cast<int>(qMax<qint64>(delay, kMinTimerMs));
}

qint64 AppClock::nowMs() const { return (_clock ? *_clock : Clock::instance()).nowMs(); }

QDateTime AppClock::currentMinute() const { return minuteOf(nowMs()); }

QDateTime AppClock::value() const { return _timer.isActive() ? _value : currentMinute(); }

bool AppClock::hasListeners() const { return !_listeners.isEmpty() || receivers(SIGNAL(changed())) > 0; }

int AppClock::addListener(std::function<void()> listener)
{
    const int id = _nextId++;
    // Inserted before resume(), since schedule() refuses to start the timer without a listener.
    _listeners.insert(id, std::move(listener));
    if (!_timer.isActive())
        resume();
    return id;
}

void AppClock::removeListener(int id)
{
    _listeners.remove(id);
    if (!hasListeners())
        _timer.stop();
}

void AppClock::connectNotify(const QMetaMethod& signal)
{
    // Attaching to `changed` starts the clock just as addListener() does.
    if (signal == QMetaMethod::fromSignal(&AppClock::changed)) {
        if (!_timer.isActive())
            resume();
    }
}

void AppClock::disconnectNotify(const QMetaMethod& signal)
{
    // Qt may call this with its connection lock held (a receiver being
    // destroyed): asking for the receivers here would deadlock. Look again
    // once the disconnection is done; a tick without listeners stops too.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&AppClock::changed)) {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (!hasListeners())
                    _timer.stop();
            },
            Qt::QueuedConnection);
    }
}

void AppClock::schedule()
{
    const AppLifecycle& lc = _lifecycle ? *_lifecycle : AppLifecycle::instance();
    if (_disposed || !hasListeners() || !lc.inFront()) {
        _timer.stop();
        return;
    }
    _timer.start(delayToNextTick(nowMs()));
}

void AppClock::resume()
{
    // Goes first: if the timer may not run, value() reads the clock directly and there is nothing
    // to catch up.
    schedule();
    if (!_timer.isActive())
        return;
    const QDateTime now = currentMinute();
    if (now == _value)
        return;
    // Not told here: a connection being made must not call back into the
    // binding that is making it.
    _value = now;
    // One queued notice is enough, as receivers read the newest value when it arrives.
    if (_noticeQueued)
        return;
    _noticeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            _noticeQueued = false;
            if (!_disposed)
                tell();
        },
        Qt::QueuedConnection);
}

void AppClock::update()
{
    const QDateTime now = currentMinute();
    if (now != _value) {
        _value = now;
        tell();
    }
}

// Callbacks run in no fixed order. The round works on a copy, so one added meanwhile waits for the
// next change, and one removed meanwhile is still called.
void AppClock::tell()
{
    emit changed();
    const auto listeners = _listeners; // a listener may remove itself
    for (const auto& fn : listeners)
        fn();
}

// The delay is measured afresh after the listeners have run, so their running time does not add up
// as drift. If they have all left by then, schedule() stops the timer.
void AppClock::tick()
{
    update();
    schedule();
}

void AppClock::onLifecycle(AppLifecycleState state)
{
    if (_disposed)
        return;
    if (state == AppLifecycleState::resumed) {
        // With no listeners `_value` may stay old, because resume() corrects it when one arrives.
        // `inactive` matches neither branch and leaves the timer as it is.
        if (hasListeners())
            update();
        schedule();
    } else if (state == AppLifecycleState::hidden || state == AppLifecycleState::paused
               || state == AppLifecycleState::detached) {
        _timer.stop();
    }
}

void AppClock::dispose()
{
    // The flag keeps schedule() from starting the timer again; value() still answers, straight
    // from the clock.
    _disposed = true;
    _timer.stop();
}

QString formatClock(const QTime& t, const QString& am, const QString& pm, bool periodFirst, bool h24)
{
    const QString mm = QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
    if (h24)
        return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(mm);
    // Hour 0 gives "12:05" with `am`, hour 13 gives "1:05" with `pm`.
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString time = QString::number(h) + QLatin1Char(':') + mm;
    const QString label = t.hour() < 12 ? am : pm;
    return periodFirst ? label + QLatin1Char(' ') + time : time + QLatin1Char(' ') + label;
}
