#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/catalog_section_store.h"
#include "l10n/app_localizations.h"
#include "services/catalog_test_support.h"
#include "services/playlist_service.h"
#include "services/user_error_map.h"
#include "support/test_support.h"

#include <QDir>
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

// One start of the player over the catalogue folder `dir`: its own database
// and loader against the sample panel.
struct Start {
    Start(const QString& dir, FixtureServer& server)
        : db(dir), store(&db)
    {
        playlists.setHttp(&http);
        playlists.setWorkDir(dir + "/work");
        AuthStatus record;
        record.status = "ok";
        record.playlistType = "xtream";
        record.xtreamUrl = server.baseUrl();
        record.xtreamUsername = "demo";
        record.xtreamPassword = "demo";
        playlists.attach(record);
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        loader.setRetryPolicy({1, {}});
        loader.setOnNotStored([this](CatalogSection, QString why) { notStored << why; });
    }
    CatalogDatabase db;
    CatalogDatabaseSectionStore store;
    HttpClient http;
    PlaylistService playlists;
    CatalogSectionLoader loader;
    QStringList notStored;
};

// The sample panel the starts load from.
class PanelStarts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        panel.install(server);
    }
    FixtureServer server;
    XtreamPanel panel;
};
} // namespace

TEST_F(PanelStarts, LoaderStoresIntoARealDatabase)
{
    olvotest::TempDir dir;
    Start start(dir.path(), server);
    CatalogDatabase& db = start.db;
    CatalogDatabaseSectionStore& store = start.store;
    PlaylistService& playlists = start.playlists;
    CatalogSectionLoader& loader = start.loader;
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


// Ended between the live list and the radios of a first load: the next start
// finds the stored catalogue not whole and loads it again, radios included;
// the start after that keeps it.
TEST_F(PanelStarts, AnEndBetweenTheSectionWritesLoadsTheCatalogueAgain)
{
    olvotest::TempDir dir;
    {
        Start first(dir.path(), server);
        first.db.setSectionStoredHook([](const QString& section) {
            if (section == "live")
                throw std::runtime_error("the process ends here");
        });
        run(first.loader.ensureSectionLoaded(CatalogSection::live));
        EXPECT_EQ(run(first.db.sectionCount("live")), panel.config().liveCount);
        EXPECT_EQ(run(first.db.sectionCount("radios")), 0);
    }
    {
        Start next(dir.path(), server);
        run(next.loader.refreshStatuses());
        EXPECT_FALSE(next.loader.statusOf(CatalogSection::live).hasData);
        const int requests = server.requestCount();
        run(next.loader.ensureSectionLoaded(CatalogSection::live));
        EXPECT_GT(server.requestCount(), requests);
        EXPECT_EQ(next.loader.catalog()->radios.size(), panel.config().radioCount);
        EXPECT_EQ(run(next.db.sectionCount("radios")), panel.config().radioCount);
        EXPECT_TRUE(run(next.db.isWrittenWhole()));
    }
    Start third(dir.path(), server);
    run(third.loader.refreshStatuses());
    EXPECT_TRUE(third.loader.statusOf(CatalogSection::live).hasData);
    const int requests = server.requestCount();
    run(third.loader.ensureSectionLoaded(CatalogSection::live));
    EXPECT_EQ(server.requestCount(), requests);
}

// A catalogue downloaded whole that the device cannot store (the database is
// full, or its file cannot be opened) is shown from memory, and the loader
// says why it is not kept; a download that cannot be written at all fails as
// the device's storage, never as the provider.
TEST_F(PanelStarts, StorageThatCannotTakeTheCatalogueIsToldAsStorage)
{
    struct Case {
        const char* name;
        std::function<void(Start&, const QString&)> spoil;
    };
    const Case cases[] = {
        {"a full database",
         [](Start& s, const QString&) {
             // No more pages than the file has now: any growth runs out of room.
             cattest::rawExec(s.db, "PRAGMA max_page_count = "
                                        + cattest::rawRows(s.db, "PRAGMA page_count").value(0).value(0));
         }},
        {"a catalogue file that cannot be opened",
         [](Start&, const QString& dir) { ASSERT_TRUE(QDir().mkpath(dir + "/catalog.db")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        olvotest::TempDir dir;
        Start s(dir.path(), server);
        c.spoil(s, dir.path());
        run(s.loader.ensureSectionLoaded(CatalogSection::live));
        const SectionStatus live = s.loader.statusOf(CatalogSection::live);
        EXPECT_TRUE(live.hasData);
        EXPECT_FALSE(live.errorCode.has_value());
        EXPECT_EQ(s.loader.catalog()->liveTv.size(), panel.config().liveCount);
        EXPECT_EQ(s.loader.catalog()->radios.size(), panel.config().radioCount);
        ASSERT_EQ(s.notStored.size(), 1);
        EXPECT_TRUE(user_error_map::isStorageFailure(s.notStored.first())) << s.notStored.first().toStdString();
        // Held in memory: a look at the store does not take it away.
        try {
            run(s.loader.refreshStatuses());
        } catch (...) {
        }
        EXPECT_TRUE(s.loader.statusOf(CatalogSection::live).hasData);
    }

    olvotest::TempDir dir;
    Start s(dir.path(), server);
    {
        QFile blocker(dir.file("work")); // where the download should go
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    s.playlists.setWorkDir(dir.file("work/live"));
    run(s.loader.ensureSectionLoaded(CatalogSection::live));
    EXPECT_EQ(s.loader.statusOf(CatalogSection::live).errorCode, QString("storage"));
    EXPECT_EQ(s.loader.lastErrorKind(), UserMsg::storage);
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    EXPECT_EQ(user_error_map::userMessage(en, s.loader.lastError().value_or("")), en.errStorageFull());
    EXPECT_EQ(en.sectionLoadFailure("storage"), en.errStorageFull());
    EXPECT_EQ(en.sectionLoadFailure("net"), en.providerUnreachable() + " (net)");
}
