// The entry to playback on fakes: the standard path with its item
// preparation and crash key, the native path against a scripted native
// screen (results, learning, reporting, the in-progress drop) and the rate
// of wedge probes.
#include "services/device_diagnostics.h"
#include "services/engine_context.h"
#include "services/engine_ledger.h"
#include "services/live_engine_prefs.h"
#include "services/live_engine_router.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/clock.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace olvotest;

namespace {

// Every item carries a programme hint, a group and 3 catch-up days beyond the arguments. Without
// them the tests couldn't tell a marked copy that keeps its fields from one that loses them, or
// see the archive days drop from 3 to 0.
Channel item(const QString& type, const QString& id, const QString& url, const QString& name = "News")
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.type = type;
    c.groupTitle = "General";
    c.tvgProgram = QString("hint");
    c.catchupDays = 3;
    return c;
}

// A lock probe that always finds the lock held, counting the probes.
class HeldLock final : public EngineLockProbe {
public:
    // Goes up once per call. Installing the gate again with the same object does not clear it, so
    // a test that counts anew must set it to 0 itself.
    int probes = 0;
    QCoro::Task<LockProbeResult> tryEmpty(int) override
    {
        ++probes;
        co_return LockProbeResult::held;
    }
};

// Completes at once, so a sleep the gate takes through these timers costs the test no real time.
class NoWaitTimers final : public GateTimers {
public:
    QCoro::Task<void> sleep(int) override { co_return; }
};

// Holds a coroutine until released.
struct Gate {
    // Stays true after the release, so a later wait on the same gate passes straight through
    // without suspending.
    bool open = false;
    std::coroutine_handle<> waiter;
    void release()
    {
        open = true;
        // The handle is taken out before it is resumed, so a second release() finds none and
        // cannot resume the same coroutine twice.
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
    // (Awaiters are copied by the task's promise, so they point at the gate.)
    struct Awaiter {
        Gate* g;
        bool await_ready() const noexcept { return g->open; }
        // There is room for one waiter. A second one would overwrite the first, which would then
        // never resume; the drop of a second native open keeps this from happening here.
        void await_suspend(std::coroutine_handle<> h) { g->waiter = h; }
        void await_resume() const noexcept {}
    };
};

class LiveEngineRouterTest : public ::testing::Test {
protected:
    // The router and its helpers keep process-wide state, so each test starts from resets.
    // Storage, clock and device key are installed before the ledger is loaded, so that the load
    // runs against this test's fakes.
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
        StorageService::installInstance(storage.get());
        Clock::install(&clock);
        EngineContext::setDeviceKeySource([] { return std::optional<QString>("fp-abc|33"); });
        LiveEnginePrefs::reset();
        VodEnginePrefs::reset();
        EngineLedger::reset();
        run(EngineLedger::load());
        DeviceDiagnostics::instance().reset();
        LiveEngineRouter::reset();
        PlayerEngineGate::install(&lock, &timers);
        LiveEngineRouter::Reporting r;
        // The reports go into the same list as the lines of the standard callback and the native
        // screen. That is what lets a test check the order between them.
        r.setKey = [this](const QString& k, const QVariant& v) { events << ("key " + k + "=" + v.toString()); };
        r.breadcrumb = [this](const QString& t) { events << ("crumb " + t); };
        r.nonFatal = [this](const QString& e, const QList<QPair<QString, double>>& n) {
            QString line = "event " + e;
            for (const auto& [k, v] : n)
                line += " " + k + "=" + QString::number(v);
            events << line;
        };
        LiveEngineRouter::setReporting(r);
    }
    // The lock, timers, storage and clock handed out in SetUp are members of this fixture and die
    // after TearDown, so the global pointers to them are cleared while they still exist. The
    // emulator flag goes back as well, because nativeHost() raises it.
    void TearDown() override
    {
        LiveEngineRouter::reset();
        LegacyPlayerPolicy::setStartupEmulator(false);
        PlayerEngineGate::install(nullptr, nullptr);
        StorageService::installInstance(nullptr);
        EngineContext::setDeviceKeySource({});
        Clock::install(nullptr);
        DeviceDiagnostics::instance().reset();
    }

    // The returned coroutine never suspends, so the event and the channel are recorded by the time
    // the call returns. It captures the fixture and must not outlive it.
    LiveEngineRouter::OpenStandard recorder()
    {
        return [this](Channel c) -> QCoro::Task<void> {
            events << ("standard " + c.streamUrl);
            opened << c;
            co_return;
        };
    }

    // Native path: an Android-class host whose engine preference is media3,
    // with a native screen that answers `answer`.
    void nativeHost(std::optional<Media3ExitResult> answer)
    {
        LiveEngineRouter::setAndroidHost(true);
        // An Android-class host that is not locked down to the native engine.
        LegacyPlayerPolicy::setStartupEmulator(true);
        // Both preferences are set because live items and films are routed by separate ones, and
        // the tests send both kinds down the native path.
        run(LiveEnginePrefs::set("media3"));
        run(VodEnginePrefs::set("media3"));
        // The answer lives in the function object, not in the coroutine's frame, and is read after
        // the wait. The function object therefore has to stay alive while an open is held.
        LiveEngineRouter::setNativeOpener([this, answer](QObject*, NativeScreenRequest req) -> QCoro::Task<std::optional<Media3ExitResult>> {
            // Recorded before the wait, so the count of requests includes an open that is still
            // held.
            requests << req;
            events << ("native " + req.channel.streamUrl);
            if (holdNative)
                co_await Gate::Awaiter{holdNative};
            co_return answer;
        });
    }

    // Members are destroyed in reverse order: the storage goes before the prefs it was built on,
    // and the directory goes after both.
    TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    // Starts at exactly 20000 days in milliseconds, and the wedge test moves it on by hand.
    ManualClock clock{20000LL * 86400000LL};
    HeldLock lock;
    NoWaitTimers timers;
    QStringList events;
    QList<Channel> opened;
    QList<NativeScreenRequest> requests;
    // Not owned. It points at a gate local to the test that sets it, and while it is null the
    // native screen answers without suspending.
    Gate* holdNative = nullptr;
    QObject screen;
};

// The fixture doesn't declare an Android host by itself, so each open here goes to the callback
// and returns no native result.
TEST_F(LiveEngineRouterTest, StandardPathPreparesOnlyLiveTsItems)
{
    struct Case {
        Channel in;
        QString url;
        QString id;
    };
    // Together the cases pin the rule: only a live item whose whole URL ends in ".ts" is marked.
    // "play?stream=8.ts" qualifies and gets "&" since it already has a query, while
    // "81.ts?token=x" ends in something else and stays as it is. An empty id is filled with the
    // URL before marking, not the marked one.
    const QList<Case> cases = {
        {item("live", "7", "http://h.test/live/u/p/7.ts"), "http://h.test/live/u/p/7.ts?olv=ts", "7"},
        {item("live", "8", "http://h.test/play?stream=8.ts"), "http://h.test/play?stream=8.ts&olv=ts", "8"},
        {item("live", "81", "http://h.test/play/81.ts?token=x"), "http://h.test/play/81.ts?token=x", "81"},
        {item("live", "", "http://h.test/live/9.ts"), "http://h.test/live/9.ts?olv=ts", "http://h.test/live/9.ts"},
        {item("live", "10", "http://h.test/live/10.m3u8"), "http://h.test/live/10.m3u8", "10"},
        {item("movie", "11", "http://h.test/movie/11.ts"), "http://h.test/movie/11.ts", "11"},
        {item("radio", "12", "http://h.test/radio/12.ts"), "http://h.test/radio/12.ts", "12"},
    };
    for (const Case& c : cases) {
        opened.clear();
        const auto result = run(LiveEngineRouter::open(&screen, c.in, recorder()));
        EXPECT_FALSE(result.has_value());
        ASSERT_EQ(opened.size(), 1) << c.in.streamUrl.toStdString();
        EXPECT_EQ(opened[0].streamUrl, c.url);
        EXPECT_EQ(opened[0].id, c.id);
        // The direct push has to give the same URL as the opened item, though it runs no callback.
        EXPECT_EQ(LiveEngineRouter::channelForDirectPush(c.in).streamUrl, c.url);
        // A changed URL is the sign of a marked copy. An unmarked item is compared as a whole
        // instead, so its 3 catch-up days must survive.
        if (c.url != c.in.streamUrl) {
            // The marked copy keeps the item's fields but no archive days.
            EXPECT_EQ(opened[0].tvgProgram, c.in.tvgProgram);
            EXPECT_EQ(opened[0].groupTitle, c.in.groupTitle);
            EXPECT_EQ(opened[0].catchupDays, 0);
        } else {
            EXPECT_EQ(opened[0], c.in);
        }
    }
}

TEST_F(LiveEngineRouterTest, StandardPathSetsTheCrashKeyBeforeTheCallbackAndNotesTheRoute)
{
    run(LiveEngineRouter::open(&screen, item("live", "1", "http://h.test/1.m3u8"), recorder()));
    run(LiveEngineRouter::open(&screen, item("movie", "2", "http://h.test/2.mp4"), recorder()));
    // Two opens give two events each, the key and then the callback. With the key set first, a
    // crash while the standard player starts is already filed under the right engine.
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0], "key engine=compat");
    EXPECT_EQ(events[1], "standard http://h.test/1.m3u8");
    EXPECT_EQ(DeviceDiagnostics::instance().liveRoute(), "mpv/not-android");
    EXPECT_EQ(DeviceDiagnostics::instance().vodRoute(), "mpv/not-android");
    EXPECT_FALSE(LiveEngineRouter::wantsMedia3(item("live", "1", "http://h.test/1.m3u8")));
    EXPECT_FALSE(LiveEngineRouter::autoVodIsStandardOnThisDevice());
}

TEST_F(LiveEngineRouterTest, AnErrorOfTheStandardCallbackReachesTheCaller)
{
    LiveEngineRouter::OpenStandard failing = [](Channel) -> QCoro::Task<void> {
        // The co_return below is never reached, but it makes the lambda a coroutine. The exception
        // is thus stored in the task and rethrown where the task is awaited, not thrown out of the
        // call itself.
        throw std::runtime_error("push failed");
        co_return;
    };
    EXPECT_THROW(run(LiveEngineRouter::open(&screen, item("live", "1", "http://h.test/1.m3u8"), failing)), std::runtime_error);
}

// The decoded size keeps its default here; the cases that depend on it set it through a helper of
// their own.
Media3ExitResult exitWith(const Channel& c, const QString& reason, std::optional<QString> fallback = {}, bool useStandard = false)
{
    Media3ExitResult r;
    r.channel = c;
    r.reason = reason;
    r.fallbackReason = fallback;
    r.useStandard = useStandard;
    return r;
}

TEST_F(LiveEngineRouterTest, NativeResultsDecideTheFallbackAndWhatIsLearned)
{
    const Channel film = item("movie", "m1", "http://h.test/movie/u/p/m1.mp4", "Film");
    const Channel other = item("live", "c2", "http://h.test/live/u/p/c2.ts", "Channel 2");
    const Channel film4k = item("movie", "m4", "http://h.test/movie/u/p/m4.mkv", "Film 4K");
    // What the film screen saw of the picture's size: none when it saw no
    // decoded size, else whether it was UHD.
    const auto sized = [](Media3ExitResult r, std::optional<bool> uhd) {
        r.uhd = uhd;
        return r;
    };
    // Shared by all four "drops" cases: the difference between HD and UHD has to show in the
    // ledger key alone, not in the reports.
    const QStringList drops = {"key fallback_used=true", "key engine=compat", "crumb fallback vod why=8",
                               "event player_fallback why=8 vod=1"};
    struct Case {
        const char* name;
        Channel opened;
        Media3ExitResult result;
        QString standardUrl; // empty: no standard player
        // Whether the item is kept on the standard player afterwards. This is separate from the
        // ledger: "bridge" enters the ledger without pinning the item.
        bool pinned;
        QStringList ledgerKeys;
        int fallbacks;
        QStringList reported;
    };
    // Opening the standard player and counting a fallback are separate outcomes. "unavailable" and
    // the unknown reason open it, yet count, learn and report nothing. "max-failures" is counted
    // and reported but teaches nothing, and "sw-big" alone adds a codec_failure event.
    const QList<Case> cases = {
        {"unavailable", other, exitWith(other, "unavailable"), "http://h.test/live/u/p/c2.ts?olv=ts", false, {}, 0, {}},
        {"sw-big", film, exitWith(film, "fallback", QString("sw-big")), film.streamUrl, true, {"swBig:other"}, 1,
         {"key fallback_used=true", "key engine=compat", "crumb fallback vod why=7", "event player_fallback why=7 vod=1",
          "event codec_failure why=7 vod=1"}},
        {"bridge", other, exitWith(other, "fallback", QString("bridge")), "http://h.test/live/u/p/c2.ts?olv=ts", false, {"bridge"}, 1,
         {"key fallback_used=true", "key engine=compat", "crumb fallback live why=0", "event player_fallback why=0 vod=0"}},
        {"max-failures", film, exitWith(film, "fallback", QString("max-failures")), film.streamUrl, false, {}, 1,
         {"key fallback_used=true", "key engine=compat", "crumb fallback vod why=10", "event player_fallback why=10 vod=1"}},
        {"unknown reason", film, exitWith(film, "fallback", QString("gremlins")), film.streamUrl, false, {}, 0, {}},
        // Without a decoded size the film's name tells its class; a size
        // the screen saw wins over the name.
        {"drops, size unknown, a 4K name", film4k, sized(exitWith(film4k, "fallback", QString("drops")), std::nullopt),
         film4k.streamUrl, true, {"drops:vod-uhd"}, 1, drops},
        {"drops, size unknown, an HD name", film, sized(exitWith(film, "fallback", QString("drops")), std::nullopt),
         film.streamUrl, true, {"drops:vod-hd"}, 1, drops},
        {"drops, decoded HD, a 4K name", film4k, sized(exitWith(film4k, "fallback", QString("drops")), false),
         film4k.streamUrl, true, {"drops:vod-hd"}, 1, drops},
        {"drops, decoded UHD, an HD name", film, sized(exitWith(film, "fallback", QString("drops")), true),
         film.streamUrl, true, {"drops:vod-uhd"}, 1, drops},
        {"back", film, exitWith(film, "back"), "", false, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveEnginePrefs::reset();
        VodEnginePrefs::reset();
        storage->clearEngineLedger();
        // The stored lists must go too. "sw-big" pins the same film that "max-failures" later
        // expects to find unpinned, so anything left over would fail a later case.
        prefs->removeAll({"live_engine_auto_mpv", "vod_engine_force_mpv"});
        EngineLedger::reset();
        run(EngineLedger::load());
        DeviceDiagnostics::instance().reset();
        events.clear();
        opened.clear();
        // Has to follow the resets, because it sets the engine preferences that they cover.
        nativeHost(c.result);
        const auto result = run(LiveEngineRouter::open(&screen, c.opened, recorder()));
        ASSERT_TRUE(result.has_value());
        // The caller gets the screen's result unchanged, even when the standard player has been
        // opened as well.
        EXPECT_EQ(*result, c.result);
        if (c.standardUrl.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].streamUrl, c.standardUrl);
        }
        const Channel& back = c.result.channel;
        EXPECT_EQ(LiveEnginePrefs::isAutoMpv(back.type, back.id, back.streamUrl), c.pinned);
        EXPECT_EQ(QStringList(EngineLedger::events().keys()), c.ledgerKeys);
        EXPECT_EQ(DeviceDiagnostics::instance().fallbacks(), c.fallbacks);
        QStringList reported;
        // Drops the "native", "standard" and "key engine=fast" lines, which are checked on their
        // own. The compat key is kept, so an empty expected list also means that this key was not
        // set.
        for (const QString& e : events)
            if (e.startsWith("event") || e.startsWith("key fallback") || e.startsWith("crumb fallback")
                || (e == "key engine=compat"))
                reported << e;
        EXPECT_EQ(reported, c.reported);
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_TRUE(events.contains("key engine=fast"));
        // A flag left up would make the router drop the open of the next case.
        EXPECT_FALSE(LiveEngineRouter::nativeOpenInProgress());
    }
}

TEST_F(LiveEngineRouterTest, AskingForTheStandardPlayerPinsTheItem)
{
    const Channel live = item("live", "c1", "http://h.test/live/c1.m3u8");
    // The reason is a plain "back" with no fallback reason, so the request for the standard player
    // is the only thing that can open it and pin the item.
    nativeHost(exitWith(live, "back", {}, true));
    run(LiveEngineRouter::open(&screen, live, recorder()));
    EXPECT_TRUE(LiveEnginePrefs::sessionMpvIds().contains(LiveEnginePolicy::channelKey(live)));
    ASSERT_EQ(opened.size(), 1);

    const Channel film = item("movie", "m1", "http://h.test/movie/m1.mp4");
    // Replaces the opener, so that the answer names the film and not the live channel. The list of
    // opened items is not cleared, hence 2 at the end.
    nativeHost(exitWith(film, "back", {}, true));
    run(LiveEngineRouter::open(&screen, film, recorder()));
    EXPECT_TRUE(VodEnginePrefs::isForcedMpv("movie", "m1"));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(LiveEngineRouterTest, ASecondNativeOpenIsDroppedAndAGoneCallerGetsNoFallback)
{
    const Channel film = item("movie", "m1", "http://h.test/movie/m1.mp4");
    Gate hold;
    holdNative = &hold;
    nativeHost(exitWith(film, "fallback", QString("decoding")));
    // On the heap, so that it can be deleted while its open is still held.
    auto* caller = new QObject;
    // The outer optional tells whether the open has finished, the inner one is what it returned. A
    // single level could not tell "still running" from "no native result".
    std::optional<std::optional<Media3ExitResult>> first;
    // Everything comes in as a parameter because the lambda is a temporary: parameters are kept in
    // the coroutine's frame, captures would be gone after the first suspension. The task is not
    // kept, and the coroutine runs on without it.
    [](QObject* ctx, Channel c, LiveEngineRouter::OpenStandard open, std::optional<std::optional<Media3ExitResult>>* out) -> QCoro::Task<void> {
        auto opening = LiveEngineRouter::open(ctx, c, open);
        auto r = co_await opening;
        *out = r;
    }(caller, film, recorder(), &first);
    // The coroutine starts at once and runs up to the gate, so the flag is already up when the
    // call returns.
    ASSERT_TRUE(LiveEngineRouter::nativeOpenInProgress());
    EXPECT_FALSE(run(LiveEngineRouter::open(&screen, film, recorder())).has_value());
    EXPECT_EQ(requests.size(), 1);

    delete caller; // the screen that asked went away meanwhile
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    ASSERT_TRUE(first->has_value());
    // Covers both opens: the dropped second one must not turn to the standard player either,
    // although its caller is still there.
    EXPECT_TRUE(opened.isEmpty());
    // Learning does not depend on the caller.
    EXPECT_TRUE(LiveEnginePrefs::isAutoMpv("movie", "m1", film.streamUrl));
    EXPECT_FALSE(LiveEngineRouter::nativeOpenInProgress());
}

TEST_F(LiveEngineRouterTest, AWedgedEngineIsProbedAtMostOncePerTenSeconds)
{
    const Channel live = item("live", "1", "http://h.test/1.m3u8");
    PlayerEngineGate::reportWedge("open-timeout");
    // The calls fall at seconds 0 to 24, and those at 0, 10 and 20 are due a probe, which gives 3.
    // The events are processed before the clock moves, so a probe started by the call can run at
    // its own second.
    for (int s = 0; s < 25; ++s) {
        LiveEngineRouter::routeFor(live);
        QCoreApplication::processEvents();
        clock.advance(1000);
    }
    EXPECT_EQ(lock.probes, 3);
    // Each probe found the lock held, so none of them may lift the wedge.
    EXPECT_TRUE(PlayerEngineGate::wedged());
    // Without a wedge nothing is probed.
    PlayerEngineGate::install(&lock, &timers);
    lock.probes = 0;
    // 15 seconds is longer than the 10 between probes, so a wedge still in force would show up as
    // a count above 0.
    for (int s = 0; s < 15; ++s) {
        LiveEngineRouter::routeFor(live);
        clock.advance(1000);
    }
    EXPECT_EQ(lock.probes, 0);
}

// Works on the process-wide instance without the fixture, so it resets it at both ends.
TEST(DeviceDiagnosticsTest, NotesCleanTokensAndCountFallbacks)
{
    auto& d = DeviceDiagnostics::instance();
    d.reset();
    int flushes = 0;
    d.setFlushHook([&] { ++flushes; });
    d.noteRoute("mpv", true, "not-android");
    d.noteRoute("media3", false, "has space");
    // One character over the 40 that clean() is shown to keep below. The fallback is still
    // counted, whatever becomes of its text.
    d.noteFallback(QString(41, 'a'));
    d.noteFallback("sw-big");
    EXPECT_EQ(d.liveRoute(), "mpv/not-android");
    EXPECT_EQ(d.vodRoute(), "media3/-");
    EXPECT_EQ(d.fallbacks(), 2);
    EXPECT_EQ(d.lastFallback(), "sw-big");
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(DeviceDiagnostics::clean(QString(40, 'a')), QString(40, 'a'));
    EXPECT_EQ(DeviceDiagnostics::clean(""), "-");
    // A slash joins engine and reason in a route, as in "mpv/not-android", so one inside a token
    // would read as a second separator.
    EXPECT_EQ(DeviceDiagnostics::clean("a/b"), "-");
    d.reset();
}

} // namespace
