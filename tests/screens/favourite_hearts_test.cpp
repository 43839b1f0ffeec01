// Every favourite heart follows the app's favourites store while its screen
// is open, whatever changed the store: a sync pull applying the group's
// list, or another screen's toggle. Each face opens in a real window over
// the real store (the app state) and reads the heart it draws: the phone
// page's live rows and cards and a film's options, the TV browser's preview
// heart, poster hearts and film options, the series page's heart.
#include "navigation/key_router.h"
#include "providers/app_provider.h"
#include "screens/browser_parts.h"
#include "screens/browser_screen.h"
#include "screens/phone_browser/phone_browser_backend.h"
#include "screens/phone_browser/phone_browser_page.h"
#include "screens/series_detail_screen.h"
#include "services/catalog_database.h"
#include "services/storage_service.h"
#include "support/quick_items.h"
#include "support/stack_window.h"
#include "support/virtual_time.h"
#include "utils/keyboard_state.h"
#include "widgets/library_tiles.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using olvotest::findItem;
using olvotest::run;

namespace {

// The first live channel and the first film are the ones hearted.
const QString kLive = QStringLiteral("http://h/0.ts");
const QString kMovie = QStringLiteral("http://h/0.mkv");
// The series channel built in openSeries and the one in the series row of the faces table both
// carry this URL and the id 70000. The sync pull names a favourite by URL alone, so the two
// channels have to keep sharing this constant.
const QString kSeries = QStringLiteral("http://h/series/70000");

Channel channel(const QString& id, const QString& name, const QString& group, const QString& type, const QString& url)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.groupTitle = group;
    c.type = type;
    c.streamUrl = url;
    return c;
}

// The store, the parts the screens read, and the app's route stack in a window.
struct Rig : browser_parts::BrowserParts {
    // Declaration order matters from here: appPrefs opens a file inside stateDir, storage takes a
    // pointer to appPrefs, and app is given both. Members are built top to bottom and destroyed in
    // reverse, so each one outlives those that point at it.
    olvotest::TempDir stateDir;
    Prefs appPrefs{stateDir.file("app.json")};
    StorageService storage{&appPrefs};
    // Built in the constructor body, because its dependencies include the loader, which is used
    // only after setUpParts has run.
    std::unique_ptr<AppProvider> app;
    CatalogDatabase database{dir.path()};
    olvotest::VirtualTime vt;
    QQmlEngine qml;
    Navigator nav;
    QQuickItem* stack = nullptr;
    std::unique_ptr<QQuickWindow> window;
    // Filled through the pointer given to openStackWindow and checked at the end of each round, so
    // a QML warning fails the test even when the hearts are right.
    QList<QQmlError> warnings;
    // What the face opened, owned here.
    std::unique_ptr<ServicesPhoneBrowserBackend> phoneBackend;
    // These states reach their views as raw QObject pointers in the route's properties. The Rig
    // keeps ownership, which is why the destructor closes the window before it frees them.
    std::unique_ptr<PhoneBrowserPageState> phone;
    std::unique_ptr<BrowserScreenState> browser;
    std::unique_ptr<SeriesDetailScreenState> series;

    // When no window can be opened, the constructor returns early and leaves window null. The test
    // asserts on window before it opens a face, so the rest of the Rig is not used in that case.
    explicit Rig(QSize size)
    {
        setUpParts();
        // KeyboardState and KeyRouter are process-wide, and the test builds a new Rig for each
        // pairing of face and change, so key state is cleared at the start of each.
        KeyboardState::instance().clear();
        KeyRouter::instance().install(qGuiApp);
        AppProviderDeps d;
        d.prefs = &appPrefs;
        d.storage = &storage;
        d.loader = &loader;
        d.cachedRecordPath = stateDir.file("record.json");
        d.tempDir = stateDir.path();
        app = std::make_unique<AppProvider>(d);
        loader.setCatalog(browser_parts::liveCatalog(2));
        browser_parts::writeVod(prepDir.path(), QStringLiteral("movies"), {QStringLiteral("Drama")}, 3, {QStringLiteral("Film")});
        // Runs after the films are written to prepDir, so the refresh happens with their files
        // already on disk.
        run(loader.refreshStatuses());
        window = olvotest::openStackWindow(qml, nav, size, stack, &warnings);
        if (!window)
            return;
        window->show();
        olvotest::showFirstPage(nav, *window);
    }
    // The order is deliberate. The window goes first because its views hold raw pointers to the
    // page states, and phone goes before phoneBackend because its sources point at the backend.
    // Left to reverse member order, the states would be destroyed while the window still showed
    // them.
    ~Rig()
    {
        window.reset();
        phone.reset();
        phoneBackend.reset();
        browser.reset();
        series.reset();
        // Static state is cleared while the Rig's members still exist, so the next Rig in the same
        // process does not start with this one's root, clock, index cache or order preference.
        Navigator::setRoot(nullptr);
        Clock::install(nullptr);
        BrowserIndexCache::reset();
        ContentOrderPref::resetForTests();
    }
    QQuickItem* item(const QString& name) { return findItem(stack, name); }
    void key(int k)
    {
        clock.advance(400); // past the screens' OK debounce
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        // sendEvent delivers before it returns and does not take ownership, so the events can live
        // on the stack and the press is handled before the release is sent.
        QCoreApplication::sendEvent(window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &up);
    }

    // The phone page of live channels, over the application's backend.
    bool openPhone()
    {
        PhoneBackendSources b;
        b.catalog = [this] { return loader.catalog(); };
        b.loader = &loader;
        b.prepared = &prepared;
        b.database = &database;
        b.guard = &guard;
        b.appState = app.get();
        b.usePrepared = [](CatalogSection) { return true; };
        // The page reads and toggles favourites through the same AppProvider that the test's
        // changes act on, so a heart and a change can't refer to different stores.
        b.isFavourite = [this](const Channel& c) { return app->isFavorite(c); };
        b.toggleFavourite = [this](Channel c) { return app->toggleFavorite(std::move(c)); };
        phoneBackend = std::make_unique<ServicesPhoneBrowserBackend>(b);
        PhonePageSources s;
        s.backend = phoneBackend.get();
        s.deps = PhoneBrowserController::Deps{&guard, &vt, DeviceTier::mid};
        s.guard = &guard;
        s.options = [this](Channel c, LibraryOptionsParams p) {
            return library_tiles::showLibraryOptions(&nav, std::move(c), std::move(p));
        };
        phone = std::make_unique<PhoneBrowserPageState>();
        // Section and sources are set before the route is pushed, so the view receives a state
        // that is already configured.
        phone->setSectionIndex(int(ContentSection::live));
        phone->setSources(std::move(s));
        nav.pushRoute(new Route(PhoneBrowserPageState::viewUrl(),
                                {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(phone.get())},
                                 {QStringLiteral("section"), int(ContentSection::live)}},
                                RouteTransition{}));
        phone->start();
        return olvotest::waitUntil([&] { return item(QStringLiteral("phone.live.heart.0")) != nullptr; });
    }

    // The TV browser of a section, over the application's favourites.
    bool openBrowser(ContentSection section)
    {
        BrowserSources s = partsSources();
        // Replaces the callbacks from partsSources, so that the browser asks the application's
        // store about favourites.
        s.isFavorite = [this](const Channel& c) { return app->isFavorite(c); };
        s.toggleFavoriteStored = [this](Channel c) { return app->toggleFavorite(std::move(c)); };
        browser = std::make_unique<BrowserScreenState>();
        browser->setSources(s);
        browser->setProvider(app.get());
        browser->setSection(section);
        browser->start();
        nav.pushRoute(new Route(BrowserScreen::viewUrl(),
                                {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(browser.get())}},
                                RouteTransition{}));
        frames.frame(0);
        // Each poll runs a frame by hand, then checks that data has arrived, the database is idle
        // and browserKeys holds the focus. The focus matters because key() sends events to the
        // window, which passes them to the focused item.
        return olvotest::waitUntil([&] {
            frames.frame(0);
            return browser->dataReady() && !browser->dbBusy() && !browser->dbFetching() && item(QStringLiteral("browserKeys"))
                   && item(QStringLiteral("browserKeys"))->hasActiveFocus();
        });
    }

    // The series page, its episodes shown.
    bool openSeries()
    {
        // No panel login: the page ends in its error view at once; the
        // answer is handed to it then.
        SeriesDetailSources s;
        s.frames = &frames;
        s.isFavorite = [this](const Channel& c) { return app->isFavorite(c); };
        s.favoritesNotifier = app.get();
        series = std::make_unique<SeriesDetailScreenState>();
        series->setSources(s);
        series->setSeries(channel("70000", "Breaking Bad", "Drama", "series", kSeries));
        series->start();
        nav.pushRoute(new Route(SeriesDetailScreen::viewUrl(),
                                {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(series.get())}},
                                RouteTransition{}));
        // Waiting for the error first means the page's own load has already ended when the answer
        // below is applied, so that failure can't arrive afterwards and replace the episodes.
        if (!olvotest::waitUntil([&] { return series->hasError(); }, 10000))
            return false;
        series->applyAnswer(QJsonDocument::fromJson(R"({"info": {"plot": "A plot"},
            "episodes": {"1": [{"id": "11", "episode_num": 1, "title": "Pilot"}]}})").object());
        return olvotest::waitUntil([&] { return item(QStringLiteral("seriesFavoriteIcon")) != nullptr; });
    }

    // A film's options over the screen (the phone's long press, the TV's held OK).
    bool optionsOpen()
    {
        return olvotest::waitUntil([&] {
            QQuickItem* entry = item(QStringLiteral("library-opt-remove"));
            return entry && entry->isVisible();
        });
    }
};

// One row of the test table. The sync pull uses url and the toggle uses favourite, so both must
// identify the item whose heart is read.
struct Face {
    const char* what;
    QSize window;
    const QString& url; // the favourite it shows
    Channel favourite;  // as another screen toggles it
    std::function<bool(Rig&)> open;
    // The heart as drawn: true filled (a favourite), false empty; none
    // when it is not on screen.
    std::function<std::optional<bool>(Rig&)> heart;
};

// Serves both the row and the card face, as the heart has the same object name in each. The faces
// differ only in window size, 450 by 900 against 800 by 1000.
std::optional<bool> phoneHeart(Rig& r)
{
    QQuickItem* heart = r.item(QStringLiteral("phone.live.heart.0"));
    if (!heart)
        return std::nullopt;
    return heart->property("isFavourite").toBool();
}

// The options' entry says what it does to the favourite.
std::optional<bool> optionsHeart(Rig& r)
{
    QQuickItem* entry = r.item(QStringLiteral("library-opt-remove"));
    if (!entry)
        return std::nullopt;
    // The label names the action, so it reads the opposite way to the state: an offer to remove
    // means the item is a favourite now. Any other text gives none, so an unexpected label can't
    // pass as an empty heart.
    const QString label = entry->property("label").toString();
    if (label == QLatin1String("Remove from favorites"))
        return true;
    if (label == QLatin1String("Add to favorites"))
        return false;
    return std::nullopt;
}

} // namespace

// Seven faces times two changes give 14 rounds. Each round starts from an empty heart, makes the
// item a favourite, waits for the heart to fill, then reverses the change and waits for it to
// empty.
TEST(FavouriteHearts, EveryHeartFollowsTheStoreWhateverChangesIt)
{
    // Taken from a separate one-channel catalogue, so the toggle is given a different Channel
    // object from the one the screen loaded.
    const Channel live = browser_parts::liveCatalog(1)->liveTv.first();
    const Channel movie = channel("0", "Film 0", "Drama", "movie", kMovie);
    const Face faces[] = {
        {"phone page: a live row", {450, 900}, kLive, live, [](Rig& r) { return r.openPhone(); }, phoneHeart},
        {"phone page: a live card", {800, 1000}, kLive, live, [](Rig& r) { return r.openPhone(); }, phoneHeart},
        {"phone page: a channel's options", {450, 900}, kLive, live,
         [](Rig& r) {
             if (!r.openPhone())
                 return false;
             r.phone->itemOptions(0);
             return r.optionsOpen();
         },
         optionsHeart},
        {"TV browser: the preview's heart", {1280, 820}, kLive, live,
         [](Rig& r) {
             if (!r.openBrowser(ContentSection::live))
                 return false;
             r.key(Qt::Key_Right); // the channel list: the preview shows the first
             return olvotest::waitUntil([&] { return r.item(QStringLiteral("browserPreviewFavorite")) != nullptr; });
         },
         [](Rig& r) -> std::optional<bool> {
             QQuickItem* heart = r.item(QStringLiteral("browserPreviewFavorite"));
             // A hidden preview heart counts as not on screen, unlike the poster's heart below,
             // where hidden is how a film that is not a favourite looks.
             if (!heart || !heart->isVisible())
                 return std::nullopt;
             return heart->property("favorite").toBool();
         }},
        {"TV browser: a poster's heart", {1280, 820}, kMovie, movie,
         [](Rig& r) {
             return r.openBrowser(ContentSection::movies)
                    && olvotest::waitUntil([&] { return r.item(QStringLiteral("browserPosterHeart")) != nullptr; });
         },
         [](Rig& r) -> std::optional<bool> {
             // The first cell's heart: drawn only on a favourite.
             QQuickItem* heart = r.item(QStringLiteral("browserPosterHeart"));
             if (!heart)
                 return std::nullopt;
             // The item exists even while the film is not a favourite, so openness is judged by
             // its presence and the state by its visibility.
             return heart->isVisible();
         }},
        {"TV browser: a film's options", {1280, 820}, kMovie, movie,
         [](Rig& r) {
             if (!r.openBrowser(ContentSection::movies))
                 return false;
             r.browser->holdItem(0);
             return r.optionsOpen();
         },
         optionsHeart},
        {"series page: its heart", {1280, 820}, kSeries, channel("70000", "Breaking Bad", "Drama", "series", kSeries),
         [](Rig& r) { return r.openSeries(); },
         [](Rig& r) -> std::optional<bool> {
             QQuickItem* icon = r.item(QStringLiteral("seriesFavoriteIcon"));
             if (!icon)
                 return std::nullopt;
             // Only the icon named exactly "heart" counts as filled; any other name reads as
             // empty.
             return icon->property("icon").toString() == QLatin1String("heart");
         }},
    };
    struct Change {
        const char* what;
        std::function<void(Rig&, const Face&, bool)> to; // makes it a favourite or not
    };
    const Change changes[] = {
        {"a sync pull",
         [](Rig& r, const Face& f, bool favourite) {
             // The pull hands over the whole list, not a difference: one URL to add the favourite,
             // an empty list to take it away.
             EXPECT_TRUE(run(r.app->favorites().applyRemoteFavorites(favourite ? QStringList{f.url} : QStringList{})));
         }},
        {"another screen",
         [](Rig& r, const Face& f, bool favourite) {
             // A toggle only flips, so the store must hold the opposite of the wanted state first.
             // A failed assertion here leaves this lambda only, and the test goes on to its own
             // checks.
             ASSERT_NE(r.app->isFavorite(f.favourite), favourite);
             run(r.app->toggleFavorite(f.favourite));
         }},
    };
    for (const Face& f : faces) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(f.what) + ", changed by " + c.what);
            // A fresh Rig has its own state directory, so no favourite carries over from the round
            // before.
            Rig r(f.window);
            ASSERT_TRUE(r.window);
            ASSERT_TRUE(f.open(r));
            // Compared with false inside an optional, so a heart that is not on screen fails here
            // instead of passing as empty.
            ASSERT_EQ(f.heart(r), std::optional<bool>(false));
            c.to(r, f, true);
            EXPECT_TRUE(olvotest::waitUntil([&] { return f.heart(r) == std::optional<bool>(true); }))
                << "the heart stays empty";
            c.to(r, f, false);
            EXPECT_TRUE(olvotest::waitUntil([&] { return f.heart(r) == std::optional<bool>(false); }))
                << "the heart stays filled";
            // The streamed message is evaluated only when the check fails, so first() is not
            // called on an empty list.
            EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.first().toString().toStdString();
        }
    }
}
