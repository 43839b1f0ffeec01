// The continue-watching page in a real window over real storage and the
// real parental guard: keys through the app's key router (arrows, OK press
// and release, OK held, the menu key, Escape) and mouse clicks (left plays,
// right opens the options); the OK that opened the page and the OK that
// chose in the options never play; finished titles and the progress
// captions; removal with its focus fallback and a tile hidden for good; a
// locked guard hiding identity-only rows until unlocked; an older load
// never setting the rows last; right-to-left geometry; under Xvfb,
// screenshots of the rows, the empty page, Arabic and a seller's theme (its
// colours checked in the picture).
#include "branding/brand_theme.h"
#include "design/olvo_tokens.h"
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/continue_watching_screen.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/route_stack.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "theme/app_theme.h"
#include "utils/async_result.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"

#include <QAccessible>
#include <QImage>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const QString kScope = QStringLiteral("~pl:0a1b2c3d");

Channel item(const QString& id, const QString& name, const QString& type, const QString& group = "Films")
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = "http://own.example.com/" + type + "/me/pw/" + id + ".mkv";
    c.type = type;
    c.groupTitle = group;
    return c;
}

QString rowText(const Channel& c) { return QString::fromUtf8(QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact)); }

struct Stage {
    olvotest::TempDir dir;
    ManualClock clock;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<ParentalService> parental;
    std::unique_ptr<ParentalGuard> guard;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QList<QQmlError> warnings;
    QQuickItem* stack = nullptr;
    QPointer<ContinueWatchingScreen> screen;
    QPointer<Route> route;
    QStringList played;
    QStringList snacks;
    int optionsAsked = 0;
    // The app's own options sheet instead of an answer the test gives.
    bool realOptions = false;
    std::shared_ptr<AsyncResult<std::optional<LibraryOption>>> choice;

    explicit Stage(QSize size = {1280, 820}, const QString& language = "en")
    {
        Clock::install(&clock);
        KeyboardState::instance().clear();
        olvotest::installKeyRouter();
        L10nQml::instance().setLanguage(language);
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        prefs->setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(prefs.get());
        storage->setScope(kScope);
        parental = std::make_unique<ParentalService>(prefs.get(), &clock);
        guard = std::make_unique<ParentalGuard>(parental.get(), &clock);
        guard->init();
        window = olvotest::openStackWindow(engine, nav, size, stack, &warnings);
        if (!window)
            return;
        window->show();
        olvotest::showFirstPage(nav, *window);
    }
    ~Stage()
    {
        window.reset();
        Navigator::setRoot(nullptr);
        Clock::install(nullptr);
        L10nQml::instance().setLanguage("en");
        KeyboardState::instance().clear();
    }
    void seed(const QList<Channel>& continueRows, const QList<Channel>& liveRows = {})
    {
        QStringList a, b;
        for (const Channel& c : continueRows)
            a << rowText(c);
        for (const Channel& c : liveRows)
            b << rowText(c);
        prefs->setStringList("continue_watching" + kScope, a);
        prefs->setStringList("recently_watched_live" + kScope, b);
    }
    void position(const QString& id, qint64 pos, std::optional<qint64> dur)
    {
        prefs->setInt(StorageService::positionKey(id, kScope), pos);
        if (dur)
            prefs->setInt(StorageService::durationKey(id, kScope), *dur);
    }
    ContinueWatchingScreen::Deps deps()
    {
        ContinueWatchingScreen::Deps d;
        d.storage = storage.get();
        d.guard = guard.get();
        d.navigator = &nav;
        d.clock = &clock;
        d.isTv = [] { return false; };
        d.play = [this](QObject*, Channel c) -> QCoro::Task<void> {
            played << ContinueWatchingScreen::tileKey(c);
            co_return;
        };
        if (!realOptions) {
            d.options = [this](Channel) -> QCoro::Task<std::optional<LibraryOption>> {
                ++optionsAsked;
                return AsyncResult<std::optional<LibraryOption>>::wait(choice);
            };
        }
        d.snack = [this](const QString& m) { snacks << m; };
        return d;
    }
    void open()
    {
        choice = std::make_shared<AsyncResult<std::optional<LibraryOption>>>();
        route = ContinueWatchingScreen::route(deps());
        screen = route->properties().value("screen").value<ContinueWatchingScreen*>();
        nav.pushRoute(route);
        ASSERT_TRUE(olvotest::waitUntil([&] { return !screen->loading() && olvotest::routesAtRest(stack) && laidOut(); }));
    }
    // The rows are drawn once every tile of the model has its item.
    bool laidOut()
    {
        for (const QVariant& r : screen->rowsModel())
            for (const QVariant& t : r.toMap().value("tiles").toList())
                if (!tile(t.toMap().value("key").toString()))
                    return false;
        return true;
    }
    QQuickItem* tile(const QString& key) { return olvotest::findItem(stack, "cw-tile-" + key); }
    void key(int k) { olvotest::tapKey(window.get(), k); }
    void click(const QString& key, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem* t = tile(key);
        ASSERT_NE(t, nullptr) << key.toStdString();
        const QPointF c = t->mapToScene(QPointF(t->width() / 2, t->width() * 9 / 32));
        QTest::mouseClick(window.get(), button, Qt::NoModifier, c.toPoint());
    }
    bool shoot(const char* name)
    {
        if (!olvotest::waitUntil([&] { return olvotest::routesAtRest(stack) && laidOut(); }))
            return false;
        window->update();
        olvotest::waitUntil([&] { return olvotest::sceneAtRest(window->contentItem()); }, 5000);
        return olvotest::saveShot(*window, QStringLiteral("continue_watching_") + QLatin1String(name) + QStringLiteral(".png"));
    }
};

const Channel kFilmA = item("4711", "Heat (1995)", "movie");
const Channel kFilmB = item("4712", "Ronin (1998)", "movie");
const Channel kEpisode = item("ep_93", "Show S1 E2", "series", "Drama");
const Channel kNews = item("n1", "News 24", "live", "News");

} // namespace

// OK as X11 and XSendEvent deliver it: a hold opens the options and plays
// nothing, also when a repeat of it comes as a plain release and press; a
// tap plays.
TEST(ContinueWatchingScreen, AnOkHeldOrTappedOnX11PlaysOrOpensTheOptionsNeverBoth)
{
    Stage s;
    s.seed({kFilmA, kFilmB});
    s.open();
    for (const olvotest::OkSequence& seq : olvotest::okSequences()) {
        SCOPED_TRACE(seq.name);
        s.played.clear();
        s.optionsAsked = 0;
        s.clock.advance(1000);
        seq.send(s.window.get(), [&](int ms) { s.clock.advance(ms); });
        if (seq.held) {
            EXPECT_EQ(s.optionsAsked, 1);
            s.choice->complete(std::nullopt);
            ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->optionsOpen(); }));
            s.choice = std::make_shared<AsyncResult<std::optional<LibraryOption>>>();
            EXPECT_TRUE(s.played.isEmpty());
        } else {
            EXPECT_EQ(s.played, QStringList({"movie|4711"}));
            EXPECT_EQ(s.optionsAsked, 0);
        }
    }
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

TEST(ContinueWatchingScreen, KeysAndClicksMoveFocusPlayAndOpenTheOptions)
{
    Stage s;
    s.seed({kFilmA, kEpisode, kFilmB}, {kNews});
    s.open();
    EXPECT_EQ(s.screen->focusKey(), "movie|4711");
    EXPECT_TRUE(s.screen->hintShown());

    // Arrows: along the films row, down to series (the column held where
    // it can be), down to live, up past the first row to the back button.
    const struct {
        int key;
        const char* focus;
    } moves[] = {
        {Qt::Key_Right, "movie|4712"}, {Qt::Key_Right, "movie|4712"}, {Qt::Key_Down, "series|ep_93"},
        {Qt::Key_Down, "live|n1"},     {Qt::Key_Down, "live|n1"},     {Qt::Key_Up, "series|ep_93"},
        {Qt::Key_Up, "movie|4711"},    {Qt::Key_Up, "cw-back"},       {Qt::Key_Down, "movie|4711"},
    };
    for (const auto& m : moves) {
        s.key(m.key);
        EXPECT_EQ(s.screen->focusKey(), m.focus) << m.focus;
    }
    // The focused tile is the one drawn as focused.
    EXPECT_TRUE(s.tile("movie|4711")->findChild<QQuickItem*>()->property("focused").toBool());

    // OK press and release plays; OK held opens the options once and its
    // release plays nothing.
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.played, QStringList({"movie|4711"}));
    olvotest::holdKey(s.window.get(), Qt::Key_Return, 3);
    EXPECT_EQ(s.optionsAsked, 1);
    EXPECT_EQ(s.played.size(), 1);
    // A second request while the sheet is open does nothing.
    s.key(Qt::Key_Menu);
    EXPECT_EQ(s.optionsAsked, 1);
    s.choice->complete(std::nullopt);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->optionsOpen(); }));

    // The menu key opens it too; Play from the sheet plays.
    s.choice = std::make_shared<AsyncResult<std::optional<LibraryOption>>>();
    s.key(Qt::Key_Menu);
    EXPECT_EQ(s.optionsAsked, 2);
    s.choice->complete(LibraryOption::play);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.played.size() == 2; }));

    // Mouse: a click plays at once, a right click opens the options.
    s.click("series|ep_93");
    EXPECT_EQ(s.played.last(), "series|ep_93");
    EXPECT_EQ(s.screen->focusKey(), "series|ep_93");
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->optionsOpen(); }));
    s.choice = std::make_shared<AsyncResult<std::optional<LibraryOption>>>();
    s.click("live|n1", Qt::RightButton);
    EXPECT_EQ(s.optionsAsked, 3);
    EXPECT_EQ(s.played.size(), 3);
    s.choice->complete(std::nullopt);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->optionsOpen(); }));

    // OK on the back button, and Escape, close the page.
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    EXPECT_EQ(s.screen->focusKey(), "cw-back");
    s.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.route || s.route->isDone(); }));
    EXPECT_EQ(s.played.size(), 3);

    s.open();
    s.key(Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.route || s.route->isDone(); }));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

TEST(ContinueWatchingScreen, TheOkThatOpenedThePageOrChoseInTheSheetNeverPlays)
{
    Stage s;
    s.seed({kFilmA, kFilmB});
    // OK went down on the home and is still held while the page opens.
    olvotest::keyEvent(s.window.get(), true, Qt::Key_Return);
    s.open();
    olvotest::keyEvent(s.window.get(), false, Qt::Key_Return, true);
    olvotest::keyEvent(s.window.get(), true, Qt::Key_Return, true);
    olvotest::keyEvent(s.window.get(), false, Qt::Key_Return);
    EXPECT_TRUE(s.played.isEmpty());
    EXPECT_EQ(s.optionsAsked, 0);
    // The next press is the user's own.
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.played, QStringList({"movie|4711"}));

    // Remove chosen with OK on key-down: the tile goes, focus moves to the
    // neighbour, and the release of that OK does not play the neighbour.
    s.played.clear();
    olvotest::keyEvent(s.window.get(), true, Qt::Key_Return);
    olvotest::keyEvent(s.window.get(), false, Qt::Key_Return, true);
    olvotest::keyEvent(s.window.get(), true, Qt::Key_Return, true);
    ASSERT_EQ(s.optionsAsked, 1);
    s.choice->complete(LibraryOption::remove);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->optionsOpen(); }));
    EXPECT_EQ(s.screen->focusKey(), "movie|4712");
    olvotest::keyEvent(s.window.get(), false, Qt::Key_Return);
    EXPECT_TRUE(s.played.isEmpty());
    EXPECT_EQ(s.snacks, QStringList({AppLocalizations::forLanguageCode("en").cwRemovedSnack()}));
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.played, QStringList({"movie|4712"}));
}

TEST(ContinueWatchingScreen, FinishedTitlesLeaveAndProgressReadsAsAPercentage)
{
    Stage s;
    const Channel done = item("m1", "Done (2001)", "movie");
    const Channel nearEnd = item("m2", "Short (2002)", "movie");
    const Channel noDuration = item("m3", "Open (2003)", "movie");
    const Channel atZero = item("m4", "Zero (2004)", "movie");
    const Channel rounding = item("m5", "Round (2005)", "movie");
    const Channel almost = item("m6", "Almost (2006)", "movie");
    const Channel past = item("m7", "Clip (2007)", "movie");
    s.seed({done, nearEnd, noDuration, atZero, rounding, almost, past});
    s.position("m1", 7'190'000, 7'200'000); // 2 h at 1:59:50: finished
    s.position("m2", 59'000, 60'000);       // 60 s at 59 s: stays
    s.position("m3", 30'000, std::nullopt);
    s.position("m4", 0, 90'000);
    s.position("m5", 424, 1000);
    s.position("m6", 996, 1000);
    s.position("m7", 50'000, 40'000); // 60 s or less is never finished
    s.open();

    ASSERT_TRUE(olvotest::waitUntil([&] { return s.storage->getContinueWatching().size() == 6; }));
    EXPECT_EQ(s.storage->getVodPosition("m1"), std::nullopt);
    QStringList captions;
    for (const QVariant& t : s.screen->rowsModel().first().toMap().value("tiles").toList())
        captions << t.toMap().value("key").toString() + " " + t.toMap().value("caption").toString();
    EXPECT_EQ(captions, QStringList({"movie|m2 Movies \u00b7 98%", "movie|m3 Movies", "movie|m4 Movies",
                                     "movie|m5 Movies \u00b7 42%", "movie|m6 Movies \u00b7 100%",
                                     "movie|m7 Movies \u00b7 100%"}));
    EXPECT_FALSE(olvotest::findItem(s.stack, "cw-progress-movie|m3")->isVisible());
    EXPECT_FALSE(olvotest::findItem(s.stack, "cw-progress-movie|m4")->isVisible());
    EXPECT_TRUE(olvotest::findItem(s.stack, "cw-progress-movie|m2")->isVisible());
}

TEST(ContinueWatchingScreen, RemovalMovesFocusAndTheTileStaysGone)
{
    Stage s;
    s.seed({kFilmA, kEpisode}, {kNews});
    s.open();
    // The last film: focus to the first series tile.
    auto removing = s.screen->remove("movie|4711");
    EXPECT_EQ(s.screen->focusKey(), "series|ep_93");
    olvotest::run(std::move(removing));
    EXPECT_TRUE(s.storage->getContinueWatching().size() == 1);
    // The live row is dropped from its own list.
    olvotest::run(s.screen->remove("live|n1"));
    EXPECT_TRUE(s.storage->getRecentlyWatchedLive().isEmpty());
    EXPECT_EQ(s.screen->focusKey(), "series|ep_93");
    // The only tile: focus to the back button, the empty state shows.
    olvotest::run(s.screen->remove("series|ep_93"));
    EXPECT_EQ(s.screen->focusKey(), "cw-back");
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->empty(); }));
    EXPECT_TRUE(olvotest::findItem(s.stack, "cw-empty")->isVisible());
    EXPECT_FALSE(olvotest::findItem(s.stack, "cw-hint")->isVisible());

    // Stored again behind the page's back: it stays hidden on this page.
    const int before = s.screen->loadsCommitted();
    s.seed({kFilmA});
    olvotest::run(s.storage->setVodPosition("4711", 1000));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->loadsCommitted() > before; }));
    EXPECT_TRUE(s.screen->movies().isEmpty());
}

TEST(ContinueWatchingScreen, FocusFallbackOrder)
{
    const QList<Channel> films{kFilmA, kFilmB};
    const QList<Channel> series{kEpisode};
    const QList<Channel> live{kNews};
    const struct {
        QList<QList<Channel>> rows;
        QString removed;
        QStringList candidates;
    } cases[] = {
        {{films, series, live}, "movie|4711", {"movie|4712", "series|ep_93", "live|n1"}},
        {{films, series, live}, "movie|4712", {"movie|4711", "series|ep_93", "live|n1"}},
        {{films, series, live}, "series|ep_93", {"live|n1", "movie|4711"}},
        {{{kFilmA}, {}, live}, "movie|4711", {"live|n1"}},
        {{{}, {}, live}, "live|n1", {}},
        {{films, series, live}, "movie|999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContinueWatchingScreen::focusFallback(c.rows, c.removed), c.candidates) << c.removed.toStdString();
}

TEST(ContinueWatchingScreen, ALockedGuardHidesIdentityOnlyRowsUntilUnlocked)
{
    Stage s;
    Channel pulled = item("cwx_0123456789ab", "Heat (1995)", "movie");
    pulled.streamUrl.clear();
    Channel adult = item("4713", "Night (1999)", "movie", "Adults");
    s.seed({kFilmA, pulled, adult});
    ASSERT_TRUE(s.parental->setPin("1234"));
    s.parental->setLockedGroups({"Adults"});
    s.guard->lockNow();
    s.open();
    EXPECT_EQ(s.screen->movies().size(), 1);
    const int before = s.screen->loadsCommitted();
    s.guard->markUnlocked();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->loadsCommitted() > before; }));
    EXPECT_EQ(s.screen->movies().size(), 3);
}

TEST(ContinueWatchingScreen, AnOlderLoadNeverSetsTheRowsLast)
{
    Stage s;
    s.seed({kFilmA});
    s.open();
    const int before = s.screen->loadsCommitted();
    // Two changes before either load ran: only the newer one commits.
    s.seed({kFilmB});
    s.screen->reload();
    s.seed({kFilmA, kFilmB});
    s.screen->reload();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->loadsCommitted() > before; }));
    EXPECT_EQ(s.screen->movies().size(), 2);
    // A later reload proves no older one was left to commit.
    s.screen->reload();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.screen->loadsCommitted() == before + 2; }));
}

TEST(ContinueWatchingScreen, RightToLeftMirrorsTheRowsInsideTheWindow)
{
    Stage s({1280, 820}, "ar");
    s.seed({kFilmA, kFilmB, item("4714", "Thief (1981)", "movie")});
    s.position("4711", 2'400'000, 6'000'000);
    s.open();
    QQuickItem* first = s.tile("movie|4711");
    QQuickItem* second = s.tile("movie|4712");
    const qreal x1 = first->mapToScene(QPointF(0, 0)).x();
    const qreal x2 = second->mapToScene(QPointF(0, 0)).x();
    EXPECT_GT(x1, x2);
    EXPECT_LE(x1 + first->width(), s.window->width());
    EXPECT_GE(x2, 0);
    // Left moves toward the end of the row in right-to-left.
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.screen->focusKey(), "movie|4712");
    QQuickItem* back = olvotest::findItem(s.stack, "cw-back");
    EXPECT_GT(back->mapToScene(QPointF(0, 0)).x(), s.window->width() / 2);
    // The progress fills from the right, as the home rail's does.
    QQuickItem* track = olvotest::findItem(s.stack, "cw-progress-movie|4711");
    QQuickItem* fill = olvotest::findItem(s.stack, "cw-progress-fill-movie|4711");
    ASSERT_TRUE(track && fill);
    const QRectF t = track->mapRectToScene(QRectF(0, 0, track->width(), track->height()));
    const QRectF f = fill->mapRectToScene(QRectF(0, 0, fill->width(), fill->height()));
    EXPECT_NEAR(f.width(), 0.4 * t.width(), 1);
    EXPECT_NEAR(f.right(), t.right(), 0.5);
}

// Every face of the page is drawn readably, in English and Arabic at both
// window sizes and in the phone shape: the rows, the options sheet over
// them and the empty page; and the Arabic hint reads from the right.
TEST(ContinueWatchingScreen, EveryFaceIsLaidOutInBothDirectionsAndSizes)
{
    struct Face {
        const char* name;
        bool rows;
        bool options;
    };
    std::vector<olvotest::LayoutPass> passes = olvotest::layoutPasses();
    passes.push_back({QStringLiteral("en"), QSize(412, 860)});
    passes.push_back({QStringLiteral("ar"), QSize(412, 860)});
    for (const Face face : {Face{"rows", true, false}, Face{"options", true, true}, Face{"empty", false, false}}) {
        for (const olvotest::LayoutPass& pass : passes) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            Stage s(pass.size, pass.language);
            if (face.rows) {
                s.seed({kFilmA, kFilmB, kEpisode}, {kNews});
                s.position("4711", 2'400'000, 6'000'000);
            }
            s.realOptions = face.options;
            s.open();
            if (face.options) {
                s.screen->optionsFor("movie|4711");
                ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 3 && olvotest::routesAtRest(s.stack); }));
                // The sheet's Latin title starts at the reading side, by its badge.
                QQuickItem* title = olvotest::findItem(s.stack, "library-opt-title");
                ASSERT_TRUE(title);
                EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(),
                          int(pass.language == QLatin1String("ar") ? Qt::AlignRight : Qt::AlignLeft));
            }
            EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
            if (face.rows && !face.options && pass.language == QLatin1String("ar")) {
                QQuickItem* hint = olvotest::findItem(s.stack, "cw-hint");
                ASSERT_TRUE(hint);
                const QString text = hint->property("text").toString();
                const qsizetype ok = text.indexOf(QStringLiteral("OK"));
                const qsizetype play = text.indexOf(QStringLiteral("تشغيل"));
                ASSERT_GE(ok, 0);
                ASSERT_GT(play, ok);
                EXPECT_GT(olvotest::drawnX(text, int(ok), Qt::LayoutDirectionAuto),
                          olvotest::drawnX(text, int(play), Qt::LayoutDirectionAuto))
                    << "the first OK at the right end";
            }
            if (pass.language == QLatin1String("ar") && pass.size.width() != 1920)
                s.shoot(QStringLiteral("layout_%1_%2").arg(QLatin1String(face.name)).arg(pass.size.width()).toLatin1().constData());
            EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
        }
    }
}

// A focused tile glows in the seller's accent, as the page's titles and
// bars do; assistive technology reaches its options by an action labelled
// "Options"; on a phone the title's provider tag follows the caption in a
// dimmer colour.
TEST(ContinueWatchingScreen, ATileGlowsInTheSellersAccentOffersItsOptionsAndDimsItsTag)
{
    const BrandTheme seller{QColor(0x12, 0xB8, 0x6A), BrandTheme::defaults().background, BrandTheme::defaults().surface, false};
    ThemeTokens::instance().setBrand(seller);
    {
        Stage s({412, 860});
        const Channel tagged = item("9", "FR: Heat (1995)", "movie");
        s.seed({tagged, kFilmB});
        s.open();
        ASSERT_EQ(s.screen->focusKey(), "movie|9");
        auto* card = s.tile("movie|9")->findChild<QQuickItem*>();
        ASSERT_TRUE(card && card->property("focused").toBool());
        QObject* look = card->property("controller").value<QObject*>();
        ASSERT_TRUE(look);
        EXPECT_EQ(look->property("borderColor").value<QColor>(), seller.accent);
        EXPECT_EQ(look->property("glowColor").value<QColor>().rgb(), seller.accent.rgb());

        QQuickItem* caption = olvotest::findItem(s.stack, "cw-caption-movie|9");
        QQuickItem* tag = olvotest::findItem(s.stack, "cw-tag-movie|9");
        ASSERT_TRUE(caption && tag && tag->isVisible());
        EXPECT_EQ(caption->property("text").toString(), "Movies");
        EXPECT_TRUE(tag->property("text").toString().contains("FR"));
        const auto onPage = [&](QQuickItem* t) {
            const QColor c = t->property("color").value<QColor>();
            const QColor bg = seller.background;
            const double a = c.alphaF();
            return AppTheme::contrast(QColor::fromRgbF(float(c.redF() * a + bg.redF() * (1 - a)), float(c.greenF() * a + bg.greenF() * (1 - a)),
                                                       float(c.blueF() * a + bg.blueF() * (1 - a))), bg);
        };
        EXPECT_LT(onPage(tag), onPage(caption)) << "the tag is drawn dimmer";
        EXPECT_GT(tag->mapToScene(QPointF(0, 0)).x(), caption->mapToScene(QPointF(0, 0)).x()) << "after the caption";

        QQuickItem* options = olvotest::findItem(s.stack, "cw-options-movie|9");
        ASSERT_TRUE(options);
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(options);
        ASSERT_TRUE(a11y && a11y->actionInterface());
        EXPECT_EQ(a11y->text(QAccessible::Name), "Options");
        a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(s.optionsAsked, 1);
        EXPECT_TRUE(s.played.isEmpty());
        s.choice->complete(std::nullopt);
        ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->optionsOpen(); }));
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
    ThemeTokens::instance().setBrand(BrandTheme::defaults());
}

TEST(ContinueWatchingScreen, PhoneRowsGrowWithTheTextScale)
{
    ContinueWatchingScreen::Deps d;
    EXPECT_DOUBLE_EQ(ContinueWatchingScreen::phoneCwRailHeight(1.0, 164), 164 * 9.0 / 16 + 8 + 30 + 2 + 16.5 + 6);
    EXPECT_GT(ContinueWatchingScreen::phoneCwRailHeight(1.5, 144), ContinueWatchingScreen::phoneCwRailHeight(1.0, 144));
    EXPECT_EQ(ContinueWatchingScreen::caption("Movies", 0.424), "Movies \u00b7 42%");
    EXPECT_EQ(ContinueWatchingScreen::caption("Movies", 0.0), "Movies");
}

namespace {

// How far `c` lies from the blends of `from` into `to` (0: it is one), and
// how far along that blend it is (0 at `from`, 1 at `to`).
std::pair<double, double> offBlend(const QColor& c, const QColor& from, const QColor& to)
{
    const double d[3] = {double(to.red() - from.red()), double(to.green() - from.green()), double(to.blue() - from.blue())};
    const double p[3] = {double(c.red() - from.red()), double(c.green() - from.green()), double(c.blue() - from.blue())};
    const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / len2, 0.0, 1.0);
    double off = 0;
    for (int i = 0; i < 3; ++i)
        off = std::max(off, std::abs(p[i] - t * d[i]));
    return {off, t};
}

// Under a seller's theme the page is drawn in the seller's colours: its
// base, its glows and its history icon (a text glyph in the accent, where a
// clock emoji kept its own colours).
void sellerThemeShot()
{
    const BrandTheme seller{QColor(0x12, 0xB8, 0x6A), QColor(0x04, 0x14, 0x22), QColor(0x0A, 0x24, 0x36), false};
    ThemeTokens::instance().setBrand(seller);
    {
        Stage s;
        s.open();
        ASSERT_TRUE(s.shoot("seller_theme"));
        const QImage shot = s.window->grabWindow();
        EXPECT_EQ(shot.pixelColor(shot.width() - 8, shot.height() - 8), seller.background) << "the base, clear of the glows";
        // The top glow's middle: the base with a tenth of the accent.
        const auto [offGlow, alongGlow] = offBlend(shot.pixelColor(shot.width() / 2, 130), seller.background, seller.accent);
        EXPECT_LE(offGlow, 3);
        EXPECT_GT(alongGlow, 0.05);
        QQuickItem* icon = olvotest::findItem(s.stack, "cw-history-icon");
        ASSERT_NE(icon, nullptr);
        const QRect r = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toAlignedRect() & shot.rect();
        int inked = 0;
        double worst = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const auto [off, along] = offBlend(shot.pixelColor(x, y), seller.background, seller.accent);
                worst = std::max(worst, off);
                if (along > 0.6)
                    ++inked;
            }
        }
        EXPECT_GT(inked, 10) << "the icon is drawn in the accent";
        EXPECT_LE(worst, 40) << "and in nothing else";
    }
    ThemeTokens::instance().setBrand(BrandTheme::defaults());
}

void drawShots()
{
    sellerThemeShot();
    {
        Stage s;
        s.seed({kFilmA, kFilmB, kEpisode}, {kNews});
        s.position("4711", 2'400'000, 6'000'000);
        s.position("ep_93", 600'000, 2'400'000);
        s.open();
        EXPECT_TRUE(s.shoot("rows"));
    }
    {
        Stage s;
        s.open();
        EXPECT_TRUE(s.shoot("empty"));
    }
    {
        Stage s({1280, 820}, "ar");
        s.seed({kFilmA, kFilmB, kEpisode}, {kNews});
        s.position("4711", 2'400'000, 6'000'000);
        s.open();
        EXPECT_TRUE(s.shoot("arabic"));
    }
    {
        Stage s({412, 860});
        s.seed({kFilmA, kFilmB, kEpisode}, {kNews});
        s.open();
        EXPECT_TRUE(s.shoot("phone"));
    }
}
} // namespace

TEST(ContinueWatchingScreen, XvfbScreenshots)
{
    olvotest::shotsUnderXvfb(drawShots, QStringLiteral("ContinueWatchingScreen.XvfbScreenshots"), 180'000,
                             QStringLiteral("continue_watching_"), {"rows", "empty", "arabic", "phone", "seller_theme"});
}
