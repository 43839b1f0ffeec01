// The TV browser's two searches at 100,000 items. Live search: the corpus of
// 100,000 channels built on the UI loop in slices, and a query of about
// 1,500 hits (its time and the longest slice). Peer in the same run: a
// QSortFilterProxyModel substring filter over the same names (its one
// blocking pass). Master search: the first page after the typing pause over
// 100,000 titles, from the prepared store and from catalog.db, with the
// longest block of the UI loop while it runs. Figures only: nothing fails
// on time.
#include "screens/browser_screen.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/epg_guide_search.h"
#include "services/parental_service.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "support/bench_support.h"
#include "support/name_corpus.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <limits>

namespace {

constexpr int kItems = 100000;
constexpr int kWantedHits = 1500;

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

const QStringList& names()
{
    static const QStringList n = olvobench::generatedNames(kItems, 11);
    return n;
}

QList<Channel> liveChannels()
{
    static const QList<Channel> list = [] {
        QList<Channel> out;
        out.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = names().at(i);
            c.streamUrl = QStringLiteral("http://provider.example:8080/live/u/p/%1.ts").arg(i);
            c.groupTitle = QStringLiteral("Group %1").arg(i % 500);
            c.type = QStringLiteral("live");
            out.append(c);
        }
        return out;
    }();
    return list;
}

// Words of the names with at least `wanted` titles each, fewest first: each
// a query with at least that many hits.
QStringList queriesWithAtLeast(int wanted)
{
    QHash<QString, int> counts;
    for (const QString& name : names()) {
        QSet<QString> seen;
        for (const QString& w : name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (w.size() >= 3 && w.at(0).isLetter() && !seen.contains(w)) {
                seen.insert(w);
                ++counts[w];
            }
    }
    QList<std::pair<int, QString>> found;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= wanted)
            found.append({it.value(), it.key()});
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& f : found)
        out.append(f.second);
    return out;
}

QString queryWithAbout(int wanted) { return queriesWithAtLeast(wanted).value(0); }

// The longest stretch the UI loop went without running a zero-delay timer.
class LoopProbe {
public:
    LoopProbe()
    {
        _timer.setInterval(0);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const double gap = _since.nsecsElapsed() / 1e6;
            _longest = std::max(_longest, gap);
            _since.start();
        });
    }
    void start()
    {
        _longest = 0;
        _since.start();
        _timer.start();
    }
    double stop()
    {
        _timer.stop();
        return std::max(_longest, _since.nsecsElapsed() / 1e6);
    }

private:
    QTimer _timer;
    QElapsedTimer _since;
    double _longest = 0;
};

template <class F>
void spinUntil(F done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs `task` on the loop to its end, the probe watching.
template <class T>
T onLoop(QCoro::Task<T> task, LoopProbe& probe, double* longestMs)
{
    std::optional<T> out;
    bool finished = false;
    probe.start();
    QCoro::connect(std::move(task), qApp, [&](T value) {
        out = std::move(value);
        finished = true;
    });
    spinUntil([&] { return finished; });
    *longestMs = probe.stop();
    return std::move(*out);
}

void BM_LiveCorpusBuild(benchmark::State& state)
{
    const QList<Channel> channels = liveChannels();
    LoopProbe probe;
    double longest = 0;
    for (auto _ : state) {
        double block = 0;
        GuideSearchCorpusPtr corpus =
            onLoop(buildGuideSearchCorpus(channels, QByteArray(), [] { return false; }), probe, &block);
        longest = std::max(longest, block);
        if (!corpus || corpus->channels.size() != kItems)
            state.SkipWithError("no corpus");
    }
    state.counters["longest_slice_ms"] = longest;
}
BENCHMARK(BM_LiveCorpusBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LiveQuery1500(benchmark::State& state)
{
    LoopProbe probe;
    double block = 0;
    const GuideSearchCorpusPtr corpus =
        onLoop(buildGuideSearchCorpus(liveChannels(), QByteArray(), [] { return false; }), probe, &block);
    const QString query = queryWithAbout(kWantedHits);
    double longest = 0;
    int hits = 0;
    int total = 0;
    for (auto _ : state) {
        std::optional<GuideSearchResult> result =
            onLoop(searchGuideChannels(corpus, query, [] { return false; }, kWantedHits), probe, &block);
        longest = std::max(longest, block);
        if (!result) {
            state.SkipWithError("no result");
            break;
        }
        hits = int(result->hits.size());
        total = result->total;
    }
    state.SetLabel(query.toStdString());
    state.counters["hits"] = hits;
    state.counters["matches"] = total;
    state.counters["longest_slice_ms"] = longest;
}
BENCHMARK(BM_LiveQuery1500)->Unit(benchmark::kMillisecond)->Iterations(10);

// Peer: the same names behind a QSortFilterProxyModel; setting the filter
// re-filters every row in one pass on the calling thread.
void BM_PeerProxyFilter(benchmark::State& state)
{
    QStringListModel source(names());
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    const QString query = queryWithAbout(kWantedHits);
    int rows = 0;
    double longest = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(QString());
        QElapsedTimer pass;
        pass.start();
        proxy.setFilterFixedString(query);
        rows = proxy.rowCount();
        const double ms = pass.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.SetLabel(query.toStdString());
    state.counters["hits"] = rows;
    state.counters["longest_loop_block_ms"] = longest;
}
BENCHMARK(BM_PeerProxyFilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// 100,000 titles in 50 categories, in the prepared store and catalog.db.
QString vodStores()
{
    const QString dir = tempDir().filePath(QStringLiteral("stores"));
    if (QDir(dir).exists())
        return dir;
    QDir().mkpath(dir);
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> cats(50);
    for (int c = 0; c < 50; ++c)
        cats[c].name = QStringLiteral("Category %1").arg(c);
    QVector<quint32> positions;
    QList<Channel> rows;
    records.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const QString& cat = cats[i % 50].name;
        PreparedRecord r{QString::number(i), names().at(i),
                         QStringLiteral("http://provider.example/movie/u/p/%1.mkv").arg(i),
                         QStringLiteral("https://image.example/t/p/w300/%1.jpg").arg(i), cat, QStringLiteral("movie")};
        records.append(r);
        cats[i % 50].ordinals.append(quint32(i));
        positions.append(quint32(i));
        Channel ch;
        ch.id = r.id;
        ch.name = r.name;
        ch.streamUrl = r.streamUrl;
        ch.logoUrl = r.logoUrl;
        ch.groupTitle = cat;
        ch.type = r.type;
        rows.append(ch);
    }
    PreparedStoreWriter::writeAll(cats, dir, {}, positions, 0, records, QStringLiteral("movies"), 0);
    CatalogDatabase db(dir);
    olvobench::run(db.replaceSection(QStringLiteral("movies"), rows));
    return dir;
}

struct HeldTimer : MasterSearchTimer {
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    void cancel() override { *live = false; }
};

// A movies browser over the stores: the prepared store, or catalog.db when
// an M3U record is attached.
struct VodWorld {
    ManualClock clock;
    Prefs prefs{tempDir().filePath("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    ManualFrameScheduler frames;
    CatalogSectionLoader loader;
    PlaylistService playlists;
    std::unique_ptr<PreparedCatalogService> prepared;
    std::unique_ptr<CatalogDatabase> db;
    std::vector<std::pair<std::shared_ptr<bool>, std::function<void()>>> fires;
    struct Counts : SectionStore {
        QCoro::Task<bool> replaceSectionIfChanged(QString, QList<Channel>) override { co_return false; }
        QCoro::Task<int> sectionCount(QString) override { co_return kItems; }
        QCoro::Task<std::optional<qint64>> lastSyncMs(QString) override { co_return std::optional<qint64>(1); }
    } counts;

    explicit VodWorld(bool useDatabase)
    {
        const QString dir = vodStores();
        prepared = std::make_unique<PreparedCatalogService>(dir);
        db = std::make_unique<CatalogDatabase>(dir);
        loader.setStore(&counts);
        loader.setPreparedInfo([](QString) -> QCoro::Task<std::optional<PreparedSectionInfo>> { return info(); });
        if (useDatabase) {
            AuthStatus a;
            a.status = QStringLiteral("ok");
            a.playlistType = QStringLiteral("m3u");
            a.playlistUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
            playlists.attach(a);
            loader.setPlaylistService(&playlists);
        }
        olvobench::run(loader.refreshStatuses());
    }
    static QCoro::Task<std::optional<PreparedSectionInfo>> info() { co_return PreparedSectionInfo{kItems, 1}; }

    std::unique_ptr<BrowserScreenState> open()
    {
        BrowserSources s;
        s.catalog = []() { return PlaylistDataPtr(); };
        s.loader = &loader;
        s.prepared = prepared.get();
        s.database = db.get();
        s.guard = &guard;
        s.frames = &frames;
        s.tier = DeviceTier::mid;
        s.delay = [](int, std::function<void()>) {};
        s.masterTimers = [this](int, std::function<void()> fire) -> std::unique_ptr<MasterSearchTimer> {
            auto t = std::make_unique<HeldTimer>();
            fires.emplace_back(t->live, std::move(fire));
            return t;
        };
        auto state = std::make_unique<BrowserScreenState>();
        state->setSources(s);
        state->setSection(ContentSection::movies);
        state->start();
        return state;
    }
    void endPause()
    {
        auto now = std::move(fires);
        fires.clear();
        for (auto& [live, fire] : now)
            if (*live)
                fire();
    }
};

// From the end of the typing pause to the first page of hits on screen.
void BM_MasterFirstPage(benchmark::State& state)
{
    const bool useDatabase = state.range(0) == 1;
    VodWorld w(useDatabase);
    // Distinct queries, so no answer comes from a cache of earlier ones.
    const QStringList queries = queriesWithAtLeast(kWantedHits / 4);
    auto s = w.open();
    spinUntil([&] { return s->dataReady() && !s->dbBusy() && !s->dbFetching(); });
    // Held timers stand for the pause and the preparing re-polls: each runs
    // as soon as it is asked for.
    auto firstPage = [&] {
        spinUntil([&] {
            w.endPause();
            return !s->master()->loading() && s->master()->hitCount() > 0;
        });
    };
    s->setChQuery(queries.last()); // warms the names index once, outside the figures
    firstPage();
    LoopProbe probe;
    double longest = 0;
    int shown = 0;
    int next = 0;
    for (auto _ : state) {
        s->_clearMaster();
        s->setChQuery(queries.at(next++ % std::max<qsizetype>(1, queries.size() - 1)));
        QElapsedTimer page;
        page.start();
        probe.start();
        firstPage();
        longest = std::max(longest, probe.stop());
        state.SetIterationTime(page.nsecsElapsed() / 1e9);
        shown = s->master()->hitCount();
    }
    state.counters["queries"] = double(std::min<qsizetype>(next, queries.size() - 1));
    state.counters["first_page_hits"] = shown;
    state.counters["longest_loop_block_ms"] = longest;
}
BENCHMARK(BM_MasterFirstPage)->Arg(0)->Arg(1)->ArgNames({"database"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
