// Engine preferences, pins, lab switches and the engine ledger against a
// real preferences file, on a virtual day.
#include "services/engine_context.h"
#include "services/engine_ledger.h"
#include "services/live_engine_prefs.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "services/player_lab.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace olvotest;

namespace {
constexpr qint64 kDay = 86400000LL;

// The preferences, pins, lab switches and ledger are static and shared by the whole process. The
// fixture therefore resets them before each test and gives each test its own preferences file and
// clock.
class EngineStateTest : public ::testing::Test {
protected:
    // The storage and clock are installed before the resets, and tests start with no device key.
    // Tests that need one call withDevice() themselves.
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
        StorageService::installInstance(storage.get());
        Clock::install(&clock);
        EngineContext::setDeviceKeySource([] { return std::optional<QString>(); });
        LiveEnginePrefs::reset();
        VodEnginePrefs::reset();
        EngineLedger::reset();
        PlayerLab::reset();
    }
    // Runs before the members are destroyed, so the global pointers to storage and clock do not
    // outlive them.
    void TearDown() override
    {
        StorageService::installInstance(nullptr);
        EngineContext::setDeviceKeySource({});
        Clock::install(nullptr);
    }
    int today() const { return EngineContext::today(); }
    // Scopes depend on this key, so the tests load again after calling it; what was loaded earlier
    // belongs to the old scope.
    void withDevice() { EngineContext::setDeviceKeySource([] { return std::optional<QString>("fp-abc|33"); }); }
    // Rebuilds the stored form of a pin: the first 12 hex digits of the SHA-1 of "scope|key". It
    // uses the current scope, so the same key gives another result after withDevice().
    QString pinHashFor(const QString& key) { return EngineContext::sha1HexOfUnits(LiveEnginePrefs::pinScope() + "|" + key).left(12); }

    TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    // Starts one hour into day 20000. Advancing by whole days keeps that hour, so the time is
    // never right on a day boundary.
    ManualClock clock{20000 * kDay + 3600000};
};

TEST_F(EngineStateTest, LiveLoadNormalisesAndCleansTheStoredLists)
{
    prefs->setString("live_engine_pref", "  Media3 ");
    QStringList many;
    for (int i = 0; i < 105; ++i)
        many << QString::number(i);
    many << "" << "3"; // empty skipped; a repeat moves to the end
    // 105 different ids remain, in the order 0, 1, 2, 4 and so on to 104, then 3. The cap of 100
    // drops the first five, 0, 1, 2, 4 and 5, so 6 is the oldest one kept.
    prefs->setStringList("live_engine_force_mpv", many);
    run(LiveEnginePrefs::load());
    EXPECT_EQ(LiveEnginePrefs::current(), "media3");
    const QStringList ids = LiveEnginePrefs::forceMpvIds();
    EXPECT_EQ(ids.size(), 100);
    EXPECT_EQ(ids.last(), "3");
    EXPECT_FALSE(ids.contains("4"));
    EXPECT_TRUE(ids.contains("104"));

    // An unknown engine name reads as "auto".
    prefs->setString("live_engine_pref", "exo");
    run(LiveEnginePrefs::load());
    EXPECT_EQ(LiveEnginePrefs::current(), "auto");
}

TEST_F(EngineStateTest, AutomaticPinsParseCapAndTtl)
{
    const int t = today();
    const QString h1 = "aaaaaaaaaaaa", h2 = "bbbbbbbbbbbb";
    // A pin is stored as 12 lower-case hex digits, a bar, and the day number on which it ends.
    const QStringList stored = {
        h1 + "|" + QString::number(t - 1), h1 + "|" + QString::number(t + 5), // duplicate: later expiry wins
        h2 + "|" + QString::number(t + 400),                                  // cut to 90 days
        "ABCDEFABCDEF|" + QString::number(t + 3),                             // upper case: bad
        "cccccccccccc|12345678",                                              // too many digits
        "garbage",
    };
    prefs->setStringList("live_engine_auto_mpv", stored);
    run(LiveEnginePrefs::load());
    const auto pins = LiveEnginePrefs::autoPins();
    // ASSERT, because the next lines index into the list.
    ASSERT_EQ(pins.size(), 2);
    EXPECT_EQ(pins[0], qMakePair(h1, t + 5));
    EXPECT_EQ(pins[1], qMakePair(h2, t + 90));
    // The cleaned list replaced the stored one.
    EXPECT_EQ(prefs->getStringList("live_engine_auto_mpv").value(),
              (QStringList{h1 + "|" + QString::number(t + 5), h2 + "|" + QString::number(t + 90)}));

    // More than 100 pins keep the 100 with the latest expiry.
    QStringList lots;
    // Padded hex makes every hash well formed and different. The end days t+1 to t+60 occur twice
    // each, so dropping the 20 earliest pins removes t+1 to t+10 and leaves t+11 as the lowest.
    for (int i = 0; i < 120; ++i)
        lots << QString("%1").arg(i, 12, 16, QChar('0')) + "|" + QString::number(t + 1 + (i % 60));
    // The parser takes the list and the day directly, so this part does not touch the stored
    // preferences.
    const auto capped = LiveEnginePrefs::parseAutoPins(lots, t);
    EXPECT_EQ(capped.size(), 100);
    int minKept = INT_MAX;
    for (const auto& p : capped)
        minKept = std::min(minKept, p.second);
    EXPECT_GE(minKept, t + 1 + 10);
}

TEST_F(EngineStateTest, AddAutoMpvKeepsTheLaterExpiryAndHoldsUntilItsLastDay)
{
    run(LiveEnginePrefs::load());
    run(LiveEnginePrefs::addAutoMpv("live", "7", "", 60));
    run(LiveEnginePrefs::addAutoMpv("live", "7", "", 30));
    ASSERT_EQ(LiveEnginePrefs::autoPins().size(), 1);
    // The second call asked for only 30 days and must not shorten the pin.
    EXPECT_EQ(LiveEnginePrefs::autoPins()[0].second, today() + 60);
    EXPECT_EQ(LiveEnginePrefs::autoPins()[0].first, pinHashFor("live:7"));
    EXPECT_TRUE(LiveEnginePrefs::isAutoMpv(" LIVE ", "7", ""));
    clock.advance(60 * kDay);
    // The last day still counts: a pin for 60 days holds on day 60 and is gone on day 61.
    EXPECT_TRUE(LiveEnginePrefs::isAutoMpv("live", "7", ""));
    clock.advance(kDay);
    EXPECT_FALSE(LiveEnginePrefs::isAutoMpv("live", "7", ""));

    // Zero days makes no pin, and neither does an empty kind, which has no key.
    run(LiveEnginePrefs::addAutoMpv("live", "8", "", 0));
    run(LiveEnginePrefs::addAutoMpv("", "8", "", 5));
    EXPECT_FALSE(LiveEnginePrefs::isAutoMpv("live", "8", ""));
    run(LiveEnginePrefs::addAutoMpv("movie", "9", "", 500));
    // A request for 500 days is cut to 90, counted from the day the clock has now reached.
    EXPECT_EQ(LiveEnginePrefs::autoPins().last().second, today() + 90);
}

TEST_F(EngineStateTest, PinKeysFollowTheItemAndTheDevice)
{
    const QString marked = "http://h/live/u/p/5.ts?olv=ts";
    // The "olv=ts" marker is ignored, so the marked and the plain address of a stream share one
    // pin.
    EXPECT_EQ(LiveEnginePrefs::autoPinKey("live", "", marked), LiveEnginePrefs::autoPinKey("live", "", "http://h/live/u/p/5.ts"));
    EXPECT_TRUE(LiveEnginePrefs::autoPinKey("live", "", marked).startsWith("live:h:"));
    // Without an id, the key holds 16 characters of hash in place of the address.
    EXPECT_EQ(LiveEnginePrefs::autoPinKey("live", "", marked).size(), int(QString("live:h:").size()) + 16);
    // Kind and id are trimmed and the kind is lower-cased; with a usable id the address plays no
    // part.
    EXPECT_EQ(LiveEnginePrefs::autoPinKey("Movie ", " 12 ", "x"), "movie:12");
    // An id that is itself an address is hashed, so it does not appear in the key.
    EXPECT_TRUE(LiveEnginePrefs::autoPinKey("movie", "http://h/m.mp4", "http://h/m.mp4").startsWith("movie:h:"));
    EXPECT_EQ(LiveEnginePrefs::autoPinKey("  ", "1", "u"), "");

    run(LiveEnginePrefs::load());
    run(LiveEnginePrefs::addAutoMpv("live", "7", "", 10));
    // Kept from before the device key is set, to compare with the hash the same item gets
    // afterwards.
    const QString unscoped = LiveEnginePrefs::autoPins()[0].first;
    withDevice();
    run(LiveEnginePrefs::load());
    EXPECT_EQ(LiveEnginePrefs::pinScope(), "fp-abc|33|e13");
    // A pin made on another device (or without one) does not hold here.
    EXPECT_FALSE(LiveEnginePrefs::isAutoMpv("live", "7", ""));
    // The scope is part of the hashed text, so the old pin simply no longer matches; nothing has
    // to compare devices.
    EXPECT_NE(pinHashFor("live:7"), unscoped);
}

TEST_F(EngineStateTest, ChoosingAnEngineClearsSessionForceAndAutomaticPins)
{
    prefs->setStringList("live_engine_force_mpv", {"a"});
    prefs->setStringList("live_engine_force_media3", {"b"});
    run(LiveEnginePrefs::load());
    LiveEnginePrefs::addSessionMpv("s1");
    // An empty id is ignored, as the set below shows.
    LiveEnginePrefs::addSessionMpv("");
    // The forced ids in effect are the stored list together with those added for this session.
    EXPECT_EQ(LiveEnginePrefs::effectiveForceMpvIds(), (QSet<QString>{"a", "s1"}));
    run(LiveEnginePrefs::addAutoMpv("movie", "m", "", 5));

    // The name is stored in lower case, and choosing an engine empties the session ids. The stored
    // lists and automatic pins are checked only after clearForceLists().
    run(LiveEnginePrefs::set("MPV"));
    EXPECT_EQ(prefs->getString("live_engine_pref"), "mpv");
    EXPECT_TRUE(LiveEnginePrefs::sessionMpvIds().isEmpty());
    run(LiveEnginePrefs::clearForceLists());
    EXPECT_TRUE(LiveEnginePrefs::effectiveForceMpvIds().isEmpty());
    EXPECT_TRUE(LiveEnginePrefs::forceMedia3Ids().isEmpty());
    EXPECT_FALSE(LiveEnginePrefs::isAutoMpv("movie", "m", ""));
    // The keys are removed altogether, not left behind as empty lists.
    EXPECT_FALSE(prefs->contains("live_engine_force_mpv"));
    EXPECT_FALSE(prefs->contains("live_engine_force_media3"));
    EXPECT_FALSE(prefs->contains("live_engine_auto_mpv"));
}

TEST_F(EngineStateTest, VodPreferenceSeedingForceListAndTitleKeys)
{
    // The film preference has no value of its own yet, so the first load copies this one, trimmed,
    // and notes that it has been seeded.
    prefs->setString("live_engine_pref", " mpv");
    run(VodEnginePrefs::load());
    EXPECT_EQ(VodEnginePrefs::current(), "mpv");
    EXPECT_EQ(prefs->getString("vod_engine_pref"), "mpv");
    EXPECT_EQ(prefs->getBool("vod_engine_seeded"), true);
    run(VodEnginePrefs::set("auto"));
    // The live preference is still "mpv" here. Without the seeded mark this load would copy it
    // again and overwrite "auto".
    run(VodEnginePrefs::load());
    EXPECT_EQ(VodEnginePrefs::current(), "auto"); // a later start keeps the user's choice

    EXPECT_EQ(VodEnginePrefs::titleKey(" Movie ", " 5 "), "movie:5");
    // An id that is an address gives no title key, so the addForceMpv() call below stores nothing.
    // Automatic pins differ: they hash such an id.
    EXPECT_EQ(VodEnginePrefs::titleKey("movie", "http://h/5.mp4"), "");
    run(VodEnginePrefs::addForceMpv("movie", "http://h/5.mp4"));
    EXPECT_FALSE(VodEnginePrefs::isForcedMpv("movie", "http://h/5.mp4"));
    // Adds 101 keys, 0 to 100. One more than the cap pushes out the oldest, "movie:0".
    for (int i = 0; i <= 100; ++i)
        run(VodEnginePrefs::addForceMpv("movie", QString::number(i)));
    EXPECT_EQ(VodEnginePrefs::forceMpvKeys().size(), 100);
    EXPECT_FALSE(VodEnginePrefs::isForcedMpv("movie", "0"));
    EXPECT_TRUE(VodEnginePrefs::isForcedMpv("movie", "100"));

    // Stored entries are checked on load as well: the empty one and the one with an address are
    // dropped.
    prefs->setStringList("vod_engine_force_mpv", {"movie:1", "", "movie:http://x"});
    run(VodEnginePrefs::load());
    EXPECT_EQ(VodEnginePrefs::forceMpvKeys(), QStringList{"movie:1"});
    run(LiveEnginePrefs::addAutoMpv("live", "1", "", 3));
    run(VodEnginePrefs::clearForceList());
    EXPECT_TRUE(VodEnginePrefs::forceMpvKeys().isEmpty());
    // Clearing the film list also clears the automatic pins, even one made for a live channel.
    EXPECT_TRUE(LiveEnginePrefs::autoPins().isEmpty());
}

TEST_F(EngineStateTest, LabSwitchesCompareNamesExactlyAndSendFlagsOnce)
{
    int sent = 0;
    // Stands in for the platform call and fails on purpose, to show that load() still finishes.
    // The co_return is never reached, but it makes the lambda a coroutine, so the exception
    // travels inside the task and is not thrown by the call itself.
    LabNative::setInvoker([&](QString method, QVariantMap args, int timeoutMs) -> QCoro::Task<void> {
        ++sent;
        EXPECT_EQ(method, "setTestFlags");
        EXPECT_EQ(args, (QVariantMap{{"surfaceTexture", false}, {"verbose", false}}));
        EXPECT_EQ(timeoutMs, 3000);
        throw std::runtime_error("not implemented");
        co_return;
    });
    LabNative::reset();
    // Names are compared exactly, so the upper-case "GPU" is not recognised and the path stays at
    // its standard value.
    prefs->setString("player_lab_path", "GPU");
    prefs->setString("player_lab_teardown", "normal");
    prefs->setInt("player_lab_overlay", 1); // another type reads as none
    run(PlayerLab::load());
    EXPECT_EQ(PlayerLab::videoPath(), LabVideoPath::standard);
    EXPECT_EQ(PlayerLab::teardown(), LabTeardown::normal);
    // Nothing was stored for the surface, so this is the default.
    EXPECT_EQ(PlayerLab::surface(), LabSurface::imageReader);
    EXPECT_TRUE(PlayerLab::overlay());
    EXPECT_EQ(labText(PlayerLab::teardown()), "LabTeardown.normal");
    run(PlayerLab::load());
    // Each load raises the revision, but the flags are sent only once, even though that one
    // attempt failed.
    EXPECT_EQ(PlayerLab::revision(), 2);
    EXPECT_EQ(sent, 1);
    // The invoker refers to the local counter, so it must not stay installed after this test.
    LabNative::setInvoker({});
}

// ---- ledger

TEST_F(EngineStateTest, LedgerWithoutDeviceKeyRecordsNothing)
{
    run(EngineLedger::load());
    // Without a device key there is no scope to file events under: record() reports false, nothing
    // is written and the questions below answer no.
    EXPECT_FALSE(EngineLedger::record("bridge", "x"));
    EXPECT_FALSE(prefs->contains("engine_ledger_v1"));
    EXPECT_FALSE(EngineLedger::bridgeFlaky());
    EXPECT_FALSE(EngineLedger::avoidMedia3(true, true));
    EXPECT_TRUE(EngineLedger::isEmpty());
}

TEST_F(EngineStateTest, LedgerDropsNeedDistinctStreamsAndHoldThroughGrace)
{
    withDevice();
    run(EngineLedger::load());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(EngineLedger::record("drops:live-hd", "same"));
    // Three drops of the same stream count as one, so one bad channel does not rule out the
    // engine.
    EXPECT_FALSE(EngineLedger::avoidMedia3(true, false));

    EngineLedger::reset();
    run(EngineLedger::load());
    // reset() clears memory only, and a load brings stored events back. The key has to go before
    // the second load, or "same" would count as a further stream.
    prefs->remove("engine_ledger_v1");
    run(EngineLedger::load());
    EngineLedger::record("drops:live-hd", "a");
    clock.advance(10 * kDay);
    EngineLedger::record("drops:live-hd", "b");
    clock.advance(10 * kDay);
    EngineLedger::record("drops:live-hd", "c");
    // Three different streams within 20 days are enough. This verdict applies only when the first
    // argument is true.
    EXPECT_TRUE(EngineLedger::avoidMedia3(true, false));
    EXPECT_FALSE(EngineLedger::avoidMedia3(false, false));
    // The verdict holds through day 14 after the last drop and ends on day 15.
    clock.advance(14 * kDay);
    EXPECT_TRUE(EngineLedger::avoidMedia3(true, false));
    clock.advance(kDay);
    EXPECT_FALSE(EngineLedger::avoidMedia3(true, false));
}

TEST_F(EngineStateTest, LedgerSwBigAndBridgeWindows)
{
    withDevice();
    run(EngineLedger::load());
    EXPECT_TRUE(EngineLedger::recordFallback("sw-big", QString("video/hevc"), "live-uhd", "live:1"));
    EXPECT_TRUE(EngineLedger::avoidMedia3(true, true));
    // One such fallback is enough, and it counts whenever the second argument is true, whatever
    // the first says.
    EXPECT_TRUE(EngineLedger::avoidMedia3(false, true));
    EXPECT_FALSE(EngineLedger::avoidMedia3(true, false));
    // Day 60 still counts and day 61 does not, as with the automatic pins.
    clock.advance(60 * kDay);
    EXPECT_TRUE(EngineLedger::avoidMedia3(true, true));
    clock.advance(kDay);
    EXPECT_FALSE(EngineLedger::avoidMedia3(true, true));

    EngineLedger::record("bridge", "");
    clock.advance(3 * kDay);
    EngineLedger::record("bridge", "");
    // Three events with the same empty detail do count here, unlike drops, which need different
    // streams.
    EngineLedger::record("bridge", "");
    EXPECT_TRUE(EngineLedger::bridgeFlaky());
    clock.advance(4 * kDay); // the oldest is now 7 days old
    EXPECT_TRUE(EngineLedger::bridgeFlaky());
    // The first event is now 8 days old and leaves the window, and the remaining two are not
    // enough.
    clock.advance(kDay);
    EXPECT_FALSE(EngineLedger::bridgeFlaky());
    // Neither call may record anything: the first has a reason without a media type, the second
    // passes its key straight to record().
    EXPECT_FALSE(EngineLedger::recordFallback("no-frame", std::nullopt, "live-hd", "x"));
    EXPECT_FALSE(EngineLedger::record("swBig:video/vp9", "x"));
}

TEST_F(EngineStateTest, LedgerKeepsEightEventsAndRoundTripsThroughTheStore)
{
    withDevice();
    run(EngineLedger::load());
    for (int i = 0; i < 9; ++i)
        EngineLedger::record("mpvWedge", QString::number(i));
    EXPECT_EQ(EngineLedger::events().value("mpvWedge").size(), 8);
    // Nine events were recorded and eight are kept, so "0" has gone and "1" is the oldest.
    EXPECT_EQ(EngineLedger::events().value("mpvWedge").first().hash, EngineLedger::detailHash("1"));
    EXPECT_TRUE(EngineLedger::preferMedia3());
    EngineLedger::reset();
    run(EngineLedger::load());
    // After the reset memory is empty, so these eight events can only have come from the store.
    EXPECT_EQ(EngineLedger::events().value("mpvWedge").size(), 8);
    // An empty detail has a fixed hash, the same four characters as in the stored text of the next
    // test.
    EXPECT_EQ(EngineLedger::detailHash(""), "0000");
}

TEST_F(EngineStateTest, LedgerDecodeRejectsForeignOrDamagedText)
{
    withDevice();
    const QString scope = *EngineLedger::scopeOf(QString("fp-abc|33"));
    // The ledger's scope has one more part than the pins' scope, "1.0.0", so a change there makes
    // stored events foreign.
    EXPECT_EQ(scope, "fp-abc|33|1.0.0|e13");
    const int t = today();
    // Mixes two good events with damage the decoder must skip piece by piece: text without a day,
    // a number, an unknown kind, and a string where a list belongs. Only "bridge" with its two
    // events survives.
    const QString good = QString("{\"v\":1,\"s\":\"%1\",\"k\":{\"bridge\":[\"%2:abcd\",\"%3:0000\",\"bad\",5],"
                                 "\"nope\":[\"%2:abcd\"],\"mpvWedge\":\"x\"}}")
                             .arg(scope)
                             .arg(t)
                             .arg(t + 40);
    const auto decoded = EngineLedger::decode(good, scope, t);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->keys(), QStringList{"bridge"});
    // A day in the future reads as today.
    EXPECT_EQ(decoded->value("bridge"), (QList<EngineLedger::Event>{{t, "abcd"}, {t, "0000"}}));

    // Trailing spaces are valid JSON, so the length of 16385 is the only reason this text can be
    // refused.
    const QString padded = good + QString(16385 - good.size(), ' ');
    // The first two differ from the good text in one point each, the scope and the format number.
    const QStringList rejected = {
        QString(good).replace(scope, "other|1.0.0|e13"),
        QString(good).replace("\"v\":1", "\"v\":2"),
        padded,
        "not json",
        "[1,2]",
    };
    for (const QString& text : rejected) {
        prefs->setString("engine_ledger_v1", text);
        run(EngineLedger::load());
        // Rejected text is deleted from the preferences, not just ignored. The message shows 60
        // characters, as one of the texts is very long.
        EXPECT_FALSE(prefs->contains("engine_ledger_v1")) << text.left(60).toStdString();
        EXPECT_TRUE(EngineLedger::isEmpty());
    }
}
} // namespace
