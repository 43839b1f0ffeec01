// The settings screen's rules and flows: the row table (tones at their
// boundaries, pills, the playlists and order values, the refresh decisions)
// and the row actions over real parental, storage and crash-report services
// on a temporary preferences file, with the dialogs answered by the test.
#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "screens/settings_screen.h"
#include "services/crash/crash_reporter.h"
#include "services/parental_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/olvo_settings_tile.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using olvotest::run;

namespace {

// Built on the first call and shared afterwards, so the reference stays good for the whole run.
// Passing it to the model keeps the expected texts independent of the language L10nQml is set to.
const AppLocalizations& en()
{
    static const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    return l;
}

// The status is fixed at "Active", so a difference in tone comes from the time or the two flags.
// No seconds means the time left is unknown, which is not the same as 0: unknown gives success, 0
// gives danger.
PlaylistSubscription subLeft(std::optional<qint64> seconds, bool banned = false, bool expired = false)
{
    PlaylistSubscription s;
    s.status = QStringLiteral("Active");
    s.secondsLeft = seconds;
    s.banned = banned;
    s.expired = expired;
    return s;
}

// Walks the rows in order and returns the first with this key. Without a match the map is empty,
// so a following value() is an invalid QVariant that reads as empty text or false.
QVariantMap rowOf(const QVariantList& rows, const QString& key)
{
    for (const QVariant& v : rows)
        if (v.toMap().value(QStringLiteral("key")).toString() == key)
            return v.toMap();
    return {};
}

} // namespace

TEST(SettingsModel, ProviderAccountToneAtItsBoundaries)
{
    // The limits are 3 hours (10800 s) and 24 hours (86400 s), each belonging to the milder side:
    // 10799 is danger, 10800 warn, 86399 warn, 86400 success. Zero and negative times are danger.
    // Banned or expired wins over the time, even with 3 days left or none known.
    struct Case {
        std::optional<qint64> left;
        bool banned, expired;
        OlvoTone tone;
    } cases[] = {
        {std::nullopt, false, false, OlvoTone::success}, // unknown time
        {0, false, false, OlvoTone::danger},
        {-5, false, false, OlvoTone::danger},
        {10799, false, false, OlvoTone::danger},
        {7200, false, false, OlvoTone::danger}, // 2 hours
        {10800, false, false, OlvoTone::warn},
        {72000, false, false, OlvoTone::warn}, // 20 hours
        {86399, false, false, OlvoTone::warn},
        {86400, false, false, OlvoTone::success},
        {259200, false, false, OlvoTone::success}, // 3 days
        {259200, true, false, OlvoTone::danger},
        {std::nullopt, false, true, OlvoTone::danger},
    };
    // An unknown time prints as -1 in a failure message; the table's one negative time is -5, so
    // the two can't be mixed up.
    for (const Case& c : cases)
        EXPECT_EQ(SettingsModel::subscriptionTone(subLeft(c.left, c.banned, c.expired)), c.tone)
            << (c.left ? *c.left : -1) << " banned " << c.banned << " expired " << c.expired;

    // No subscription at all gives a neutral row with nothing to show, unlike a subscription whose
    // time is unknown, which is success.
    const OlvoInfoRow none = SettingsModel::subscriptionRow(std::nullopt, en());
    EXPECT_EQ(none.tone, OlvoTone::info);
    EXPECT_FALSE(none.pillText);
    EXPECT_FALSE(none.detail);

    // Five days left would be success by time alone; the "Disabled" status overrides it, and the
    // expired-account text stands in the detail instead of a pill.
    PlaylistSubscription disabled = subLeft(86400 * 5);
    disabled.status = QStringLiteral("Disabled");
    const OlvoInfoRow off = SettingsModel::subscriptionRow(disabled, en());
    EXPECT_EQ(off.tone, OlvoTone::danger);
    EXPECT_EQ(off.detail, en().text("errAccountExpired"));
    EXPECT_FALSE(off.pillText);

    // 7200 s is below the 10800 s limit, so the finished row carries the same danger tone as the
    // bare tone function, here with a pill and its dot.
    const OlvoInfoRow twoHours = SettingsModel::subscriptionRow(subLeft(7200), en());
    EXPECT_EQ(twoHours.tone, OlvoTone::danger);
    ASSERT_TRUE(twoHours.pillText);
    EXPECT_TRUE(twoHours.pillDot);
}

TEST(SettingsRows, PillOrLineBusyAndDestructiveLooks)
{
    // 16 characters fit a pill, 17 do not unless forced; compact never.
    EXPECT_TRUE(olvoValueFitsPill(QString(16, QLatin1Char('x')), false, false));
    // The two flags are compact, then forced. Forcing lifts the length limit, but compact wins
    // over it: even "On" gets no pill there.
    EXPECT_FALSE(olvoValueFitsPill(QString(17, QLatin1Char('x')), false, false));
    EXPECT_TRUE(olvoValueFitsPill(QString(17, QLatin1Char('x')), false, true));
    EXPECT_FALSE(olvoValueFitsPill(QStringLiteral("On"), true, true));
    // Forcing needs something to show: an empty text and an absent one both stay without a pill.
    EXPECT_FALSE(olvoValueFitsPill(QString(), false, true));
    EXPECT_FALSE(olvoValueFitsPill(std::nullopt, false, true));

    const QColor brand(0xA8, 0x55, 0xF7);
    OlvoSettingsTile busy;
    busy.title = QStringLiteral("Refresh");
    // This value has 39 characters, well over the 16 a pill takes, while the busy text has 13. The
    // pill below therefore belongs to the busy text, which replaces the value for as long as the
    // tile is busy.
    busy.value = QStringLiteral("a value that is far too long for a pill");
    busy.busy = true;
    busy.busyText = QStringLiteral("Refreshing...");
    busy.valueTone = OlvoTone::success;
    busy.valueDot = true;
    OlvoTileLook look = olvoTileLook(busy, brand);
    EXPECT_EQ(look.shown, QStringLiteral("Refreshing..."));
    EXPECT_TRUE(look.pill) << "a busy text goes into a pill";
    EXPECT_FALSE(look.dot);
    EXPECT_FALSE(look.trailing);
    EXPECT_FALSE(look.enabled);
    EXPECT_EQ(look.valueColor, brand) << "busy: the effective tone, not the value tone";
    // The same busy tile in a narrow window: the text moves from the pill to a line of its own.
    busy.compact = true;
    look = olvoTileLook(busy, brand);
    EXPECT_FALSE(look.pill);
    EXPECT_TRUE(look.line);

    // Neither a value nor a tone is set, so the danger tone and the red glow come from the
    // destructive flag alone.
    OlvoSettingsTile destructive;
    destructive.title = QStringLiteral("Power");
    destructive.destructive = true;
    look = olvoTileLook(destructive, brand);
    EXPECT_EQ(look.effectiveTone, OlvoTone::danger);
    EXPECT_EQ(look.glow, QColor(0xFF, 0x3B, 0x3B));
    EXPECT_EQ(look.semantics, QStringLiteral("Power")) << "no trailing \". \" without value and hint";

    // The spoken text joins title, values and hint with ". ", and pill and detail with a comma.
    // The hint brings its own full stop, so none is added at the end.
    OlvoInfoRow info;
    info.title = QStringLiteral("Subscription");
    info.pillText = QStringLiteral("Active");
    info.detail = QStringLiteral("20 days left");
    info.hint = QStringLiteral("Shows when.");
    EXPECT_EQ(olvoInfoLook(info, brand).semantics, QStringLiteral("Subscription. Active, 20 days left. Shows when."));
}

TEST(SettingsModel, PlaylistsValueAndOrderLabel)
{
    // The same facts are filled in step by step, and each addition makes the text more specific:
    // no record, a record, a count, then a snapshot with the active playlist. The order of the
    // steps matters, as each check relies on what was set before it.
    SettingsFacts f;
    EXPECT_EQ(SettingsModel::playlistsValue(f, en()), QStringLiteral("Not linked"));
    AuthStatus record;
    record.status = QStringLiteral("active");
    record.playlistUrl = QStringLiteral("http://127.0.0.1/list.m3u");
    f.record = record;
    EXPECT_EQ(SettingsModel::playlistsValue(f, en()), QStringLiteral("Linked"));
    f.playlistsCount = 2;
    EXPECT_EQ(SettingsModel::playlistsValue(f, en()), QStringLiteral("2 of 10")) << "max 10 without a snapshot";

    // The snapshot's own maximum of 5 takes the place of the 10 used without one.
    PlaylistsSnapshot snap;
    snap.max = 5;
    for (const char* name : {"Work", "Home", "Kids"}) {
        PlaylistEntry e;
        e.id = QString::fromLatin1(name).toLower();
        e.name = QString::fromLatin1(name);
        snap.playlists.append(e);
    }
    f.playlistsCount = 3;
    f.snapshot = snap;
    // The active entry is the middle one, so "Home" can't come from simply taking the first or
    // last playlist.
    f.active = snap.playlists[1];
    EXPECT_EQ(SettingsModel::playlistsValue(f, en()), QStringLiteral("In use: Home · 3 of 5"));

    // The label is the order's name plus its additions. favoritesFirst has no name of its own here
    // and reads "Default". Arabic first joins the default with a comma but follows A → Z as "·
    // Arabic series first"; the hidden part comes last, and both can appear together.
    struct Case {
        ChannelSortMode order;
        bool first, hide;
        QString label;
    } cases[] = {
        {ChannelSortMode::providerDefault, false, false, QStringLiteral("Default")},
        {ChannelSortMode::favoritesFirst, true, false, QStringLiteral("Default, Arabic first")},
        {ChannelSortMode::az, true, false, QStringLiteral("A → Z · Arabic series first")},
        {ChannelSortMode::za, false, true, QStringLiteral("Z → A · Arabic hidden")},
        {ChannelSortMode::providerDefault, true, true, QStringLiteral("Default, Arabic first · Arabic hidden")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsModel::orderLabel(c.order, c.first, c.hide, en()), c.label);
}

TEST(SettingsModel, RefreshDecisions)
{
    using S = SettingsModel::RefreshSnack;
    using St = SettingsModel::RefreshStart;
    // The first flag is the screen's own refresh, the second a load already under way. With both
    // set the own refresh wins, so a repeated press is dropped without even a snack.
    EXPECT_EQ(SettingsModel::refreshStart(true, true), St::ignore) << "its own refresh runs";
    EXPECT_EQ(SettingsModel::refreshStart(false, true), St::snackOnly) << "the start-up load runs";
    EXPECT_EQ(SettingsModel::refreshStart(false, false), St::run);

    const QString err = QStringLiteral("timeout");
    // The two optional texts are the error now and the error before, followed by whether a load
    // ran and whether live data is there. An error is reported if it differs from the earlier one
    // or a load ran, so an old error left standing stays quiet. Without an error, "refreshed"
    // needs both a load and live data.
    struct Case {
        SettingsRefreshOutcome o;
        S snack;
        const char* what;
    } cases[] = {
        {{false, true, std::nullopt, std::nullopt, true, true}, S::noPlaylist, "no playlist linked"},
        {{true, true, std::nullopt, std::nullopt, true, true}, S::refreshed, "a load that brought live data"},
        {{true, true, std::nullopt, std::nullopt, true, false}, S::none, "no live data"},
        {{true, false, err, err, false, true}, S::none, "the same old error, no load"},
        {{true, false, err, err, true, true}, S::error, "the same error, but a load ran"},
        {{true, false, err, std::nullopt, false, true}, S::error, "a new error"},
        {{true, true, err, QStringLiteral("other"), false, true}, S::error, "a different error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsModel::refreshSnack(c.o), c.snack) << c.what;
}

TEST(SettingsModel, TheTableNarrowWindowsAndThePlaybackGroup)
{
    SettingsFacts f;
    f.mac = QStringLiteral("VN:12:34:56:78:9A");
    f.versionLabel = QStringLiteral("v1.0");
    QVariantList rows = SettingsModel::rows(f, en(), QColor(Qt::magenta));
    // Flattens the table to one list, with "#" marking a header's title, so a single comparison
    // covers the rows, their order and the place of each header.
    const auto orderOf = [](const QVariantList& rows) {
        QStringList order;
        for (const QVariant& v : rows) {
            const QVariantMap m = v.toMap();
            order << (m.value(QStringLiteral("kind")) == QLatin1String("header") ? QStringLiteral("#") + m.value(QStringLiteral("title")).toString()
                                                                                 : m.value(QStringLiteral("key")).toString());
        }
        return order;
    };
    // Without the engine rows the Playback group is empty: no header over it.
    EXPECT_EQ(orderOf(rows), QStringList({"#Account & subscription", "tile-mac", "tile-refresh", "row-subscription", "tile-cloudsync",
                                          "tile-parental", "#Playlists", "tile-playlists", "tile-playlist-web",
                                          "#Content & language", "tile-order", "tile-language", "#Maintenance", "tile-clear-cache",
                                          "tile-connection-check", "tile-crash-reports", "tile-clear-recent", "#About", "tile-support",
                                          "row-version", "tile-power"}));
    // This MAC has 17 characters, one more than fits a pill unforced, so the row depends on its
    // pill being forced.
    EXPECT_TRUE(rowOf(rows, QStringLiteral("tile-mac")).value(QStringLiteral("pill")).toBool());
    EXPECT_EQ(rowOf(rows, QStringLiteral("tile-cloudsync")).value(QStringLiteral("shown")), QStringLiteral("Not linked"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("tile-power")).value(QStringLiteral("tone")), QStringLiteral("danger"));

    // In compact mode no row keeps a pill, the forced MAC included. Its text moves to "line",
    // while the version, an info row, carries its text in "pillLine".
    f.compact = true;
    rows = SettingsModel::rows(f, en(), QColor(Qt::magenta));
    for (const QVariant& v : rows)
        EXPECT_FALSE(v.toMap().value(QStringLiteral("pill")).toBool()) << v.toMap().value(QStringLiteral("key")).toString().toStdString();
    EXPECT_TRUE(rowOf(rows, QStringLiteral("tile-mac")).value(QStringLiteral("line")).toBool());
    EXPECT_EQ(rowOf(rows, QStringLiteral("row-version")).value(QStringLiteral("pillLine")), QStringLiteral("v1.0"));

    // The engine choice brings in the Playback group, and autoVodStandard adds the compatible
    // player to the text of the "auto" engine.
    f.engineChoice = true;
    f.vodEngine = QStringLiteral("auto");
    f.autoVodStandard = true;
    rows = SettingsModel::rows(f, en(), QColor(Qt::magenta));
    const QStringList withEngines = orderOf(rows);
    const qsizetype playback = withEngines.indexOf(QStringLiteral("#Playback"));
    // indexOf gives -1 for a missing header, so the test stops here before using it as a position.
    // Taking four entries includes the next header, which shows that the group holds exactly two
    // rows.
    ASSERT_GE(playback, 0);
    EXPECT_EQ(withEngines.mid(playback, 4), QStringList({"#Playback", "tile-live-engine", "tile-vod-engine", "#Content & language"}));
    EXPECT_EQ(rowOf(rows, QStringLiteral("tile-vod-engine")).value(QStringLiteral("shown")),
              QStringLiteral("Automatic (compatible player on this device)"));
    EXPECT_TRUE(SettingsModel::focusableKeys(f).contains(QStringLiteral("tile-live-engine")));
}

// ---------------------------------------------------------------- flows

namespace {

// Real services over one temporary preferences file, with the dialogs replaced by answers the test
// sets. Member order matters: the directory comes before the preferences inside it, and those
// before the services that hold their address. The lambdas from deps() point back here, so a Stage
// must be declared before the screens using it and outlive them.
struct Stage {
    olvotest::TempDir dir;
    Prefs prefs{dir.path() + QStringLiteral("/prefs.json")};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental};
    StorageService storage{&prefs};
    CrashReporter crash{&prefs};
    PlaylistsRepository repo;
    QStringList snacks;
    QStringList copied;
    QList<OlvoConfirmOptions> asked;
    // Read anew at each dialog, so a test can change the answer after the screen is built. The
    // default is yes.
    std::function<QCoro::Task<bool>(OlvoConfirmOptions)> confirm = [](OlvoConfirmOptions) -> QCoro::Task<bool> { co_return true; };
    // Answers for the new-PIN dialog, used up from the front; an empty list acts as a dismissed
    // dialog.
    QList<std::optional<QString>> newPins;
    // The choice made in the parental dialog: 1 locks now, 2 removes the PIN, no value dismisses.
    // It isn't used up, so it holds for later calls until the test changes it.
    std::optional<int> parentalAction;
    bool paired = false;
    // Filled when a screen starts watching the sync state, and empty until then; calling it empty
    // would throw.
    std::function<void()> cloudChanged;
    int quits = 0;

    // The preferences instance, the content order and the language are shared by the whole
    // process, so each stage sets them afresh; otherwise an order picked in one test would leak
    // into the next.
    Stage()
    {
        Prefs::installInstance(&prefs);
        ContentOrderPref::resetForTests();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        // The second matcher is what makes the category "Adult Movies" a locked one in the
        // parental flow. Both matchers compare case-sensitively.
        guard.setAdultMatcher({[](const QString& n) { return n.contains(QLatin1String("XXX")); },
                               [](const QString& n) { return n.contains(QLatin1String("Adult")); }});
        guard.init();
    }
    // This body runs before the members are destroyed, so the shared instance is taken back while
    // the preferences still exist.
    ~Stage()
    {
        Prefs::installInstance(nullptr);
        ContentOrderPref::resetForTests();
    }
    // Returns a separate struct each time, so a test can replace one dependency, such as the order
    // picker, before building its screen, while the recording still goes to this stage.
    SettingsDeps deps()
    {
        SettingsDeps d;
        d.repo = &repo;
        d.guard = &guard;
        d.parental = &parental;
        d.storage = &storage;
        d.crash = &crash;
        d.copyText = [this](const QString& t) { copied << t; };
        d.snack = [this](const QString& m, const QString&, int) { snacks << m; };
        d.cloudPaired = [this] { return paired; };
        d.cloudLinked = [this] { return paired; };
        d.watchCloud = [this](QObject*, std::function<void()> changed) { cloudChanged = std::move(changed); };
        d.quit = [this] { ++quits; };
        // The options are noted before the answer is given, so a test can inspect a dialog that
        // was dismissed too.
        d.confirm = [this](OlvoConfirmOptions o) -> QCoro::Task<bool> {
            asked << o;
            return confirm(o);
        };
        d.enterNewPin = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> pin = newPins.isEmpty() ? std::nullopt : newPins.takeFirst();
            co_return pin;
        };
        // Accepts whatever PIN is asked for, so the lock and remove flows don't stop at PIN entry.
        d.verifyPin = [](QString) -> QCoro::Task<bool> { co_return true; };
        d.parentalDialog = [this]() -> QCoro::Task<std::optional<int>> {
            auto a = parentalAction;
            co_return a;
        };
        return d;
    }
};

} // namespace

TEST(SettingsFlows, ParentalSetLockAndRemoveWithItsConfirm)
{
    Stage s;
    SettingsScreen screen(QStringLiteral("VN:01"), s.deps());
    EXPECT_EQ(rowOf(screen.rows(), QStringLiteral("tile-parental")).value(QStringLiteral("shown")), QStringLiteral("Off"));

    // Set a PIN: the row turns on, the guard is unlocked for now.
    s.newPins = {QStringLiteral("1234")};
    // With no PIN yet, the setup asks for a new one. Once one exists, the same call goes through
    // the parental dialog and follows parentalAction.
    run(screen.parentalSetup());
    EXPECT_TRUE(s.parental.hasPin());
    EXPECT_EQ(s.snacks.last(), QStringLiteral("Parental control is on"));
    EXPECT_EQ(rowOf(screen.rows(), QStringLiteral("tile-parental")).value(QStringLiteral("shown")), QStringLiteral("On"));
    // Having a PIN and restricting are separate states: right after setting it the category is
    // still open, and "lock now" below closes it.
    EXPECT_FALSE(s.guard.isCategoryBlocked(QStringLiteral("Adult Movies")));

    // Lock now: a locked category asks again.
    s.parentalAction = 1;
    run(screen.parentalSetup());
    EXPECT_TRUE(s.guard.restricting());
    EXPECT_TRUE(s.guard.isCategoryBlocked(QStringLiteral("Adult Movies")));

    // Remove PIN, dismissed: the PIN stays and no snack shows.
    s.parentalAction = 2;
    s.confirm = [](OlvoConfirmOptions) -> QCoro::Task<bool> { co_return false; };
    // The count is compared because the last snack's text would look the same whether or not a new
    // one had been added.
    const int snacksBefore = int(s.snacks.size());
    run(screen.parentalSetup());
    EXPECT_TRUE(s.parental.hasPin());
    EXPECT_EQ(s.snacks.size(), snacksBefore);
    ASSERT_FALSE(s.asked.isEmpty());
    EXPECT_EQ(s.asked.last().tone, OlvoTone::danger);

    // Confirmed: the PIN goes.
    s.confirm = [](OlvoConfirmOptions) -> QCoro::Task<bool> { co_return true; };
    // parentalAction is still 2 from the step before, so the confirm's answer is the one thing
    // that differs.
    run(screen.parentalSetup());
    EXPECT_FALSE(s.parental.hasPin());
    EXPECT_EQ(s.snacks.last(), QStringLiteral("Parental control is off"));
    EXPECT_EQ(rowOf(screen.rows(), QStringLiteral("tile-parental")).value(QStringLiteral("shown")), QStringLiteral("Off"));
}

TEST(SettingsFlows, ClearRecentEmptiesTheListsAndListsTheLinkedLineOnlyWhenPaired)
{
    Stage s;
    Channel live;
    live.id = QStringLiteral("1");
    live.name = QStringLiteral("News");
    live.streamUrl = QStringLiteral("http://127.0.0.1/live/1.ts");
    live.type = QStringLiteral("live");
    // One real entry goes in first, so that the empty list after clearing proves something.
    run(s.storage.addRecentlyWatched(live));
    ASSERT_EQ(s.storage.getRecentlyWatchedLive().size(), 1);

    SettingsScreen screen(std::nullopt, s.deps());
    run(screen.clearRecent());
    ASSERT_EQ(s.asked.size(), 1);
    EXPECT_EQ(s.asked[0].removes.size(), 3);
    EXPECT_TRUE(s.storage.getRecentlyWatchedLive().isEmpty());
    EXPECT_EQ(s.snacks.last(), QStringLiteral("Recently watched cleared"));

    // The screen asks for the pairing through its dependency at the time of the dialog, so the
    // same screen now lists a fourth line, about the linked devices.
    s.paired = true;
    run(screen.clearRecent());
    ASSERT_EQ(s.asked.size(), 2);
    EXPECT_EQ(s.asked[1].removes.size(), 4);
    EXPECT_EQ(s.asked[1].removes.last(), QStringLiteral("The same lists on your linked devices"));
}

TEST(SettingsFlows, TheCloudSyncRowFollowsTheSyncStateWhateverChangedIt)
{
    // Linked on the sync page above, or unlinked from another device: the
    // row under it says so without the page being opened again.
    Stage s;
    SettingsScreen screen(std::nullopt, s.deps());
    // Building the screen registers the callback; the test stops here if it did not, since the
    // calls below need it.
    ASSERT_TRUE(s.cloudChanged);
    const auto shown = [&] { return rowOf(screen.rows(), QStringLiteral("tile-cloudsync")).value(QStringLiteral("shown")).toString(); };
    EXPECT_EQ(shown(), QStringLiteral("Not linked"));
    int changes = 0;
    QObject::connect(&screen, &SettingsScreen::changed, [&] { ++changes; });

    s.cloudChanged(); // a status change that leaves the link as it was
    EXPECT_EQ(changes, 0) << "no rebuild (and no focus move) for nothing";

    s.paired = true;
    s.cloudChanged();
    EXPECT_EQ(shown(), QStringLiteral("Linked"));
    s.paired = false;
    s.cloudChanged();
    EXPECT_EQ(shown(), QStringLiteral("Not linked"));
    // One change for linking and one for unlinking; the first call, which found the state as it
    // was, added none.
    EXPECT_EQ(changes, 2);
}

TEST(SettingsFlows, ADoubleActivationOfClearCacheOpensOneDialog)
{
    Stage s;
    // Shared flags, so the waiting dialog and the test both keep them alive, whichever ends first.
    auto answer = std::make_shared<bool>(false);
    auto open = std::make_shared<bool>(false);
    // The dialog stays up until the test answers it.
    s.confirm = [answer, open](OlvoConfirmOptions) -> QCoro::Task<bool> {
        // The flags are passed as parameters because those are copied into the coroutine's frame.
        // This inner lambda is a temporary, gone once the return statement ends, so captures would
        // dangle at the first wait.
        return [](std::shared_ptr<bool> a, std::shared_ptr<bool> o) -> QCoro::Task<bool> {
            *o = true;
            while (!*a)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return false;
        }(answer, open);
    };
    SettingsScreen screen(std::nullopt, s.deps());
    screen.activate(QStringLiteral("tile-clear-cache"));
    // activate() returns while the dialog is still up, so the test waits for it to open before
    // pressing again.
    ASSERT_TRUE(olvotest::waitUntil([&] { return *open; }));
    screen.activate(QStringLiteral("tile-clear-cache"));
    // Other rows that ask for confirmation are held back as well: one open dialog blocks them all,
    // not just a second press on its own row.
    screen.activate(QStringLiteral("tile-clear-recent"));
    screen.activate(QStringLiteral("tile-power"));
    EXPECT_EQ(s.asked.size(), 1) << "one confirm dialog at a time";
    *answer = true;
    // Lets the pending flow finish before the screen and the stage it uses are destroyed.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !screen.confirmOpen(); }));
    EXPECT_FALSE(screen.clearing()) << "a cancelled clear runs nothing";
    EXPECT_EQ(s.quits, 0);
}

TEST(SettingsFlows, CopyCrashReportsOrderSwitchesAndExit)
{
    Stage s;
    // No identity anywhere: the empty text goes to the clipboard, the snack still shows.
    SettingsScreen screen(std::nullopt, s.deps());
    screen.activate(QStringLiteral("tile-mac"));
    // A list holding one empty text, not an empty list: the copy did happen.
    EXPECT_EQ(s.copied, QStringList{QString()});
    EXPECT_EQ(s.snacks.last(), QStringLiteral("MAC copied"));

    EXPECT_EQ(rowOf(screen.rows(), QStringLiteral("tile-crash-reports")).value(QStringLiteral("shown")), QStringLiteral("On"));
    screen.activate(QStringLiteral("tile-crash-reports"));
    EXPECT_EQ(s.crash.setting(), CrashReporter::Setting::off);
    // The fallback is true, so reading false shows that the switch was really written to the
    // preferences.
    EXPECT_FALSE(s.prefs.boolOr(QString::fromLatin1(CrashReporter::kSettingKey), true));
    EXPECT_EQ(rowOf(screen.rows(), QStringLiteral("tile-crash-reports")).value(QStringLiteral("shown")), QStringLiteral("Off"));

    // A switch of the order picker updates the row at once while the picker stays open.
    ContentOrderPref::set(ChannelSortMode::az, &s.prefs);
    SettingsDeps d = s.deps();
    QString labelWhileOpen;
    // The picker has to read the screen, yet the screen is built from the dependencies that hold
    // the picker. The pointer breaks that circle; it must be set before pickOrder() runs.
    SettingsScreen* self = nullptr;
    d.orderPicker = [&](ChannelSortMode, std::function<void(int)> onSwitch) -> QCoro::Task<std::optional<int>> {
        // Switch 3 turns on Arabic series first. The row is read before the picker returns, so its
        // label still has the old order, A → Z, with the new switch.
        onSwitch(3);
        labelWhileOpen = rowOf(self->rows(), QStringLiteral("tile-order")).value(QStringLiteral("shown")).toString();
        // The picker then closes with Z → A. The switch made while it was open stays in force
        // beside the new order, as the final label shows.
        return []() -> QCoro::Task<std::optional<int>> { co_return int(ChannelSortMode::za); }();
    };
    SettingsScreen ordered(std::nullopt, d);
    self = &ordered;
    run(ordered.pickOrder());
    EXPECT_EQ(labelWhileOpen, QStringLiteral("A → Z · Arabic series first"));
    EXPECT_TRUE(ContentOrderPref::seriesArabicFirst().value());
    EXPECT_EQ(ContentOrderPref::current(), ChannelSortMode::za);
    EXPECT_EQ(s.prefs.stringOr(QStringLiteral("content_order_pref"), QString()), QStringLiteral("za"));
    EXPECT_EQ(rowOf(ordered.rows(), QStringLiteral("tile-order")).value(QStringLiteral("shown")),
              QStringLiteral("Z → A · Arabic series first"));

    // quit here just counts, so the test process goes on.
    run(screen.exitApp());
    EXPECT_EQ(s.quits, 1);
}
