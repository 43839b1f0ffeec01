// The cloud-sync page, the quick-pair screen and the sync choice dialog in
// a real window, against the sample backend on loopback: a second engine
// (another device) joins with the code this page shows; keys, auto-repeat
// and mouse clicks go to the window through the key router. The countdown
// and polls run on virtual timers; the dialogs' arming runs on a manual
// clock.
#include "branding/brand_theme.h"
#include "design/olvo_tokens.h"
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/cloudsync_screen.h"
#include "support/focus_contrast.h"
#include "support/layout_check.h"
#include "support/notice_log.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/cloudsync_rig.h"
#include "support/tv_profile.h"
#include "support/window_keys.h"
#include "support/xvfb_child.h"
#include "theme/app_theme.h"
#include "utils/bidi_text.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/sync_choice_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>


using namespace olvotest;

namespace {


QCoro::Task<QList<LocalHistory>> noHistory() { co_return QList<LocalHistory>{}; }

struct Device {
    Device(VirtualTime& vt, const QString& file, std::shared_ptr<CloudSyncApi> api, QString mac, bool tv = false)
        : prefs(file)
    {
        prefs.setCoalesceWrites(false);
        CloudSyncDeps d = syncDeps(vt, prefs, std::move(api));
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = [mac]() { return macOf(mac); };
        h.attachSink = [](SyncSink* s) { return s; };
        h.favorites = [this] { return favourites; };
        h.historySnapshot = [] { return noHistory(); };
        h.isTv = [tv] { return tv; };
        h.defaultDeviceName = [](QString id) { return "Linux computer " + id; };
        engine->attachAfterInit(h);
    }
    Prefs prefs;
    QStringList favourites;
    std::unique_ptr<CloudSyncService> engine;
};

struct Stage {
    VirtualTime vt;
    ManualClock mono;
    TempDir dir;
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<SyncBackendControls> controls;
    std::shared_ptr<CloudSyncApi> api;
    std::unique_ptr<Device> a, b;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QList<QQmlError> warnings;
    QQuickItem* stack = nullptr;
    CloudSyncScreen* screen = nullptr;
    // The page's notices, as the app's notice host shows them.
    NoticeLog notices;

    explicit Stage(QSize size = {1280, 900})
    {
        Clock::install(&mono);
        KeyboardState::instance().clear();
        KeyRouter::instance().install(qGuiApp);
        EXPECT_TRUE(server.listen());
        SyncBackendOptions o;
        o.codesPerMinute = 1000;
        controls = installTestSyncBackend(server, o);
        api = syncApiOf(server, http, gate);
        a = std::make_unique<Device>(vt, dir.file("a.json"), api, "VN:11:22:33:44:55");
        b = std::make_unique<Device>(vt, dir.file("b.json"), api, "VN:66:77:88:99:AA", true);
        window = olvotest::openStackWindow(qml, nav, size, stack, &warnings);
        if (window)
            olvotest::showFirstPage(nav, *window);
    }
    ~Stage()
    {
        window.reset();
        Navigator::setRoot(nullptr);
        Clock::install(nullptr);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
    }
    void open(const std::function<void(CloudSyncScreenDeps&)>& tweak = {})
    {
        CloudSyncScreenDeps d;
        d.engine = a->engine.get();
        d.clock = &vt;
        d.quickPairDeps.clock = &vt;
        d.quickPairDeps.timers = &vt;
        d.quickPairDeps.isTv = false;
        d.quickPairDeps.animations = false;
        if (tweak)
            tweak(d);
        screen = new CloudSyncScreen(d);
        nav.pushRoute(olvotest::screenRoute(QStringLiteral("qrc:/Olvo/screens/CloudSyncScreen.qml"), screen));
        screen->init();
    }
    // This device and the other in one group, the page open on the two.
    void openPaired()
    {
        const PairStartResult code = run(a->engine->startPairing());
        run(b->engine->claimCode(code.code, std::nullopt));
        open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return screen->devices() && screen->devices()->size() == 2; }));
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(stack, name); }
    QString text(const QString& name)
    {
        QQuickItem* it = item(name);
        return it ? it->property("text").toString() : QString();
    }
    bool focusedOn(const QString& name) { return olvotest::hasActiveFocus(stack, name); }
    void press(int k, bool autoRepeat = false, QString text = {})
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text, autoRepeat);
        QCoreApplication::sendEvent(window.get(), &down);
    }
    void release(int k, bool autoRepeat = false)
    {
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(window.get(), &up);
    }
    void key(int k, QString text = {})
    {
        press(k, false, text);
        release(k);
    }
    void click(const QString& name)
    {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << name.toStdString();
        const QPointF c = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
    }
    // Past the dialogs' 400 ms guard.
    void arm() { mono.advance(500); }
    // The quick-pair screen's parts for this device, on the virtual clock.
    QuickPairDeps pairDeps(bool tv)
    {
        QuickPairDeps d;
        d.engine = a->engine.get();
        d.clock = &vt;
        d.timers = &vt;
        d.isTv = tv;
        d.animations = false;
        return d;
    }
    Route* top() { return nav.current(); }
    bool topIs(const char* view) { return top() && top()->source().toString().endsWith(QLatin1String(view)); }
    QString shownCode()
    {
        QString code;
        for (int i = 0; i < 6; ++i) {
            QQuickItem* box = item(QStringLiteral("quickpair-box-%1").arg(i));
            if (!box)
                return {};
            for (QQuickItem* child : box->childItems())
                code += child->property("text").toString();
        }
        return code;
    }
    QString deviceIdOf(CloudSyncService& engine, const QString& mac)
    {
        for (const SyncDevice& d : run(engine.loadDevices()))
            if (CloudSyncService::alnumId(d.mac) == CloudSyncService::alnumId(mac))
                return d.id;
        return {};
    }
};

} // namespace

TEST(CloudSyncView, ShowCodePairsAnotherDeviceThenUnlinkAndLeaveByKeysAndClicks)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.open();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-show-code")); }));
    EXPECT_TRUE(s.item(QStringLiteral("cloudsync-privacy")));
    // Down (held: auto-repeat) reaches the last row and stays; Up goes back.
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Down, true);
    s.release(Qt::Key_Down);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("cloudsync-enter-code")));
    s.key(Qt::Key_Up);
    ASSERT_TRUE(s.focusedOn(QStringLiteral("cloudsync-show-code")));

    // OK: the privacy notice first, then the code.
    s.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("OlvoConfirmDialog.qml") && s.item(QStringLiteral("olvo-confirm-ok")); }));
    s.arm();
    s.click(QStringLiteral("olvo-confirm-ok"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.text(QStringLiteral("quickpair-countdown")) == "Expires in 5:00"; }));
    EXPECT_TRUE(s.a->engine->privacyAcked());
    EXPECT_TRUE(s.a->engine->isPaired()) << "a device without a group joins its code's group";
    const QString code = s.shownCode();
    ASSERT_EQ(code.size(), 6);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("quickpair-done")));
    s.vt.advance(1000);
    EXPECT_EQ(s.text(QStringLiteral("quickpair-countdown")), "Expires in 4:59");
    // The first poll that gets an answer only counts the devices (one); a
    // poll the busy engine declined is asked again at the next tick, which
    // comes once the engine has nothing under way.
    auto* pair = s.top()->properties().value("controller").value<QuickPairController*>();
    ASSERT_TRUE(pair);
    for (int i = 0; i < 5 && !pair->baseCount(); ++i) {
        ASSERT_TRUE(olvotest::waitUntil([&] { return !pair->polling() && (pair->baseCount() || s.a->engine->idle()); }));
        if (!pair->baseCount())
            s.vt.advance(1000);
    }
    ASSERT_EQ(pair->baseCount(), 1);

    // The other device types the code; the sixth tick's poll sees it.
    run(s.b->engine->claimCode(code, std::nullopt));
    s.vt.advance(6000);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.top()->source().toString() == "qrc:/Olvo/screens/CloudSyncScreen.qml"; }));
    EXPECT_TRUE(s.item(QStringLiteral("cloudsync-sync-now")));
    EXPECT_TRUE(s.b->engine->isPaired());
    const QString idA = s.deviceIdOf(*s.a->engine, "VN:11:22:33:44:55");
    const QString idB = s.deviceIdOf(*s.a->engine, "VN:66:77:88:99:AA");
    ASSERT_TRUE(olvotest::waitUntil([&] {
        return s.item(CloudSyncScreen::deviceKey(idB)) && s.item(CloudSyncScreen::deviceKey(idA));
    }));
    EXPECT_EQ(s.text(CloudSyncScreen::deviceKey(idA) + "-title"), "Linux computer 4455");
    EXPECT_EQ(s.text(CloudSyncScreen::deviceKey(idB) + "-title"), "Linux computer 99AA");
    EXPECT_EQ(s.text(CloudSyncScreen::deviceKey(idA) + "-pill"), "This device");
    // This desktop is sent and shown as a computer, the other as a TV.
    EXPECT_TRUE(s.text(CloudSyncScreen::deviceKey(idA) + "-hint").contains(bidi::isolated("Linux")))
        << s.text(CloudSyncScreen::deviceKey(idA) + "-hint").toStdString();
    EXPECT_EQ(s.item(CloudSyncScreen::deviceKey(idA) + "-icon")->property("icon").toString(), QStringLiteral("\U0001F4BB"));
    EXPECT_TRUE(s.text(CloudSyncScreen::deviceKey(idB) + "-hint").contains(bidi::isolated("Android TV")));
    EXPECT_EQ(s.item(CloudSyncScreen::deviceKey(idB) + "-icon")->property("icon").toString(), QStringLiteral("\U0001F4FA"));

    // Two quick clicks on a device row open one dialog; OK within 400 ms
    // does nothing; Escape closes it.
    const int depth = s.nav.depth();
    s.click(CloudSyncScreen::deviceKey(idB));
    s.click(CloudSyncScreen::deviceKey(idB));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("SyncChoiceDialog.qml") && s.item(QStringLiteral("cloudsync-dev-unlink")); }));
    EXPECT_EQ(s.nav.depth(), depth + 1);
    auto* menu = qobject_cast<SyncChoiceDialog*>(s.top()->properties().value("dialog").value<QObject*>());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->icon(), QStringLiteral("\U0001F4FA")) << "the TV's menu shows a TV";
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-dev-cancel")); }));
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.nav.depth(), depth + 1);
    s.key(Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == depth; }));

    // Unlink the other device: the row, then Unlink, then the confirm.
    s.click(CloudSyncScreen::deviceKey(idB));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("SyncChoiceDialog.qml") && s.item(QStringLiteral("cloudsync-dev-unlink")); }));
    s.arm();
    s.click(QStringLiteral("cloudsync-dev-unlink"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("OlvoConfirmDialog.qml") && s.item(QStringLiteral("olvo-confirm-ok")); }));
    // The question keeps the device's name whole, in its own direction.
    auto* question = qobject_cast<OlvoConfirmDialog*>(s.top()->properties().value("dialog").value<QObject*>());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), "Unlink " + bidi::isolated("Linux computer 99AA") + "?");
    s.arm();
    s.key(Qt::Key_Right);
    s.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(CloudSyncScreen::deviceKey(idB)) == nullptr; }));
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.notices.contains("Device unlinked"); }));
    EXPECT_EQ(s.notices.iconOf("Device unlinked"), "linkOff") << "the broken link, not the default info";

    // Leave by the row at the end of the page.
    s.click(QStringLiteral("cloudsync-leave"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("OlvoConfirmDialog.qml") && s.item(QStringLiteral("olvo-confirm-ok")); }));
    s.arm();
    s.click(QStringLiteral("olvo-confirm-ok"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.a->engine->isPaired() && s.item(QStringLiteral("cloudsync-show-code")); }));
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.notices.contains("This device left the sync group"); }))
        << s.notices.messages().join("|").toStdString();
    EXPECT_EQ(s.notices.iconOf("This device left the sync group"), "linkOff");
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// The page builds its rows anew whenever the engine publishes a status (a
// sync starting and ending, say): focus stays on the row it was on.
TEST(CloudSyncView, FocusStaysOnItsRowWhileTheEngineSyncs)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.openPaired();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-sync-now")); }));
    s.key(Qt::Key_Down);
    ASSERT_TRUE(s.focusedOn(QStringLiteral("cloudsync-add-device")));
    QQuickItem* before = s.item(QStringLiteral("cloudsync-add-device"));
    auto sync = s.a->engine->syncNow();
    // The rows are rebuilt while it runs.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("cloudsync-add-device")) != before; }));
    run(std::move(sync));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-add-device")); }));
    s.key(Qt::Key_Down);
    const QString first = CloudSyncScreen::deviceKey(s.screen->devices()->first().id);
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(first); })) << first.toStdString();
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// The page's text follows the user's text scaling up to 1.3 times: the
// title, a row's title, hint and pill, an info card and a section header.
TEST(CloudSyncView, ThePageTextGrowsWithTheTextScaleUpToOnePointThree)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.openPaired();
    const QString own = CloudSyncScreen::deviceKey(s.deviceIdOf(*s.a->engine, "VN:11:22:33:44:55"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(own + "-pill") != nullptr; }));
    const auto pixels = [&](QQuickItem* it) { return it ? it->property("font").value<QFont>().pixelSize() : -1; };
    for (const double scale : {1.0, 1.2, 2.0}) {
        SCOPED_TRACE(scale);
        ThemeTokens::instance().setTextScale(scale);
        const double k = std::min(scale, 1.3);
        ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.stack));
        EXPECT_EQ(pixels(s.item("cloudsync-title")), qRound(20 * k));
        EXPECT_EQ(pixels(s.item("cloudsync-sync-now-title")), qRound(13 * k));
        EXPECT_EQ(pixels(s.item(own + "-hint")), qRound(11 * k));
        EXPECT_EQ(pixels(olvotest::findItem(s.item(own + "-pill"), "value-pill-text")), qRound(11 * k));
        EXPECT_EQ(pixels(s.item("section-header-text")), qRound(13 * k));
        EXPECT_TRUE(olvotest::layoutSound(*s.window));
    }
    ThemeTokens::instance().setTextScale(1.0);
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// A focused button's text reads (4.5:1 against the face the window draws)
// under every seller accent: quick pair's Done, the Leave question's
// destructive confirm and its Cancel.
TEST(CloudSyncView, FocusedButtonsReadUnderEverySellerAccent)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.openPaired();
    const auto underEveryAccent = [&](const QString& control) {
        for (const QColor& accent : olvotest::sellerAccents()) {
            SCOPED_TRACE(control.toStdString() + " under " + accent.name().toStdString());
            ThemeTokens::instance().setBrand(BrandTheme{accent, BrandTheme::defaults().background, BrandTheme::defaults().surface, false});
            ASSERT_TRUE(s.focusedOn(control));
            const olvotest::TextContrast c = olvotest::textContrast(*s.window, s.item(control));
            EXPECT_GE(c.worst, 4.5) << c.what.toStdString();
        }
        ThemeTokens::instance().setBrand(BrandTheme::defaults());
    };

    s.click(QStringLiteral("cloudsync-leave"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("OlvoConfirmDialog.qml") && s.focusedOn(QStringLiteral("olvo-confirm-cancel")); }));
    underEveryAccent(QStringLiteral("olvo-confirm-cancel"));
    s.key(Qt::Key_Right);
    underEveryAccent(QStringLiteral("olvo-confirm-ok"));
    s.key(Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("CloudSyncScreen.qml"); }));

    run(s.a->engine->ackPrivacy());
    s.click(QStringLiteral("cloudsync-add-device"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("QuickPairScreen.qml") && s.focusedOn(QStringLiteral("quickpair-done")); }));
    underEveryAccent(QStringLiteral("quickpair-done"));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// A change the backend refused was dropped on the way: the status card says
// when the sync went through and, beside it, that not all of it did.
TEST(CloudSyncView, AChangeTheBackendRefusedShowsBesideTheSyncedStatus)
{
    Stage s;
    ASSERT_TRUE(s.window);
    const PairStartResult code = run(s.a->engine->startPairing());
    run(s.b->engine->claimCode(code.code, std::nullopt));
    Channel film;
    film.id = QStringLiteral("1");
    film.name = QStringLiteral("Heat");
    film.type = QStringLiteral("movie");
    film.streamUrl = QStringLiteral("http://panel.example/movie/me/pw/1.mp4");
    s.controls->script(QStringLiteral("sync-state-push"), FixtureResponse::json(R"({"error":"forbidden"})", 403));
    s.a->engine->onFavorite(film, true);
    run(s.a->engine->syncNow());
    EXPECT_TRUE(s.a->engine->queue().isEmpty()) << "the refused change was dropped";
    s.open();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("cloudsync-status-detail")) != nullptr; }));
    EXPECT_EQ(s.screen->statusTitle(), QStringLiteral("Synced just now"));
    EXPECT_EQ(s.text(QStringLiteral("cloudsync-status-detail")), QStringLiteral("Something went wrong. Try again."));
    // A later pass that only pulls (the paced pull) did not bring the
    // change to the group: the card keeps telling it.
    s.vt.advance(60'000);
    run(s.a->engine->syncNow());
    EXPECT_TRUE(s.a->engine->queue().isEmpty());
    EXPECT_EQ(s.a->engine->status().phase, CloudSyncPhase::idle);
    EXPECT_EQ(s.text(QStringLiteral("cloudsync-status-detail")), QStringLiteral("Something went wrong. Try again."));
    // A later change that reaches the group ends it.
    s.controls->clearScripts();
    film.id = QStringLiteral("2");
    film.streamUrl = QStringLiteral("http://panel.example/movie/me/pw/2.mp4");
    s.a->engine->onFavorite(film, true);
    run(s.a->engine->syncNow());
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.text(QStringLiteral("cloudsync-status-detail")).isEmpty(); }));
    EXPECT_EQ(s.screen->statusTitle(), QStringLiteral("Synced just now"));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

namespace {

// How a key reaches the window: typed by a person, held on an X server
// (repeats as flagged pairs and one unflagged release and press at one
// time), or injected as `xdotool key --window` sends it (timestamps 0).
enum class KeyWay { typed, heldOnX11, injected };

const char* nameOf(KeyWay way)
{
    switch (way) {
    case KeyWay::typed: return "typed";
    case KeyWay::heldOnX11: return "held on X11";
    case KeyWay::injected: return "injected";
    }
    return "";
}

void sendKey(Stage& s, KeyWay way, int key, quint32 scanCode)
{
    switch (way) {
    case KeyWay::typed: olvotest::tapKey(s.window.get(), key); break;
    case KeyWay::heldOnX11: olvotest::holdKeyOnX11(s.window.get(), key, scanCode, 3, {1}); break;
    case KeyWay::injected: olvotest::injectedKey(s.window.get(), key, scanCode); break;
    }
}

} // namespace

// Escape in the code field, however it comes, leaves the screen open and
// the code as typed; from the Connect button it closes the screen, and the
// page has its focus back on the row that opened it. English and Arabic.
TEST(CloudSyncView, TheCodeFieldKeepsEscapeAndConnectHandsItToTheScreen)
{
    for (const char* language : {"en", "ar"}) {
        for (const KeyWay way : {KeyWay::typed, KeyWay::heldOnX11, KeyWay::injected}) {
            SCOPED_TRACE(std::string(language) + ", " + nameOf(way));
            Stage s;
            ASSERT_TRUE(s.window);
            L10nQml::instance().setLanguage(QString::fromLatin1(language));
            run(s.a->engine->ackPrivacy());
            s.open();
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-show-code")); }));
            s.key(Qt::Key_Down);
            ASSERT_TRUE(s.focusedOn(QStringLiteral("cloudsync-enter-code")));
            s.key(Qt::Key_Return);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("QuickPairScreen.qml") && s.focusedOn("quickpair-code-field"); }));
            auto* pair = s.top()->properties().value("controller").value<QuickPairController*>();
            ASSERT_TRUE(pair);
            s.key(Qt::Key_A, "a");
            s.key(Qt::Key_B, "b");
            ASSERT_EQ(pair->code(), "AB");

            sendKey(s, way, Qt::Key_Escape, olvotest::kX11Escape);
            EXPECT_TRUE(s.topIs("QuickPairScreen.qml")) << "Escape in the field closed the screen";
            EXPECT_FALSE(pair->closing());
            EXPECT_TRUE(s.focusedOn("quickpair-code-field"));
            EXPECT_EQ(pair->code(), "AB");

            s.key(Qt::Key_Down);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn("quickpair-connect"); }));
            olvotest::tapKey(s.window.get(), Qt::Key_Escape);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("CloudSyncScreen.qml"); }));
            EXPECT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-enter-code")); }));
            EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
        }
    }
}

// A dialog of the page that fails leaves the page free for the next one;
// after a dialog whose row went (an unlinked device), the focus is on the
// back chip, and Down from there reaches the first row. English and Arabic.
TEST(CloudSyncView, AfterADialogTheFocusIsOnThePageAndAFailedDialogFreesIt)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        Stage s;
        ASSERT_TRUE(s.window);
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        const PairStartResult code = run(s.a->engine->startPairing());
        run(s.b->engine->claimCode(code.code, std::nullopt));
        int asked = 0;
        s.open([&](CloudSyncScreenDeps& d) {
            d.confirm = [&asked](OlvoConfirmOptions o) -> QCoro::Task<bool> {
                if (asked++ == 0)
                    throw std::runtime_error("the dialog could not open");
                return showOlvoConfirm(nullptr, o);
            };
        });
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->devices() && s.screen->devices()->size() == 2; }));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-sync-now")); }));

        // Leave: the first dialog fails; the next one opens, and Escape
        // closes it with the focus back on its row.
        s.click(QStringLiteral("cloudsync-leave"));
        ASSERT_EQ(asked, 1);
        EXPECT_FALSE(s.screen->busy());
        s.click(QStringLiteral("cloudsync-leave"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("OlvoConfirmDialog.qml") && s.item(QStringLiteral("olvo-confirm-ok")); }));
        EXPECT_EQ(asked, 2);
        s.arm();
        s.key(Qt::Key_Escape);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("CloudSyncScreen.qml") && !s.screen->busy(); }));
        EXPECT_TRUE(s.a->engine->isPaired());

        EXPECT_TRUE(s.focusedOn(QStringLiteral("cloudsync-sync-now"))) << "a click moves no focus";

        // Unlink the other device by keys: its row goes, the focus lands on
        // the back chip.
        const QString other = CloudSyncScreen::deviceKey(s.screen->devices()->last().id);
        for (int i = 0; i < 3; ++i)
            s.key(Qt::Key_Down);
        ASSERT_TRUE(s.focusedOn(other)) << other.toStdString();
        s.key(Qt::Key_Return);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("SyncChoiceDialog.qml") && s.focusedOn(QStringLiteral("cloudsync-dev-cancel")); }));
        s.arm();
        s.key(Qt::Key_Up);
        ASSERT_TRUE(s.focusedOn(QStringLiteral("cloudsync-dev-unlink")));
        s.key(Qt::Key_Return);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("OlvoConfirmDialog.qml") && s.item(QStringLiteral("olvo-confirm-ok")); }));
        s.arm();
        s.click(QStringLiteral("olvo-confirm-ok"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.notices.contains(L10nQml::instance().strings().text("cloudSyncUnlinked")); }));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-back")); }));
        EXPECT_FALSE(s.focusedOn(QStringLiteral("cloudsync-sync-now")));
        s.key(Qt::Key_Down);
        EXPECT_TRUE(s.focusedOn(QStringLiteral("cloudsync-sync-now")));
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
}

TEST(CloudSyncView, OnATvTheCodeIsTypedOnTheKeypadAndTheMergeQuestionIsAnsweredByKeys)
{
    olvotest::TvProfile tv;
    Stage s;
    ASSERT_TRUE(s.window);
    const PairStartResult code = run(s.b->engine->startPairing());
    s.a->favourites << "http://panel.example/movie/me/pw/1.mp4";
    QuickPairDeps d = s.pairDeps(true);
    auto* controller = new QuickPairController(false, d);
    Route* route = quickPairRoute(controller);
    controller->setParent(route);
    std::optional<bool> result;
    // Read when the page closes: the pass that follows the link uploads the
    // favourites over loopback and ends the flag soon after.
    bool seedAtLink = false;
    controller->setOnClose([&](bool linked) {
        result = linked;
        seedAtLink = CloudSyncStore(s.a->prefs).seedPending();
        s.nav.popRoute(route, linked);
    });
    s.nav.pushRoute(route);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("code-keypad")); }));
    CodeKeypad* pad = controller->keypad();
    EXPECT_EQ(pad->columns(), 8) << "1280 wide: the keypad column is 520";
    s.arm(); // past the keypad's opening guard

    // A keyboard letter, a refused one, then the remote: Right and OK.
    s.key(Qt::Key_K, "k");
    s.key(Qt::Key_O, "O");
    EXPECT_EQ(controller->code(), "K");
    EXPECT_EQ(controller->statusText(), "Type the 6-character code shown on your other device. Back erases the last character.");
    s.key(Qt::Key_Right);
    s.press(Qt::Key_Return);
    s.press(Qt::Key_Return, true); // held: one press
    s.release(Qt::Key_Return);
    EXPECT_EQ(controller->code(), "KB");
    // Back erases; the rest of the code is typed.
    s.key(Qt::Key_Escape);
    s.key(Qt::Key_Escape);
    EXPECT_TRUE(controller->code().isEmpty());
    for (const QChar ch : code.code)
        s.key(QKeySequence(QString(ch))[0].key(), QString(ch).toLower());
    EXPECT_EQ(controller->code(), code.code);
    EXPECT_EQ(pad->focused(), CodeKeypadGrid::kConnect) << "complete: the highlight moves to Connect";
    s.key(Qt::Key_Return);

    // The merge question: "Merge with shared lists" first; OK answers after
    // the guard.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("SyncChoiceDialog.qml") && s.focusedOn("quickpair-merge-yes"); }));
    s.key(Qt::Key_Return);
    EXPECT_TRUE(s.topIs("SyncChoiceDialog.qml")) << "within 400 ms OK does nothing";
    s.arm();
    s.key(Qt::Key_Down);
    ASSERT_TRUE(s.focusedOn("quickpair-merge-no"));
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(CloudSyncStore(s.a->prefs).groupId(), code.syncGroupId);
    EXPECT_TRUE(seedAtLink) << "merge: this device's favourites are uploaded";
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

namespace {

QRectF boxOf(QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }

enum class Act { click, touch, ok };

// Opens the choice dialog over the page, checks that every card's label is
// drawn whole inside its card and the window, then answers with card
// `index` by `act`; the dialog's answer.
std::optional<QVariant> answerChoice(Stage& s, const QList<SyncChoice>& choices, int focusIndex, int index, Act act)
{
    auto* dialog = new SyncChoiceDialog(choices, focusIndex, QStringLiteral("\u21C4"), QStringLiteral("Question"), {});
    std::optional<std::optional<QVariant>> answer;
    dialog->setOnClose([&](std::optional<QVariant> v) { answer = v; });
    Route* route = SyncChoiceDialog::makeRoute(dialog);
    s.nav.pushRoute(route);
    const QString focusKey = choices.at(focusIndex).cardKey;
    EXPECT_TRUE(olvotest::waitUntil([&] { return route->phase() == Route::Settled && s.focusedOn(focusKey); }));
    const QRectF win(0, 0, s.window->width(), s.window->height());
    for (const SyncChoice& c : choices) {
        QQuickItem* card = s.item(c.cardKey);
        QQuickItem* label = s.item(c.cardKey + "-label");
        if (!card || !label) {
            ADD_FAILURE() << "no card " << c.cardKey.toStdString();
            return std::nullopt;
        }
        EXPECT_EQ(label->property("text").toString(), c.label);
        EXPECT_GE(card->width(), 300) << c.cardKey.toStdString();
        const double painted = label->property("contentWidth").toDouble();
        EXPECT_GT(painted, 10) << c.cardKey.toStdString();
        EXPECT_GE(label->width(), painted - 0.5) << c.cardKey.toStdString() << " is elided";
        EXPECT_TRUE(boxOf(card).contains(boxOf(label))) << c.cardKey.toStdString();
        EXPECT_TRUE(win.contains(boxOf(card))) << c.cardKey.toStdString();
        // The icon is drawn, at 20, centred beside its label.
        QQuickItem* icon = s.item(c.cardKey + "-icon");
        if (!icon) {
            ADD_FAILURE() << "no icon on " << c.cardKey.toStdString();
            return std::nullopt;
        }
        EXPECT_TRUE(icon->property("drawn").toBool()) << c.cardKey.toStdString();
        EXPECT_DOUBLE_EQ(icon->height(), 20) << c.cardKey.toStdString();
        EXPECT_NEAR(boxOf(icon).center().y(), boxOf(label).center().y(), 1) << c.cardKey.toStdString();
        EXPECT_NEAR(boxOf(icon).center().y(), boxOf(card).center().y(), 1) << c.cardKey.toStdString();
    }
    s.arm();
    const QString key = choices.at(index).cardKey;
    switch (act) {
    case Act::click: s.click(key); break;
    case Act::touch: {
        static QPointingDevice* screen = QTest::createTouchDevice();
        const QPoint c = boxOf(s.item(key)).center().toPoint();
        QTest::touchEvent(s.window.get(), screen).press(0, c);
        QTest::touchEvent(s.window.get(), screen).release(0, c);
        break;
    }
    case Act::ok:
        for (int i = focusIndex; i < index; ++i)
            s.key(Qt::Key_Down);
        for (int i = focusIndex; i > index; --i)
            s.key(Qt::Key_Up);
        EXPECT_TRUE(s.focusedOn(key)) << key.toStdString();
        s.key(Qt::Key_Return);
        break;
    }
    EXPECT_TRUE(olvotest::waitUntil([&] { return answer.has_value(); })) << key.toStdString();
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.top() != route; }));
    return answer.value_or(std::nullopt);
}

} // namespace

// The merge question and a device's menu draw each choice as a card across
// the dialog with its whole label, in English and Arabic; a click, a tap or
// OK on a card answers with that card's choice (a blind pick can no longer
// replace the device's lists).
TEST(CloudSyncView, EveryChoiceOfTheChoiceDialogIsReadableAndAnswersAsLabelled)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        Stage s;
        ASSERT_TRUE(s.window);
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        const QList<SyncChoice> merge = quickPairMergeChoices();
        const QList<SyncChoice> other = cloudSyncDeviceChoices(L10nQml::instance().strings(), false);
        const QList<SyncChoice> own = cloudSyncDeviceChoices(L10nQml::instance().strings(), true);
        for (const auto& [choices, focus] : {std::pair{merge, 0}, std::pair{other, int(other.size()) - 1},
                                             std::pair{own, int(own.size()) - 1}}) {
            for (int i = 0; i < choices.size(); ++i) {
                for (const Act act : {Act::click, Act::touch, Act::ok}) {
                    SCOPED_TRACE(choices.at(i).cardKey.toStdString() + " by " + std::to_string(int(act)));
                    const std::optional<QVariant> got = answerChoice(s, choices, focus, i, act);
                    const QVariant want = choices.at(i).value;
                    EXPECT_EQ(got.has_value(), want.isValid());
                    if (got && want.isValid()) {
                        EXPECT_EQ(got->toInt(), want.toInt());
                    }
                }
            }
        }
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
}

namespace {

// The first item named `name` that is shown (several layouts of a page may
// hold one).
QQuickItem* shownItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = shownItem(c, name))
            return hit;
    return nullptr;
}

QRectF sceneRect(QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }

struct CodeFieldLayout {
    const char* what;
    QSize window;
    double keyboard; // the height an on-screen keyboard covers
    double textScale;
    const char* language;
    bool oneRow; // the field and Connect share a row, no title
};

} // namespace

// The code field's page at window heights, with an on-screen keyboard and
// large text, in both directions: under 520 of available height the title
// goes and the field and Connect share one row (Connect at the end side);
// whatever stays in the part of the window the keyboard leaves, the focused
// control is in view, and the page's text grows at most 1.3 times.
TEST(CloudSyncView, TheCodeFieldPageFollowsTheAvailableHeightTheKeyboardAndTheTextScale)
{
    const CodeFieldLayout cases[] = {
        {"tall window", {1280, 820}, 0, 1.0, "en", false},
        {"under 520 high", {1280, 500}, 0, 1.0, "en", true},
        {"the keyboard leaves less than 520", {1280, 820}, 320, 1.0, "en", true},
        {"Arabic, tall", {1280, 820}, 0, 1.0, "ar", false},
        {"Arabic, under 520 high", {1280, 480}, 0, 1.0, "ar", true},
        {"large text is capped", {1280, 820}, 0, 2.0, "en", false},
        {"large text a little larger", {1280, 820}, 0, 1.15, "en", false},
        {"a small window, the keyboard up, large text: scrolled to the field", {800, 300}, 140, 2.0, "ar", true},
    };
    for (const CodeFieldLayout& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s(c.window);
        ASSERT_TRUE(s.window);
        L10nQml::instance().setLanguage(QString::fromLatin1(c.language));
        ThemeTokens::instance().setTextScale(c.textScale);
        QuickPairDeps d = s.pairDeps(false);
        auto* controller = new QuickPairController(false, d);
        Route* route = quickPairRoute(controller);
        controller->setParent(route);
        std::optional<bool> result;
        controller->setOnClose([&](bool linked) {
            result = linked;
            s.nav.popRoute(route, linked);
        });
        s.nav.pushRoute(route);
        ASSERT_TRUE(olvotest::waitUntil([&] { return route->phase() == Route::Settled && s.focusedOn("quickpair-code-field"); }));
        QQuickItem* page = s.item(QStringLiteral("quickpair-page"));
        ASSERT_TRUE(page);
        if (c.keyboard > 0)
            page->setProperty("keyboardInset", c.keyboard);
        for (const char* ch : {"a", "b", "c", "2", "3", "4"})
            s.key(QKeySequence(QString::fromLatin1(ch).toUpper())[0].key(), QString::fromLatin1(ch));
        EXPECT_EQ(controller->code(), "ABC234");

        const QRectF inView(0, 0, c.window.width(), c.window.height() - c.keyboard);
        QQuickItem* field = s.item(QStringLiteral("quickpair-code-field"));
        QQuickItem* connect = s.item(QStringLiteral("quickpair-connect"));
        QQuickItem* status = shownItem(s.stack, QStringLiteral("quickpair-status"));
        QQuickItem* title = s.item(QStringLiteral("quickpair-enter-title"));
        ASSERT_TRUE(field && connect && status && title);
        EXPECT_EQ(title->isVisible(), !c.oneRow);
        EXPECT_TRUE(olvotest::waitUntil([&] { return inView.contains(sceneRect(field)); }))
            << "the focused field is in view: " << sceneRect(field).y() << " + " << field->height();
        const QRectF f = sceneRect(field), b = sceneRect(connect);
        const bool rtl = QLatin1String(c.language) == QLatin1String("ar");
        if (c.oneRow) {
            EXPECT_NEAR(f.center().y(), b.center().y(), 1.0) << "one row";
            if (rtl)
                EXPECT_LE(b.right(), f.left()) << "Connect at the end side";
            else
                EXPECT_GE(b.left(), f.right()) << "Connect at the end side";
        } else {
            EXPECT_GE(b.top(), f.bottom()) << "Connect under the field";
            EXPECT_NEAR(rtl ? b.left() : b.right(), rtl ? f.left() : f.right(), 1.0) << "Connect at the end side";
        }
        EXPECT_GE(std::min(f.left(), b.left()), 0);
        EXPECT_LE(std::max(f.right(), b.right()), c.window.width());
        const int scaled = qRound(14 * std::min(c.textScale, 1.3));
        EXPECT_EQ(status->property("font").value<QFont>().pixelSize(), scaled) << "the status line's text";

        // Down leaves the field for Connect, which comes into view; Escape
        // there closes the screen.
        s.key(Qt::Key_Down);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn("quickpair-connect") && inView.contains(sceneRect(connect)); }))
            << sceneRect(connect).y();
        s.key(Qt::Key_Escape);
        ASSERT_TRUE(olvotest::waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(*result);
        ThemeTokens::instance().setTextScale(1.0);
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
}

namespace {

// Pushes the quick-pair screen in one of its modes over the page.
QuickPairController* openQuickPair(Stage& s, bool showCode, bool tv)
{
    QuickPairDeps d = s.pairDeps(tv);
    auto* controller = new QuickPairController(showCode, d);
    Route* route = quickPairRoute(controller);
    controller->setParent(route);
    controller->setOnClose([&s, route](bool linked) { s.nav.popRoute(route, linked); });
    s.nav.pushRoute(route);
    EXPECT_TRUE(olvotest::waitUntil([&] { return route->phase() == Route::Settled; }));
    return controller;
}

} // namespace

// Every face of cloud sync and quick pair is laid out soundly (the layout
// check) in English and Arabic at 1280×820 and 1920×1080: the unpaired
// explanation with the privacy notice, the code shown, the code field and
// the TV keypad, the merge question, the paired status with the device
// list and a device's menu, offline and paused.
TEST(CloudSyncView, EveryCloudSyncAndQuickPairFaceIsLaidOutSoundly)
{
    {
        Stage s;
        ASSERT_TRUE(s.window);
        s.open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-show-code")); }));
        EXPECT_TRUE(s.item(QStringLiteral("cloudsync-privacy")));
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "unpaired";

        run(s.a->engine->ackPrivacy());
        openQuickPair(s, true, false);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.text(QStringLiteral("quickpair-countdown")).startsWith("Expires"); }));
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "show code";
        s.key(Qt::Key_Escape);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("CloudSyncScreen.qml"); }));

        openQuickPair(s, false, false);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn("quickpair-code-field"); }));
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "enter code";
    }
    {
        olvotest::TvProfile tv;
        Stage s;
        ASSERT_TRUE(s.window);
        openQuickPair(s, false, true);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("code-keypad")); }));
        s.arm();
        s.key(Qt::Key_A, "a");
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "code keypad";
        auto* merge = new SyncChoiceDialog(quickPairMergeChoices(), 0, QStringLiteral("\u21C4"),
                                           L10nQml::instance().strings().text("quickPairMergeTitle"),
                                           L10nQml::instance().strings().text("quickPairMergeBody"));
        Route* route = SyncChoiceDialog::makeRoute(merge);
        s.nav.pushRoute(route);
        ASSERT_TRUE(olvotest::waitUntil([&] { return route->phase() == Route::Settled && s.focusedOn("quickpair-merge-yes"); }));
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "merge question";
    }
    {
        Stage s;
        ASSERT_TRUE(s.window);
        const PairStartResult code = run(s.a->engine->startPairing());
        run(s.b->engine->claimCode(code.code, std::nullopt));
        s.open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->devices() && s.screen->devices()->size() == 2; }));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-sync-now")); }));
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "paired with two devices";

        const QString other = CloudSyncScreen::deviceKey(s.screen->devices()->last().id);
        s.click(other);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("SyncChoiceDialog.qml") && s.focusedOn(QStringLiteral("cloudsync-dev-cancel")); }));
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "device menu";
        s.key(Qt::Key_Escape);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.topIs("CloudSyncScreen.qml"); }));

        s.controls->script("sync-state-pull", FixtureResponse::json(R"({"error":"down"})", 503));
        run(s.a->engine->syncNow());
        ASSERT_EQ(s.a->engine->status().phase, CloudSyncPhase::offline);
        const auto statusTitle = [&] {
            QQuickItem* it = s.item(QStringLiteral("cloudsync-status"));
            return it ? it->property("row").toMap().value(QStringLiteral("title")).toString() : QString();
        };
        ASSERT_TRUE(olvotest::waitUntil([&] { return statusTitle().startsWith("Offline"); })) << statusTitle().toStdString();
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "offline";

        s.controls->script("sync-state-pull", FixtureResponse::json(QByteArray(9 * 1024 * 1024, ' ')));
        run(s.a->engine->syncNow());
        ASSERT_EQ(s.a->engine->status().phase, CloudSyncPhase::paused);
        ASSERT_TRUE(olvotest::waitUntil([&] { return statusTitle().startsWith("Sync paused"); })) << statusTitle().toStdString();
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule)) << "paused";
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
}

namespace {

// Every item from `name` up to the window is fully opaque (fades ended).
bool opaque(Stage& s, const QString& name)
{
    QQuickItem* it = s.item(name);
    if (!it)
        return false;
    for (; it; it = it->parentItem()) {
        if (it->opacity() < 1.0)
            return false;
    }
    return true;
}

// The TV keypad at a window width: 1280 puts it beside the code (8
// columns), 800 under it (6 columns).
void tvKeypadShot(int width, const char* name, int columns)
{
    olvotest::TvProfile tv;
    Stage s({width, 820});
    ASSERT_TRUE(s.window);
    QuickPairDeps d = s.pairDeps(true);
    auto* controller = new QuickPairController(false, d);
    Route* route = quickPairRoute(controller);
    controller->setParent(route);
    s.nav.pushRoute(route);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("code-keypad")); }));
    ASSERT_EQ(controller->keypad()->columns(), columns);
    s.arm();
    s.key(Qt::Key_A, "a");
    s.key(Qt::Key_B, "b");
    s.key(Qt::Key_Down);
    ASSERT_TRUE(olvotest::waitUntil([&] { return route->phase() == Route::Settled && opaque(s, "code-keypad"); }));
    ASSERT_TRUE(olvotest::saveShot(*s.window, QString::fromLatin1(name)));
}

} // namespace

void cloudSyncShots()
{
    tvKeypadShot(1280, "cloudsync_tv_keypad_8.png", 8);
    tvKeypadShot(800, "cloudsync_tv_keypad_6.png", 6);
    {
        // Paired with three devices, then the merge question over the page.
        Stage s;
        ASSERT_TRUE(s.window);
        const PairStartResult code = run(s.a->engine->startPairing());
        run(s.b->engine->claimCode(code.code, std::nullopt));
        Device c(s.vt, s.dir.file("c.json"), s.api, "VN:CC:CC:CC:CC:01");
        s.a->engine->forgetPairingCode(); // the first code was used
        run(c.engine->claimCode(run(s.a->engine->startPairing()).code, std::nullopt));
        s.open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->devices() && s.screen->devices()->size() == 3; }));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-sync-now")) && opaque(s, "cloudsync-leave"); }));
        ASSERT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("cloudsync_paired_three.png")));
        auto* merge = new SyncChoiceDialog(quickPairMergeChoices(), 0, QStringLiteral("\u21C4"),
                                           L10nQml::instance().strings().text("quickPairMergeTitle"),
                                           L10nQml::instance().strings().text("quickPairMergeBody"));
        Route* route = SyncChoiceDialog::makeRoute(merge);
        s.nav.pushRoute(route);
        ASSERT_TRUE(olvotest::waitUntil([&] { return route->phase() == Route::Settled && s.focusedOn("quickpair-merge-yes") && opaque(s, "quickpair-merge-yes"); }));
        ASSERT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("cloudsync_merge_question.png")));
    }
    {
        // The device list fails: the error card and Retry.
        Stage s;
        ASSERT_TRUE(s.window);
        run(s.a->engine->startPairing());
        s.controls->script("sync-devices-manage", FixtureResponse::json(R"({"error":"down"})", 503));
        s.open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return opaque(s, QStringLiteral("cloudsync-retry")); }));
        ASSERT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("cloudsync_load_error.png")));
    }
    {
        // A focused row under a light accent (a green seller) reads: its
        // title stands out from the card around it.
        ThemeTokens::instance().setBrand(BrandTheme{QColor(0x22, 0xC5, 0x5E), BrandTheme::defaults().background,
                                                    BrandTheme::defaults().surface, false});
        Stage s;
        ASSERT_TRUE(s.window);
        s.open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-show-code")) && opaque(s, "cloudsync-show-code"); }));
        QQuickItem* tile = s.item(QStringLiteral("cloudsync-show-code"));
        QQuickItem* title = s.item(QStringLiteral("cloudsync-show-code-title"));
        ASSERT_TRUE(tile && title);
        // The card's face has taken its focused colour (it fades in).
        QObject* look = tile->property("controller").value<QObject*>();
        QQuickItem* face = nullptr;
        for (QQuickItem* c : tile->childItems())
            if (!face && c->inherits("QQuickRectangle") && c->isVisible())
                face = c;
        ASSERT_TRUE(look && face);
        ASSERT_TRUE(olvotest::waitUntil([&] { return face->property("color").value<QColor>() == look->property("fill").value<QColor>(); }));
        QImage shot;
        ASSERT_TRUE(olvotest::waitUntil([&] { return !(shot = s.window->grabWindow()).isNull(); }));
        const QRectF t = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        // The card just before the title (the gap after the badge), against
        // the title's own colour.
        const QColor card = shot.pixelColor(QPoint(int(t.left()) - 5, int(t.center().y())));
        const QColor text = title->property("color").value<QColor>();
        EXPECT_GE(AppTheme::contrast(card, text), 7.0) << "card " << card.name().toStdString() << " text " << text.name().toStdString();
        ASSERT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("cloudsync_focused_green.png")));
        ThemeTokens::instance().setBrand(BrandTheme::defaults());
    }
    {
        // Arabic: mirrored, inside the window, the focused row visible.
        Stage s;
        ASSERT_TRUE(s.window);
        L10nQml::instance().setLanguage(QStringLiteral("ar"));
        s.open();
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("cloudsync-show-code")) && opaque(s, "cloudsync-show-code"); }));
        QQuickItem* back = s.item(QStringLiteral("cloudsync-back"));
        QQuickItem* title = s.item(QStringLiteral("cloudsync-title"));
        QQuickItem* row = s.item(QStringLiteral("cloudsync-show-code"));
        ASSERT_TRUE(back && title && row);
        const QRectF b = back->mapRectToScene(back->boundingRect());
        const QRectF t = title->mapRectToScene(title->boundingRect());
        const QRectF r = row->mapRectToScene(row->boundingRect());
        EXPECT_GT(b.left(), t.left()) << "the back chip stands at the right in Arabic";
        EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << "the title beside it";
        const QRectF win(0, 0, s.window->width(), s.window->height());
        EXPECT_TRUE(win.contains(b) && win.contains(r));
        ASSERT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("cloudsync_arabic.png")));
    }
}

TEST(CloudSyncView, XvfbScreenshots)
{
    olvotest::shotsUnderXvfb(cloudSyncShots, QStringLiteral("CloudSyncView.XvfbScreenshots"), 180'000, QStringLiteral("cloudsync_"),
                             {"tv_keypad_8", "tv_keypad_6", "paired_three", "merge_question", "load_error", "focused_green", "arabic"});
}
