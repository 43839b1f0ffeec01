/*
 * Runs start-up behind the splash: start() launches run() once, which lets the init task and the
 * minimum wait overlap, emits initDone when the init ends and finished once both are over. A task
 * that throws is logged and counts as ended, so a failed init does not hold the splash back.
 */
#include "screens/splash_screen.h"

#include "utils/startup_span.h"

#include <QCoroTimer>
#include <QDebug>
#include <QTimer>

#include <chrono>
#include <exception>

namespace {
QCoro::Task<void> timerWait(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the minimum is a minimum.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
}

// The task is taken by value: the coroutine frame then owns the callable, with a closure's
// captures, until the await ends.
QCoro::Task<void> guarded(SplashController::Task task, const char* what, QString spanName)
{
    if (!task)
        co_return;
    StartupSpan span(spanName);
    try {
        co_await task();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Splash]" << what << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[Splash]" << what << "failed";
    }
}

QCoro::Task<void> timed(SplashController::Wait wait, int ms)
{
    StartupSpan span(QStringLiteral("splash.minimum"));
    co_await wait(ms);
}
} // namespace

SplashController::SplashController(QObject* parent) : QObject(parent), _wait(timerWait) {}

void SplashController::start()
{
    if (_started)
        return;
    _started = true;
    QCoro::connect(run(), this, []() {});
}

QCoro::Task<void> SplashController::run()
{
    // Both start now and run side by side.
    auto init = guarded(_init, "init", QStringLiteral("splash.init"));
    auto minimum = timed(_wait, minimumMs);
    co_await std::move(init);
    _initDone = true;
    Q_EMIT initDone();
    co_await std::move(minimum);
    // Read only now, so the sync task may still be set after start().
    QCoro::connect(guarded(_startupSync, "startup sync", QStringLiteral("splash.startup_sync")), this, []() {});
    _finished = true;
    Q_EMIT finished();
}
