// A continue-watching row known only by its title identity moves onto the
// item played, over a real preferences file.
#include "services/cloudsync/cloudsync_sink.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

Channel movie(const QString& id, const QString& name, const QString& url)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.type = QStringLiteral("movie");
    return c;
}

// Builds one entry of the stored list, a compact JSON string. extras is added only when it has
// members, so a plain row carries no such key.
QString rowText(const Channel& c, const QJsonObject& extras = {})
{
    QJsonObject o = c.toJson();
    if (!extras.isEmpty())
        o.insert(QStringLiteral("extras"), extras);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Records moves only; the other notifications are ignored so that events can be compared as a
// whole.
class RehomeSink : public SyncSink {
public:
    QStringList events;
    void onWatch(const Channel&) override {}
    void onPosition(const QString&, qint64, bool) override {}
    void onDuration(const QString&, qint64) override {}
    void onContinueRemoved(const QList<Channel>&, const QString&) override {}
    void onContinueRehomed(const Channel& from, const Channel& to, const QString& scope) override
    {
        events << from.id + "->" + to.id + " " + to.streamUrl + " [" + scope + "]";
    }
    void onContinueCleared() override {}
    void onFavorite(const Channel&, bool) override {}
};

class StorageAdoptTest : public ::testing::Test {
protected:
    // The storage service writes through prefs and reports to the active sink, so both are in
    // place before a test acts. Keys written directly to prefs must end in the same scope that is
    // set here.
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
        storage->setScope(scope);
        setActiveSyncSink(&sink);
    }
    // The active sink points at a member of this fixture and must be cleared before that member is
    // destroyed.
    void TearDown() override { setActiveSyncSink(nullptr); }

    // Replaces the whole list under the scoped key, which lets a test store rows of any shape
    // without going through StorageService.
    void seed(const QStringList& rows) { prefs->setStringList("continue_watching" + scope, rows); }
    void adopt(const Channel& c) { olvotest::run(storage->adoptByIdentity(c)); }

    const QString scope = QStringLiteral("~pl:0a1b2c3d");
    // Members are destroyed in reverse order: storage goes before the prefs it points to, and
    // prefs before the folder that holds its file.
    olvotest::TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    RehomeSink sink;
};

const QString kHeatUrl = QStringLiteral("http://h.test/movie/u/p/77.mkv");

} // namespace

TEST_F(StorageAdoptTest, IdentityOnlyRowOfTheSameTitleMovesOntoTheItemWithItsPosition)
{
    // An identity row has an id starting with cwx_ and no stream URL. It is stored second, behind
    // an unrelated film, so that a move to the front of the list would show.
    const Channel pulled = movie("cwx_0123456789ab", "Heat (1995)", "");
    seed({rowText(movie("m1", "Alien (1979)", "http://h.test/movie/u/p/1.mkv")), rowText(pulled)});
    prefs->setInt(StorageService::positionKey(pulled.id, scope), 4'000'000);
    prefs->setInt(StorageService::durationKey(pulled.id, scope), 10'200'000);
    const int before = storage->revision();

    adopt(movie("77", "Heat (1995)", kHeatUrl));

    const QList<Channel> rows = storage->getContinueWatching();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, "m1"); // the order of the list stays
    EXPECT_EQ(rows[1].id, "77");
    EXPECT_EQ(rows[1].streamUrl, kHeatUrl);
    EXPECT_EQ(storage->getVodPosition("77"), 4'000'000);
    EXPECT_EQ(storage->getVodDuration("77"), 10'200'000);
    // The position and duration must move, not be copied: nothing may remain under the old id.
    EXPECT_FALSE(storage->getVodPosition(pulled.id));
    EXPECT_FALSE(storage->getVodDuration(pulled.id));
    EXPECT_GT(storage->revision(), before);
    // Exactly one event is expected, carrying the old id, the new id with its URL, and the scope.
    EXPECT_EQ(sink.events, QStringList({"cwx_0123456789ab->77 " + kHeatUrl + " [" + scope + "]"}));
}

// Each row misses a single condition for being adopted: the title, the empty URL, the cwx_ id, or
// an id different from that of the item played.
TEST_F(StorageAdoptTest, RowsThatAreNotThisTitlesIdentityRowStayAsTheyAre)
{
    struct Case {
        const char* what;
        Channel row;
    } cases[] = {
        {"another title", movie("cwx_aaaaaaaaaaaa", "Ronin (1998)", "")},
        {"a row with a link", movie("cwx_bbbbbbbbbbbb", "Heat (1995)", "http://other.test/movie/u/p/9.mkv")},
        {"a plain id", movie("m9", "Heat (1995)", "")},
        {"the item's own id", movie("cwx_cccccccccccc", "Heat (1995)", "")},
    };
    for (const Case& c : cases) {
        seed({rowText(c.row)});
        prefs->setInt(StorageService::positionKey(c.row.id, scope), 1000);
        // Only the last case plays an item with the row's own id; the others play item 77.
        const QString own = QString::fromLatin1(c.what) == "the item's own id" ? c.row.id : QStringLiteral("77");
        const int before = storage->revision();
        adopt(movie(own, "Heat (1995)", kHeatUrl));
        const QList<Channel> rows = storage->getContinueWatching();
        ASSERT_EQ(rows.size(), 1) << c.what;
        EXPECT_EQ(rows[0], c.row) << c.what;
        EXPECT_EQ(storage->getVodPosition(c.row.id), 1000) << c.what;
        // An unchanged revision shows that the call did not touch the list at all, not even to
        // write back the same rows.
        EXPECT_EQ(storage->revision(), before) << c.what;
    }
    EXPECT_TRUE(sink.events.isEmpty());
}

TEST_F(StorageAdoptTest, ItemWithARowOfItsOwnTakesTheIdentityRowsPositionOnlyWhenItHasNone)
{
    const Channel pulled = movie("cwx_0123456789ab", "Heat (1995)", "");
    const Channel own = movie("77", "Heat (1995)", kHeatUrl);
    // In the first pass item 77 has no position and takes 4,000,000 from the identity row. In the
    // second it has 60,000 and keeps it, although the other value is larger.
    for (bool ownPosition : {false, true}) {
        seed({rowText(own), rowText(pulled)});
        // The first pass leaves 4,000,000 under this key, so it is cleared before each pass sets
        // up its own case.
        prefs->remove(StorageService::positionKey(own.id, scope));
        if (ownPosition)
            prefs->setInt(StorageService::positionKey(own.id, scope), 60'000);
        prefs->setInt(StorageService::positionKey(pulled.id, scope), 4'000'000);
        adopt(own);
        const QList<Channel> rows = storage->getContinueWatching();
        ASSERT_EQ(rows.size(), 1) << ownPosition; // folded, never two rows of one item
        EXPECT_EQ(rows[0].id, "77");
        EXPECT_EQ(storage->getVodPosition("77"), ownPosition ? 60'000 : 4'000'000);
        // The identity row's position goes in both passes, even when its value was not used.
        EXPECT_FALSE(storage->getVodPosition(pulled.id));
    }
}
