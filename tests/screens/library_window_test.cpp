// The library's real view on the app's route stack, driven through the
// window: keys through the key router (a held OK, auto-repeat, the options
// menu), mouse clicks on tiles and tab segments, Back; the right-to-left
// geometry; under Xvfb, screenshots of the TV and phone shapes, full and
// empty, the similar-title offer and Arabic.
#include "design/motion_policy.h"
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/library_screen.h"
#include "services/branding_service.h"
#include "services/prefs.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"

#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

Channel ch(const QString& id, const QString& name, const QString& type)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.groupTitle = QStringLiteral("Group");
    c.streamUrl = QStringLiteral("http://127.0.0.1:9/") + QString(id).replace(QLatin1Char(':'), QLatin1Char('_'));
    return c;
}

QCoro::Task<void> done() { co_return; }

QList<Channel> sample()
{
    return {ch("1", "News 24", "live"),     ch("2", "Sport HD", "live"),      ch("3", "Radio Jazz", "radio"),
            ch("4", "The Long Night (2019)", "movie"), ch("5", "Harbour", "movie"),
            ch("unavail:s:a1", "Old Cut", "movie"),    ch("6", "Breaking Point", "series"),
            ch("unavail:v:b2", "Other Season", "series")};
}

struct Stage {
    QQmlEngine engine;
    Navigator nav;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
    LibraryScreen* screen = nullptr;
    QStringList played, options;
    bool okHeld = false;

    explicit Stage(QSize size = {1280, 820}, const QString& language = QStringLiteral("en"))
    {
        KeyboardState::instance().clear();
        olvotest::installKeyRouter();
        L10nQml::instance().setLanguage(language);
        window = olvotest::openStackWindow(engine, nav, size, stack, &warnings);
        if (window)
            olvotest::showFirstPage(nav, *window);
    }
    ~Stage()
    {
        window.reset();
        Navigator::setRoot(nullptr);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
    }
    // Pushes the screen; waits until its keys have the focus unless `settle` is false.
    // `missing` favourites more than `items` stand for.
    void open(QList<Channel> items, std::optional<Channel> offer = std::nullopt, bool settle = true, int missing = 0)
    {
        LibrarySources s;
        s.hasProvider = offer.has_value();
        QStringList favs;
        for (const Channel& c : items)
            favs << c.streamUrl;
        for (int i = 0; i < missing; ++i)
            favs << QStringLiteral("http://127.0.0.1:9/missing/%1").arg(i);
        s.favorites = [favs] { return favs; };
        s.similarOfferFor = [offer](QString) { return offer; };
        s.openPlayer = [this](QObject*, Channel c) {
            played << c.name;
            return done();
        };
        s.showOptions = [this](Channel c) {
            options << c.name;
            return library_tiles::showLibraryOptions(&nav, c);
        };
        s.confirm = [this](OlvoConfirmOptions o) { return showOlvoConfirm(&nav, std::move(o)); };
        s.activationKeyDown = [this] { return okHeld; };
        s.languageCode = L10nQml::instance().language();
        screen = new LibraryScreen(std::move(items), std::move(s));
        nav.pushRoute(LibraryScreen::route(screen));
        if (settle) {
            ASSERT_TRUE(olvotest::waitUntil([&] { return item(QStringLiteral("libraryKeys")) && focusedOn(QStringLiteral("libraryKeys")); }));
        }
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(stack, name); }
    bool focusedOn(const QString& name) { return olvotest::hasActiveFocus(stack, name); }
    QQuickItem* tile(int i) { return item(QStringLiteral("library-tile-%1").arg(i)); }
    QPointF centre(QQuickItem* it) { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)); }
    void click(QQuickItem* it, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(window.get(), button, Qt::NoModifier, centre(it).toPoint());
    }
    bool tileFocused(int i)
    {
        QQuickItem* t = tile(i);
        return t && t->property("focused").toBool();
    }
    bool dialogOpen() { return nav.depth() == 3; }
    bool shoot(const QString& name)
    {
        if (!olvotest::waitForRest(window.get(), stack))
            return false;
        return olvotest::saveShot(*window, QStringLiteral("library_") + name + QStringLiteral(".png"));
    }
};

TEST(LibraryWindow, KeysAndClicksReachTheGridHeaderAndOptions)
{
    Stage s;
    s.okHeld = true; // the OK that opened the screen is still down
    s.open(sample());
    s.okHeld = false;
    QWindow* w = s.window.get();

    // Its repeats and its release do nothing.
    for (int i = 0; i < 3; ++i) {
        olvotest::keyEvent(w, false, Qt::Key_Return, true);
        olvotest::keyEvent(w, true, Qt::Key_Return, true);
    }
    olvotest::keyEvent(w, false, Qt::Key_Return);
    EXPECT_TRUE(s.played.isEmpty());
    EXPECT_TRUE(s.options.isEmpty());
    ASSERT_TRUE(s.tileFocused(0));

    // Arrows (auto-repeat too) move the focus frame.
    olvotest::tapKey(w, Qt::Key_Right);
    EXPECT_TRUE(s.tileFocused(1));
    EXPECT_FALSE(s.tileFocused(0));
    olvotest::holdKey(w, Qt::Key_Right, 2);
    EXPECT_EQ(s.screen->tileFocus(), 2); // no wrap past the live row's end
    olvotest::tapKey(w, Qt::Key_Left);

    // Held OK opens the menu once; its repeats and release choose nothing.
    olvotest::holdKey(w, Qt::Key_Return, 4);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.dialogOpen(); }));
    EXPECT_EQ(s.options, QStringList{"Sport HD"});
    EXPECT_TRUE(s.dialogOpen());
    olvotest::tapKey(w, Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 2 && s.focusedOn(QStringLiteral("libraryKeys")); }));
    EXPECT_TRUE(s.played.isEmpty());

    // A short press plays the focused tile.
    olvotest::tapKey(w, Qt::Key_Return);
    EXPECT_EQ(s.played, QStringList{"Sport HD"});

    // Down to the movies row, keeping the column.
    olvotest::tapKey(w, Qt::Key_Down);
    EXPECT_EQ(s.screen->tileFocus(), 4);

    // Mouse: a click plays, a secondary click opens the menu.
    ASSERT_TRUE(s.tile(3));
    s.click(s.tile(3));
    EXPECT_EQ(s.played.last(), "The Long Night (2019)");
    EXPECT_TRUE(s.tileFocused(3));
    s.click(s.tile(4), Qt::RightButton);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.dialogOpen(); }));
    EXPECT_EQ(s.options.last(), "Harbour");
    olvotest::tapKey(w, Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 2; }));

    // A tab segment by mouse; Up from the grid reaches the header.
    s.click(s.item(QStringLiteral("library-tab-series")));
    EXPECT_EQ(s.screen->tab(), LibraryTab::series);
    EXPECT_EQ(s.screen->headerFocus(), 4);
    olvotest::tapKey(w, Qt::Key_Down);
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.tileFocused(0); }));
    olvotest::tapKey(w, Qt::Key_Up);
    EXPECT_EQ(s.screen->headerFocus(), 4);

    // Back leaves.
    olvotest::tapKey(w, Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 1; }));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

namespace {
// The stagger scrims over the tiles that are shown now.
int visibleScrims(QQuickItem* root)
{
    int n = 0;
    std::vector<QQuickItem*> stack{root};
    while (!stack.empty()) {
        QQuickItem* it = stack.back();
        stack.pop_back();
        if (it->objectName() == QStringLiteral("stagger-scrim") && it->isVisible())
            ++n;
        for (QQuickItem* c : it->childItems())
            stack.push_back(c);
    }
    return n;
}

// How far the focus frame inside a tile is lit (0 to 1).
double focusLight(QQuickItem* tile)
{
    for (QQuickItem* c : tile ? tile->childItems() : QList<QQuickItem*>{})
        if (c->property("focused").isValid() && c->property("progress").isValid())
            return c->property("progress").toDouble();
    return -1;
}
} // namespace

// At full motion the first eight tiles rise in turn out of the background
// and the keys work meanwhile; a calm device shows the grid at once.
// OK as X11 and XSendEvent deliver it: a hold opens the options and plays
// nothing, also when a repeat of it comes as a plain release and press; a
// tap plays.
TEST(LibraryWindow, AnOkHeldOrTappedOnX11PlaysOrOpensTheOptionsNeverBoth)
{
    ManualClock clock;
    Clock::install(&clock);
    {
        Stage s;
        s.open(sample());
        for (const olvotest::OkSequence& seq : olvotest::okSequences()) {
            SCOPED_TRACE(seq.name);
            s.played.clear();
            s.options.clear();
            clock.advance(1000);
            seq.send(s.window.get(), [&](int ms) { clock.advance(ms); });
            if (seq.held) {
                ASSERT_TRUE(olvotest::waitUntil([&] { return s.dialogOpen(); }));
                EXPECT_EQ(s.options, QStringList{"News 24"});
                clock.advance(1000);
                olvotest::tapKey(s.window.get(), Qt::Key_Escape);
                ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 2 && s.focusedOn(QStringLiteral("libraryKeys")); }));
                EXPECT_TRUE(s.played.isEmpty());
            } else {
                EXPECT_EQ(s.played, QStringList{"News 24"});
                EXPECT_TRUE(s.options.isEmpty());
            }
        }
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
    Clock::install(nullptr);
}

TEST(LibraryWindow, TheFirstTilesRiseInTurnUnlessTheDeviceIsCalm)
{
    MotionPolicy& motion = MotionPolicy::instance();
    motion.setSystemRemovesAnimations(false);
    for (const bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm" : "full motion");
        motion.setCalm(calm);
        Stage s;
        QList<Channel> many;
        for (int i = 0; i < 12; ++i)
            many << ch(QString::number(i), QStringLiteral("Film %1").arg(i), QStringLiteral("movie"));
        // The view is built as the route is pushed, before the first frame.
        s.open(many, std::nullopt, false);
        QQuickItem* group = s.item(QStringLiteral("libraryStagger"));
        ASSERT_TRUE(group);
        auto* ctl = group->property("controller").value<QObject*>();
        ASSERT_TRUE(ctl);
        EXPECT_EQ(ctl->property("animate").toBool(), !calm);
        if (!calm) {
            // At its start the first eight tiles are covered, the others never.
            EXPECT_EQ(visibleScrims(group), 8);
            // The first tile is made focused: lit in the first frame, not
            // lighting up over the frames after it.
            EXPECT_EQ(focusLight(s.tile(0)), 1.0);
            EXPECT_EQ(focusLight(s.tile(1)), 0.0);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("libraryKeys")); }));
            olvotest::tapKey(s.window.get(), Qt::Key_Right);
            EXPECT_EQ(s.screen->tileFocus(), 1);
            ASSERT_TRUE(olvotest::waitUntil([&] { return !ctl->property("running").toBool(); }));
        }
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("libraryKeys")); }));
        EXPECT_EQ(visibleScrims(group), 0);
        ASSERT_TRUE(s.tile(9));
        s.click(s.tile(9));
        EXPECT_EQ(s.played, QStringList{"Film 9"});
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
    motion.setCalm(false);
}

TEST(LibraryWindow, RightToLeftMirrorsTheGridAndTheHeader)
{
    Stage s({1280, 820}, QStringLiteral("ar"));
    s.open(sample());
    QWindow* w = s.window.get();
    QQuickItem* t0 = s.tile(0);
    QQuickItem* t1 = s.tile(1);
    ASSERT_TRUE(t0 && t1);
    ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.stack));
    EXPECT_GT(s.centre(t0).x(), s.centre(t1).x()); // the first tile on the right
    EXPECT_GT(s.centre(s.item(QStringLiteral("library-back"))).x(), w->width() / 2.0);
    for (int i = 0; i < 8; ++i) {
        QQuickItem* t = s.tile(i);
        ASSERT_TRUE(t) << i;
        const QRectF r = t->mapRectToScene(QRectF(0, 0, t->width(), t->height()));
        EXPECT_GE(r.left(), 0) << i;
        EXPECT_LE(r.right(), w->width()) << i;
    }
    // A Latin title starts at the reading side of its poster.
    QQuickItem* title = olvotest::findItem(s.tile(3), QStringLiteral("library-tile-name"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    // Left moves on in reading order.
    olvotest::tapKey(w, Qt::Key_Left);
    EXPECT_TRUE(s.tileFocused(1));
    const QRectF grid = s.item(QStringLiteral("libraryGrid"))->mapRectToScene(QRectF(0, 0, w->width(), 1));
    const QRectF focused = s.tile(1)->mapRectToScene(QRectF(0, 0, s.tile(1)->width(), s.tile(1)->height()));
    EXPECT_GE(focused.top(), grid.top());
    EXPECT_LE(focused.bottom(), w->height());
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// Rows built ahead of the scroll stay out of the drawn scene until they
// scroll into the viewport, and leave it again when scrolled away.
TEST(LibraryWindow, RowsBeyondTheViewportAreBuiltButDrawnOnlyWhenScrolledIn)
{
    QList<Channel> films;
    for (int i = 0; i < 63; ++i)
        films << ch(QString::number(100 + i), QStringLiteral("Film %1").arg(i, 2, 10, QLatin1Char('0')), "movie");
    Stage s;
    s.open(films);
    QWindow* w = s.window.get();
    ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.stack));
    const int columns = s.screen->metricsValue().posterColumns;
    ASSERT_GT(columns, 0);
    const auto onScreen = [&](QQuickItem* t) {
        const QRectF r = t->mapRectToScene(QRectF(0, 0, t->width(), t->height()));
        return r.bottom() > 0 && r.top() < w->height();
    };
    // The first row below the window that is built.
    int below = -1;
    for (int row = 1; row * columns < films.size() && below < 0; ++row) {
        QQuickItem* t = s.tile(row * columns);
        if (t && !onScreen(t))
            below = row;
    }
    ASSERT_GT(below, 0) << "no row built beyond the viewport";
    EXPECT_FALSE(s.tile(below * columns)->isVisible());
    EXPECT_TRUE(s.tile(0)->isVisible());

    for (int i = 0; i < below + 2; ++i)
        olvotest::tapKey(w, Qt::Key_Down);
    ASSERT_EQ(s.screen->tileFocus(), (below + 2) * columns);
    ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.stack));
    QQuickItem* focused = s.tile((below + 2) * columns);
    ASSERT_TRUE(focused);
    EXPECT_TRUE(onScreen(focused));
    EXPECT_TRUE(focused->isVisible());
    EXPECT_TRUE(s.tile(below * columns)->isVisible());
    QQuickItem* first = s.tile(0);
    if (first && !onScreen(first)) {
        EXPECT_FALSE(first->isVisible());
    }
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// The footer's hint reads as Arabic does: its first "OK" at the right end,
// before the Arabic for "play" (a line that starts with a Latin word would
// otherwise be laid out left to right).
TEST(LibraryWindow, TheArabicHintReadsFromTheRight)
{
    Stage s({1280, 820}, QStringLiteral("ar"));
    s.open(sample());
    const QString hint = s.screen->footerHint();
    const qsizetype ok = hint.indexOf(QStringLiteral("OK"));
    const qsizetype play = hint.indexOf(QStringLiteral("تشغيل"));
    ASSERT_GE(ok, 0);
    ASSERT_GT(play, ok);
    EXPECT_GT(olvotest::drawnX(hint, int(ok), Qt::LayoutDirectionAuto), olvotest::drawnX(hint, int(play), Qt::LayoutDirectionAuto));
}

// Every face of the library is drawn readably, in English and Arabic at
// both window sizes and in the phone shapes: the sections, each tab, the
// sorts, the options dialog, the similar-title question, the caption of
// favourites not shown, an empty tab and the empty library.
TEST(LibraryWindow, EveryFaceIsLaidOutInBothDirectionsAndSizes)
{
    struct Face {
        const char* name;
        QList<Channel> items;
        std::function<void(Stage&)> reach;
        bool provider = false; // a caption and the similar-title flow
    };
    const QList<Channel> liveOnly{sample()[0], sample()[1]};
    const QList<Face> faces{
        {"sections", sample(), [](Stage&) {}},
        {"tab_live", sample(), [](Stage& s) { s.screen->tapTab(1); }},
        {"tab_movies", sample(), [](Stage& s) { s.screen->tapTab(2); }},
        {"tab_series", sample(), [](Stage& s) { s.screen->tapTab(3); }},
        {"sort_az", sample(), [](Stage& s) { s.screen->tapSort(); }},
        {"sort_za", sample(), [](Stage& s) { s.screen->tapSort(); s.screen->tapSort(); }},
        {"options", sample(), [](Stage& s) { s.screen->holdTile(1); }},
        {"similar_offer", sample(),
         [](Stage& s) { s.screen->tapTile(int(s.screen->arranged().indexOf(sample()[5]))); }, true},
        {"caption", sample(), [](Stage&) {}, true},
        {"empty_tab", liveOnly, [](Stage& s) { s.screen->tapTab(2); }},
        {"empty", {}, [](Stage&) {}},
    };
    std::vector<olvotest::LayoutPass> passes = olvotest::layoutPasses();
    for (const QSize phone : {QSize(1000, 800), QSize(412, 860)}) {
        passes.push_back({QStringLiteral("en"), phone});
        passes.push_back({QStringLiteral("ar"), phone});
    }
    for (const Face& face : faces) {
        for (const olvotest::LayoutPass& pass : passes) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            Stage s(pass.size, pass.language);
            std::optional<Channel> offer;
            if (face.provider)
                offer = ch("9", "Old Cut (Remastered)", "movie");
            // One favourite more than the list holds: the caption counts it.
            s.open(face.items, offer, true, face.provider ? 1 : 0);
            face.reach(s);
            if (QLatin1String(face.name) == QLatin1String("options") || QLatin1String(face.name) == QLatin1String("similar_offer")) {
                ASSERT_TRUE(olvotest::waitUntil([&] { return s.dialogOpen(); }));
            }
            EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
            if (pass.language == QLatin1String("ar") && pass.size.width() != 1920)
                s.shoot(QStringLiteral("layout_%1_%2").arg(QLatin1String(face.name)).arg(pass.size.width()));
            EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
        }
    }
}

void screenshots()
{
    {
        Stage s;
        s.open(sample());
        ASSERT_TRUE(s.shoot(QStringLiteral("tv_full")));
    }
    {
        Stage s;
        s.open({});
        ASSERT_TRUE(s.item(QStringLiteral("libraryEmpty"))->isVisible());
        ASSERT_TRUE(s.shoot(QStringLiteral("tv_empty")));
    }
    {
        Stage s({1000, 800});
        s.open(sample());
        ASSERT_TRUE(s.screen->phoneMetrics());
        ASSERT_TRUE(s.shoot(QStringLiteral("phone_full")));
    }
    {
        Stage s({1000, 800});
        s.open({});
        ASSERT_TRUE(s.shoot(QStringLiteral("phone_empty")));
    }
    {
        Stage s;
        s.open(sample(), ch("9", "Old Cut (Remastered)", "movie"));
        s.screen->tapTile(int(s.screen->arranged().indexOf(sample()[5])));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.dialogOpen(); }));
        ASSERT_TRUE(s.shoot(QStringLiteral("similar_offer")));
    }
    {
        Stage s({1280, 820}, QStringLiteral("ar"));
        s.open(sample());
        ASSERT_TRUE(s.shoot(QStringLiteral("arabic")));
    }
}

TEST(LibraryWindow, XvfbScreenshots)
{
    olvotest::shotsUnderXvfb(screenshots, QStringLiteral("LibraryWindow.XvfbScreenshots"), 180'000, QStringLiteral("library_"),
                             {"tv_full", "tv_empty", "phone_full", "phone_empty", "similar_offer", "arabic"});
}

} // namespace

// A seller's longer store name ("Sample TV Store · My Library") shows whole
// in the one-row header while the row has room beside the tabs, the sort
// pill and the status, in both directions.
TEST(LibraryWindow, TheTitleIsCutOnlyWithoutRoom)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file(QStringLiteral("prefs.json")));
    Prefs::installInstance(&prefs);
    SellerInfo seller;
    seller.storeName = QStringLiteral("Sample TV Store");
    prefs.setString(QString::fromLatin1(BrandingService::kPrefKey), QString::fromUtf8(QJsonDocument(seller.toJson()).toJson()));
    BrandingService::instance().loadFromPrefs();
    ASSERT_EQ(BrandingService::instance().storeName(), seller.storeName);
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        Stage s({1280, 820}, QString::fromLatin1(language));
        s.open(sample());
        QQuickItem* title = s.item(QStringLiteral("library-title"));
        ASSERT_TRUE(title);
        ASSERT_TRUE(title->isVisible());
        EXPECT_TRUE(title->property("text").toString().contains(seller.storeName));
        EXPECT_FALSE(title->property("truncated").toBool()) << title->property("text").toString().toStdString();
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
        EXPECT_TRUE(s.shoot(QStringLiteral("long_store_%1").arg(QLatin1String(language))));
    }
    prefs.setString(QString::fromLatin1(BrandingService::kPrefKey), QString());
    BrandingService::instance().loadFromPrefs();
    Prefs::installInstance(nullptr);
}

// The first tile of a section, focused, lifts and grows toward the label
// above it: its ring and glow stay clear of the label's words, and the
// scaled poster stays inside its ring. In both directions, at both sizes.
TEST(LibraryWindow, AFocusedTileLeavesItsSectionLabelClear)
{
    for (const olvotest::LayoutPass& pass : olvotest::layoutPasses()) {
        SCOPED_TRACE(pass.name());
        Stage s(pass.size, pass.language);
        s.open(sample());
        // The first live, movie and series tiles of the all tab.
        for (const int first : {0, 3, 6}) {
            SCOPED_TRACE(first);
            s.screen->_focusTile(first);
            QQuickItem* tile = nullptr;
            ASSERT_TRUE(olvotest::waitUntil([&] { return (tile = s.tile(first)) && tile->property("focused").toBool(); }));
            ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.stack));
            QQuickItem* lifted = olvotest::findItem(tile, QStringLiteral("focusFrame.lifted"));
            QQuickItem* content = olvotest::findItem(tile, QStringLiteral("focusFrame.content"));
            QQuickItem* ring = olvotest::findItem(tile, QStringLiteral("focusFrame.ring"));
            ASSERT_TRUE(lifted && content && ring);
            // The ring is drawn round the poster as it is drawn, scaled and lifted.
            const double bleed = ring->property("bleed").toDouble();
            const QRectF ringBox = ring->mapRectToScene(QRectF(bleed, bleed, ring->width() - 2 * bleed, ring->height() - 2 * bleed));
            const QRectF poster = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
            EXPECT_NEAR(ringBox.left(), poster.left(), 0.5);
            EXPECT_NEAR(ringBox.top(), poster.top(), 0.5);
            EXPECT_NEAR(ringBox.right(), poster.right(), 0.5);
            EXPECT_NEAR(ringBox.bottom(), poster.bottom(), 0.5);
            // The ring's glow reaches 4.5 past the drawn box.
            const QRectF drawn = lifted->mapRectToScene(QRectF(0, 0, lifted->width(), lifted->height())).adjusted(-4.5, -4.5, 4.5, 4.5);
            QQuickItem* label = nullptr;
            double best = -1e9;
            std::function<void(QQuickItem*)> find = [&](QQuickItem* it) {
                if (it->isVisible() && it->objectName() == QLatin1String("library-section-label")) {
                    const double bottom = olvotest::inkRect(it).bottom();
                    if (bottom <= drawn.center().y() && bottom > best) {
                        best = bottom;
                        label = it;
                    }
                }
                for (QQuickItem* c : it->childItems())
                    find(c);
            };
            find(s.stack);
            ASSERT_TRUE(label);
            const QRectF words = olvotest::inkRect(label);
            EXPECT_FALSE(drawn.intersects(words)) << "label bottom " << words.bottom() << ", the lit tile's top " << drawn.top();
        }
        if (pass.size.width() == 1920) {
            EXPECT_TRUE(s.shoot(QStringLiteral("focused_series_%1").arg(pass.language)));
        }
    }
}
