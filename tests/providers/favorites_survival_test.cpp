// Favourites outlive everything that happens to catalogues: reloads,
// renumbered streams, a new password, playlist switches, the clear job,
// restarts and tokenised links that change. Each step is one run of the app
// state over the same preferences file and catalogue database.

#include "fixture/fixture_server.h"
#include "fixture/sample_playlist.h"
#include "fixture/xtream_panel.h"
#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/http_client.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/storage_service.h"
#include "services/xtream_client.h"
#include "support/catalog_fakes.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

// Checks that a list of favourites keeps its entries, order and places while the stored catalogue
// under it changes. The first test plays the runs of an app one after another: use() writes the
// login record and the catalogue to disk, then a short-lived AppRun starts on the same directory
// and resolves the favourites against them. What passes from run to run is the temporary
// directory, the playlist list in repo and the expected URLs in tail, so the storing has to come
// before the run that reads it. The second test keeps one AppRun alive and switches between two
// playlists served over HTTP.
const QString kPanel = QStringLiteral("http://127.0.0.1:18555");
const QString kM3uB = QStringLiteral("http://m3u-b.example:8080/get.php?username=bu&password=bp");
const QString kM3uC = QStringLiteral("http://cdn-c.example/c.m3u");

// The live channels an Xtream-style panel hands out for one login.
QList<Channel> panelLive(const QString& password, int idOffset)
{
    // Six channels and no radio, so indexes 0, 2 and 4, which the test marks as favourites, exist
    // for every login and offset used.
    XtreamPanel::Config c;
    c.liveCount = 6;
    c.radioCount = 0;
    c.idOffset = idOffset;
    QList<Channel> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(XtreamPanel::liveStreamsJson(c)).array()) {
        const QJsonObject o = v.toObject();
        Channel ch;
        ch.id = QString::number(o.value("stream_id").toInt());
        ch.name = o.value("name").toString();
        // The login and the stream id are both part of the URL. A new password or a new id offset
        // therefore changes the URL of every channel, while the names are read unchanged from the
        // panel's answer.
        ch.streamUrl = XtreamClient::buildStreamUrl(kPanel, "ts", password, ch.id, "live", "demo");
        ch.logoUrl = o.value("stream_icon").toString();
        ch.groupTitle = "News";
        ch.type = "live";
        out.append(ch);
    }
    return out;
}

Channel item(const QString& id, const QString& name, const QString& url, const QString& type = "live")
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    // The group follows from the type: a movie lands in "Films", anything else in "General".
    c.groupTitle = type == "movie" ? "Films" : "General";
    c.type = type;
    return c;
}

PlaylistData catalogB()
{
    PlaylistData d;
    d.liveTv = {item("2001", "Bravo One", "http://m3u-b.example:8080/bu/bp/2001.ts"),
                item("2002", "Bravo Two", "http://m3u-b.example:8080/bu/bp/2002.ts")};
    d.movies = {item("3001", "Harbour Lights (2004)", "http://m3u-b.example:8080/movie/bu/bp/3001.mp4", "movie")};
    return d;
}

// The token appears in the query alone. Catalogues made with T1 and T2 have the same ids, names
// and paths, yet no stream URL in common.
PlaylistData catalogC(const QString& token)
{
    PlaylistData d;
    d.liveTv = {item("c1", "Charlie One", "http://cdn-c.example/hls/charlie1/index.m3u8?token=" + token),
                item("c2", "Charlie Two", "http://cdn-c.example/hls/charlie2/index.m3u8?token=" + token)};
    return d;
}

PlaylistEntry entry(const QString& id, PlaylistType type, const QString& url, const QString& pass = {})
{
    PlaylistEntry e;
    e.id = id;
    e.type = type;
    e.url = url;
    // The login fields are filled for a panel entry alone; an m3u entry carries its login, if it
    // has one, inside its URL.
    if (type == PlaylistType::xtream) {
        e.xtreamUrl = url;
        e.username = QStringLiteral("demo");
        e.password = pass;
    }
    return e;
}

// Builds the login record that fits an entry. The password comes from the entry, so the entry has
// to be up to date before this is called.
AuthStatus recordFor(const PlaylistEntry& e)
{
    AuthStatus r;
    r.status = "ok";
    r.playlistType = e.type == PlaylistType::xtream ? "xtream" : "m3u";
    r.playlistUrl = e.url;
    if (e.type == PlaylistType::xtream) {
        r.xtreamUrl = e.xtreamUrl;
        r.xtreamUsername = e.username;
        r.xtreamPassword = e.password;
    }
    return r;
}

// One run of the app state.
struct AppRun {
    // Wires the real services together over files in dir, with the playlist list as the one fake.
    // Members are built in the order they are declared below, so storage can take the address of
    // prefs, and store the address of db.
    AppRun(const QString& dir, PlaylistsRepo* repo)
        : prefs(dir + "/prefs.json"), storage(&prefs), db(dir + "/db"), store(&db), prepared(dir + "/prepared")
    {
        playlists.setHttp(&http);
        playlists.setWorkDir(dir);
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.loader = &loader;
        d.playlists = &playlists;
        d.repo = repo;
        d.cachedRecordPath = dir + "/record.json";
        d.tempDir = dir;
        // The callback holds the address of this run, so an AppRun has to stay where it was built
        // for as long as its provider lives.
        d.readStoredCatalog = [this]() { return readStoredCatalog(&db); };
        provider = std::make_unique<AppProvider>(d);
        // The favourites get their database, prepared catalogue and PIN check before init() runs,
        // so nothing in the start-up works without them.
        fav().setCatalogDatabase(&db);
        fav().setPreparedCatalog(&prepared);
        fav().setPinSetCheck([] { return false; });
        // The matcher is given all the time it needs here.
        fav().setLibraryMatchWaitMs(60000);
        run(provider->init());
    }
    AppFavorites& fav() { return provider->favorites(); }
    // Waits for the resolving to end, so that a caller who reads favoriteIds() afterwards sees the
    // list as the resolving left it.
    LibraryFavorites library() { return run(fav().resolveFavoritesForLibrary(200)); }

    HttpClient http;
    Prefs prefs;
    StorageService storage;
    CatalogDatabase db;
    CatalogDatabaseSectionStore store;
    PreparedCatalogService prepared;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    // Declared last and so destroyed first, while the services its dependencies point to still
    // exist.
    std::unique_ptr<AppProvider> provider;
};

QStringList urlsOf(const QList<Channel>& list)
{
    QStringList out;
    for (const Channel& c : list)
        out << c.streamUrl;
    return out;
}

// Cuts the last colon-separated part off each id, which leaves the kind of id without its variable
// end: "unavail:abc" becomes "unavail:". An id without a colon becomes ":" and so fails the
// comparisons.
QStringList idsOf(const QList<Channel>& list)
{
    QStringList out;
    for (const Channel& c : list)
        out << c.id.section(':', 0, -2) + ':';
    return out;
}

class FavoritesSurvivalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel has to stay the first entry, as usePanel() changes the password of entries[0].
        repo.entries = {entry("a", PlaylistType::xtream, kPanel, "demo"), entry("b", PlaylistType::m3u, kM3uB),
                        entry("c", PlaylistType::m3u, kM3uC)};
    }

    // Makes `id` the playlist in use with `catalog` stored, as a switch or a
    // refresh leaves it for the next run.
    void use(const QString& id, const PlaylistData& catalog)
    {
        repo.active = id;
        // The id must be in the list, since the result is dereferenced unchecked. The entry is
        // copied after usePanel() has set the password, so record and stream URLs carry the same
        // login.
        const PlaylistEntry e = *repo.byId(id);
        QFile f(dir.file("record.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"record", recordFor(e).toJson()}, {"fetched_at_ms", 1.0}}).toJson());
        // Closing flushes the record to disk before the next run reads it.
        f.close();
        // This database object ends with the function, before the next AppRun opens the same
        // directory. replaceCatalog() is waited for, so that run finds the new catalogue complete.
        CatalogDatabase db(dir.file("db"));
        run(db.replaceCatalog(catalog));
    }
    void usePanel(const QString& password, int idOffset)
    {
        // The entry and the channel URLs must change together. With the password set here first,
        // the record that use() writes agrees with the URLs from panelLive().
        repo.entries[0].password = password;
        PlaylistData d;
        d.liveTv = panelLive(password, idOffset);
        use("a", d);
    }

    // On the panel: every favourite kept in its place, the three panel
    // favourites found under the panel's current URLs, the others of B not
    // listed and the tokenised one of C listed as absent.
    void expectOnPanel(AppRun& r, const QList<Channel>& live)
    {
        // The library is resolved first. Favourites moved to new URLs by that step are then part
        // of the list read on the next line.
        const LibraryFavorites lib = r.library();
        const QStringList favs = r.fav().favoriteIds().list();
        ASSERT_EQ(favs.size(), 6);
        // Places 0 to 2 belong to the panel's channels 0, 2 and 4 under their current URLs; places
        // 3 to 5 are tail and must not change at all.
        EXPECT_EQ(favs.mid(0, 3), (QStringList{live[0].streamUrl, live[2].streamUrl, live[4].streamUrl}));
        EXPECT_EQ(favs.mid(3), tail);
        // The list in memory and the one in the preferences must agree, otherwise the next run
        // would start from something else.
        EXPECT_EQ(r.prefs.getStringList(AppFavorites::kFavoritesKey), favs);
        QStringList found = urlsOf(lib.found);
        QStringList panel = favs.mid(0, 3);
        // Order was checked on the favourites above. Here it matters only which channels were
        // found, so both sides are sorted.
        found.sort();
        panel.sort();
        EXPECT_EQ(found, panel);
        EXPECT_EQ(urlsOf(lib.unavailable), QStringList{tail[2]});
        EXPECT_EQ(idsOf(lib.unavailable), QStringList{"unavail:"});
    }

    TempDir dir;
    olvofake::PlaylistsList repo;
    // Filled by the test once the favourites on B and C exist; expectOnPanel() relies on its three
    // entries and their order.
    QStringList tail; // B's channel and movie, C's channel
};

} // namespace

TEST_F(FavoritesSurvivalTest, FavouritesKeepTheirPlacesThroughEveryCatalogueChange)
{
    // Favourites made on each playlist in turn.
    const QList<Channel> first = panelLive("demo", 0);
    usePanel("demo", 0);
    {
        // The run ends with its block, so the favourites reach the next run through the files
        // alone.
        AppRun r(dir.path(), &repo);
        for (int i : {0, 2, 4})
            run(r.provider->toggleFavorite(first[i]));
    }
    use("b", catalogB());
    {
        AppRun r(dir.path(), &repo);
        run(r.provider->toggleFavorite(catalogB().liveTv[0]));
        run(r.provider->toggleFavorite(catalogB().movies[0]));
    }
    use("c", catalogC("T1"));
    {
        AppRun r(dir.path(), &repo);
        run(r.provider->toggleFavorite(catalogC("T1").liveTv[0]));
    }
    // These are the URLs as they were when the favourites were made. C's entry keeps token T1 to
    // the end of the test.
    tail = {catalogB().liveTv[0].streamUrl, catalogB().movies[0].streamUrl, catalogC("T1").liveTv[0].streamUrl};

    SCOPED_TRACE("back on the panel");
    usePanel("demo", 0);
    {
        AppRun r(dir.path(), &repo);
        expectOnPanel(r, first);
    }
    {
        SCOPED_TRACE("reload");
        AppRun r(dir.path(), &repo);
        expectOnPanel(r, first);
    }
    // The offset changes the stream ids and with them all URLs. The stored URLs now match nothing
    // in the catalogue, and the channel names are what is left to go by.
    const QList<Channel> renumbered = panelLive("demo", 500);
    usePanel("demo", 500);
    {
        SCOPED_TRACE("renumbered streams, found by name");
        AppRun r(dir.path(), &repo);
        expectOnPanel(r, renumbered);
    }
    // The ids stay as in the step before and only the password part of the URLs differs, so the
    // stream id can lead from the old URL to the new one.
    const QList<Channel> newPassword = panelLive("demo2", 500);
    usePanel("demo2", 500);
    {
        SCOPED_TRACE("a new password, found by stream id");
        AppRun r(dir.path(), &repo);
        expectOnPanel(r, newPassword);
    }
    use("b", catalogB());
    {
        SCOPED_TRACE("switched to B: the panel's favourites are neither matched nor listed");
        AppRun r(dir.path(), &repo);
        const LibraryFavorites lib = r.library();
        EXPECT_EQ(urlsOf(lib.found), tail.mid(0, 2));
        EXPECT_EQ(urlsOf(lib.unavailable), QStringList{tail[2]});
        // The panel's favourites keep the URLs they were given in the last panel run, although B's
        // catalogue is the one loaded.
        EXPECT_EQ(r.fav().favoriteIds().list().mid(0, 3), urlsOf(QList<Channel>{newPassword[0], newPassword[2], newPassword[4]}));
    }
    // Each pass stores the same catalogue again and starts a new run, so repeated resolving has to
    // leave the list exactly as it was.
    for (const char* step : {"back on the panel", "switched away and back again", "restart"}) {
        SCOPED_TRACE(step);
        usePanel("demo2", 500);
        AppRun r(dir.path(), &repo);
        expectOnPanel(r, newPassword);
    }
    {
        SCOPED_TRACE("the clear job emptied the catalogue");
        AppRun r(dir.path(), &repo);
        CatalogDatabase* db = &r.db;
        // Points the job's "database" step at this run's own database. The pointer stays valid
        // because the job is run and awaited on the next line, inside the life of r.
        r.provider->clearJob().setStep("database", [db](CatalogClearContext&) { return db->clear(); });
        run(r.provider->clearCatalogCache());
        EXPECT_EQ(r.provider->liveCount(), 0);
        const LibraryFavorites lib = r.library();
        // With an empty catalogue nothing can be found, but all six favourites must keep their
        // last URLs, ready to be matched once the catalogue is back.
        EXPECT_TRUE(lib.found.isEmpty());
        EXPECT_EQ(r.fav().favoriteIds().list(),
                  QStringList({newPassword[0].streamUrl, newPassword[2].streamUrl, newPassword[4].streamUrl}) + tail);
    }
    usePanel("demo2", 500);
    {
        SCOPED_TRACE("loaded again after the clear");
        AppRun r(dir.path(), &repo);
        expectOnPanel(r, newPassword);
    }
    use("c", catalogC("T2"));
    {
        SCOPED_TRACE("the tokenised playlist changed its tokens");
        AppRun r(dir.path(), &repo);
        const LibraryFavorites lib = r.library();
        EXPECT_TRUE(lib.found.isEmpty());
        // The favourite was stored with token=T1 and the catalogue now says token=T2, so the URLs
        // differ. It is listed as absent under its old URL and is not moved to the new one.
        EXPECT_EQ(urlsOf(lib.unavailable), QStringList{tail[2]});
        EXPECT_EQ(r.fav().favoriteIds().list().mid(3), tail);
    }
}

// Both playlists come from the same sample options on one server, and the run stays alive through
// the switches. The second list has five channels against eight, so favourites 6 and 7 have no
// counterpart there while favourite 0 has one.
TEST(FavoritesSurvivalSwitch, ARealSwitchThereAndBackKeepsEveryFavourite)
{
    TempDir dir;
    FixtureServer server;
    ASSERT_TRUE(server.listen());
    SamplePlaylistOptions a;
    a.liveCount = 8;
    installSamplePlaylist(server, a);
    SamplePlaylistOptions b = a;
    b.liveCount = 5;
    b.playlistPath = "/playlists/second.m3u";
    installSamplePlaylist(server, b);
    olvofake::PlaylistsList repo;
    repo.entries = {entry("a", PlaylistType::m3u, server.baseUrl() + a.playlistPath),
                    entry("b", PlaylistType::m3u, server.baseUrl() + b.playlistPath)};
    repo.active = "a";
    {
        // The block closes the file, and so flushes it, before AppRun reads the record.
        QFile f(dir.file("record.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"record", recordFor(repo.entries[0]).toJson()}, {"fetched_at_ms", 1.0}}).toJson());
    }
    AppRun r(dir.path(), &repo);
    run(r.provider->loadPlaylist());
    ASSERT_NE(r.provider->playlistData(), nullptr);
    // A copy of the list, since switching replaces the loaded playlist and the expected URLs are
    // still needed afterwards.
    const QList<Channel> live = r.provider->playlistData()->liveTv;
    ASSERT_EQ(live.size(), 8);
    for (int i : {0, 6, 7})
        run(r.provider->toggleFavorite(live[i]));
    const QStringList favs{live[0].streamUrl, live[6].streamUrl, live[7].streamUrl};

    ASSERT_EQ(run(r.provider->switchPlaylist("b")), PlaylistSwitchResult::ok);
    ASSERT_EQ(r.provider->playlistData()->liveCount(), 5);
    LibraryFavorites lib = r.library();
    EXPECT_EQ(r.fav().favoriteIds().list(), favs);
    EXPECT_EQ(urlsOf(lib.found), QStringList{live[0].streamUrl});
    // Made here, on a list without a provider login: kept as absent.
    EXPECT_EQ(idsOf(lib.unavailable), (QStringList{"unavail:", "unavail:"}));

    // Going back must bring all three favourites to the found side again, in their first order,
    // which shows that being absent on B did not alter them.
    ASSERT_EQ(run(r.provider->switchPlaylist("a")), PlaylistSwitchResult::ok);
    ASSERT_EQ(r.provider->playlistData()->liveCount(), 8);
    lib = r.library();
    EXPECT_EQ(r.fav().favoriteIds().list(), favs);
    EXPECT_EQ(urlsOf(lib.found), favs);
    EXPECT_TRUE(lib.unavailable.isEmpty());
    EXPECT_EQ(r.prefs.getStringList(AppFavorites::kFavoritesKey), favs);
}
