/*
 * Runs the image cache sweep when the app is paused or hidden. A lifecycle change starts runIfDue,
 * which lets one run through at a time and keeps exceptions in; run checks the stored time, sweeps
 * the three caches in turn with a pause after each, and stores the new time unless a sweep left
 * orphans behind.
 */
#include "services/image_cache_maintenance.h"

#include "services/prefs.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <QCoroTimer>

#include <exception>

ImageCacheMaintenance::ImageCacheMaintenance() : ImageCacheMaintenance(Deps{}) {}

ImageCacheMaintenance::ImageCacheMaintenance(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

ImageCacheMaintenance& ImageCacheMaintenance::instance()
{
    static ImageCacheMaintenance* shared = new ImageCacheMaintenance();
    return *shared;
}

bool ImageCacheMaintenance::isDue(qint64 nowMs, std::optional<qint64> lastRunMs)
{
    if (!lastRunMs)
        return true;
    // A stored time ahead of the clock means the clock was set back; without this, sweeps would
    // wait until it caught up.
    if (nowMs < *lastRunMs)
        return true;
    return nowMs - *lastRunMs >= kPeriodMs;
}

void ImageCacheMaintenance::scheduleAfterStartup()
{
    if (_scheduled)
        return;
    _scheduled = true;
    AppLifecycle& lifecycle = _deps.lifecycle ? *_deps.lifecycle : AppLifecycle::instance();
    connect(&lifecycle, &AppLifecycle::stateChanged, this, &ImageCacheMaintenance::didChangeAppLifecycleState);
}

void ImageCacheMaintenance::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::paused && state != AppLifecycleState::hidden)
        return;
    QCoro::connect(runIfDue(), this, [](bool) {});
}

QCoro::Task<bool> ImageCacheMaintenance::runIfDue()
{
    // Paused and hidden can follow each other during a sweep; the second call returns here. Each
    // way out below must clear the flag, or no sweep would run again.
    if (_running)
        co_return false;
    _running = true;
    bool ran = false;
    try {
        auto task = run();
        ran = co_await task;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[ImageCacheMaintenance] sweep skipped: " + QString::fromUtf8(e.what());
        ran = false;
    } catch (...) {
        qDebug().noquote() << "[ImageCacheMaintenance] sweep skipped: unknown error";
        ran = false;
    }
    _running = false;
    co_return ran;
}

QCoro::Task<bool> ImageCacheMaintenance::run()
{
    Prefs& prefs = _deps.prefs ? *_deps.prefs : Prefs::instance();
    if (!isDue(Clock::instance().nowMs(), prefs.getInt(kLastRunKey)))
        co_return false;
    bool incomplete = false;
    const QString keys[] = {QStringLiteral("olvoMoviePosters"), QStringLiteral("olvoSeriesPosters"), QStringLiteral("olvoLogoCache")};
    for (const QString& key : keys) {
        SweepReport report;
        if (_deps.sweep) {
            auto task = _deps.sweep(key, kSweepDefaultMinAgeMs, kSweepDefaultMaxDeletes);
            report = co_await task;
        } else {
            auto task = sweepImageCache(key, kSweepDefaultMinAgeMs, kSweepDefaultMaxDeletes);
            report = co_await task;
        }
        // A sweep that found 500 orphans and deleted 200 leaves the stored time as it was, so the
        // next move to the background goes on with the rest. An aborted sweep does not hold it
        // back.
        if (report.abort == SweepAbort::none && report.filesDeleted < report.orphansFound)
            incomplete = true;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(qMax(0, _deps.pauseMs));
        co_await pause;
    }
    if (!incomplete)
        prefs.setInt(kLastRunKey, Clock::instance().nowMs());
    co_return true;
}
