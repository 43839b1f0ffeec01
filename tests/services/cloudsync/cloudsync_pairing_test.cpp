// Pairing and device management of the sync engine against the sample
// backend on loopback: codes, joining, the merge outcomes, the device list,
// rename, unlink and leaving the group.
#include "services/cloudsync/pair_code.h"
#include "support/cloudsync_rig.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {


// The rows are taken by value so that the coroutine owns its copy for as long as it lives.
QCoro::Task<QList<LocalHistory>> historyOf(QList<LocalHistory> rows) { co_return rows; }

QString url(const QString& id) { return "http://panel.example/movie/me/pw/" + id + ".mp4"; }

// Runs the task and hands back the sync error it threw, or nothing if it succeeded. Any other
// exception passes through and fails the test. The task's own result is dropped.
template <typename T>
std::optional<CloudSyncApiException> failure(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (const CloudSyncApiException& e) {
        return e;
    }
    return std::nullopt;
}

// One player: its own preferences file, identity and favourites.
struct Player {
    // The hooks below capture this, so a player must stay at one address; the fixture therefore
    // hands it out through a unique_ptr.
    Player(VirtualTime& vt, const QString& file, std::shared_ptr<CloudSyncApi> api, QString mac) : prefs(file)
    {
        prefs.setCoalesceWrites(false);
        CloudSyncDeps d = syncDeps(vt, prefs, std::move(api));
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = [mac]() { return macOf(mac); };
        // Records what the engine last attached, so tests can see the sink appear with pairing and
        // turn null when the group is refused.
        h.attachSink = [this](SyncSink* s) {
            sink = s;
            return s;
        };
        h.clearLinks = [this] { ++linksCleared; };
        h.favorites = [this] { return favourites; };
        h.applyRemoteFavorites = [this](QStringList urls) { return applyFavourites(&favourites, urls); };
        h.historySnapshot = [this]() { return historyOf(history); };
        h.isTv = [] { return false; };
        // The id passed in is the tail of the device's mac: 4455 for the first player, which the
        // device list later shows as "Linux computer 4455".
        h.defaultDeviceName = [](QString id) { return "Linux computer " + id; };
        engine->attachAfterInit(h);
    }
    // Opens a new store over the same preferences on each call, so a test reads and plants the
    // very values the engine keeps there.
    CloudSyncStore store() { return CloudSyncStore(prefs); }
    void settle()
    {
        // Waits for a running pass to end. Tests call this before they count requests, since a
        // pass still under way would add its own. A failed assertion here leaves this helper but
        // not the test that called it.
        ASSERT_TRUE(olvotest::waitUntil([&] { return engine->status().phase != CloudSyncPhase::syncing; }));
    }
    Prefs prefs;
    QStringList favourites;
    QList<LocalHistory> history;
    SyncSink* sink = nullptr;
    int linksCleared = 0;
    // Declared last so that it is destroyed first, while the preferences and lists its hooks reach
    // are still alive.
    std::unique_ptr<CloudSyncService> engine;
};

// Gives each test one backend and one virtual clock, shared by as many players as it creates.
// Players are locals of the test body, so they are gone before the clock and the API they use.
class PairingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test body be skipped, so no test runs against a server
        // that isn't listening.
        ASSERT_TRUE(server.listen());
        // Raised well above what the tests ask for, so that a refusal in the code-limit test comes
        // from the engine's own count and not from the backend.
        options.codesPerMinute = 1000;
        controls = installTestSyncBackend(server, options);
        api = syncApiOf(server, http, gate);
    }
    std::unique_ptr<Player> player(const QString& name, const QString& mac)
    {
        // The name picks the preferences file: two players with one name would share their stored
        // group and queue.
        return std::make_unique<Player>(vt, dir.file(name + ".json"), api, mac);
    }
    // The favourite URLs the backend holds for a group.
    QStringList groupFavourites(const QString& group, const QString& mac)
    {
        QStringList out;
        // Asked without a cursor, so the reply is the group's whole list and not a set of changes.
        for (const SyncFavorite& f : run(api->statePull(group, mac, std::nullopt)).favorites)
            out << f.streamUrl;
        out.sort();
        return out;
    }
    void addToGroup(const QString& group, const QString& mac, const QString& id)
    {
        // Writes through the API and past any engine, so no player's queue or favourites know of
        // the row until a pull brings it.
        PushBatch b;
        SyncFavorite f;
        f.streamUrl = url(id);
        f.kind = "movie";
        f.name = "Film " + id;
        f.addedAt = QDateTime::currentDateTimeUtc();
        b.favoritesUpsert << f;
        run(api->statePush(b, false, group, mac));
    }

    VirtualTime vt;
    TempDir dir;
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    SyncBackendOptions options;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<CloudSyncApi> api;
};

// The prefix is in lower case here, yet the device test expects VN1122334455, so alnumId has to
// level case as well as strip the colons.
const QString kMacA = QStringLiteral("vn:11:22:33:44:55");
const QString kMacB = QStringLiteral("VN:66:77:88:99:AA");
const QString kMacC = QStringLiteral("VN:CC:CC:CC:CC:01");

} // namespace

TEST(PairCodeTest, NormalisesToTheAlphabetAndSixCharacters)
{
    // Letters are raised, and separators and the characters I, O, 0 and 1 are dropped before the
    // cut to six. "ab-c 1o9xyz" first becomes ABC9XYZ, seven characters, and then ABC9XY.
    struct Case {
        QString in, out;
    } cases[] = {
        {"ab-c 1o9xyz", "ABC9XY"}, {"", ""},         {"----", ""},      {"IO01", ""},
        {"k", "K"},                {"ABCDEFGH", "ABCDEF"}, {"23 45 67 89", "234567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PairCode::normalize(c.in), c.out) << c.in.toStdString();
    // An edit that is already normal keeps its cursor; any other gets the
    // normal text with the cursor at its end.
    EXPECT_EQ(PairCode::format("ABC", 1), (PairCode::Edit{"ABC", 1}));
    // Only the case differs, yet the text counts as changed, so the cursor jumps from 1 to 3.
    EXPECT_EQ(PairCode::format("AbC", 1), (PairCode::Edit{"ABC", 3}));
    EXPECT_EQ(PairCode::format("AB-C", 3), (PairCode::Edit{"ABC", 3}));
}

TEST_F(PairingTest, AnUnpairedDeviceAskingForACodeJoinsItsGroupAndReusesTheCodeWhileValid)
{
    auto a = player("a", kMacA);
    EXPECT_FALSE(a->engine->isPaired());
    // Asking for a code is enough to become paired: the reply names a group and the device stores
    // it at once.
    const PairStartResult code = run(a->engine->startPairing());
    EXPECT_EQ(code.code.size(), 6);
    EXPECT_EQ(code.expiresInSec, options.codeLifetimeSec);
    EXPECT_TRUE(a->engine->isPaired());
    EXPECT_EQ(a->store().groupId(), code.syncGroupId);
    // The new group's first pass makes the first upload (of nothing here),
    // which settles the upload owed.
    ASSERT_TRUE(olvotest::waitUntil([&] { return a->engine->seedRan(); }));
    EXPECT_FALSE(a->store().seedPending());
    EXPECT_TRUE(a->engine->active());
    EXPECT_EQ(a->sink, a->engine.get());
    // The lifetime runs on the virtual clock: 300 seconds from the moment of the request.
    EXPECT_EQ(a->engine->codeExpiresAtMs(), vt.nowMs() + 300'000);
    EXPECT_EQ(a->engine->pairStartsLastHour(), 1);
    // The first pass has to be over before the requests are counted, or its own calls would look
    // like a second code request.
    a->settle();

    // Asked again within its lifetime: the same code, no request.
    const int calls = controls->calls;
    // 100 of the 300 seconds are used up, so the held code is still valid.
    vt.advance(100'000);
    EXPECT_EQ(run(a->engine->startPairing()).code, code.code);
    EXPECT_EQ(controls->calls, calls);

    // Expired: a new code of the same group (a paired device keeps its group).
    vt.advance(200'000);
    // Exactly 300 seconds have passed, and the code is already gone at that instant.
    EXPECT_FALSE(a->engine->codeExpiresAtMs());
    const PairStartResult next = run(a->engine->startPairing());
    EXPECT_NE(next.code, code.code);
    EXPECT_EQ(a->store().groupId(), code.syncGroupId);
    // Two, although pairing was started three times: the call answered with the held code is not
    // counted.
    EXPECT_EQ(a->engine->pairStartsLastHour(), 2);
}

TEST_F(PairingTest, TheCodeReplyIsReadWithItsDefaultsAndAReplyWithoutACodeChangesNothing)
{
    auto a = player("a", kMacA);
    // The reply has no lifetime, so the default of 300 seconds applies.
    controls->script("sync-pair-start", FixtureResponse::json(R"({"code":"ABC234","sync_group_id":"g-1"})"));
    EXPECT_EQ(run(a->engine->startPairing()).expiresInSec, 300);
    // Needed to force a request. With a code still held, the next call would return it and the
    // 90-second reply would go unread.
    a->engine->forgetPairingCode();
    controls->script("sync-pair-start",
                     FixtureResponse::json(R"({"code":"ABC235","sync_group_id":"g-1","expires_in_sec":90})"));
    run(a->engine->startPairing());
    EXPECT_EQ(a->engine->codeExpiresAtMs(), vt.nowMs() + 90'000);
    a->settle();

    auto b = player("b", kMacB);
    // The reply names a group but no code. The whole reply is rejected, so the group in it must
    // not be stored either.
    controls->script("sync-pair-start", FixtureResponse::json(R"({"sync_group_id":"g-2"})"));
    const auto error = failure(b->engine->startPairing());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CloudSyncErrorKind::parse);
    EXPECT_FALSE(b->engine->isPaired());
    EXPECT_EQ(b->engine->pairStartsLastHour(), 0) << "a failed request is not counted";
    EXPECT_FALSE(b->engine->codeExpiresAtMs());
}

TEST_F(PairingTest, TheSeventhCodeRequestOfAnHourIsRefusedLocally)
{
    auto a = player("a", kMacA);
    // Six requests at minutes 0 to 5, after which the clock stands at minute 6. Forgetting the
    // code each time keeps the next call from reusing it.
    for (int i = 0; i < 6; ++i) {
        run(a->engine->startPairing());
        a->engine->forgetPairingCode();
        vt.advance(60'000);
    }
    // Lets background requests finish so that the count below can show that the refused call sent
    // nothing.
    a->settle();
    const int calls = controls->calls;
    const auto error = failure(a->engine->startPairing());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CloudSyncErrorKind::rateLimited);
    // Status 0 marks an error raised on the device, as opposed to one read from an HTTP reply.
    EXPECT_EQ(error->status, 0);
    EXPECT_EQ(controls->calls, calls) << "nothing is sent";
    // An hour after the first, one request goes through again.
    vt.advance(3'600'000 - 6 * 60'000 + 1);
    // The clock is now 3,600,001 ms past the first request. That one has left the window and the
    // other five are still inside it, so there is room for one more.
    EXPECT_EQ(a->engine->pairStartsLastHour(), 5);
    EXPECT_EQ(run(a->engine->startPairing()).code.size(), 6);
}

TEST_F(PairingTest, WithoutAnIdentityPairingIsABadRequestAndDeviceCallsAreUnauthorized)
{
    auto a = player("a", QString());
    // Both tasks run while the list is being built, so the loop just inspects two finished errors.
    for (auto error : {failure(a->engine->startPairing()), failure(a->engine->claimCode("ABCDEF", std::nullopt))}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, CloudSyncErrorKind::badRequest);
        EXPECT_EQ(error->status, 0);
    }
    // A device call reports the same player differently. It has no group either, so there is no
    // membership to act under.
    const auto error = failure(a->engine->loadDevices());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CloudSyncErrorKind::unauthorized);
}

namespace {
class SmallGroupTest : public PairingTest {
protected:
    // Set in the constructor because it runs before SetUp, which installs the backend with these
    // options.
    SmallGroupTest() { options.maxDevices = 2; }
};
} // namespace

TEST_F(SmallGroupTest, ARefusedClaimChangesNothingLocally)
{
    auto a = player("a", kMacA);
    auto b = player("b", kMacB);
    auto c = player("c", kMacC);
    const PairStartResult code = run(a->engine->startPairing());
    a->settle();
    // With this claim the group holds two devices, its maximum, and the first code is spent.
    run(b->engine->claimCode(code.code, std::nullopt));
    b->settle();

    // Forgetting between the starts yields two further codes for the same full group, both unused,
    // so that the full and the expired case each have their own.
    a->engine->forgetPairingCode();
    const QString fullGroupCode = run(a->engine->startPairing()).code;
    a->engine->forgetPairingCode();
    const QString expiredCode = run(a->engine->startPairing()).code;

    // The used and the expired code also belong to the full group, yet they report their own kind,
    // so the state of the code is judged before the room in the group. The expired case puts the
    // server 400 seconds ahead, past the 300 a code lives.
    struct Case {
        const char* what;
        std::optional<FixtureResponse> scripted;
        QString code;
        qint64 serverAheadSec;
        CloudSyncErrorKind kind;
    } cases[] = {
        {"unknown code", std::nullopt, "ZZZZZZ", 0, CloudSyncErrorKind::notFound},
        {"used code", std::nullopt, code.code, 0, CloudSyncErrorKind::alreadyUsed},
        {"group at its maximum", std::nullopt, fullGroupCode, 0, CloudSyncErrorKind::groupFull},
        {"expired", std::nullopt, expiredCode, 400, CloudSyncErrorKind::expired},
        {"too many", FixtureResponse::json(R"({"error":"slow down"})", 429), "ABCDEF", 0,
         CloudSyncErrorKind::rateLimited},
    };
    // A claim that succeeds with sharedOnly empties the queue. This entry shows that a refused
    // one, made with the same answer, leaves it alone.
    c->engine->queue().put(SyncOp::favDelete(url("kept")));
    for (const Case& k : cases) {
        // A scripted reply stays in force until it is cleared, so the other cases clear it first
        // to reach the backend's own logic.
        if (k.scripted)
            controls->script("sync-pair-claim", *k.scripted);
        else
            controls->clearScripts();
        // Set for every case, so the offset of one doesn't carry over into the next.
        controls->clockOffsetSec = k.serverAheadSec;
        const auto error = failure(c->engine->claimCode(k.code, MergeChoice::sharedOnly));
        ASSERT_TRUE(error) << k.what;
        EXPECT_EQ(error->kind, k.kind) << k.what;
        EXPECT_FALSE(c->engine->isPaired()) << k.what;
        EXPECT_EQ(c->engine->queue().size(), 1) << k.what;
    }
}

TEST_F(PairingTest, TheMergeAnswerDecidesTheFlagTheSeedAndTheQueue)
{
    // An upload is owed when an unpaired device brings local data, unless the answer is
    // sharedOnly; giving no answer acts like merge. A paired device that merges owes none, because
    // the backend copies its old group's rows. sharedOnly is the one answer that drops the queue.
    struct Case {
        const char* what;
        bool paired;
        bool local;
        std::optional<MergeChoice> answer;
        bool oldRowsMerged; // the backend copied the old group's favourite
        bool seed;
        bool queueKept;
    } cases[] = {
        {"new, empty", false, false, std::nullopt, false, false, true},
        {"new, local data, merge", false, true, MergeChoice::merge, false, true, true},
        {"new, local data, no answer", false, true, std::nullopt, false, true, true},
        {"new, local data, shared only", false, true, MergeChoice::sharedOnly, false, false, false},
        {"paired, merge", true, false, MergeChoice::merge, true, false, true},
        {"paired, shared only", true, true, MergeChoice::sharedOnly, false, false, false},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // All cases run against one backend, so the counter gives each its own macs: the first
        // uses VN:00:00:00:00:01 and VN:00:00:00:01:01.
        const QString macHost = QStringLiteral("VN:00:00:00:00:%1").arg(++n, 2, 10, QChar('0'));
        const QString macJoin = QStringLiteral("VN:00:00:00:01:%1").arg(n, 2, 10, QChar('0'));
        auto host = player(QStringLiteral("host%1").arg(n), macHost);
        auto joiner = player(QStringLiteral("join%1").arg(n), macJoin);
        const PairStartResult code = run(host->engine->startPairing());
        host->settle();
        if (k.paired) {
            const PairStartResult own = run(joiner->engine->startPairing());
            joiner->settle();
            // Placed in the old group after the joiner has settled, so it can turn up in the new
            // group just if the backend copies it over.
            addToGroup(own.syncGroupId, macJoin, "old" + QString::number(n));
        }
        if (k.local)
            joiner->favourites << url("mine");
        joiner->engine->queue().put(SyncOp::favDelete(url("queued")));
        run(joiner->engine->claimCode(code.code, k.answer));
        EXPECT_EQ(joiner->store().groupId(), code.syncGroupId);
        // These values are read right after the claim, because the pass that follows settles the
        // owed upload and works on the queue.
        EXPECT_EQ(joiner->store().seedPending(), k.seed);
        EXPECT_EQ(joiner->engine->queue().size() > 0, k.queueKept);
        // The old cursor is dropped and a full pull is due, since a point in time taken from one
        // group says nothing about what another holds.
        EXPECT_FALSE(joiner->store().since());
        EXPECT_TRUE(joiner->engine->fullDue());
        joiner->settle();
        // Read through the host's mac, so it shows what the group itself holds and not what the
        // joiner has in its own list.
        const bool merged = groupFavourites(code.syncGroupId, macHost).contains(url("old" + QString::number(n)));
        EXPECT_EQ(merged, k.oldRowsMerged);
    }
}

TEST_F(PairingTest, TheMergeQuestionIsAskedForAPairedDeviceOrOneWithLocalData)
{
    auto a = player("a", kMacA);
    // Neither paired nor holding data: nothing could be lost, so there is nothing to ask.
    EXPECT_FALSE(run(a->engine->needsMergeQuestion()));
    LocalHistory row;
    row.channel.streamUrl = url("h");
    a->history << row;
    EXPECT_TRUE(run(a->engine->needsMergeQuestion()));
    // Each cause is cleared before the next is set, so that history, favourites and pairing are
    // each shown to be enough alone.
    a->history.clear();
    a->favourites << url("f");
    EXPECT_TRUE(run(a->engine->needsMergeQuestion()));
    a->favourites.clear();
    run(a->engine->startPairing());
    EXPECT_TRUE(run(a->engine->needsMergeQuestion()));
}

TEST_F(PairingTest, DevicesAreListedRenamedAndUnlinkedAndAGrownGroupForgetsTheCode)
{
    auto a = player("a", kMacA);
    auto b = player("b", kMacB);
    const PairStartResult code = run(a->engine->startPairing());
    a->settle();
    // The first list (count 0 before) keeps the code.
    QList<SyncDevice> list = run(a->engine->loadDevices());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(CloudSyncService::alnumId(list[0].mac), "VN1122334455");
    EXPECT_EQ(list[0].name, "Linux computer 4455");
    EXPECT_TRUE(a->engine->codeExpiresAtMs());

    run(b->engine->claimCode(code.code, std::nullopt));
    b->settle();
    // The poll may return nothing instead of a list, hence the check before it is read.
    std::optional<QList<SyncDevice>> polled = run(a->engine->pollDevicesIfIdle());
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->size(), 2);
    EXPECT_EQ(a->engine->status().deviceCount, 2);
    EXPECT_FALSE(a->engine->codeExpiresAtMs()) << "the group grew: the code was used";

    QString idB;
    for (const SyncDevice& d : *polled) {
        // Devices are managed by the id the backend gave them, not by their mac, so the id is
        // looked up here. Both macs go through alnumId so that spelling can't prevent the match.
        if (CloudSyncService::alnumId(d.mac) == CloudSyncService::alnumId(kMacB))
            idB = d.id;
    }
    ASSERT_FALSE(idB.isEmpty());
    // The outer spaces are trimmed before the name is stored.
    run(a->engine->renameDevice(idB, "  Living room  "));
    // Read through the other player, which proves that the new name reached the backend and not
    // just the list held by the first one.
    list = run(b->engine->loadDevices());
    bool renamed = false;
    for (const SyncDevice& d : list)
        renamed = renamed || (d.id == idB && d.name == "Living room");
    EXPECT_TRUE(renamed);
    // A device the backend no longer knows: rename and unlink count as done.
    run(a->engine->renameDevice("no-such-device", "X"));
    run(a->engine->unlinkDevice("no-such-device"));

    run(a->engine->unlinkDevice(idB));
    EXPECT_EQ(a->engine->devices().size(), 1) << "the list is fetched again after an unlink";
    EXPECT_EQ(a->engine->status().deviceCount, 1);
}

TEST_F(PairingTest, ARefusedGroupUnpairsAndIsNeverAdoptedAgain)
{
    auto a = player("a", kMacA);
    const PairStartResult code = run(a->engine->startPairing());
    a->settle();
    // Any device request is now answered with 401, which the engine takes as the group having
    // refused this device.
    controls->script("sync-devices-manage", FixtureResponse::json(R"({"error":"not a member"})", 401));
    const auto error = failure(a->engine->loadDevices());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CloudSyncErrorKind::unauthorized);
    EXPECT_FALSE(a->engine->isPaired());
    EXPECT_EQ(a->engine->status().phase, CloudSyncPhase::notPaired);
    // The refused group is remembered, and this is what makes the later adoptGroupFromAuth call
    // with the same id do nothing.
    EXPECT_EQ(a->store().rejectedGid(), code.syncGroupId);
    EXPECT_EQ(a->sink, nullptr);
    EXPECT_EQ(a->linksCleared, 1);
    EXPECT_FALSE(a->engine->codeExpiresAtMs());
    a->engine->adoptGroupFromAuth(code.syncGroupId);
    EXPECT_FALSE(a->engine->isPaired());
}

TEST_F(PairingTest, LeavingUnlinksThisDeviceOrUnpairsWhenTheGroupNoLongerListsItAndFailsOffline)
{
    auto a = player("a", kMacA);
    auto b = player("b", kMacB);
    const PairStartResult code = run(a->engine->startPairing());
    a->settle();
    run(b->engine->claimCode(code.code, std::nullopt));
    b->settle();
    a->favourites << url("stays");

    run(b->engine->leaveGroup());
    EXPECT_FALSE(b->engine->isPaired());
    // Leaving by choice ends in a different phase than being refused, and no group is marked as
    // rejected, so the same group could be joined again.
    EXPECT_EQ(b->engine->status().phase, CloudSyncPhase::unpaired);
    EXPECT_FALSE(b->store().rejectedGid());
    // The remaining member's list has shrunk to one, so the unlink did reach the backend.
    EXPECT_EQ(run(a->engine->loadDevices()).size(), 1);

    // A list without this device: no unlink is sent.
    controls->script("sync-devices-manage", FixtureResponse::json(R"({"devices":[]})"));
    const int calls = controls->calls;
    run(a->engine->leaveGroup());
    // The one request is the device list. This device is not on it, so the engine unpairs locally
    // without asking for more.
    EXPECT_EQ(controls->calls, calls + 1);
    EXPECT_FALSE(a->engine->isPaired());
    EXPECT_EQ(a->favourites, QStringList{url("stays")}) << "the device's own lists stay";
    controls->clearScripts();

    // Offline: the leave fails and the pairing stays.
    auto c = player("c", kMacC);
    run(c->engine->startPairing());
    c->settle();
    // Closed after settling, so the leave itself is the call that meets the dead server.
    server.close();
    const auto error = failure(c->engine->leaveGroup());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CloudSyncErrorKind::network);
    // The pairing is dropped after the backend has answered. Dropping it earlier would leave the
    // group listing a device that no longer knows its membership.
    EXPECT_TRUE(c->engine->isPaired());
}

TEST_F(PairingTest, PairedAndSharedOnlyDropsTheStoredQueueAndPrivacyIsAcknowledgedOnce)
{
    auto a = player("a", kMacA);
    auto b = player("b", kMacB);
    EXPECT_FALSE(b->engine->privacyAcked());
    run(b->engine->ackPrivacy());
    EXPECT_TRUE(b->engine->privacyAcked());
    const PairStartResult code = run(a->engine->startPairing());
    a->settle();
    run(b->engine->startPairing());
    // Settled first so that no running pass touches the queue that is planted next.
    b->settle();
    // The stored queue and the one in memory are filled separately, because the claim has to clear
    // both. A stored copy left behind could bring old changes into the new group.
    b->store().setQueueJson(QStringLiteral("[]"));
    b->engine->queue().put(SyncOp::favDelete(url("x")));
    run(b->engine->claimCode(code.code, MergeChoice::sharedOnly));
    EXPECT_TRUE(b->engine->queue().isEmpty());
    EXPECT_FALSE(b->store().queueJson());
    EXPECT_EQ(b->store().groupId(), code.syncGroupId);
    EXPECT_TRUE(b->engine->privacyAcked()) << "pairing keeps the acknowledgement";
}
