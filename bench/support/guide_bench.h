#pragma once

// What the guide benchmarks share: a guide source over schedules in memory
// (each benchmark fills its own channels), the guide screen in a window of
// its own, and the probe of how long the UI loop blocks.
#include "screens/epg_guide_screen.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace olvobench {

// The folder of the guide benchmarks' settings file, one for the run.
inline QTemporaryDir& guideTempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A guide source over `live` and `schedules`, which the benchmark fills;
// the index is built by the real builder, through the index cache when
// `cached`.
class MemoryGuideSource : public GuideSource {
public:
    MemoryGuideSource(qint64 nowMs, int dataVersion, bool cached)
        : now(nowMs), _version(dataVersion), _cached(cached)
    {
    }
    qint64 now;
    QList<Channel> live;
    QHash<QString, EpgSchedule> schedules;

    qint64 nowMs() const override { return now; }
    int epgDataVersion() const override { return _version; }
    bool epgHasData() const override { return true; }
    bool epgLoading() const override { return false; }
    std::optional<QString> deriveEpgUrl() override { return QStringLiteral("http://provider.example/xmltv.php"); }
    QCoro::Task<void> loadEpg(QString) override { co_return; }
    bool providerRestoring() const override { return false; }
    QList<Channel> liveChannels() const override { return live; }
    QCoro::Task<GuideIndexPtr> buildIndex(QList<Channel> channels, std::function<bool()> isCancelled,
                                          std::function<void(double)> onProgress, int version) override
    {
        if (_cached)
            if (GuideIndexPtr hit = GuideIndexCache::lookup(channels, version))
                co_return hit;
        const QHash<QString, EpgSchedule>* all = &schedules;
        GuideProgrammesOf of = [all](const Channel& c) { return all->value(c.id); };
        auto build = buildGuideIndex(channels, std::move(of), std::move(isCancelled), std::move(onProgress));
        GuideIndexPtr index = co_await build;
        if (_cached && index)
            GuideIndexCache::store(channels, version, index);
        co_return index;
    }
    QCoro::Task<void> openPlayer(QObject*, Channel) override { co_return; }

private:
    int _version;
    bool _cached;
};

// How late a 1 ms timer fires at worst: the longest block of the UI loop,
// counted only while `counting` holds (when set) when the timer fires;
// all() is the worst of every firing. worstCpu() is the UI thread's own
// processor time inside that longest block: the rest of it the thread
// waited (for the render thread at a sync, or for a core on a busy machine).
class Lateness {
public:
    Lateness()
    {
        _timer.setInterval(1);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const double late = _since.nsecsElapsed() / 1e6 - 1.0;
            const double cpu = uiCpuMs();
            _all = std::max(_all, late);
            if ((!counting || counting()) && late > _worst) {
                _worst = late;
                _worstCpu = cpu - _cpuSince;
            }
            _since.start();
            _cpuSince = cpu;
        });
    }
    std::function<bool()> counting;
    double all() const { return std::max(0.0, _all); }
    void start()
    {
        _worst = 0;
        _worstCpu = 0;
        _all = 0;
        _since.start();
        _cpuSince = uiCpuMs();
        _timer.start();
    }
    double worstCpu() const { return std::max(0.0, _worstCpu); }
    double stop()
    {
        _timer.stop();
        return std::max(0.0, _worst);
    }

private:
    static double uiCpuMs() { return olvobench::threadCpuNs() / 1e6; }
    QTimer _timer;
    QElapsedTimer _since;
    double _worst = 0;
    double _worstCpu = 0;
    double _cpuSince = 0;
    double _all = 0;
};

// The guide screen's state and view in a 1280 × 820 window, over the app's
// parental guard and a frame scheduler on that window.
struct GuideScreenWindow {
    QQuickWindow window;
    QQmlEngine engine;
    WindowFrameScheduler frames;
    ManualClock clock;
    Prefs prefs{guideTempDir().filePath("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    std::unique_ptr<EpgGuideScreenState> state;
    QQuickItem* view = nullptr;

    GuideScreenWindow()
    {
        window.resize(1280, 820);
        engine.addImportPath(QStringLiteral("qrc:/"));
        frames.setWindow(&window);
        guard.init();
        window.show();
    }
    ~GuideScreenWindow() { close(); }
    // Creates the state over `source` and its view, and starts it.
    void open(GuideSource* source)
    {
        EpgGuideDeps d;
        d.source = source;
        d.guard = &guard;
        d.frames = &frames;
        d.snack = [](QString, QString, int) {};
        d.typing = []() { return false; };
        d.languageCode = QStringLiteral("en");
        state = std::make_unique<EpgGuideScreenState>();
        state->setDeps(d);
        QQmlComponent component(&engine, EpgGuideScreen::viewUrl());
        view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state.get())}}));
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 820));
        state->start();
    }
    void close()
    {
        delete view;
        view = nullptr;
        state.reset();
    }
};

} // namespace olvobench
