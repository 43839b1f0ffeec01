// Cloud sync: parsing a full pull reply, the operation queue, a push of 100
// favourites to the sample backend over loopback, the full favourites
// merge, the history merge, continue-watching identities, and two engines
// of one group converging on loopback.
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_api.h"
#include "services/cloudsync/cloudsync_apply.h"
#include "services/cloudsync/cloudsync_service.h"
#include "services/prefs.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/cloudsync_queue.h"
#include "services/http_client.h"

#include "fixture/fixture_server.h"
#include "fixture/sync_backend.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// 5,000 favourites and 200 history rows with long names and logos: about
// 2.5 MB of text, the largest reply a pull keeps.
const QString& fullPullBody()
{
    // Built on the first call and kept for the rest of the process; later calls return the same
    // string without composing the JSON again.
    static const QString body = [] {
        QJsonArray favs, hist;
        const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Stream numbers run from 100000 to 104999 and the added times are one minute apart, so
        // row 4999 is dated 3 days, 11 hours and 19 minutes after t0. The 120-character meta and
        // 140-character padding bring a row up to size.
        for (int i = 0; i < 5000; ++i)
            favs.append(QJsonObject{
                {"stream_url", QStringLiteral("http://panel.example:8080/movie/someuser/somepass/%1.mkv").arg(100000 + i)},
                {"kind", "movie"},
                {"name", QStringLiteral("A rather long film title number %1 (2024) [4K HDR] - Director's cut edition").arg(i)},
                {"logo_url", QStringLiteral("https://images.example.org/posters/large/%1/poster-original-size-w780.jpg?v=3").arg(i)},
                {"added_at", t0.addSecs(i * 60).toString(Qt::ISODateWithMs)},
                {"meta", QString(120, QLatin1Char('m'))},
                {"padding", QString(140, QLatin1Char('p'))}});
        // These numbers start at 200000, clear of the favourites' range, so no history row shares
        // a stream with a favourite.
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
    // Fetched before the loop, so a first call that has to compose the body is not timed. The copy
    // shares the static string's data.
    const QString body = fullPullBody();
    for (auto _ : state) {
        // run() waits on this thread for the parser's task to finish. A result without exactly
        // 5,000 favourites is reported as an error, so a parser that drops rows can't pass for a
        // fast one.
        PullResult r = olvobench::run(defaultPullParser(body));
        if (r.favorites.size() != 5000)
            state.SkipWithError("wrong parse");
        benchmark::DoNotOptimize(r);
    }
    state.counters["body_chars"] = double(body.size());
}
// Real time also decides how many iterations the library runs. The CPU time of a mostly sleeping
// thread would make it choose far too many.
BENCHMARK(BM_ParsePullBodyWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The number decides both the stream URL and the added time. Two calls with the same i describe
// the same favourite, and a higher i is later by that many milliseconds.
SyncOp favOp(int i)
{
    SyncFavorite f;
    f.streamUrl = QStringLiteral("http://panel.example:8080/movie/u/p/%1.mkv").arg(i);
    f.kind = QStringLiteral("movie");
    f.name = QStringLiteral("Film %1").arg(i);
    f.addedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, QTimeZone::utc());
    return SyncOp::favUpsert(f);
}

// The path holds /series/ where favOp() has /movie/, so histOp(5) and favOp(5) stand for different
// streams.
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
    // Odd steps give favourites and even steps give history rows, and the numbers start again
    // after 300: steps 1 and 301 both make favOp(1), so the later put meets an operation the queue
    // already holds. The list is built ahead of the loop to keep string formatting out of the
    // time.
    for (int i = 0; i < 10000; ++i)
        ops.append(i % 2 ? favOp(i % 300) : histOp(i % 300));
    for (auto _ : state) {
        // An empty queue for each iteration. With a kept one, the second pass would find all its
        // keys present and measure replacement alone.
        SyncQueue q;
        for (const SyncOp& op : ops)
            q.put(op);
        benchmark::DoNotOptimize(q.size());
    }
    // Counts single puts, 10,000 to an iteration, so the report also shows a rate per operation.
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_QueuePut)->Unit(benchmark::kMillisecond);

void BM_QueueEncodeDecode500(benchmark::State& state)
{
    SyncQueue q;
    // Without a modulo on the number each put has a stream of its own: 250 odd favourites and 250
    // even history rows. Nothing coalesces, so a complete round trip has to give back exactly 500
    // operations.
    for (int i = 0; i < 500; ++i)
        q.put(i % 2 ? favOp(i) : histOp(i));
    for (auto _ : state) {
        const QByteArray text = q.encode();
        // encode() returns bytes while decode() takes a QString, so the UTF-8 conversion is part
        // of the measured round trip.
        SyncQueue back = SyncQueue::decode(QString::fromUtf8(text));
        if (back.size() != 500)
            state.SkipWithError("lost operations");
    }
}
BENCHMARK(BM_QueueEncodeDecode500)->Unit(benchmark::kMillisecond);

void BM_Push100FavouritesLoopback(benchmark::State& state)
{
    // The API object works through raw pointers to the HTTP client and the gate. Both are declared
    // before it and so destroyed after it; keep that order when adding locals. The base URL is
    // read once the server has been started.
    FixtureServer server;
    server.startInThread();
    SyncBackendOptions options;
    options.appKey = QStringLiteral("bench-key");
    installSyncBackend(server, options);
    HttpClient http;
    BackendGate gate;
    CloudSyncApi api(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), options.appKey, &http), &gate);
    // Pairing comes first because the pushes need the id of the group it opens. They also name the
    // same device address that paired here.
    const PairStartResult start = olvobench::run(api.pairStart(QString(), QStringLiteral("VN:01:02:03:04:05"), QString()));
    PushBatch batch;
    // Only the favourite inside the operation is used; the batch carries plain rows. It is filled
    // once, so later iterations send rows the backend has already received.
    for (int i = 0; i < 100; ++i)
        batch.favoritesUpsert.append(favOp(i).fav);
    for (auto _ : state) {
        QDateTime t = olvobench::run(api.statePush(batch, true, start.syncGroupId, QStringLiteral("VN:01:02:03:04:05")));
        benchmark::DoNotOptimize(t);
    }
}
// The thread mostly waits for the loopback server, which works on a thread of its own. Wall time
// covers the whole round trip; this thread's CPU time would miss the server's part.
BENCHMARK(BM_Push100FavouritesLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();


// The local side and the pulled side of a full merge: 5,000 favourites
// each, half of them the same streams under another spelling.
QStringList localFavourites()
{
    QStringList out;
    // Numbers 100000 to 104999, with one login and a lower-case host. pulledFavourites() is laid
    // out against this range.
    for (int i = 0; i < 5000; ++i)
        out << QStringLiteral("http://panel.example:8080/movie/someuser/somepass/%1.mkv").arg(100000 + i);
    return out;
}

QList<SyncFavorite> pulledFavourites()
{
    QList<SyncFavorite> out;
    for (int i = 0; i < 5000; ++i) {
        SyncFavorite f;
        // Odd i repeats the local number under an upper-case host and another login: i = 1 gives
        // 100001, the same film with a URL that differs as text. Even i keeps the local spelling
        // but starts at 102500: i = 0 to 2498 are exact local URLs, and i = 2500 gives 105000, the
        // first the local list lacks. The 5,000 rows are therefore 2,500 respelled, 1,250
        // identical and 1,250 new.
        f.streamUrl = i % 2 ? QStringLiteral("http://PANEL.example:8080/movie/other/secret/%1.mkv").arg(100000 + i)
                            : QStringLiteral("http://panel.example:8080/movie/someuser/somepass/%1.mkv").arg(102500 + i);
        f.kind = QStringLiteral("movie");
        f.name = QStringLiteral("Film %1").arg(i);
        f.addedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, QTimeZone::utc());
        out << f;
    }
    return out;
}

// The signature index of the local list and the signatures of the pulled
// URLs (each a loop turn every 400 URLs), then the full merge; the counter
// is the longest UI-loop stall meanwhile.
void BM_FullFavouritesMerge5000x5000(benchmark::State& state)
{
    const QStringList local = localFavourites();
    const QList<SyncFavorite> pulled = pulledFavourites();
    // Left empty, so the merge runs with no local operation waiting to be pushed.
    SyncQueue queue;
    qint64 stall = 0;
    for (auto _ : state) {
        // A new meter for each iteration, started before the first task so that it spans both
        // signature passes and the merge.
        olvobench::StallMeter meter;
        const SignatureIndex index = olvobench::run(localSignatureIndex(local));
        const QHash<QString, QString> sigs = olvobench::run(pulledSignatures(pulled, QSet<QString>(local.begin(), local.end())));
        // Needs both results above, so it comes last. Unlike them it is a plain call, not a task:
        // it runs on this thread from start to end without a turn of the event loop.
        const FavoritesMerge m = mergeFullFavorites(local, queue, pulled, index, false, &sigs);
        benchmark::DoNotOptimize(m);
        // Keeps the worst stall over all iterations, since an average would hide a single long
        // freeze.
        stall = std::max(stall, meter.longestMs());
    }
    state.counters["longest_stall_ms"] = double(stall);
}
BENCHMARK(BM_FullFavouritesMerge5000x5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wraps a value in a task for host callbacks that have to return one. Nothing is awaited, so the
// task is finished when the caller gets it. The value is taken by copy and lives in the coroutine,
// so a callback may pass one of its own locals.
template <typename T>
QCoro::Task<T> readyTask(T value)
{
    co_return value;
}

QCoro::Task<std::optional<QString>> benchMac() { co_return QStringLiteral("VN:01:02:03:04:05"); }

// 200 pulled rows (a third on the catalogue, a third on a line this device
// lacks, a third on its own line but unknown) against 50 local rows, on a
// host that answers at once. CPU time is the measure.
void BM_ApplyHistory200Against50(benchmark::State& state)
{
    // The directory is declared before the preferences and those before the engine, so they are
    // destroyed the other way round: the engine goes while its preferences pointer is still good,
    // and the folder is removed last.
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    CloudSyncDeps deps;
    deps.prefs = &prefs;
    // The crash callbacks do nothing, which keeps reporting out of the measurement.
    deps.crashKey = [](QString, bool) {};
    deps.crashEvent = [](QString, QList<QPair<QString, double>>) {};
    CloudSyncService engine(deps);
    QList<Channel> catalogue;
    QList<LocalHistory> local;
    QList<SyncHistory> rows;
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
    for (int i = 0; i < 200; ++i) {
        // Picks the case of the row: 0 is a film on this device's line that is also put in the
        // catalogue, 1 a film on gone.example, 2 an episode on the own line that the catalogue
        // lacks. Over 200 rows that makes 67, 67 and 66.
        const int kind = i % 3;
        SyncHistory h;
        h.streamUrl = kind == 0   ? QStringLiteral("http://own.example/movie/me/pw/%1.mp4").arg(i)
                      : kind == 1 ? QStringLiteral("http://gone.example/movie/old/pw/%1.mp4").arg(i)
                                  : QStringLiteral("http://own.example/series/me/pw/%1.mkv").arg(i);
        h.kind = kind == 2 ? QStringLiteral("series") : QStringLiteral("movie");
        h.name = kind == 2 ? QStringLiteral("Show %1 - S1 E%2").arg(i % 7).arg(i) : QStringLiteral("Film number %1 (20%2)").arg(i).arg(10 + i % 10);
        h.positionMs = 60000;
        h.durationMs = 6000000;
        // Row 0 is the newest and each later one is a second older, so the rows arrive newest
        // first with no two times equal.
        h.watchedAt = t0.addSecs(-i);
        rows << h;
        // The catalogue entry takes the row's own URL and name, so resolveUrls below finds it by
        // exact URL.
        if (kind == 0) {
            Channel c;
            c.id = QString::number(i);
            c.name = h.name;
            c.streamUrl = h.streamUrl;
            c.type = h.kind;
            catalogue << c;
        }
    }
    for (int i = 0; i < 50; ++i) {
        LocalHistory l;
        l.channel.id = QStringLiteral("l%1").arg(i);
        // The numbers i * 3 + 1 are those of the gone.example films. Local row 2 is "Film number 7
        // (2017)", the very title of pulled row 7, but its URL ends in l2.mp4 on another host. The
        // two can be paired by title, not by URL.
        l.channel.name = QStringLiteral("Film number %1 (20%2)").arg(i * 3 + 1).arg(10 + (i * 3 + 1) % 10);
        l.channel.streamUrl = QStringLiteral("http://own.example/movie/me/pw/l%1.mp4").arg(i);
        l.channel.type = QStringLiteral("movie");
        l.positionMs = 1000;
        local << l;
    }
    CloudSyncHost host;
    host.mac = [] { return benchMac(); };
    host.attachSink = [](SyncSink* s) { return s; };
    // Stands in for the catalogue lookup: one pass over the 67 entries with a hash set of the
    // wanted URLs. Like the other answers here it is ready at once, so the time is not spent
    // waiting for a database.
    host.resolveUrls = [&catalogue](QStringList urls) {
        const QSet<QString> want(urls.begin(), urls.end());
        QList<Channel> out;
        for (const Channel& c : catalogue)
            if (want.contains(c.streamUrl))
                out << c;
        return readyTask(out);
    };
    host.historySnapshot = [&local] { return readyTask(local); };
    // Reports a change whenever there are entries but stores nothing. The local list stays at its
    // 50 rows, and each iteration merges against the same ones.
    host.applyRemoteHistory = [](QList<RemoteHistoryEntry> entries, std::function<bool(const QString&)>, bool) {
        return readyTask(!entries.isEmpty());
    };
    // Returns the function that judges a URL rather than a judgement. URLs on gone.example count
    // as a dead line and all others as the device's own active line.
    host.lineStateOf = []() -> CloudSyncHost::LineState {
        return [](const QString& url) { return url.contains(QLatin1String("gone.example")) ? FavLine::dead : FavLine::ownActive; };
    };
    host.ownerScopeKeyOf = [](QString) { return QString(); };
    host.parentalPinSet = [] { return false; };
    // The host is handed over once its callbacks are set, and before the first merge, which
    // depends on them.
    engine.attachAfterInit(host);
    for (auto _ : state) {
        const bool changed = olvobench::run(engine._applyHistory(rows, true));
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_ApplyHistory200Against50)->Unit(benchmark::kMillisecond);

// The identity of a continue-watching row, its key and its identity-only id.
void BM_CwIdentity10000(benchmark::State& state)
{
    QList<Channel> items;
    for (int i = 0; i < 10000; ++i) {
        Channel c;
        c.id = QString::number(i);
        // Odd items are episodes and even ones films with a language prefix and a quality tag, so
        // both name forms get parsed. Item 7 reads "Some show 7 - S3 E7 - Title".
        c.name = i % 2 ? QStringLiteral("Some show %1 - S%2 E%3 - Title").arg(i % 300).arg(1 + i % 5).arg(i % 20)
                       : QStringLiteral("FR - A rather long film %1 (2019) [4K]").arg(i);
        c.streamUrl = QStringLiteral("http://panel.example:8080/%1/u/p/%2.mkv").arg(i % 2 ? "series" : "movie").arg(i);
        c.type = i % 2 ? QStringLiteral("series") : QStringLiteral("movie");
        items << c;
    }
    for (auto _ : state) {
        int n = 0;
        for (const Channel& c : items)
            if (const auto id = CwIdentity::fromChannel(c)) {
                const QString ik = id->ik();
                const QString cwx = id->cwxId();
                // Adding up the lengths makes the result depend on both strings, so the compiler
                // can't leave out the work of making them.
                n += int(ik.size() + cwx.size());
            }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CwIdentity10000)->Unit(benchmark::kMillisecond);

// Two engines of one group on the sample backend: A pushes a new
// favourite; the time is from B's triggered pull to the favourite in B's
// list.
void BM_TwoPlayersFavouriteConverges(benchmark::State& state)
{
    FixtureServer server;
    server.startInThread();
    SyncBackendOptions options;
    options.appKey = QStringLiteral("bench-key");
    installSyncBackend(server, options);
    HttpClient http;
    BackendGate gate;
    auto api = std::make_shared<CloudSyncApi>(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), options.appKey, &http), &gate);
    const QString macA = QStringLiteral("VN:01:02:03:04:05");
    const QString macB = QStringLiteral("VN:01:02:03:04:06");
    // B opens the group and A joins it with the code B received, so both addresses belong to one
    // group before either engine exists.
    const PairStartResult pair = olvobench::run(api->pairStart(QString(), macB, QString()));
    olvobench::run(api->pairClaim(pair.code, QString(), macA, false, QString()));
    QTemporaryDir dir;
    // The engine holds a raw pointer to the preferences. Being declared after them it is destroyed
    // first; swapping the two members would leave it with a dangling pointer.
    struct Player {
        std::unique_ptr<Prefs> prefs;
        std::unique_ptr<CloudSyncService> engine;
        QStringList favourites;
    };
    // Builds one player with its own preferences file on the shared API. The address source is a
    // plain function pointer, so the lambdas given for it can't capture anything.
    const auto make = [&](const QString& file, QCoro::Task<std::optional<QString>> (*mac)()) {
        auto p = std::make_unique<Player>();
        p->prefs = std::make_unique<Prefs>(dir.filePath(file));
        p->prefs->setCoalesceWrites(false);
        // The group id is stored before the engine is constructed, so the engine finds itself
        // already paired.
        CloudSyncStore(*p->prefs).setGroupId(pair.syncGroupId);
        CloudSyncDeps d;
        d.prefs = p->prefs.get();
        d.api = api;
        d.crashKey = [](QString, bool) {};
        d.crashEvent = [](QString, QList<QPair<QString, double>>) {};
        p->engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = mac;
        h.attachSink = [](SyncSink* s) { return s; };
        // The callbacks keep the address of the Player, not of the unique_ptr. Returning p moves
        // the pointer but leaves the object in place, so the address stays good as long as the
        // caller keeps the player.
        Player* raw = p.get();
        h.favorites = [raw] { return raw->favourites; };
        h.applyRemoteFavorites = [raw](QStringList urls) {
            // Compared before the list is replaced, so the engine hears of a change only when the
            // new list differs in content or order.
            const bool changed = raw->favourites != urls;
            raw->favourites = urls;
            return readyTask(changed);
        };
        p->engine->attachAfterInit(h);
        return p;
    };
    // Static because the captureless lambdas below can reach only static storage. They are
    // assigned separately so that each run of the function sets them again.
    static QString s_macA, s_macB;
    s_macA = macA;
    s_macB = macB;
    auto a = make(QStringLiteral("a.json"), [] { return readyTask<std::optional<QString>>(s_macA); });
    auto b = make(QStringLiteral("b.json"), [] { return readyTask<std::optional<QString>>(s_macB); });
    // Both engines sync once before the loop, which keeps their first-time work out of the timed
    // part.
    olvobench::run(a->engine->want(true));
    olvobench::run(b->engine->want(true));
    int n = 0;
    for (auto _ : state) {
        // Everything A does is left out of the time. Its push is awaited before the timer resumes,
        // so the favourite is on the backend when B starts to pull.
        state.PauseTiming();
        Channel c;
        c.id = QString::number(n);
        c.name = QStringLiteral("Film %1").arg(n);
        // The number goes up only here, after the id and name have used it, so each iteration adds
        // a film B has not seen. A's list also grows by one entry each time.
        c.streamUrl = QStringLiteral("http://panel.example/movie/u/p/%1.mp4").arg(n++);
        c.type = QStringLiteral("movie");
        // The list is changed before the engine is told, because the engine reads it back through
        // the favorites callback.
        a->favourites << c.streamUrl;
        a->engine->onFavorite(c, true);
        olvobench::run(a->engine->want());
        state.ResumeTiming();
        olvobench::run(b->engine->want(false, true));
        if (!b->favourites.contains(c.streamUrl))
            state.SkipWithError("the favourite did not arrive");
    }
}
BENCHMARK(BM_TwoPlayersFavouriteConverges)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
