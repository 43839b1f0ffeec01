// The series page to its episodes over loopback: from the page's start to
// the seasons and episodes shown with their progress, the provider panel
// of the fixture server answering "get_series_info" on its own thread. Two
// series: the sample one (two seasons, eight episodes) and a long one
// (12 seasons of 30 episodes), each asked of the panel (the client's memory
// cache emptied) and answered from that cache on a second open. The progress
// of the first season is read from a real StorageService with a position
// stored for every episode.
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "screens/series_detail_screen.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/xtream_client.h"
#include "support/bench_support.h"
#include "utils/frame_scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Shared by the answer, the stored progress and the episode counter, so the three stay in step: 12
// * 30 = 360 episodes.
constexpr int kLongSeasons = 12;
constexpr int kLongEpisodes = 30;

// Builds the panel's answer for the long series. The episodes sit in an object keyed by the season
// number as text, "1" to "12", since the keys of a JSON object are strings.
QByteArray longSeriesAnswer()
{
    QJsonObject episodes;
    for (int s = 1; s <= kLongSeasons; ++s) {
        QJsonArray list;
        // The id is a 9, two digits of season and three of episode: season 1 episode 1 is
        // "901001", season 12 episode 30 is "912030". The progress stored in Rig's constructor
        // relies on this format.
        for (int e = 1; e <= kLongEpisodes; ++e)
            list.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("9%1%2").arg(s, 2, 10, QLatin1Char('0')).arg(e, 3, 10, QLatin1Char('0'))},
                {QStringLiteral("episode_num"), e},
                {QStringLiteral("title"), QStringLiteral("Episode title %1").arg(e)},
                {QStringLiteral("container_extension"), QStringLiteral("mkv")},
                {QStringLiteral("info"),
                 QJsonObject{{QStringLiteral("duration"), QStringLiteral("00:45:00")},
                             {QStringLiteral("plot"), QStringLiteral("A longer plot of an episode, as panels send them.")},
                             {QStringLiteral("movie_image"), QStringLiteral("http://posters.example/t/p/w300/%1.jpg").arg(e)}}}});
        episodes.insert(QString::number(s), list);
    }
    const QJsonObject info{{QStringLiteral("name"), QStringLiteral("Long Show")},
                           {QStringLiteral("plot"), QStringLiteral("A long show.")},
                           {QStringLiteral("releaseDate"), QStringLiteral("2001-09-09")},
                           {QStringLiteral("backdrop_path"), QJsonArray{QStringLiteral("http://posters.example/t/p/original/b.jpg")}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("info"), info}, {QStringLiteral("episodes"), episodes}})
        .toJson(QJsonDocument::Compact);
}

// Member order matters: prefs takes its path from dir and storage takes a pointer to prefs, so
// each is declared after what it uses.
struct Rig {
    FixtureServer server;
    XtreamPanel panel;
    HttpClient http;
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    StorageService storage{&prefs};
    ManualFrameScheduler frames;

    Rig()
    {
        // Built once and captured by the handler, so an open of the long series is not charged for
        // building 360 episodes.
        const QByteArray longAnswer = longSeriesAnswer();
        panel.overrideAction(QStringLiteral("get_series_info"), [longAnswer, this](const FixtureRequest& req) {
            if (req.queryItem(QStringLiteral("series_id")) == QLatin1String("long"))
                return FixtureResponse::json(longAnswer);
            SeriesInfoOptions o;
            return FixtureResponse::json(seriesInfoJson(req.queryItem(QStringLiteral("series_id")), o));
        });
        panel.install(server);
        server.startInThread();
        // Covers season 1 of the long series: e = 1 gives "ep_901001", the answer's id behind
        // "ep_". 2,700,000 ms is the 45 minutes the answer states, and 600,000 ms puts each
        // position 10 minutes in.
        for (int e = 1; e <= kLongEpisodes; ++e) {
            const QString id = QStringLiteral("ep_901%1").arg(e, 3, 10, QLatin1Char('0'));
            olvobench::run(storage.setVodDuration(id, 2'700'000));
            olvobench::run(storage.setVodPosition(id, 600'000, true));
        }
    }

    // The result points into this Rig, so the Rig has to outlive every page given these sources;
    // the static one in rig() does.
    SeriesDetailSources sources()
    {
        SeriesDetailSources s;
        const QString base = server.baseUrl();
        s.record = [base]() {
            AuthStatus a;
            a.xtreamUrl = base;
            a.xtreamUsername = QStringLiteral("demo");
            a.xtreamPassword = QStringLiteral("demo");
            return std::optional<AuthStatus>(a);
        };
        s.http = &http;
        s.storage = &storage;
        s.frames = &frames;
        s.languageCode = QStringLiteral("en");
        return s;
    }
};

// Built on the first call and kept until the process ends, so the server, the storage and its
// stored positions are shared by all runs.
Rig& rig()
{
    static Rig r;
    return r;
}

// Start to the episodes shown with their progress; milliseconds.
double openOnce(const QString& id)
{
    SeriesDetailScreenState page;
    page.setSources(rig().sources());
    Channel series;
    series.id = id;
    series.name = id == QLatin1String("long") ? QStringLiteral("Long Show") : QStringLiteral("Breaking Bad");
    series.type = QStringLiteral("series");
    // Needs a non-empty progress, which is why positions are stored for both series before they
    // are opened.
    bool shown = false;
    QObject::connect(&page, &SeriesDetailScreenState::episodesChanged, &page, [&] {
        // The second report is the progress of the selected season.
        if (!page.loading() && !page.selectedEpisodes().isEmpty() && !page.progress().isEmpty())
            shown = true;
    });
    page.setSeries(series);
    // Started once the page has its sources and its series, so only start() and what follows it
    // are timed.
    QElapsedTimer t;
    t.start();
    page.start();
    // Ends on success, on the page's error or after 10 s. Events are processed here because this
    // function holds the thread until it returns.
    while (!shown && !page.hasError() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // A negative result stands for failure, be it the page's error or the time limit; the caller
    // tests for ms < 0.
    if (!shown)
        return -1;
    return ms;
}

void BM_SeriesPageToEpisodes(benchmark::State& state)
{
    const QString id = state.range(0) ? QStringLiteral("long") : QStringLiteral("70000");
    const bool cached = state.range(1) != 0;
    // The long series got its positions in Rig's constructor. The sample one gets them here,
    // "ep_7000011" to "ep_7000013", ahead of the loop and so outside the timing.
    if (id != QLatin1String("long"))
        for (int e = 1; e <= 3; ++e) {
            const QString epId = QStringLiteral("ep_700001%1").arg(e);
            olvobench::run(rig().storage.setVodDuration(epId, 2'700'000));
            olvobench::run(rig().storage.setVodPosition(epId, 600'000, true));
        }
    double worst = 0;
    for (auto _ : state) {
        // Done on every pass, since the open timed in the pass before can have filled the cache,
        // which belongs to the class and not to one page.
        if (!cached)
            XtreamClient::clearSeriesInfoCache();
        else
            openOnce(id); // fills the cache
        const double ms = openOnce(id);
        if (ms < 0) {
            state.SkipWithError("the page did not show its episodes");
            return;
        }
        worst = std::max(worst, ms);
        // Manual time is given in seconds, so 250 ms goes in as 0.25. Emptying the cache and the
        // open that fills it stay out of the figure.
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["episodes"] = id == QLatin1String("long") ? kLongSeasons * kLongEpisodes : 8;
}
BENCHMARK(BM_SeriesPageToEpisodes)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"long", "cached"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
