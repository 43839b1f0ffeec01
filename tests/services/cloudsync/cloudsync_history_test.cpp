// The history merge against a scripted app (catalogue, lines, local rows),
// and the first upload and the identity carrier against the sample backend
// on loopback.
#include "services/cloudsync/identity_codec.h"
#include "support/cloudsync_rig.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

const QString kMacA = QStringLiteral("VN:11:22:33:44:55");
const QString kMacB = QStringLiteral("VN:66:77:88:99:AA");


QString own(const QString& id) { return "http://own.example/movie/me/pw/" + id + ".mp4"; }
QString dead(const QString& id) { return "http://dead.example/movie/old/pw/" + id + ".mp4"; }

Channel film(const QString& id, const QString& url, const QString& name)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.groupTitle = "Drama";
    c.type = "movie";
    return c;
}

SyncHistory row(const QString& url, const QString& name, qint64 watchedMs, qint64 positionMs)
{
    SyncHistory h;
    h.streamUrl = url;
    h.kind = "movie";
    h.name = name;
    h.positionMs = positionMs;
    // A hundred minutes, so the small positions used in these tests are far from counting as
    // finished.
    h.durationMs = 6'000'000;
    h.watchedAt = QDateTime::fromMSecsSinceEpoch(watchedMs, QTimeZone::utc());
    return h;
}

// Gives one line for each entry, such as "own.example/a1.mp4 a1 pos=100 at=5000", with " local"
// added when the entry stands for a row this device already had.
QString entryText(const RemoteHistoryEntry& e)
{
    // Ids that start with "cwx_" are cut down to that mark, so the expected text does not depend
    // on the rest of the id.
    QString id = e.id.startsWith("cwx_") ? QStringLiteral("cwx") : e.id;
    return QString("%1 %2 pos=%3 at=%4%5")
        .arg(e.url.section('/', 2, 2) + "/" + e.url.section('/', -1), id)
        .arg(e.positionMs)
        .arg(e.watchedAtMs)
        .arg(e.local ? " local" : "");
}

// A device with one line (own.example); dead.example is a line it does not
// hold. One storage scope.
class HistoryMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs.setCoalesceWrites(false);
        // The group id is stored before the engine is created and attached, so the engine starts
        // out as a member of a group.
        CloudSyncStore(prefs).setGroupId("group-1");
        CloudSyncDeps d = syncDeps(vt, prefs);
        engine = std::make_unique<CloudSyncService>(d);
        host.mac = [] { return macOf(kMacA); };
        host.attachSink = [](SyncSink* s) { return s; };
        // Answers with the catalogue entries whose URL matches exactly. A URL that is not found is
        // simply missing from the answer, and the merge has to find its title another way.
        host.resolveUrls = [this](QStringList urls) {
            QList<Channel> found;
            for (const QString& u : urls)
                for (const Channel& c : catalogue)
                    if (c.streamUrl == u)
                        found << c;
            return ready(found);
        };
        host.historySnapshot = [this] { return ready(local); };
        // Stands in for the app's history storage: it keeps what it was given, counts the call and
        // reports success. The predicate is kept too, so that tests can ask it after the merge has
        // ended.
        host.applyRemoteHistory = [this](QList<RemoteHistoryEntry> entries, std::function<bool(const QString&)> keep,
                                          bool replace) {
            applied = entries;
            keepLocal = keep;
            ++applyCalls;
            lastReplace = replace;
            return ready(true);
        };
        // The host name alone decides the state of a line: dead.example is dead and anything else
        // is this device's active line.
        host.lineStateOf = []() -> CloudSyncHost::LineState {
            return [](const QString& url) { return url.contains("dead.example") ? FavLine::dead : FavLine::ownActive; };
        };
        host.ownerScopeKeyOf = [](QString) { return QString(); };
        host.parentalPinSet = [] { return false; };
        // The callbacks are set before this call, because attaching hands the host to the engine.
        engine->attachAfterInit(host);
    }
    // The last result is cleared first, so an empty list can also mean that the engine did not
    // call the host. Tests that need to tell the two apart compare applyCalls.
    QStringList merge(QList<SyncHistory> rows, bool replace)
    {
        applied.clear();
        run(engine->_applyHistory(rows, replace));
        QStringList out;
        for (const RemoteHistoryEntry& e : applied)
            out << entryText(e);
        return out;
    }
    static LocalHistory localRow(const Channel& c, qint64 position)
    {
        LocalHistory h;
        h.channel = c;
        h.positionMs = position;
        h.durationMs = 6'000'000;
        return h;
    }

    VirtualTime vt;
    // The preferences file lies in this directory, and the engine works with both. The order of
    // declaration makes the engine go first, then the preferences, then the directory.
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    std::unique_ptr<CloudSyncService> engine;
    CloudSyncHost host;
    // The host callbacks read these two lists at the time of the call, so a test may change them
    // between merges.
    QList<Channel> catalogue;
    QList<LocalHistory> local;
    QList<RemoteHistoryEntry> applied;
    std::function<bool(const QString&)> keepLocal;
    int applyCalls = 0;
    bool lastReplace = false;
};

} // namespace

// Covers how a pulled row is tied to a title here: by its URL in the catalogue, by the name of a
// local row, or not at all, in which case it stays as an identity of its own.
TEST_F(HistoryMergeTest, PulledRowsFindTheirTitleOnThisDevice)
{
    struct Case {
        const char* name;
        QList<Channel> catalogue;
        QList<LocalHistory> local;
        QList<SyncHistory> rows;
        QStringList entries;
    };
    const Channel alphaHere = film("a1", own("a1"), "Alpha (2001)");
    const Channel betaDead = film("b1", dead("b1"), "Beta (2002)");
    // In the second case b1 and b9 share a title that one local row holds, so they become one
    // entry with the newer progress, 300 at 5000. In the third, "Gamma" fits both the 2001 and the
    // 2003 film, so neither is chosen. In the fourth, the row from the dead line is newer, so its
    // position 700 and time 6000 are shown under the URL that plays here.
    const QList<Case> cases = {
        {"a catalogue row keeps its URL and takes the catalogue id",
         {alphaHere},
         {},
         {row(own("a1"), "Alpha (2001)", 5000, 100)},
         {"own.example/a1.mp4 a1 pos=100 at=5000"}},
        {"two dead-line rows held by one local row give one entry, the newer",
         {},
         {localRow(betaDead, 10)},
         {row(dead("b1"), "Beta (2002)", 5000, 300), row(dead("b9"), "Beta (2002)", 4000, 200)},
         {"dead.example/b1.mp4 b1 pos=300 at=5000 local"}},
        {"an ambiguous alias becomes an identity-only row; a placeholder name is left out",
         {},
         {localRow(film("g1", dead("g1"), "Gamma (2001)"), 10), localRow(film("g2", dead("g2"), "Gamma (2003)"), 10)},
         {row(dead("g7"), "Gamma", 5000, 300), row(dead("g8"), "?", 4000, 200)},
         {"dead.example/g7.mp4 cwx pos=300 at=5000"}},
        {"a foreign row and a native row of one title give one entry under the native URL, the newer progress",
         {alphaHere},
         {},
         {row(dead("x5"), "Alpha (2001)", 6000, 700), row(own("a1"), "Alpha (2001)", 5000, 100)},
         {"own.example/a1.mp4 a1 pos=700 at=6000"}},
    };
    // The cases run on one engine; only the catalogue and the local rows are exchanged between
    // them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue = c.catalogue;
        local = c.local;
        EXPECT_EQ(merge(c.rows, true), c.entries);
    }
}

// The steps depend on their order: the stamp of 5000 raised by the first merge decides the two
// that follow it.
TEST_F(HistoryMergeTest, StampsDecideAnIncrementalMergeAndWhatAFullOneKeeps)
{
    const Channel alpha = film("a1", own("a1"), "Alpha (2001)");
    catalogue = {alpha};
    // The pulled row's stamp is raised, also for the spelling folded into it.
    EXPECT_EQ(merge({row(own("a1"), "Alpha (2001)", 5000, 100)}, false), QStringList{"own.example/a1.mp4 a1 pos=100 at=5000"});
    EXPECT_EQ(engine->histTs().value(own("a1")), 5000);

    // A dead-line row held by a local row whose stamp is as new is skipped
    // by an incremental merge; with nothing left the host is not called.
    local = {localRow(alpha, 50)};
    // Taken after the first merge, so the comparisons below count only what comes later.
    const int calls = applyCalls;
    // The pulled time of 5000 is equal to the stamp, not later, so the further position of 900 is
    // not taken over.
    EXPECT_TRUE(merge({row(dead("a7"), "Alpha (2001)", 5000, 900)}, false).isEmpty());
    EXPECT_EQ(applyCalls, calls);
    // A full merge reaches the host even with nothing to apply; the local
    // row wins with its own progress and stamp.
    EXPECT_EQ(merge({row(dead("a7"), "Alpha (2001)", 4000, 900)}, true),
              QStringList{"own.example/a1.mp4 a1 pos=50 at=5000 local"});
    EXPECT_TRUE(merge({}, true).isEmpty());
    // Two full merges, two more calls, although the second had no rows. The host has to be called
    // even then, because a full merge can also remove rows.
    EXPECT_EQ(applyCalls, calls + 2);
    EXPECT_TRUE(lastReplace);

    // Keep-local: a full merge keeps what plays here or can never sync; an
    // incremental one only what has queued operations.
    Channel playing = film("p1", own("p1"), "Playing");
    // Marks the title as playing, which a full merge has to respect: it may not remove the row
    // that is being watched.
    engine->onWatch(playing);
    merge({}, true);
    ASSERT_TRUE(keepLocal);
    EXPECT_TRUE(keepLocal(own("p1")));
    EXPECT_TRUE(keepLocal("not a stream url"));
    EXPECT_FALSE(keepLocal(own("a1")));
    // The time 9000 is later than the stamp of 5000, so the row gets through and the host is
    // called. Without that call the predicate of the full merge would still be in place and the
    // next check would ask the wrong one.
    merge({row(own("a1"), "Alpha (2001)", 9000, 100)}, false);
    EXPECT_FALSE(keepLocal(own("p1")));
    // The operation is queued after the merge, and the predicate handed out before it still sees
    // it. It looks at the queue when it is asked, not at a copy made during the merge.
    engine->queue().put(SyncOp::histDelete(own("a1")));
    EXPECT_TRUE(keepLocal(own("a1")));
}

TEST_F(HistoryMergeTest, TheCutoffPassNamesOnlyOldRowsNothingQueuedPlayingOrChangedSince)
{
    QList<SyncHistory> rows;
    // The times run from 1000 to 1119, all before the cutoff of 5000 used below.
    for (int i = 0; i < 120; ++i)
        rows << row(own(QString::number(i)), "Film", 1000 + i, 10);
    rows << row(own("late"), "Film", 9000, 10);
    engine->queue().put(SyncOp::histDelete(own("3")));
    Channel playing = film("4", own("4"), "Film");
    engine->onWatch(playing);
    // Changed here after the cutoff.
    run(engine->_applyHistory({row(own("5"), "Film", 8000, 10)}, false));
    const QStringList urls = engine->_cutoffPass(rows, 5000);
    // Of the 120 old rows, three are held back for the reasons set up above, which leaves 117. A
    // single pass names no more than 100 of them.
    EXPECT_EQ(urls.size(), 100);
    EXPECT_FALSE(urls.contains(own("3")));
    EXPECT_FALSE(urls.contains(own("4")));
    EXPECT_FALSE(urls.contains(own("5")));
    EXPECT_FALSE(urls.contains(own("late")));
}

namespace {

// One engine of a group on the sample backend; `maxLogo` is the backend's
// "logo_url" column limit (0: none).
class SeedCarrierTest : public ::testing::Test {
protected:
    // Pairs two devices before the engine exists: B starts and A claims. The engine then acts as
    // A, while the test looks at the group through B. What a test puts into the fixture's lists
    // beforehand is there when the engine first asks for it.
    void start(int maxLogo = 0)
    {
        ASSERT_TRUE(server.listen());
        prefs.setCoalesceWrites(false);
        SyncBackendOptions options;
        options.maxLogoUrlChars = maxLogo;
        controls = installTestSyncBackend(server, options);
        api = syncApiOf(server, http, gate);
        const PairStartResult pair = run(api->pairStart("B", kMacB, "android"));
        group = run(api->pairClaim(pair.code, "A", kMacA, false, "android")).syncGroupId;
        CloudSyncStore store(prefs);
        // The engine is created after the group is stored, as it would be on a device that is
        // already paired.
        store.setGroupId(group);
        CloudSyncDeps d = syncDeps(vt, prefs, api);
        engine = std::make_unique<CloudSyncService>(d);
        host.mac = [] { return macOf(kMacA); };
        host.attachSink = [](SyncSink* s) { return s; };
        host.favorites = [this] { return favourites; };
        host.applyRemoteFavorites = [](QStringList) { return ready(false); };
        // Every URL is answered with a film named after its last part, so nothing goes unresolved.
        // The size of each request is noted to show how the engine divides its work.
        host.resolveUrls = [this](QStringList urls) {
            chunks << int(urls.size());
            QList<Channel> found;
            for (const QString& u : urls)
                found << film(u.section('/', -1).section('.', 0, 0), u, "Film " + u.section('/', -1));
            return ready(found);
        };
        host.historySnapshot = [this] { return ready(history); };
        host.appVersion = "1.0";
        engine->attachAfterInit(host);
    }
    // A full pull as device B shows what really arrived at the backend, whatever the engine
    // believes it has sent.
    PullResult groupState() { return run(api->statePull(group, kMacB, std::nullopt)); }
    void refusedAt(int wire);

    VirtualTime vt;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<CloudSyncApi> api;
    QString group;
    std::unique_ptr<CloudSyncService> engine;
    CloudSyncHost host;
    QStringList favourites;
    QList<LocalHistory> history;
    QList<int> chunks;
};

} // namespace

// Three rules meet here: favourites go up in batches and keep their order, history follows them,
// and rows that cannot be synced are left out without stopping the upload.
TEST_F(SeedCarrierTest, TheFirstUploadSendsFavouritesInOrderBeforeHistory)
{
    for (int i = 0; i < 450; ++i)
        favourites << own(QString::number(i));
    LocalHistory film1;
    film1.channel = film("h1", own("h1"), "Watched");
    film1.positionMs = 1000;
    LocalHistory live;
    live.channel = film("l1", "http://own.example/live/me/pw/1.ts", "Live");
    // film() marks everything as a movie, so the type has to be changed for this row to count as
    // live.
    live.channel.type = "live";
    LocalHistory tooLong;
    // The part before the name has 31 characters and the ending has 4, so the URL comes to 2049,
    // one more than may be sent.
    tooLong.channel = film("t1", "http://own.example/movie/me/pw/" + QString(2049 - 31 - 4, 'x') + ".mp4", "Long");
    ASSERT_EQ(tooLong.channel.streamUrl.size(), 2049);
    history = {film1, live, tooLong};
    start();
    // Pairing has already called the backend, so only the difference counts.
    const int before = controls->calls;
    ASSERT_TRUE(run(engine->_seedPhase1(engine->epoch(), group, kMacA)));
    // The 450 favourites are resolved 200 at a time, with 50 left for the last request.
    EXPECT_EQ(chunks, (QList<int>{200, 200, 50}));
    EXPECT_EQ(controls->calls - before, 6) << "five favourite batches, then one history batch";
    EXPECT_TRUE(engine->seedRan());
    EXPECT_FALSE(CloudSyncStore(prefs).seedPending());

    const PullResult state = groupState();
    ASSERT_EQ(state.favorites.size(), 450);
    // Neighbouring favourites are exactly one millisecond apart. The order of the list is carried
    // by these times, and equal ones would lose it.
    for (int i = 1; i < 450; ++i)
        ASSERT_EQ(state.favorites[i].addedAt.toMSecsSinceEpoch() - state.favorites[i - 1].addedAt.toMSecsSinceEpoch(), 1);
    EXPECT_EQ(state.favorites.first().streamUrl, own("0"));
    ASSERT_EQ(state.history.size(), 1) << "no live rows, no URL over 2048 characters";
    EXPECT_EQ(state.history.first().streamUrl, own("h1"));
}

// The first upload's history batch refused by the backend (a logo longer
// than its column, with or without a token): the pass goes on and the
// status tells the refusal.
TEST_F(SeedCarrierTest, ARefusedFirstHistoryBatchIsToldAsRefused)
{
    LocalHistory watched;
    watched.channel = film("h1", own("h1"), "Watched");
    // The URL has 423 characters and the backend below takes 300. It is too long by itself, so
    // leaving out the token cannot help.
    watched.channel.logoUrl = "http://img.example/" + QString(400, 'p') + ".png";
    watched.positionMs = 1000;
    history = {watched};
    // Set before start(), so that the engine finds a first upload still to be done.
    CloudSyncStore(prefs).setSeedPending(true);
    start(300);
    run(engine->syncNow());
    EXPECT_TRUE(engine->seedRan());
    EXPECT_TRUE(groupState().history.isEmpty()) << "the batch was refused";
    // The refusal does not leave the engine in a failed phase. The pass ends normally, and only
    // the last error tells what happened.
    EXPECT_EQ(engine->status().phase, CloudSyncPhase::idle);
    EXPECT_EQ(engine->status().lastError, CloudSyncErrorKind::badRequest);
}

// At cap 1024 a batch whose longest logo URL with its token is `wire`
// characters long is refused by a backend whose column holds one fewer;
// it goes through without tokens, and the carrier steps down to 480 when
// the wire was longer than that, else it is switched off.
void SeedCarrierTest::refusedAt(int wire)
{
    // The column is one character shorter than the URL with its token, so the backend refuses
    // exactly this batch and would accept anything shorter.
    start(wire - 1);
    TitleIdentity identity;
    identity.y = 2001;
    identity.i = "501";
    const QString token = *IdentityCodec::encode(identity);
    SyncFavorite f;
    f.streamUrl = own("1");
    f.kind = "movie";
    f.name = "Alpha";
    const QString base = "http://img.example/";
    // The padding is worked back from the wanted length: the base, the padding, the token and the
    // 6 characters that joining adds come to `wire`. The logo URL alone is then short enough for
    // the column.
    f.logoUrl = base + QString(wire - base.size() - 6 - int(token.size()), 'p');
    f.token = token;
    f.addedAt = QDateTime::currentDateTimeUtc();
    // Confirms the sum above. If the way of attaching a token changed its length, the test would
    // otherwise push a URL of another size and prove nothing.
    ASSERT_EQ(IdentityCodec::attach(f.logoUrl, f.token, 1024)->size(), wire);
    PushBatch batch;
    batch.favoritesUpsert << f;
    // Refusal, retry without the token and the change of the carrier all happen within this one
    // call.
    run(engine->_pushNegotiated(kMacA, group, batch));
    const PullResult state = groupState();
    ASSERT_EQ(state.favorites.size(), 1) << "the batch went through without its token";
    EXPECT_EQ(state.favorites.first().logoUrl, f.logoUrl);
}

// 700 is longer than the lower cap of 480, so shorter tokens may still fit. The state stays
// unknown, because that has not been tried yet.
TEST_F(SeedCarrierTest, ARefusedLongTokenStepsTheCapDown)
{
    refusedAt(700);
    EXPECT_EQ(engine->carrier(), CarrierState::unknown);
    EXPECT_EQ(engine->carrierCap(), 480);
    EXPECT_EQ(CloudSyncStore(prefs).carrier().cap, 480) << "the state is saved";
}

// 300 is already below 480, so stepping down would not have kept this batch from being refused.
// Switching off is all that is left.
TEST_F(SeedCarrierTest, ARefusedShortTokenSwitchesTheCarrierOff)
{
    refusedAt(300);
    EXPECT_EQ(engine->carrier(), CarrierState::off);
    EXPECT_EQ(CloudSyncStore(prefs).carrier().state, CarrierState::off);
}

// A carrier that is off may be tried again after one hour when the user asks for a sync, and
// otherwise only after 14 days. The flag passed to _reprobeIfDue says which of the two applies.
TEST_F(SeedCarrierTest, AnOffCarrierIsProbedAgainAfterItsTimeAndTurnsOnWhenATokenComesBack)
{
    start();
    engine->_setCarrier(CarrierState::off);
    // One millisecond short of the hour, to show that the wait is not cut short.
    vt.advance(3'600'000 - 1);
    engine->_reprobeIfDue(true);
    EXPECT_EQ(engine->carrier(), CarrierState::off);
    // Now exactly one hour has passed, and that is enough for a manual sync.
    vt.advance(1);
    engine->_reprobeIfDue(false);
    EXPECT_EQ(engine->carrier(), CarrierState::off) << "14 days without a manual sync";
    engine->_reprobeIfDue(true);
    EXPECT_EQ(engine->carrier(), CarrierState::unknown);
    // The new try starts again from the full cap, not from a lower one reached earlier.
    EXPECT_EQ(engine->carrierCap(), 1024);

    // Off again: a decodable token from another device turns it on.
    engine->_setCarrier(CarrierState::off);
    PullResult reply;
    SyncFavorite f;
    f.streamUrl = own("1");
    TitleIdentity identity;
    identity.y = 1999;
    f.token = IdentityCodec::encode(identity);
    reply.favorites << f;
    // The reply is built by hand, so the count has to be set to agree with the one token in it.
    reply.tokens = 1;
    engine->_noteEcho(reply);
    // A token that comes back in readable form proves that the backend keeps it, so the state goes
    // straight from off to ok without waiting for the next try.
    EXPECT_EQ(engine->carrier(), CarrierState::ok);
}
