#pragma once

#include "services/image_cache_sweeper.h"
#include "utils/app_lifecycle.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class Prefs;

// Once a day, when the app goes to the background (paused, or hidden: a
// desktop window minimised or hidden), deletes old orphan files of the three
// image caches through the orphan sweep. The time of the last complete run
// is the preference "image_cache_sweep_last_ms".
class ImageCacheMaintenance : public QObject {
    Q_OBJECT
public:
    using Sweep = std::function<QCoro::Task<SweepReport>(QString key, qint64 minAgeMs, int maxDeletes)>;
    struct Deps {
        Prefs* prefs = nullptr;            // the process store when null
        Sweep sweep;                       // `sweepImageCache` when unset
        int pauseMs = 1000;                // between the caches
        AppLifecycle* lifecycle = nullptr; // the process lifecycle when null
    };

    static inline const QString kLastRunKey = QStringLiteral("image_cache_sweep_last_ms");
    static constexpr qint64 kPeriodMs = 86400000;

    ImageCacheMaintenance();
    explicit ImageCacheMaintenance(Deps deps, QObject* parent = nullptr);
    static ImageCacheMaintenance& instance();

    // Starts listening to lifecycle changes (once; later calls do nothing).
    void scheduleAfterStartup();
    // Paused or hidden: starts `runIfDue` without waiting for it.
    void didChangeAppLifecycleState(AppLifecycleState state);
    // One run when due; true when it ran.
    QCoro::Task<bool> runIfDue();
    bool running() const { return _running; }

    static bool isDue(qint64 nowMs, std::optional<qint64> lastRunMs);

private:
    QCoro::Task<bool> run();

    Deps _deps;
    bool _scheduled = false;
    bool _running = false;
};
