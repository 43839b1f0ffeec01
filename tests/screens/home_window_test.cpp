// The home as a person drives it: keys through the platform's key handling
// and the app's key router into the real window (held keys with their
// auto-repeat pairs included), the return from the playlist manager with
// its Back guard and the notice it leaves behind.
#include "branding/brand_theme.h"
#include "l10n/l10n_qml.h"
#include "models/playlists_snapshot.h"
#include "navigation/navigator.h"
#include "screens/home_screen.h"
#include "services/cloudsync/cloudsync_service.h"
#include "screens/playlists_fakes.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "design/olvo_tokens.h"
#include "support/quick_items.h"
#include "support/route_stack.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/window_frames.h"
#include "support/window_keys.h"
#include "utils/app_snackbar.h"
#include "widgets/app_status_bar.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/home_v2/home_v2_data.h"
#include "widgets/home_v2/home_v2_focus_map.h"
#include "widgets/home_v2/home_v2_metrics.h"
#include "widgets/home_v2/home_v2_rail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QTest>
#include <QTextLayout>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace home_nodes;
using olvotest::findItem;
using olvotest::holdKey;
using olvotest::tapKey;

namespace {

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
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const QQmlError& e : w)
                warnings.append(e.toString());
        });
        window = olvotest::openStackWindow(engine, nav, size, stack);
        if (!window)
            return;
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
    // The first visible item of that name (a layout may keep a hidden twin).
    QQuickItem* shownItem(const QString& name) const
    {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* it) -> QQuickItem* {
            if (!it->isVisible())
                return nullptr;
            if (it->objectName() == name)
                return it;
            for (QQuickItem* c : it->childItems())
                if (QQuickItem* hit = walk(c))
                    return hit;
            return nullptr;
        };
        return walk(window->contentItem());
    }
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
    // OK on the playlist chip opens the playlist manager over the home; a
    // second later it stands there.
    bool openPlaylistManager()
    {
        twoPlaylists();
        home->setFocused(chip);
        clock.advance(1000);
        tapKey(window.get(), Qt::Key_Return);
        if (nav.depth() != 2)
            return false;
        olvotest::waitUntil([this] { return item(QStringLiteral("pageA")) != nullptr; }, 2000);
        clock.advance(1000);
        return true;
    }
    // The TV rail stands where its reveal of the focused entry leaves it,
    // or, with the focus off the rail, at its start end.
    bool railAtRest() const
    {
        QQuickItem* rail = item(QStringLiteral("homeV2.rail"));
        QQuickItem* list = item(QStringLiteral("homeV2.railList"));
        if (!rail || !list)
            return true;
        const double x = list->property("contentX").toDouble();
        const double max = rail->property("maxScroll").toDouble();
        const bool mirrored = rail->property("mirrored").toBool();
        const auto fromStart = [&](double v) { return mirrored ? max - v : v; };
        const int i = -1 - home->focused();
        if (home->focused() >= 0 || i >= rail->property("count").toInt())
            return std::abs(fromStart(x)) < 0.5;
        const QSizeF view(rail->property("viewWidth").toDouble(), rail->property("viewHeight").toDouble());
        const double to = std::clamp(HomeV2RailGeometry::of(HomeV2Metrics::of(view)).reveal(i, fromStart(x)), 0.0, std::max(0.0, max));
        return std::abs(fromStart(to) - x) < 0.5;
    }
    // The picture of what the window shows, and the check of its layout.
    void save(const QString& name)
    {
        ASSERT_TRUE(olvotest::waitUntil([this] { return olvotest::routesAtRest(stack) && railAtRest(); }));
        EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule)) << name.toStdString();
        EXPECT_TRUE(olvotest::saveShot(*window, name));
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

// The home's glows and gradients are shader effects: each one's shader loads
// and draws, and none brings Qt's run-time shader compiler into the process
// (the effects module's own types would, through its private plugin).
TEST(HomeWindow, GlowsAndGradientsDrawWithoutTheRunTimeShaderCompiler)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    s.twoPlaylists();
    ASSERT_TRUE(olvotest::nextFrame(s.window.get()));
    ASSERT_TRUE(olvotest::nextFrame(s.window.get()));
    std::vector<QQuickItem*> effects;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
        if (it->inherits("QQuickShaderEffect") && it->isVisible())
            effects.push_back(it);
        for (QQuickItem* c : it->childItems())
            walk(c);
    };
    walk(s.window->contentItem());
    ASSERT_FALSE(effects.empty()) << "the home draws no glow";
    for (QQuickItem* e : effects) {
        // ShaderEffect.Error is 2; its log says which shader failed.
        EXPECT_NE(e->property("status").toInt(), 2) << e->property("log").toString().toStdString();
        EXPECT_FALSE(e->property("fragmentShader").toUrl().isEmpty());
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6ShaderTools")) << "the run-time shader compiler was loaded";
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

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
    ASSERT_TRUE(s.openPlaylistManager());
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
    ASSERT_TRUE(olvotest::waitUntil([&] { return olvotest::routesAtRest(s.stack); })) << "the dialog's entrance ends";
    s.clock.advance(500); // past its guard
    tapKey(s.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 1; }, 2000)) << "its own Back closes it";
}

// On a real X server a held Back now and then gives a repeat as a plain
// release and press at one timestamp (4 of 57 in a 3 s hold): those pairs
// are repeats too, so holding Escape on the playlist manager pops it and
// asks nothing more; a press well after a release is a Back of its own.
TEST(HomeWindow, AHeldBackWithX11sUnflaggedRepeatPairsIsOneBack)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    ASSERT_TRUE(s.openPlaylistManager());
    olvotest::holdKeyOnX11(s.window.get(), Qt::Key_Escape, olvotest::kX11Escape, 90, {8, 30, 31, 70},
                           [&](int ms) { s.clock.advance(ms); });
    EXPECT_EQ(s.nav.depth(), 1) << "the manager popped and no exit dialog opened";
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOnHome(); }, 2000));

    // A new press 120 ms after the release, past the home's return guard.
    s.clock.advance(1000);
    olvotest::x11Time() += 120;
    olvotest::x11Key(s.window.get(), true, Qt::Key_Escape, olvotest::kX11Escape);
    EXPECT_TRUE(s.exitDialogOpen()) << "depth " << s.nav.depth();
    olvotest::x11Time() += 80;
    olvotest::x11Key(s.window.get(), false, Qt::Key_Escape, olvotest::kX11Escape);
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

// Keys sent by XSendEvent (a remote-control daemon, `xdotool key --window`)
// all carry the time 0: every Back among them is a Back of its own, so the
// playlist manager opened and closed by such keys closes each time.
TEST(HomeWindow, InjectedKeysAtOneTimeLeaveThePlaylistManagerEveryTime)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    s.twoPlaylists();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        s.home->setFocused(chip);
        s.clock.advance(1000);
        olvotest::injectedKey(s.window.get(), Qt::Key_Return, olvotest::kX11Return);
        ASSERT_EQ(s.nav.depth(), 2) << "OK opens the manager";
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("pageA")) != nullptr; }, 2000));
        s.clock.advance(1000);
        olvotest::injectedKey(s.window.get(), Qt::Key_Escape, olvotest::kX11Escape);
        ASSERT_EQ(s.nav.depth(), 1) << "Back leaves it";
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOnHome(); }, 2000));
    }
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

// The home's clock follows a language switch at once, in the language's
// own format: 12 hours with "AM"/"PM" in English, 24 hours in German, the
// Arabic period words in Arabic, as every clock of the app shows it.
TEST(HomeWindow, TheClockFollowsALanguageSwitchAtOnce)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    QQuickItem* clock = nullptr;
    ASSERT_TRUE(olvotest::waitUntil([&] { return (clock = s.shownItem(QStringLiteral("homeV2.clock"))) != nullptr; }));
    struct Case {
        const char* language;
        const char* pattern;
    };
    const Case cases[] = {
        {"en", "^\\d{1,2}:\\d\\d (AM|PM)$"},
        {"de", "^\\d\\d:\\d\\d$"},
        {"ar", "(\u0635|\u0645)"},
        {"en", "^\\d{1,2}:\\d\\d (AM|PM)$"},
    };
    for (const Case& c : cases) {
        L10nQml::instance().setLanguage(QString::fromLatin1(c.language));
        const QString text = clock->property("text").toString();
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pattern)).match(text).hasMatch()) << c.language << ": " << text.toStdString();
        AppClockTextController shared;
        EXPECT_EQ(text, shared.text()) << c.language << ": the app's one clock format";
    }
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

namespace {

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void seedMovies(HomeStage& s, int n)
{
    for (int i = 0; i < n; ++i) {
        Channel c;
        c.id = QStringLiteral("m%1").arg(i);
        c.name = QStringLiteral("Film %1 (2020)").arg(i);
        c.type = QStringLiteral("movie");
        c.groupTitle = QStringLiteral("Drama");
        c.streamUrl = QStringLiteral("http://127.0.0.1/m%1.mp4").arg(i);
        olvotest::run(s.storage.addRecentlyWatched(c));
    }
    s.home->reload();
    olvotest::waitUntil([&] { return s.home->resumeCount() == n && s.home->hasHero(); }, 3000);
}

} // namespace

// Arabic on the TV layout: the tiles, the hero text and its actions, the
// shades under the text, the brand with its pill and the rail all start at
// the right; the hero picture still fills its box, and the rail keeps the
// entry that the keys focus in view.
TEST(HomeWindow, RightToLeftTvLayoutMirrorsAsAWhole)
{
    HomeStage s({1280, 820}, QStringLiteral("ar"));
    ASSERT_TRUE(s.home);
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    const QString language = QStringLiteral("ar");
    s.home->factsSource = [language]() {
        HomeFacts f;
        f.liveCount = 24;
        f.moviesCount = 12;
        f.seriesCount = 6;
        f.liveSynced = f.moviesSynced = f.seriesSynced = true;
        f.languageCode = language;
        AuthStatus record;
        record.status = QStringLiteral("unknown"); // the offline pill
        f.deviceRecord = record;
        return f;
    };
    for (int i = 0; i < 8; ++i) {
        olvotest::run(s.storage.setVodPosition(QStringLiteral("m%1").arg(i), 30 * 60'000, true));
        olvotest::run(s.storage.setVodDuration(QStringLiteral("m%1").arg(i), 33 * 60'000));
    }
    seedMovies(s, 8);
    ASSERT_EQ(s.home->resumeCount(), 8);
    // The hero's detail reads from the right: its Latin category first, then
    // the time left.
    {
        QQuickItem* detail = s.item(QStringLiteral("homeV2.heroDetail"));
        ASSERT_TRUE(detail);
        ASSERT_TRUE(olvotest::waitUntil([&] { return detail->property("text").toString().contains(QStringLiteral("3")); }));
        const QString text = detail->property("text").toString();
        const qsizetype category = text.indexOf(QStringLiteral("Drama"));
        const qsizetype left = text.indexOf(QChar(0x0645)); // the time left's first letter
        ASSERT_GE(category, 0) << text.toStdString();
        ASSERT_GE(left, 0) << text.toStdString();
        const QFont font = detail->property("font").value<QFont>();
        EXPECT_GT(olvotest::drawnX(text, int(category), Qt::LayoutDirectionAuto, font),
                  olvotest::drawnX(text, int(left), Qt::LayoutDirectionAuto, font))
            << "the category at the right: " << text.toStdString();
    }
    // The longer rail moves back to its start end (the right).
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.railAtRest(); }));
    const double W = s.window->width();
    const QRectF win(0, 0, W, s.window->height());
    const auto rect = [&](const QString& name) {
        QQuickItem* i = s.item(name);
        EXPECT_TRUE(i && i->isVisible()) << name.toStdString();
        return i ? sceneRect(i) : QRectF();
    };

    double lastX = W + 1;
    for (int i = 0; i < 4; ++i) {
        const QRectF r = rect(QStringLiteral("homeV2.node.%1").arg(i));
        EXPECT_TRUE(win.contains(r)) << "tile " << i;
        EXPECT_LT(r.center().x(), lastX) << "tile " << i << " after tile " << i - 1 << " toward the left";
        lastX = r.center().x();
    }
    for (const char* line : {"homeV2.heroLabel", "homeV2.heroTitle", "homeV2.heroDetail"}) {
        QQuickItem* text = s.item(QString::fromLatin1(line));
        ASSERT_TRUE(text) << line;
        const QRectF r = sceneRect(text);
        EXPECT_GT(r.center().x(), W / 2) << line << " on the right";
        EXPECT_NEAR(r.right(), W - 0.05 * W, 1) << line << " at the start margin";
        EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << line << " drawn from the right";
    }
    const QRectF resume = rect(QStringLiteral("homeV2.node.40"));
    EXPECT_GT(resume.center().x(), W / 2) << "the hero actions on the right";
    EXPECT_TRUE(win.contains(resume));
    const QRectF picture = rect(QStringLiteral("homeV2.heroPicture"));
    EXPECT_LE(picture.left(), 0.5);
    EXPECT_GE(picture.right(), W - 0.5) << "the picture fills the hero box";
    const QRectF shadeStart = rect(QStringLiteral("homeV2.heroShadeStart"));
    EXPECT_NEAR(shadeStart.right(), W, 1) << "the shade under the text sits at the right edge";
    EXPECT_NEAR(rect(QStringLiteral("homeV2.heroShadeEnd")).left(), 0, 1);
    const QRectF brand = rect(QStringLiteral("homeV2.brand"));
    EXPECT_GT(brand.center().x(), W / 2);
    EXPECT_NEAR(rect(QStringLiteral("homeV2.brandRow")).right(), brand.right(), 1) << "the brand at the start of its slot";
    const QRectF pill = rect(QStringLiteral("homeV2.node.36"));
    EXPECT_LE(pill.right(), brand.left() + 1);
    EXPECT_GE(pill.right(), brand.left() - 40) << "the pill beside the brand";

    // The rail: its first entry at the right, in view; the physical Left
    // arrow walks toward its end, each focused entry shown whole.
    const QRectF first = rect(QStringLiteral("homeV2.node.-1"));
    EXPECT_TRUE(win.contains(first)) << "the first entry shows";
    EXPECT_GT(first.center().x(), rect(QStringLiteral("homeV2.node.-2")).center().x());
    s.home->setFocused(home_nodes::rail(0));
    for (int i = 1; i < 8; ++i) {
        tapKey(s.window.get(), Qt::Key_Left);
        ASSERT_EQ(s.home->focused(), home_nodes::rail(i));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.railAtRest(); })) << "the rail glides to entry " << i;
        const QRectF r = rect(QStringLiteral("homeV2.node.%1").arg(home_nodes::rail(i)));
        EXPECT_GE(r.left(), -0.5) << "entry " << i;
        EXPECT_LE(r.right(), W + 0.5) << "entry " << i;
    }
    s.save(QStringLiteral("home_rtl_tv.png"));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

// The classic layout keeps its top bar physical in Arabic: the chip at the
// left, settings at the right, as the focus map that the keys walk has it.
TEST(HomeWindow, RightToLeftClassicTopBarAgreesWithItsFocusMap)
{
    HomeStage s({800, 290}, QStringLiteral("ar"));
    ASSERT_TRUE(s.home);
    s.twoPlaylists();
    ASSERT_EQ(s.home->layout(), HomeV2Layout::none);
    olvotest::waitUntil([&] {
        return s.item(QStringLiteral("homeClassic.chip")) && s.item(QStringLiteral("homeClassic.settings"))
               && s.item(QStringLiteral("homeClassic.card.0")) && s.item(QStringLiteral("homeClassic.card.1"));
    });
    const double W = s.window->width();
    QQuickItem* chipItem = s.item(QStringLiteral("homeClassic.chip"));
    QQuickItem* settingsItem = s.item(QStringLiteral("homeClassic.settings"));
    QQuickItem* card0 = s.item(QStringLiteral("homeClassic.card.0"));
    QQuickItem* card1 = s.item(QStringLiteral("homeClassic.card.1"));
    ASSERT_TRUE(chipItem && settingsItem && card0 && card1);
    EXPECT_GT(sceneRect(card0).center().x(), sceneRect(card1).center().x()) << "the cards start at the right";
    EXPECT_LT(sceneRect(chipItem).center().x(), W / 2) << "the chip at the physical left";
    EXPECT_GT(sceneRect(settingsItem).center().x(), W / 2) << "settings at the physical right";
    s.home->setFocused(live);
    tapKey(s.window.get(), Qt::Key_Up);
    EXPECT_EQ(s.home->focused(), settings) << "up from the start-side card: the button above it";
    tapKey(s.window.get(), Qt::Key_Left);
    EXPECT_EQ(s.home->focused(), chip) << "the physical Left arrow reaches the chip at the left";
    s.save(QStringLiteral("home_rtl_classic.png"));
}

// The phone layout: tile counts grouped by the language's rule as the TV
// tiles group them, and the hero picture decoded by the phone's width rule
// (640 to 1600 pixels, rounded up to 64), not the TV's 1920.
TEST(HomeWindow, PhoneTilesGroupTheirCountsAndTheHeroDecodesAtThePhoneWidth)
{
    struct Case {
        QSize size;
        const char* language;
        const char* liveCount;
        int decodeWidth;
    };
    const Case cases[] = {
        {{390, 844}, "de", "12.345", 640},
        {{1000, 420}, "fr", "12\u00A0345", 1024},
        {{390, 844}, "en", "12,345", 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        HomeStage s(c.size, QString::fromLatin1(c.language));
        ASSERT_TRUE(s.home);
        const QString language = QString::fromLatin1(c.language);
        s.home->factsSource = [language]() {
            HomeFacts f;
            f.liveCount = 12345;
            f.moviesCount = 1200;
            f.seriesCount = 6;
            f.liveSynced = f.moviesSynced = f.seriesSynced = true;
            f.languageCode = language;
            return f;
        };
        seedMovies(s, 1);
        ASSERT_EQ(s.home->layout(), HomeV2Layout::phone);
        olvotest::waitUntil([&] { return s.shownItem(QStringLiteral("homeV2.count.0")) && s.item(QStringLiteral("homeV2.heroPicture")); });
        QQuickItem* count = s.shownItem(QStringLiteral("homeV2.count.0"));
        ASSERT_TRUE(count);
        QQuickItem* text = count->childItems().value(0);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.liveCount));
        QQuickItem* picture = s.item(QStringLiteral("homeV2.heroPicture"));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->property("sourceSize").toSize().width(), c.decodeWidth);
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
}

// The rail's entries, the hero's Resume and "See all": OK and clicks play
// the entry through the resume player, "See all" opens the continue-watching
// page, and the return from it guards Back for 700 ms.
TEST(HomeWindow, RailHeroAndSeeAllResumeOrOpenTheContinueWatchingPage)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    QStringList resumed;
    s.home->resumePlayer = [&resumed](QObject*, Channel c) -> QCoro::Task<void> {
        resumed << c.id;
        co_return;
    };
    // Pulls asked of cloud sync: the page asks once it shows, the home each
    // time it is back on top.
    QList<SyncReason> asked;
    s.home->syncIfStale = [&asked](SyncReason reason) { asked << reason; };
    seedMovies(s, 3);
    ASSERT_EQ(s.home->resumeCount(), 3);
    const QString heroId = s.home->resume().at(HomeV2Data::heroIndex(s.home->resume())).id;

    // OK on an entry, with its press and release through the window.
    s.home->setFocused(home_nodes::rail(1));
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Return);
    EXPECT_EQ(resumed, QStringList({s.home->resume().at(1).id}));

    // A click on another entry's card.
    ASSERT_TRUE(olvotest::waitUntil([&] { return olvotest::routesAtRest(s.stack) && s.railAtRest(); }));
    QQuickItem* card = s.shownItem(QStringLiteral("homeV2.railTitle.2"));
    ASSERT_NE(card, nullptr);
    const QPointF above = card->mapToScene(QPointF(card->width() / 2, -30));
    QTest::mouseClick(s.window.get(), Qt::LeftButton, Qt::NoModifier, above.toPoint());
    EXPECT_EQ(resumed.size(), 2);
    EXPECT_EQ(resumed.last(), s.home->resume().at(2).id);

    // The hero's Resume.
    s.home->setFocused(home_nodes::hero);
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Return);
    ASSERT_EQ(resumed.size(), 3);
    EXPECT_EQ(resumed.last(), heroId);

    // "See all" opens the page; Escape comes back, and Back is guarded.
    s.home->setFocused(home_nodes::rail(3));
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Return);
    ASSERT_EQ(s.nav.depth(), 2);
    ASSERT_TRUE(olvotest::waitUntil([&] {
        QQuickItem* title = s.item(QStringLiteral("cw-title"));
        return title && title->isVisible() && s.item(QStringLiteral("cw-tile-movie|m0"));
    }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return asked.contains(SyncReason::continueWatching); }));
    EXPECT_FALSE(asked.contains(SyncReason::home));
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Escape);
    ASSERT_EQ(s.nav.depth(), 1);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOnHome(); }, 2000));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !asked.isEmpty() && asked.last() == SyncReason::home; }));
    s.clock.advance(300);
    tapKey(s.window.get(), Qt::Key_Escape);
    EXPECT_EQ(s.nav.depth(), 1) << "a Back within 700 ms of the return";
    s.clock.advance(500);
    tapKey(s.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(s.exitDialogOpen());
    EXPECT_EQ(resumed.size(), 3);
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

// The entry that plays moves to the front of "Recently Watched": the focus
// on return is on that entry, not on whatever now stands at its old place.
TEST(HomeWindow, AfterAnEntryPlaysTheFocusStaysOnItAtTheFront)
{
    HomeStage s;
    ASSERT_TRUE(s.home);
    seedMovies(s, 4);
    ASSERT_EQ(s.home->resume().at(2).id, QStringLiteral("m1"));
    StorageService* store = &s.storage;
    QList<Channel> played;
    s.home->resumePlayer = [store, &played](QObject*, Channel c) -> QCoro::Task<void> {
        played << c;
        co_await store->addRecentlyWatched(c); // what playing it leaves behind
    };
    s.home->setFocused(home_nodes::rail(2));
    s.clock.advance(1000);
    tapKey(s.window.get(), Qt::Key_Return);
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.front().id, QStringLiteral("m1"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.home->resume().at(0).id == QLatin1String("m1"); }));
    EXPECT_EQ(s.home->focused(), home_nodes::rail(0)) << "the entry that played, now first";
    // What the window lights is that entry's tile.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.railAtRest(); }));
    QQuickItem* lit = s.item(QStringLiteral("homeV2.node.-1"));
    ASSERT_TRUE(lit);
    EXPECT_TRUE(lit->property("focused").toBool());
    QQuickItem* title = s.shownItem(QStringLiteral("homeV2.railTitle.0"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Film 1 (2020)"));
    s.save(QStringLiteral("home_rail_focus_after_play.png"));
}

// A short rail starts where its language reads from: its first entry at
// the home's start margin, the left in English and the right in Arabic.
TEST(HomeWindow, AShortRailStartsAtTheReadingSide)
{
    for (const char* language : {"en", "ar"}) {
        for (const int n : {1, 3}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(n));
            HomeStage s({1280, 820}, QString::fromLatin1(language));
            ASSERT_TRUE(s.home);
            seedMovies(s, n);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.railAtRest(); }));
            ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.window->contentItem()));
            QQuickItem* first = s.item(QStringLiteral("homeV2.node.-1"));
            ASSERT_TRUE(first);
            const QRectF a = sceneRect(first);
            const double W = s.window->width();
            if (QString::fromLatin1(language) == QLatin1String("ar"))
                EXPECT_NEAR(a.right(), W - 0.05 * W, 1) << "at the right margin";
            else
                EXPECT_NEAR(a.left(), 0.05 * W, 1) << "at the left margin";
            if (n == 3)
                s.save(QStringLiteral("home_short_rail_%1.png").arg(QString::fromLatin1(language)));
        }
    }
}

// Every state the home's window tests draw, in English and Arabic at both
// window sizes, the exit dialog over the TV home, and the classic and phone
// shapes in both languages: what is drawn has room, is in view, is not cut,
// starts at the reading side and draws its icons.
TEST(HomeWindow, EveryShapeIsLaidOutSoundlyInBothDirections)
{
    struct Shape {
        QSize size;
        const char* what;
    };
    std::vector<std::pair<olvotest::LayoutPass, const char*>> runs;
    for (const olvotest::LayoutPass& p : olvotest::layoutPasses())
        runs.push_back({p, "tv"});
    for (const char* language : {"en", "ar"}) {
        runs.push_back({{QString::fromLatin1(language), {800, 290}}, "classic"});
        runs.push_back({{QString::fromLatin1(language), {390, 844}}, "phone"});
        runs.push_back({{QString::fromLatin1(language), {1000, 420}}, "phone landscape"});
    }
    for (const auto& [pass, shape] : runs) {
        SCOPED_TRACE(pass.name() + " " + shape);
        HomeStage s(pass.size, pass.language);
        ASSERT_TRUE(s.home);
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "empty rail";
        s.twoPlaylists();
        seedMovies(s, 8);
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "a full rail and the playlist chip";
        if (std::string(shape) != "tv" || pass.size.width() == 1280) {
            EXPECT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("home_layout_%1_%2_%3x%4.png")
                                                          .arg(QString::fromLatin1(shape).replace(u' ', u'_'), pass.language)
                                                          .arg(pass.size.width()).arg(pass.size.height())));
        }
        for (const int node : {int(home_nodes::hero), int(chip), int(settings), home_nodes::rail(5), home_nodes::rail(8)}) {
            s.home->setFocused(node);
            EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "focus " << node;
        }
        if (std::string(shape) == "tv") {
            // Back on the home asks whether to leave.
            olvotest::keyEvent(s.window.get(), true, Qt::Key_Escape);
            olvotest::keyEvent(s.window.get(), false, Qt::Key_Escape);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.exitDialogOpen() && olvotest::routesAtRest(s.stack); }));
            EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "the exit dialog";
            EXPECT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("home_exit_dialog_%1_%2x%3.png")
                                                          .arg(pass.language).arg(pass.size.width()).arg(pass.size.height())));
        }
    }
}

// Under a seller's green, the hero's Resume draws no accent border while
// another control has the focus: at rest its outline is the neutral one of
// the other buttons, focused the ring in the accent, so the two read apart.
TEST(HomeWindow, ResumeShowsTheAccentOnlyWhileFocused)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        ThemeTokens::instance().setBrand(BrandTheme{QColor(0x22, 0xC5, 0x5E), BrandTheme::defaults().background,
                                                    BrandTheme::defaults().surface, false});
        HomeStage s({1280, 820}, QString::fromLatin1(language));
        ASSERT_TRUE(s.home);
        seedMovies(s, 3);
        QQuickItem* border = nullptr;
        ASSERT_TRUE(olvotest::waitUntil([&] { return (border = s.shownItem(QStringLiteral("homeV2.resumeBorder"))) != nullptr; }));
        const auto topEdge = [&] {
            EXPECT_TRUE(olvotest::waitUntil([&] { return olvotest::sceneAtRest(s.window->contentItem()); }));
            const QImage shot = s.window->grabWindow();
            // The pixel row the outline's top edge mostly covers.
            const QPointF p = border->mapToScene(QPointF(border->width() / 2, 0.5));
            return shot.pixelColor(int(p.x()), int(p.y()));
        };
        s.home->setFocused(live);
        const QColor rest = topEdge();
        EXPECT_LT(rest.hslSaturationF(), 0.3) << "a neutral outline at rest: " << rest.name().toStdString();
        EXPECT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("home_resume_rest_%1.png").arg(QLatin1String(language))));
        s.home->setFocused(home_nodes::hero);
        const QColor lit = topEdge();
        EXPECT_GT(lit.hslSaturationF(), 0.4) << "the ring in the accent: " << lit.name().toStdString();
        EXPECT_GT(lit.lightnessF() - rest.lightnessF(), 0.25) << rest.name().toStdString() << " → " << lit.name().toStdString();
        EXPECT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("home_resume_focused_%1.png").arg(QLatin1String(language))));
    }
    ThemeTokens::instance().setBrand(BrandTheme::defaults());
}

// The account pill with its second line (the playlist's expiry and the
// devices in use) keeps both lines inside its edge and starts them at the
// reading side, on the TV and the phone layouts, in both directions.
TEST(HomeWindow, TheAccountPillsTwoLinesStayInsideIt)
{
    std::vector<std::pair<olvotest::LayoutPass, const char*>> runs;
    for (const olvotest::LayoutPass& p : olvotest::layoutPasses())
        runs.push_back({p, "tv"});
    for (const char* language : {"en", "ar"}) {
        runs.push_back({{QString::fromLatin1(language), {390, 844}}, "phone"});
        runs.push_back({{QString::fromLatin1(language), {1000, 420}}, "phone_landscape"});
    }
    for (const auto& [pass, shape] : runs) {
        SCOPED_TRACE(pass.name() + " " + shape);
        HomeStage s(pass.size, pass.language);
        ASSERT_TRUE(s.home);
        const QString language = pass.language;
        s.home->factsSource = [language]() {
            HomeFacts f;
            f.liveCount = 24;
            f.moviesCount = 12;
            f.seriesCount = 6;
            f.liveSynced = f.moviesSynced = f.seriesSynced = true;
            f.languageCode = language;
            AuthStatus record;
            record.status = QStringLiteral("active");
            f.deviceRecord = record;
            PlaylistSubscription sub;
            sub.status = QStringLiteral("Active");
            sub.expDate = QDateTime(QDate(2027, 1, 2), QTime(0, 0));
            sub.secondsLeft = 3 * 24 * 3600;
            sub.activeCons = 1;
            sub.maxConnections = 2;
            f.playlistSub = sub;
            return f;
        };
        s.home->rebuild();
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.home->statusShown(); }));
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
        s.home->setFocused(36);
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "the pill focused";
        EXPECT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("home_pill_%1_%2_%3x%4.png").arg(QLatin1String(shape), pass.language)
                                                      .arg(pass.size.width()).arg(pass.size.height())));
    }
}

// A phone tile's caption that does not fit its lines drops whole parts: in
// German at 1000×800 "Favoriten · Weiterschauen · Verlauf" shows as
// "Favoriten · Weiterschauen", never cut after a separator.
TEST(HomeWindow, APhoneTilesCaptionDropsWholeParts)
{
    HomeStage s({1000, 800}, QStringLiteral("de"));
    ASSERT_TRUE(s.home);
    ASSERT_EQ(s.home->layout(), HomeV2Layout::phone);
    QQuickItem* sub = s.shownItem(QStringLiteral("homeV2Phone.sub.3"));
    ASSERT_TRUE(sub);
    // What the Text shows: the first of its variants whose words fit its
    // lines (Qt's multi-length text).
    const QStringList variants = sub->property("text").toString().split(QChar(0x9C));
    const QFont font = sub->property("font").value<QFont>();
    const int maxLines = sub->property("maximumLineCount").toInt();
    QString shown;
    for (const QString& v : variants) {
        QTextLayout layout(v, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(sub->width());
            ++lines;
        }
        layout.endLayout();
        if (lines <= maxLines) {
            shown = v;
            break;
        }
    }
    EXPECT_EQ(variants.first(), QStringLiteral("Favoriten · Weiterschauen · Verlauf"));
    EXPECT_EQ(shown, QStringLiteral("Favoriten · Weiterschauen"));
    EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
    EXPECT_TRUE(olvotest::saveShot(*s.window, QStringLiteral("home_phone_de_1000x800.png")));
}
