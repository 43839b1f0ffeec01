// The continue player over real storage and the real parental guard and
// engine router, with the app state faked: one open at a time, the found
// item stored before the player opens, a refused PIN that plays and moves
// nothing, the "finding" notice on a virtual clock, links refused before
// the router, the notices per answer, and the stored row moving onto the
// found item with its positions and the sync events in order.
#include "services/cw/continue_player.h"

#include "services/cloudsync/cloudsync_sink.h"
#include "services/cw/cw_fake_env.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/clock.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using cwtest::FakeEnv;
using cwtest::item;
using cwtest::line;

namespace {

// Given to the storage service and also appended to the preference key by seed. Both must use the
// same value, or the service would not find the seeded rows.
const QString kScope = QStringLiteral("~pl:0a1b2c3d");

// Gives one row in the form the preference list holds it: the channel as compact JSON, with an
// "extras" object added only when there is something in it.
QString rowText(const Channel& c, const QJsonObject& extras = {})
{
    QJsonObject o = c.toJson();
    if (!extras.isEmpty())
        o.insert(QStringLiteral("extras"), extras);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Writes the events into one list, so that a test can check the order across different kinds. A
// forced position for 101 reads "position 101 2400000 forced". Removals, clearing and favourites
// leave no trace here, so an empty list says nothing about those.
struct EventSink : SyncSink {
    QStringList events;
    void onWatch(const Channel& c) override { events << "watch " + c.id; }
    void onPosition(const QString& id, qint64 ms, bool force) override
    {
        events << QString("position %1 %2%3").arg(id).arg(ms).arg(force ? " forced" : "");
    }
    void onDuration(const QString& id, qint64 ms) override { events << QString("duration %1 %2").arg(id).arg(ms); }
    void onContinueRemoved(const QList<Channel>&, const QString&) override {}
    void onContinueRehomed(const Channel& from, const Channel& to, const QString&) override
    {
        events << "rehomed " + from.id + "->" + to.id;
    }
    void onContinueCleared() override {}
    void onFavorite(const Channel&, bool) override {}
};

// A PIN prompt the test answers.
struct Prompt {
    int opened = 0;
    std::shared_ptr<AsyncResult<bool>> answer = std::make_shared<AsyncResult<bool>>();
    // Static with an explicit pointer, because a coroutine copies its parameters into its own
    // frame, whereas the captures of a lambda coroutine live only as long as the lambda object.
    static QCoro::Task<bool> ask(Prompt* self)
    {
        // Counted before the wait, so a test can wait for opened to reach 1 and know that the
        // player is now held up by the prompt.
        ++self->opened;
        auto waiting = AsyncResult<bool>::wait(self->answer);
        const bool ok = co_await waiting;
        co_return ok;
    }
};

class ContinuePlayerTest : public ::testing::Test {
protected:
    // Builds the objects from the bottom up: preferences, storage, parental service, guard. The
    // player and the router are reached through static functions, so both are reset before the
    // deps are filled in, and nothing is carried over from the test before.
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
        storage->setScope(kScope);
        StorageService::installInstance(storage.get());
        service = std::make_unique<ParentalService>(prefs.get(), &clock);
        guard = std::make_unique<ParentalGuard>(service.get(), &clock);
        guard->init();
        guard->setPinPrompt([this](QObject*) { return Prompt::ask(&prompt); });
        LiveEngineRouter::reset();
        ContinuePlayer::reset();
        auto& d = ContinuePlayer::deps();
        // Looked up at each call, so a test can replace envOf halfway through.
        d.envOf = [this](QObject*) -> CwEnv* { return withEnv ? &env : nullptr; };
        d.storage = storage.get();
        d.guard = guard.get();
        // The delay of the finding notice runs on this virtual time and passes only when a test
        // advances it, however slow the machine is.
        d.timers = &vt;
        d.showSnack = [this](const QString& m) { notices << m; };
        // Goes into the same list as the messages, so that the order of showing and hiding can be
        // checked.
        d.hideSnack = [this] { notices << "(hidden)"; };
        d.strings = [] { return AppLocalizations::forLanguageCode("en"); };
        // The login that counts as the user's own. Links with this host, user and password are own
        // links; the tests use other logins or hosts for foreign ones.
        env.own = {line("http://own.example.com", "me", "pw")};
        env.active = env.own.first();
        env.credentials = XtreamCredentials{"http://own.example.com", "me", "pw"};
        setActiveSyncSink(&sink);
    }
    // Takes back the pointers to fixture members that were installed globally, before those
    // members are destroyed.
    void TearDown() override
    {
        setActiveSyncSink(nullptr);
        ContinuePlayer::reset();
        LiveEngineRouter::reset();
        StorageService::installInstance(nullptr);
    }

    // Replaces the whole list under the scoped key, writing to the preferences directly so that
    // seeding adds nothing to the recorded sync events. Extras are matched to rows by index, and
    // rows beyond the end of that list get none.
    void seed(const QList<Channel>& rows, const QList<QJsonObject>& extras = {})
    {
        QStringList texts;
        for (qsizetype i = 0; i < rows.size(); ++i)
            texts << rowText(rows[i], i < extras.size() ? extras[i] : QJsonObject());
        prefs->setStringList("continue_watching" + kScope, texts);
    }
    // Both values are in milliseconds: 2,400,000 of 6,000,000 is a film watched to 40 %.
    void position(const QString& id, qint64 pos, qint64 dur)
    {
        prefs->setInt(StorageService::positionKey(id, kScope), pos);
        prefs->setInt(StorageService::durationKey(id, kScope), dur);
    }
    // Takes the place of the standard engine. It notes the stored position at the very moment of
    // opening, so a position moved only afterwards would not pass. The body never suspends; with a
    // co_await in it, it would depend on the lambda object outliving the call, as this is captured
    // there.
    LiveEngineRouter::OpenStandard recorder()
    {
        return [this](Channel c) -> QCoro::Task<void> {
            played << c;
            positionAtOpen = storage->getVodPosition(c.id);
            co_return;
        };
    }
    // Starts an open; the flag turns true when it has completed.
    std::shared_ptr<bool> start(const Channel& c)
    {
        auto done = std::make_shared<bool>(false);
        drive(ContinuePlayer::open(&screen, c, recorder()), done);
        return done;
    }
    // Takes the task by value and shares the flag, so both live in this frame for as long as the
    // open is pending, even when the caller has moved on.
    static QCoro::Task<void> drive(QCoro::Task<void> t, std::shared_ptr<bool> done)
    {
        co_await std::move(t);
        *done = true;
    }
    // A failed ASSERT in a helper leaves only the helper. After a timeout the test goes on, and
    // its own checks on played or notices have to report the failure.
    void openAndWait(const Channel& c)
    {
        auto done = start(c);
        ASSERT_TRUE(olvotest::waitUntil([&] { return *done; }));
    }

    // The order matters for destruction, which runs from the bottom up: storage goes before the
    // preferences it points to, and the guard before its service and the clock.
    olvotest::TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    ManualClock clock;
    std::unique_ptr<ParentalService> service;
    std::unique_ptr<ParentalGuard> guard;
    olvotest::VirtualTime vt;
    FakeEnv env;
    bool withEnv = true;
    Prompt prompt;
    EventSink sink;
    QObject screen;
    QList<Channel> played;
    // Empty until a player opens, and also when the opened item has no stored position.
    std::optional<qint64> positionAtOpen;
    QStringList notices;
};

// Made from the same host, user and password as the line in SetUp, so the player can use it as it
// stands.
const QString kOwnFilm = QStringLiteral("http://own.example.com/movie/me/pw/101.mkv");

} // namespace

TEST_F(ContinuePlayerTest, AFoundFilmIsStoredUnderItsNewIdBeforeThePlayerOpens)
{
    // Watched to 40 % under another login's id; here the film has id 101.
    const Channel stored = item("m77", "Heat (1995)", "http://own.example.com/movie/her/secret/77.mkv");
    // Has an id and a title but no link, so it can be tied to the film only by its name.
    const Channel alias = item("cwx_00aa11bb22cc", "Heat (1995)", "");
    seed({stored, item("m5", "Ronin (1998)", "http://own.example.com/movie/me/pw/5.mkv"), alias});
    position("m77", 2'400'000, 6'000'000);
    env.catalogue = {item("101", "Heat (1995)", kOwnFilm)};

    openAndWait(stored);
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0].id, "101");
    // The value was taken inside the open itself, so it proves that the position had moved from
    // m77 to 101 by then.
    EXPECT_EQ(positionAtOpen, 2'400'000);
    EXPECT_EQ(storage->getVodPosition("m77"), std::nullopt);
    EXPECT_EQ(storage->getVodDuration("101"), 6'000'000);
    // The row keeps its place; the identity-only row of the same title folds in.
    QStringList ids;
    for (const Channel& c : storage->getContinueWatching())
        ids << c.id;
    EXPECT_EQ(ids, QStringList({"101", "m5"}));
    // Both old rows are moved before the film is reported as watched, and the duration comes
    // before the position. The position is marked as forced.
    EXPECT_EQ(sink.events, QStringList({"rehomed m77->101", "rehomed cwx_00aa11bb22cc->101", "watch 101",
                                        "duration 101 6000000", "position 101 2400000 forced"}));
    EXPECT_FALSE(ContinuePlayer::opening());

    // The next resume of the row plays its stored own link at once.
    env.searches = 0;
    // Reads the row back from storage, so it now carries id 101 and the own link found the first
    // time.
    openAndWait(storage->getContinueWatching().first());
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(env.searches, 0);
}

TEST_F(ContinuePlayerTest, ASecondOpenWhilePreparingDoesNothing)
{
    const Channel stored = item("cwx_0123456789ab", "Heat (1995)", "");
    seed({stored});
    env.catalogue = {item("101", "Heat (1995)", kOwnFilm)};
    env.hold = std::make_shared<AsyncResult<bool>>();

    auto first = start(stored);
    // The search has begun and now waits on hold, which leaves the first open unfinished for
    // certain when the second one starts.
    ASSERT_TRUE(olvotest::waitUntil([&] { return env.searches == 1; }));
    auto second = start(stored);
    // True without a turn of the event loop: the second call returned straight away and was not
    // queued behind the first.
    EXPECT_TRUE(*second);
    EXPECT_TRUE(ContinuePlayer::opening());
    env.hold->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return *first; }));
    EXPECT_EQ(played.size(), 1);
    EXPECT_EQ(env.searches, 1);
}

TEST_F(ContinuePlayerTest, ARefusedPinPlaysAndMovesNothing)
{
    ASSERT_TRUE(service->setPin("1234"));
    // Without the lock, a PIN that has just been set might not lead to a prompt.
    guard->lockNow();
    // A stored episode with a known category; the series found has none,
    // so its category cannot be trusted and the PIN is asked.
    const Channel stored = item("ep_77", "Show S1 E2", "http://b.example.com/series/her/x/77.mp4", "series", "Kids");
    seed({stored});
    position("ep_77", 60'000, 1'200'000);
    env.catalogue = {item("s1", "Show", "", "series", "")};
    // Season 1 with an episode numbered 2 under id 900, which is what "Show S1 E2" should be
    // matched to. The PIN is thus asked for an item that was really found.
    env.seriesInfo = {{"s1", QJsonObject{{"episodes", QJsonObject{{"1", QJsonArray{QJsonObject{{"id", "900"}, {"episode_num", 2}}}}}}}}};

    auto done = start(stored);
    ASSERT_TRUE(olvotest::waitUntil([&] { return prompt.opened == 1; }));
    prompt.answer->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return *done; }));
    EXPECT_TRUE(played.isEmpty());
    // The row and its position must still be under the old id: the move to the found episode has
    // to wait for the PIN, not just the playback.
    EXPECT_EQ(storage->getContinueWatching().first().id, "ep_77");
    EXPECT_EQ(storage->getVodPosition("ep_77"), 60'000);
    EXPECT_TRUE(sink.events.isEmpty());
    EXPECT_FALSE(ContinuePlayer::opening());
}

TEST_F(ContinuePlayerTest, TheFindingNoticeShowsOnlyAfter700Ms)
{
    const Channel stored = item("cwx_0123456789ab", "Heat (1995)", "");
    seed({stored});
    env.catalogue = {item("101", "Heat (1995)", kOwnFilm)};
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");

    // Answered within 700 ms: no notice at all.
    openAndWait(stored);
    EXPECT_TRUE(notices.isEmpty());
    ASSERT_EQ(played.size(), 1);

    // Slower: the notice, then hidden when the film opens.
    seed({stored});
    // Tells the resolver that the catalogue has changed. The second open is expected to search
    // again, which the wait for a second search relies on.
    ++env.revision;
    env.hold = std::make_shared<AsyncResult<bool>>();
    auto done = start(stored);
    ASSERT_TRUE(olvotest::waitUntil([&] { return env.searches == 2; }));
    // One millisecond short of the delay, so the next step of 1 pins down the exact moment.
    vt.advance(ContinuePlayer::kFindingDelayMs - 1);
    EXPECT_TRUE(notices.isEmpty());
    vt.advance(1);
    EXPECT_EQ(notices, QStringList({en.cwFindingMessage()}));
    env.hold->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return *done; }));
    EXPECT_EQ(notices, QStringList({en.cwFindingMessage(), "(hidden)"}));
    EXPECT_EQ(played.size(), 2);

    // Slower and absent: the finding notice gives way to the outcome.
    notices.clear();
    // The catalogue holds only Heat, so this title ends in the answer "not here".
    seed({item("cwx_0123456789ac", "Ronin (1998)", "")});
    env.hold = std::make_shared<AsyncResult<bool>>();
    done = start(storage->getContinueWatching().first());
    ASSERT_TRUE(olvotest::waitUntil([&] { return env.searches == 3; }));
    vt.advance(ContinuePlayer::kFindingDelayMs);
    env.hold->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return *done; }));
    // No "(hidden)" in between: the outcome is shown straight over the finding notice.
    EXPECT_EQ(notices, QStringList({en.cwFindingMessage(), en.favUnavailableMessage()}));
    EXPECT_EQ(played.size(), 2);
}

TEST_F(ContinuePlayerTest, ItemsOutsideTheResolverAndRefusedLinks)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    // A live channel opens at once; no app state is asked for.
    int envAsked = 0;
    // Captures a local counter by reference, which is fine only because envOf is replaced again
    // before the test ends.
    ContinuePlayer::deps().envOf = [&](QObject*) -> CwEnv* { ++envAsked; return &env; };
    openAndWait(item("l1", "News", "http://own.example.com/live/me/pw/1.ts", "live"));
    EXPECT_EQ(played.size(), 1);
    EXPECT_EQ(envAsked, 0);

    // A film without link on a screen without app state.
    ContinuePlayer::deps().envOf = [](QObject*) -> CwEnv* { return nullptr; };
    openAndWait(item("cwx_0123456789ab", "Heat (1995)", ""));
    EXPECT_EQ(notices, QStringList({en.cwResolveFailedMessage()}));

    // A stored link the engine would refuse never reaches it: no web
    // stream, a blank, a control character.
    ContinuePlayer::deps().envOf = [this](QObject*) -> CwEnv* { return &env; };
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("http://h.example.com/a b"),
                               QStringLiteral("http://h.example.com/movie/me/pw/7.mp4\x07")}) {
        const Channel bad = item("m1", "Heat (1995)", url);
        seed({bad});
        // The same message is expected for each link, so one left over from the round before would
        // hide a missing notice.
        notices.clear();
        openAndWait(bad);
        // Still 1 from the live channel at the top; none of the refused links adds to it.
        EXPECT_EQ(played.size(), 1) << url.toStdString();
        EXPECT_EQ(notices, QStringList({en.cwResolveFailedMessage()})) << url.toStdString();
    }

    // A screen closed while the answer was sought gets nothing.
    auto* gone = new QObject;
    seed({item("cwx_0123456789ab", "Heat (1995)", "")});
    env.catalogue = {item("101", "Heat (1995)", kOwnFilm)};
    env.hold = std::make_shared<AsyncResult<bool>>();
    auto done = std::make_shared<bool>(false);
    // Calls drive directly, because start passes the fixture's own screen, which cannot be
    // deleted.
    drive(ContinuePlayer::open(gone, storage->getContinueWatching().first(), recorder()), done);
    ASSERT_TRUE(olvotest::waitUntil([&] { return env.searches == 1; }));
    // Deleted while the open is suspended in the search, so the player has to notice on resuming
    // that its screen is gone.
    delete gone;
    env.hold->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return *done; }));
    EXPECT_EQ(played.size(), 1);
    // The film was there to be found, yet the row keeps its old id: a closed screen stops the move
    // as well as the playback.
    EXPECT_EQ(storage->getContinueWatching().first().id, "cwx_0123456789ab");
}

// Several answers share a text: a missing name and an unsafe link read like a title that is
// absent, and a timeout reads like a network error. Ambiguity depends on the count, where a single
// candidate gets the "other version" text and three get the ambiguous one.
TEST(ContinuePlayerMessages, OneNoticePerAnswer)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    const struct {
        CwResolution answer;
        QString message;
    } cases[] = {
        {CwNotHere{true}, en.favUnavailableMessage()},
        {CwNotHere{false}, en.favUnavailableMessage()},
        {CwAmbiguous{1}, en.favOtherVersionMessage()},
        {CwAmbiguous{3}, en.cwAmbiguousMessage()},
        {CwUndecided{CwWhy::needsCatalog}, en.cwNeedsCatalogMessage()},
        {CwUndecided{CwWhy::noName}, en.favUnavailableMessage()},
        {CwUndecided{CwWhy::unsafeLink}, en.favUnavailableMessage()},
        {CwUndecided{CwWhy::timeout}, en.cwResolveFailedMessage()},
        {CwUndecided{CwWhy::network}, en.cwResolveFailedMessage()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContinuePlayer::messageFor(en, c.answer), c.message) << c.message.toStdString();
    // The wording itself is checked only here; the other tests compare with whatever
    // cwFindingMessage returns.
    EXPECT_EQ(en.cwFindingMessage(), "Finding this title in your playlist...");
}
