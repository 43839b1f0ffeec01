/*
 * Checks how a provider's movie or series list becomes a prepared section on disk. The first two
 * tests call the preparer's static steps directly, with hand-made rows or a small raw file, and
 * need no network. The others drive the preparer against a local fake panel and then read the
 * result back through PreparedStoreReader, so writer and reader are checked together. State passes
 * between runs only through the temporary folder: a test that prepares twice sees the earlier
 * section, which is how the failure cases prove that it survives.
 */
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/http_client.h"
#include "services/prepared/prepared_loader_hookup.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/prepared/section_preparer.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {
// Common arguments for the direct tests. The provider order is the reverse of the id order, so a
// result that follows ids instead of the provider can be told apart.
_PrepareSectionArgs argsFor(const QString& section)
{
    _PrepareSectionArgs a;
    a.sectionKey = section;
    a.itemType = section == "series" ? "series" : "movie";
    a.categoryNamesById = {{"1", "Action"}, {"2", "Drama"}};
    a.providerCategoryOrder = {"2", "1"};
    a.baseUrl = "http://p.example:8080";
    a.username = "me";
    a.password = "pw";
    return a;
}
// Builds a row holding only the listed slots. Leaving a slot out is not the same as setting it to
// "": without a name the title is used, while an empty name drops the row.
VodRow vrow(std::initializer_list<std::pair<int, QString>> fields)
{
    VodRow r;
    for (const auto& [slot, value] : fields)
        r.slot(slot) = value;
    return r;
}
// These numbers go straight into VodRow::slot(), so their order has to match the row's own
// numbering. Inserting an entry in the middle shifts all the later ones, and the cases would then
// fill the wrong slots.
enum Slot { Name = 1, Title, StreamId, Id, SeriesId, DirectSource, StreamUrl, Url, Ext, CategoryId, Icon, Cover, Image };
} // namespace

TEST(SectionPreparerRows, RowToRecordRules)
{
    const _PrepareSectionArgs a = argsFor("movies");
    struct Case {
        const char* what;
        VodRow row;
        std::optional<QString> url; // none: skipped
        QString id = {};
        // Left empty, the category is not checked for that case.
        QString category = {};
    };
    // The first slot present wins, even when its text is empty. An empty direct source therefore
    // hides a good stream URL: with id 7 the URL is built from the id instead, and without an id
    // the row is dropped. Values are trimmed, and a missing extension becomes mp4.
    const Case cases[] = {
        {"built from id", vrow({{Name, "A"}, {StreamId, "7"}}), "http://p.example:8080/movie/me/pw/7.mp4", "7", "Uncategorized"},
        {"extension", vrow({{Name, "A"}, {StreamId, "7"}, {Ext, " mkv "}}), "http://p.example:8080/movie/me/pw/7.mkv", "7"},
        {"empty direct source hides stream url",
         vrow({{Name, "A"}, {StreamId, "7"}, {DirectSource, ""}, {StreamUrl, "http://cdn.example/a.mp4"}}),
         "http://p.example:8080/movie/me/pw/7.mp4", "7"},
        {"empty direct source, no id", vrow({{Name, "A"}, {DirectSource, ""}, {StreamUrl, "http://cdn.example/a.mp4"}}), std::nullopt},
        {"direct source used", vrow({{Name, "A"}, {Id, "3"}, {DirectSource, " http://cdn.example/a.mp4 "}}), "http://cdn.example/a.mp4", "3"},
        {"no id: tmp id", vrow({{Name, "A"}, {Url, "http://cdn.example/b.mp4"}}), "http://cdn.example/b.mp4", "tmp_5"},
        {"empty name, title set", vrow({{Name, ""}, {Title, "T"}, {StreamId, "1"}}), std::nullopt},
        {"title when no name", vrow({{Title, "T"}, {SeriesId, "9"}}), "http://p.example:8080/movie/me/pw/9.mp4", "9"},
        {"quality tag only", vrow({{Name, "4K - "}, {StreamId, "1"}}), std::nullopt},
        {"nothing to play", vrow({{Name, "A"}}), std::nullopt},
        {"category by id", vrow({{Name, "A"}, {StreamId, "1"}, {CategoryId, " 2 "}}), "http://p.example:8080/movie/me/pw/1.mp4", "1", "Drama"},
        {"unknown category", vrow({{Name, "A"}, {StreamId, "1"}, {CategoryId, "99"}}), "http://p.example:8080/movie/me/pw/1.mp4", "1", "Uncategorized"},
    };
    for (const Case& c : cases) {
        // Every case uses provider position 4, counted from zero. The made-up id counts from one,
        // hence tmp_5, while providerPosition stays 4.
        const auto rec = SectionPreparer::_recFromRow(a, c.row, 4);
        // Has to be an ASSERT: the lines below dereference both optionals, and comparing them
        // first guarantees that a present record comes with an expected URL.
        ASSERT_EQ(bool(rec), bool(c.url)) << c.what;
        if (!rec)
            continue;
        EXPECT_EQ(rec->record.streamUrl, *c.url) << c.what;
        EXPECT_EQ(rec->record.id, c.id) << c.what;
        if (!c.category.isEmpty()) {
            EXPECT_EQ(rec->group, c.category) << c.what;
        }
        EXPECT_EQ(rec->record.type, "movie");
        EXPECT_EQ(rec->providerPosition, 4u);
    }
    // Both leading tags, "HD :" and "TOP -", are removed, not just the first, and the double space
    // shrinks to one. The sort key is the cleaned name in lower case.
    const auto named = SectionPreparer::_recFromRow(a, vrow({{Name, " HD : TOP - The  Film "}, {StreamId, "1"}}), 0);
    EXPECT_EQ(named->record.name, "The Film");
    EXPECT_EQ(named->sortKey, "the film");

    EXPECT_EQ(SectionPreparer::_safeLogoUrl(QString(" http://l/x.png ")), "http://l/x.png");
    EXPECT_FALSE(SectionPreparer::_safeLogoUrl(QString("data:image/png;base64,AAAA")));
    // The address is 9 + 2048 = 2057 characters long, so it is refused for its length although its
    // scheme is fine.
    EXPECT_FALSE(SectionPreparer::_safeLogoUrl(QString("http://l/") + QString(2048, 'x')));
    EXPECT_FALSE(SectionPreparer::_safeLogoUrl(QString("  ")));
    EXPECT_FALSE(SectionPreparer::_safeLogoUrl(std::nullopt));
    // The cover is taken when the icon is absent.
    EXPECT_EQ(SectionPreparer::_recFromRow(a, vrow({{Name, "A"}, {StreamId, "1"}, {Cover, "http://l/c.png"}}), 0)->record.logoUrl,
              "http://l/c.png");
}

TEST(SectionPreparerRows, BuildSortsGroupsAndOrdersCategories)
{
    TempDir dir;
    _PrepareSectionArgs a = argsFor("movies");
    // Ids 2 and 3 differ only by the spaces around the name, and no row uses id 4.
    a.categoryNamesById = {{"1", "Action"}, {"2", " Drama "}, {"3", "Drama"}, {"4", "Empty"}};
    a.providerCategoryOrder = {"4", "2", "1", "3"};
    a.rawFilePath = dir.file("raw.json");
    a.storeDir = dir.file("store");
    QFile f(a.rawFilePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"name":"b film","stream_id":1,"category_id":"1"},
                {"name":"A film","stream_id":2,"category_id":"3"},
                {"name":"Zed","stream_id":3},
                {"name":"a film","stream_id":4,"category_id":"2"},
                {"name":"Other","stream_id":5,"category_id":"9"},
                {"name":"","stream_id":6}])");
    // Closing flushes the buffered text. The preparer opens the file by its path and could
    // otherwise find it short or empty.
    f.close();
    QStringList stages;
    // Runs directly on the file, with no download and no event loop. Five of the six rows count,
    // as the last one has an empty name.
    const PreparedMeta meta = SectionPreparer::_prepareSectionImpl(a, [&](const QString& s, double) { stages.append(s); });
    EXPECT_EQ(meta.count, 5);
    EXPECT_TRUE(stages.contains("preparing"));
    EXPECT_EQ(stages.last(), "saving");
    auto r = PreparedStoreReader::openSync(a.storeDir, "movies");
    ASSERT_TRUE(r);
    QStringList cats;
    for (const auto& c : r->categories())
        cats.append(c.name);
    // Two ids cleaning to "Drama" become one, at the first's place; an empty
    // category is not written; "Uncategorized" comes last.
    EXPECT_EQ(cats, (QStringList{"Drama", "Action", "Uncategorized"}));
    // Ordinals run through the categories in stored order: Drama holds 0 and 1, Action 2,
    // Uncategorized 3 and 4. Names are sorted only within their category, which is why "b film"
    // comes before "Other".
    const auto recs = run(r->readOrdinals({0, 1, 2, 3, 4}));
    QStringList names;
    for (const auto& x : recs)
        names.append(x.name + "/" + x.id);
    // Lower-case keys; equal keys keep provider order.
    EXPECT_EQ(names, (QStringList{"A film/2", "a film/4", "b film/1", "Other/5", "Zed/3"}));
    ASSERT_TRUE(r->providerOrder());
    // Maps each ordinal to the row's zero-based place in the raw list. Ordinal 0 is "A film", the
    // second row, so it gives 1; "Zed" is last at ordinal 4 and was the third row, so it gives 2.
    EXPECT_EQ(r->providerOrder()->providerPosition, (QVector<quint32>{1, 3, 0, 4, 2}));
}

// Gives each test its own fake panel, download folder and store. Tests may still change the
// panel's config or override an action after SetUp, as long as they do so before calling
// prepare().
class SectionPreparerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is known only once the server listens, and creds() builds its address from it.
        ASSERT_TRUE(server.listen());
        panel.config().movieCount = 1000;
        panel.config().seriesCount = 300;
        panel.install(server);
        preparer.setRetryPolicy({1, {}});
    }
    // The added slash is deliberate: stream URLs are later expected to start with the base URL and
    // a single slash, so the preparer has to cope with a trailing one.
    XtreamCredentials creds(QString pass = "demo") const { return {server.baseUrl() + "/", "demo", pass}; }
    QString storeDir() const { return tmp.file("prepared"); }
    struct Run {
        PreparedMeta meta;
        QStringList stages;
        QList<std::pair<QString, double>> progress;
    };
    // Runs one whole preparation and waits for it. The callbacks write into a local by reference,
    // which works because run() returns only when the task is done. A failure comes out as an
    // exception, so the stages and progress gathered up to then are lost to the caller.
    Run prepare(const QString& section, QString pass = "demo")
    {
        Run out;
        out.meta = run(preparer.prepare(
            creds(pass), false, [&out](const QString& s, double f) { out.progress.append({s, f}); },
            [&out](PrepareStage s, std::optional<qint64>, std::optional<qint64>) {
                // The same stage can be reported many times in a row. Keeping only the changes
                // lets tests compare against an exact list.
                if (out.stages.isEmpty() || out.stages.last() != prepareStageName(s))
                    out.stages.append(prepareStageName(s));
            },
            storeDir(), section));
        return out;
    }
    // Declared first because the preparer's initializer uses it, as it does http. Members are
    // destroyed in reverse order, so the preparer goes before the client and the folder it points
    // to.
    TempDir tmp;
    FixtureServer server;
    XtreamPanel panel;
    HttpClient http;
    SectionPreparer preparer{&http, tmp.file("raw")};
};

TEST_F(SectionPreparerTest, PreparesMoviesFromThePanel)
{
    const Run r = prepare("movies");
    EXPECT_EQ(r.meta.count, 1000);
    EXPECT_EQ(r.meta.categoryCount, 4);
    EXPECT_GT(r.meta.sourceBytes, 0);
    // "saving" is missing here on purpose: it arrives through the progress callback, not as a
    // stage.
    EXPECT_EQ(r.stages, (QStringList{"checking", "categories", "downloading", "preparing", "ready"}));
    EXPECT_TRUE(std::any_of(r.progress.begin(), r.progress.end(), [](const auto& p) { return p.first == "preparing" && p.second == 1.0; }));
    EXPECT_TRUE(std::any_of(r.progress.begin(), r.progress.end(), [](const auto& p) { return p.first == "saving"; }));

    // The raw download is gone and its folder is the user's alone.
    EXPECT_TRUE(QDir(tmp.file("raw")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QFileInfo(tmp.file("raw")).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);

    auto reader = PreparedStoreReader::openSync(storeDir(), "movies");
    ASSERT_TRUE(reader);
    QStringList cats;
    for (const auto& c : reader->categories())
        cats.append(c.name);
    EXPECT_EQ(cats, (QStringList{"News", "Sports", "Kids", "Documentary"}));
    const auto first = run(reader->readOrdinals({0}));
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].streamUrl.startsWith(server.baseUrl() + "/movie/demo/demo/5")) << first[0].streamUrl.toStdString();
    EXPECT_EQ(first[0].type, "movie");
    EXPECT_TRUE(first[0].logoUrl);
    EXPECT_TRUE(reader->providerOrder());
    EXPECT_TRUE(QFile::exists(prepared::filePath(storeDir(), "movies", "names")));
}

TEST_F(SectionPreparerTest, SeriesUseTheCollationOrder)
{
    const Run r = prepare("series");
    EXPECT_EQ(r.meta.count, 300);
    auto reader = PreparedStoreReader::openSync(storeDir(), "series");
    ASSERT_TRUE(reader);
    // With 300 records, ordinals 0 and 299 are the two ends of the stored order.
    const auto recs = run(reader->readOrdinals({0, 299}));
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[0].type, "series");
    EXPECT_TRUE(recs[0].streamUrl.contains("/series/demo/demo/"));
    EXPECT_TRUE(recs[0].name.startsWith("Breaking Bad"));
    EXPECT_TRUE(recs[1].name.startsWith("The Office"));
}

TEST_F(SectionPreparerTest, EmptyWholeListIsFetchedPerCategory)
{
    panel.config().emptyWholeLists = true;
    const Run r = prepare("movies");
    EXPECT_EQ(r.meta.count, 1000);
    int perCategory = 0;
    // The request for the whole list uses the same action, so only those carrying a category id
    // are counted. Four are expected, one for each of the panel's categories.
    for (const FixtureRequest& q : server.requests())
        if (q.queryItem("action") == "get_vod_streams" && !q.queryItem("category_id").isEmpty())
            ++perCategory;
    EXPECT_EQ(perCategory, 4);
}

TEST_F(SectionPreparerTest, WrappedListFallsBackToTheFullDecode)
{
    panel.config().wrapLists = true;
    const Run r = prepare("movies");
    EXPECT_EQ(r.meta.count, 1000);
    // The count would be 1000 on either path. The progress value -1 is what shows that the full
    // decode ran.
    EXPECT_TRUE(std::any_of(r.progress.begin(), r.progress.end(), [](const auto& p) { return p.first == "preparing" && p.second == -1; }));
}

TEST_F(SectionPreparerTest, ByteOrderMarkFallsBackToTheFullDecode)
{
    XtreamPanel::Config cfg = panel.config();
    // The config is captured by value because the panel keeps the handler longer than this test's
    // locals live. The three bytes in front are the UTF-8 byte order mark; the list after them is
    // the panel's usual one.
    panel.overrideAction("get_vod_streams", [cfg](const FixtureRequest&) {
        return FixtureResponse::json("\xEF\xBB\xBF" + XtreamPanel::vodStreamsJson(cfg));
    });
    const Run r = prepare("movies");
    EXPECT_EQ(r.meta.count, 1000);
    EXPECT_TRUE(std::any_of(r.progress.begin(), r.progress.end(), [](const auto& p) { return p.first == "preparing" && p.second == -1; }));
}

TEST_F(SectionPreparerTest, FailuresKeepThePreviousSection)
{
    prepare("movies");
    // Every failure below runs against this same store, so each one is compared with this one good
    // section.
    const auto before = PreparedStoreReader::readMetaSync(storeDir(), "movies");
    ASSERT_TRUE(before);

    // No usable row.
    panel.overrideAction("get_vod_streams", [](const FixtureRequest&) {
        // The first row has an empty name and the second has neither id nor URL. That makes two
        // rows and no records, and the message reports the row count.
        return FixtureResponse::json(R"([{"name":"","stream_id":1},{"name":"x"}])");
    });
    try {
        prepare("movies");
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString::fromUtf8("movies endpoint returned 0 usable records — keeping the previous prepared catalog (rows in response: 2)"));
    }
    EXPECT_EQ(PreparedStoreReader::readMetaSync(storeDir(), "movies"), before);
    EXPECT_TRUE(PreparedStoreReader::openSync(storeDir(), "movies"));
    EXPECT_TRUE(QDir(tmp.file("raw")).entryList(QDir::Files).isEmpty());

    // Not JSON at all.
    panel.overrideAction("get_vod_streams", [](const FixtureRequest&) { return FixtureResponse::json("[{\"name\":\"a\",\"id\":1},"); });
    // The body breaks off after one complete, usable row. It must throw rather than store a
    // section with a single record.
    EXPECT_THROW(prepare("movies"), std::runtime_error);
    EXPECT_EQ(PreparedStoreReader::readMetaSync(storeDir(), "movies"), before);

    // Wrong password: the provider's 401, and no credentials in the text.
    try {
        // The cut-off list is still being served, so getting the login error shows that it takes
        // precedence over the bad list.
        prepare("movies", "s3cret-pass");
        FAIL() << "expected a failure";
    } catch (const XtreamError& e) {
        EXPECT_EQ(e.kind(), XtreamError::Kind::Auth);
        EXPECT_EQ(e.message(), "Invalid Xtream credentials");
    }
    EXPECT_TRUE(PreparedStoreReader::openSync(storeDir(), "movies"));

    // A 500 on the download names the status and action only.
    panel.overrideAction("get_vod_streams", [](const FixtureRequest&) { return FixtureResponse::code(500); });
    try {
        prepare("movies");
        FAIL() << "expected a failure";
    } catch (const XtreamError& e) {
        EXPECT_EQ(e.message(), "HTTP 500 for get_vod_streams");
        // User name and password are both "demo" here, so one check covers the two.
        EXPECT_FALSE(e.message().contains("demo"));
    }
    EXPECT_EQ(PreparedStoreReader::readMetaSync(storeDir(), "movies"), before);
}

TEST_F(SectionPreparerTest, UnreachableProviderErrorCarriesNoUrlOrLogin)
{
    // Listening and then closing yields a well-formed local address where nothing answers, so the
    // connection itself fails. The fixture's own server keeps running and is not used.
    FixtureServer closed;
    ASSERT_TRUE(closed.listen());
    const QString base = closed.baseUrl();
    closed.close();
    try {
        // Both callbacks are left empty, so the preparer also has to run without them.
        run(preparer.prepare({base, "someone", "s3cret-pass"}, false, {}, {}, storeDir(), "movies"));
        FAIL() << "expected a failure";
    } catch (const XtreamError& e) {
        EXPECT_EQ(e.kind(), XtreamError::Kind::Network);
        for (const QString& secret : {QString("127.0.0.1"), QString("someone"), QString("s3cret-pass"), QString("player_api")})
            EXPECT_FALSE(e.message().contains(secret)) << e.message().toStdString();
    }
}

TEST_F(SectionPreparerTest, SweepRemovesLeftoversOfTheSectionOnly)
{
    // No preparation runs in this test, so it creates the folder itself.
    QDir().mkpath(tmp.file("raw"));
    for (const char* n : {"olv_movies_raw.json", "olv_movies_raw.json.part", "olv_series_raw.json", "keep.txt"}) {
        QFile f(tmp.file(QString("raw/") + n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    run(SectionPreparer::_sweepRawLeftovers(tmp.file("raw"), "movies"));
    // The unfinished .part file goes too, while the other section's download and the unrelated
    // file stay. entryList() sorts by name, which fixes the expected order.
    EXPECT_EQ(QDir(tmp.file("raw")).entryList(QDir::Files), (QStringList{"keep.txt", "olv_series_raw.json"}));
    // A folder that does not exist must not raise an error.
    run(SectionPreparer::_sweepRawLeftovers(tmp.file("missing"), "movies"));
}

TEST_F(SectionPreparerTest, LoaderAdapterReportsCountAndSyncTime)
{
    QStringList stages;
    const PreparedSectionInfo info = run(prepareSectionForLoader(
        &preparer, creds(), true, [](QString, double) {},
        [&stages](PrepareStage s, std::optional<qint64>, std::optional<qint64>) { stages.append(prepareStageName(s)); },
        storeDir(), "movies"));
    EXPECT_EQ(info.count, 1000);
    EXPECT_TRUE(info.lastSyncMs);
    // Repeated stages are not merged here, so only the last one is compared.
    EXPECT_EQ(stages.last(), "ready");
    // Reads from the store folder alone, without the preparer. Equal sync times show that the
    // value the adapter returned is the one that was saved.
    const auto again = run(preparedSectionInfo(storeDir(), "movies"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->count, 1000);
    EXPECT_EQ(again->lastSyncMs, info.lastSyncMs);
    // Only movies were prepared, so series in the same folder has no info to give.
    EXPECT_FALSE(run(preparedSectionInfo(storeDir(), "series")));
}
