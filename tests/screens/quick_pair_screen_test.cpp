// The quick-pair screen's controller against the sample backend on
// loopback (countdown on virtual timers), the error texts and the ago
// texts of the cloud-sync page, and the TV code keypad in a real window.
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/cloudsync_screen.h"
#include "screens/quick_pair_screen.h"
#include "support/notice_log.h"
#include "support/quick_items.h"
#include "support/stack_window.h"
#include "support/cloudsync_rig.h"
#include "support/tv_profile.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/olvo_text_prompt.h"
#include "widgets/sync_choice_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

QCoro::Task<QList<LocalHistory>> noHistory() { co_return QList<LocalHistory>{}; }
// Stands in for the merge question: std::nullopt is the user cancelling. The parameters are copied
// into the coroutine, but asked stays a pointer to the test's counter, which must outlive the
// call.
QCoro::Task<std::optional<MergeChoice>> answer(std::optional<MergeChoice> a, int* asked)
{
    ++*asked;
    co_return a;
}

// A sync engine that talks HTTP to a backend on loopback, with time under the test's control.
// Controllers get raw pointers to engine and vt through deps(), so declare them after the Rig. The
// engine is the last member and so the first destroyed, while the prefs, api and timers it was
// given still exist.
struct Rig {
    VirtualTime vt;
    TempDir dir;
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<CloudSyncApi> api;
    Prefs prefs{dir.file("a.json")};
    QStringList favourites;
    std::unique_ptr<CloudSyncService> engine;

    Rig()
    {
        EXPECT_TRUE(server.listen());
        SyncBackendOptions o;
        // High enough that the backend does not refuse tests that ask for several codes in a row;
        // a refusal then comes from a scripted response or from the engine's own limit.
        o.codesPerMinute = 1000;
        controls = installTestSyncBackend(server, o);
        api = syncApiOf(server, http, gate);
        prefs.setCoalesceWrites(false);
        CloudSyncDeps d = syncDeps(vt, prefs, api);
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = [] { return macOf(QStringLiteral("VN:11:22:33:44:55")); };
        h.attachSink = [](SyncSink* s) { return s; };
        // Reads the member when the engine asks, so a test can fill or clear favourites after the
        // Rig is built and the next connect sees the change.
        h.favorites = [this] { return favourites; };
        h.historySnapshot = [] { return noHistory(); };
        // The engine's host is not a TV in these tests. The tv argument of deps() changes the
        // screen alone.
        h.isTv = [] { return false; };
        h.defaultDeviceName = [](QString id) { return "Linux computer " + id; };
        engine->attachAfterInit(h);
    }
    // Clock and timers are the same virtual time, so one vt.advance() moves both the time that is
    // read and the timers that fire; the countdown needs the two in step.
    QuickPairDeps deps(bool tv = false)
    {
        QuickPairDeps d;
        d.engine = engine.get();
        d.clock = &vt;
        d.timers = &vt;
        d.isTv = tv;
        d.animations = true;
        return d;
    }
    // A code of another group on the backend.
    QString otherCode()
    {
        // Asks the api directly, with another MAC, and not the engine, so the engine under test
        // neither holds this code nor counts it towards its own limit.
        return run(api->pairStart("B", QStringLiteral("VN:66:77:88:99:AA"), "android")).code;
    }
};

// An error ends the wait as well as a code does, so a refused request does not run into the time
// limit. The caller has to check which of the two came.
bool waitShown(QuickPairController& c)
{
    return olvotest::waitUntil([&] { return !c.shownCode().isEmpty() || c.statusIsError(); });
}

} // namespace

TEST(QuickPairClockTest, FormatsMinutesAndSecondsAndErrorTextsFollowThePairingFlag)
{
    // Minutes do not roll over into hours, so 3600 s reads 60:00. Seconds are padded to two
    // digits, and a negative rest, as after the expiry, reads as zero.
    EXPECT_EQ(quickPairClock(300), "5:00");
    EXPECT_EQ(quickPairClock(65), "1:05");
    EXPECT_EQ(quickPairClock(9), "0:09");
    EXPECT_EQ(quickPairClock(3600), "60:00");
    EXPECT_EQ(quickPairClock(-4), "0:00");
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    // The last argument says that the error came while pairing. The same kind then gets a text
    // about the code; without the flag, expired falls back to the general one.
    EXPECT_EQ(cloudSyncErrorText(en, CloudSyncErrorKind::expired, true), "That code has expired. Ask for a new one.");
    EXPECT_EQ(cloudSyncErrorText(en, CloudSyncErrorKind::expired), "Something went wrong. Try again.");
    EXPECT_EQ(cloudSyncErrorText(en, CloudSyncErrorKind::groupFull, true), "This group already has 10 devices. Unlink one first.");
    EXPECT_EQ(cloudSyncErrorText(en, CloudSyncErrorKind::timeout), "No internet connection. Check your network and try again.");
    EXPECT_EQ(cloudSyncErrorText(en, CloudSyncErrorKind::tooLarge), "The sync service is busy. Try again in a moment.");
}

TEST(CloudSyncAgoTest, WholeMinutesHoursAndDays)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    // The cases sit at the edges of the units. Parts of a unit are dropped, not rounded: 3599 s is
    // 59.98 minutes and reads 59, and 86,340 s is 23.98 hours and reads 23. The negative one is a
    // sync time ten minutes ahead of now, as when clocks differ.
    struct Case {
        qint64 agoSec;
        const char* text;
    } cases[] = {
        {59, "just now"},          {3599, "59 min ago"}, {3600, "1 h ago"}, {86'340, "23 h ago"},
        {86'400, "1 d ago"},       {-600, "just now"},   {60, "1 min ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloudSyncAgo(en, now.addSecs(-c.agoSec), now), c.text) << c.agoSec;
    CloudSyncStatus s;
    s.phase = CloudSyncPhase::idle;
    // Idle alone does not mean synced: without a lastSyncAt the text says so, and with one 120 s
    // back it gives the age.
    EXPECT_EQ(cloudSyncStatusText(en, s, now), "Not synced yet");
    s.lastSyncAt = now.addSecs(-120);
    EXPECT_EQ(cloudSyncStatusText(en, s, now), "Synced 2 min ago");
    // Names and platform labels.
    SyncDevice tv{"1", "VN:AB:CD:EF:12:4F:21", "  ", "atv", std::nullopt};
    // A name of blanks counts as none. The title is then the platform and the last four hex digits
    // of the MAC without the colon: 4F:21 becomes 4F21.
    EXPECT_EQ(cloudSyncDeviceName(en, tv), "Android TV 4F21");
    // An unnamed device is titled by its own platform.
    const struct {
        const char* platform;
        const char* en;
        const char* ar;
    } unnamed[] = {
        {"windows", "Windows computer 1234", "حاسوب Windows 1234"},
        {"linux", "Linux computer 1234", "حاسوب Linux 1234"},
        {"macos", "macOS computer 1234", "حاسوب macOS 1234"},
        {"ios", "iOS device 1234", "جهاز iOS 1234"},
        {"android", "Android device 1234", "جهاز Android 1234"},
        {"plan9", "Android device 1234", "جهاز Android 1234"},
    };
    const AppLocalizations ar = AppLocalizations::forLanguageCode("ar");
    for (const auto& u : unnamed) {
        const SyncDevice d{"2", "VN:AB:CD:EF:12:34", "", u.platform, std::nullopt};
        // The platform the backend stored decides, not the one this test runs on. An unknown one
        // such as plan9 is titled as an Android device, although its label, checked below, is
        // empty.
        EXPECT_EQ(cloudSyncDeviceName(en, d), QString::fromUtf8(u.en)) << u.platform;
        EXPECT_EQ(cloudSyncDeviceName(ar, d), QString::fromUtf8(u.ar)) << u.platform;
    }
    EXPECT_EQ(cloudSyncPlatformLabel("windows"), "Windows");
    EXPECT_EQ(cloudSyncPlatformLabel("linux"), "Linux");
    EXPECT_EQ(cloudSyncPlatformLabel("plan9"), "");
}

TEST(QuickPairTest, TheCountdownRunsFromTheEnginesExpiryAndAReopenedScreenKeepsTheRemainingTime)
{
    Rig r;
    QuickPairController first(true, r.deps());
    // Starts the request for a code; the code arrives later from the loopback server, hence the
    // wait.
    first.opened();
    ASSERT_TRUE(waitShown(first));
    EXPECT_EQ(first.countdownText(), "Expires in 5:00");
    r.vt.advance(1000);
    EXPECT_EQ(first.countdownText(), "Expires in 4:59");
    // With the second above, 100 of the 300 seconds have passed, which leaves the 200 that the
    // second controller must show.
    r.vt.advance(99'000);

    // A second controller on the same engine, as when the screen is left and opened again. The
    // engine still holds a valid code and its expiry, so no new code is made and the countdown
    // does not restart at 5:00.
    QuickPairController again(true, r.deps());
    again.opened();
    ASSERT_TRUE(waitShown(again));
    EXPECT_EQ(again.shownCode(), first.shownCode());
    EXPECT_EQ(again.remaining(), 200);

    // At the end: the expired line, no code, no waiting line, focus to New code.
    QSignalSpy focus(&again, &QuickPairController::focusNewCode);
    // Exactly the time that remained: the code counts as expired at zero, not a second later. The
    // spy was set up before, since the signal comes during this call.
    r.vt.advance(200'000);
    EXPECT_TRUE(again.expired());
    EXPECT_EQ(again.countdownText(), "This code has expired");
    EXPECT_TRUE(again.shownCode().isEmpty());
    EXPECT_FALSE(again.waiting());
    EXPECT_EQ(focus.count(), 1);
}

TEST(QuickPairTest, TheBackendsRefusalIsNotTheLocalLimit)
{
    Rig r;
    // A 429 from the backend shows a text of its own and leaves New code enabled. The engine's own
    // hourly limit, further down, disables it.
    r.controls->script("sync-pair-start", FixtureResponse::json(R"({"error":"slow down"})", 429));
    QuickPairController c(true, r.deps());
    c.opened();
    ASSERT_TRUE(waitShown(c));
    EXPECT_EQ(c.statusText(), "Too many attempts. Please wait a while and try again.");
    EXPECT_TRUE(c.newCodeEnabled());
    EXPECT_FALSE(c.limitShown());

    // Six codes in the hour: the limit text, New code disabled.
    r.controls->clearScripts();
    // Forgetting the code makes the next startPairing() ask for a fresh one; while a valid code is
    // held, the engine keeps it. Virtual time does not move, so all six fall within the same hour.
    for (int i = 0; i < 6; ++i) {
        run(r.engine->startPairing());
        r.engine->forgetPairingCode();
    }
    QuickPairController limited(true, r.deps());
    limited.opened();
    // Waits for the limit itself and not through waitShown(), which looks for a code or an error.
    ASSERT_TRUE(olvotest::waitUntil([&] { return limited.limitShown(); }));
    EXPECT_EQ(limited.statusText(), "Code limit reached. Try again in a while.");
    EXPECT_FALSE(limited.newCodeEnabled());
    EXPECT_TRUE(limited.shownCode().isEmpty());
}

TEST(QuickPairTest, TypingPastingConnectingAndTheMergeQuestion)
{
    Rig r;
    int asked = 0;
    QuickPairDeps d = r.deps();
    // Worked through: letters are made upper case, while the dash, the space, 1 and O are dropped
    // as not part of the alphabet. That leaves ABC9XYZ, which is cut to six: ABC9XY.
    d.clipboard = [] { return QStringLiteral("ab-c 1o9xyz"); };
    d.mergeQuestion = [&asked] { return answer(std::nullopt, &asked); };
    QuickPairController c(false, d);
    c.onChar("Q");
    c.onPaste();
    EXPECT_EQ(c.code(), "ABC9XY") << "a paste replaces what was typed";
    // The text object behind the input field must follow code(), or the field would show something
    // other than what is sent.
    EXPECT_EQ(c.codeText()->text(), "ABC9XY");

    // Nothing of the alphabet: rejected (the boxes shake), code unchanged.
    QuickPairDeps dashes = r.deps();
    dashes.clipboard = [] { return QStringLiteral("----"); };
    QuickPairController other(false, dashes);
    other.onPaste();
    EXPECT_EQ(other.shakes(), 1);
    EXPECT_TRUE(other.code().isEmpty());

    // Five characters: "Enter all 6 characters.", nothing sent.
    const int calls = r.controls->calls;
    // The dash is dropped, so four characters remain, two short of a full code.
    other.fieldEdited("ab-c9");
    EXPECT_EQ(other.code(), "ABC9");
    EXPECT_EQ(other.codeText()->text(), "ABC9");
    other.connectCode();
    EXPECT_EQ(other.statusText(), "Enter all 6 characters.");
    EXPECT_EQ(r.controls->calls, calls);

    // This device has favourites: the question is asked; cancelling it keeps
    // the code, shows nothing and sends nothing.
    r.favourites << "http://panel.example/movie/me/pw/1.mp4";
    c.connectCode();
    // Waits for busy() to end as well, since the question is answered in a coroutine and the
    // controller finishes after it.
    ASSERT_TRUE(olvotest::waitUntil([&] { return asked == 1 && !c.busy(); }));
    EXPECT_EQ(c.code(), "ABC9XY");
    EXPECT_EQ(c.statusText(), "Type the 6-character code shown on your other device.");
    // Still the count taken before the incomplete code, so neither that attempt nor the cancelled
    // question has reached the backend.
    EXPECT_EQ(r.controls->calls, calls);

    // A refused claim shows the pairing text and keeps the code.
    c.fieldEdited(r.otherCode());
    // Scripted after otherCode() has fetched a real code, so the claim below is refused by the
    // script and not because the code is unknown.
    r.controls->script("sync-pair-claim", FixtureResponse::json(R"({"error":"Code expired"})", 410));
    QuickPairController c2(false, r.deps());
    c2.fieldEdited(c.code());
    // These deps have no mergeQuestion, so the favourites are cleared and the claim goes out
    // without asking.
    r.favourites.clear();
    c2.connectCode();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !c2.busy() && c2.statusIsError(); }));
    EXPECT_EQ(c2.statusText(), "That code has expired. Ask for a new one.");
    EXPECT_EQ(c2.code().size(), 6);
    EXPECT_FALSE(c2.result());

    // Accepted: closes once with true, the engine is paired.
    r.controls->clearScripts();
    // Closing is counted as well as its value: back() after the accepted claim must not report a
    // second result.
    bool closed = false;
    int closes = 0;
    c2.setOnClose([&](bool linked) {
        closed = linked;
        ++closes;
    });
    c2.connectCode();
    ASSERT_TRUE(olvotest::waitUntil([&] { return closes == 1; }));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(r.engine->isPaired());
    c2.back();
    EXPECT_EQ(closes, 1);
}

TEST(QuickPairTest, OnATvBackErasesACharacterFirstAndAPopIsRefusedWhileTyped)
{
    Rig r;
    // Puts the test in a TV profile while it lives. Together with deps(true) it gives the
    // controller its on-screen keypad.
    olvotest::TvProfile tv;
    QuickPairController c(false, r.deps(true));
    ASSERT_TRUE(c.keypad());
    int closes = 0;
    c.setOnClose([&](bool) { ++closes; });
    for (const char* ch : {"A", "B", "C"})
        c.onChar(ch);
    // Not a plain query: with text typed, allowPop() refuses the pop and erases the last
    // character, so ABC is AB on the next line.
    EXPECT_FALSE(c.allowPop());
    EXPECT_EQ(c.code(), "AB");
    // Escape down erases B, its release does nothing, and Back down erases A. If the release
    // counted too, the field would be empty one key too early and the second key would close the
    // screen.
    c.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Escape));
    c.handleKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Escape));
    c.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Back));
    EXPECT_TRUE(c.code().isEmpty());
    EXPECT_EQ(closes, 0);
    // With nothing left to erase, Back closes the screen, with false for not linked.
    c.handleKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Back));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(c.result(), false);
}

namespace {
// The text prompt's counterpart of answer(): std::nullopt is a cancelled prompt, and n counts how
// often it was opened.
QCoro::Task<std::optional<QString>> promptAnswer(std::optional<QString> a, int* n)
{
    ++*n;
    co_return a;
}
} // namespace

TEST(CloudSyncScreenTest, RenameSendsOnlyANewNameAndTheListFailureOffersRetry)
{
    Rig r;
    // Pairing puts this device into a group, so the list has one row, its own.
    run(r.engine->startPairing());
    // The sync that follows pairing has to end first, or its requests would add to the call count
    // compared below.
    ASSERT_TRUE(olvotest::waitUntil([&] { return r.engine->status().phase != CloudSyncPhase::syncing; }));
    std::optional<QString> next;
    int prompts = 0;
    CloudSyncScreenDeps d;
    d.engine = r.engine.get();
    d.clock = &r.vt;
    // Takes next by reference, so the test sets the answer just before it opens the device.
    d.prompt = [&](OlvoTextPromptOptions o) {
        EXPECT_EQ(o.maxLength, 120);
        return promptAnswer(next, &prompts);
    };
    d.choice = [](QList<SyncChoice>, QString) -> QCoro::Task<std::optional<QVariant>> {
        // Picks rename at once, which leads openDevice() straight to the prompt. The value is a
        // parameter of the inner coroutine and not a capture: parameters are copied into the
        // coroutine, while captures would go with the temporary lambda.
        return [](int v) -> QCoro::Task<std::optional<QVariant>> { co_return QVariant(v); }(int(DeviceAct::rename));
    };
    olvotest::NoticeLog notices;
    CloudSyncScreen screen(d);
    run(screen.init());
    ASSERT_TRUE(olvotest::waitUntil([&] { return screen.devices().has_value(); }));
    ASSERT_EQ(screen.devices()->size(), 1);
    EXPECT_EQ(screen.devicesCountText(), "1 device linked");
    const QString id = screen.devices()->first().id;
    const QString stored = screen.devices()->first().name;
    EXPECT_TRUE(screen.deviceRows().first().toMap().value("own").toBool());

    const int calls = r.controls->calls;
    // In order: cancelled, blanks, and the name already stored. The prompt count has to rise by
    // one in each case, which shows that the user was asked and that the silence is not from a
    // prompt that never opened.
    for (std::optional<QString> a : {std::optional<QString>(), std::optional<QString>("   "), std::optional<QString>(stored)}) {
        next = a;
        const int before = prompts;
        screen.openDevice(id);
        ASSERT_TRUE(olvotest::waitUntil([&] { return prompts == before + 1 && !screen.busy(); }));
    }
    EXPECT_EQ(r.controls->calls, calls) << "unchanged, blank or cancelled: nothing is sent";
    // The blanks at both ends are trimmed before the name is sent: the list below has Kitchen
    // without them.
    next = QStringLiteral(" Kitchen ");
    screen.openDevice(id);
    ASSERT_TRUE(olvotest::waitUntil([&] { return notices.contains("Device renamed") && !screen.busy(); }));
    EXPECT_EQ(notices.iconOf("Device renamed"), "check") << "the tick, not the default info";
    // Waited for apart from the notice, since the list with the new name may arrive after it.
    ASSERT_TRUE(olvotest::waitUntil([&] { return screen.devices() && screen.devices()->first().name == "Kitchen"; }));

    // A failed list: the error card and Retry; Retry loads again.
    r.controls->script("sync-devices-manage", FixtureResponse::json(R"({"error":"down"})", 503));
    // A second screen on the same engine, so its first load meets the scripted 503 and there is no
    // earlier list to show.
    CloudSyncScreen failing(d);
    run(failing.init());
    ASSERT_TRUE(olvotest::waitUntil([&] { return failing.devicesState() == "error"; }));
    EXPECT_EQ(failing.devicesErrorText(), "The sync service is busy. Try again in a moment.");
    r.controls->clearScripts();
    // The script is cleared before this, so the retry reaches the normal backend and the state
    // goes from error to list.
    failing.activate("cloudsync-retry");
    ASSERT_TRUE(olvotest::waitUntil([&] { return failing.devicesState() == "list"; }));
}
