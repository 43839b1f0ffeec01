// The browser's view over a state with real stores: each waiting state and
// both item columns show, keys move the cursor, and a screenshot of each is
// saved in build/artifacts/.
#include "design/browser_metrics.h"
#include "screens/browser_parts.h"
#include "screens/browser_screen.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_store.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using olvotest::findItem;
using olvotest::run;

namespace {

// A signal a coroutine can wait on, so a test decides when a held load may go on.
class Gate : public QObject {
    Q_OBJECT
public:
    void release() { emit opened(); }
signals:
    void opened();
};

// Stands in for the real preparation: it suspends at the gate and then reports the same result
// whatever is on disk. The gate must outlive the task, and a release emitted before the task waits
// is lost, since a signal is not remembered.
QCoro::Task<PreparedSectionInfo> heldPrepare(Gate* gate)
{
    co_await qCoro(gate, &Gate::opened);
    co_return PreparedSectionInfo{1, 1};
}

void writeVod(const QString& dir, const QString& key, int perCategory)
{
    QStringList titles;
    // The titles mix quality tags, a year, a season mark, an accented letter and HTML markup. The
    // accent is why they are decoded as UTF-8 rather than Latin-1.
    for (const char* t : {"The Matrix (1999) FHD", "Inception 4K", "Amélie (2001)", "Dark S01 HD", "Das Boot",
                          "Interstellar 2160p", "Sherlock", "<b>Le Fabuleux</b>"})
        titles << QString::fromUtf8(t);
    browser_parts::writeVod(dir, key, {QStringLiteral("Action"), QStringLiteral("Drama"), QStringLiteral("Kids")}, perCategory,
                            titles, [](int ord) {
                                // Ordinals 0, 3, 6 and so on get the web address, the others the
                                // local file path.
                                return ord % 3 ? QStringLiteral("file:///etc/passwd") : QStringLiteral("http://127.0.0.1:1/p.jpg");
                            });
}

} // namespace

class BrowserViewTest : public ::testing::Test, protected browser_parts::BrowserParts {
protected:
    void SetUp() override
    {
        setUpParts();
        window.resize(1280, 820);
        // Lets QML imports resolve from the modules built into the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        // The view goes before the state because it holds a plain pointer to it as injectedState.
        // Deleting a null view is harmless, so a test that never got one ends here too.
        delete view;
        state.reset();
        Clock::install(nullptr);
    }

    // Without `settle` it returns once the view is shown, in whatever
    // state the screen starts.
    void open(ContentSection section, bool settle = true)
    {
        BrowserSources s;
        // Asked for at call time, so a test sets `catalog` before it calls open; the film and
        // series tests leave it null.
        s.catalog = [this]() { return catalog; };
        s.loader = &loader;
        s.prepared = &prepared;
        s.guard = &guard;
        s.frames = &frames;
        s.tier = DeviceTier::mid;
        // Drops the callback, so work the state puts off through this hook does not run in these
        // tests.
        s.delay = [](int, std::function<void()>) {};
        // Load requests from the screen are ignored; the tests start loads on the loader
        // themselves.
        s.requestLoad = [](CatalogSection, bool) {};
        s.navigateBack = [this]() { ++backs; };
        s.movieOptions = [this](const Channel& c) { options.append(c.name); };
        // The assignment destroys the state of an earlier open, so a test that opens twice deletes
        // its old view first.
        state = std::make_unique<BrowserScreenState>();
        state->setSources(s);
        state->setSection(section);
        state->start();
        QQmlComponent component(&engine, BrowserScreen::viewUrl());
        // A failed ASSERT leaves only this function, and the calling test runs on.
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        // The state is handed over as an initial property, so it is in place before the view's
        // bindings are first evaluated.
        view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state.get())}}));
        ASSERT_TRUE(view);
        // This sets the visual parent only. The window does not own the view, which is why it is
        // deleted by hand.
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 820));
        window.show();
        frames.frame(0);
        if (!settle)
            return;
        ASSERT_TRUE(olvotest::waitUntil([&] { return settled(); }));
        // Laid out, the view has asked for the rows it shows: their reads end.
        ASSERT_TRUE(olvotest::waitForFrame(&window));
        // Handling events can start another read just after one ended, so the loop leaves only
        // when a round of events ends with no read under way. A read that never ends fails the
        // wait, and the ASSERT leaves the loop.
        for (;;) {
            QCoreApplication::processEvents();
            if (!reading())
                break;
            ASSERT_TRUE(olvotest::waitUntil([&] { return !reading(); }));
        }
    }

    bool reading() const { return state->dbBusy() || state->dbFetching(); }
    // The screen shows what it settled on: its list once the data is in,
    // or a state of its own (busy, empty, failed); no read under way.
    bool settled() const
    {
        if (reading())
            return false;
        const BrowserView v = state->view();
        // The layout alone is not enough, as it can be up before its data. Every other view except
        // loading counts as settled, preparing and busy included.
        return v == BrowserView::layout ? state->dataReady() : v != BrowserView::loading;
    }

    bool shown(const char* name)
    {
        QQuickItem* item = findItem(view, QString::fromLatin1(name));
        // A missing item and one hidden by itself or by a parent both give false.
        return item && item->isVisible();
    }

    // Sends no release, so the key stays down until the test sends one. Delivery is synchronous,
    // and the effect can be checked on the next line.
    void press(int k, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&window, &event);
    }

    // A tap: the test clock does not move between press and release.
    void key(int k)
    {
        press(k);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
    }

    // What the browser draws now is laid out soundly, and its picture.
    void shoot(const QString& name)
    {
        // Waits for the scene to come to rest, so neither the layout check nor the picture catches
        // a half-finished movement.
        ASSERT_TRUE(olvotest::waitForRest(&window, view));
        EXPECT_TRUE(olvotest::layoutSound(window, olvotest::kEveryRule)) << name.toStdString();
        EXPECT_TRUE(olvotest::saveShot(window, QStringLiteral("browser_%1.png").arg(name)));
    }

    PlaylistDataPtr catalog;
    int backs = 0;
    QStringList options;
    std::unique_ptr<BrowserScreenState> state;
    QQuickWindow window;
    QQmlEngine engine;
    // Owned by the fixture. After a delete in a test it must be set to null, or an open that fails
    // before assigning it would make TearDown delete it twice.
    QQuickItem* view = nullptr;
};

TEST_F(BrowserViewTest, LiveListMovesWithKeys)
{
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < 40; ++i) {
        Channel c;
        c.id = QString::number(i);
        c.name = QStringLiteral("%1 %2").arg(i % 4 == 0 ? "BBC One HD" : "Sky Sports FHD").arg(i + 1);
        c.streamUrl = QStringLiteral("http://h/%1.ts").arg(i);
        // A blank group name must end up under "Uncategorized": 0 and 5 are blank, 1 and 3 are
        // News, 2 and 4 are Sports.
        c.groupTitle = i % 5 == 0 ? QStringLiteral(" ") : i % 2 ? QStringLiteral("News") : QStringLiteral("Sports");
        c.type = "live";
        if (i % 3 == 0)
            c.tvgProgram = QStringLiteral("Evening news");
        data->liveTv.append(c);
    }
    catalog = data;
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sports"});
    open(ContentSection::live);
    EXPECT_TRUE(shown("browserLayout"));
    EXPECT_TRUE(shown("browserChannelList"));
    EXPECT_EQ(state->cats(), QStringList({"News", "Sports", "Uncategorized"}));

    key(Qt::Key_Right); // into the items of "News"
    EXPECT_EQ(state->zone(), BrowserScreenState::Zone::ch);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // Entering the column starts at 0, and two Downs make 2.
    EXPECT_EQ(state->chFocus(), 2);
    shoot("live");

    key(Qt::Key_Left);
    key(Qt::Key_Down); // the locked "Sports"
    key(Qt::Key_Return);
    EXPECT_TRUE(state->catBlocked());
    EXPECT_TRUE(shown("browserLockedCard"));
}

TEST_F(BrowserViewTest, PosterGridsOfMoviesAndSeries)
{
    for (const auto& [section, key] : {std::pair{ContentSection::movies, QStringLiteral("movies")},
                                       std::pair{ContentSection::series, QStringLiteral("series")}}) {
        writeVod(prepDir.path(), key, 20);
        // The loader has to look at the disk again to learn of the files just written.
        run(loader.refreshStatuses());
        delete view;
        view = nullptr;
        open(section);
        EXPECT_TRUE(shown("browserPosterGrid")) << key.toStdString();
        // Each of the three categories holds 20 titles, so 20 rather than 60 shows that only one
        // is listed.
        EXPECT_EQ(state->chCount(), 20);
        window.resize(840 + 210, 820);
        // The grid's new width reaches the state through its layout.
        EXPECT_TRUE(olvotest::waitUntil([&] {
            // The expected count is worked out from the grid's own width at each poll, so no
            // number of columns is fixed here.
            return state->gridColumns() == browser_metrics::gridColumns(findItem(view, "browserPosterGrid")->width());
        }));
        window.resize(1280, 820);
        // The loop variable `key` hides the method, hence `this->`. The first Right enters the
        // grid at poster 0, the second moves to 1.
        this->key(Qt::Key_Right);
        this->key(Qt::Key_Right);
        EXPECT_EQ(state->chFocus(), 1);
        shoot(key);
    }
}

TEST_F(BrowserViewTest, BusyAndEmptyStates)
{
    // Movies while series loads.
    Gate gate;
    PlaylistService playlists;
    AuthStatus record;
    record.status = "ok";
    record.playlistType = "xtream";
    record.xtreamUrl = "http://127.0.0.1:9";
    record.xtreamUsername = "u";
    record.xtreamPassword = "p";
    playlists.attach(record);
    loader.setPlaylistService(&playlists);
    loader.setPreparer([&gate](XtreamCredentials, bool, std::function<void(QString, double)>,
                               std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)>, QString,
                               QString) { return heldPrepare(&gate); });
    // The task runs at once up to the gate, so series is already loading when the movies open.
    auto series = loader.ensureSectionLoaded(CatalogSection::series);
    open(ContentSection::movies);
    EXPECT_EQ(state->view(), BrowserView::busy);
    EXPECT_TRUE(shown("browserBusy"));
    shoot("busy");
    // The held load must end before the second open, or that one would find the loader busy again.
    gate.release();
    run(std::move(series));

    // Nothing in the section.
    delete view;
    view = nullptr;
    open(ContentSection::movies);
    EXPECT_EQ(state->view(), BrowserView::emptyLibrary);
    EXPECT_TRUE(shown("browserEmpty"));
    shoot("empty");
}

TEST_F(BrowserViewTest, SectionOpenedWhileLoadingGivesItsGridTheKeys)
{
    // Movies open while they are still being prepared; series start
    // loading as soon as the movies are in: the loading panel, then the
    // busy one with its Back button while the movies are read, then the
    // grid.
    Gate moviesGate;
    Gate seriesGate;
    PlaylistService playlists;
    AuthStatus record;
    record.status = "ok";
    record.playlistType = "xtream";
    record.xtreamUrl = "http://127.0.0.1:9";
    record.xtreamUsername = "u";
    record.xtreamPassword = "p";
    playlists.attach(record);
    loader.setPlaylistService(&playlists);
    loader.setPreparer([&](XtreamCredentials, bool, std::function<void(QString, double)>,
                           std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)>, QString,
                           QString key) { return heldPrepare(key == QLatin1String("movies") ? &moviesGate : &seriesGate); });
    auto movies = loader.ensureSectionLoaded(CatalogSection::movies);
    // Without settling, so that the listener below is connected before the movies leave the
    // preparing view.
    open(ContentSection::movies, false);
    ASSERT_EQ(state->view(), BrowserView::preparing);
    QList<BrowserView> views;
    std::optional<QCoro::Task<void>> series;
    QObject::connect(state.get(), &BrowserScreenState::changed, state.get(), [&] {
        // Only changes of view are kept; repeated signals with the same view add nothing.
        if (views.isEmpty() || views.last() != state->view())
            views.append(state->view());
        // Starts series once, at the first change that finds the movies out of the preparing view.
        if (state->view() != BrowserView::preparing && !series)
            series = loader.ensureSectionLoaded(CatalogSection::series);
    });

    // The files must be there before the gate opens, because the loader goes on to read them as
    // soon as the preparation returns.
    writeVod(prepDir.path(), QStringLiteral("movies"), 6);
    moviesGate.release();
    run(std::move(movies));
    // The layout is asked for by name because settled() is also true on the busy view.
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->view() == BrowserView::layout && settled(); }));
    // If the busy view never came up, its button never had a chance to take the focus and the
    // check below would prove nothing.
    ASSERT_TRUE(views.contains(BrowserView::busy));
    ASSERT_TRUE(shown("browserPosterGrid"));
    EXPECT_EQ(window.activeFocusItem(), findItem(view, "browserKeys")) << "the keys go to the screen, not a hidden button";

    // Right into the grid, then OK held on the first poster: its menu, and
    // the screen stays.
    key(Qt::Key_Right);
    ASSERT_EQ(state->zone(), BrowserScreenState::Zone::ch);
    ASSERT_EQ(state->chFocus(), 0);
    press(Qt::Key_Return);
    // The hold is made by moving the test clock between the press and its auto-repeat, with no
    // real waiting.
    clock.advance(1000);
    press(Qt::Key_Return, true);
    EXPECT_EQ(backs, 0);
    ASSERT_EQ(options.size(), 1);
    EXPECT_TRUE(options.first().startsWith(QStringLiteral("The Matrix"))) << options.first().toStdString();
    // Lets the held series load run to its end before the gates and the playlist service go out of
    // scope.
    seriesGate.release();
    ASSERT_TRUE(series);
    run(std::move(*series));
}

#include "browser_view_test.moc"
