// The home as a person drives it: keys through the platform's key handling
// and the app's key router into the real window (held keys with their
// auto-repeat pairs included), the return from the playlist manager with
// its Back guard and the notice it leaves behind.
#include "l10n/l10n_qml.h"
#include "models/playlists_snapshot.h"
#include "navigation/navigator.h"
#include "screens/home_screen.h"
#include "screens/playlists_fakes.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/app_snackbar.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/home_v2/home_v2_focus_map.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using namespace home_nodes;
using olvotest::findItem;
using olvotest::holdKey;
using olvotest::tapKey;

namespace {

const QString kArtifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");

struct HomeStage {
    explicit HomeStage(QSize size = {1280, 820}, const QString& language = QStringLiteral("en"))
        : prefs(dir.file(QStringLiteral("prefs.json"))), storage(&prefs)
    {
        // OK presses are debounced across the process: each stage's clock
        // starts far from the last one's.
        static qint64 start = 1'700'000'000'000LL;
        start += 100'000'000;
        clock.setNow(start);
        Clock::install(&clock);
        StorageService::installInstance(&storage);
        KeyboardState::instance().clear();
        olvotest::installKeyRouter();
        L10nQml::instance().setLanguage(language);
        Navigator::setRoot(&nav);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const QQmlError& e : w)
                warnings.append(e.toString());
        });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        if (!window) {
            ADD_FAILURE() << c.errorString().toStdString();
            return;
        }
        window->resize(size);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        homeRoute = nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeScreen.qml")), {}, RouteTransition{}));
        olvotest::waitUntil([this] { return item(QStringLiteral("homeScreen")) != nullptr; }, 3000);
        QQuickItem* screen = item(QStringLiteral("homeScreen"));
        home = screen ? qobject_cast<HomeScreen*>(screen->property("controller").value<QObject*>()) : nullptr;
        if (!home) {
            ADD_FAILURE() << "no home controller";
            return;
        }
        home->factsSource = [this, language]() {
            HomeFacts f;
            f.liveCount = 24;
            f.moviesCount = 12;
            f.seriesCount = 6;
            f.liveSynced = f.moviesSynced = f.seriesSynced = true;
            f.languageCode = language;
            return f;
        };
        home->openPlaylists = [this]() {
            return nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml")), {}, RouteTransition{}));
        };
        home->rebuild();
        window->requestActivate();
        olvotest::waitUntil([this] { return window->isActive(); }, 2000);
        olvotest::waitUntil([this] { return focusedOnHome(); }, 2000);
    }
    ~HomeStage()
    {
        window.reset();
        Navigator::setRoot(nullptr);
        StorageService::installInstance(nullptr);
        Clock::install(nullptr);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        PlaylistsRepository::instance().apply(std::nullopt);
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    bool focusedOnHome() const
    {
        QQuickItem* f = window->activeFocusItem();
        return f && f->objectName() == QLatin1String("homeKeys");
    }
    // Two playlists: the home draws its playlist chip.
    void twoPlaylists()
    {
        PlaylistsSnapshot s;
        s.playlists = {playlistsfake::entry("a", "Sample Panel", PlaylistType::xtream, true), playlistsfake::entry("b", "Sport Panel")};
        s.max = 10;
        s.fetchedAtMs = clock.nowMs();
        PlaylistsRepository::instance().apply(s);
        olvotest::run(PlaylistsRepository::instance().setActive(QStringLiteral("a")));
        home->rebuild();
    }
    bool exitDialogOpen() const { return nav.depth() == 2 && nav.current()->isDialog(); }
    void save(const QString& name)
    {
        olvotest::spin(300);
        QDir().mkpath(kArtifacts);
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(kArtifacts + QLatin1Char('/') + name));
    }

    olvotest::TempDir dir;
    ManualClock clock;
    Prefs prefs;
    StorageService storage;
    Navigator nav;
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stack = nullptr;
    Route* homeRoute = nullptr;
    HomeScreen* home = nullptr;
};

} // namespace

// Qt reports each auto-repeat as a release and press pair: the pair is one
// step, never two.
TEST(HomeWindow, AHeldArrowMovesOneTilePerRepeat)
{
    struct Case {
        int from;
        int key;
        int repeats;
        int to;
    };
    const Case cases[] = {
        {live, Qt::Key_Right, 1, series},   // press + one repeat: two steps
        {library, Qt::Key_Left, 1, movies},
        {live, Qt::Key_Right, 0, movies},   // a plain press and release: one step
        {live, Qt::Key_Right, 5, library},  // the row's end holds
    };
    HomeStage s;
    ASSERT_TRUE(s.home);
    ASSERT_EQ(s.home->layout(), HomeV2Layout::tv);
    for (const Case& c : cases) {
        s.home->setFocused(c.from);
        holdKey(s.window.get(), c.key, c.repeats);
        EXPECT_EQ(s.home->focused(), c.to) << "from " << c.from << " key " << c.key << " repeats " << c.repeats;
        EXPECT_TRUE(s.focusedOnHome());
    }
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

// A held Back is one Back: held on the playlist manager it pops the manager
// and its repeats, long after the home's return guard, ask nothing more; at
// the root it opens one exit dialog that stays open.
TEST(HomeWindow, AHeldBackIsOneBack)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    s.twoPlaylists();
    s.home->setFocused(chip);
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Return);
    ASSERT_EQ(s.nav.depth(), 2);
    olvotest::waitUntil([&] { return s.item(QStringLiteral("pageA")) != nullptr; }, 2000);
    s.clock.advance(1000);
    olvotest::keyEvent(s.window.get(), true, Qt::Key_Escape);
    EXPECT_EQ(s.nav.depth(), 1) << "the press pops the manager";
    for (int i = 0; i < 15; ++i) { // 1.5 s of repeats
        s.clock.advance(100);
        olvotest::keyEvent(s.window.get(), false, Qt::Key_Escape, true);
        olvotest::keyEvent(s.window.get(), true, Qt::Key_Escape, true);
    }
    olvotest::keyEvent(s.window.get(), false, Qt::Key_Escape);
    EXPECT_EQ(s.nav.depth(), 1) << "no exit dialog from the repeats";

    s.clock.advance(1000);
    holdKey(s.window.get(), Qt::Key_Escape, 6);
    ASSERT_TRUE(s.exitDialogOpen()) << "depth " << s.nav.depth();
    olvotest::spin(500); // the dialog's entrance
    s.clock.advance(500);
    tapKey(s.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 1; }, 2000)) << "its own Back closes it";
}

// The playlist manager leaves by Back or by a switch's return to the first
// route: either way a Back within 700 ms of the return does nothing, the
// keys are the home's again, and a later Back asks whether to exit.
TEST(HomeWindow, ReturnFromThePlaylistManagerGuardsBackAndRefocuses)
{
    for (const bool bySwitch : {false, true}) {
        SCOPED_TRACE(bySwitch ? "switch" : "Back");
        HomeStage s;
        ASSERT_TRUE(s.home);
        s.twoPlaylists();
        ASSERT_TRUE(s.home->chipVisible());
        s.home->setFocused(chip);
        s.clock.advance(1000);
        tapKey(s.window.get(), Qt::Key_Return);
        ASSERT_EQ(s.nav.depth(), 2) << "OK on the chip opens the manager";
        olvotest::waitUntil([&] { return s.item(QStringLiteral("pageA")) != nullptr; }, 2000);
        if (bySwitch) {
            s.nav.popToFirst();
        } else {
            s.clock.advance(1000);
            tapKey(s.window.get(), Qt::Key_Escape); // the page's route back handler pops it
        }
        ASSERT_EQ(s.nav.depth(), 1);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOnHome(); }, 2000)) << "the home takes its keys back";
        s.clock.advance(300);
        tapKey(s.window.get(), Qt::Key_Escape);
        EXPECT_EQ(s.nav.depth(), 1) << "a second Back within 700 ms of the return";
        s.clock.advance(500);
        tapKey(s.window.get(), Qt::Key_Escape);
        EXPECT_TRUE(s.exitDialogOpen()) << "a Back after the guard";
    }
}

TEST(HomeWindow, ASwitchNoticeRaisedElsewhereShowsWhenTheHomeIsBack)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    s.twoPlaylists();
    s.home->setFocused(chip);
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Return);
    ASSERT_EQ(s.nav.depth(), 2);
    AppSnackbar::instance().hideCurrent();
    PlaylistsRepository::instance().raiseNotice({PlaylistNoticeKind::switched, QStringLiteral("Sport Panel")});
    EXPECT_TRUE(PlaylistsRepository::instance().notice().has_value()) << "kept while the manager is on top";
    s.nav.popToFirst();
    ASSERT_TRUE(olvotest::waitUntil([] { return AppSnackbar::instance().shown(); }, 3000));
    EXPECT_TRUE(AppSnackbar::instance().message().contains(QStringLiteral("Sport Panel")))
        << AppSnackbar::instance().message().toStdString();
    EXPECT_FALSE(PlaylistsRepository::instance().notice().has_value());
    s.save(QStringLiteral("home_switch_notice.png"));
}
