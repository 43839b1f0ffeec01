#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "services/playlist_service.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using olvotest::run;

namespace {
Channel channel(const QString& id, const QString& type = "live")
{
    Channel c;
    c.id = id;
    c.name = "Channel " + id;
    c.streamUrl = "http://p.example/live/u/p/" + id + ".ts";
    c.groupTitle = "News";
    c.type = type;
    return c;
}
}

TEST(PlaylistCatalogStorage, LoaderStoresIntoARealDatabase)
{
    olvotest::TempDir dir;
    CatalogDatabase db(dir.path());
    CatalogDatabaseSectionStore store(&db);
    FixtureServer server;
    ASSERT_TRUE(server.listen());
    XtreamPanel panel;
    panel.install(server);
    HttpClient http;
    PlaylistService playlists;
    playlists.setHttp(&http);
    playlists.setWorkDir(dir.file("work"));
    AuthStatus record;
    record.status = "ok";
    record.playlistType = "xtream";
    record.xtreamUrl = server.baseUrl();
    record.xtreamUsername = "demo";
    record.xtreamPassword = "demo";
    playlists.attach(record);
    CatalogSectionLoader loader;
    loader.setStore(&store);
    loader.setPlaylistService(&playlists);
    loader.setHttp(&http);
    loader.setRetryPolicy({1, {}});
    run(loader.ensureSectionLoaded(CatalogSection::live));
    ASSERT_EQ(loader.statusOf(CatalogSection::live).count, panel.config().liveCount);
    EXPECT_EQ(run(db.sectionCount("live")), panel.config().liveCount);
    EXPECT_EQ(run(db.sectionCount("radios")), panel.config().radioCount);
    // A second loader reads the counts back from the database.
    CatalogSectionLoader again;
    again.setStore(&store);
    again.setPlaylistService(&playlists);
    run(again.refreshStatuses());
    EXPECT_EQ(again.statusOf(CatalogSection::live).count, panel.config().liveCount);
    EXPECT_TRUE(again.statusOf(CatalogSection::live).lastSync.has_value());
}

TEST(PlaylistCatalogStorage, SaveAndLegacyCacheMigration)
{
    olvotest::TempDir dir;
    CatalogDatabase db(dir.path());
    PlaylistService service;
    PlaylistData data;
    data.liveTv = {channel("1"), channel("2")};
    data.movies = {channel("9", "movie")};
    EXPECT_TRUE(run(service.saveCatalog(data, &db)));
    EXPECT_EQ(run(db.sectionCount("live")), 2);

    // An old cache file moves into an empty database and is removed.
    olvotest::TempDir other;
    CatalogDatabase fresh(other.file("db"));
    QJsonArray live;
    live.append(channel("5").toJson());
    live.append(QJsonValue("not a channel"));
    QFile f(other.file(PlaylistService::kLegacyCacheFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"v", 1}, {"name", "Old"}, {"liveTv", live}}).toJson());
    f.close();
    const auto migrated = run(service.migrateLegacyCache(other.path(), &fresh));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->liveTv.size(), 1);
    EXPECT_EQ(run(fresh.sectionCount("live")), 1);
    EXPECT_FALSE(QFile::exists(other.file(PlaylistService::kLegacyCacheFile)));

    // A damaged file is removed unread; a database with data is left alone.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{broken");
    f.close();
    CatalogDatabase empty(other.file("db2"));
    EXPECT_FALSE(run(service.migrateLegacyCache(other.path(), &empty)));
    EXPECT_FALSE(QFile::exists(other.file(PlaylistService::kLegacyCacheFile)));
}
