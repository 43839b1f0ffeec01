// The sync host over a real app state: preferences and continue watching in
// a temporary folder, the catalogue in a real SQLite file.
#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/cloudsync/cloudsync_host.h"
#include "services/cloudsync/cloudsync_sink.h"
#include "services/mac_service.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/catalog_fakes.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

// Playlist "a" (in use) is an Xtream line on a.example for "me"; playlist
// "b" one on b.example for "you". Scope suffixes are "~pl:" + the id.
const QString kScopeA = QStringLiteral("~pl:a");
const QString kScopeB = QStringLiteral("~pl:b");

QString movieUrl(const QString& host, const QString& user, const QString& id)
{
    return "http://" + host + "/movie/" + user + "/pw/" + id + ".mp4";
}

Channel film(const QString& id, const QString& url, const QString& name = QString())
{
    Channel c;
    c.id = id;
    c.name = name.isEmpty() ? "Film " + id : name;
    c.streamUrl = url;
    c.groupTitle = "Drama";
    c.type = "movie";
    return c;
}

RemoteHistoryEntry pulled(const Channel& c, qint64 watchedAt)
{
    RemoteHistoryEntry e;
    e.url = c.streamUrl;
    e.id = c.id;
    e.kind = c.type;
    e.name = c.name;
    e.positionMs = 30000;
    e.durationMs = 6000000;
    e.watchedAtMs = watchedAt;
    return e;
}

PlaylistEntry xtream(const QString& id, const QString& base, const QString& user)
{
    PlaylistEntry e;
    e.id = id;
    e.type = PlaylistType::xtream;
    e.url = base;
    e.xtreamUrl = base;
    e.username = user;
    e.password = "pw";
    return e;
}

class FavoriteEvents : public SyncSink {
public:
    QStringList seen;
    void onWatch(const Channel&) override {}
    void onPosition(const QString&, qint64, bool) override {}
    void onDuration(const QString&, qint64) override {}
    void onContinueRemoved(const QList<Channel>&, const QString&) override {}
    void onContinueRehomed(const Channel&, const Channel&, const QString&) override {}
    void onContinueCleared() override {}
    void onFavorite(const Channel& c, bool added) override { seen << (added ? "+" : "-") + c.id; }
};

class CloudHostTest : public ::testing::Test {
protected:
    // Starts the app state; `withLines` false starts it without a record
    // and without playlists (a device with no provider line).
    void start(bool withLines = true)
    {
        prefs.setCoalesceWrites(false);
        prefs.setString(MacService::kPrefKey, "VN:11:22:33:44:55");
        if (withLines) {
            repo.entries = {xtream("a", "http://a.example", "me"), xtream("b", "http://b.example", "you")};
            repo.active = "a";
            AuthStatus r;
            r.status = "ok";
            r.playlistType = "xtream";
            r.playlistUrl = "http://a.example";
            r.xtreamUrl = "http://a.example";
            r.xtreamUsername = "me";
            r.xtreamPassword = "pw";
            QFile f(dir.file("record.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject{{"record", r.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
        }
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.mac = &mac;
        d.loader = &loader;
        d.repo = &repo;
        d.cachedRecordPath = dir.file("record.json");
        d.tempDir = dir.path();
        d.attachCloudSync = [this](CloudSyncHost h) { host = std::move(h); };
        provider = std::make_unique<AppProvider>(d);
        provider->favorites().setCatalogDatabase(&db);
        provider->favorites().setPinSetCheck([] { return true; });
        run(provider->init());
        ASSERT_TRUE(host.favorites) << "init hands the host over";
    }
    void TearDown() override { setActiveSyncSink(nullptr); }

    void watchIn(const QString& scope, const Channel& c)
    {
        const QString before = storage.scope();
        storage.setScope(scope);
        run(storage.addRecentlyWatched(c));
        storage.setScope(before);
    }
    QStringList idsIn(const QString& scope)
    {
        const QString before = storage.scope();
        storage.setScope(scope);
        QStringList out;
        for (const Channel& c : storage.getContinueWatching())
            out << c.id;
        storage.setScope(before);
        return out;
    }

    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    StorageService storage{&prefs};
    MacService mac{&prefs};
    CatalogDatabase db{dir.file("catalog.db")};
    CatalogSectionLoader loader;
    olvofake::PlaylistsList repo;
    std::unique_ptr<AppProvider> provider;
    CloudSyncHost host;
};

} // namespace

TEST_F(CloudHostTest, FavouritesGoOutAndComeInThroughTheHost)
{
    start();
    const Channel mine = film("m1", movieUrl("a.example", "me", "1"), "Alpha (2010)");
    PlaylistData catalogue;
    catalogue.movies = {mine};
    run(db.replaceCatalog(catalogue));

    FavoriteEvents events;
    EXPECT_EQ(host.attachSink(&events), &events);
    run(provider->toggleFavorite(mine));
    EXPECT_EQ(host.favorites(), QStringList{mine.streamUrl});
    EXPECT_EQ(events.seen, QStringList{"+m1"});

    // A pulled list replaces the set; what the other device knew is noted.
    const QString pulledUrl = movieUrl("b.example", "you", "7");
    EXPECT_TRUE(run(host.applyRemoteFavorites({mine.streamUrl, pulledUrl})));
    EXPECT_FALSE(run(host.applyRemoteFavorites({mine.streamUrl, pulledUrl})));
    EXPECT_TRUE(provider->isFavoriteUrl(pulledUrl));
    host.noteFavorites({FavRef{pulledUrl, "movie", "Beta", QString("http://img/b.jpg"), "Drama", {}, {}, 2011, {}}});
    const auto info = host.favoriteInfoOf(pulledUrl);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Beta");
    EXPECT_EQ(info->kind, "movie");
    EXPECT_EQ(info->logoUrl, "http://img/b.jpg");
    EXPECT_FALSE(host.favoriteInfoOf("http://nothing.example/x"));

    // Items come from the SQLite catalogue; identities from the item.
    const QList<Channel> found = run(host.resolveUrls({mine.streamUrl, "http://nowhere.example/2.ts"}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, "m1");
    const auto identity = host.identityOf(mine);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->y, 2010);

    // Without a sink the favourite events stop.
    EXPECT_EQ(host.attachSink(nullptr), nullptr);
    run(provider->toggleFavorite(mine));
    EXPECT_EQ(events.seen, QStringList{"+m1"});
    EXPECT_EQ(host.favorites(), QStringList{pulledUrl});
}

TEST_F(CloudHostTest, PulledHistoryLandsInItsPlaylistAndAReplaceSparesTheOtherPlaylistAndForeignRows)
{
    start();
    const Channel onB = film("b1", movieUrl("b.example", "you", "1"));
    const Channel onA = film("a1", movieUrl("a.example", "me", "1"));
    // A row this device keeps under A whose URL is on a server and login it
    // no longer holds.
    const Channel dead = film("d1", movieUrl("c.example", "zz", "9"));
    watchIn(kScopeB, onB);
    watchIn(kScopeA, onA);
    watchIn(kScopeA, dead);
    ASSERT_EQ(idsIn(kScopeA), (QStringList{"d1", "a1"}));

    // An incremental pull: rows go to the playlist that owns their line; the
    // dead-line row of the group is not applied.
    const Channel newB = film("b2", movieUrl("b.example", "you", "2"));
    const Channel newA = film("a2", movieUrl("a.example", "me", "2"));
    const Channel deadPulled = film("d2", movieUrl("c.example", "zz", "8"));
    EXPECT_TRUE(run(host.applyRemoteHistory({pulled(newB, 300), pulled(newA, 200), pulled(deadPulled, 100)}, {}, false)));
    EXPECT_EQ(idsIn(kScopeB), (QStringList{"b2", "b1"}));
    EXPECT_EQ(idsIn(kScopeA), (QStringList{"a2", "d1", "a1"}));
    EXPECT_EQ(host.ownerScopeKeyOf(newB.streamUrl), kScopeB);
    EXPECT_EQ(host.ownerScopeKeyOf(deadPulled.streamUrl), "");

    // A full replace holding a1 and the dead row's own spelling: a2 goes,
    // the local dead-line row survives because its pulled copy was left
    // out, and playlist B is not touched.
    const bool changed = run(host.applyRemoteHistory({pulled(onA, 500), pulled(dead, 400)}, {}, true));
    EXPECT_TRUE(changed);
    EXPECT_EQ(idsIn(kScopeA), (QStringList{"a1", "d1"}));
    EXPECT_EQ(idsIn(kScopeB), (QStringList{"b2", "b1"}));

    // The snapshot sees both playlists.
    QStringList snapshot;
    for (const LocalHistory& h : run(host.historySnapshot()))
        snapshot << h.scope + " " + h.channel.id;
    snapshot.sort();
    EXPECT_EQ(snapshot, (QStringList{"~pl:a a1", "~pl:a d1", "~pl:b b1", "~pl:b b2"}));
}

TEST_F(CloudHostTest, WithoutAnyLineEveryPulledRowPassesIntoThePlaylistInUse)
{
    start(false);
    const Channel anywhere = film("x1", movieUrl("c.example", "zz", "1"));
    EXPECT_TRUE(run(host.applyRemoteHistory({pulled(anywhere, 100)}, {}, false)));
    EXPECT_EQ(idsIn(storage.scope()), QStringList{"x1"});
    EXPECT_FALSE(host.localizer());
    EXPECT_EQ(host.lineStateOf()(anywhere.streamUrl), FavLine::unknown);
}

TEST_F(CloudHostTest, LinksAndSpellingsNeverReachIntoAnotherPlaylistOrACurrentFavourite)
{
    start();
    const QString local = movieUrl("a.example", "me", "5");
    const QString ofB = movieUrl("b.example", "you", "5");
    const QString foreign = movieUrl("c.example", "zz", "5");
    host.link(ofB, local);
    host.link(foreign, local);

    // Two lines: a favourite of the other playlist is not redirected into
    // the one in use; a foreign one is.
    auto linker = host.favoriteLinker();
    ASSERT_TRUE(linker);
    EXPECT_EQ(linker(ofB), std::nullopt);
    EXPECT_EQ(linker(foreign).value_or(""), local);
    // One line: the store's own answer.
    repo.entries = {repo.entries[0]};
    linker = host.favoriteLinker();
    EXPECT_EQ(linker(ofB).value_or(""), local);
    repo.entries = {xtream("a", "http://a.example", "me"), xtream("b", "http://b.example", "you")};

    // Deletable spellings: never a favourite, never another playlist's URL.
    run(provider->toggleFavorite(film("f", foreign)));
    const QString other = movieUrl("d.example", "qq", "5");
    EXPECT_EQ(host.deletableSpellings({foreign, ofB, other}), QSet<QString>{other});
    EXPECT_EQ(host.foreignSpellings(local), QSet<QString>{}) << "the linked spellings are a favourite and a line's";
    run(provider->toggleFavorite(film("f", foreign)));
    EXPECT_EQ(host.foreignSpellings(local), QSet<QString>{foreign});
    EXPECT_TRUE(host.foreignSpellings(movieUrl("a.example", "me", "6")).isEmpty());

    host.clearLinks();
    EXPECT_FALSE(host.favoriteLinker()(foreign));
}

TEST_F(CloudHostTest, DeviceFactsComeFromTheApp)
{
    start();
    EXPECT_EQ(run(host.mac()).value_or(""), "VN:11:22:33:44:55");
    EXPECT_TRUE(host.parentalPinSet());
    EXPECT_FALSE(host.isTv());
    EXPECT_EQ(host.defaultDeviceName("AB12"), "Linux computer AB12");
    provider->setLocale("de");
    EXPECT_EQ(host.defaultDeviceName("AB12"), "Linux-Computer AB12");
    EXPECT_EQ(host.appVersion, "1.0.0");
    EXPECT_EQ(host.localizer()(movieUrl("b.example", "other", "3")).value_or(""), movieUrl("b.example", "you", "3"));

    // The host outlives the app state without touching it.
    provider.reset();
    EXPECT_TRUE(host.favorites().isEmpty());
    EXPECT_FALSE(run(host.applyRemoteHistory({}, {}, true)));
    EXPECT_FALSE(host.favoriteLinker());
}
