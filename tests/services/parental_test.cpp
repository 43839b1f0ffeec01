/*
 * Checks the PIN service and the guard built on it: the service keeps the PIN, the failed tries
 * and the locked categories in Prefs, and the guard turns them into answers about what is blocked,
 * hidden or in need of a prompt. Most tests share a fixture with a hand-driven clock, so waits and
 * unlock periods pass by advancing it. A change in the service or the guard raises the guard's
 * revision, and filtered lists are expected to follow that revision. Later tests cover adult-name
 * checks done by workers and the coroutines that wait for a PIN prompt.
 */
#include "models/channel.h"
#include "services/parental_service.h"
#include "l10n/app_localizations.h"
#include "services/prefs.h"
#include "services/storage_notices.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

#include <stdexcept>

using olvotest::run;

namespace {
// The guard's calls take this type as well as Channel, so the field names have to match Channel's.
// The order matters too: the tests fill it by position, and with type last, an item written with
// three values is a live one.
struct Item {
    QString id;
    QString name;
    QString groupTitle;
    QString type = QStringLiteral("live");
};

// The name rule is a case-sensitive search for XXX, the category rule an exact match. The third
// function, which the worker test supplies, stays unset here.
AdultMatcherFns fakeMatcher()
{
    return {[](const QString& n) { return n.contains(QLatin1String("XXX")); },
            [](const QString& c) { return c == QLatin1String("Adults Only"); }};
}
}

// Members are built in the order written and destroyed in reverse. The service takes the addresses
// of prefs and clock, and the guard those of the service and clock, so each must stay below what
// it points to.
class ParentalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        guard.setAdultMatcher(fakeMatcher());
        guard.init();
    }
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ManualClock clock;
    ParentalService service{&prefs, &clock};
    ParentalGuard guard{&service, &clock};
};

TEST_F(ParentalTest, PinIsStoredSaltedAndHashed)
{
    // Exactly four ASCII digits are accepted. The last two cases are the subtle ones: a leading
    // space is not trimmed away, and Arabic-Indic digits are refused although Unicode counts them
    // as digits.
    for (const char* bad : {"", "123", "12345", "12a4", " 1234", "١٢٣٤"})
        EXPECT_FALSE(service.setPin(bad)) << bad;
    // A refused PIN leaves nothing behind, so the service still reports none.
    EXPECT_FALSE(service.hasPin());
    ASSERT_TRUE(service.setPin("4711"));
    const QString first = prefs.stringOr("parental_pin_v1", "");
    EXPECT_TRUE(first.startsWith("s256:"));
    EXPECT_FALSE(first.contains("4711"));
    ASSERT_TRUE(service.setPin("4711"));
    EXPECT_NE(prefs.stringOr("parental_pin_v1", ""), first); // new salt each time
    EXPECT_TRUE(service.verifyPin("4711").ok());
    EXPECT_EQ(service.verifyPin("4712").result, PinCheck::Result::wrong);

    // A damaged stored value counts as no PIN.
    prefs.setString("parental_pin_v1", "4711");
    // The bare digits lack the s256: prefix seen above. The answer has to be noPin and not wrong,
    // even though the text equals the PIN that was set.
    EXPECT_FALSE(service.hasPin());
    EXPECT_EQ(service.verifyPin("4711").result, PinCheck::Result::noPin);
}

TEST_F(ParentalTest, WrongTriesAreThrottledAndTheWaitDoubles)
{
    ASSERT_TRUE(service.setPin("1234"));
    // Four wrong tries cost nothing; the fifth in a row starts the first wait of 30 s.
    for (int i = 0; i < 4; ++i) {
        const PinCheck c = service.verifyPin("0000");
        EXPECT_EQ(c.result, PinCheck::Result::wrong);
        EXPECT_EQ(c.waitSeconds, 0);
    }
    const PinCheck fifth = service.verifyPin("0000");
    EXPECT_EQ(fifth.result, PinCheck::Result::wrong);
    EXPECT_EQ(fifth.waitSeconds, 30);
    // Even the right PIN waits.
    EXPECT_EQ(service.verifyPin("1234").result, PinCheck::Result::throttled);
    // 29.5 of the 30 seconds have passed. The 500 ms left are reported as 1, because part of a
    // second is rounded up; reporting 0 would promise a try that is still refused.
    clock.advance(29'500);
    EXPECT_EQ(service.throttleSecondsLeft(), 1);
    clock.advance(500);
    // After the first wait there are no more free tries: each wrong PIN starts the next wait at
    // once. From 30 s the doubling gives 60, 120 and 240; the next step would be 480 but is capped
    // at 300.
    const QList<int> waits = {60, 120, 240, 300, 300};
    for (int w : waits) {
        EXPECT_EQ(service.verifyPin("9999").waitSeconds, w);
        // Moves to the exact end of the wait, where the next try must already be let through. A
        // try made earlier would come back as throttled.
        clock.advance(w * 1000LL);
    }
    EXPECT_TRUE(service.verifyPin("1234").ok());
    EXPECT_EQ(service.verifyPin("0000").waitSeconds, 0); // counting starts over

    // The wait survives a restart, and a clock set back never lengthens it.
    for (int i = 0; i < 4; ++i)
        service.verifyPin("0000");
    // The wrong try after the right PIN and the four in the loop make five, so a 30 s wait is
    // running. A second service on the same prefs must find it there, as it shares no memory with
    // the first.
    ParentalService again(&prefs, &clock);
    EXPECT_EQ(again.throttleSecondsLeft(), 30);
    // One hour back. Measured against an end time fixed before the change, the wait would come to
    // about 3630 s; it has to stay within the 300 s cap.
    clock.setNow(clock.nowMs() - 3'600'000);
    EXPECT_LE(again.throttleSecondsLeft(), 300);

    // Removing the PIN ends the running wait as well and deletes the stored count of failures, so
    // a PIN set later starts with a clean count.
    service.removePin();
    EXPECT_FALSE(service.hasPin());
    EXPECT_EQ(service.throttleSecondsLeft(), 0);
    EXPECT_FALSE(prefs.contains("parental_pin_fails_v1"));
}

// A PIN change the device cannot keep is not kept: the next start would
// not have it. Setting, changing and removing the PIN and locking a category
// leave the state as it was, and the user is told.
TEST(ParentalStorage, PinChangesThatCannotBeWrittenLeaveTheStateAsItWas)
{
    olvotest::TempDir dir;
    // The prefs file gets a subfolder of its own, so that this folder can be blocked and unblocked
    // while the temporary folder around it stays usable.
    const QString folder = dir.file("state");
    ASSERT_TRUE(QDir().mkpath(folder));
    Prefs prefs(folder + "/prefs.json");
    ManualClock clock;
    ParentalService service(&prefs, &clock);
    // The PIN and the locked category have to be stored before the folder is blocked; they are the
    // state that the failed changes below must leave in place.
    ASSERT_TRUE(service.setPin("1234"));
    service.setLockedGroups({"News"});
    ASSERT_TRUE(olvotest::blockFolder(folder));
    int changes = 0;
    // Connected only after the setup, so the count covers just the attempts made while writing
    // fails. It must stay 0: listeners must not react to a change that was not kept.
    QObject::connect(&service, &ParentalService::changed, [&] { ++changes; });
    const QString notice = AppLocalizations::forLanguageCode("en").changeNotSaved();

    EXPECT_FALSE(service.setPin("5678"));
    // The old PIN must still match, which shows that the refused one did not replace it in memory
    // either.
    EXPECT_TRUE(service.verifyPin("1234").ok());
    EXPECT_FALSE(service.removePin());
    EXPECT_TRUE(service.hasPin());
    EXPECT_EQ(service.lockedGroups(), QSet<QString>{"News"});
    service.setLockedGroups({"News", "Sport"});
    EXPECT_EQ(service.lockedGroups(), QSet<QString>{"News"});
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(storage_notices::holds(notice));

    ASSERT_TRUE(olvotest::unblockFolder(folder));
    // The same service works again once the folder can be written; the earlier failures leave it
    // in no lasting error state.
    EXPECT_TRUE(service.removePin());
    // Reads the file through a fresh Prefs, so the check is about what reached the disk and not
    // about values held in memory.
    EXPECT_FALSE(Prefs(folder + "/prefs.json").contains("parental_pin_v1"));
}

TEST_F(ParentalTest, UnlockLapsesAfter1200sAndBackgroundRelocks)
{
    EXPECT_FALSE(guard.restricting());
    // The expected revision. Each ++rev below moves it on by one, so the checks prove that a step
    // raised the revision exactly once, not merely that it changed.
    int rev = guard.revision();
    service.setPin("1234");
    EXPECT_TRUE(guard.pinSet());
    EXPECT_TRUE(guard.restricting());
    EXPECT_EQ(guard.revision(), ++rev);

    guard.markUnlocked();
    EXPECT_FALSE(guard.restricting());
    EXPECT_EQ(guard.revision(), ++rev);
    // 1199 s, one second short of the period, so the unlock must still hold.
    clock.advance(1199'000);
    EXPECT_FALSE(guard.restricting());
    guard.markUnlocked(); // the period starts again
    clock.advance(1199'000);
    EXPECT_FALSE(guard.restricting());
    // Renewing an unlock that is still running raises the revision too, although the answer of
    // restricting() stays the same.
    EXPECT_EQ(guard.revision(), ++rev);
    // Now 1200 s have passed since the renewal. The limit itself counts as lapsed; at 1199 s the
    // guard was still open.
    clock.advance(1'000);
    EXPECT_TRUE(guard.restricting());
    EXPECT_EQ(guard.revision(), ++rev); // the lapse raises the revision …
    EXPECT_EQ(guard.lockEpoch(), 0);    // … but not the lock epoch

    struct Step {
        AppLifecycleState state;
        bool locks;
    };
    for (const Step s : {Step{AppLifecycleState::inactive, false}, Step{AppLifecycleState::paused, true},
                         Step{AppLifecycleState::hidden, true}, Step{AppLifecycleState::detached, true}}) {
        // Unlocks afresh in each round, because the round before may have locked the guard, and
        // the epoch is expected to rise only when an open guard is locked.
        guard.markUnlocked();
        const int epoch = guard.lockEpoch();
        guard.onLifecycle(s.state);
        EXPECT_EQ(guard.restricting(), s.locks) << int(s.state);
        // Going inactive keeps the unlock and the epoch; the other three states lock and raise the
        // epoch by one.
        EXPECT_EQ(guard.lockEpoch(), epoch + (s.locks ? 1 : 0)) << int(s.state);
    }
    // Leaving the front while locked changes nothing; "Lock now" on a locked
    // guard raises the revision but not the epoch.
    guard.lockNow();
    // Taken after lockNow(), so the guard is surely locked and both values are the baseline for
    // the two calls that follow.
    const int epoch = guard.lockEpoch();
    rev = guard.revision();
    guard.onLifecycle(AppLifecycleState::paused);
    EXPECT_EQ(guard.revision(), rev);
    guard.lockNow();
    EXPECT_EQ(guard.lockEpoch(), epoch);
    EXPECT_EQ(guard.revision(), rev + 1);
}

TEST_F(ParentalTest, TheLapseTimerNotifiesWithoutAnyRead)
{
    // Made without the manual clock, because a real period has to run out here. It shares the
    // fixture's service and therefore sees the PIN set below.
    ParentalGuard real(&service); // system clock
    real.init();
    service.setPin("1234");
    // Shortened before the unlock, so that the period started by markUnlocked() is the 80 ms one.
    real.setUnlockDurationMs(80);
    real.markUnlocked();
    int notified = 0;
    // Connected after the unlock, so the signals raised by the PIN and the unlock are not counted.
    // While waiting the test asks the guard nothing, so the signal has to come from the guard
    // itself.
    QObject::connect(&real, &ParentalGuard::revisionChanged, [&] { ++notified; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return notified > 0; }, 30000));
    EXPECT_TRUE(real.restricting());
}

TEST_F(ParentalTest, BlockingRules)
{
    service.setPin("1234");
    service.setLockedGroups({"Kids Off", "Sports"});
    // categoryBlocked is the answer for the category alone, blocked the answer for the entry. They
    // differ for an adult name in a harmless category: the entry is blocked while its category
    // stays open.
    struct Case {
        const char* category;
        const char* name;
        bool categoryBlocked, blocked;
    };
    const QList<Case> cases = {
        {"Sports", "Match", true, true},
        {"Adults Only", "Film", true, true},   // adult category
        {"News", "XXX Night", false, true},    // adult name
        {"News", "Evening", false, false},
        {"", "Evening", false, false},
        {"sports", "Match", false, false},     // locked names match exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard.isCategoryBlocked(c.category), c.categoryBlocked) << c.category;
        EXPECT_EQ(guard.isBlocked(c.category, c.name), c.blocked) << c.category << "/" << c.name;
        // While the guard is locked, isProtected() and isBlocked() must agree; they part only
        // after the unlock below.
        EXPECT_EQ(guard.isProtected(c.category, c.name), c.blocked) << c.category << "/" << c.name;
    }
    guard.markUnlocked();
    EXPECT_FALSE(guard.isBlocked("Sports", "Match"));
    EXPECT_FALSE(guard.isCategoryBlocked("Sports"));
    EXPECT_TRUE(guard.isProtected("Sports", "Match")); // ignores the unlock
    EXPECT_FALSE(guard.isHidden(Item{"1", "XXX", "News"}));

    // legacy is the expected answer of isLegacyEpisode(), protectedEntry that of
    // isProtectedEntry(). The first two rows show that a legacy episode is protected even when
    // neither its category nor its name is blocked.
    struct Entry {
        const char* group;
        const char* id;
        const char* name;
        const char* type;
        bool legacy, protectedEntry;
    };
    // A legacy episode is a series whose id starts with ep_ and whose name is the group followed
    // by a season and an episode part with a space between them. "S1 E" passes without an episode
    // number, "S01E02" fails for want of the space, and an empty group never matches.
    const QList<Entry> entries = {
        {"Show", "ep_1", "Show S01 E02", "series", true, true},
        {"Show", "ep_1", "Show S1 E", "series", true, true},
        {"Show", "ep_1", "Show S01E02", "series", false, false},
        {"Show", "ep_1", "Show S01 E02", "movie", false, false},
        {"Show", "s1_e2", "Show S01 E02", "series", false, false},
        {"", "ep_1", " S01 E02", "series", false, false},
        {"News", "cwx_abc", "Evening", "movie", false, true},  // unverified id
        {"Sports", "7", "Match", "live", false, true},
        {"News", "8", "Evening", "live", false, false},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(ParentalGuard::isLegacyEpisode(e.type, e.id, e.group, e.name), e.legacy) << e.name;
        // The guard is still unlocked from above, so these rows also prove that isProtectedEntry()
        // ignores the unlock.
        EXPECT_EQ(guard.isProtectedEntry(e.group, e.id, e.name, e.type), e.protectedEntry) << e.name << e.id;
    }
    // Removing the PIN drops the locked categories with it, in memory and in prefs. Without a PIN
    // nothing is protected.
    service.removePin();
    EXPECT_FALSE(guard.isProtectedEntry("Sports", "7", "Match", "live"));
    EXPECT_TRUE(service.lockedGroups().isEmpty());
    EXPECT_FALSE(prefs.contains("parental_locked_groups"));
}

TEST_F(ParentalTest, FilterVisibleKeepsOrderAndMemoisesPerListAndRevision)
{
    QList<Item> list = {{"1", "A", "News"}, {"2", "B", "Sports"}, {"3", "XXX C", "News"}, {"4", "D", "Music"}};
    // Not restricting: the same list object.
    EXPECT_EQ(guard.filterVisible(list).constData(), list.constData());
    service.setPin("1234");
    service.setLockedGroups({"Sports"});
    // B falls to its locked category and XXX C to its name, which leaves 1 and 4 in their old
    // order.
    const QList<Item> a = guard.filterVisible(list);
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].id, "1");
    EXPECT_EQ(a[1].id, "4");
    const int computed = guard.filterComputations();
    const QList<Item> b = guard.filterVisible(list);
    EXPECT_EQ(guard.filterComputations(), computed);
    // Equal data pointers mean that both results share one storage: the second call handed out the
    // kept result and did not build an equal one.
    EXPECT_EQ(b.constData(), a.constData());

    // A new revision, another list object or another length compute again.
    guard.lockNow();
    guard.filterVisible(list);
    // The guard was locked already, so the answer is the same; the higher revision alone is enough
    // to make the kept result stale.
    EXPECT_EQ(guard.filterComputations(), computed + 1);
    list.append({"5", "E", "Sports"});
    // The added entry is in Sports and is hidden, so the size stays 2. Only the counter below can
    // show that the longer list was worked out again.
    EXPECT_EQ(guard.filterVisible(list).size(), 2);
    EXPECT_EQ(guard.filterComputations(), computed + 2);
    // Other locked categories on the same list give the new answer.
    service.setLockedGroups({"Music"});
    // With Music locked instead of Sports, 4 drops out and 2 and 5 come back; 3 stays hidden
    // because of its name.
    const QList<Item> music = guard.filterVisible(list);
    ASSERT_EQ(music.size(), 3);
    EXPECT_EQ(music[0].id, "1");
    EXPECT_EQ(music[1].id, "2");
    EXPECT_EQ(music[2].id, "5");

    // Nothing blocked: the list itself; empty: itself.
    const QList<Item> clean = {{"1", "A", "News"}};
    // Here the guard is restricting but finds nothing to hide. It still returns the caller's
    // storage, so an unaffected list costs no copy.
    EXPECT_EQ(guard.filterVisible(clean).constData(), clean.constData());
    EXPECT_TRUE(guard.filterVisible(QList<Item>{}).isEmpty());
}

TEST_F(ParentalTest, SlicedWalksWorkOutAListOnceAndFollowEveryGuardChangeAtOnce)
{
    int nameChecks = 0;
    // Counts each question about a name, which shows when the guard works a list out and when it
    // answers from facts it has kept.
    guard.setAdultMatcher({[&nameChecks](const QString& n) {
                               ++nameChecks;
                               return n.contains(QLatin1String("XXX"));
                           },
                           [](const QString& c) { return c == QLatin1String("Adults Only"); }});
    // By i % 3, Sports gets 0, 3, 6 and 9, News gets 1, 4 and 7, and Adults Only gets 2, 5 and 8.
    const QStringList groups = {"Sports", "News", "Adults Only"};
    QList<Item> list;
    for (int i = 0; i < 10; ++i)
        list.append({QString::number(i), i == 7 ? QStringLiteral("XXX 7") : QStringLiteral("N%1").arg(i), groups[i % 3]});
    // The list in slices of 4, the last one short.
    const auto walk = [&] {
        QList<Item> out;
        // Slices start at 0, 4 and 8. The last one asks for 8 to 12 in a list of 10, so
        // appendVisible() has to stop at the end of the list by itself.
        for (qsizetype at = 0; at < list.size(); at += 4)
            guard.appendVisible(list, at, at + 4, out);
        QStringList ids;
        for (const Item& x : out)
            ids << x.id;
        return ids.join(u',');
    };
    const QString everything = QStringLiteral("0,1,2,3,4,5,6,7,8,9");

    EXPECT_EQ(walk(), everything);
    // Without a PIN nothing is restricted, and the names are not even looked at.
    EXPECT_EQ(nameChecks, 0);
    service.setPin("1234");
    // The adult category (2, 5, 8) and the adult name (7).
    EXPECT_EQ(walk(), "0,1,3,4,6,9");
    // Three slices, yet one question per name: the facts are shared between the slices. Names in
    // the adult category are asked about too.
    EXPECT_EQ(nameChecks, 10);
    // Each change of the guard filters the next walk at once.
    service.setLockedGroups({"Sports"});
    // Sports takes 0, 3, 6 and 9 away in addition, so only 1 and 4 are left.
    EXPECT_EQ(walk(), "1,4");
    guard.markUnlocked();
    EXPECT_EQ(walk(), everything);
    guard.lockNow();
    EXPECT_EQ(walk(), "1,4");
    service.setLockedGroups({});
    EXPECT_EQ(walk(), "0,1,3,4,6,9");
    // The whole-list answer agrees and reads the same facts.
    EXPECT_EQ(guard.filterVisible(list).size(), 6);
    // Still 10 after four more walks and a whole-list filter. Whether a name is adult does not
    // depend on locks or the unlock, so those changes reuse the facts and only the decision is
    // made anew.
    EXPECT_EQ(nameChecks, 10);
    // Another list (same items, another object) is worked out again.
    QList<Item> copy = list;
    // A copied QList shares its storage with the original until it is detached; without this call
    // it would not stand for another list.
    copy.detach();
    QList<Item> out;
    guard.appendVisible(copy, 0, copy.size(), out);
    EXPECT_EQ(out.size(), 6);
    EXPECT_EQ(nameChecks, 20);
}

// A long list's facts worked out by the workers: the walks that follow
// give the answers the UI-thread rules would and never ask those rules; two
// callers share one run; new rules during a run drop its answers.
TEST_F(ParentalTest, FactsPreparedInWorkersAreTheWalksOwn)
{
    // Atomic because several worker threads may raise it at once. uiChecks can be a plain int,
    // since the first name function is meant for the test's own thread.
    std::atomic<int> workerChecks = 0;
    int uiChecks = 0;
    const auto adultName = [](const QString& n) { return n.contains(QLatin1String("XXX")); };
    const auto adultCategory = [](const QString& c) { return c == QLatin1String("Adults Only"); };
    guard.setAdultMatcher({[&](const QString& n) {
                               ++uiChecks;
                               return adultName(n);
                           },
                           adultCategory,
                           [&](const QString& n) {
                               ++workerChecks;
                               return adultName(n);
                           }});
    service.setPin("1234");
    const QStringList groups = {"Sports", "News", "Adults Only", ""};
    QList<Item> list;
    QStringList expected;
    // An entry is hidden by its name when i % 97 is 5 and by its category when i % 4 is 2. Thus 2
    // goes for its category and 5 for its name, while 3 stays. The expected ids come straight from
    // the two rules, without the guard.
    for (int i = 0; i < 9000; ++i) {
        const QString name = i % 97 == 5 ? QStringLiteral("XXX %1").arg(i) : QStringLiteral("N%1").arg(i);
        list.append({QString::number(i), name, groups[i % 4]});
        if (!adultName(name) && !adultCategory(groups[i % 4]))
            expected << QString::number(i);
    }
    const auto walk = [&](const QList<Item>& l) {
        QList<Item> out;
        for (qsizetype at = 0; at < l.size(); at += 4000)
            guard.appendVisible(l, at, at + 4000, out);
        QStringList ids;
        for (const Item& x : out)
            ids << x.id;
        return ids;
    };

    auto first = guard.prepareFacts(list);
    // Started before the first run is awaited, so it has to join that run. Awaiting the first one
    // beforehand would only test facts that are already known.
    auto second = guard.prepareFacts(list);
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(workerChecks, 9000) << "one run for both callers";
    EXPECT_EQ(walk(list), expected);
    EXPECT_EQ(guard.filterVisible(list).size(), expected.size());
    // Neither the walk nor filterVisible() asked the UI-thread rule: both used the facts from the
    // workers.
    EXPECT_EQ(uiChecks, 0);
    // Known facts: nothing more to do.
    run(guard.prepareFacts(list));
    EXPECT_EQ(workerChecks, 9000);

    // Other rules while a run is on: its answers are dropped, the walk works
    // the list out with the rules it has now.
    QList<Item> other = list;
    other.detach();
    auto late = guard.prepareFacts(other);
    // Replaces the rules after the run was started and before it is awaited. The new set has no
    // worker function, and its name rule differs, so leftovers of the old answers would show in
    // the ids.
    guard.setAdultMatcher({[&](const QString& n) {
                               ++uiChecks;
                               return n.startsWith(QLatin1String("N1"));
                           },
                           adultCategory});
    run(std::move(late));
    QStringList now;
    // By the new rules N1, N10 and N100 are hidden, while XXX 5 is visible, which the old rules
    // would have hidden.
    for (const Item& x : other)
        if (!x.name.startsWith(QLatin1String("N1")) && !adultCategory(x.groupTitle))
            now << x.id;
    EXPECT_EQ(walk(other), now);
    // All 9000 names were asked on the test's thread, once each; nothing from the dropped run was
    // used.
    EXPECT_EQ(uiChecks, 9000);
}

namespace {
// A prompt the test answers by hand.
struct ManualPrompt : QObject {
    // Raised before the coroutine suspends, so a test can check it directly after the request,
    // without running the event loop.
    int opened = 0;
    std::optional<bool> answer;
    bool fail = false;
    FlightSignal answered;
    // Suspends until give() emits the signal. fail and answer are read only after that, so a test
    // may set fail at any time before it answers.
    QCoro::Task<bool> ask()
    {
        ++opened;
        co_await qCoro(&answered, &FlightSignal::done);
        if (fail)
            throw std::runtime_error("prompt broke");
        co_return *answer;
    }
    void give(bool v)
    {
        // Stored before the signal is emitted, because the resumed coroutine reads the value and
        // must not find the optional empty.
        answer = v;
        emit answered.done();
    }
};

// Runs a request that the test starts and does not await: a result goes to out, an exception to
// error. The strings are taken by value because the coroutine may outlive the call's temporaries;
// the guard and both targets must live until it ends.
QCoro::Task<void> ask(ParentalGuard& g, QString cat, QString name, std::optional<bool>* out, QString* error)
{
    try {
        *out = co_await g.ensureAllowed(nullptr, cat, name);
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
}
}

TEST_F(ParentalTest, EnsureAllowedSharesOnePromptAndPassesItsError)
{
    ManualPrompt prompt;
    guard.setPinPrompt([&](QObject*) { return prompt.ask(); });
    service.setPin("1234");
    service.setLockedGroups({"Sports"});

    std::optional<bool> free;
    QString err;
    // A QCoro task runs at once up to its first suspension. An entry that is not blocked needs no
    // prompt, so the answer is there when the call returns.
    auto t0 = ask(guard, "News", "Evening", &free, &err);
    EXPECT_EQ(free, true);
    EXPECT_EQ(prompt.opened, 0);

    std::optional<bool> a, b;
    QString ea, eb;
    auto t1 = ask(guard, "Sports", "Match", &a, &ea);
    // Blocked for another reason, its name and not its category, but it still joins the prompt
    // that is already open.
    auto t2 = ask(guard, "News", "XXX", &b, &eb);
    EXPECT_EQ(prompt.opened, 1);
    prompt.give(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return a && b; }, 30000));
    EXPECT_TRUE(*a);
    EXPECT_TRUE(*b);
    EXPECT_FALSE(guard.restricting()); // a right PIN unlocks

    // The right PIN above left the guard unlocked; without this lock the next requests would pass
    // and never reach the failing prompt.
    guard.lockNow();
    prompt.fail = true;
    std::optional<bool> c, d;
    QString ec, ed;
    auto t3 = ask(guard, "Sports", "Match", &c, &ec);
    auto t4 = ask(guard, "Sports", "Other", &d, &ed);
    // The value does not matter here: the prompt throws before it reads the answer.
    prompt.give(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !ec.isEmpty() && !ed.isEmpty(); }, 30000));
    EXPECT_EQ(ec, "prompt broke");
    EXPECT_EQ(ed, "prompt broke");
    // One prompt more than before, although two requests were waiting: the error reached both of
    // them from a single prompt.
    EXPECT_EQ(prompt.opened, 2);

    // Cleared after the error: the next call opens a new prompt; a refusal stays locked.
    prompt.fail = false;
    std::optional<bool> e;
    QString ee;
    auto t5 = ask(guard, "Sports", "Match", &e, &ee);
    EXPECT_EQ(prompt.opened, 3);
    prompt.give(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return e.has_value(); }, 30000));
    // The optional tells a refusal from a request still waiting: it holds false here and would be
    // empty there.
    EXPECT_FALSE(*e);
    EXPECT_TRUE(guard.restricting());
}

TEST_F(ParentalTest, EntryVariantsAskForHiddenButUnblockedEntries)
{
    int opened = 0;
    // A prompt that always refuses and only counts. The inner lambda captures nothing, so its
    // coroutine does not depend on the temporary closure it was called from.
    guard.setPinPrompt([&](QObject*) -> QCoro::Task<bool> {
        ++opened;
        return []() -> QCoro::Task<bool> { co_return false; }();
    });
    service.setPin("1234");
    // No category is locked and none of the three names is adult, so isBlocked() has no reason to
    // stop them. The first needs a PIN as a legacy episode, the second because of its cwx_ id.
    const Item legacy{"ep_9", "Show S01 E02", "Show", "series"};
    const Item unverified{"cwx_1", "Film", "Movies", "movie"};
    const Item plain{"5", "Film", "Movies", "movie"};
    EXPECT_FALSE(run(guard.ensureAllowedEntry(nullptr, legacy)));
    EXPECT_FALSE(run(guard.ensureAllowedEntry(nullptr, unverified)));
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(run(guard.ensureAllowedEntry(nullptr, plain)));
    EXPECT_TRUE(run(guard.ensureAllowedResolved(nullptr, plain, true)));
    EXPECT_EQ(opened, 2);
    // The same plain entry passed without a prompt when the last argument was true; with false the
    // PIN is asked for.
    EXPECT_FALSE(run(guard.ensureAllowedResolved(nullptr, plain, false)));
    EXPECT_EQ(opened, 3);
    guard.markUnlocked();
    EXPECT_TRUE(run(guard.ensureAllowedEntry(nullptr, legacy)));
    EXPECT_TRUE(run(guard.ensureAllowedResolved(nullptr, plain, false)));
    // Unlocked, both calls answer true without a prompt, even those that were refused before.
    EXPECT_EQ(opened, 3);
}

// Sets no matcher of its own, so the guard's built-in adult rules decide, and on real Channel
// objects.
TEST(ParentalGuardDefaults, UsesTheAdultMatcherOnCatalogueChannels)
{
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ManualClock clock;
    ParentalService service{&prefs, &clock};
    ParentalGuard guard{&service, &clock};
    guard.init();
    service.setPin("1234");
    auto ch = [](QString id, QString name, QString group) {
        Channel c;
        c.id = id;
        c.name = name;
        c.groupTitle = group;
        c.type = "live";
        return c;
    };
    // The second entry is adult only by its name and the third only by its category. The fourth
    // has the word Adult in a harmless category and must stay visible.
    const QList<Channel> list = {ch("1", "News 24", "News"), ch("2", "Brazzers TV", "Movies"),
                                 ch("3", "Film", "Adults Only"), ch("4", "Cartoons", "Adult Swim")};
    const QList<Channel> visible = guard.filterVisible(list);
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible[0].id, "1");
    EXPECT_EQ(visible[1].id, "4");
    EXPECT_TRUE(guard.isHidden(list[1]));
    EXPECT_TRUE(guard.isCategoryBlocked("Adults Only"));
    EXPECT_FALSE(guard.isCategoryBlocked("Adult Swim"));
}
