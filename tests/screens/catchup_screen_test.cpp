// The catch-up screen's controller on a fake source, real preferences,
// a real parental guard, hand-stepped frames and virtual timers: the gate
// and when the availability is told a provider has no archive, when the
// index is built again, the time shift and its save, the rail selection
// across new indexes, the keys of both layouts, Back and the OK release
// after playback.
#include "screens/catchup_screen.h"

#include "services/catchup/catchup_availability.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/frame_scheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Tests tell channels apart by what this derives from `id`: the name becomes "Channel 5" for id
// "5", which the search tests type in. `days` of 0 makes a channel the screen's index leaves out
// as having no archive.
Channel live(const QString& id, const QString& group, int days)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    c.groupTitle = group;
    c.catchupDays = days;
    c.type = QStringLiteral("live");
    c.streamUrl = QStringLiteral("http://panel.example/live/u/p/%1.ts").arg(id);
    return c;
}

// These three values have to match the ones `FakeSource::credsFor` builds from, because `fp()`
// takes its fingerprint from this record and the tests look up stored preferences under that
// fingerprint.
AuthStatus account()
{
    AuthStatus r;
    r.xtreamUrl = QStringLiteral("http://panel.example");
    r.xtreamUsername = QStringLiteral("u");
    r.xtreamPassword = QStringLiteral("p");
    return r;
}

// The tests change the public fields between or during visits, and the getters read them at call
// time, so a change shows at the controller's next call. `liveChannels` returns a copy that shares
// its data with `live`, so assigning a fresh `sample()` gives a different list object even when
// the content is equal.
class FakeSource final : public CatchupSource {
public:
    QList<Channel> live;
    std::optional<AuthStatus> record = account();
    bool restoring = false;
    bool throwOnArchive = false;
    CatchupArchivePtr archive;
    // Has to be set before the controller asks for the time, since `nowMs` dereferences it without
    // a check. The fixture's constructor points it at the virtual clock.
    Clock* clock = nullptr;

    QList<Channel> liveChannels() const override { return live; }
    std::optional<AuthStatus> auth() const override { return record; }
    bool providerRestoring() const override { return restoring; }
    std::optional<CatchupCreds> credsFor(const Channel& c) const override
    {
        return CatchupCreds::fromParts(QStringLiteral("http://panel.example"), QStringLiteral("u"), QStringLiteral("p"), c.id);
    }
    QCoro::Task<CatchupArchivePtr> loadArchive(QString, CatchupCancelled) override
    {
        // The function is a coroutine, so the exception is stored in the task and comes out where
        // the controller awaits it, not at the call itself.
        if (throwOnArchive)
            throw std::runtime_error("archive");
        CatchupArchivePtr a = archive;
        co_return a;
    }
    qint64 nowMs() const override { return clock->nowMs(); }
};

// A test fills `source`, `listings` and `answers`, calls `open()` for a visit and drives the
// controller with keys, taps or direct calls. The controller reaches the outside through the
// callbacks set in `open()`, which record their calls in `loads`, `probed`, `played` and `snacks`
// and answer from the prepared fields. Time is virtual: timers and simulated waits move on when a
// test advances `vt`, and scheduled frames run when `frames` is stepped.
class CatchupScreenTest : public ::testing::Test {
protected:
    // OK presses are debounced across the process: each test starts far
    // from the last one's, whole days later, so that programmes placed
    // hours back from the start fall on the same day whichever test ran
    // before.
    static qint64 nextStart()
    {
        // Static, so the value carries over from one test to the next in the process. It falls on
        // 15:06:40 UTC and whole days are added to it, so a programme placed four hours back
        // starts at 11:06:40 of the same UTC day.
        static qint64 start = 1'750'000'000'000LL;
        start += 86'400'000;
        return start;
    }
    CatchupScreenTest()
    {
        // The members are already built when this body runs, so `vt` can be installed as the
        // process-wide clock and handed to the source before a controller exists. The repository
        // and the guard are connected here once and then shared by every `open()` of the test.
        Clock::install(&vt);
        source->clock = &vt;
        repo._prefs = &prefs;
        guard.init();
    }
    ~CatchupScreenTest() override
    {
        // The controller goes first, while the clock and the objects it holds pointers to still
        // exist. The clock is then uninstalled before `vt` is destroyed, because a pointer left
        // behind would dangle into the next test.
        state.reset();
        Clock::install(nullptr);
    }

    QString fp() const
    {
        // The record needs a name because `fingerprintOf` takes its address. The result is
        // dereferenced unchecked, so `account()` has to stay a record that yields a fingerprint.
        const AuthStatus a = account();
        return *CatchupAvailability::fingerprintOf(&a);
    }

    // News (2 with an archive), Sports (2), Movies (1 without).
    static QList<Channel> sample()
    {
        // Several tests count on these numbers: four channels with an archive, two in News and two
        // in Sports, and a Movies group that gets no rail item. Changing a day count here changes
        // their expected labels and list sizes.
        return {live("1", "News", 7), live("2", "Sports", 3), live("3", "News", 2), live("4", "Movies", 0),
                live("5", "Sports", 1)};
    }

    void open(double width = 1280)
    {
        // A second call in the same test acts as the next visit: the controller is new, while
        // preferences, repository, guard and clock keep what the previous visit left in them.
        state = std::make_unique<CatchupScreenState>();
        state->setSource(source);
        CatchupScreenDeps deps;
        deps.availability = &avail;
        deps.repo = &repo;
        deps.guard = &guard;
        deps.frames = &frames;
        deps.timers = &vt;
        // This lambda notes the id at the call and leaves the waiting to a member coroutine, so
        // `loads` shows which channels were asked for even when their listing has not arrived or
        // is later dropped.
        deps.loadListing = [this](Channel c, CatchupCreds, std::function<bool()> stale, int days, QString) {
            loads.append(c.id);
            return listingFor(std::move(c), std::move(stale), days);
        };
        // The coroutine gets the fixture as a parameter, which is kept in its own frame. A
        // capturing lambda that was itself a coroutine would read its captures from the closure
        // and depend on that outliving the task.
        deps.panelOffset = [this](CatchupCreds, CatchupPrefs, QString) { return offsetAnswer(this); };
        deps.zoneShift = [](std::optional<QString>, qint64, qint64) -> QCoro::Task<qint64> { co_return 0; };
        deps.ensureAllowed = [](QObject*, QString, QString) -> QCoro::Task<bool> { co_return true; };
        deps.probe = [this](QString url, CancelToken) { return probeAnswer(this, std::move(url)); };
        deps.openPlayer = [this](QObject*, Channel item) { return playFor(this, std::move(item)); };
        deps.snack = [this](QString text, QString) { snacks.append(text); };
        // `zone` and `tier` are copied here, so a test has to set them before `open()`.
        // `listings`, `delays`, `answers`, `panelOffset` and `watchMs` are read when a callback
        // runs and can still be changed afterwards.
        deps.zone = zone;
        deps.tier = tier;
        // Source and dependencies go in before `start()`, which begins the first index build;
        // `settle()` then waits for that build, so a test continues with a decided gate.
        state->setDeps(deps);
        state->languageCode = QStringLiteral("en");
        state->setViewWidth(width);
        state->start();
        settle();
    }

    // Plays frames until no index build is waiting.
    void settle()
    {
        // The pending check comes after the event loop has run, because handling an event may
        // schedule another frame. The loop does not advance `vt` itself, so a test that waits for
        // a virtual delay advances the clock first. It also says nothing about the programme pane,
        // which is loaded separately from the index.
        EXPECT_TRUE(olvotest::waitUntil([&] {
            frames.frame(0);
            QCoreApplication::processEvents();
            return state->gateIndex() != int(CatchupGate::indexing) && !frames.hasPending();
        })) << "the index build did not end";
    }

    // A full key press: down, release, 200 ms and one frame, returning what the down event
    // answered. The 200 ms also run out shorter timers such as the rail's 90 ms, so tests of held
    // keys or exact timer edges call `_onKey` directly.
    bool key(int qtKey, TvKeyEvent::Type type = TvKeyEvent::Down)
    {
        const bool handled = state->_onKey(TvKeyEvent::make(type, qtKey));
        if (type == TvKeyEvent::Down)
            state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, qtKey));
        // Past the OK debounce.
        vt.advance(200);
        frames.frame(0);
        return handled;
    }

    // The listing of a channel: `listings[id]` after `delays[id]` ms.
    QCoro::Task<CatchupListing> listingFor(Channel c, std::function<bool()> stale, int days)
    {
        // A channel without an entry in `delays` waits 0 ms. `stale` is not asked, so the listing
        // of an abandoned channel is still delivered and the controller has to drop it.
        auto wait = vt.sleep(delays.value(c.id, 0));
        co_await wait;
        CatchupListing l;
        l.programmes = listings.value(c.id);
        co_return l;
    }
    static QCoro::Task<std::optional<qint64>> offsetAnswer(CatchupScreenTest* t)
    {
        // Counted so that a test can tell a measured offset from one taken out of the preferences.
        ++t->offsetMeasures;
        co_return std::optional<qint64>(t->panelOffset);
    }
    static QCoro::Task<CatchupProbeResult> probeAnswer(CatchupScreenTest* t, QString url)
    {
        t->probed.append(url);
        CatchupProbeResult r;
        // Answers are used up in the order the probes are made, so a test's list also fixes which
        // probe succeeds. Once the list is empty, each further probe gets "http404".
        r.cls = t->answers.isEmpty() ? QStringLiteral("http404") : t->answers.takeFirst();
        // An "http" class carries its own status: "http404" gives 404 from the text after the
        // fourth character. Other classes, such as "empty", "html" or "ts", mean the server did
        // answer, so the status is 200.
        r.status = r.cls.startsWith(QLatin1String("http")) ? r.cls.mid(4).toInt() : 200;
        co_return r;
    }
    static QCoro::Task<std::optional<Media3ExitResult>> playFor(CatchupScreenTest* t, Channel item)
    {
        // The item is recorded before the wait, so `played` already holds it while the player is
        // open. The player then stays open for `watchMs` of virtual time, which is how a test
        // chooses how long a programme was watched.
        t->played.append(item);
        auto watching = t->vt.sleep(t->watchMs);
        co_await watching;
        co_return std::nullopt;
    }
    CatchupProgramme prog(qint64 startAgo, qint64 length, const QString& title = QStringLiteral("Show"))
    {
        CatchupProgramme p;
        // `startAgo` is in seconds before the current virtual time, and a negative value lies in
        // the future. `prog(7200, 3600)` started two hours ago and ended one hour ago. The time is
        // fixed at the call, so advancing `vt` later makes the programme older.
        p.startSec = vt.nowMs() / 1000 - startAgo;
        p.stopSec = p.startSec + length;
        p.title = title;
        return p;
    }
    // Opens the first channel of the list and waits for its pane.
    void openFirstChannel()
    {
        // Expects the wide layout with the focus on the rail, where Right leads into the channel
        // list. The second of virtual time lets the listing's simulated delay run out.
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        vt.advance(1000);
        settle();
    }
    // Plays `p` of the open channel; the player stays open `watchMs`.
    void play(const CatchupProgramme& p)
    {
        // A channel has to be open, since `openChannel()` is dereferenced. The flow ends after the
        // player's `watchMs`, far within the 600 s of virtual time allowed here.
        bool done = false;
        QCoro::connect(state->_requestPlay(*state->openChannel(), p), state.get(), [&done] { done = true; });
        vt.runUntil([&] { return done; }, vt.now() + 600'000);
    }

    // Reads the preferences and not the controller, so a test can tell a shift that is merely
    // shown from one that was stored. No value means nothing was saved, which differs from a saved
    // 0.
    std::optional<qint64> savedShift() const { return prefs.getInt(CatchupRepository::_kShift(fp())); }

    // Declaration order matters: members are built from top to bottom and several take a pointer
    // to one above, such as `parental` to `prefs` and `vt`. Destruction runs the other way round,
    // so users go before what they use.
    olvotest::TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
    olvotest::VirtualTime vt{nextStart()};
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    CatchupAvailability avail{CatchupAvailability::Deps{nullptr, &prefs}};
    CatchupRepository repo;
    ManualFrameScheduler frames;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::unique_ptr<CatchupScreenState> state;
    QStringList loads;
    QHash<QString, QList<CatchupProgramme>> listings;
    QHash<QString, int> delays;
    int offsetMeasures = 0;
    qint64 panelOffset = 3600;
    QStringList answers;
    QStringList probed;
    QList<Channel> played;
    // 45 s is long enough for the controller to store a shift found by the sweep; the sweep test
    // lowers it to reach the other outcomes.
    int watchMs = 45'000;
    QStringList snacks;
    std::optional<QTimeZone> zone;
    DeviceTier tier = DeviceTier::mid;
};

} // namespace

TEST_F(CatchupScreenTest, GateAndWhenTheProviderIsMarkedWithoutArchive)
{
    struct Case {
        const char* name;
        QList<Channel> live;
        bool restoring, lock, throws;
        CatchupGate gate;
        bool markedEmpty;
    };
    // The same channels without an archive serve two cases. Without a lock the empty index marks
    // the provider. With a lock it must not, because locked groups are left out of the index and
    // its being empty then proves nothing about the provider.
    const QList<Channel> none = {live("1", "News", 0), live("2", "Sports", 0)};
    const QList<Case> cases = {
        {"no catalogue while loading", {}, true, false, false, CatchupGate::restoring, false},
        {"no catalogue, nothing loading", {}, false, false, false, CatchupGate::needsLive, false},
        {"no archive channels", none, false, false, false, CatchupGate::noChannels, true},
        {"no archive channels under the lock", none, false, true, false, CatchupGate::noChannels, false},
        {"the archive read throws", sample(), false, false, true, CatchupGate::noChannels, false},
        {"archive channels", sample(), false, false, false, CatchupGate::ready, false},
    };
    for (const Case& c : cases) {
        // Preferences and PIN outlive the controller, so each case clears what the one before may
        // have left. Otherwise a mark from the third case would still be there in the fourth.
        prefs.remove(CatchupAvailability::kMirrorKey);
        parental.removePin();
        if (c.lock) {
            ASSERT_TRUE(parental.setPin(QStringLiteral("1234")));
            parental.setLockedGroups({QStringLiteral("Movies")});
        }
        guard.init();
        ASSERT_EQ(guard.restricting(), c.lock) << c.name;
        source->live = c.live;
        source->restoring = c.restoring;
        source->throwOnArchive = c.throws;
        open();
        EXPECT_EQ(state->gateIndex(), int(c.gate)) << c.name;
        EXPECT_EQ(state->zone(), c.gate == CatchupGate::ready ? CatchupZone::rail : CatchupZone::gate) << c.name;
        // The mark is the provider's fingerprint followed by ":0". A missing key reads as an empty
        // string, so the same comparison also proves that the other cases wrote nothing.
        EXPECT_EQ(prefs.getString(CatchupAvailability::kMirrorKey).value_or(QString()),
                  c.markedEmpty ? fp() + QStringLiteral(":0") : QString())
            << c.name;
        // Every arrow is consumed in the gate; OK does nothing there.
        if (c.gate != CatchupGate::ready) {
            EXPECT_TRUE(key(Qt::Key_Left)) << c.name;
            key(Qt::Key_Return);
            EXPECT_EQ(state->zone(), CatchupZone::gate) << c.name;
        }
    }
}

TEST_F(CatchupScreenTest, TheIndexIsBuiltAgainOnlyForANewListOrLockChange)
{
    source->live = sample();
    open();
    ASSERT_EQ(state->gateIndex(), int(CatchupGate::ready));
    EXPECT_EQ(state->indexBuilds(), 1);
    for (int i = 0; i < 5; ++i)
        state->rebuild();
    settle();
    EXPECT_EQ(state->indexBuilds(), 1) << "the same list object, lock and provider: no new request";

    // Equal content in a new list object is a new catalogue.
    source->live = sample();
    state->rebuild();
    settle();
    EXPECT_EQ(state->indexBuilds(), 2);
    // Four of the five sample channels, since Movies has no archive days.
    EXPECT_EQ(state->index()->channels.size(), 4);

    // Open a Sports channel, then lock Sports: the index leaves it out and
    // its programmes close.
    const int sports = [&] {
        // Looked up by key, so the test does not depend on where the rail puts the group.
        for (int i = 0; i < state->railItems().size(); ++i)
            if (state->railItems()[i].key == QStringLiteral("Sports"))
                return i;
        return -1;
    }();
    ASSERT_GE(sports, 0);
    // A tap selects the rail item at once, without the 90 ms that follow a key move, so the
    // channel tap right after it already addresses the Sports list, whose first entry is channel
    // 2.
    state->_onRailTap(sports);
    state->_onChannelTap(0);
    ASSERT_TRUE(state->openChannel());
    EXPECT_EQ(state->openChannel()->id, QStringLiteral("2"));
    EXPECT_EQ(state->zone(), CatchupZone::progs);
    EXPECT_EQ(loads, QStringList{QStringLiteral("2")});
    ASSERT_TRUE(parental.setPin(QStringLiteral("1234")));
    parental.setLockedGroups({QStringLiteral("Sports")});
    // The test does not call `rebuild()` here: the controller has to notice the changed lock
    // through the guard and request the third build itself.
    guard.init();
    settle();
    EXPECT_EQ(state->indexBuilds(), 3);
    // Of the four archive channels, the two in Sports are gone and channels 1 and 3 of News
    // remain.
    EXPECT_EQ(state->index()->channels.size(), 2);
    EXPECT_FALSE(state->openChannel());
    EXPECT_EQ(state->pane(), CatchupPaneKind::idle);
    EXPECT_EQ(state->zone(), CatchupZone::channels);
    EXPECT_EQ(state->railItems()[state->railSel()].kind, CatchupRailItem::all);
}

TEST_F(CatchupScreenTest, ShiftIsClampedAndSavedOnceAfterTheLastChange)
{
    source->live = sample();
    open();
    // Into the header, onto the chip, into edit mode.
    key(Qt::Key_Up);
    ASSERT_EQ(state->zone(), CatchupZone::search);
    key(Qt::Key_Up);
    ASSERT_EQ(state->zone(), CatchupZone::header);
    key(Qt::Key_Right);
    EXPECT_EQ(state->hdr(), 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(state->shiftEdit());

    // Holding Right: one hour per repeat, one save 300 ms after the last.
    state->_onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Right));
    for (int i = 0; i < 13; ++i) {
        vt.advance(100);
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Repeat, Qt::Key_Right));
    }
    EXPECT_EQ(state->shift(), 14);
    EXPECT_EQ(state->shiftText(), QStringLiteral("+14 h"));
    EXPECT_FALSE(savedShift()) << "no save while the repeats come";
    vt.advance(299);
    EXPECT_FALSE(savedShift());
    vt.advance(1);
    EXPECT_EQ(savedShift(), 14);

    // At the top, Right changes nothing and schedules no save.
    prefs.remove(CatchupRepository::_kShift(fp()));
    key(Qt::Key_Right);
    vt.advance(1000);
    EXPECT_FALSE(savedShift());

    // Down leaves edit mode; a change just before closing is still saved.
    key(Qt::Key_Down);
    EXPECT_FALSE(state->shiftEdit());
    state->_onShiftTap();
    key(Qt::Key_Left);
    // Going from 14 to 12 takes two presses. After the second one `key()` has let just 200 of the
    // 300 ms pass, so the save is still pending when `dispose()` is called and has to be written
    // there.
    key(Qt::Key_Left);
    EXPECT_EQ(state->shiftText(), QStringLiteral("+12 h"));
    state->dispose();
    EXPECT_EQ(savedShift(), 12);

    // The next visit starts from the stored shift.
    open();
    EXPECT_EQ(state->shift(), 12);
    for (const auto& [hours, text] : std::vector<std::pair<int, const char*>>{{1, "+1 h"}, {0, "0 h"}, {-3, "-3 h"}}) {
        // `_bumpShift` takes a difference, so the wanted value is turned into one: from the stored
        // 12 the steps are -11, -1 and -3.
        state->_bumpShift(hours - state->shift());
        EXPECT_EQ(state->shiftText(), QString::fromLatin1(text));
    }
    // From -3 this would reach -43 and stops at -12. The range is not symmetric, as its upper end
    // is 14.
    state->_bumpShift(-40);
    EXPECT_EQ(state->shift(), -12);
}

TEST_F(CatchupScreenTest, RailSelectionSurvivesANewIndexByKindAndKey)
{
    source->live = sample();
    open();
    QStringList labels;
    for (const CatchupRailItem& it : state->railItems())
        labels << QStringLiteral("%1 %2").arg(it.label).arg(it.count);
    EXPECT_EQ(labels, QStringList({"All channels 4", "News 2", "Sports 2"})) << "no item for a category without archive";

    // Holding Down moves the highlight; the list follows 90 ms after the last move.
    state->_onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Down));
    state->_onKey(TvKeyEvent::make(TvKeyEvent::Repeat, Qt::Key_Down));
    EXPECT_EQ(state->railN(), 2);
    EXPECT_EQ(state->railSel(), 0);
    vt.advance(89);
    EXPECT_EQ(state->railSel(), 0);
    vt.advance(1);
    EXPECT_EQ(state->railSel(), 2);
    EXPECT_EQ(state->_chCount(), 2);
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(state->chN(), 1);

    // A new catalogue that keeps Sports keeps the selection and the cursor.
    QList<Channel> more = sample();
    // A further group may change the position of Sports in the rail, so a selection remembered by
    // index could end up on another group.
    more.append(live("9", "Kids", 5));
    source->live = more;
    state->rebuild();
    settle();
    EXPECT_EQ(state->railItems()[state->railSel()].key, QStringLiteral("Sports"));
    EXPECT_EQ(state->chN(), 1);

    // One without Sports falls back to all channels at the top.
    source->live = {live("1", "News", 7), live("3", "News", 2)};
    state->rebuild();
    settle();
    EXPECT_EQ(state->railItems()[state->railSel()].kind, CatchupRailItem::all);
    EXPECT_EQ(state->chN(), 0);
    // The rail falls back and the cursor returns to the top, but the focus stays in the channel
    // list instead of jumping to another zone.
    EXPECT_EQ(state->zone(), CatchupZone::channels);
}

TEST_F(CatchupScreenTest, KeysOfTheWideAndNarrowLayouts)
{
    QList<Channel> many;
    for (int i = 0; i < 20; ++i)
        many.append(live(QString::number(100 + i), i < 12 ? "News" : "Sports", 3));
    source->live = many;
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        open(narrow ? 800 : 1280);
        ASSERT_EQ(state->narrow(), narrow);
        key(narrow ? Qt::Key_Down : Qt::Key_Right);
        ASSERT_EQ(state->zone(), CatchupZone::channels);
        key(Qt::Key_PageDown);
        // A page is eight rows: 0, 8, 16, and the third press would give 24 but stops at 19, the
        // last of the 20 channels.
        EXPECT_EQ(state->chN(), 8);
        key(Qt::Key_PageDown);
        key(Qt::Key_PageDown);
        EXPECT_EQ(state->chN(), 19) << "page keys stop at the end";
        key(Qt::Key_Home);
        EXPECT_EQ(state->chN(), 0);
        key(Qt::Key_Left);
        EXPECT_EQ(state->zone(), narrow ? CatchupZone::channels : CatchupZone::rail);
        if (!narrow)
            key(Qt::Key_Right);
        // Up on the first channel: the search strip above (wide), the chips (narrow).
        key(Qt::Key_Up);
        EXPECT_EQ(state->zone(), narrow ? CatchupZone::rail : CatchupZone::search);
        // Down from the search strip returns where it was entered from.
        if (!narrow) {
            key(Qt::Key_Down);
            EXPECT_EQ(state->zone(), CatchupZone::channels);
        }
        // OK opens the channel; in the narrow layout the pane replaces the list.
        if (narrow)
            key(Qt::Key_Down);
        // By now both layouts are back in the channel list. The narrow one needed the extra Down
        // because Up had taken it to the chips. End goes to row 19, which is id 119.
        key(Qt::Key_End);
        key(Qt::Key_Return);
        ASSERT_TRUE(state->openChannel());
        EXPECT_EQ(state->openChannel()->id, QStringLiteral("119"));
        EXPECT_EQ(state->zone(), CatchupZone::progs);
        EXPECT_EQ(state->paneOpen(), narrow);
        // Back from the programmes: the list, the channel stays open.
        EXPECT_FALSE(state->backPressed());
        EXPECT_EQ(state->zone(), CatchupZone::channels);
        EXPECT_FALSE(state->paneOpen());
        EXPECT_TRUE(state->openChannel());
        // Back on the list leaves.
        QSignalSpy left(state.get(), &CatchupScreenState::leaveRequested);
        EXPECT_TRUE(state->backPressed());
        EXPECT_EQ(left.size(), 1);
    }
}

TEST_F(CatchupScreenTest, TheOkReleaseAfterThePlayerClosedIsSwallowed)
{
    source->live = sample();
    open();
    // A release without a press, as it arrives when the OK went down in the player and came up on
    // this screen. The limit itself is outside the window: after exactly 400 ms the release is no
    // longer swallowed.
    state->setSwallowUntilMs(vt.nowMs() + 400);
    EXPECT_TRUE(state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return)));
    EXPECT_FALSE(state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_A))) << "other releases are not ours";
    vt.advance(400);
    EXPECT_FALSE(state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return)));
    EXPECT_EQ(state->zone(), CatchupZone::rail);
}

TEST(CatchupReveal, KeepsTheNeighboursOfTheFocusedItemInView)
{
    struct Case {
        double offset;
        int index;
        std::optional<double> target;
    };
    // A 300 px viewport over 20 items of 50 px (max offset 700).
    const QList<Case> cases = {{0, 0, std::nullopt}, {0, 4, std::nullopt}, {0, 5, 50}, {200, 3, 100}, {600, 19, 700}, {0, 19, 700}};
    for (const Case& c : cases)
        EXPECT_EQ(catchupRevealTarget(c.offset, 300, 700, c.index, 50), c.target) << c.offset << " " << c.index;
}

TEST_F(CatchupScreenTest, PaneDropsAnOlderChannelsListingAndPicksTheFirstPlayableDay)
{
    source->live = {live("1", "News", 3), live("2", "News", 3), live("3", "News", 3)};
    listings["1"] = {prog(7200, 3600, "A's show")};
    listings["2"] = {prog(7200, 3600, "B's show"), prog(3600, 3600, "B's late show")};
    // Only tomorrow's programme: ready, with Today empty.
    listings["3"] = {prog(-86'400, 3600)};
    delays["1"] = 500;
    delays["2"] = 100;
    open();
    key(Qt::Key_Right);
    key(Qt::Key_Return); // channel 1, its answer comes late
    key(Qt::Key_Down);   // back from the programmes first
    state->_toChannels();
    key(Qt::Key_Down);
    key(Qt::Key_Return); // channel 2
    vt.advance(1000);
    settle();
    EXPECT_EQ(loads, QStringList({"1", "2"}));
    ASSERT_EQ(state->pane(), CatchupPaneKind::ready);
    EXPECT_EQ(state->openChannel()->id, QStringLiteral("2"));
    // Both of B's programmes belong to today; the later one ends exactly at the time the listing
    // was made and still counts as past.
    ASSERT_EQ(state->_currentItems().size(), 2);
    EXPECT_EQ(state->_currentItems().first().title, QStringLiteral("B's show"));
    EXPECT_EQ(state->paneArchiveText(), QStringLiteral("Archive: 3 days"));

    state->_toChannels();
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    vt.advance(1000);
    settle();
    EXPECT_EQ(state->pane(), CatchupPaneKind::ready);
    EXPECT_EQ(state->dayN(), 0);
    EXPECT_TRUE(state->_currentItems().isEmpty());
}

// A long listing is grouped into days away from the UI loop: every
// programme lands in a day, and it is dropped like any late listing when
// another channel was opened meanwhile.
TEST_F(CatchupScreenTest, ALongListingIsGroupedIntoItsDaysAndDroppedForANewerChannel)
{
    source->live = {live("1", "News", 3), live("2", "News", 3)};
    QList<CatchupProgramme> longList;
    // The programmes follow one another without a gap from 41 hours 40 minutes ago until now, so
    // the list crosses at least one midnight and has to be split into several days.
    for (int i = 2500; i > 0; --i)
        longList.append(prog(i * 60, 60, QStringLiteral("Minute %1").arg(i)));
    listings["1"] = longList;
    listings["2"] = {prog(7200, 3600, "B's show")};
    open();
    key(Qt::Key_Right);
    key(Qt::Key_Return); // channel 1: its days are being grouped
    key(Qt::Key_Down);
    state->_toChannels();
    key(Qt::Key_Down);
    key(Qt::Key_Return); // channel 2, before channel 1's days came back
    vt.advance(1000);
    settle();
    EXPECT_EQ(loads, QStringList({"1", "2"}));
    ASSERT_EQ(state->pane(), CatchupPaneKind::ready);
    EXPECT_EQ(state->openChannel()->id, QStringLiteral("2"));
    ASSERT_EQ(state->_currentItems().size(), 1);
    EXPECT_EQ(state->_currentItems().first().title, QStringLiteral("B's show"));

    // Channel 1 alone: all 2,500 programmes in their days, the focus on one.
    state->_toChannels();
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    // `settle()` would not be enough here, since it watches the index gate and the frames and can
    // return while the days are still being grouped. The loop keeps stepping frames until the pane
    // of channel 1 is ready.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->pane() == CatchupPaneKind::ready && state->openChannel()->id == QStringLiteral("1");
    }));
    qsizetype total = 0;
    for (const CatchupDay& d : state->days())
        total += d.programmes.size();
    // The sum over the days shows a programme lost at a day boundary as well as one counted on
    // both sides of it.
    EXPECT_EQ(total, 2500);
    EXPECT_GE(state->progN(), 0);
    EXPECT_LT(state->progN(), state->_currentItems().size());
}

TEST_F(CatchupScreenTest, AStoredOffsetIsTrustedForTwelveHoursLessOneSecond)
{
    source->live = {live("1", "News", 3)};
    listings["1"] = {prog(7200, 3600)};
    for (const auto& [age, measured] : std::vector<std::pair<qint64, bool>>{{43'199, false}, {43'200, true}, {-5, true}}) {
        // The clock is set back just for the save, which gives the stored offset its age, and
        // restored before the visit. An age of -5 is a time stamp in the future, which is not
        // trusted either.
        repo._clock = [this, age = age] { return vt.nowMs() / 1000 - age; };
        // The stored 7200 differs from the 3600 a measurement returns, so the offset shown later
        // tells which of the two was used.
        repo.saveOffset(fp(), 7200, QStringLiteral("Europe/Berlin"));
        repo._clock = [this] { return vt.nowMs() / 1000; };
        offsetMeasures = 0;
        open();
        openFirstChannel();
        EXPECT_EQ(offsetMeasures > 0, measured) << age;
        EXPECT_EQ(state->offsetSec(), measured ? 3600 : 7200) << age;
    }
}

TEST_F(CatchupScreenTest, RowStatesAndDayLabels)
{
    struct Case {
        qint64 startAgo, length;
        CatchupRowState state;
    };
    const qint64 d = 2;
    // The limits, one second apart: with two archive days, a start exactly 172,800 s ago is still
    // playable and one second earlier is outside. A programme that ends exactly now is over and
    // playable, one that ends a second later is still running, and one that starts in a second is
    // not yet due.
    const QList<Case> cases = {
        {d * 86'400, 3600, CatchupRowState::playable},
        {d * 86'400 + 1, 3600, CatchupRowState::outside},
        {3600, 3600, CatchupRowState::playable},
        {3600, 3601, CatchupRowState::now},
        {-1, 3600, CatchupRowState::notYet},
    };
    for (const Case& c : cases) {
        const CatchupProgramme p = prog(c.startAgo, c.length);
        EXPECT_EQ(catchupRowState(p.startSec, p.stopSec, vt.nowMs() / 1000, d), c.state) << c.startAgo << " " << c.length;
    }
    EXPECT_EQ(catchupShownState(prog(3600, 3600), vt.nowMs() / 1000, 2, true), CatchupRowState::outside)
        << "a missing channel's past rows are outside";

    // Around the autumn change in Berlin: Sunday has 25 hours, the spring
    // Sunday 23.
    const QTimeZone berlin("Europe/Berlin");
    const AppLocalizations en = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    const auto midnight = [&](int y, int m, int day) { return QDateTime(QDate(y, m, day), QTime(0, 0), berlin); };
    const qint64 afterAutumn = QDateTime(QDate(2026, 10, 26), QTime(0, 30), berlin).toSecsSinceEpoch();
    EXPECT_EQ(catchupDayLabel(en, midnight(2026, 10, 26), afterAutumn, berlin), QStringLiteral("Today"));
    EXPECT_EQ(catchupDayLabel(en, midnight(2026, 10, 25), afterAutumn, berlin), QStringLiteral("Yesterday"));
    // Half past midnight after the 23-hour Sunday: 24 hours back is 23:30 on Saturday, and the two
    // midnights are less than 86,400 s apart. The label has to come from calendar dates in the
    // zone, because counting in whole 24-hour days would miss Sunday.
    const qint64 afterSpring = QDateTime(QDate(2026, 3, 30), QTime(0, 30), berlin).toSecsSinceEpoch();
    EXPECT_EQ(catchupDayLabel(en, midnight(2026, 3, 29), afterSpring, berlin), QStringLiteral("Yesterday"));
    EXPECT_EQ(catchupDayLabel(en, midnight(2026, 3, 27), afterSpring, berlin), QStringLiteral("Fri, Mar 27"));

    // Older days in each language's own short form, in the Western digits
    // of every time and count beside them (Arabic too).
    const qint64 newYear = QDateTime(QDate(2027, 1, 1), QTime(9, 0), berlin).toSecsSinceEpoch();
    const std::pair<const char*, QString> older[] = {
        {"en", QStringLiteral("Tue, Dec 29")},   {"de", QStringLiteral("Di., 29. Dez.")},
        {"fr", QStringLiteral("mar. 29 déc.")},  {"es", QStringLiteral("mar, 29 dic")},
        {"fi", QStringLiteral("ti 29.12.")},     {"ar", QStringLiteral("الثلاثاء، 29 ديسمبر")},
    };
    for (const auto& [code, label] : older)
        EXPECT_EQ(catchupDayLabel(AppLocalizations::forLanguageCode(QString::fromLatin1(code)), midnight(2026, 12, 29), newYear, berlin),
                  label) << code;
    EXPECT_EQ(AppLocalizations::forLanguageCode(QStringLiteral("ar")).mediumDate(QDate(2026, 12, 29)),
              QStringLiteral("29 ديسمبر 2026"));
}

TEST_F(CatchupScreenTest, PlaybackProbesBothFormsSweepsAndLearns)
{
    source->live = {live("1", "News", 3)};
    listings["1"] = {prog(4 * 3600, 3600, "First"), prog(3 * 3600, 3600, "Second"), prog(2 * 3600, 3600, "Third"),
                     prog(3600, 1800, "Fourth")};
    open();
    openFirstChannel();
    ASSERT_EQ(state->pane(), CatchupPaneKind::ready);
    // Kept as a copy, so that the programmes played below stay the same ones while the failures
    // change the controller's state.
    const QList<CatchupProgramme> progs = state->_currentItems();

    // HTML, then a 404 on the other form: no sweep, nothing remembered.
    answers = {"html", "http404"};
    play(progs[0]);
    EXPECT_EQ(probed.size(), 2);
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(prefs.getString(CatchupRepository::_kNeg(fp())));
    EXPECT_EQ(snacks.last(), AppLocalizations::forLanguageCode("en").text("catchupPlayFailed"));

    // Both forms answer without media: the sweep runs, finds nothing, the
    // programme is blocked; the third such programme marks the channel missing.
    for (int i = 0; i < 3; ++i) {
        // Eight answers cover one complete failure: the two forms and then the six variants listed
        // below. The first programme is probed again here because its earlier HTML and 404 answers
        // were not remembered.
        answers = QStringList(8, QStringLiteral("empty"));
        play(progs[i]);
    }
    EXPECT_EQ(state->sweepTried(), QStringList({"off-2", "off-1", "off+1", "off+2", "dur", "dur-q"}));
    EXPECT_TRUE(prefs.getString(CatchupRepository::_kNeg(fp())));
    EXPECT_TRUE(state->_channelMissing());
    probed.clear();
    play(progs[0]);
    EXPECT_TRUE(probed.isEmpty()) << "blocked by the negative cache";
}

TEST_F(CatchupScreenTest, ASweepHitIsSavedRestoredOrKeptByHowLongItPlayed)
{
    source->live = {live("1", "News", 3)};
    listings["1"] = {prog(4 * 3600, 3600, "Show")};
    struct Case {
        int watchMs;
        int shownShift;
        std::optional<qint64> saved;
    };
    // A hit on the −1 hour variant from a shift of 0.
    const QList<Case> cases = {{5'000, 0, std::nullopt}, {45'000, -1, -1}, {12'000, -1, std::nullopt}};
    for (const Case& c : cases) {
        // The 45 s case stores -1, which the next visit would start from; with the entry removed,
        // every case starts at 0.
        prefs.remove(CatchupRepository::_kShift(fp()));
        open();
        openFirstChannel();
        ASSERT_EQ(state->pane(), CatchupPaneKind::ready);
        watchMs = c.watchMs;
        played.clear();
        // The first two answers go to the two forms, the third to "off-2" and the fourth, with
        // media, to "off-1", which ends the sweep and leaves a shift of -1.
        answers = {"empty", "empty", "empty", "ts"};
        play(state->_currentItems().first());
        ASSERT_EQ(played.size(), 1) << c.watchMs;
        EXPECT_EQ(state->sweepTried(), QStringList({"off-2", "off-1"}));
        EXPECT_EQ(played.first().type, QStringLiteral("catchup"));
        EXPECT_EQ(played.first().name, QStringLiteral("Show \u00B7 Channel 1"));
        EXPECT_EQ(state->shift(), c.shownShift) << c.watchMs;
        EXPECT_EQ(savedShift(), c.saved) << c.watchMs;
    }

    // With the shift at 13 the +2 hours variant is not tried (from a panel
    // offset of 0: the +1 hour variant stays within 14 h).
    panelOffset = 0;
    open();
    openFirstChannel();
    // The last case stored no shift, so this visit starts at 0 and the bump lands on 13. One hour
    // more is the limit of 14 and still allowed, two hours more would be 15.
    state->_bumpShift(13);
    answers = QStringList(8, QStringLiteral("empty"));
    play(state->_currentItems().first());
    EXPECT_EQ(state->sweepTried(), QStringList({"off-2", "off-1", "off+1", "dur", "dur-q"}));

    // A second OK while the player is open is ignored.
    prefs.remove(CatchupRepository::_kNeg(fp()));
    open();
    openFirstChannel();
    played.clear();
    // The second answer is there so that a second request, if it were let through, would find
    // media and show up in `played`.
    answers = {"ts", "ts"};
    bool first = false;
    QCoro::connect(state->_requestPlay(*state->openChannel(), state->_currentItems().first()), state.get(),
                   [&first] { first = true; });
    vt.advance(100);
    play(state->_currentItems().first());
    // The first flow is still waiting for its player to close. It has to finish here, because its
    // callback writes to the local `first`.
    vt.runUntil([&] { return first; }, vt.now() + 600'000);
    EXPECT_EQ(played.size(), 1);
}

TEST_F(CatchupScreenTest, SearchResultsBecomeTheRailsFirstItem)
{
    source->live = sample();
    open();
    key(Qt::Key_Up);
    ASSERT_EQ(state->zone(), CatchupZone::search);
    // OK on the strip starts typing.
    key(Qt::Key_Return);
    EXPECT_TRUE(state->searchEditing());
    state->setSearchText(QStringLiteral("Channel 5"));
    // The typing pause of the fixture's default tier; the query starts when it has passed. The
    // wait below then covers the search itself.
    vt.advance(180);
    olvotest::waitUntil([&] { return state->searchKind() == CatchupScreenState::SearchKind::results; });
    ASSERT_EQ(state->searchKind(), CatchupScreenState::SearchKind::results);
    EXPECT_EQ(state->railItems().first().kind, CatchupRailItem::search);
    EXPECT_EQ(state->railItems().first().label, QStringLiteral("Search results (%1)").arg(state->hitCount()));
    EXPECT_EQ(state->railSel(), 0);
    EXPECT_EQ(state->_chAt(0).id, QStringLiteral("5"));
    EXPECT_TRUE(state->bannerText().isEmpty());

    // One letter: the banner at once, and the results leave the rail.
    state->setSearchText(QStringLiteral("C"));
    EXPECT_EQ(state->bannerText(), QStringLiteral("Type at least 2 letters to search."));
    EXPECT_EQ(state->railItems().first().kind, CatchupRailItem::all);
    // Down leaves the field for where the search was entered from.
    state->searchExit(1);
    EXPECT_FALSE(state->searchEditing());
    // The rail, because the search strip was entered from there with Up at the start of the test.
    EXPECT_EQ(state->zone(), CatchupZone::rail);
    state->clearSearch();
    EXPECT_TRUE(state->bannerText().isEmpty());
    EXPECT_EQ(state->searchText(), QString());
}

TEST_F(CatchupScreenTest, SearchKeepsTheHitsAndTheTypingPauseOfTheDeviceTier)
{
    QList<Channel> many;
    // 70 matches are more than either tier keeps, so both limits take effect.
    for (int i = 1; i <= 70; ++i)
        many.append(live(QString::number(i), QStringLiteral("News"), 3));
    struct Case {
        DeviceTier tier;
        int pauseMs;
        int kept;
    };
    for (const Case& c : {Case{DeviceTier::low, 250, 40}, Case{DeviceTier::mid, 180, 60}}) {
        SCOPED_TRACE(int(c.tier));
        // Set before `open()`, which copies the tier into the controller's dependencies.
        tier = c.tier;
        source->live = many;
        open();
        key(Qt::Key_Up);
        ASSERT_EQ(state->zone(), CatchupZone::search);
        state->setSearchText(QStringLiteral("Channel"));
        vt.advance(c.pauseMs - 1);
        EXPECT_EQ(state->searchKind(), CatchupScreenState::SearchKind::hidden) << "the query waits for the pause";
        vt.advance(1);
        ASSERT_TRUE(olvotest::waitUntil([&] { return state->searchKind() == CatchupScreenState::SearchKind::results; }));
        // The count reports every match while the list holds just the first 40 or 60, so the two
        // numbers differ on purpose.
        EXPECT_EQ(state->hitCount(), 70);
        EXPECT_EQ(state->_chCount(), c.kept);
    }
}
