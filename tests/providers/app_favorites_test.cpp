/*
 * Runs favourites through a real AppProvider: toggling, taking over a pulled list, loading back,
 * filling in identities and matching addresses to provider lines. FavApp keeps its preferences in
 * a folder that can be blocked to make writes fail, and a second FavApp over the same directory
 * acts as the next start. StepSink is installed as the process-wide sync sink and records the
 * state at the moment an event arrives, which makes the order of steps inside a toggle visible.
 * The link store with identities and local marks appears with init(), and a device record has to
 * be on disk before that call.
 */
#include "providers/app_favorites.h"
#include "providers/app_provider.h"
#include "services/catalog_section_loader.h"
#include "services/cloudsync/cloudsync_sink.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/prefs.h"
#include "services/storage_notices.h"
#include "services/storage_service.h"
#include "l10n/app_localizations.h"
#include "utils/app_snackbar.h"
#include "support/catalog_fakes.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>

using olvotest::run;
using olvotest::TempDir;

namespace {

// The address is built from the id, and favourites are stored by address, so two calls with the
// same id stand for the same favourite.
Channel movie(const QString& id)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Film ") + id;
    c.streamUrl = QStringLiteral("http://panel.example:8080/movie/u/p/") + id + QStringLiteral(".mp4");
    c.groupTitle = QStringLiteral("Drama");
    c.type = QStringLiteral("movie");
    return c;
}

// The app state over a preferences file in `dir` (its own sub-folder, so a
// test can take the folder away to make writes fail).
struct FavApp {
    // The comma expression makes the folder before Prefs gets a path inside it. The device record
    // lies in dir itself, so blocking the folder hits the preferences and leaves the record alone.
    explicit FavApp(const QString& dir, PlaylistsRepo* repo = nullptr)
        : folder(dir + "/state"), prefs((QDir().mkpath(folder), folder + "/prefs.json")), storage(&prefs)
    {
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.loader = &loader;
        d.repo = repo;
        d.cachedRecordPath = dir + "/record.json";
        d.tempDir = dir;
        provider = std::make_unique<AppProvider>(d);
        QObject::connect(provider.get(), &AppProvider::changed, [this](const QString& tag) {
            if (tag == AppFavorites::kFavoritesKey)
                ++notes;
        });
    }
    AppFavorites& fav() { return provider->favorites(); }
    QStringList stored() const { return prefs.getStringList(AppFavorites::kFavoritesKey).value_or(QStringList()); }
    // What a fresh run would read from disk.
    QStringList onDisk() const
    {
        // A separate Prefs object has to take its values from the file, so a change that got no
        // further than the live object's memory does not count as kept.
        Prefs again(folder + "/prefs.json");
        return again.getStringList(AppFavorites::kFavoritesKey).value_or(QStringList());
    }
    // The state folder becomes a plain file: no write can succeed.
    void breakDisk() { ASSERT_TRUE(olvotest::blockFolder(folder)); }
    void mendDisk() { ASSERT_TRUE(olvotest::unblockFolder(folder)); }

    // Members are built in this order and destroyed in reverse: prefs needs folder, storage needs
    // prefs, and the provider, which was given pointers to the services, goes before them.
    QString folder;
    Prefs prefs;
    StorageService storage;
    CatalogSectionLoader loader;
    std::unique_ptr<AppProvider> provider;
    int notes = 0;
};

// The device record the next run starts with.
void storeRecord(const QString& dir, const AuthStatus& record)
{
    // The path is the one FavApp passes as cachedRecordPath, so this has to run before the
    // provider's init() for the record to be found.
    QFile f(dir + "/record.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"record", record.toJson()}, {"fetched_at_ms", 1.0}}).toJson());
}

AuthStatus xtreamRecord(const QString& base, const QString& user, const QString& pass)
{
    AuthStatus r;
    r.status = "ok";
    r.playlistType = "xtream";
    r.playlistUrl = base;
    r.xtreamUrl = base;
    r.xtreamUsername = user;
    r.xtreamPassword = pass;
    return r;
}

// An empty user or password is left unassigned, so the entry keeps its default for a missing
// login.
PlaylistEntry entry(const QString& id, PlaylistType type, const QString& url, const QString& user = {},
                    const QString& pass = {})
{
    PlaylistEntry e;
    e.id = id;
    e.type = type;
    e.url = url;
    if (!user.isEmpty())
        e.username = user;
    if (!pass.isEmpty())
        e.password = pass;
    return e;
}

// Records what the state looked like when the favourite event arrived.
class StepSink : public SyncSink {
public:
    explicit StepSink(FavApp& app) : _app(app) {}
    QStringList seen;
    // Throwing is the default, so a test that does not switch it off also shows that a failing
    // sink does not stop a toggle.
    bool throwIt = true;

    void onWatch(const Channel&) override {}
    void onPosition(const QString&, qint64, bool) override {}
    void onDuration(const QString&, qint64) override {}
    void onContinueRemoved(const QList<Channel>&, const QString&) override {}
    void onContinueRehomed(const Channel&, const Channel&, const QString&) override {}
    void onContinueCleared() override {}
    void onFavorite(const Channel& c, bool added) override
    {
        // Null before init(); identity and mark are then reported as 0.
        FavLinkStore* links = _app.fav()._links();
        // One line holds the whole state, flags as 0 or 1, so a single string comparison fixes the
        // order of steps: "member=1 stored=0" means the set had changed and the write had not yet
        // run.
        seen << QStringLiteral("%1 added=%2 member=%3 ident=%4 local=%5 stored=%6 notes=%7")
                    .arg(c.id)
                    .arg(added)
                    .arg(_app.fav().isFavorite(c))
                    .arg(links ? links->identOf(c.streamUrl).has_value() : false)
                    .arg(links ? links->isLocal(c.streamUrl) : false)
                    .arg(_app.stored().contains(c.streamUrl))
                    .arg(_app.notes);
        if (throwIt)
            throw std::runtime_error("sink down");
    }

private:
    FavApp& _app;
};

class AppFavoritesTest : public ::testing::Test {
protected:
    // The active sink is a process-wide pointer to an object on a test's stack; the reset keeps
    // the next test from inheriting it.
    void TearDown() override { setActiveSyncSink(nullptr); }
    TempDir dir;
};

} // namespace

TEST_F(AppFavoritesTest, ToggleRunsItsStepsInOrderAndSurvivesAThrowingSink)
{
    FavApp app(dir.path());
    run(app.provider->init());
    StepSink sink(app);
    setActiveSyncSink(&sink);
    const Channel a = movie("1");
    // Loading can send a favourites notification of its own, so the count restarts here and the
    // numbers in the snapshots belong to the toggles.
    app.notes = 0;

    run(app.provider->toggleFavorite(a, FavExtras{2011, QStringLiteral("603")}));
    // Membership and identity before the sink; mark, write and notification after.
    EXPECT_EQ(sink.seen, QStringList{"1 added=1 member=1 ident=1 local=0 stored=0 notes=0"});
    FavLinkStore* links = app.fav()._links();
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->isLocal(a.streamUrl));
    EXPECT_EQ(links->identOf(a.streamUrl)->year, 2011);
    EXPECT_EQ(app.stored(), QStringList{a.streamUrl});
    EXPECT_EQ(app.notes, 1);

    run(app.provider->toggleFavorite(a));
    // On removal, membership and identity are already gone when the sink is called, while the
    // mark, the stored list and the count of 1 are still those of the first toggle. The checks
    // below find mark and entry gone and the count at 2, although the sink threw.
    EXPECT_EQ(sink.seen.last(), "1 added=0 member=0 ident=0 local=1 stored=1 notes=1");
    EXPECT_FALSE(links->isLocal(a.streamUrl));
    EXPECT_FALSE(links->identOf(a.streamUrl).has_value());
    EXPECT_TRUE(app.stored().isEmpty());
    EXPECT_EQ(app.notes, 2);
}

// A live TS channel hearted while it plays carries the raw-TS marker; the
// favourite, its identity and what cloud sync is told are the channel's own
// address, and the catalogue channel reads as a favourite.
TEST_F(AppFavoritesTest, AChannelPlayingUnderTheRawTsMarkerIsStoredUnderItsOwnAddress)
{
    FavApp app(dir.path());
    run(app.provider->init());
    StepSink sink(app);
    sink.throwIt = false;
    setActiveSyncSink(&sink);
    Channel own;
    own.id = QStringLiteral("101");
    own.name = QStringLiteral("News");
    own.streamUrl = QStringLiteral("http://panel.example:8080/live/u/p/101.ts");
    own.type = QStringLiteral("live");
    Channel playing = own;
    // The playing address differs from the channel's own by this suffix alone; kept as it is, it
    // would become a second favourite beside the catalogue's.
    playing.streamUrl += QStringLiteral("?olv=ts");

    run(app.provider->toggleFavorite(playing));
    EXPECT_EQ(app.stored(), QStringList{own.streamUrl});
    EXPECT_TRUE(app.fav().isFavorite(own));
    EXPECT_TRUE(app.fav().isFavorite(playing));
    ASSERT_EQ(sink.seen.size(), 1);
    EXPECT_TRUE(sink.seen.first().startsWith("101 added=1 member=1")) << sink.seen.first().toStdString();
    FavLinkStore* links = app.fav()._links();
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->isLocal(own.streamUrl));
    // Hearted again from the catalogue: removed, not added a second time.
    run(app.provider->toggleFavorite(own));
    EXPECT_TRUE(app.stored().isEmpty());
}

// Without a link store the toggle has nowhere to note an identity or a mark, yet set, file and
// event work. The ids go in as 3, 1, 2 so that a sorted list would fail the order checks.
TEST_F(AppFavoritesTest, ToggleBeforeInitPersistsWithoutIdentityAndLoadsBackInOrder)
{
    {
        FavApp app(dir.path());
        StepSink sink(app);
        setActiveSyncSink(&sink);
        run(app.provider->toggleFavorite(movie("3")));
        EXPECT_EQ(sink.seen, QStringList{"3 added=1 member=1 ident=0 local=0 stored=0 notes=0"});
        // Unregistered before the block ends, as the sink lives on its stack.
        setActiveSyncSink(nullptr);
        run(app.provider->toggleFavorite(movie("1")));
        run(app.provider->toggleFavorite(movie("2")));
        EXPECT_EQ(app.fav()._links(), nullptr);
        EXPECT_EQ(app.onDisk(), (QStringList{movie("3").streamUrl, movie("1").streamUrl, movie("2").streamUrl}));
        EXPECT_EQ(app.provider->favoritesCount(), 3);
        // Nothing was noted for the favourites made before init.
        run(app.provider->init());
        EXPECT_FALSE(app.fav()._links()->identOf(movie("1").streamUrl).has_value());
        EXPECT_FALSE(app.fav()._links()->isLocal(movie("1").streamUrl));
    }
    FavApp next(dir.path());
    // Plants a repeat before loading: the stored list becomes 3, 1, 2, 3 and init() has to give
    // back 3, 1, 2, the repeated address keeping its first place. One notification covers the
    // whole load.
    next.prefs.setStringList(AppFavorites::kFavoritesKey, next.stored() << movie("3").streamUrl);
    run(next.provider->init());
    EXPECT_EQ(next.fav().favoriteIds().list(),
              (QStringList{movie("3").streamUrl, movie("1").streamUrl, movie("2").streamUrl}));
    EXPECT_TRUE(next.provider->isFavoriteUrl(movie("2").streamUrl));
    EXPECT_EQ(next.notes, 1);
}

TEST_F(AppFavoritesTest, RemoteListsAreCleanedCappedAndComparedInOrder)
{
    FavApp app(dir.path());
    run(app.provider->init());
    struct Case {
        const char* name;
        QStringList given;
        QStringList expected;
        bool changed;
    };
    // The rows build on one another, since each list is compared with what the row before left:
    // "the same list" is unchanged because the first row ended on a, b. Entries of blanks are
    // dropped, but kept entries are not trimmed, so " a" and "a" are two favourites.
    const QList<Case> cases = {
        {"blanks and repeats", {"", "a", "  ", "a", "b"}, {"a", "b"}, true},
        {"the same list", {"a", "b"}, {"a", "b"}, false},
        {"a leading space is its own url", {"b", " a", "a"}, {"b", " a", "a"}, true},
        {"another order", {"a", "b", " a"}, {"a", "b", " a"}, true},
        {"emptied", {"", " "}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = app.notes;
        EXPECT_EQ(run(app.provider->applyRemoteFavorites(c.given)), c.changed);
        EXPECT_EQ(app.fav().favoriteIds().list(), c.expected);
        EXPECT_EQ(app.onDisk(), c.expected);
        EXPECT_EQ(app.notes - before, c.changed ? 1 : 0);
    }

    // 5003 addresses against a limit of 5000: numbers 0 to 2 are dropped and 3 to 5002 stay, so it
    // is the end of the list that is kept.
    QStringList many;
    for (int i = 0; i < 5003; ++i)
        many << QStringLiteral("http://h/live/u/p/%1.ts").arg(i);
    EXPECT_TRUE(run(app.provider->applyRemoteFavorites(many)));
    EXPECT_EQ(app.fav().favoriteIds().list(), many.mid(3));
}

// A heart the device cannot keep is not shown as kept: the toggle is undone
// everywhere it went (set, identity, mark, sync), the screens redraw and the
// user is told at once. A pulled list stands and is written by a retry.
TEST_F(AppFavoritesTest, AToggleThatCannotBeWrittenIsUndoneAndTold)
{
    FavApp app(dir.path());
    run(app.provider->init());
    StepSink sink(app);
    sink.throwIt = false;
    setActiveSyncSink(&sink);
    // Saved while the folder is still writable, so the failing rows start from a list of one entry
    // that has an identity and a mark.
    const Channel kept = movie("1");
    run(app.provider->toggleFavorite(kept, FavExtras{2011, QStringLiteral("603")}));
    FavLinkStore* links = app.fav()._links();
    ASSERT_NE(links, nullptr);
    app.breakDisk();
    const QString notice = AppLocalizations::forLanguageCode("en").changeNotSaved();

    struct Case {
        const char* name;
        Channel channel;
        bool favouriteBefore;
    };
    const Case cases[] = {{"an added heart", movie("2"), false}, {"a removed heart", kept, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSnackbar::instance().hideCurrent();
        const int notesBefore = app.notes;
        // The starting values differ by row, false for movie 2 and true for the kept one, so they
        // are read here and compared after the undo.
        const bool identBefore = links->identOf(c.channel.streamUrl).has_value();
        const bool localBefore = links->isLocal(c.channel.streamUrl);
        sink.seen.clear();
        EXPECT_THROW(run(app.provider->toggleFavorite(c.channel)), std::exception);
        EXPECT_EQ(app.provider->isFavorite(c.channel), c.favouriteBefore);
        EXPECT_EQ(app.fav().favoriteIds().list(), QStringList{kept.streamUrl});
        EXPECT_EQ(app.stored(), QStringList{kept.streamUrl});
        EXPECT_EQ(links->identOf(c.channel.streamUrl).has_value(), identBefore);
        EXPECT_EQ(links->isLocal(c.channel.streamUrl), localBefore);
        // Sync hears the change and its undoing.
        ASSERT_EQ(sink.seen.size(), 2);
        // An added heart is heard as added=1 then added=0, a removed one the other way round, so
        // sync ends where it began.
        EXPECT_TRUE(sink.seen[0].contains(QStringLiteral("added=%1").arg(!c.favouriteBefore)));
        EXPECT_TRUE(sink.seen[1].contains(QStringLiteral("added=%1").arg(c.favouriteBefore)));
        EXPECT_EQ(app.notes, notesBefore + 1); // the heart redraws
        EXPECT_FALSE(app.fav().writePending());
        EXPECT_TRUE(storage_notices::holds(notice));
    }
    app.mendDisk();

    // Writable again: the next toggle keeps, with what was there before.
    run(app.provider->toggleFavorite(movie("2")));
    EXPECT_EQ(app.onDisk(), (QStringList{kept.streamUrl, movie("2").streamUrl}));

    // A pulled list that cannot be written stands, and a retry writes it.
    app.breakDisk();
    // Throws as the toggle does, but the new list stays in memory and the retry timer is started
    // for it.
    EXPECT_THROW(run(app.provider->applyRemoteFavorites({"x"})), std::exception);
    EXPECT_EQ(app.fav().favoriteIds().list(), QStringList{"x"});
    EXPECT_TRUE(app.fav().writePending());
    EXPECT_TRUE(app.fav().retryTimer().isActive());
    EXPECT_EQ(app.fav().retryTimer().interval(), 1000);
    // Called directly instead of waiting for the timer. With the folder still blocked the write
    // must stay pending; the later call succeeds and stops the timer.
    app.fav().retryWrite();
    EXPECT_TRUE(app.fav().writePending());
    app.mendDisk();
    app.fav().retryWrite();
    EXPECT_FALSE(app.fav().writePending());
    EXPECT_FALSE(app.fav().retryTimer().isActive());
    EXPECT_EQ(app.onDisk(), QStringList{"x"});
}

TEST_F(AppFavoritesTest, EnrichingTouchesOnlyFavouritesAndFillsGaps)
{
    FavApp app(dir.path());
    run(app.provider->init());
    FavLinkStore* links = app.fav()._links();
    const Channel a = movie("1");
    const Channel b = movie("2");

    // Not a favourite yet, so no identity may be created for it, even though the extras are given.
    app.provider->enrichFavoriteIdentity(a.streamUrl, FavExtras{1999, QStringLiteral("77")}, a);
    EXPECT_FALSE(links->identOf(a.streamUrl).has_value());

    // A favourite without identity gets one noted from the row.
    run(app.provider->applyRemoteFavorites({a.streamUrl, b.streamUrl}));
    app.provider->enrichFavoriteIdentity(a.streamUrl, FavExtras{1999, QStringLiteral("77")}, a);
    ASSERT_TRUE(links->identOf(a.streamUrl).has_value());
    EXPECT_EQ(links->identOf(a.streamUrl)->flags & FavIdent::notedFromRow, FavIdent::notedFromRow);
    EXPECT_EQ(links->identOf(a.streamUrl)->year, 1999);

    // A stored identity keeps its year and gains only what it lacks.
    run(app.provider->toggleFavorite(b)); // removed
    // The pulled list brought b in, so the toggle above removes it and this one adds it anew with
    // a year and no tmdb value. The enrichment then offers 1980 and 55: 2001 stays, and the gap
    // takes 55.
    run(app.provider->toggleFavorite(b, FavExtras{2001, std::nullopt}));
    app.provider->enrichFavoriteIdentity(b.streamUrl, FavExtras{1980, QStringLiteral("55")}, b);
    EXPECT_EQ(links->identOf(b.streamUrl)->year, 2001);
    EXPECT_EQ(links->identOf(b.streamUrl)->tmdb, "55");
}

TEST_F(AppFavoritesTest, LinesFollowTheRecordAndTheManagedListWithoutRepeats)
{
    olvofake::PlaylistsList repo;
    // Entry a is the account of the device record with another password and one slash less, and c
    // has no login. Of the record and four entries, three lines remain: the record's, b's and d's.
    repo.entries = {
        entry("a", PlaylistType::xtream, "http://prov.example:8080/", "me", "new-password"),
        entry("b", PlaylistType::m3u, "http://m3u.example/get.php?username=you&password=pw"),
        entry("c", PlaylistType::m3u, "http://m3u.example/plain.m3u"),
        entry("d", PlaylistType::xtream, "https://third.example", "me", "pw3"),
    };
    storeRecord(dir.path(), xtreamRecord("http://prov.example:8080//", "me", "old-password"));
    FavApp app(dir.path(), &repo);
    run(app.provider->init());

    const auto lines = app.fav()._syncLines();
    ASSERT_TRUE(lines.active.has_value());
    // The record's line comes first and wins over entry a, which has the same base and user once
    // trailing slashes are gone.
    EXPECT_EQ(lines.active->password, "old-password");
    QStringList bases;
    for (const SyncLine& l : lines.all)
        bases << l.base + " " + l.user;
    EXPECT_EQ(bases, (QStringList{"http://prov.example:8080 me", "http://m3u.example you", "https://third.example me"}));
    EXPECT_EQ(app.fav()._activeAccountKey(), "prov.example|me");
    EXPECT_EQ(SeenAccounts::read(&app.prefs), QStringList{"prov.example|me"});
    EXPECT_EQ(app.fav().accountRevision(), 1);
    app.fav()._onAccountMaybeChanged();
    EXPECT_EQ(app.fav().accountRevision(), 1);

    // The localizer and the line state capture the lines of the moment.
    const auto localize = app.fav()._syncLocalizer();
    ASSERT_TRUE(localize);
    // The given address has another user and password and no port; the result takes base, port,
    // user and password from the active line and keeps the file name 5.mkv.
    EXPECT_EQ(localize("http://prov.example/movie/other/x/5.mkv").value_or(""),
              "http://prov.example:8080/movie/me/old-password/5.mkv");
    const auto state = app.fav()._lineStateOf();
    ASSERT_TRUE(state);
    EXPECT_EQ(state("http://m3u.example/you/pw/12.ts"), FavLine::ownOther);
}

// A server of blanks counts as none, and the playlist address carries no login to fall back on.
// Without a line the localizer is an empty function, so a caller has to test it before calling it.
TEST_F(AppFavoritesTest, ABlankServerAndAnM3uWithoutLoginGiveNoActiveLine)
{
    AuthStatus r;
    r.status = "ok";
    r.playlistType = "m3u";
    r.playlistUrl = "http://m3u.example/list.m3u";
    r.xtreamUrl = "  ";
    storeRecord(dir.path(), r);
    FavApp app(dir.path());
    run(app.provider->init());
    EXPECT_FALSE(app.fav().activeLine().has_value());
    EXPECT_TRUE(app.fav().lines().isEmpty());
    EXPECT_FALSE(app.fav()._syncLocalizer());
    EXPECT_TRUE(SeenAccounts::read(&app.prefs).isEmpty());
}

TEST_F(AppFavoritesTest, ASeenLoginThatNoLineCarriesIsRetired)
{
    storeRecord(dir.path(), xtreamRecord("http://prov.example:8080", "me", "pw"));
    FavApp app(dir.path());
    // Seeded before init(), so both logins count as seen. The record's own line is prov.example
    // with user me, and no line carries either of the seeded pairs.
    app.prefs.setStringList(SeenAccounts::kKey, {"prov.example|old", "gone.example|me"});
    run(app.provider->init());
    struct Case {
        const char* url;
        bool retired;
    };
    const Case cases[] = {
        {"http://prov.example:8080/movie/old/pw/1.mkv", true},      // seen, no line of that user
        {"http://gone.example/me/pw/12.ts", true},                  // seen host no line has
        {"http://prov.example:9999/movie/me/other-pw/1.mkv", false}, // our line, whatever port or password
        {"http://never.example/movie/someone/pw/1.mkv", false},     // never seen
        {"http://prov.example/vod/1.mkv", false},                   // no login
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(app.fav().isRetiredLogin(QString::fromUtf8(c.url)), c.retired);
    }
}

TEST(AppFavoritesLines, OwnOtherLineMeansAnotherOfOurLinesAndNotTheActiveOne)
{
    const SyncLine active = *SyncLine::tryCreate("http://prov.example:8080", "me", "pw");
    const SyncLine other = *SyncLine::tryCreate("http://second.example", "you", "pw2");
    const QList<SyncLine> both{active, other};
    struct Case {
        const char* url;
        QList<SyncLine> lines;
        std::optional<SyncLine> active;
        bool expected;
    };
    // Without an active line, as in the third row, a match on the list is enough; in the fourth
    // the address fits no listed line. The second row still matches the active line although its
    // address leaves out port 8080.
    const Case cases[] = {
        {"http://second.example/live/you/pw2/1.ts", both, active, true},
        {"http://prov.example/live/me/pw/1.ts", both, active, false},
        {"http://second.example/live/you/pw2/1.ts", {other}, std::nullopt, true},
        {"http://second.example/live/you/pw2/1.ts", {active}, active, false},
        {"http://third.example/live/x/y/1.ts", both, active, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(AppFavorites::_isOwnOtherLine(QString::fromUtf8(c.url), c.lines, c.active), c.expected);
    }
}
