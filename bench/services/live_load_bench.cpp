// A live section of 100,000 channels from the fixture server over loopback:
// download, parse and store into a real catalogue database, end to end.
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/playlist_service.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChannels = 100000;

QByteArray m3uBody(int n)
{
    QByteArray out = "#EXTM3U\n";
    out.reserve(qsizetype(n) * 230);
    for (int i = 0; i < n; ++i) {
        const QByteArray id = QByteArray::number(100000 + i);
        out += "#EXTINF:-1 tvg-id=\"ch" + id + ".example\" tvg-logo=\"http://logos.example/" + id +
               ".png\" group-title=\"Group " + QByteArray::number(i / 500) + "\",Channel " + id +
               "\nhttp://provider.example:8080/live/user/pass/" + id + ".ts\n";
    }
    return out;
}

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
        const QByteArray body = liveJson;
        panel.overrideAction("get_live_streams", [body](const FixtureRequest&) { return FixtureResponse::json(body); });
        panel.install(server);
        const QByteArray list = m3u;
        server.route("/list.m3u", [list](const FixtureRequest&) { return FixtureResponse::text(list); });
        server.startInThread();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void runLoad(benchmark::State& state, bool xtream)
{
    Fixture& f = fixture();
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
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dbDir;
        auto db = std::make_unique<CatalogDatabase>(dbDir.path());
        CatalogDatabaseSectionStore store(db.get());
        CatalogSectionLoader loader;
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        state.ResumeTiming();
        olvobench::run(loader.ensureSectionLoaded(CatalogSection::live, true));
        if (loader.statusOf(CatalogSection::live).count != kChannels)
            state.SkipWithError("live section not loaded");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
    state.counters["body_MB"] = double(xtream ? f.liveJson.size() : f.m3u.size()) / 1e6;
}

void BM_LiveSectionXtreamEndToEnd(benchmark::State& state) { runLoad(state, true); }
void BM_LiveSectionM3uEndToEnd(benchmark::State& state) { runLoad(state, false); }
BENCHMARK(BM_LiveSectionXtreamEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LiveSectionM3uEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
