// The ids of a playlist's entries: every distinct address has one of its
// own, a provider panel's playlist keeps the panel's stream ids, and what
// was stored under the ids of earlier loads (recently watched, favourites,
// resume positions) is still found.
#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "services/catalog_section_loader.h"
#include "services/m3u_catalog.h"
#include "services/m3u_parser.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

PlaylistData catalogOf(const char* fixture)
{
    bool ok = false;
    const M3uPlaylist p = parseM3uFile(QStringLiteral(OLVO_SOURCE_DIR "/tests/fixtures/m3u/") + QLatin1String(fixture), &ok);
    EXPECT_TRUE(ok) << fixture;
    return m3uToCatalog(p);
}

QList<Channel> everyItem(const PlaylistData& d)
{
    return d.liveTv + d.radios + d.movies + d.series;
}

const Channel* byName(const QList<Channel>& items, const QString& name)
{
    for (const Channel& c : items)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace

TEST(M3uEntryIds, EveryAddressHasItsOwnIdAndAPanelKeepsItsStreamIds)
{
    // Ten addresses on different hosts end in ".../<a>/<b>/1.m3u8" (or
    // ".mp4", ".mkv"), as real playlists' do.
    const QList<Channel> mixed = everyItem(catalogOf("shared_tails.m3u8"));
    ASSERT_EQ(mixed.size(), 13);
    QHash<QString, QString> addressOfId;
    for (const Channel& c : mixed) {
        const auto it = addressOfId.constFind(c.id);
        if (it != addressOfId.cend()) {
            EXPECT_EQ(*it, c.streamUrl) << "one id, two addresses: " << c.id.toStdString();
        }
        addressOfId.insert(c.id, c.streamUrl);
    }
    EXPECT_EQ(addressOfId.size(), 12) << "one address is listed twice";

    const struct {
        const char* name;
        QString id; // empty: the address's own id
    } mixedCases[] = {
        {"山东卫视", {}},         {"江西卫视", {}}, {"浙江卫视", {}}, {"浙江卫视 备用", {}},
        {"CCTV-1 综合", "7"},     // the only address ending in 7
        {"الجزيرة", {}},          {"العربية", "2"}, {"Первый канал", {}},
        {"Россия 24", {}},        // no stream id at all
        {"France 24", {}},        {"France 24 (again)", {}}, {"Alpha", {}}, {"Beta", {}},
    };
    for (const auto& c : mixedCases) {
        SCOPED_TRACE(c.name);
        const Channel* item = byName(mixed, QString::fromUtf8(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->id, c.id.isEmpty() ? m3uAddressId(item->streamUrl) : c.id);
    }
    EXPECT_EQ(byName(mixed, "France 24")->id, byName(mixed, "France 24 (again)")->id) << "the same address, the same id";

    // A panel's own playlist: live, radio, film and episodes keep the
    // panel's ids.
    const QList<Channel> panel = everyItem(catalogOf("panel.m3u"));
    QStringList ids;
    for (const Channel& c : panel)
        ids << c.id;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"101", "102", "103", "5001", "7001", "7002"}));

    // The ids are the same on every load.
    EXPECT_EQ(everyItem(catalogOf("shared_tails.m3u8")), mixed);
}

// Rows of an earlier load stored each of these titles under the stream id
// "1" they then shared.
class M3uStoredRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs.setCoalesceWrites(false);
        catalog = catalogOf("shared_tails.m3u8");
        items = everyItem(catalog);
    }
    Channel item(const char* name) const
    {
        const Channel* c = byName(items, QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c ? *c : Channel{};
    }
    static Channel underOldId(Channel c)
    {
        c.id = QStringLiteral("1");
        return c;
    }
    QStringList recentNames() const
    {
        QStringList out;
        for (const Channel& c : storage.getRecentlyWatchedLive())
            out << c.name;
        return out;
    }

    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    StorageService storage{&prefs};
    PlaylistData catalog;
    QList<Channel> items;
};

TEST_F(M3uStoredRowsTest, RecentlyWatchedKeepsEveryChannelAndFoldsTheOldRowOfTheSameAddress)
{
    run(storage.addRecentlyWatched(underOldId(item("山东卫视"))));
    // Another channel that had the same id: a row of its own now.
    run(storage.addRecentlyWatched(item("江西卫视")));
    EXPECT_EQ(recentNames(), (QStringList{"江西卫视", "山东卫视"}));
    // The channel of the old row, watched again: its row moves to the top
    // under the id it has now.
    run(storage.addRecentlyWatched(item("山东卫视")));
    EXPECT_EQ(recentNames(), (QStringList{"山东卫视", "江西卫视"}));
    EXPECT_EQ(storage.getRecentlyWatchedLive().first().id, item("山东卫视").id);
    for (const char* name : {"浙江卫视", "الجزيرة", "Первый канал", "France 24"})
        run(storage.addRecentlyWatched(item(name)));
    EXPECT_EQ(recentNames().size(), 6) << recentNames().join(", ").toStdString();
}

TEST_F(M3uStoredRowsTest, AResumePositionStoredUnderTheOldIdIsFoundByTheFilmsAddressOnly)
{
    const Channel alpha = item("Alpha");
    const Channel beta = item("Beta");
    ASSERT_NE(alpha.id, beta.id);
    run(storage.addRecentlyWatched(underOldId(alpha)));
    run(storage.setVodPosition(QStringLiteral("1"), 95'000, true));
    run(storage.setVodDuration(QStringLiteral("1"), 600'000));

    EXPECT_EQ(storage.keptIdOf(alpha.id, alpha.streamUrl), QStringLiteral("1"));
    EXPECT_EQ(storage.keptIdOf(beta.id, beta.streamUrl), beta.id) << "another address never takes the old row's position";
    // Watched again under the id it has now: the position moves with the row.
    run(storage.addRecentlyWatched(alpha));
    EXPECT_EQ(storage.getVodPosition(alpha.id), 95'000);
    EXPECT_EQ(storage.getVodDuration(alpha.id), 600'000);
    EXPECT_FALSE(storage.getVodPosition(QStringLiteral("1")));
    EXPECT_EQ(storage.keptIdOf(alpha.id, alpha.streamUrl), alpha.id);
    ASSERT_EQ(storage.getContinueWatching().size(), 1);
}

TEST_F(M3uStoredRowsTest, FavouritesOfTheOldLoadAreStillFavourites)
{
    prefs.setStringList(AppFavorites::kFavoritesKey, {item("浙江卫视").streamUrl, item("Alpha").streamUrl});
    CatalogSectionLoader loader;
    AppProviderDeps d;
    d.prefs = &prefs;
    d.storage = &storage;
    d.loader = &loader;
    d.cachedRecordPath = dir.file("record.json");
    d.tempDir = dir.path();
    AppProvider provider(d);
    run(provider.favorites().loadFavorites());
    EXPECT_TRUE(provider.favorites().isFavorite(item("浙江卫视")));
    EXPECT_TRUE(provider.favorites().isFavorite(item("Alpha")));
    EXPECT_FALSE(provider.favorites().isFavorite(item("浙江卫视 备用")));
    EXPECT_FALSE(provider.favorites().isFavorite(item("Beta")));
}
