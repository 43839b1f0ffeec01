// The movie details dialog: what it shows for each answer of the provider
// (pending, none, empty, partial, full), the provider asked once through
// the real details service on the fixture panel, and on the real view the
// first focus on Cancel, Back, the poster only with a picture and the plot
// cut to 4 lines on a low window.
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "fixture/xtream_panel.h"
#include "navigation/navigator.h"
#include "services/cached_image_provider.h"
#include "services/image_caches.h"
#include "support/quick_items.h"
#include "l10n/l10n_qml.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/movie_details_dialog.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoroSignal>

#include <gtest/gtest.h>

namespace {

// A provider answer the test releases by hand.
class Pending : public QObject {
    Q_OBJECT
public:
    // Has a meaning only once released is true, since an empty value is itself an answer: the
    // provider has no details.
    std::optional<VodDetails> value;
    bool released = false;
    // The value and the flag are set before the signal, because the waiting coroutine may resume
    // inside the emit and read the value there.
    void release(std::optional<VodDetails> v)
    {
        value = std::move(v);
        released = true;
        emit done();
    }
signals:
    void done();
};

// Waits for the release by hand. The Pending is held by pointer and must outlive the wait.
QCoro::Task<std::optional<VodDetails>> heldAnswer(Pending* p)
{
    // A signal emitted before the wait began is not seen by it, so without this check an answer
    // released early would leave the coroutine waiting for ever.
    if (!p->released)
        co_await qCoro(p, &Pending::done);
    co_return p->value;
}

// Makes a lookup whose answer is there at once. When calls is given, it counts how often the
// dialog asks, and it must live as long as the lookup can be called.
MovieDetailsDialog::Lookup answering(std::optional<VodDetails> v, int* calls = nullptr)
{
    return [v, calls](Channel, std::optional<XtreamCredentials>) -> QCoro::Task<std::optional<VodDetails>> {
        if (calls)
            ++*calls;
        // The coroutine takes the value as a parameter, which is copied into its own frame.
        // Captures would stay in the lambda object, which may be gone while a coroutine still
        // runs.
        return [](std::optional<VodDetails> v) -> QCoro::Task<std::optional<VodDetails>> { co_return v; }(v);
    };
}

Channel movie(const QString& name, const QString& logo = {})
{
    Channel c;
    c.id = QStringLiteral("m1");
    c.name = name;
    c.streamUrl = QStringLiteral("http://h/movie/u/p/1.mp4");
    // Without a logo the field keeps its default instead of being set to an empty string.
    if (!logo.isEmpty())
        c.logoUrl = logo;
    c.type = QStringLiteral("movie");
    return c;
}

TEST(MovieDetails, WhatEachAnswerShows)
{
    VodDetails full;
    full.year = "2019";
    full.runtime = "120 min";
    full.rating = "7.5";
    full.genre = "Drama";
    full.plot = "A long night.";
    full.cast = "A. Actor, B. Actor";
    full.director = "C. Maker";
    // One filled field is enough to leave the "none" state.
    VodDetails ratingOnly;
    ratingOnly.rating = "6.1";
    VodDetails noYear = full;
    noYear.year.clear();

    struct Case {
        const char* name;
        QString title;
        std::optional<VodDetails> answer;
        QString state, meta, rating, cast, director;
    };
    // A year in the name does not count as details: "Heat (1995)" with empty details stays "none"
    // and its meta line stays empty. It only fills a gap among other details, as "Heat (2001)"
    // with a runtime gives 2001 before the 120 min.
    const Case cases[] = {
        {"no answer", "Heat (1995)", std::nullopt, "none", "", "", "", ""},
        {"empty details, a year in the name", "Heat (1995)", VodDetails{}, "none", "", "", "", ""},
        {"rating alone", "Heat", ratingOnly, "body", "", "6.1", "", ""},
        {"full", "Heat", full, "body", "2019  \u00B7  120 min", "7.5", "Cast: A. Actor, B. Actor", "Director: C. Maker"},
        {"the name's year when the details have none", "Heat (2001)", noYear, "body", "2001  \u00B7  120 min", "7.5",
         "Cast: A. Actor, B. Actor", "Director: C. Maker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The dialog asks in its constructor, and this lookup answers without waiting, so the
        // state is final on the next line with no event loop run.
        MovieDetailsDialog d(movie(c.title), std::nullopt, answering(c.answer, &calls));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(d.stateName(), c.state);
        EXPECT_EQ(d.metaLine(), c.meta);
        EXPECT_EQ(d.rating(), c.rating);
        EXPECT_EQ(d.castLine(), c.cast);
        EXPECT_EQ(d.directorLine(), c.director);
    }

    // Pending: the loading text until the answer lands.
    Pending p;
    // The Pending is declared before the dialog and so destroyed after it.
    MovieDetailsDialog d(movie("Heat"), std::nullopt,
                         [&p](Channel, std::optional<XtreamCredentials>) { return heldAnswer(&p); });
    EXPECT_EQ(d.stateName(), "loading");
    p.release(full);
    EXPECT_TRUE(olvotest::waitUntil([&] { return d.stateName() == "body"; }));
    EXPECT_EQ(d.genre(), "Drama");

    // An answer after the dialog is gone is dropped.
    Pending late;
    {
        // The dialog is destroyed at the end of this block while its lookup is still waiting on
        // late, which lives on outside.
        MovieDetailsDialog gone(movie("Heat"), std::nullopt,
                                [&late](Channel, std::optional<XtreamCredentials>) { return heldAnswer(&late); });
    }
    // Resumes the lookup with its dialog gone; the continuation must not touch the dialog.
    late.release(full);
    // A later answer to a dialog still open lands after the late one: by
    // then that one has been dropped.
    Pending after;
    MovieDetailsDialog open(movie("Heat"), std::nullopt,
                            [&after](Channel, std::optional<XtreamCredentials>) { return heldAnswer(&after); });
    after.release(full);
    EXPECT_TRUE(olvotest::waitUntil([&] { return open.stateName() == "body"; }));

    // The limit is a window height of 520: 519 still gives 4 lines, 520 already gives 8.
    EXPECT_EQ(MovieDetailsDialog::plotLines(519), 4);
    EXPECT_EQ(MovieDetailsDialog::plotLines(520), 8);
}

TEST(MovieDetails, AsksTheProviderPanelOnce)
{
    FixtureServer server;
    ASSERT_TRUE(server.listen());
    XtreamPanel panel;
    panel.install(server);
    HttpClient http;
    VodDetailsService service(&http);
    Channel film = movie("Heat");
    film.streamUrl = server.baseUrl() + "/movie/demo/demo/50001.mp4";
    // Requests are compared as a difference, so that whatever the server counted earlier does not
    // matter.
    const int before = server.requestCount();
    MovieDetailsDialog d(film, XtreamCredentials{server.baseUrl(), "demo", "demo"},
                         [&service](Channel c, std::optional<XtreamCredentials> cr) { return service.lookup(c, cr); });
    // The reply needs the event loop, which has not run since the dialog was made.
    EXPECT_EQ(d.stateName(), "loading");
    // Waits for any state but loading, so that a failed lookup ends the wait and shows up as a
    // wrong state below instead of a timeout.
    ASSERT_TRUE(olvotest::waitUntil([&] { return d.stateName() != "loading"; }, 10000));
    EXPECT_EQ(d.stateName(), "body");
    EXPECT_EQ(d.genre(), "Drama");
    EXPECT_TRUE(d.metaLine().startsWith("1999")) << d.metaLine().toStdString();
    EXPECT_EQ(server.requestCount(), before + 1);
}

// The real view on the QML stack, driven by window key events.
class MovieDetailsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        KeyboardState::instance().clear();
        nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml")), {}, RouteTransition{}));
        // Points the caches into this test's own directory before the image providers are
        // installed and a picture can be asked for.
        ImageCaches::setDirs({dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/cache")});
        installPictureRoutes(pictures);
        ASSERT_TRUE(pictures.startInThread());
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The providers must be on the engine before any QML that asks them for a picture is
        // loaded.
        CachedImageProvider::installAll(&engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->resize(800, 600);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        window->requestActivate();
        ASSERT_TRUE(olvotest::waitUntil([this] { return window->isActive(); }, 30000));
    }
    void TearDown() override
    {
        // The window goes first, so that warnings from its teardown are still in the list read
        // below.
        window.reset();
        for (const QQmlError& w : warnings)
            ADD_FAILURE() << w.toString().toStdString();
        Clock::install(nullptr);
    }
    // The optional stays empty while the dialog is open, then holds true for Play and false for
    // Cancel or Back, so one value tells both whether and how it closed.
    static QCoro::Task<void> ask(Navigator* nav, Channel m, MovieDetailsDialog::Lookup lookup, std::optional<bool>* out)
    {
        auto t = movie_details_dialog::showMovieDetails(nav, std::nullopt, std::move(m), std::move(lookup));
        *out = co_await t;
    }
    // Opens a dialog once the last one has left the stack.
    void open(std::optional<bool>* out, Channel m, std::optional<VodDetails> answer = std::nullopt)
    {
        // A closed dialog can stay on the stack for a while. Without this wait the lookup of the
        // Cancel button below could find the old one.
        ASSERT_TRUE(olvotest::waitUntil([this] { return !item("movie-details"); }, 30000));
        out->reset();
        // The task handle is dropped and the coroutine runs on until the dialog closes, so out
        // must live that long. Without an answer argument the dialog shows its "none" state.
        ask(&nav, std::move(m), answering(std::move(answer)), out);
        // Shown once the first focus is on Cancel.
        ASSERT_TRUE(olvotest::waitUntil([this] {
            QQuickItem* close = item("movie-details-close");
            return close && close->hasActiveFocus();
        }));
    }
    // The event is delivered before the call returns, so a test can check the result right after
    // it.
    void key(QEvent::Type type, int k, bool repeat = false)
    {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window.get(), &e);
    }
    void press(int k)
    {
        key(QEvent::KeyPress, k);
        key(QEvent::KeyRelease, k);
    }
    // Gives null while no such item is on the stack. The tests look items up again for each
    // dialog, since the old ones go with theirs.
    QQuickItem* item(const char* name) { return olvotest::findItem(stack, QString::fromLatin1(name)); }

    // Declared first and so destroyed last, after the engine and the picture server.
    olvotest::TempDir dir;
    FixtureServer pictures;
    ManualClock clock;
    Navigator nav;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
};

TEST_F(MovieDetailsView, OkAtOnceAndBackAnswerFalseAndPlayAnswersTrue)
{
    std::optional<bool> result;
    open(&result, movie("Heat"));
    ASSERT_TRUE(item("movie-details-close"));
    EXPECT_TRUE(item("movie-details-close")->hasActiveFocus());
    EXPECT_TRUE(item("movie-details-none")->isVisible());
    press(Qt::Key_Return);
    // The focus is on Cancel when the dialog opens, so an OK pressed too early answers false.
    EXPECT_EQ(result, std::optional<bool>(false)) << "an OK right after opening does not play";
    EXPECT_EQ(nav.depth(), 1);

    result.reset();
    open(&result, movie("Heat"));
    // The answer is there after the press alone.
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(result, std::optional<bool>(false));
    // Completes the key pair after the dialog has closed, so that Escape is not still held when
    // the next one opens.
    key(QEvent::KeyRelease, Qt::Key_Escape);

    result.reset();
    open(&result, movie("Heat"));
    // A held OK's repeats do not press Play once it has the focus.
    press(Qt::Key_Up);
    EXPECT_TRUE(item("movie-details-play")->hasActiveFocus());
    // Marked as a repeat, as the toolkit sends for a key held down. The clock has not moved, so
    // that mark alone sets it apart from the real press below.
    key(QEvent::KeyPress, Qt::Key_Return, true);
    // Tests for no answer at all: an optional that holds false would fail here too.
    EXPECT_FALSE(result);
    press(Qt::Key_Return);
    EXPECT_EQ(result, std::optional<bool>(true));
}

TEST_F(MovieDetailsView, PosterOnlyWithAPictureAndPlotLinesByWindowHeight)
{
    VodDetails d;
    // The plot alone is enough for the body to show, and it leaves the meta line with nothing to
    // say.
    d.plot = "A long night.";
    std::optional<bool> result;
    open(&result, movie("Heat"), d);
    EXPECT_FALSE(item("movie-details-poster")->isVisible()) << "no logo: no poster";
    const QQuickItem* title = item("movie-details-title");
    EXPECT_NEAR(title->width(), item("movie-details")->width() - 48, 1) << "the text takes the whole width";
    // The window is 600 high, over the limit of 520, so the plot gets 8 lines.
    EXPECT_EQ(item("movie-details-plot")->property("maximumLineCount").toInt(), 8);
    EXPECT_FALSE(item("movie-details-meta")->isVisible()) << "nothing for the meta line";
    press(Qt::Key_Return);

    window->resize(800, 500);
    // The stack follows the window's new size only after a while; the dialog is opened once the
    // height is below 520, which gives 4 lines.
    ASSERT_TRUE(olvotest::waitUntil([&] { return stack->height() == 500; }));
    open(&result, movie("Heat", pictures.baseUrl() + "/posters/7.jpg"), d);
    EXPECT_TRUE(item("movie-details-poster")->isVisible());
    EXPECT_EQ(item("movie-details-plot")->property("maximumLineCount").toInt(), 4);
    press(Qt::Key_Return);

    // The logo is set here, so it is its scheme and not a missing address that keeps the poster
    // hidden.
    open(&result, movie("Heat", "file:///etc/passwd"), d);
    EXPECT_FALSE(item("movie-details-poster")->isVisible()) << "only http and https pictures load";
    press(Qt::Key_Return);
}

// The rating follows the year and runtime after a drawn star, on one line.
TEST_F(MovieDetailsView, TheRatingFollowsTheMetaLineAfterADrawnStar)
{
    VodDetails d;
    d.year = "2019";
    d.runtime = "120 min";
    d.rating = "7.5";
    std::optional<bool> result;
    open(&result, movie("Heat"), d);
    QQuickItem* meta = item("movie-details-meta-text");
    QQuickItem* star = item("movie-details-star");
    QQuickItem* rating = item("movie-details-rating");
    ASSERT_TRUE(meta && star && rating);
    // The view adds a last dot when a rating follows. The dialog's own metaLine() ends at the
    // runtime, as the cases above show with a rating of 7.5.
    EXPECT_EQ(meta->property("text").toString(), QStringLiteral("2019  \u00B7  120 min  \u00B7"));
    EXPECT_EQ(rating->property("text").toString(), QStringLiteral("7.5"));
    EXPECT_TRUE(star->isVisible() && star->property("drawn").toBool());
    // The items can have different parents, so their rectangles are brought into scene coordinates
    // before they are compared.
    const auto box = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    EXPECT_LT(box(meta).right(), box(star).left());
    EXPECT_LT(box(star).right(), box(rating).left());
    // The star and the rating share a line when their centres are level, with 1 allowed for
    // rounding.
    EXPECT_NEAR(box(star).center().y(), box(rating).center().y(), 1);
    EXPECT_TRUE(box(item("movie-details")).contains(box(rating)));
    press(Qt::Key_Return);
}

// The details with a poster, the whole meta line, the genre and the plot,
// and while they load, in English and Arabic at both window sizes.
TEST_F(MovieDetailsView, IsLaidOutSoundlyInEveryPass)
{
    VodDetails d;
    d.year = "2019";
    d.runtime = "120 min";
    d.rating = "7.5";
    d.genre = "Crime, Drama";
    d.plot = "A long night in a city that never sleeps, told by the thief and the detective who follow each other.";
    d.cast = "Al Pacino, Robert De Niro";
    d.director = "Michael Mann";
    std::optional<bool> result;
    open(&result, movie("Heat (1995)", pictures.baseUrl() + "/posters/7.jpg"), d);
    // The dialog stays open through the passes; the Arabic check below reads the same one.
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window, olvotest::kEveryRule, QStringLiteral("movie_details")));
    // In Arabic the meta line reads from the right: the year first, the
    // runtime, and its last dot beside the star that leads the rating.
    L10nQml::instance().setLanguage(QStringLiteral("ar"));
    QQuickItem* meta = item("movie-details-meta-text");
    ASSERT_TRUE(meta);
    // The text changes through its binding, so the test waits until it holds Arabic before it
    // measures it.
    ASSERT_TRUE(olvotest::waitUntil([&] { return meta->property("text").toString().isRightToLeft(); }));
    const QString text = meta->property("text").toString();
    const QFont font = meta->property("font").value<QFont>();
    // Where the character at an index is drawn. The string keeps its reading order in memory while
    // the drawing runs from the right, so an index says nothing about the place on screen.
    const auto x = [&](qsizetype at) { return olvotest::drawnX(text, int(at), Qt::LayoutDirectionAuto, font); };
    // A larger x is further right and is read earlier in Arabic: the year lies right of the
    // runtime, and the last dot left of it.
    EXPECT_GT(x(text.indexOf(QStringLiteral("2019"))), x(text.indexOf(QStringLiteral("120"))));
    EXPECT_LT(x(text.lastIndexOf(QChar(0x00B7))), x(text.indexOf(QStringLiteral("120"))));
    // The language belongs to a shared instance, so it is put back for the tests that follow.
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    press(Qt::Key_Return);
}

} // namespace

#include "movie_details_dialog_test.moc"
