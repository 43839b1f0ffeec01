// A live section of 100,000 channels from the fixture server over loopback:
// download, parse and store into a real catalogue database, end to end, with
// the loader's own spans (download, parse, store, adopt) as counters. Beside
// it, the same rows written by plain SQLite into the same schema in one
// transaction: the floor any store of these rows has on this disk.
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/playlist_service.h"
#include "support/bench_support.h"
#include "utils/olvo_perf.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Sizes both served bodies and the plain SQLite rows, and is the exact count a load must reach in
// runLoad().
constexpr int kChannels = 100000;

// Channel i gets id 100000 + i, so ids keep six digits, and groups hold 500 channels each: i =
// 99,999 becomes id 199999 in Group 199. BM_RawSqliteInsert builds its rows by the same formulas;
// change both together or the comparison no longer holds.
QByteArray m3uBody(int n)
{
    QByteArray out = "#EXTM3U\n";
    // An entry takes at most 173 bytes at this channel count, so 230 each allocates once and the
    // appends never regrow the buffer.
    out.reserve(qsizetype(n) * 230);
    for (int i = 0; i < n; ++i) {
        const QByteArray id = QByteArray::number(100000 + i);
        out += "#EXTINF:-1 tvg-id=\"ch" + id + ".example\" tvg-logo=\"http://logos.example/" + id +
               ".png\" group-title=\"Group " + QByteArray::number(i / 500) + "\",Channel " + id +
               "\nhttp://provider.example:8080/live/user/pass/" + id + ".ts\n";
    }
    return out;
}

// Both bodies are rendered here once, so during a timed load the handlers only hand out finished
// bytes instead of generating 100,000 entries.
struct Fixture {
    FixtureServer server;
    XtreamPanel panel;
    QByteArray liveJson;
    QByteArray m3u;
    Fixture()
    {
        XtreamPanel::Config c;
        c.liveCount = kChannels;
        c.radioCount = 0;
        c.categoriesPerSection = 40;
        liveJson = XtreamPanel::liveStreamsJson(c);
        panel.config() = c;
        m3u = m3uBody(kChannels);
        // The handler captures this copy by value. QByteArray shares its data implicitly, so the
        // large body is not duplicated and the handler does not depend on the Fixture's address.
        const QByteArray body = liveJson;
        panel.overrideAction("get_live_streams", [body](const FixtureRequest&) { return FixtureResponse::json(body); });
        panel.install(server);
        const QByteArray list = m3u;
        server.route("/list.m3u", [list](const FixtureRequest&) { return FixtureResponse::text(list); });
        // Comes last: from here requests are answered on another thread, so the routes and the
        // panel must already be in place.
        server.startInThread();
    }
};

Fixture& fixture()
{
    // Created on first use and kept until exit, so the Xtream and M3U benchmarks share one server
    // and one set of bodies.
    static Fixture f;
    return f;
}

// The loader's spans of each run, by name.
struct SpanLog {
    // Guards ms, since a span may be reported from a thread other than the one running the
    // benchmark.
    QMutex lock;
    std::map<QString, std::vector<double>> ms;
    void install()
    {
        // The sink keeps a pointer to this log, so the log must stay alive until report() removes
        // the sink.
        OlvoPerf::setSink([this](const QString& name, qint64 elapsed, const QVariantMap&) {
            if (!name.startsWith(QLatin1String("live.")))
                return;
            QMutexLocker l(&lock);
            ms[name].push_back(double(elapsed));
        });
    }
    void report(benchmark::State& state)
    {
        // Removed before reading, so later spans no longer reach this log.
        OlvoPerf::setSink({});
        QMutexLocker l(&lock);
        for (auto& [name, values] : ms) {
            std::sort(values.begin(), values.end());
            // A name enters the map only with a first value, so the list is never empty. Five
            // values give index 2, the true median; an even count gives the upper of the middle
            // two. mid(5) drops the "live." prefix, so live.parse becomes parse_ms.
            state.counters[(name.mid(5) + QStringLiteral("_ms")).toStdString()] = values[values.size() / 2];
        }
    }
};

// The HTTP client and playlist service are set up once and reused by all iterations, while each
// iteration gets a new database, store and loader, so no load finds rows from an earlier one.
void runLoad(benchmark::State& state, bool xtream)
{
    Fixture& f = fixture();
    SpanLog spans;
    spans.install();
    std::vector<double> openMs;
    HttpClient http;
    PlaylistService playlists;
    playlists.setHttp(&http);
    QTemporaryDir work;
    playlists.setWorkDir(work.filePath("downloads"));
    AuthStatus record;
    record.status = "ok";
    if (xtream) {
        record.playlistType = "xtream";
        record.xtreamUrl = f.server.baseUrl();
        record.xtreamUsername = "demo";
        record.xtreamPassword = "demo";
    } else {
        record.playlistType = "m3u";
        record.playlistUrl = f.server.url("/list.m3u").toString();
    }
    playlists.attach(record);
    std::vector<double> wallMs;
    for (auto _ : state) {
        // Declaration order matters: destruction runs backwards, so the loader goes before the
        // store it points to, the store before the database, and the database before its directory
        // is deleted.
        QTemporaryDir dbDir;
        auto db = std::make_unique<CatalogDatabase>(dbDir.path());
        CatalogDatabaseSectionStore store(db.get());
        CatalogSectionLoader loader;
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        // The catalogue database is open before any load (the app opens it
        // at start); its creation is timed on its own.
        QElapsedTimer clock;
        clock.start();
        // The count itself is discarded; the query is there to have the database open before the
        // clock restarts.
        olvobench::run(db->sectionCount(QStringLiteral("live")));
        openMs.push_back(double(clock.elapsed()));
        clock.start();
        olvobench::run(loader.ensureSectionLoaded(CatalogSection::live, true));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The benchmark library takes seconds: 1,250 ms is passed as 1.25. With manual time, only
        // this value counts, not the setup around it.
        state.SetIterationTime(ms / 1e3);
        wallMs.push_back(ms);
        // A partial load would look fast, so anything but the full count marks the run as failed.
        // The time is stored before this check, so the median below has at least one value even
        // then.
        if (loader.statusOf(CatalogSection::live).count != kChannels)
            state.SkipWithError("live section not loaded");
    }
    std::sort(wallMs.begin(), wallMs.end());
    state.counters["median_ms"] = wallMs[wallMs.size() / 2];
    spans.report(state);
    std::sort(openMs.begin(), openMs.end());
    state.counters["db_open_ms"] = openMs[openMs.size() / 2];
    state.SetItemsProcessed(state.iterations() * kChannels);
    state.counters["body_MB"] = double(xtream ? f.liveJson.size() : f.m3u.size()) / 1e6;
}

void BM_LiveSectionXtreamEndToEnd(benchmark::State& state) { runLoad(state, true); }
void BM_LiveSectionM3uEndToEnd(benchmark::State& state) { runLoad(state, false); }
BENCHMARK(BM_LiveSectionXtreamEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_LiveSectionM3uEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The peer: the M3U body's rows (the Xtream answer's carry the same texts)
// inserted with plain SQLite, same table, indexes and settings as the
// catalogue database, one transaction.
void BM_RawSqliteInsert(benchmark::State& state)
{
    struct Row {
        QByteArray id, name, url, logo, group, tvg;
    };
    // Built before timing, and owns the bytes the statement binds without copying.
    std::vector<Row> rows;
    rows.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        const QByteArray id = QByteArray::number(100000 + i);
        rows.push_back({id, "Channel " + id, "http://provider.example:8080/live/user/pass/" + id + ".ts",
                        "http://logos.example/" + id + ".png", "Group " + QByteArray::number(i / 500),
                        "ch" + id + ".example"});
    }
    // Accepts SQLITE_DONE as well, because that is what sqlite3_step returns for a finished
    // INSERT.
    auto check = [&state](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            state.SkipWithError(sqlite3_errstr(rc));
    };
    std::vector<double> wallMs;
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        check(sqlite3_open(dir.filePath("raw.db").toUtf8().constData(), &db));
        // The indexes exist before the first row, so each insert also updates all three, and that
        // cost is part of the measured time. The negative cache_size is in KiB, giving 16 MiB.
        check(sqlite3_exec(db,
                           "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384;"
                           "CREATE TABLE channels (section TEXT NOT NULL, ord INTEGER NOT NULL, id TEXT, name TEXT, "
                           "stream_url TEXT, logo_url TEXT, group_title TEXT, type TEXT, tvg_id TEXT);"
                           "CREATE INDEX idx_channels_section_ord ON channels(section, ord);"
                           "CREATE INDEX idx_channels_section_group_ord ON channels(section, group_title, ord);"
                           "CREATE INDEX idx_channels_stream_url ON channels(stream_url);",
                           nullptr, nullptr, nullptr));
        QElapsedTimer clock;
        clock.start();
        // Without an explicit transaction, every INSERT would commit on its own, and the commits
        // would dominate the time.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
        sqlite3_stmt* ins = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO channels (section, ord, id, name, stream_url, logo_url, group_title, type, "
                                 "tvg_id) VALUES ('live',?,?,?,?,?,?,'live',?)",
                                 -1, &ins, nullptr));
        for (int i = 0; i < kChannels; ++i) {
            const Row& r = rows[size_t(i)];
            sqlite3_bind_int(ins, 1, i);
            // SQLITE_STATIC makes SQLite read the bytes in place, so rows must not change or go
            // away while they are bound.
            sqlite3_bind_text(ins, 2, r.id.constData(), int(r.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 3, r.name.constData(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 4, r.url.constData(), int(r.url.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 5, r.logo.constData(), int(r.logo.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 6, r.group.constData(), int(r.group.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 7, r.tvg.constData(), int(r.tvg.size()), SQLITE_STATIC);
            check(sqlite3_step(ins));
            // The statement must be reset before it can be bound again; the next round then
            // overwrites all seven parameters.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        // Read after COMMIT, so writing the transaction to disk is included while closing the
        // database is not.
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        wallMs.push_back(ms);
        sqlite3_close(db);
    }
    std::sort(wallMs.begin(), wallMs.end());
    state.counters["median_ms"] = wallMs[wallMs.size() / 2];
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
