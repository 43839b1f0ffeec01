/*
 * These tests drive the storage service over a preferences file in a temporary directory and check
 * three things: the keys it leaves there, what its getters read back, and which events reach the
 * active sync sink. Writes are coroutines that pass through one queue, so a test runs each to its
 * end before it looks at the result; only the queue test starts several at once. Some tests write
 * straight into the preferences to plant damaged, foreign or old values. The sink is a global
 * pointer that a test sets when it wants events and that teardown clears.
 */
#include "services/cloudsync/cloudsync_sink.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using olvotest::TempDir;

namespace {

// Without a url the stream URL is derived from the id, so two ids never share one by accident.
// That matters because rows with the same URL are merged: a test that wants a merge passes the URL
// itself.
Channel item(const QString& id, const QString& type, const QString& url = QString())
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Title ") + id;
    c.streamUrl = url.isEmpty() ? QStringLiteral("http://h/movie/u/p/") + id + QStringLiteral(".mp4") : url;
    c.logoUrl = QStringLiteral("http://h/logo.png");
    c.groupTitle = QStringLiteral("Group");
    c.tvgId = QStringLiteral("tvg");
    c.type = type;
    c.catchupDays = 2;
    return c;
}

// Keeps the list order, so comparing the result also checks which row is newest.
QStringList idsOf(const QList<Channel>& list)
{
    QStringList out;
    for (const Channel& c : list)
        out << c.id;
    return out;
}

// Records every sink event as one line of text.
class RecordingSink : public SyncSink {
public:
    QStringList events;
    bool throwAll = false;

    // The event is stored before the throw, so a failing sink still shows what was delivered to it
    // and in what order.
    void hit(const QString& e)
    {
        events << e;
        if (throwAll)
            throw std::runtime_error("sink down");
    }
    void onWatch(const Channel& c) override { hit("watch " + c.id); }
    void onPosition(const QString& id, qint64 pos, bool force) override
    {
        hit(QString("position %1 %2%3").arg(id).arg(pos).arg(force ? " force" : ""));
    }
    void onDuration(const QString& id, qint64 d) override { hit(QString("duration %1 %2").arg(id).arg(d)); }
    // Ids are joined by commas and the scope stands in brackets, so the legacy scope reads as
    // empty brackets: "removed b []".
    void onContinueRemoved(const QList<Channel>& rows, const QString& scope) override
    {
        hit("removed " + idsOf(rows).join(',') + " [" + scope + "]");
    }
    void onContinueRehomed(const Channel& from, const Channel& to, const QString& scope) override
    {
        hit("rehomed " + from.id + "->" + to.id + " [" + scope + "]");
    }
    void onContinueCleared() override { hit("cleared"); }
    void onFavorite(const Channel& c, bool added) override { hit("favorite " + c.id); }
};

// Members are destroyed in reverse order of declaration: the service goes before the preferences
// it points to, and both go before the directory that holds the file. Keep that order when adding
// members.
class StorageServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
    }
    // The global pointer outlives the fixture, while `sink` dies with it. Without this reset the
    // next test's writes would call into a destroyed object.
    void TearDown() override { setActiveSyncSink(nullptr); }

    // The qualified name is needed: a plain `run` would find this member again and call itself
    // without end.
    void run(QCoro::Task<>&& t) { olvotest::run(std::move(t)); }

    TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    RecordingSink sink;
};

} // namespace

TEST_F(StorageServiceTest, ScopeSuffixLandsOnEveryPerPlaylistKey)
{
    const QString scope = "~pl:3f2a9c1b";
    storage->setScope(scope);
    run(storage->addRecentlyWatched(item("m1", "movie")));
    run(storage->addRecentlyWatched(item("l1", "live")));
    run(storage->setVodPosition("m1", 61000));
    run(storage->setVodDuration("m1", 7200000));

    // Comparing the full key list, not just looking for expected keys, also catches a stray
    // unscoped write. The scope suffix comes after "_dur", and since '_' sorts before '~' the
    // duration key is listed ahead of the position key.
    QStringList keys = prefs->keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"continue_watching~pl:3f2a9c1b", "recently_watched_live~pl:3f2a9c1b",
                                 "vod_position_m1_dur~pl:3f2a9c1b", "vod_position_m1~pl:3f2a9c1b"}));
    EXPECT_EQ(storage->getVodPosition("m1"), 61000);
    EXPECT_EQ(storage->getVodDuration("m1"), 7200000);

    // Another scope sees nothing of it; the legacy scope uses bare keys.
    storage->setScope("");
    EXPECT_TRUE(storage->getContinueWatching().isEmpty());
    EXPECT_TRUE(storage->getRecentlyWatchedLive().isEmpty());
    EXPECT_FALSE(storage->getVodPosition("m1"));
    // The same id now has two values, 61000 under the suffixed key and 5 under the bare one, and
    // neither write touches the other.
    run(storage->setVodPosition("m1", 5));
    EXPECT_TRUE(prefs->contains("vod_position_m1"));

    storage->setScope(scope);
    EXPECT_EQ(idsOf(storage->getContinueWatching()), QStringList({"m1"}));
    EXPECT_EQ(idsOf(storage->getRecentlyWatchedLive()), QStringList({"l1"}));
}

TEST_F(StorageServiceTest, AddRecentlyWatchedRoutesByType)
{
    // The type is matched without regard to case. Live and radio go to the recent list, catchup
    // goes to neither, and the other types here, the empty one included, count as something to
    // continue.
    struct Case {
        const char* type;
        bool recent;
        bool cw;
    } cases[] = {
        {"live", true, false},  {"LIVE", true, false},   {"radio", true, false},    {"Radio", true, false},
        {"movie", false, true}, {"series", false, true}, {"episode", false, true}, {"", false, true},
        {"catchup", false, false}, {"CatchUp", false, false}, {"CATCHUP", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Emptying the store below the service makes the sizes 0 or 1 for this case alone. It
        // works because the getters read the lists from the preferences each time.
        prefs->clear();
        const QString id = QString("x%1").arg(n++);
        run(storage->addRecentlyWatched(item(id, c.type)));
        EXPECT_EQ(storage->getRecentlyWatchedLive().size(), c.recent ? 1 : 0) << c.type;
        EXPECT_EQ(storage->getContinueWatching().size(), c.cw ? 1 : 0) << c.type;
    }
}

TEST_F(StorageServiceTest, ContinueWatchingIsNewestFirstCappedAndMergesTheSameTitle)
{
    // With 35 titles and room for 30, m0 to m4 fall off the end, which leaves m34 at the front and
    // m5 at the back.
    for (int i = 0; i < 35; ++i)
        run(storage->addRecentlyWatched(item(QString("m%1").arg(i), "movie")));
    QList<Channel> cw = storage->getContinueWatching();
    // An assertion that stops the test, since first() and last() must not be called on an empty
    // list.
    ASSERT_EQ(cw.size(), StorageService::kContinueWatchingMax);
    EXPECT_EQ(cw.first().id, "m34");
    EXPECT_EQ(cw.last().id, "m5");

    // The stored row is the watch copy.
    EXPECT_FALSE(cw.first().tvgId);
    // The helper set 2 days and a tvg id. The stored copy drops both but keeps the logo.
    EXPECT_EQ(cw.first().catchupDays, 0);
    EXPECT_EQ(cw.first().logoUrl, QString("http://h/logo.png"));

    // Watching an earlier title again moves it to the front, once.
    run(storage->addRecentlyWatched(item("m10", "movie")));
    cw = storage->getContinueWatching();
    EXPECT_EQ(cw.size(), 30);
    EXPECT_EQ(cw.first().id, "m10");
    EXPECT_EQ(idsOf(cw).count("m10"), 1);

    // The same stream URL under a new id replaces the old row and takes its position.
    run(storage->setVodPosition("m20", 4000));
    run(storage->setVodDuration("m20", 9000));
    // The inner call rebuilds the URL that the m20 row was stored with. Left to its default,
    // m20-new would get a URL of its own and be added as a separate title.
    run(storage->addRecentlyWatched(item("m20-new", "movie", item("m20", "movie").streamUrl)));
    cw = storage->getContinueWatching();
    EXPECT_EQ(cw.first().id, "m20-new");
    EXPECT_FALSE(idsOf(cw).contains("m20"));
    EXPECT_EQ(storage->getVodPosition("m20-new"), 4000);
    EXPECT_EQ(storage->getVodDuration("m20-new"), 9000);
    // The position was moved, not copied: the old id's key is gone.
    EXPECT_FALSE(storage->getVodPosition("m20"));

    // Recently watched live keeps the newest 30 as well.
    for (int i = 0; i < 33; ++i)
        run(storage->addRecentlyWatched(item(QString("l%1").arg(i), "live")));
    // After 33 live channels l3 to l32 remain, so l5 is still held and moves to the front without
    // pushing another out.
    run(storage->addRecentlyWatched(item("l5", "live")));
    const QList<Channel> live = storage->getRecentlyWatchedLive();
    EXPECT_EQ(live.size(), StorageService::kRecentLiveMax);
    EXPECT_EQ(live.first().id, "l5");
    EXPECT_EQ(idsOf(live).count("l5"), 1);
}

TEST_F(StorageServiceTest, DamagedRowsAreSkippedOnReadAndDroppedOnWrite)
{
    // Built from the watch copy because the whole channel is compared with the stored one further
    // down. The extras are written as raw JSON here and compared as a parsed struct later.
    CwRow kept{item("good", "movie").watchRecordCopy(), QJsonObject{{"v", 1}, {"y", 2004}}};
    QJsonObject o = kept.channel.toJson();
    o.insert("extras", kept.extras);
    const QString good = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    // Four rows, of which one can be used: broken JSON, the good row, a JSON array, and an object
    // without an id.
    prefs->setStringList("continue_watching", {"{not json", good, "[1,2]", "{\"name\":\"no id\"}"});
    EXPECT_EQ(idsOf(storage->getContinueWatching()), QStringList({"good"}));
    const CwExtras year = [] {
        CwExtras e;
        e.y = 2004;
        return e;
    }();
    EXPECT_EQ(storage->getContinueEntry("good"), (std::optional<CwEntry>(CwEntry{kept.channel, year})));
    EXPECT_FALSE(storage->getContinueEntry("other"));

    // Watching the same title again keeps its stored extras.
    run(storage->addRecentlyWatched(item("new", "movie")));
    run(storage->addRecentlyWatched(item("good", "movie")));
    // Counts the raw stored rows. The getter skips damaged rows and so would not show whether they
    // are still in the file.
    EXPECT_EQ(prefs->getStringList("continue_watching")->size(), 2);
    EXPECT_EQ(storage->getContinueEntry("good")->extras, year);
}

TEST_F(StorageServiceTest, PositionsAndDurations)
{
    QSignalSpy rev(storage.get(), &StorageService::revisionChanged);
    run(storage->setVodPosition("a", 1500));
    EXPECT_EQ(rev.count(), 0); // only a forced save raises the revision
    run(storage->setVodPosition("a", 2500, true));
    EXPECT_EQ(rev.count(), 1);
    EXPECT_EQ(storage->getVodPosition("a"), 2500);

    // Zero and negative durations are not stored, and 1 is the smallest value that is.
    run(storage->setVodDuration("a", 0));
    run(storage->setVodDuration("a", -5));
    EXPECT_FALSE(storage->getVodDuration("a"));
    run(storage->setVodDuration("a", 1));
    EXPECT_EQ(storage->getVodDuration("a"), 1);

    // A value of another type reads as none.
    prefs->setString(StorageService::positionKey("b", ""), "12");
    EXPECT_FALSE(storage->getVodPosition("b"));
}

TEST_F(StorageServiceTest, RemovalsAndRevisionBumps)
{
    QSignalSpy rev(storage.get(), &StorageService::revisionChanged);
    run(storage->addRecentlyWatched(item("m1", "movie")));
    run(storage->addRecentlyWatched(item("m2", "movie")));
    run(storage->addRecentlyWatched(item("l1", "live")));
    EXPECT_EQ(rev.count(), 3);
    run(storage->addRecentlyWatched(item("l1", "live"))); // already at the front: nothing stored
    EXPECT_EQ(rev.count(), 3);

    // Neither an unforced position nor a duration raises the revision, so the step from 3 to 4
    // below comes from the removal alone.
    run(storage->setVodPosition("m1", 10));
    run(storage->setVodDuration("m1", 20));
    // Takes the title's position and duration along with the row.
    run(storage->removeContinueWatching("m1"));
    EXPECT_EQ(rev.count(), 4);
    EXPECT_EQ(idsOf(storage->getContinueWatching()), QStringList({"m2"}));
    EXPECT_FALSE(storage->getVodPosition("m1"));
    EXPECT_FALSE(storage->getVodDuration("m1"));

    run(storage->removeRecentlyWatchedLive("l1"));
    EXPECT_EQ(rev.count(), 5);
    EXPECT_TRUE(storage->getRecentlyWatchedLive().isEmpty());
    EXPECT_FALSE(prefs->contains("recently_watched_live")); // an empty list removes the key

    // Changing the scope counts as a revision because the lists a reader sees change with it.
    // Setting the same scope again does not.
    storage->setScope("~pl:00000001");
    EXPECT_EQ(rev.count(), 6);
    storage->setScope("~pl:00000001");
    EXPECT_EQ(rev.count(), 6);

    // Removal in a named scope leaves the active one alone.
    run(storage->addRecentlyWatched(item("m9", "movie")));
    // m2 lies in the legacy scope while another is active, so the scope is passed by argument. The
    // switch back below finds that list empty, as m2 was its last row.
    run(storage->_removeContinueWatchingIn("m2", ""));
    EXPECT_EQ(idsOf(storage->getContinueWatching()), QStringList({"m9"}));
    storage->setScope("");
    EXPECT_TRUE(storage->getContinueWatching().isEmpty());
    // The spy was attached before the first write, so the counter must equal the number of signals
    // sent since the service was built.
    EXPECT_EQ(storage->revision(), rev.count());
}

TEST_F(StorageServiceTest, ClearEmptiesEveryScopeAndPositions)
{
    prefs->setString("olvo_active_playlist_v1", "keep");
    // Starts like a list key but has no scope suffix after the name, so clearing by a bare prefix
    // would wrongly take it too.
    prefs->setString("continue_watching_other", "keep"); // not a list of any scope
    for (const QString& scope : {QString(), QString("~pl:aaaaaaaa"), QString("~pl:bbbbbbbb")}) {
        storage->setScope(scope);
        // The scope is part of the id, which makes the ids in the removal event tell which lists
        // they came from.
        run(storage->addRecentlyWatched(item("m" + scope, "movie")));
        run(storage->addRecentlyWatched(item("l" + scope, "live")));
        run(storage->setVodPosition("m" + scope, 100));
    }
    // Attached only after the lists are filled, so the events below belong to the clear alone.
    setActiveSyncSink(&sink);
    run(storage->clearRecentlyWatched());
    QStringList keys = prefs->keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"continue_watching_other", "olvo_active_playlist_v1"}));
    ASSERT_EQ(sink.events.size(), 2);
    ASSERT_TRUE(sink.events[0].startsWith("removed ") && sink.events[0].endsWith(" []"));
    // "removed " is 8 characters and " []" is 3, so what is left is the comma-separated ids. They
    // are sorted because the order in which scopes are visited is not part of the check.
    QStringList removed = sink.events[0].mid(8).chopped(3).split(',');
    removed.sort();
    EXPECT_EQ(removed, QStringList({"m", "m~pl:aaaaaaaa", "m~pl:bbbbbbbb"}));
    EXPECT_EQ(sink.events[1], "cleared");

    // With nothing stored only the clear is reported.
    sink.events.clear();
    run(storage->clearRecentlyWatched());
    EXPECT_EQ(sink.events, QStringList({"cleared"}));
}

TEST_F(StorageServiceTest, SinkEventOrder)
{
    storage->setScope("~pl:12345678");
    // Nothing reaches a sink that is not attached, and state changes the same.
    run(storage->addRecentlyWatched(item("old", "movie", "http://h/movie/u/p/7.mp4")));
    run(storage->setVodPosition("old", 300));
    run(storage->setVodDuration("old", 900));
    EXPECT_TRUE(sink.events.isEmpty());

    setActiveSyncSink(&sink);
    // Same URL under a new id: rehomed, watch, duration, position (forced).
    run(storage->addRecentlyWatched(item("new", "movie", "http://h/movie/u/p/7.mp4")));
    EXPECT_EQ(sink.events, QStringList({"rehomed old->new [~pl:12345678]", "watch new", "duration new 900",
                                        "position new 300 force"}));

    sink.events.clear();
    run(storage->addRecentlyWatched(item("fresh", "movie")));
    EXPECT_EQ(sink.events, QStringList({"watch fresh"}));

    sink.events.clear();
    run(storage->setVodPosition("fresh", 42, false));
    run(storage->setVodPosition("fresh", 43, true));
    // A duration that is not stored is not reported either. The same holds below for live channels
    // and for removing an id that has no row.
    run(storage->setVodDuration("fresh", 0));
    run(storage->setVodDuration("fresh", 100));
    run(storage->addRecentlyWatched(item("l", "live")));
    run(storage->removeRecentlyWatchedLive("l"));
    run(storage->removeContinueWatching("missing"));
    run(storage->removeContinueWatching("fresh"));
    EXPECT_EQ(sink.events, QStringList({"position fresh 42", "position fresh 43 force", "duration fresh 100",
                                        "removed fresh [~pl:12345678]"}));
}

TEST_F(StorageServiceTest, ThrowingSinkNeverStopsTheWrite)
{
    sink.throwAll = true;
    setActiveSyncSink(&sink);
    // Shares its URL with "b" below, so the second watch has to take over the row, position and
    // duration while the sink throws at each step.
    run(storage->addRecentlyWatched(item("a", "movie", "http://h/1")));
    run(storage->setVodPosition("a", 10));
    run(storage->setVodDuration("a", 20));
    run(storage->addRecentlyWatched(item("b", "movie", "http://h/1")));
    run(storage->removeContinueWatching("b"));
    // "b" was the last row, so no removal is reported here, only the clear.
    run(storage->clearRecentlyWatched());
    // Every event was still delivered in order despite each one throwing.
    EXPECT_EQ(sink.events, QStringList({"watch a", "position a 10", "duration a 20", "rehomed a->b []", "watch b",
                                        "duration b 20", "position b 10 force", "removed b []", "cleared"}));
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST_F(StorageServiceTest, WritesRunOneAtATimeInCallOrder)
{
    // Hold the queue as a longer operation would, then issue writes.
    auto held = std::make_shared<std::optional<AsyncMutex::Guard>>();
    auto holder = [](StorageService* s, std::shared_ptr<std::optional<AsyncMutex::Guard>> slot) -> QCoro::Task<> {
        *slot = co_await s->writeQueue().lock();
    };
    holder(storage.get(), held);
    // The queue was free, so the lock is taken during the call itself, without an event loop
    // running.
    ASSERT_TRUE(held->has_value());

    // Each task starts when it is called and stops at the lock, so the order of these four calls
    // is their order in the queue. They are kept in variables so their completion can be checked.
    QCoro::Task<> a = storage->addRecentlyWatched(item("m1", "movie"));
    QCoro::Task<> b = storage->setVodPosition("m1", 777, true);
    QCoro::Task<> c = storage->removeContinueWatching("m1");
    QCoro::Task<> d = storage->addRecentlyWatched(item("m2", "movie"));
    EXPECT_EQ(storage->writeQueue().waiting(), 4u);
    EXPECT_TRUE(storage->getContinueWatching().isEmpty()); // nothing ran yet

    // Releasing the guard resumes the waiting writes one after another inside this call, so all
    // four have ended when it returns.
    held->reset();
    EXPECT_FALSE(storage->writeQueue().isLocked());
    EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady() && d.isReady());
    // Removal ran after the position save, so the position is gone too.
    EXPECT_EQ(idsOf(storage->getContinueWatching()), QStringList({"m2"}));
    // Had the removal run before the position save, the value 777 would still be stored for a row
    // that no longer exists.
    EXPECT_FALSE(storage->getVodPosition("m1"));
}

TEST_F(StorageServiceTest, PreferencesAndLastUpdated)
{
    EXPECT_EQ(storage->getLiveEnginePref(), "auto");
    EXPECT_FALSE(storage->getLiveEnginePrefRaw());
    // Stored trimmed and in lower case.
    storage->setLiveEnginePref("  MPV ");
    EXPECT_EQ(storage->getLiveEnginePrefRaw(), QString("mpv"));
    // An engine name that is not known reads as "auto", while the raw getter still returns what is
    // stored.
    prefs->setString("live_engine_pref", "vlc");
    EXPECT_EQ(storage->getLiveEnginePref(), "auto");
    EXPECT_EQ(storage->getLiveEnginePrefRaw(), QString("vlc"));

    storage->setLiveEngineAutoMpv({"a", "b"});
    storage->setVodEngineForceMpv({"c"});
    prefs->setStringList("live_engine_force_mpv", {"x"});
    prefs->setStringList("live_engine_force_media3", {"y"});
    EXPECT_EQ(storage->getLiveEngineAutoMpv(), QStringList({"a", "b"}));
    EXPECT_EQ(storage->getVodEngineForceMpv(), QStringList({"c"}));
    // Called without a list, these setters remove the key.
    storage->setLiveEngineForceMpv();
    storage->setLiveEngineForceMedia3();
    EXPECT_FALSE(prefs->contains("live_engine_force_mpv"));
    EXPECT_FALSE(prefs->contains("live_engine_force_media3"));
    EXPECT_TRUE(storage->getLiveEngineForceMpv().isEmpty());

    EXPECT_FALSE(storage->getVodEngineSeeded());
    // Only a real boolean counts: the text "true" still reads as not seeded.
    prefs->setString("vod_engine_seeded", "true");
    EXPECT_FALSE(storage->getVodEngineSeeded());
    storage->setVodEngineSeeded();
    EXPECT_TRUE(storage->getVodEngineSeeded());

    storage->setEngineLedger("{}");
    EXPECT_EQ(storage->getEngineLedger(), QString("{}"));
    storage->clearEngineLedger();
    EXPECT_FALSE(storage->getEngineLedger());

    prefs->setBool("player_lab_overlay", true);
    prefs->setInt("player_lab_path", 3);
    EXPECT_EQ(storage->getPlayerLabOverlay(), true);
    EXPECT_FALSE(storage->getPlayerLabPath());

    EXPECT_EQ(storage->getQualityPref(), "auto");
    storage->setQualityPref("low");
    EXPECT_EQ(storage->getQualityPref(), "low");

    storage->setAudioMem("{\"v\":1}");
    EXPECT_EQ(storage->getAudioMem(), QString("{\"v\":1}"));
    // Setting an empty text removes the key instead of storing "", and the subtitle language below
    // behaves the same way.
    storage->setAudioMem("");
    EXPECT_FALSE(prefs->contains("audio_mem_v1"));
    prefs->setInt("audio_mem_v1", 4);
    EXPECT_FALSE(storage->getAudioMem());

    storage->setSubLang("de");
    storage->setSubSize(2);
    storage->setSubColor(5);
    storage->setSubBox(true);
    EXPECT_EQ(storage->getSubLang(), QString("de"));
    EXPECT_EQ(storage->getSubSize(), 2);
    EXPECT_EQ(storage->getSubColor(), 5);
    EXPECT_EQ(storage->getSubBox(), true);
    storage->setSubLang("");
    EXPECT_FALSE(prefs->contains("sub_lang"));
    prefs->setString("sub_size", "2");
    EXPECT_FALSE(storage->getSubSize());

    run(storage->setFastFitPref("cover"));
    EXPECT_EQ(storage->getFastFitPref(), QString("cover"));

    // Milliseconds; an old value in seconds still reads right.
    EXPECT_FALSE(storage->getLastUpdated());
    // The odd 123 milliseconds would be lost if the time were stored in whole seconds.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'767'000'000'123LL);
    storage->setLastUpdated(t);
    EXPECT_EQ(prefs->getInt("home_last_updated"), 1'767'000'000'123LL);
    EXPECT_EQ(storage->getLastUpdated(), t);
    // 1,767,000,000 is taken as seconds and multiplied by 1000, giving 1,767,000,000,000 ms. The
    // larger number above is read as it stands.
    prefs->setInt("home_last_updated", 1'767'000'000LL);
    EXPECT_EQ(storage->getLastUpdated()->toMSecsSinceEpoch(), 1'767'000'000'000LL);
    prefs->setString("home_last_updated", "x");
    EXPECT_FALSE(storage->getLastUpdated());
}
