// The library's favourites over 100,000 live channels (in memory and in the
// catalogue database) with 300 favourites, after a refresh that (a) kept
// every URL, (b) changed the password (same stream ids) or (c) renumbered 10
// of the favourite channels (found again by name): the time until every
// favourite is found and relinked, and the longest stall of the UI loop
// meanwhile (a write of the preferences file, which holds the favourites,
// is one synchronous step of its own). Also the lookup of 400 URLs from
// memory and from the database.

#include "support/bench_support.h"
#include "support/name_corpus.h"

#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/storage_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Builds a large catalogue and a list of saved favourites from the same names, then measures how
// AppFavorites brings the two together. A World holds the database, services and provider for one
// kind of refresh; it is built on first use and kept, because filling it is costly. World::reset
// undoes what a pass has learnt, so it has to run before each timed pass of the library benchmark.
// The URL benchmark reuses the unchanged World and swaps the loader's catalogue to choose between
// memory and database.
constexpr int kChannels = 100'000;
constexpr int kFavorites = 300;
constexpr int kRenumbered = 10;
const QString kBase = QStringLiteral("http://prov.example:8080");

enum class Refresh { unchanged, newPassword, renumbered };

QString urlOf(const QString& password, int id)
{
    return QStringLiteral("%1/live/u/%2/%3.ts").arg(kBase, password).arg(id);
}

const QStringList& names()
{
    // Made once and used for both the catalogue and the saved favourites, so a favourite carries
    // exactly the name of its channel.
    static const QStringList list = [] {
        QStringList n = olvobench::generatedNames(kChannels, 23);
        // The index at the end makes each name unique, so a search by name has one right answer
        // even if the generator repeats itself.
        for (int i = 0; i < n.size(); ++i)
            n[i] += QStringLiteral(" %1").arg(i);
        return n;
    }();
    return list;
}

// The integer step is 333, so favourite 299 is channel 99,567, still inside the catalogue.
int favoriteIndex(int k) { return k * (kChannels / kFavorites); }

QList<Channel> catalogue(Refresh refresh)
{
    const QString password = refresh == Refresh::newPassword ? QStringLiteral("p2") : QStringLiteral("p");
    QSet<int> moved;
    if (refresh == Refresh::renumbered) {
        // Takes every 30th favourite, 0 to 270, which are the channels 0, 9,990 and so on up to
        // 89,910.
        for (int k = 0; k < kRenumbered; ++k)
            moved.insert(favoriteIndex(k * (kFavorites / kRenumbered)));
    }
    QList<Channel> out;
    out.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        Channel c;
        // The two id ranges do not overlap. Channel 9,990 changes from 1,009,990 to 5,009,990, so
        // its saved URL matches no channel, while its name and group stay the same.
        const int id = moved.contains(i) ? 5'000'000 + i : 1'000'000 + i;
        c.id = QString::number(id);
        c.name = names()[i];
        c.streamUrl = urlOf(password, id);
        c.groupTitle = QStringLiteral("Group %1").arg(i % 300);
        c.type = QStringLiteral("live");
        out.append(c);
    }
    return out;
}

// The favourites as saved before the refresh.
QList<FavRef> savedFavorites()
{
    QList<FavRef> out;
    for (int k = 0; k < kFavorites; ++k) {
        const int i = favoriteIndex(k);
        FavRef r;
        // Uses the old password and the old id whatever the refresh was. The name and the group
        // must be formed as in catalogue(), or the favourites would no longer describe their
        // channels.
        r.url = urlOf(QStringLiteral("p"), 1'000'000 + i);
        r.kind = QStringLiteral("live");
        r.name = names()[i];
        r.category = QStringLiteral("Group %1").arg(i % 300);
        out.append(r);
    }
    return out;
}

// The app state after one kind of refresh, over its own catalogue database.
struct World {
    // Writes the catalogue and the device record to disk before the provider is built, because
    // init starts from both and no device fetch is set. The lambda captures this, so a World must
    // not move; worlds() holds it behind a unique_ptr.
    explicit World(Refresh refresh)
        : prefs(dir.filePath("prefs.json")), storage(&prefs), db(dir.filePath("db")), store(&db),
          prepared(dir.filePath("prepared"))
    {
        PlaylistData d;
        d.liveTv = catalogue(refresh);
        olvobench::run(db.replaceCatalog(d));
        AuthStatus r;
        r.status = "ok";
        r.playlistType = "xtream";
        r.playlistUrl = kBase;
        r.xtreamUrl = kBase;
        r.xtreamUsername = "u";
        // Has to agree with the password that catalogue() puts into the stream URLs for the same
        // refresh.
        r.xtreamPassword = refresh == Refresh::newPassword ? "p2" : "p";
        QFile f(dir.filePath("record.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"record", r.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
        f.close();
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        AppProviderDeps deps;
        deps.prefs = &prefs;
        deps.storage = &storage;
        deps.loader = &loader;
        deps.playlists = &playlists;
        deps.cachedRecordPath = dir.filePath("record.json");
        deps.tempDir = dir.path();
        deps.readStoredCatalog = [this]() { return readStoredCatalog(&db); };
        provider = std::make_unique<AppProvider>(deps);
        fav().setCatalogDatabase(&db);
        fav().setPreparedCatalog(&prepared);
        fav().setPinSetCheck([] { return false; });
        olvobench::run(provider->init());
        data = provider->playlistData();
    }
    AppFavorites& fav() { return provider->favorites(); }

    // Back to the saved favourites, nothing learnt, a new catalogue revision.
    void reset()
    {
        // Forgets the links of the pass before, which would otherwise give the answers without a
        // search.
        fav()._links()->clear();
        const QList<FavRef> saved = savedFavorites();
        QStringList urls;
        for (const FavRef& r : saved)
            urls << r.url;
        olvobench::run(fav().applyRemoteFavorites(urls));
        // The call before passes on bare URLs. This one adds the saved names and categories,
        // without which a renumbered channel could not be found by name.
        fav()._noteFavorites(saved);
        loader.beginReset();
        loader.endReset();
        // A refresh brings a new catalogue object.
        data = std::make_shared<PlaylistData>(*data);
        loader.setCatalog(data);
        // What the reset itself queued runs before the measurement.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Writes pending preferences now, so that this write does not show up as a stall in the
        // measured part.
        prefs.flush();
    }

    // Declared first so that the folder is removed last, after the database, the preferences and
    // the provider that use files in it are gone.
    QTemporaryDir dir;
    Prefs prefs;
    StorageService storage;
    CatalogDatabase db;
    CatalogDatabaseSectionStore store;
    PreparedCatalogService prepared;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    std::unique_ptr<AppProvider> provider;
    PlaylistDataPtr data;
};

std::map<Refresh, std::unique_ptr<World>>& worlds()
{
    static std::map<Refresh, std::unique_ptr<World>> all;
    return all;
}

World& world(Refresh refresh)
{
    // Gone while the application object still stands.
    static const bool cleanup = [] {
        // The static initialiser registers the routine just once, however often world() is called.
        // Qt runs it while the application object is being destroyed, earlier than the map's own
        // static destruction.
        qAddPostRoutine([] { worlds().clear(); });
        return true;
    }();
    (void)cleanup;
    // The first request for a kind inserts an empty pointer, which is then filled. The World
    // itself is on the heap, so returned references stay valid when other kinds are added.
    auto& w = worlds()[refresh];
    if (!w)
        w = std::make_unique<World>(refresh);
    return *w;
}

void BM_LibraryAfterRefresh(benchmark::State& state)
{
    const Refresh refresh = static_cast<Refresh>(state.range(0));
    World& w = world(refresh);
    qint64 stall = 0;
    int calls = 0;
    for (auto _ : state) {
        // Restoring the favourites and flushing the preferences is left out of the time, and the
        // stall meter is created only afterwards.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
        olvobench::StallMeter meter;
        int found = 0;
        // One call may return with only part of the favourites found, so it is repeated up to ten
        // times. The counter shows the number needed in the last pass; 11 means that ten calls
        // were not enough.
        for (calls = 1; calls <= 10; ++calls) {
            const LibraryFavorites lib = olvobench::run(w.fav().resolveFavoritesForLibrary(kFavorites));
            found = int(lib.found.size());
            if (found == kFavorites)
                break;
        }
        // Keeps the worst stall over all passes, unlike the call count.
        stall = std::max(stall, meter.longestMs());
        if (found != kFavorites)
            state.SkipWithError("not every favourite was found");
    }
    state.counters["calls"] = calls;
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["prefs_file_kb"] = double(w.prefs.lastWriteBytes()) / 1024.0;
}

void BM_ResolveUrls(benchmark::State& state)
{
    const bool fromDatabase = state.range(0) == 1;
    World& w = world(Refresh::unchanged);
    QStringList urls;
    // Steps of 250 spread the 400 URLs over the whole catalogue, the last one being channel
    // 99,750.
    for (int k = 0; k < 400; ++k)
        urls << w.data->liveTv[k * 250].streamUrl;
    // With an empty catalogue in the loader there is nothing in memory to match, so the channels
    // have to come from the database given to the favourites in World.
    w.loader.setCatalog(fromDatabase ? std::make_shared<PlaylistData>() : w.data);
    for (auto _ : state) {
        const QList<Channel> got = olvobench::run(w.fav().resolveChannelsByUrls(urls));
        if (got.size() != 400)
            state.SkipWithError("not every URL was resolved");
    }
    // The World is kept for later runs, so its real catalogue is put back.
    w.loader.setCatalog(w.data);
}

} // namespace

// The arguments are the enum values as integers, which the benchmark casts back to Refresh; each
// kind gets its own World.
BENCHMARK(BM_LibraryAfterRefresh)
    ->ArgName("refresh")
    ->Arg(int(Refresh::unchanged))
    ->Arg(int(Refresh::newPassword))
    ->Arg(int(Refresh::renumbered))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ResolveUrls)->ArgName("database")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
