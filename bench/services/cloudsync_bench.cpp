// Cloud sync's data layer: parsing a full pull reply, the operation queue,
// and a push of 100 favourites to the sample backend over loopback.
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_api.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/cloudsync_queue.h"
#include "services/http_client.h"

#include "fixture/fixture_server.h"
#include "fixture/sync_backend.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// 5,000 favourites and 200 history rows with long names and logos: about
// 2.5 MB of text, the largest reply a pull keeps.
const QString& fullPullBody()
{
    static const QString body = [] {
        QJsonArray favs, hist;
        const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        for (int i = 0; i < 5000; ++i)
            favs.append(QJsonObject{
                {"stream_url", QStringLiteral("http://panel.example:8080/movie/someuser/somepass/%1.mkv").arg(100000 + i)},
                {"kind", "movie"},
                {"name", QStringLiteral("A rather long film title number %1 (2024) [4K HDR] - Director's cut edition").arg(i)},
                {"logo_url", QStringLiteral("https://images.example.org/posters/large/%1/poster-original-size-w780.jpg?v=3").arg(i)},
                {"added_at", t0.addSecs(i * 60).toString(Qt::ISODateWithMs)},
                {"meta", QString(120, QLatin1Char('m'))},
                {"padding", QString(140, QLatin1Char('p'))}});
        for (int i = 0; i < 200; ++i)
            hist.append(QJsonObject{
                {"stream_url", QStringLiteral("http://panel.example:8080/series/someuser/somepass/%1.mkv").arg(200000 + i)},
                {"kind", "series"},
                {"name", QStringLiteral("Some series S01 E%1").arg(i)},
                {"position_ms", 60000 + i},
                {"duration_ms", 2700000},
                {"watched_at", t0.addSecs(i * 3600).toString(Qt::ISODateWithMs)}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"favorites", favs}, {"watch_history", hist},
                                                           {"server_time", t0.toString(Qt::ISODate)}})
                                     .toJson(QJsonDocument::Compact));
    }();
    return body;
}

// Wall time is the worker's parse; the CPU column is the calling (UI)
// thread's own share, since it sleeps in its event loop meanwhile.
void BM_ParsePullBodyWorker(benchmark::State& state)
{
    const QString body = fullPullBody();
    for (auto _ : state) {
        PullResult r = olvobench::run(defaultPullParser(body));
        if (r.favorites.size() != 5000)
            state.SkipWithError("wrong parse");
        benchmark::DoNotOptimize(r);
    }
    state.counters["body_chars"] = double(body.size());
}
BENCHMARK(BM_ParsePullBodyWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

SyncOp favOp(int i)
{
    SyncFavorite f;
    f.streamUrl = QStringLiteral("http://panel.example:8080/movie/u/p/%1.mkv").arg(i);
    f.kind = QStringLiteral("movie");
    f.name = QStringLiteral("Film %1").arg(i);
    f.addedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, QTimeZone::utc());
    return SyncOp::favUpsert(f);
}

SyncOp histOp(int i)
{
    SyncHistory h;
    h.streamUrl = QStringLiteral("http://panel.example:8080/series/u/p/%1.mkv").arg(i);
    h.kind = QStringLiteral("series");
    h.name = QStringLiteral("Show S1 E%1").arg(i);
    h.positionMs = i * 1000;
    h.watchedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, QTimeZone::utc());
    return SyncOp::histUpsert(h);
}

void BM_QueuePut(benchmark::State& state)
{
    // 10,000 puts over 600 keys: position updates coalescing on few titles.
    QList<SyncOp> ops;
    for (int i = 0; i < 10000; ++i)
        ops.append(i % 2 ? favOp(i % 300) : histOp(i % 300));
    for (auto _ : state) {
        SyncQueue q;
        for (const SyncOp& op : ops)
            q.put(op);
        benchmark::DoNotOptimize(q.size());
    }
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_QueuePut)->Unit(benchmark::kMillisecond);

void BM_QueueEncodeDecode500(benchmark::State& state)
{
    SyncQueue q;
    for (int i = 0; i < 500; ++i)
        q.put(i % 2 ? favOp(i) : histOp(i));
    for (auto _ : state) {
        const QByteArray text = q.encode();
        SyncQueue back = SyncQueue::decode(QString::fromUtf8(text));
        if (back.size() != 500)
            state.SkipWithError("lost operations");
    }
}
BENCHMARK(BM_QueueEncodeDecode500)->Unit(benchmark::kMillisecond);

void BM_Push100FavouritesLoopback(benchmark::State& state)
{
    FixtureServer server;
    server.startInThread();
    SyncBackendOptions options;
    options.appKey = QStringLiteral("bench-key");
    installSyncBackend(server, options);
    HttpClient http;
    BackendGate gate;
    CloudSyncApi api(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), options.appKey, &http), &gate);
    const PairStartResult start = olvobench::run(api.pairStart(QString(), QStringLiteral("VN:01:02:03:04:05"), QString()));
    PushBatch batch;
    for (int i = 0; i < 100; ++i)
        batch.favoritesUpsert.append(favOp(i).fav);
    for (auto _ : state) {
        QDateTime t = olvobench::run(api.statePush(batch, true, start.syncGroupId, QStringLiteral("VN:01:02:03:04:05")));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_Push100FavouritesLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
