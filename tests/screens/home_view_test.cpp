// The home's views loaded offscreen: the TV layout with a seeded movie's
// hero text and the section tiles, the classic layout at a size the host
// window never has (800 × 290), and the exit dialog over the home.
// Screenshots go to build/artifacts/.
#include "navigation/navigator.h"
#include "screens/home_screen.h"
#include "services/image_caches.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/route_stack.h"
#include "support/test_support.h"
#include "widgets/guarded_dialog_route.h"
#include "widgets/home_v2/home_v2_hero_art.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGTexture>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using olvotest::findItem;
using olvotest::run;

namespace {

// OLVO_BINARY_DIR has to be a string literal, because the compiler joins it with the text after
// it.
const QString kArtifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");

// Loads the real home screen into a window of the given size, on a navigator of its own. The
// constructor waits but does not fail the test: if the screen never appears, home stays null, and
// tests check that before using it.
struct HomeWindow {
    explicit HomeWindow(QSize size)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Connected before anything is loaded, so warnings from the first component on are
        // collected. Tests compare the list with empty at their end.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const QQmlError& e : w)
                warnings.append(e.toString());
        });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        // root owns the window and everything in it; the plain pointers below it are borrowed.
        root.reset(c.create());
        window = qobject_cast<QQuickWindow*>(root.get());
        window->resize(size);
        stack = root->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue(static_cast<QObject*>(&nav)));
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeScreen.qml")), {}, PageTransitions::fadeSlideRoute()));
        olvotest::waitUntil([this] { return findItem(stack, QStringLiteral("homeScreen")) != nullptr; }, 30000);
        screen = findItem(stack, QStringLiteral("homeScreen"));
        home = screen ? qobject_cast<HomeScreen*>(screen->property("controller").value<QObject*>()) : nullptr;
        // The window has its size, the layout the controller chose for it is
        // built, and the route is in.
        olvotest::waitUntil([this, size] {
            // One of the three views will do, since the controller picks the layout from the size.
            // Each test then checks which one it got.
            const bool built = item(QStringLiteral("homeV2View")) || item(QStringLiteral("homeV2Phone")) || item(QStringLiteral("homeClassic"));
            return screen && screen->size() == QSizeF(size) && built && olvotest::routesAtRest(stack);
        });
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    // The phone page stands where its reveal of the focused rail leaves it:
    // the rail's block inside the page, as nearly as the page's ends allow.
    bool phoneRailShown() const
    {
        auto* page = qobject_cast<QQuickItem*>(item(QStringLiteral("homeV2Phone")));
        QQuickItem* block = item(QStringLiteral("homeV2Phone.rail"));
        if (!page || !block)
            return false;
        auto* content = page->property("contentItem").value<QQuickItem*>();
        // Measured inside the page's content, so the value does not change as the page scrolls and
        // can be compared with contentY.
        const double y = block->mapToItem(content, QPointF(0, 0)).y();
        const double at = page->property("contentY").toDouble();
        const double h = page->height();
        // Works out where a reveal would scroll from here. A block already in view needs no move.
        // With a page 800 high at 0 and a block of 200 at 900, the target is 1100 - 800 = 300. For
        // a block taller than the page the smaller value wins, which shows its top.
        double to = at;
        if (y < at)
            to = y;
        else if (y + block->height() > at + h)
            to = std::min(y + block->height() - h, y);
        // A page cannot scroll past its ends. The inner max keeps the upper bound from falling
        // below 0 when the content is shorter than the page, as std::clamp needs its bounds in
        // order.
        to = std::clamp(to, 0.0, std::max(0.0, page->property("contentHeight").toDouble() - h));
        // The page is at rest in the right place when there is nowhere left to go; half a pixel
        // allows for rounding.
        return std::abs(to - at) < 0.5;
    }
    // The picture of what the window shows, and the check of its layout.
    void save(const QString& name)
    {
        // An EXPECT, so the screenshot is still written when the layout check fails, which is when
        // it is most useful.
        EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule)) << name.toStdString();
        QDir().mkpath(kArtifacts);
        const QImage shot = window->grabWindow();
        // Leaves this function but not the test that called it.
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(kArtifacts + QLatin1Char('/') + name));
    }

    // Declared before root, so the objects made by the engine are destroyed before the engine is.
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* stack = nullptr;
    QQuickItem* screen = nullptr;
    HomeScreen* home = nullptr;
    Navigator nav;
};

// What the back picture holds at the moment the hero's index moves on.
class BackAtSwap : public QObject {
    Q_OBJECT
public:
    // The picture is borrowed and has to outlive this object.
    explicit BackAtSwap(QQuickItem* back) : _back(back) {}
    QStringList seen;
public slots:
    // Runs inside the change notification itself, so it sees the back picture at the very moment
    // of the swap; a check after a wait would come too late. It is a slot on a QObject because
    // connectNotifySignal() takes the slot by its signature, and that is also why this file
    // includes its own moc output.
    void onIndex()
    {
        seen.append(_back->property("source").toUrl().toString() + QLatin1Char(' ') +
                    QString::number(_back->property("status").toInt()));
    }

private:
    QQuickItem* _back;
};

class HomeViewTest : public ::testing::Test {
protected:
    HomeViewTest() : prefs(dir.file(QStringLiteral("prefs.json"))), storage(&prefs)
    {
        // The home is created by QML, so the test cannot hand it a storage as it would to a
        // controller made in C++. It finds this one through the process-wide instance, which has
        // to be in place before a HomeWindow is built.
        StorageService::installInstance(&storage);
    }
    // Cleared before the storage member is destroyed.
    ~HomeViewTest() override { StorageService::installInstance(nullptr); }
    void seedMovie()
    {
        Channel c;
        c.id = QStringLiteral("m1");
        c.name = QStringLiteral("Dune (2021)");
        c.type = QStringLiteral("movie");
        c.groupTitle = QStringLiteral("Sci-Fi");
        c.streamUrl = QStringLiteral("http://127.0.0.1/m1.mp4");
        run(storage.addRecentlyWatched(c));
        // 30 of 155 minutes are watched, which leaves 125: the "2h 5m left" of the hero's detail
        // line. The year in the name is there to be stripped from the title.
        run(storage.setVodPosition(c.id, 30 * 60'000, true));
        run(storage.setVodDuration(c.id, 155 * 60'000));
    }
    olvotest::TempDir dir;
    Prefs prefs;
    StorageService storage;
};

} // namespace

TEST_F(HomeViewTest, TvLayoutShowsTheSeededMoviesHeroTextAndTheTiles)
{
    // Seeded before the window is made, so the first build of the home already has a hero.
    seedMovie();
    HomeWindow w(QSize(1280, 820));
    ASSERT_TRUE(w.home);
    EXPECT_EQ(w.home->layout(), HomeV2Layout::tv);
    ASSERT_TRUE(w.item(QStringLiteral("homeV2View")));
    QQuickItem* title = w.item(QStringLiteral("homeV2.heroTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Dune")) << "the year is stripped";
    QQuickItem* detail = w.item(QStringLiteral("homeV2.heroDetail"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->property("text").toString(), QStringLiteral("Sci-Fi \u00B7 2h 5m left"));
    EXPECT_EQ(w.item(QStringLiteral("homeV2.heroLabel"))->property("text").toString(), QStringLiteral("CONTINUE WATCHING"));
    // Nodes 0 to 3 are the section tiles. Rail nodes count down from -1, so with a single entry
    // the card is -1 and See all is -2.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(w.item(QStringLiteral("homeV2.node.%1").arg(i))) << i;
    QQuickItem* picture = w.item(QStringLiteral("homeV2.heroPicture"));
    ASSERT_TRUE(picture);
    // Status 1 is Image.Ready in Qt Quick. Pictures may load in the background, hence the wait.
    EXPECT_TRUE(olvotest::waitUntil([&] { return picture->property("status").toInt() == 1; }))
        << "the bundled hero picture decodes";
    EXPECT_TRUE(w.item(QStringLiteral("homeV2.node.40"))) << "Resume for the hero title";
    EXPECT_TRUE(w.item(QStringLiteral("homeV2.node.-1"))) << "the rail's entry";
    EXPECT_TRUE(w.item(QStringLiteral("homeV2.node.-2"))) << "and its See all";

    // A tap on the Series tile moves nothing by itself but runs its action;
    // focus is the controller's.
    w.home->setFocused(2);
    EXPECT_TRUE(olvotest::waitUntil([&] { return w.item(QStringLiteral("homeV2.node.2"))->scale() > 1.0; }))
        << "a lit tile is drawn at 103 %";
    // Exactly 1, so the neighbour is not drawn larger along with the lit tile.
    EXPECT_DOUBLE_EQ(w.item(QStringLiteral("homeV2.node.1"))->scale(), 1.0);
    w.save(QStringLiteral("home_tv_hero.png"));
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

TEST_F(HomeViewTest, HeroSwapCrossFadesFromTheCachedPictureThenLetsItGo)
{
    HomeWindow w(QSize(1280, 820));
    QQuickItem* art = nullptr;
    QQuickItem* front = nullptr;
    QQuickItem* back = nullptr;
    QQuickItem* preload = nullptr;
    // The hero is built once the TV layout settles.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        art = w.item(QStringLiteral("homeV2.heroArt"));
        front = w.item(QStringLiteral("homeV2.heroPicture"));
        back = w.item(QStringLiteral("homeV2.heroBack"));
        preload = w.item(QStringLiteral("homeV2.heroPreload"));
        return art && front && back && preload;
    }));
    // With instant swaps there is no fade, and so no old picture to check underneath; the rest of
    // the test holds either way.
    const bool fades = !art->property("instantSwap").toBool();
    EXPECT_TRUE(back->property("source").toUrl().isEmpty()) << "nothing under the first picture";
    BackAtSwap atSwap(back);
    // Connected after the first picture is in place, so seen holds one entry for each swap made
    // below.
    QQmlProperty(art, QStringLiteral("index")).connectNotifySignal(&atSwap, SLOT(onIndex()));

    // The second round shows that the first one left everything ready for another swap.
    for (int swap = 0; swap < 2; ++swap) {
        SCOPED_TRACE(swap);
        const int from = art->property("index").toInt();
        // The index wraps round, so the picture after the last is number 0.
        const int to = (from + 1) % HomeV2HeroArt::kImages;
        // Giving the preload a source starts the swap: the index moves on once that picture is
        // ready.
        preload->setProperty("source", QUrl(HomeV2HeroArt::sourceOf(to)));
        ASSERT_TRUE(olvotest::waitUntil([&] { return art->property("index").toInt() == to; }, 10000));
        // Exactly one move for each round; a second change of index would make the list longer.
        ASSERT_EQ(atSwap.seen.size(), swap + 1);
        // Under the incoming picture: the one just shown, ready at once.
        if (fades) {
            // The slot writes the source, a space and the status, so the ending " 1" means that
            // the old picture was already decoded when it went underneath. Had it still been
            // loading, the fade would begin over an empty background.
            EXPECT_EQ(atSwap.seen.last(), HomeV2HeroArt::sourceOf(from) + QStringLiteral(" 1"));
        }
        // Full opacity marks the end of the fade. Up to then the back picture is still in use, so
        // its release is checked after this.
        ASSERT_TRUE(olvotest::waitUntil([&] { return front->opacity() == 1.0; }, 10000));
        EXPECT_EQ(front->property("source").toUrl().toString(), HomeV2HeroArt::sourceOf(to));
        EXPECT_EQ(front->property("status").toInt(), 1);
        EXPECT_FALSE(back->isVisible());
        EXPECT_TRUE(back->property("source").toUrl().isEmpty()) << "the old picture is let go after the fade";
        EXPECT_TRUE(preload->property("source").toUrl().isEmpty());
    }
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

// The hero's pictures come from its own provider: the six bundled pictures
// at the asked width and nothing else. A picture lets its decoded copy go
// once its texture is made, and still gives the picture when asked again.
TEST_F(HomeViewTest, HeroProviderKeepsOnlyTheTextureOfAMadePicture)
{
    HomeWindow w(QSize(1280, 820));
    // The engine returns the provider as its base class; the cast gives null both when it is
    // missing and when it is of another kind.
    auto* provider = dynamic_cast<QQuickImageProvider*>(w.engine.imageProvider(QStringLiteral("olvohero")));
    ASSERT_TRUE(provider) << "installed with the hero's rules";
    // The valid ids are 0 to 5. "6" and "-1" lie just outside, while "01" and "1 " would pass a
    // plain number conversion, so the id has to match exactly. The path shows that an id is not
    // taken as a file name.
    for (const char* bad : {"6", "-1", "01", "1 ", "x", "", "../1"}) {
        QSize size;
        std::unique_ptr<QQuickTextureFactory> none(provider->requestTexture(QString::fromLatin1(bad), &size, QSize(960, 0)));
        EXPECT_FALSE(none) << bad;
    }
    QSize size;
    // The caller owns the factory that is returned. A height of 0 leaves that side to the
    // picture's proportions, which gives 540 for a width of 960.
    std::unique_ptr<QQuickTextureFactory> factory(provider->requestTexture(QStringLiteral("2"), &size, QSize(960, 0)));
    // A view of the same object with the hero's own methods; factory still owns it.
    auto* hero = dynamic_cast<HomeV2HeroArt::HeroTextureFactory*>(factory.get());
    ASSERT_TRUE(hero);
    EXPECT_EQ(size, QSize(960, 540)) << "the width asked, the aspect kept";
    EXPECT_EQ(hero->textureSize(), QSize(960, 540));
    ASSERT_TRUE(hero->holdsImage());
    // QImage shares its data by reference count, so this copy stays valid after the factory lets
    // go of its own. It is what the second decoding is compared with.
    const QImage decoded = hero->image();

    // Made where the scene graph makes textures: on its render thread.
    std::atomic<bool> made{false};
    // A direct connection runs the function on the thread that emits the signal, here the render
    // thread, where textures have to be made. That is also why the flag is atomic: one thread sets
    // it while the test's thread reads it.
    QObject::connect(
        w.window, &QQuickWindow::beforeRendering, w.window,
        [&] {
            // The signal comes with every frame, but one texture is enough.
            if (made.load())
                return;
            std::unique_ptr<QSGTexture> texture(hero->createTexture(w.window));
            EXPECT_TRUE(texture);
            if (texture) {
                EXPECT_EQ(texture->textureSize(), QSize(960, 540));
            }
            // Set even when no texture was made, so that the wait below ends and the failure is
            // reported by the EXPECT above rather than by a timeout.
            made = true;
        },
        Qt::DirectConnection);
    // Asks for a frame; an idle window might not draw another one by itself.
    w.window->update();
    ASSERT_TRUE(olvotest::waitUntil([&] { return made.load(); }));
    EXPECT_FALSE(hero->holdsImage()) << "the decoded copy goes once the texture is made";
    const QImage again = hero->image();
    EXPECT_EQ(again.size(), QSize(960, 540)) << "asked again, it decodes the file again";
    // Both are converted to one format first, so that pixels are compared and not the way each
    // decoding happened to store them.
    EXPECT_EQ(again.convertToFormat(QImage::Format_RGB32), decoded.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(hero->holdsImage()) << "and keeps nothing of it";
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

// Rail artwork is asked the way every poster and logo is: a film's poster at
// the tile's width (not the catalogue's full size), a channel's logo in the
// square the logo warm-up decodes it in.
TEST_F(HomeViewTest, RailArtworkFollowsThePosterAndLogoSizes)
{
    Channel film;
    film.id = QStringLiteral("m2");
    film.name = QStringLiteral("Arrival");
    film.type = QStringLiteral("movie");
    film.streamUrl = QStringLiteral("http://127.0.0.1/m2.mp4");
    // The address asks for the full-size picture; the home is expected to replace the "original"
    // part with a width that suits the tile.
    film.logoUrl = QStringLiteral("https://image.tmdb.org/t/p/original/arrival.jpg");
    Channel live;
    live.id = QStringLiteral("7");
    live.name = QStringLiteral("News");
    live.type = QStringLiteral("live");
    live.streamUrl = QStringLiteral("http://127.0.0.1/live/7.ts");
    live.logoUrl = QStringLiteral("http://logos.example/news.png");
    // The film is added last and so comes first on the rail: it is card 0 and the channel is card
    // 1.
    run(storage.addRecentlyWatched(live));
    run(storage.addRecentlyWatched(film));
    HomeWindow w(QSize(1280, 820));
    ASSERT_TRUE(w.home);
    // The second card's artwork is there once the rail has been filled with both.
    ASSERT_TRUE(olvotest::waitUntil([&] { return w.item(QStringLiteral("homeV2.art.1")) != nullptr; }));
    struct Art {
        int index;
        bool live;
    };
    for (const Art& a : {Art{0, false}, Art{1, true}}) {
        SCOPED_TRACE(a.index);
        QQuickItem* art = w.item(QStringLiteral("homeV2.art.%1").arg(a.index));
        ASSERT_TRUE(art);
        const QString url = art->property("url").toString();
        if (a.live) {
            EXPECT_EQ(url, *live.logoUrl);
            EXPECT_GT(art->property("decodeWidth").toInt(), 0);
            EXPECT_EQ(art->property("decodeHeight").toInt(), art->property("decodeWidth").toInt()) << "square";
            continue;
        }
        // The tile is two levels above its artwork. Its width is in logical units, so on a screen
        // with a pixel ratio of 2 a tile of 200 needs a picture of 400 pixels.
        const double pixels = art->parentItem()->parentItem()->width() * w.window->effectiveDevicePixelRatio();
        ASSERT_GT(pixels, 0);
        EXPECT_EQ(url, QStringLiteral("https://image.tmdb.org/t/p/%1/arrival.jpg").arg(posterWidthForPixels(pixels)));
        // The check above would also pass if the width function gave back "original"; this one
        // makes sure that the address really changed.
        EXPECT_NE(url, *film.logoUrl);
        // The full-size address travels along in a header, so it is not lost when the smaller one
        // is asked for.
        EXPECT_EQ(art->property("headers").toMap().value(QString::fromLatin1(kPosterOriginalHeader)).toString(),
                  *film.logoUrl);
    }
    // This engine has no image providers installed: what the tiles ask for
    // is checked above, not downloaded.
    QStringList others;
    // Just the warnings about the absent image providers are put aside; any other still fails the
    // test.
    for (const QString& warning : w.warnings)
        if (!warning.contains(QLatin1String("Invalid image provider")))
            others.append(warning);
    EXPECT_TRUE(others.isEmpty()) << others.join('\n').toStdString();
}

TEST_F(HomeViewTest, ClassicLayoutOnAShortWindow)
{
    // Nothing is seeded here, so the cards and the guide button have to appear without a resume
    // list.
    HomeWindow w(QSize(800, 290));
    ASSERT_TRUE(w.home);
    EXPECT_EQ(w.home->layout(), HomeV2Layout::none);
    ASSERT_TRUE(w.item(QStringLiteral("homeClassic")));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(w.item(QStringLiteral("homeClassic.card.%1").arg(i))) << i;
    EXPECT_TRUE(w.item(QStringLiteral("homeClassic.guide.10")));
    w.save(QStringLiteral("home_classic.png"));
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

TEST_F(HomeViewTest, PhonePortraitAndLandscape)
{
    seedMovie();
    for (const QSize size : {QSize(390, 844), QSize(844, 390)}) {
        // A new window for each size, so each layout is built from scratch and not reached by
        // resizing the other. The storage is shared, so one seeding serves both.
        HomeWindow w(size);
        ASSERT_TRUE(w.home);
        EXPECT_EQ(w.home->layout(), HomeV2Layout::phone);
        ASSERT_TRUE(w.item(QStringLiteral("homeV2Phone")));
        QQuickItem* title = w.item(QStringLiteral("homeV2.heroTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Dune"));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(w.item(QStringLiteral("homeV2.node.%1").arg(i))) << i;
        EXPECT_TRUE(w.item(QStringLiteral("homeV2.node.-1")));
        QQuickItem* tiles = w.item(QStringLiteral("homeV2Phone.tiles"));
        QQuickItem* hero = w.item(QStringLiteral("homeV2Phone.hero"));
        ASSERT_TRUE(tiles && hero);
        // The same two items exist in both orientations; what differs is whether the tiles are
        // nested in the hero or stand outside it.
        const bool insideHero = hero->isAncestorOf(tiles);
        EXPECT_EQ(insideHero, size.width() > size.height()) << "landscape puts the tiles beside the hero text";
        // The rail entry focused: the page scrolls it into view.
        w.home->setFocused(-1);
        // The scroll may be animated, and the screenshot must not catch it halfway.
        ASSERT_TRUE(olvotest::waitUntil([&] { return w.phoneRailShown(); }));
        w.save(size.width() > size.height() ? QStringLiteral("home_phone_landscape.png") : QStringLiteral("home_phone_portrait.png"));
        EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
    }
}

TEST_F(HomeViewTest, ExitDialogOverTheHome)
{
    HomeWindow w(QSize(1280, 820));
    ASSERT_TRUE(w.home);
    // Pushed on the window's own navigator, so the dialog opens above the home just as any other
    // route would.
    w.nav.pushRoute(new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeExitDialog.qml")), {}));
    ASSERT_TRUE(olvotest::waitUntil([&] { return w.item(QStringLiteral("homeExitDialog")) != nullptr; }, 30000));
    // The dialog's item exists before its entrance has finished, and a screenshot taken then would
    // show it half faded in.
    ASSERT_TRUE(olvotest::waitUntil([&] { return olvotest::routesAtRest(w.stack); })) << "its entrance ends";
    QQuickItem* exit = w.item(QStringLiteral("homeExit.exit"));
    ASSERT_TRUE(exit);
    // Exit is the choice marked when the dialog opens, so OK pressed straight away leaves the app.
    EXPECT_EQ(exit->property("chosen").toBool(), true);
    w.save(QStringLiteral("home_exit_dialog.png"));
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

#include "home_view_test.moc"
