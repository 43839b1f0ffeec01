/*
 * Runs the section loader against a local HTTP server and checks what ends up in its status, its
 * in-memory catalogue and the store. A test attaches an account to the playlist service and then
 * asks for a section; the loader fetches it over HTTP, writes it to the store and only then adopts
 * it into the catalogue. The account has to be attached before the load, since it decides where
 * the data comes from. Several tests step into the middle of that path, through a hook in the
 * store or a server reply, to start a reset or a second load there. The last test builds its own
 * loader for each case, because its time-outs run on a virtual clock.
 */
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_load_diagnostics.h"
#include "services/catalog_section_loader.h"
#include "services/playlist_service.h"
#include "services/prepared/prepared_loader_hookup.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/prepared/section_preparer.h"
#include "support/closed_port.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QHash>

#include <gtest/gtest.h>

using olvotest::run;

namespace {

// Keeps sections in memory and tells whether a write changed anything.
class MemoryStore : public SectionStore {
public:
    // A key that is present means the section was stored, even if its list is empty; lastSyncMs
    // relies on this.
    QHash<QString, QList<Channel>> sections;
    int writes = 0;
    // Runs while a write is under way (before it ends).
    std::function<void(const QString&)> duringWrite;
    QCoro::Task<bool> replaceSectionIfChanged(QString section, QList<Channel> items) override
    {
        // The hook runs before the comparison and the insert. Whatever it does to the loader
        // happens while the write is pending, and the write still finishes afterwards.
        if (duringWrite)
            duringWrite(section);
        // A section that was never stored reads as an empty list, so a first write of an empty
        // list counts as unchanged and leaves no entry.
        if (sections.value(section) == items)
            co_return false;
        sections.insert(section, items);
        ++writes;
        co_return true;
    }
    QCoro::Task<int> sectionCount(QString section) override { co_return int(sections.value(section).size()); }
    QCoro::Task<std::optional<qint64>> lastSyncMs(QString section) override
    {
        // The time is always 1, so tests can ask whether a section has a sync time but not when it
        // was.
        co_return sections.contains(section) ? std::optional<qint64>(1) : std::nullopt;
    }
};

AuthStatus xtreamRecord(const QString& base, const QString& pass = "demo")
{
    AuthStatus a;
    a.status = "ok";
    a.playlistType = "xtream";
    a.xtreamUrl = base;
    a.xtreamUsername = "demo";
    a.xtreamPassword = pass;
    return a;
}

AuthStatus m3uRecord(const QString& url)
{
    AuthStatus a;
    a.status = "ok";
    a.playlistType = "m3u";
    a.playlistUrl = url;
    return a;
}

} // namespace

// The loader is declared after the store, the service and the HTTP client it points to, so it is
// destroyed before them.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to listen first because the proxy address below is taken from it. A
        // failure here ends SetUp, and the test body is then skipped.
        ASSERT_TRUE(server.listen());
        panel.install(server);
        playlists.setHttp(&http);
        playlists.setWorkDir(dir.path());
        playlists.setProxy(server.url("/functions/v1/fetch-m3u").toString(), "k");
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        loader.setRetryPolicy({1, {}});
        // Records the stages the live section passes through. The signal can fire several times
        // within one stage, so a stage is added only when it differs from the last one.
        QObject::connect(&loader, &CatalogSectionLoader::changed, [this] {
            const QString s = loader.statusOf(CatalogSection::live).stage;
            if (stages.isEmpty() || stages.last() != s)
                stages.append(s);
        });
        // The diagnostics are shared by the whole process. Without the reset, a code left by an
        // earlier test could satisfy a check.
        CatalogLoadDiagnostics::reset();
    }
    olvotest::TempDir dir;
    FixtureServer server;
    XtreamPanel panel;
    HttpClient http;
    PlaylistService playlists;
    MemoryStore store;
    CatalogSectionLoader loader;
    QStringList stages;
};

TEST_F(LoaderTest, XtreamLiveLoadsWithStagesAndStoresOnce)
{
    playlists.attach(xtreamRecord(server.baseUrl()));
    int revisions = 0;
    QObject::connect(&loader, &CatalogSectionLoader::revisionChanged, [&] { ++revisions; });
    run(loader.ensureSectionLoaded(CatalogSection::live));
    const SectionStatus st = loader.statusOf(CatalogSection::live);
    EXPECT_TRUE(st.hasData);
    EXPECT_EQ(st.count, panel.config().liveCount);
    EXPECT_EQ(st.stage, "idle");
    EXPECT_FALSE(st.loading);
    EXPECT_TRUE(st.lastSync.has_value());
    EXPECT_EQ(stages, QStringList({"checking", "categories", "downloading", "preparing", "saving", "idle"}));
    EXPECT_EQ(store.sections.value("live").size(), panel.config().liveCount);
    // One live load fills two sections, because the panel's live list holds the radio stations as
    // well.
    EXPECT_EQ(store.sections.value("radios").size(), panel.config().radioCount);
    EXPECT_EQ(loader.catalog()->liveTv.size(), panel.config().liveCount);
    EXPECT_EQ(loader.catalog()->liveTv.first().groupTitle, "News");
    EXPECT_TRUE(loader.catalog()->liveTv.first().streamUrl.endsWith("/live/demo/demo/1000.ts"));
    EXPECT_EQ(revisions, 1);
    // Loaded: nothing without force; a forced reload of the same data stores nothing new.
    const int requests = server.requestCount();
    run(loader.ensureSectionLoaded(CatalogSection::live));
    EXPECT_EQ(server.requestCount(), requests);
    // The forced reload fetches the list again, but the store finds it equal and returns false.
    // The revision stays at 1, as it follows changed content and not finished loads.
    run(loader.ensureSectionLoaded(CatalogSection::live, true));
    EXPECT_EQ(revisions, 1);
    EXPECT_FALSE(loader.runningSection().has_value());
}

TEST_F(LoaderTest, M3uPlaylistFillsEverySection)
{
    // One file feeds three sections: "One" goes to live, "Film" to movies although only its
    // address marks it as one, and "Jazz" to radios through its radio attribute.
    server.route("/list.m3u", [](const FixtureRequest&) {
        return FixtureResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://p.example/live/u/p/1.ts\n"
                                     "#EXTINF:-1,Film\nhttp://p.example/movie/u/p/2.mp4\n"
                                     "#EXTINF:-1 radio=\"true\",Jazz\nhttp://p.example/jazz.mp3\n");
    });
    playlists.attach(m3uRecord(server.url("/list.m3u").toString()));
    // Movies of a playlist file take the plain route into the store and the in-memory catalogue,
    // which is why catalog() can be checked for them below.
    EXPECT_FALSE(loader.usePreparedFor(CatalogSection::movies));
    run(loader.ensureSectionLoaded(CatalogSection::live));
    EXPECT_EQ(loader.statusOf(CatalogSection::live).count, 1) << loader.lastError().value_or("").toStdString();
    EXPECT_EQ(loader.statusOf(CatalogSection::movies).count, 1);
    EXPECT_EQ(store.sections.value("radios").size(), 1);
    EXPECT_EQ(loader.catalog()->movies.size(), 1);
}

// Movies of a playlist file loaded on their own: a clear that begins while
// they are written keeps them out of the catalogue.
TEST_F(LoaderTest, AClearBegunDuringTheMoviesWriteAdoptsNothing)
{
    server.route("/list.m3u", [](const FixtureRequest&) {
        return FixtureResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://p.example/live/u/p/1.ts\n"
                                     "#EXTINF:-1,Film\nhttp://p.example/movie/u/p/2.mp4\n");
    });
    playlists.attach(m3uRecord(server.url("/list.m3u").toString()));
    int catalogues = 0;
    QObject::connect(&loader, &CatalogSectionLoader::catalogChanged, [&] { ++catalogues; });
    // The reset begins after the loader has handed the movies to the store. A check made before
    // the write would miss it, so the loader has to look again once the write returns.
    store.duringWrite = [&](const QString& section) {
        if (section == "movies")
            loader.beginReset();
    };
    run(loader.ensureSectionLoaded(CatalogSection::movies));
    EXPECT_EQ(store.sections.value("movies").size(), 1) << "the write itself ran";
    EXPECT_TRUE(loader.catalog()->movies.isEmpty());
    EXPECT_EQ(catalogues, 0);
    EXPECT_FALSE(loader.statusOf(CatalogSection::movies).hasData);
    // Ends the reset begun in the hook. While it is open, a new load would wait instead of
    // running.
    loader.endReset();

    // With no clear under way the same load adopts its movies.
    store.duringWrite = {};
    // With the old entry still there, the store would report the same movies as unchanged.
    // Clearing it makes the second load a real write.
    store.sections.clear();
    run(loader.ensureSectionLoaded(CatalogSection::movies));
    EXPECT_EQ(loader.catalog()->movies.size(), 1);
    EXPECT_TRUE(loader.statusOf(CatalogSection::movies).hasData);
}

TEST_F(LoaderTest, FailuresEndInTheStatusAndKeepStoredData)
{
    playlists.attach(xtreamRecord(server.baseUrl()));
    run(loader.ensureSectionLoaded(CatalogSection::live));
    ASSERT_TRUE(loader.statusOf(CatalogSection::live).hasData);
    // The same panel with a wrong password stands for a login that stops working after a good
    // load. The reload is forced because live already has data.
    playlists.attach(xtreamRecord(server.baseUrl(), "wrong"));
    run(loader.ensureSectionLoaded(CatalogSection::live, true));
    const SectionStatus st = loader.statusOf(CatalogSection::live);
    EXPECT_EQ(st.stage, "error");
    EXPECT_EQ(st.errorCode, QString("auth"));
    EXPECT_TRUE(st.hasData); // the stored section stays
    EXPECT_EQ(loader.lastError(), QString("Invalid Xtream credentials"));
    EXPECT_EQ(CatalogLoadDiagnostics::lastCode(), "auth");
    EXPECT_EQ(store.sections.value("live").size(), panel.config().liveCount);
}

TEST_F(LoaderTest, EmptyLiveListOnAnEmptyCatalogueIsFlagged)
{
    // Both counts go to 0 since the live list supplies the radios too. The panel still answers
    // normally, so "empty" comes from the content and not from a failed request.
    panel.config().liveCount = 0;
    panel.config().radioCount = 0;
    playlists.attach(xtreamRecord(server.baseUrl()));
    run(loader.ensureSectionLoaded(CatalogSection::live));
    EXPECT_TRUE(loader.liveCameBackEmpty());
    EXPECT_EQ(loader.statusOf(CatalogSection::live).errorCode, QString("empty"));
}

TEST_F(LoaderTest, AnotherSectionRunningDropsTheRequestAndResetWaits)
{
    playlists.attach(xtreamRecord(server.baseUrl()));
    // The delayed reply keeps the live load running long enough for the movies request to arrive
    // in the middle of it.
    panel.overrideAction("get_live_streams", [](const FixtureRequest&) {
        auto r = FixtureResponse::json(XtreamPanel::liveStreamsJson(XtreamPanel::Config{}));
        r.delayMs = 200;
        return r;
    });
    // A QCoro task starts running when it is called, so the live section is already marked as
    // running before anything is awaited.
    auto live = loader.ensureSectionLoaded(CatalogSection::live);
    EXPECT_EQ(loader.runningSection(), CatalogSection::live);
    // Movies while live runs: dropped at once, nothing queued.
    run(loader.ensureSectionLoaded(CatalogSection::movies));
    EXPECT_FALSE(loader.statusOf(CatalogSection::movies).loading);
    run(std::move(live));
    EXPECT_TRUE(loader.statusOf(CatalogSection::live).hasData);

    // A reset in progress holds a load back until it ends (bounded).
    loader.beginReset();
    loader.setResetWaitMs(300);
    QElapsedTimer t;
    t.start();
    run(loader.ensureSectionLoaded(CatalogSection::live));
    // The wait is limited to 300 ms, and the check asks for 250 to leave room for timer rounding.
    // The reset is still open when the limit is reached, so the load gives up without fetching
    // anything.
    EXPECT_GE(t.elapsed(), 250);
    loader.endReset();
    EXPECT_FALSE(loader.statusOf(CatalogSection::live).hasData);
    EXPECT_TRUE(loader.catalog()->liveTv.isEmpty());
}

// A movies build that is still running when the catalogue is reset (a
// playlist switch, a clear) never commits into the store folder, and a
// later read of the statuses sees nothing of it.
TEST_F(LoaderTest, AResetDuringAMoviesBuildCommitsNothing)
{
    const QString storeDir = dir.path() + "/prepared";
    SectionPreparer preparer(&http, dir.path() + "/raw");
    // From here on movies are built into files in storeDir and no longer go through the memory
    // store.
    attachPreparedStore(loader, preparer, storeDir);
    playlists.attach(xtreamRecord(server.baseUrl()));
    // The reset happens while the provider is answering the item list.
    bool reset = false;
    const QByteArray movies = XtreamPanel::vodStreamsJson(panel.config());
    panel.overrideAction("get_vod_streams", [&, movies](const FixtureRequest&) {
        // The handler stays in place for the second load, so the flag makes the reset happen only
        // once.
        if (!reset) {
            reset = true;
            loader.beginReset();
            // The reset is over before the reply is even sent. A check for a reset in progress
            // would find none when the build ends, so the build must notice that one took place
            // since it started.
            loader.endReset();
        }
        return FixtureResponse::json(movies);
    });
    run(loader.ensureSectionLoaded(CatalogSection::movies));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(PreparedStoreReader::readMetaSync(storeDir, "movies").has_value());
    // Statuses are read again from the stored files, so anything the dropped build had left there
    // would show up as a count.
    run(loader.refreshStatuses());
    EXPECT_EQ(loader.statusOf(CatalogSection::movies).count, 0);
    EXPECT_FALSE(loader.statusOf(CatalogSection::movies).hasData);

    // The next build, after the reset, commits as usual.
    run(loader.ensureSectionLoaded(CatalogSection::movies));
    EXPECT_EQ(loader.statusOf(CatalogSection::movies).count, panel.config().movieCount);
    EXPECT_TRUE(PreparedStoreReader::readMetaSync(storeDir, "movies").has_value());
}

// A provider that never answers, in each way it can: the load's failure
// tells the user the provider can't be reached (not that its reply could
// not be read, which is what the M3U's "Request failed (…)" text alone
// would say). Time runs on a virtual clock, so a time-out is immediate.
TEST(LoaderSilentProvider, ARefusedOrSilentProviderCannotBeReached)
{
    // One silent server is shared by the cases, and its request count keeps growing from case to
    // case.
    FixtureServer silent;
    ASSERT_TRUE(silent.listen());
    const auto never = [](const FixtureRequest&) {
        FixtureResponse r;
        r.neverAnswer = true;
        return r;
    };
    silent.routePrefix(QStringLiteral("/"), never);
    const QString refused = olvotest::closedPortUrl();
    const struct {
        const char* name;
        AuthStatus record;
        bool silent;
        QString code;
    } cases[] = {
        {"M3U on a refused port", m3uRecord(refused + "/list.m3u"), false, "net"},
        {"M3U that never answers", m3uRecord(silent.baseUrl() + "/list.m3u"), true, "timeout"},
        {"panel on a refused port", xtreamRecord(refused), false, "net"},
        {"panel that never answers", xtreamRecord(silent.baseUrl()), true, "timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own clock, declared before the client that holds a pointer to it, so
        // it outlives the client.
        olvotest::VirtualTime time;
        HttpClient http{nullptr, &time};
        olvotest::TempDir dir;
        PlaylistService playlists;
        playlists.setHttp(&http);
        playlists.setWorkDir(dir.path());
        // The proxy address is refused as well, so a playlist that fails directly cannot be
        // rescued through it.
        playlists.setProxy(refused + "/functions/v1/fetch-m3u", "k");
        MemoryStore store;
        CatalogSectionLoader loader;
        loader.setStore(&store);
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        loader.setRetryPolicy({1, {}});
        playlists.attach(c.record);
        bool done = false;
        // Taken before the load starts, so that a later increase can only come from this case's
        // own request.
        const int asked = silent.requestCount();
        // The load is not awaited here: waiting for it would block the test, which has to move the
        // clock itself before the load can end.
        QCoro::connect(loader.ensureSectionLoaded(CatalogSection::live), &loader, [&] { done = true; });
        if (c.silent) {
            // Once the provider holds the request, its time runs out.
            ASSERT_TRUE(olvotest::waitUntil([&] { return silent.requestCount() > asked; }));
            // Time moves only after the request has arrived, so the time-out falls on the wait for
            // an answer. The outer wait keeps real events going between the steps of virtual time.
            ASSERT_TRUE(olvotest::waitUntil([&] { return time.runUntil([&] { return done; }); }));
        } else {
            // A refused connection fails by itself, so the clock does not need to move.
            ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
        }
        EXPECT_EQ(loader.statusOf(CatalogSection::live).errorCode, c.code);
        ASSERT_TRUE(loader.lastError().has_value());
        ASSERT_TRUE(loader.lastErrorKind().has_value());
        // The codes "net" and "timeout" differ for diagnostics, but both must give the user the
        // same kind of message.
        EXPECT_EQ(*loader.lastErrorKind(), UserMsg::network) << loader.lastError()->toStdString();
    }
}
