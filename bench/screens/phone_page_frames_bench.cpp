// Frames of the phone browser page while it is flung, on an X display (run
// under xvfb-run with QT_QPA_PLATFORM=xcb): the page at 1000 × 800 (the
// left panel and the rail) over the sample panel's catalogue with its
// showcase categories, and over a generated panel of 100,000 channels and
// 100,000 films. The live list ("all") and the first film category are
// flung to their end or through 5,000 rows and 10,000 posters (of the
// showcase, its film category of 60), a new fling
// given whenever the last one has slowed to a third of its speed, as a
// thumb does. Pictures come from the fixture server on loopback through the
// app's image providers; films from the prepared store, channels from the
// catalogue in memory, as an Xtream login keeps them.
//
// Counters (ms): median_ms, p99_ms and worst_ms of the frames drawn during
// the fling (from the start of the scene sync to the end of the rendering,
// the swap's wait for the display left out); blocks_over_8ms the times the
// UI loop went more than 8 ms without its 1 ms tick, longest_block_ms the
// longest such gap and longest_block_cpu_ms the UI thread's own processor
// time within it (cpu_blocks_over_8ms and longest_cpu_ms the same counted
// on that processor time: what the load of other processes leaves out);
// settle_ms from the end of the last fling's movement until every cell in
// view shows its item (the page reads are done), and late_pages 1 when that
// took longer than 300 ms; items_passed how far the fling went.
#include "support/bench_support.h"
#include "support/frame_clock.h"
#include "support/quick_bench.h"

#include "core/build_settings.h"
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "fixture/xtream_panel.h"
#include "l10n/l10n_qml.h"
#include "screens/phone_browser/phone_browser_backend.h"
#include "screens/phone_browser/phone_browser_page.h"
#include "services/cached_image_provider.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "services/xtream_catalog.h"
#include "utils/clock.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr QSize kWindow{1000, 800};
constexpr double kFlingVelocity = 20000; // px/s, a hard thumb on a long list
constexpr int kSettleCapMs = 5000;
constexpr int kFlingCapMs = 120000;
// A list that has not moved for this long under a fling is at its end.
constexpr int kStillMs = 1000;

// A 1 ms tick on the UI loop: how often, and how long at most, it went
// without one for more than 8 ms, in wall time and in the UI thread's own
// processor time over the same gap (on a loaded machine the wall gap also
// holds the time other processes had the processor).
struct LoopWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 lastNs = -1;
    qint64 lastCpuNs = 0;
    int blocks = 0;
    int cpuBlocks = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
    // The UI thread's processor time within the longest wall gap.
    double longestGapCpuMs = 0;
    std::function<void()> onTick;

    LoopWatch()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        const qint64 now = since.nsecsElapsed();
        const qint64 cpu = olvobench::threadCpuNs();
        if (lastNs >= 0) {
            const double gap = std::max(0.0, double(now - lastNs) / 1e6 - 1.0);
            const double cpuGap = double(cpu - lastCpuNs) / 1e6;
            if (gap > longestMs) {
                longestMs = gap;
                longestGapCpuMs = cpuGap;
            }
            longestCpuMs = std::max(longestCpuMs, cpuGap);
            if (gap > 8.0)
                ++blocks;
            if (cpuGap > 8.0)
                ++cpuBlocks;
        }
        lastNs = now;
        lastCpuNs = cpu;
        if (onTick)
            onTick();
    }
    void start()
    {
        blocks = 0;
        cpuBlocks = 0;
        longestMs = 0;
        longestCpuMs = 0;
        longestGapCpuMs = 0;
        lastNs = -1;
        since.start();
        timer.start();
    }
    void stop()
    {
        tick();
        timer.stop();
    }
};

Channel movieOf(const QJsonObject& o, const QHash<QString, QString>& categories, const QString& base)
{
    Channel c;
    c.id = o.value(QLatin1String("stream_id")).toString();
    c.name = o.value(QLatin1String("name")).toString();
    c.streamUrl = QStringLiteral("%1/movie/sample/sample/%2.%3")
                      .arg(base, c.id, o.value(QLatin1String("container_extension")).toString());
    const QString icon = o.value(QLatin1String("stream_icon")).toString();
    // Only pictures on loopback: the bench never leaves the machine.
    if (icon.startsWith(base))
        c.logoUrl = icon;
    c.groupTitle = categories.value(o.value(QLatin1String("category_id")).toString(), Channel::kUncategorized);
    c.type = QStringLiteral("movie");
    return c;
}

QHash<QString, QString> categoriesOf(const QByteArray& json)
{
    QHash<QString, QString> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array())
        out.insert(v[QLatin1String("category_id")].toString(), v[QLatin1String("category_name")].toString());
    return out;
}

// A panel's catalogue as the app keeps it after a login: the live list in
// memory, the films in the prepared store.
struct Catalogue {
    QTemporaryDir dir;
    ManualClock clock;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    CatalogSectionLoader loader;
    PreparedCatalogService prepared{dir.filePath(QStringLiteral("prepared"))};
    CatalogDatabase db{dir.path()};
    PlaylistDataPtr live;
    int movies = 0;

    Catalogue(const XtreamPanel::Config& c, const QString& base)
    {
        guard.init();
        // A PIN set, as on a family device: the guard restricts and the
        // adult category is locked.
        parental.setPin(QStringLiteral("1234"));
        XtreamCredentials creds;
        creds.baseUrl = base;
        creds.username = c.username;
        creds.password = c.password;
        XtreamLiveLists lists = xtreamLiveToChannels(QJsonDocument::fromJson(XtreamPanel::liveStreamsJson(c)).array(),
                                                           categoriesOf(XtreamPanel::categoriesJson(c, QStringLiteral("l"))),
                                                           creds);
        auto data = std::make_shared<PlaylistData>();
        // Only pictures on loopback: the bench never leaves the machine.
        for (Channel& ch : lists.live)
            if (ch.logoUrl && !ch.logoUrl->startsWith(base))
                ch.logoUrl.reset();
        data->liveTv = lists.live;
        data->radios = lists.radios;
        live = data;

        const QHash<QString, QString> vodCats = categoriesOf(XtreamPanel::categoriesJson(c, QStringLiteral("m")));
        QVector<PreparedRecord> records;
        QVector<PreparedCategory> cats;
        QHash<QString, int> catIndex;
        QVector<quint32> positions;
        quint32 ordinal = 0;
        for (const QJsonValue& v : QJsonDocument::fromJson(XtreamPanel::vodStreamsJson(c)).array()) {
            const Channel m = movieOf(v.toObject(), vodCats, base);
            records.append({m.id, m.name, m.streamUrl, m.logoUrl, m.groupTitle, m.type});
            auto it = catIndex.find(m.groupTitle);
            if (it == catIndex.end()) {
                it = catIndex.insert(m.groupTitle, int(cats.size()));
                cats.append({m.groupTitle, {}});
            }
            cats[*it].ordinals.append(ordinal);
            positions.append(ordinal);
            ++ordinal;
        }
        movies = int(records.size());
        PreparedStoreWriter::writeAll(cats, dir.filePath(QStringLiteral("prepared")), {}, positions, 0, records,
                                      QStringLiteral("movies"), 0);
    }

    PhoneBackendSources sources()
    {
        PhoneBackendSources s;
        s.catalog = [this] { return live; };
        s.loader = &loader;
        s.prepared = &prepared;
        s.database = &db;
        s.guard = &guard;
        s.usePrepared = [](CatalogSection) { return true; };
        s.order = ChannelSortMode::providerDefault;
        s.hideArabic = false;
        s.seriesArabicFirst = false;
        return s;
    }
};

// The app's backend, with the sections counted as loaded (the loader's own
// bookkeeping of a login is not what is measured here).
class LoadedBackend final : public PhoneBrowserBackend {
public:
    explicit LoadedBackend(PhoneBackendSources s) : _inner(std::move(s))
    {
        connect(&_inner, &PhoneBrowserBackend::changes, this, &PhoneBrowserBackend::changes);
    }
    PhoneSectionState stateOf(ContentSection, bool) override { return PhoneSectionState::ready(); }
    bool requestLoad(ContentSection, bool) override { return false; }
    PhoneDataToken dataToken(ContentSection s) override { return _inner.dataToken(s); }
    QCoro::Task<QStringList> categoryNames(ContentSection s) override { return _inner.categoryNames(s); }
    QCoro::Task<PhoneCounts> categoryCounts(ContentSection s) override { return _inner.categoryCounts(s); }
    QCoro::Task<PhoneListingPtr> listing(ContentSection s, PhoneCat cat) override { return _inner.listing(s, cat); }
    QCoro::Task<QHash<QString, double>> progress(ContentSection s) override { return _inner.progress(s); }
    MasterSearchController::Fetch masterFetch(ContentSection s) override { return _inner.masterFetch(s); }
    QCoro::Task<void> prepareSearch(ContentSection s) override { return _inner.prepareSearch(s); }
    QCoro::Task<void> toggleFavourite(Channel c) override { return _inner.toggleFavourite(std::move(c)); }
    bool isFavourite(const Channel& c) override { return _inner.isFavourite(c); }

private:
    ServicesPhoneBrowserBackend _inner;
};

struct Page {
    LoadedBackend backend;
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<PhoneBrowserPageState> state;
    std::unique_ptr<QObject> object;
    QQuickItem* page = nullptr;
    FrameClock frames;

    Page(Catalogue& cat, ContentSection section) : backend(cat.sources())
    {
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        engine.addImportPath(QStringLiteral("qrc:/"));
        CachedImageProvider::installAll(&engine);
        state = std::make_unique<PhoneBrowserPageState>();
        state->setSectionIndex(int(section));
        PhonePageSources s;
        s.backend = &backend;
        s.deps = PhoneBrowserController::Deps{&cat.guard, nullptr, DeviceTier::mid};
        s.guard = &cat.guard;
        s.pop = [] {};
        state->setSources(std::move(s));
        window.resize(kWindow);
        QQmlComponent component(&engine, PhoneBrowserPageState::viewUrl());
        object.reset(component.createWithInitialProperties(
            {{"section", int(section)}, {"injectedState", QVariant::fromValue<QObject*>(state.get())},
             {"width", kWindow.width()}, {"height", kWindow.height()}}));
        page = qobject_cast<QQuickItem*>(object.get());
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        page->setParentItem(window.contentItem());
        frames.attach(&window);
        window.show();
        state->start();
    }
    ~Page() { object.reset(); }

    QQuickItem* list() const { return page ? page->property("listView").value<QQuickItem*>() : nullptr; }

    // Every cell the list shows has its item.
    bool inPlace() const
    {
        QQuickItem* v = list();
        if (!v)
            return false;
        QQuickItem* content = v->property("contentItem").value<QQuickItem*>();
        if (!content)
            return false;
        const double top = v->property("contentY").toDouble();
        const double bottom = top + v->height();
        int shown = 0;
        for (QQuickItem* cell : content->childItems()) {
            const QVariant present = cell->property("present");
            if (!present.isValid() || !cell->isVisible())
                continue;
            if (cell->y() + cell->height() <= top || cell->y() >= bottom)
                continue;
            ++shown;
            if (!present.toBool())
                return false;
        }
        return shown > 0;
    }
};

struct Panel {
    FixtureServer server;
    XtreamPanel::Config config;
    std::unique_ptr<Catalogue> catalogue;

    explicit Panel(bool generated)
    {
        installPictureRoutes(server);
        prewarmFixturePosters(342, 513);
        server.startInThread();
        BuildSettings s = BuildSettings::defaults();
        s.posterImageHost = QStringLiteral("127.0.0.1");
        BuildSettings::install(s);
        // The sample provider's panel (tools/sample_provider) with its
        // showcase, or the same panel grown to 100,000 of each.
        config.username = QStringLiteral("sample");
        config.password = QStringLiteral("sample");
        config.pictureBase = server.baseUrl();
        config.browserShowcase = true;
        if (generated) {
            config.liveCount = 100000;
            config.radioCount = 0;
            config.movieCount = 100000;
            config.categoriesPerSection = 8;
        } else {
            config.liveCount = 24;
            config.radioCount = 2;
            config.movieCount = 12;
            config.seriesCount = 6;
        }
        catalogue = std::make_unique<Catalogue>(config, server.baseUrl());
    }
};

// One run: the page of `section` (on `category` when given, else where
// it opens), flung through `items` items (or to the end of its list), then
// the wait for the cells in view.
void flingRun(benchmark::State& state, bool generated, ContentSection section, int items, const QString& category = {})
{
    // Built once and kept to the end of the process: torn down after the
    // application object it would crash.
    static Panel* panels[2] = {nullptr, nullptr};
    Panel*& panel = panels[generated ? 1 : 0];
    if (!panel)
        panel = new Panel(generated);
    for (auto _ : state) {
        Page p(*panel->catalogue, section);
        // The page loads its names, counts and first page.
        QElapsedTimer t;
        t.start();
        while (!p.inPlace() && t.elapsed() < 20000)
            olvobench::runLoopFor(20);
        if (!category.isEmpty() && p.state->controller()) {
            p.state->controller()->goToCategory(category);
            olvobench::runLoopFor(100);
            t.restart();
            while (!p.inPlace() && t.elapsed() < 20000)
                olvobench::runLoopFor(20);
        }
        QQuickItem* v = p.list();
        if (!v || !p.inPlace()) {
            state.SkipWithError("the page showed no list (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
            return;
        }
        olvobench::runLoopFor(500);
        v->setProperty("maximumFlickVelocity", kFlingVelocity);
        const int count = p.state->items()->rowCount();
        const int target = std::min(items, count);
        const double cellH = v->property("cellHeight").toDouble();
        // The views are lists of rows of `columns` cells.
        const int columns = std::max(1, v->property("columns").toInt());
        const double endY = v->property("originY").toDouble() - v->property("topMargin").toDouble()
                            + double(target / columns) * cellH;

        LoopWatch loop;
        p.frames.take();
        loop.start();
        bool flung = false;
        // Where the list last moved, when, and where the last fling began.
        double movedY = v->property("contentY").toDouble();
        QElapsedTimer sinceMoved;
        sinceMoved.start();
        double flingY = movedY;
        QMetaObject::invokeMethod(v, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -kFlingVelocity));
        // A new fling each time the last one has moved the list and slowed
        // to a third. A fling given against the end of the list moves
        // nothing and leaves the view "moving" at no speed: given again on
        // every tick it would never end, so a list that has not moved for a
        // while counts as at its end.
        loop.onTick = [&] {
            const double y = v->property("contentY").toDouble();
            // The end of the list (atYEnd misses it by the fraction of a
            // pixel the margins leave).
            const double lastY = v->property("originY").toDouble() + v->property("contentHeight").toDouble()
                                 + v->property("bottomMargin").toDouble() - v->height();
            if (std::abs(y - movedY) >= 0.5) {
                movedY = y;
                sinceMoved.restart();
            }
            const bool atEnd = y >= lastY - 1 || sinceMoved.elapsed() > kStillMs;
            if (y >= endY || atEnd) {
                flung = true;
                return;
            }
            if (std::abs(y - flingY) >= 0.5
                && std::abs(v->property("verticalVelocity").toDouble()) < kFlingVelocity / 3) {
                flingY = y;
                QMetaObject::invokeMethod(v, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -kFlingVelocity));
            }
        };
        t.restart();
        while (!flung && t.elapsed() < kFlingCapMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        loop.onTick = {};
        if (!flung) {
            loop.stop();
            state.SkipWithError("the fling stalled: the list neither moved on nor reached its end");
            return;
        }
        // Let the last fling run out, as a thumb lifted does (one that has
        // stopped against the end is let go).
        while (v->property("moving").toBool() && t.elapsed() < kFlingCapMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const double y = v->property("contentY").toDouble();
            if (std::abs(y - movedY) >= 0.5) {
                movedY = y;
                sinceMoved.restart();
            } else if (sinceMoved.elapsed() > kStillMs) {
                QMetaObject::invokeMethod(v, "cancelFlick");
                break;
            }
        }
        QElapsedTimer settle;
        settle.start();
        while (!p.inPlace() && settle.elapsed() < kSettleCapMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double settleMs = settle.nsecsElapsed() / 1e6;
        loop.stop();

        std::vector<double> ms = p.frames.take();
        if (ms.empty()) {
            state.SkipWithError("no frames drawn");
            return;
        }
        std::sort(ms.begin(), ms.end());
        const double y = v->property("contentY").toDouble() - v->property("originY").toDouble()
                         + v->property("topMargin").toDouble();
        state.counters["frames"] = double(ms.size());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
        state.counters["worst_ms"] = ms.back();
        state.counters["blocks_over_8ms"] = loop.blocks;
        state.counters["cpu_blocks_over_8ms"] = loop.cpuBlocks;
        state.counters["longest_block_ms"] = loop.longestMs;
        state.counters["longest_block_cpu_ms"] = loop.longestGapCpuMs;
        state.counters["longest_cpu_ms"] = loop.longestCpuMs;
        state.counters["settle_ms"] = settleMs;
        state.counters["late_pages"] = settleMs > 300 ? 1 : 0;
        state.counters["items"] = count;
        state.counters["items_passed"] = std::min<double>(count, y / cellH * columns);
    }
}

void BM_ShowcaseLive(benchmark::State& state) { flingRun(state, false, ContentSection::live, 5000); }
// The showcase's own film category, its 60 posters.
void BM_ShowcasePosters(benchmark::State& state)
{
    flingRun(state, false, ContentSection::movies, 10000, QStringLiteral("Collection"));
}
void BM_GeneratedLive(benchmark::State& state) { flingRun(state, true, ContentSection::live, 5000); }
void BM_GeneratedPosters(benchmark::State& state) { flingRun(state, true, ContentSection::movies, 10000); }
BENCHMARK(BM_ShowcaseLive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowcasePosters)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedLive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedPosters)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
