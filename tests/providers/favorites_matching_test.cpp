// Favourites of other lines found again on the line in use, on a real
// catalogue database: lookups, relinking in place, placeholders, similar
// offers, the memory kept per catalogue revision, and what the library
// counts as this playlist's.

#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "screens/library_screen.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "services/storage_service.h"
#include "support/catalog_fakes.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

// A plain list (no provider login): films and series are searched in the
// catalogue database.
const QString kList = QStringLiteral("http://prov.example/list.m3u");

Channel item(const QString& id, const QString& name, const QString& url, const QString& type = "live")
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.groupTitle = "General";
    c.type = type;
    return c;
}

const Channel kAlpha = item("101", "Alpha News", "http://prov.example/me/pw/101.ts");
const Channel kBeta = item("102", "Beta Sport", "http://prov.example/me/pw/102.ts");
const Channel kGamma = item("103", "Gamma Kids", "http://prov.example/me/pw/103.ts");
const Channel kSequel = item("501", "Lighthouse Arena Edition", "http://prov.example/movie/me/pw/501.mp4", "movie");

FavRef pulled(const QString& url, const QString& name, const QString& kind, const QString& category = {})
{
    FavRef r;
    r.url = url;
    r.name = name;
    r.kind = kind;
    r.category = category;
    return r;
}

QStringList prefixesOf(const QList<Channel>& rows)
{
    QStringList out;
    for (const Channel& c : rows)
        out << c.id.section(':', 0, -2) + ':' + ' ' + c.streamUrl;
    return out;
}

class FavoritesMatchingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlaylistEntry a;
        a.id = "a";
        a.type = PlaylistType::m3u;
        a.url = kList;
        PlaylistEntry b;
        b.id = "b";
        b.type = PlaylistType::xtream;
        b.url = "http://other.example";
        b.username = "them";
        b.password = "x";
        repo.entries = {a, b};
        repo.active = "a";
        AuthStatus r;
        r.status = "ok";
        r.playlistType = "m3u";
        r.playlistUrl = kList;
        QFile f(dir.file("record.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"record", r.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
        f.close();
        PlaylistData d;
        d.liveTv = {kAlpha, kBeta};
        d.movies = {kSequel};
        run(db.replaceCatalog(d));

        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        AppProviderDeps deps;
        deps.prefs = &prefs;
        deps.storage = &storage;
        deps.loader = &loader;
        deps.playlists = &playlists;
        deps.repo = &repo;
        deps.cachedRecordPath = dir.file("record.json");
        deps.tempDir = dir.path();
        deps.readStoredCatalog = [this]() { return readStoredCatalog(&db); };
        provider = std::make_unique<AppProvider>(deps);
        fav().setCatalogDatabase(&db);
        fav().setPreparedCatalog(&prepared);
        fav().setPinSetCheck([this] { return pin; });
        fav().setLibraryMatchWaitMs(60000);
        run(provider->init());
    }
    AppFavorites& fav() { return provider->favorites(); }
    // Pulled favourites with what the other device knew of them.
    void pull(const QList<FavRef>& refs)
    {
        QStringList urls;
        for (const FavRef& r : refs)
            urls << r.url;
        run(fav().applyRemoteFavorites(urls));
        fav()._noteFavorites(refs);
    }
    // The catalogue was loaded again (a new revision).
    void reload(const QList<Channel>& live)
    {
        loader.beginReset();
        loader.endReset();
        auto d = std::make_shared<PlaylistData>();
        d->liveTv = live;
        loader.setCatalog(d);
        run(loader.refreshStatuses(false));
    }

    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    StorageService storage{&prefs};
    CatalogDatabase db{dir.file("db")};
    CatalogDatabaseSectionStore store{&db};
    PreparedCatalogService prepared{dir.file("prepared")};
    PlaylistService playlists;
    CatalogSectionLoader loader;
    olvofake::PlaylistsList repo;
    bool pin = false;
    std::unique_ptr<AppProvider> provider;
};

} // namespace

// A store that fails is passed over: the lookup still asks the stores after
// it (here a catalogue database that cannot be opened, before the prepared
// movies).
TEST_F(FavoritesMatchingTest, ALookupByUrlGoesOnPastAStoreThatFails)
{
    PreparedRecord film;
    film.id = "601";
    film.name = "Harbour Lights";
    film.streamUrl = "http://prov.example/movie/me/pw/601.mkv";
    film.category = "Drama";
    film.type = "movie";
    PreparedStoreWriter::writeAll({{"Drama", {0}}}, dir.file("prepared"), {}, {0}, 0, {film}, "movies", 0);
    // The database's folder is a plain file: every query fails.
    CatalogDatabase broken(dir.file("record.json") + "/catalog.db");
    fav().setCatalogDatabase(&broken);
    olvotest::LogCapture log;
    const QList<Channel> found = run(fav().resolveChannelsByUrls({kSequel.streamUrl, film.streamUrl}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].streamUrl, film.streamUrl);
    EXPECT_EQ(found[0].name, film.name);
    EXPECT_TRUE(log.contains("lookup in the catalogue failed")) << log.lines().join("\n").toStdString();
}

TEST_F(FavoritesMatchingTest, LookupsByUrlPreferTheLoadedCatalogueAndTheNewestFavourites)
{
    EXPECT_EQ(run(fav().resolveChannelsByUrls({kAlpha.streamUrl}, 1)), QList<Channel>{kAlpha});
    const QList<Channel> both =
        run(fav().resolveChannelsByUrls({kSequel.streamUrl, kAlpha.streamUrl, "http://nowhere.example/1.ts", kAlpha.streamUrl}));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0], kAlpha);
    EXPECT_EQ(both[1].streamUrl, kSequel.streamUrl);
    EXPECT_TRUE(run(fav().resolveChannelsByUrls({kAlpha.streamUrl}, 0)).isEmpty());

    std::function<QCoro::Task<QList<QString>>(QStringList)> echo = [](QStringList urls) -> QCoro::Task<QList<QString>> {
        co_return urls;
    };
    std::function<QString(const QString&)> key = [](const QString& s) { return s; };
    EXPECT_EQ(run(AppFavorites::lookupFavoriteKeys<QString>({"a", "b", "c"}, echo, key, true, true, 2)),
              (QList<QString>{"b", "c"}));
    EXPECT_EQ(run(AppFavorites::lookupFavoriteKeys<QString>({"a", "b", "c"}, echo, key, false, false, 2)),
              (QList<QString>{"a", "b"}));
}

TEST_F(FavoritesMatchingTest, ForeignFavouritesAreRelinkedInPlaceOrListedAndMemoryLastsOneRevision)
{
    const QString oldAlpha = "http://old.example/live/u/p/9.ts";
    const QString lighthouse = "http://old.example/movie/u/p/7.mp4";
    const QString otherLine = "http://other.example/live/them/x/5.ts";
    const QString gamma = "http://old.example/live/u/p/8.ts";
    pull({pulled(oldAlpha, "Alpha News", "live"), pulled(lighthouse, "Lighthouse", "movie"),
          pulled(otherLine, "Beta Sport", "live"), pulled(gamma, "Gamma Kids", "live")});

    LibraryFavorites lib = run(fav().resolveFavoritesForLibrary(200));
    EXPECT_EQ(fav().favoriteIds().list(), (QStringList{kAlpha.streamUrl, lighthouse, otherLine, gamma}));
    EXPECT_EQ(lib.found, QList<Channel>{kAlpha});
    // Newest first; the favourite of another own line is not listed.
    EXPECT_EQ(prefixesOf(lib.unavailable), (QStringList{"unavail: " + gamma, "unavail:s: " + lighthouse}));
    ASSERT_TRUE(fav().similarOfferFor(lighthouse).has_value());
    EXPECT_EQ(fav().similarOfferFor(lighthouse)->streamUrl, kSequel.streamUrl);
    EXPECT_EQ(fav()._links()->linkOf(oldAlpha), kAlpha.streamUrl);

    // Gamma arrives without a new revision: the settled answer stands.
    auto same = std::make_shared<PlaylistData>(*provider->playlistData());
    same->liveTv.append(kGamma);
    loader.setCatalog(same);
    lib = run(fav().resolveFavoritesForLibrary(200));
    EXPECT_EQ(prefixesOf(lib.unavailable).first(), "unavail: " + gamma);

    // A reload makes it stale: Gamma is found, and the old offer no longer counts.
    reload({kAlpha, kBeta, kGamma});
    EXPECT_FALSE(fav().similarOfferFor(lighthouse).has_value());
    lib = run(fav().resolveFavoritesForLibrary(200));
    EXPECT_EQ(fav().favoriteIds().list(), (QStringList{kAlpha.streamUrl, lighthouse, otherLine, kGamma.streamUrl}));
    EXPECT_EQ(prefixesOf(lib.unavailable), QStringList{"unavail:s: " + lighthouse});

    // An offer that left the catalogue is not adopted and is forgotten.
    const Channel offer = *fav().similarOfferFor(lighthouse);
    run(db.replaceSection("movies", {}));
    EXPECT_FALSE(run(fav().adoptSimilarFavorite(lighthouse, offer)).has_value());
    EXPECT_FALSE(fav().similarOfferFor(lighthouse).has_value());
    EXPECT_TRUE(fav().isFavoriteUrl(lighthouse));
}

TEST_F(FavoritesMatchingTest, AnOfferIsAdoptedInPlaceAndWhileAPinIsSetUncategorisedOnesAreNotListed)
{
    const QString lighthouse = "http://old.example/movie/u/p/7.mp4";
    const QString gamma = "http://old.example/live/u/p/8.ts";
    const QString delta = "http://old.example/live/u/p/6.ts";
    pull({pulled(lighthouse, "Lighthouse", "movie", "Films"), pulled(gamma, "Gamma Kids", "live"),
          pulled(delta, "Delta Music", "live", "Music")});
    pin = true;
    const LibraryFavorites lib = run(fav().resolveFavoritesForLibrary(200));
    EXPECT_EQ(prefixesOf(lib.unavailable), (QStringList{"unavail: " + delta, "unavail:s: " + lighthouse}));

    const SimilarOffer again = run(fav().rederiveSimilarOffer(lighthouse));
    ASSERT_TRUE(again.offer.has_value());
    const auto adopted = run(fav().adoptSimilarFavorite(lighthouse, *again.offer));
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(fav().favoriteIds().list(), (QStringList{kSequel.streamUrl, gamma, delta}));
    EXPECT_FALSE(fav().similarOfferFor(lighthouse).has_value());
    EXPECT_EQ(run(fav().rederiveSimilarOffer(lighthouse)).undecided, false);
}

TEST_F(FavoritesMatchingTest, NamesOnlyWhenAskedAndALateMatcherStillRelinks)
{
    LibraryFavorites lib = run(fav().resolveFavoritesForLibrary(200));
    EXPECT_TRUE(lib.found.isEmpty());
    EXPECT_TRUE(lib.unavailable.isEmpty());
    EXPECT_EQ(fav().hiddenFavoriteDuplicates(), 0);

    // A tokenised link pulled from another device is matched by name; one
    // that needs a name lookup is left alone while names are off.
    const QString tokenised = "http://cdn.example/hls/alpha/index.m3u8?token=old";
    const QString beta = "http://old.example/live/u/p/4.ts";
    pull({pulled(tokenised, "Alpha News", "live"), pulled(beta, "Beta Sport", "live")});
    lib = run(fav().resolveFavoritesForLibrary(200, false));
    EXPECT_TRUE(lib.found.isEmpty());
    EXPECT_TRUE(lib.unavailable.isEmpty()) << "nothing was examined";
    EXPECT_EQ(fav().favoriteIds().list(), (QStringList{tokenised, beta}));

    // The library does not wait; the matcher's relinks land later and are
    // notified.
    fav().setLibraryMatchWaitMs(0);
    int notes = 0;
    QObject::connect(provider.get(), &AppProvider::changed, [&notes](const QString& tag) {
        if (tag == AppFavorites::kFavoritesKey)
            ++notes;
    });
    // The library answers with what had been matched when it stopped
    // waiting (the newest favourite); the rest is relinked afterwards.
    lib = run(fav().resolveFavoritesForLibrary(200));
    EXPECT_EQ(lib.found, QList<Channel>{kBeta});
    EXPECT_EQ(fav().favoriteIds().list(), (QStringList{tokenised, kBeta.streamUrl}));
    EXPECT_EQ(notes, 1);
    ASSERT_TRUE(olvotest::waitUntil([&] { return fav().isFavoriteUrl(kAlpha.streamUrl); }));
    EXPECT_EQ(fav().favoriteIds().list(), (QStringList{kAlpha.streamUrl, kBeta.streamUrl}));
    EXPECT_EQ(notes, 2);
}

TEST_F(FavoritesMatchingTest, StaleLinksGoOnlyAfterALookupThatFoundOthersAndCrowdedNamesStayOpen)
{
    const QString gone = "http://old.example/live/u/p/1.ts";
    const QString kept = "http://old.example/live/u/p/2.ts";
    pull({pulled(gone, "?", "live"), pulled(kept, "?", "live")});
    FavLinkStore* links = fav()._links();
    links->link(gone, "http://prov.example/me/pw/999.ts");

    // Only the dead link asked: nothing came back, so nothing is known.
    auto state = std::make_shared<ForeignMatch>();
    run(fav().matchForeignTitles({*links->refOf(gone)}, state, false, 0));
    EXPECT_TRUE(links->linkOf(gone).has_value());

    // After a reload, asked with a link that resolves: the dead one is dropped.
    reload({kAlpha, kBeta});
    links->link(kept, kBeta.streamUrl);
    state = std::make_shared<ForeignMatch>();
    run(fav().matchForeignTitles({*links->refOf(gone), *links->refOf(kept)}, state, false, 0));
    EXPECT_FALSE(links->linkOf(gone).has_value());
    EXPECT_EQ(links->linkOf(kept), kBeta.streamUrl);
    ASSERT_NE(state->into.find(kept), nullptr);
    EXPECT_EQ(*state->into.find(kept), kBeta);

    // More than 1000 channels of the same title: no answer in this call.
    QList<Channel> crowd;
    for (int i = 0; i < 1001; ++i)
        crowd.append(item(QString::number(i), "Alpha News", QStringLiteral("http://prov.example/me/pw/%1.ts").arg(5000 + i)));
    reload(crowd);
    const FavRef alpha = pulled("http://old.example/live/u/p/3.ts", "Alpha News", "live");
    state = std::make_shared<ForeignMatch>();
    run(fav().matchForeignTitles({alpha}, state));
    EXPECT_TRUE(state->into.isEmpty());
    EXPECT_FALSE(state->examined.contains(alpha.url));
    EXPECT_FALSE(state->results.contains(alpha.url));
}

TEST_F(FavoritesMatchingTest, TheLibraryCaptionCountsOnlyThisPlaylistsFavourites)
{
    // Three favourites made on the other playlist of this device, Alpha of
    // this one, and one of this one that nothing describes any more.
    pull({pulled("http://other.example/live/them/x/5.ts", "Beta Sport", "live"),
          pulled("http://other.example/live/them/x/6.ts", "Delta Music", "live"),
          pulled("http://other.example/movie/them/x/7.mp4", "Lighthouse", "movie")});
    const auto captionNow = [this] {
        std::unique_ptr<LibraryScreen> screen(run(library_launch::buildLibraryScreen(provider.get())));
        screen->setGeometry(1280, 820, 1280, 820);
        screen->start();
        return std::pair(screen->footerCaption().toStdString(), screen->emptyTitle().toStdString());
    };
    const auto [none, emptyTitle] = captionNow();
    EXPECT_EQ(none, "") << "no favourite of this playlist is missing";
    EXPECT_EQ(emptyTitle, "Your library is empty");
    EXPECT_EQ(fav().otherLineFavorites(), 3);

    run(fav().toggleFavorite(kAlpha));
    QStringList urls = fav().favoriteIds().list();
    urls << "http://prov.example/me/pw/104.ts";
    run(fav().applyRemoteFavorites(urls));
    EXPECT_EQ(captionNow().first, "Showing 1 of 2 favorites");
}
