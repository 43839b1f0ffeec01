// The browser as a person drives it: the screen is a route of a real
// navigator shown in a window, keys go to that window through the app's
// key router (held keys with their auto-repeat too) and taps are mouse
// clicks and touches on the drawn rows, posters and buttons. Screenshots
// of the mended states land in build/artifacts/.
#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/browser_fixture.h"
#include "screens/browser_parts.h"
#include "screens/browser_screen.h"
#include "services/branding_service.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_store.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using olvotest::findItem;
using olvotest::run;
using browser_parts::liveCatalog;
using browser_parts::writeVod;

namespace {

QCoro::Task<bool> answerPin(bool value) { co_return value; }
QRectF sceneRect(QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }
bool inside(const QRectF& outer, const QRectF& inner) { return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner); }
QCoro::Task<void> nothing() { co_return; }

} // namespace

class BrowserWindowTest : public ::testing::Test, protected browser_parts::BrowserParts {
protected:
    void SetUp() override
    {
        // Keys pass the OK debounce of the previous test.
        static qint64 later = 0;
        later += 100'000'000;
        clock.setNow(clock.nowMs() + later);
        setUpParts();
        guard.setPinPrompt([this](QObject*) {
            ++pinPrompts;
            return answerPin(pinAnswer);
        });
        KeyRouter::instance().install(qGuiApp);

        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        root.reset(c.create());
        ASSERT_TRUE(root) << c.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->resize(1280, 820);
        window->show();
        ASSERT_TRUE(olvotest::waitUntil([&] { return window->contentItem()->width() == 1280; }, 5000));
        stack = root->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue(static_cast<QObject*>(&nav)));
        nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml")), {},
                                RouteTransition{}));
    }
    void TearDown() override
    {
        // No binding loops or other QML warnings on the way.
        for (const QQmlError& w : warnings)
            ADD_FAILURE() << w.toString().toStdString();
        root.reset();
        state.reset();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Clock::install(nullptr);
        ContentOrderPref::resetForTests();
    }

    // The screen in `section`, shown with its data and the keys on the
    // screen's own key handler; or, told so, just pushed.
    void open(ContentSection section, bool keysOnScreen = true)
    {
        BrowserSources s = partsSources();
        s.delay = [this](int, std::function<void()> fn) { delayed.push_back(std::move(fn)); };
        s.requestLoad = [this](CatalogSection section, bool force) { loadRequests.append({section, force}); };
        s.play = [this](const Channel& c) { played.append(c); };
        s.movieOptions = [this](const Channel& c) { options.append(c); };
        s.lockDialog = [this](QString category) {
            lockDialogs.append(category);
            return nothing();
        };
        state = std::make_unique<BrowserScreenState>();
        state->setSources(s);
        state->setSection(section);
        state->start();
        route = nav.pushRoute(new Route(BrowserScreen::viewUrl(),
                                        {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state.get())}},
                                        RouteTransition{}));
        ASSERT_TRUE(olvotest::waitUntil([&] { return view() != nullptr; }, 5000));
        frames.frame(0);
        if (!keysOnScreen)
            return; // a waiting or empty face: the test waits for what it shows
        ASSERT_TRUE(olvotest::waitUntil(
            [&] { return state->dataReady() && !state->dbBusy() && !state->dbFetching() && view()->isVisible(); },
            10000));
        ASSERT_TRUE(olvotest::waitUntil([&] { return findItem(view(), "browserKeys")->hasActiveFocus(); }, 5000));
    }

    QQuickItem* view() { return findItem(stack, QStringLiteral("browserKeys")) ? stack : nullptr; }
    QQuickItem* item(const QString& name) { return findItem(stack, name); }

    void runDelays()
    {
        auto now = std::move(delayed);
        delayed.clear();
        for (auto& fn : now)
            fn();
    }

    void send(QEvent::Type type, int key, bool autoRepeat = false)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(window, &e);
    }
    // A short press, as a remote sends it.
    // Time passes after it: the screen's short timers run.
    void press(int key)
    {
        clock.advance(400);
        send(QEvent::KeyPress, key);
        send(QEvent::KeyRelease, key);
        runDelays();
    }
    // A held key: its press, `repeats` auto-repeat release and press pairs, its release.
    void hold(int key, int repeats)
    {
        clock.advance(400);
        send(QEvent::KeyPress, key);
        for (int i = 0; i < repeats; ++i) {
            clock.advance(50);
            send(QEvent::KeyRelease, key, true);
            send(QEvent::KeyPress, key, true);
        }
        send(QEvent::KeyRelease, key);
        runDelays();
    }

    // Lays out what is pending (a grab polishes every item first).
    void settle() { (void)window->grabWindow(); }
    QPoint centre(QQuickItem* it)
    {
        settle();
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }
    void click(QQuickItem* it) { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(it)); }
    void doubleClick(QQuickItem* it) { QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre(it)); }
    void touch(QQuickItem* it)
    {
        static QPointingDevice* screen = QTest::createTouchDevice();
        QTest::touchEvent(window, screen).press(0, centre(it));
        QTest::touchEvent(window, screen).release(0, centre(it));
    }

    // Row `i` of the live list or poster `i` of the grid, once drawn.
    QQuickItem* row(int i)
    {
        QQuickItem* it = nullptr;
        olvotest::waitUntil([&] {
            it = item(QStringLiteral("browserChannelRow%1").arg(i));
            if (!it)
                it = item(QStringLiteral("browserPosterCell%1").arg(i));
            return it && it->isVisible();
        }, 5000);
        settle();
        return it;
    }

    void shoot(const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(olvotest::saveShot(*window, QStringLiteral("browser_window_%1.png").arg(name)));
    }

    QStringList playedNames() const
    {
        QStringList out;
        for (const Channel& c : played)
            out.append(c.name);
        return out;
    }

    Navigator nav;
    QQmlEngine engine;
    QList<QQmlError> warnings;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* stack = nullptr;
    Route* route = nullptr;
    std::unique_ptr<BrowserScreenState> state;
    std::vector<std::function<void()>> delayed;
    QList<Channel> played;
    QList<Channel> options;
    QStringList lockDialogs;
    QList<std::pair<CatalogSection, bool>> loadRequests; // section, forced
    int pinPrompts = 0;
    bool pinAnswer = false;
};

// OK on a master search hit acts on that hit, not on the grid behind the
// results: a short press plays it, a held press opens its options.
TEST_F(BrowserWindowTest, MasterSearchOkActsOnTheFocusedHit)
{
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action", "Drama", "Kids"}, 6,
             {"The Matrix", "Inception", "Interstellar"});
    run(loader.refreshStatuses());
    open(ContentSection::movies);
    state->setGridWidth(700);
    press(Qt::Key_Right); // into the grid: "The Matrix 0" is focused behind the results

    state->setChQuery(QStringLiteral("interstellar"));
    state->submitChQuery();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->master()->hitCount() == 6; }, 10000));
    ASSERT_TRUE(item("browserMasterList")->isVisible());
    press(Qt::Key_Down);
    ASSERT_EQ(state->masterFocus(), 1);
    const QString second = state->master()->hits().at(1).channel.name;
    ASSERT_TRUE(second.startsWith("Interstellar")) << second.toStdString();

    struct Case {
        const char* name;
        int repeats;
        int plays;
        int menus;
    } cases[] = {{"short press plays", 0, 1, 0}, {"held press opens the options", 3, 0, 1}};
    for (const Case& c : cases) {
        played.clear();
        options.clear();
        hold(Qt::Key_Return, c.repeats);
        ASSERT_EQ(played.size(), c.plays) << c.name;
        ASSERT_EQ(options.size(), c.menus) << c.name;
        const Channel& acted = c.plays ? played.first() : options.first();
        EXPECT_EQ(acted.name, second) << c.name;
    }
    shoot("master_hit");
}

// Back while the section picker is open closes the picker; the next Back
// leaves the browser.
TEST_F(BrowserWindowTest, BackClosesTheSectionPickerBeforeTheScreen)
{
    loader.setCatalog(liveCatalog(8));
    open(ContentSection::live);
    for (int back : {Qt::Key_Escape, Qt::Key_Back}) {
        press(Qt::Key_Menu);
        ASSERT_TRUE(state->pickerOpen());
        ASSERT_TRUE(item("browserSectionPicker")->isVisible());
        shoot("picker");
        hold(back, 2);
        EXPECT_FALSE(state->pickerOpen()) << back;
        EXPECT_EQ(nav.depth(), 2) << back;
    }
    press(Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
}

// The section picker opened from the master search field, after typing
// and Back, holds the keys: the arrows move its cursor in reading order
// (not the field's caret), OK does not go back to typing, Back closes it and
// gives the field its keys again; OK on another section switches to it.
TEST_F(BrowserWindowTest, TheSectionPickerOverTheSearchFieldHoldsTheKeys)
{
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action", "Drama"}, 4, {"Alpha", "Beta"});
    run(loader.refreshStatuses());
    loader.setCatalog(liveCatalog(6));
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
        const int backward = rtl ? Qt::Key_Right : Qt::Key_Left;
        if (state) {
            nav.pop();
            ASSERT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000));
            state.reset();
        }
        open(ContentSection::movies);
        press(forward); // into the grid
        press(Qt::Key_Up);
        QQuickItem* field = item("browserItemSearch");
        ASSERT_TRUE(field->hasActiveFocus());
        press(Qt::Key_Return); // type
        QQuickItem* input = findItem(field, "tvsearch-input");
        ASSERT_TRUE(field->property("editing").toBool());
        for (const QChar ch : QStringLiteral("al")) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (ch.unicode() - 'a'), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(window, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + (ch.unicode() - 'a'), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(window, &up);
        }
        press(Qt::Key_Escape); // stop typing: the field keeps the focus
        ASSERT_FALSE(field->property("editing").toBool());
        ASSERT_TRUE(field->hasActiveFocus());
        ASSERT_EQ(nav.depth(), 2);

        press(Qt::Key_Menu);
        ASSERT_TRUE(state->pickerOpen());
        EXPECT_FALSE(field->hasActiveFocus());
        EXPECT_EQ(state->pickerCursor(), 1);
        press(forward);
        EXPECT_EQ(state->pickerCursor(), 2);
        press(backward);
        press(backward);
        EXPECT_EQ(state->pickerCursor(), 0);
        EXPECT_EQ(input->property("text").toString(), QStringLiteral("al")) << "the field's text stays";
        press(forward);
        press(Qt::Key_Return); // the section it is on
        EXPECT_FALSE(state->pickerOpen());
        EXPECT_TRUE(olvotest::waitUntil([&] { return field->hasActiveFocus(); }, 5000)) << "the field has the keys again";
        EXPECT_FALSE(field->property("editing").toBool()) << "OK is no typing";

        press(Qt::Key_Menu);
        ASSERT_TRUE(state->pickerOpen());
        press(Qt::Key_Escape);
        EXPECT_FALSE(state->pickerOpen());
        EXPECT_EQ(nav.depth(), 2);
        EXPECT_TRUE(field->hasActiveFocus());
        EXPECT_FALSE(field->property("editing").toBool());

        press(Qt::Key_Menu);
        press(forward);
        press(Qt::Key_Return);
        EXPECT_FALSE(state->pickerOpen());
        EXPECT_EQ(state->section(), ContentSection::series);
        QQuickItem* focused = window->activeFocusItem();
        EXPECT_TRUE(focused && focused->objectName() != QLatin1String("tvsearch-input"))
            << (focused ? focused->objectName().toStdString() : "nothing") << " view " << int(state->view());
    }
}

// Live list: a tap focuses a row, a tap on the focused row or a double
// click plays it; Watch Now and a double tap on the preview card play the
// focused channel; a touch tap is a tap.
TEST_F(BrowserWindowTest, TapsOnTheLiveListAndThePreview)
{
    loader.setCatalog(liveCatalog(12));
    open(ContentSection::live);
    const QList<Channel>& items = state->items();

    click(row(2));
    EXPECT_EQ(state->chFocus(), 2);
    EXPECT_EQ(state->zone(), BrowserScreenState::Zone::ch);
    EXPECT_TRUE(played.isEmpty()) << "the first tap only focuses";
    shoot("row_focused");
    click(row(2));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.last().streamUrl, items.at(2).streamUrl);

    doubleClick(row(4));
    ASSERT_EQ(played.size(), 2);
    EXPECT_EQ(played.last().streamUrl, items.at(4).streamUrl);

    touch(row(1));
    EXPECT_EQ(state->chFocus(), 1);
    touch(row(1));
    ASSERT_EQ(played.size(), 3);
    EXPECT_EQ(played.last().streamUrl, items.at(1).streamUrl);

    click(item("browserWatchNow"));
    ASSERT_EQ(played.size(), 4);
    EXPECT_EQ(played.last().streamUrl, items.at(1).streamUrl);
    EXPECT_EQ(state->zone(), BrowserScreenState::Zone::preview);

    doubleClick(item("browserPreviewCard"));
    ASSERT_EQ(played.size(), 5);
    EXPECT_EQ(played.last().streamUrl, items.at(1).streamUrl);
}

// A held arrow moves one row per auto-repeat, and its release adds none.
TEST_F(BrowserWindowTest, AHeldArrowMovesOneRowPerRepeat)
{
    loader.setCatalog(liveCatalog(24));
    open(ContentSection::live);
    press(Qt::Key_Right);
    for (int repeats : {0, 1, 3}) {
        const int from = state->chFocus();
        hold(Qt::Key_Down, repeats);
        EXPECT_EQ(state->chFocus(), from + 1 + repeats) << repeats;
    }
}

// On X11 a held OK now and then gives its first repeat as a plain release
// and press at one timestamp. Sent so through the window, it is still the
// hold: a film's OK opens its options and a category's OK its lock dialog,
// and nothing plays; a tap sent the X11 way plays at its release.
TEST_F(BrowserWindowTest, AHeldOkWhoseFirstRepeatIsAnUnflaggedPairIsStillTheHold)
{
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action", "Drama"}, 4, {"Alpha", "Beta"});
    run(loader.refreshStatuses());
    loader.setCatalog(liveCatalog(6));
    struct Case {
        const char* name;
        ContentSection section;
        int repeats;
        int plays, menus, lockDialogs;
    } cases[] = {
        {"film, held", ContentSection::movies, 4, 0, 1, 0},
        {"film, tapped", ContentSection::movies, 0, 1, 0, 0},
        {"category, held", ContentSection::live, 4, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (state) {
            nav.pop();
            ASSERT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000));
            state.reset();
        }
        played.clear();
        options.clear();
        lockDialogs.clear();
        open(c.section);
        if (c.section == ContentSection::movies)
            press(Qt::Key_Right); // into the grid, on its first film
        ASSERT_EQ(state->zone(), c.section == ContentSection::movies ? BrowserScreenState::Zone::ch
                                                                     : BrowserScreenState::Zone::cat);
        clock.advance(1000);
        olvotest::holdKeyOnX11(window, Qt::Key_Return, olvotest::kX11Return, c.repeats, {0},
                               [&](int ms) { clock.advance(ms); });
        runDelays();
        EXPECT_EQ(played.size(), c.plays);
        EXPECT_EQ(options.size(), c.menus);
        ASSERT_EQ(lockDialogs.size(), c.lockDialogs);
        if (c.lockDialogs) {
            EXPECT_EQ(lockDialogs.first(), QStringLiteral("News"));
        }
    }
}

// A category tap is a commit: a live search is left, and a locked
// category asks for the PIN before its channels show.
TEST_F(BrowserWindowTest, CategoryTapCommitsLikeOk)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sports"});
    guard.init();
    loader.setCatalog(liveCatalog(12));
    open(ContentSection::live);
    ASSERT_EQ(state->cats(), QStringList({"News", "Sports"}));

    state->setChQuery(QStringLiteral("bbc"));
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->liveSearchActive(); }, 10000));
    auto categoryRow = [&](int i) { return item(QStringLiteral("browserCategoryRow%1").arg(i)); };
    ASSERT_TRUE(categoryRow(0));
    click(categoryRow(0));
    EXPECT_FALSE(state->liveSearchActive());
    EXPECT_TRUE(state->chQuery().isEmpty());
    EXPECT_EQ(state->zone(), BrowserScreenState::Zone::ch);

    click(categoryRow(1));
    EXPECT_EQ(pinPrompts, 1);
    EXPECT_TRUE(state->catBlocked());
    EXPECT_TRUE(item("browserLockedCard")->isVisible());
    EXPECT_EQ(state->zone(), BrowserScreenState::Zone::cat) << "a refused PIN stays on the categories";
    shoot("locked_card");

    pinAnswer = true;
    click(item("browserLockedCard"));
    EXPECT_EQ(pinPrompts, 2);
    EXPECT_FALSE(state->catBlocked());
    EXPECT_TRUE(row(0) != nullptr);
}

// The lock card says whose lock holds the category: the user's own, or the
// adult lock, which an adult category keeps also when the user locked it.
TEST_F(BrowserWindowTest, TheLockCardSaysWhoseLockHoldsTheCategory)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"News", "XXX Night"});
    guard.init();
    auto data = std::make_shared<PlaylistData>(*liveCatalog(4));
    for (const QString& group : {QStringLiteral("XXX Night"), QStringLiteral("Adult Zone")}) {
        Channel c = data->liveTv.first();
        c.id = group;
        c.name = group + QStringLiteral(" 1");
        c.groupTitle = group;
        data->liveTv.append(c);
    }
    loader.setCatalog(data);
    open(ContentSection::live);
    const AppLocalizations en = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("News"), en.text("categoryLockedByYou")},
        {QStringLiteral("XXX Night"), en.text("adultContentLocked")},
        {QStringLiteral("Adult Zone"), en.text("adultContentLocked")},
    };
    EXPECT_EQ(en.text("categoryLockedByYou"), QStringLiteral("You locked this category"));
    for (const auto& [category, words] : cases) {
        SCOPED_TRACE(category.toStdString());
        const int index = int(state->cats().indexOf(category));
        ASSERT_GE(index, 0);
        click(item(QStringLiteral("browserCategoryRow%1").arg(index)));
        ASSERT_TRUE(state->catBlocked());
        ASSERT_TRUE(item("browserLockedCard")->isVisible());
        EXPECT_EQ(item("browserLockedTitle")->property("text").toString(), words);
    }
    click(item(QStringLiteral("browserCategoryRow%1").arg(state->cats().indexOf("News"))));
    shoot("locked_by_you");
}

// A playlist of live channels only: the Movies page is empty, its Refresh
// holds the focus and OK runs it; Down reaches Back, Up returns to Refresh.
TEST_F(BrowserWindowTest, AnEmptyMoviesPageActsOnItsFocusedRefreshByKeys)
{
    loader.setCatalog(liveCatalog(4));
    open(ContentSection::movies, false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return item("browserEmpty")->isVisible(); }, 5000));
    QQuickItem* refresh = item("browserEmptyRefresh");
    QQuickItem* back = item("browserEmptyBack");
    ASSERT_TRUE(refresh && back);
    ASSERT_TRUE(olvotest::waitUntil([&] { return refresh->hasActiveFocus(); }, 5000)) << "Refresh has the focus";
    shoot("empty_movies");
    loadRequests.clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(loadRequests.contains(std::pair(CatalogSection::movies, true))) << "Refresh loads the section again";
    ASSERT_TRUE(olvotest::waitUntil([&] { return item("browserEmpty")->isVisible() && refresh->hasActiveFocus(); }, 5000))
        << "still empty: the focus is back on Refresh";
    press(Qt::Key_Down);
    EXPECT_TRUE(back->hasActiveFocus());
    press(Qt::Key_Up);
    EXPECT_TRUE(refresh->hasActiveFocus());
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000)) << "Back leaves the page";
}

// A section whose first load failed (the provider refused it) shows its
// error page: Retry has the keys at once and OK on it loads the section
// again; Up reaches the back button and Down Retry again, and the keys the
// buttons leave never move the layout hidden under the page; OK on the back
// button and Back leave.
TEST_F(BrowserWindowTest, ASectionsErrorPageActsOnRetryAndBackByKeys)
{
    FixtureServer server;
    ASSERT_TRUE(server.listen());
    XtreamPanel panel;
    panel.install(server);
    HttpClient http;
    PlaylistService playlists;
    playlists.setHttp(&http);
    playlists.setWorkDir(dir.path());
    playlists.attach(browser_fixture::xtreamRecord(server.baseUrl(), QStringLiteral("wrong")));
    loader.setPlaylistService(&playlists);
    loader.setHttp(&http);
    loader.setRetryPolicy({1, {}});
    run(loader.ensureSectionLoaded(CatalogSection::live));
    ASSERT_EQ(loader.statusOf(CatalogSection::live).stage, QStringLiteral("error"));

    for (const int leave : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(leave);
        open(ContentSection::live, false);
        ASSERT_TRUE(olvotest::waitUntil([&] { return state->view() == BrowserView::failed; }, 5000));
        QQuickItem* retry = item("panel-retry");
        QQuickItem* back = item("panel-back");
        ASSERT_TRUE(retry && back);
        ASSERT_TRUE(olvotest::waitUntil([&] { return retry->hasActiveFocus(); }, 5000)) << "Retry has the keys";
        const auto zone = state->zone();
        const int cat = state->catFocus();
        loadRequests.clear();
        press(Qt::Key_Return);
        EXPECT_TRUE(loadRequests.contains(std::pair(CatalogSection::live, true))) << "Retry loads the section again";
        ASSERT_EQ(state->view(), BrowserView::failed);
        for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Down})
            press(key);
        EXPECT_TRUE(retry->hasActiveFocus());
        press(Qt::Key_Up);
        EXPECT_TRUE(back->hasActiveFocus());
        press(Qt::Key_Up);
        EXPECT_TRUE(back->hasActiveFocus());
        press(Qt::Key_Down);
        EXPECT_TRUE(retry->hasActiveFocus());
        EXPECT_EQ(state->zone(), zone);
        EXPECT_EQ(state->catFocus(), cat);
        if (leave == Qt::Key_Return)
            press(Qt::Key_Up);
        press(leave);
        EXPECT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000)) << "it leaves the page";
        state.reset();
    }
    loader.setPlaylistService(nullptr);
    loader.setHttp(nullptr);
}

// Posters: a tap focuses, a second tap plays (a film) or opens (a series);
// a locked poster asks for the PIN at once.
TEST_F(BrowserWindowTest, TapsOnPosters)
{
    ASSERT_TRUE(parental.setPin("1234"));
    guard.init();
    guard.setAdultMatcher({[](const QString& name) { return name.contains("XXX"); }, {}});
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action", "Drama", "Kids"}, 6, {"Alpha", "Beta", "XXX Gamma"});
    writeVod(prepDir.path(), QStringLiteral("series"), {"Shows"}, 4, {"Dark", "Sherlock"});
    run(loader.refreshStatuses());
    for (ContentSection section : {ContentSection::movies, ContentSection::series}) {
        played.clear();
        pinPrompts = 0;
        if (state) {
            nav.pop();
            ASSERT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000));
            state.reset();
        }
        open(section);
        click(row(1));
        EXPECT_EQ(state->chFocus(), 1);
        EXPECT_TRUE(played.isEmpty());
        click(row(1));
        ASSERT_EQ(played.size(), 1) << int(section);
        EXPECT_EQ(played.last().name, state->_chAt(1)->name);
        if (section == ContentSection::movies) {
            // "XXX Gamma 2" is an adult title: drawn locked, a tap asks for the PIN.
            ASSERT_TRUE(state->_isChBlocked(*state->_chAt(2)));
            played.clear();
            click(row(2));
            ASSERT_EQ(played.size(), 1) << "the play path asks for the PIN";
            EXPECT_EQ(state->chFocus(), 2);
            shoot("poster_locked");
        }
    }
}

// Live search hits follow the guard and the catalogue: a lock again
// takes the hits of a locked category off the screen at once, an unlock
// or a new catalogue runs the same query again over what is there now.
TEST_F(BrowserWindowTest, LiveSearchHitsFollowTheGuardAndTheCatalogue)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sports"});
    guard.init();
    guard.markUnlocked();
    loader.setCatalog(liveCatalog(12));
    open(ContentSection::live);
    auto names = [&] {
        QStringList out;
        for (const Channel& c : state->items())
            out.append(c.name);
        return out;
    };
    auto drawnRows = [&] { return item("browserChannelList")->property("count").toInt(); };

    state->setChQuery(QStringLiteral("sky"));
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->liveSearchActive() && state->items().size() == 6; }, 10000));

    guard.lockNow();
    EXPECT_TRUE(state->items().isEmpty()) << names().join(", ").toStdString();
    EXPECT_EQ(drawnRows(), 0);
    EXPECT_TRUE(state->liveSearchActive());

    guard.markUnlocked();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->items().size() == 6; }, 10000));

    // Another section arriving keeps the live list: the hits and their focus stay.
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    ASSERT_EQ(state->chFocus(), 1);
    const int builds = state->liveCorpusBuilds();
    auto withMovie = std::make_shared<PlaylistData>(*loader.catalog());
    Channel film;
    film.name = QStringLiteral("Sky Sports Film");
    film.streamUrl = QStringLiteral("http://h/film.mkv");
    withMovie->movies.append(film);
    loader.setCatalog(withMovie);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->chFocus(), 1);
    EXPECT_EQ(state->items().size(), 6);
    EXPECT_EQ(state->liveCorpusBuilds(), builds);

    loader.setCatalog(liveCatalog(4, QStringLiteral("New")));
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->items().size() == 2; }, 10000)) << names().join(", ").toStdString();
    for (const QString& name : names())
        EXPECT_TRUE(name.startsWith("New Sky Sports")) << name.toStdString();
    EXPECT_EQ(drawnRows(), 2);
}

// Master hits of a category locked again leave with the lock.
TEST_F(BrowserWindowTest, MasterHitsFollowTheGuard)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Night"});
    guard.init();
    guard.markUnlocked();
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action", "Night"}, 6, {"Star", "Moon"});
    run(loader.refreshStatuses());
    open(ContentSection::movies);
    state->setChQuery(QStringLiteral("star"));
    state->submitChQuery();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->master()->hitCount() == 6; }, 10000));

    guard.lockNow();
    auto nightHits = [&] {
        int n = 0;
        for (const MasterHit& hit : state->master()->hits())
            n += hit.channel.groupTitle == QLatin1String("Night") || hit.categoryName == QLatin1String("Night");
        return n;
    };
    EXPECT_EQ(nightHits(), 0) << "none stays while the search runs again";
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->master()->hitCount() == 3; }, 10000));
    EXPECT_EQ(nightHits(), 0);
}

// The field's warm-up and the first query share one corpus build.
TEST_F(BrowserWindowTest, TheLiveCorpusIsBuiltOncePerList)
{
    loader.setCatalog(liveCatalog(30000));
    open(ContentSection::live);
    press(Qt::Key_Right); // into the list
    press(Qt::Key_Up);    // and up into its search field: the warm-up starts
    ASSERT_TRUE(item("browserItemSearch")->hasActiveFocus());
    state->setChQuery(QStringLiteral("bbc news 1"));
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->liveSearchActive(); }, 30000));
    EXPECT_EQ(state->liveCorpusBuilds(), 1);
    state->setChQuery(QStringLiteral("sky sports 3"));
    runDelays();
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->liveSearchActive() && state->chFocus() == 0; }, 30000));
    EXPECT_EQ(state->liveCorpusBuilds(), 1);
}

// Typing past the field's limit shows what the field keeps.
TEST_F(BrowserWindowTest, TheSearchFieldShowsWhatItKeepsAtItsLimit)
{
    loader.setCatalog(liveCatalog(4));
    open(ContentSection::live);
    press(Qt::Key_Up); // the category field
    QQuickItem* field = item("browserCategorySearch");
    ASSERT_TRUE(field->hasActiveFocus());
    press(Qt::Key_Return); // type
    QQuickItem* input = findItem(field, "tvsearch-input");
    ASSERT_TRUE(input->hasActiveFocus());
    const QString letters = QStringLiteral("abcdefghij").repeated(10) + QStringLiteral("XYZ");
    for (const QChar ch : letters) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (ch.toLower().unicode() - 'a'), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + (ch.toLower().unicode() - 'a'), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &up);
    }
    EXPECT_EQ(input->property("text").toString(), letters.left(100));
    EXPECT_EQ(state->catQuery(), letters.left(100));
    shoot("field_limit");
}

// The top bar names the seller's store and ends with the clock.
TEST_F(BrowserWindowTest, TheTopBarShowsTheSellersStoreAndTheClock)
{
    SellerInfo seller;
    seller.storeName = QStringLiteral("Corner Video Shop");
    Prefs::instance().setString(QString::fromLatin1(BrandingService::kPrefKey),
                                QString::fromUtf8(QJsonDocument(seller.toJson()).toJson()));
    BrandingService::instance().loadFromPrefs();
    ASSERT_EQ(BrandingService::instance().storeName(), seller.storeName);
    loader.setCatalog(liveCatalog(4));
    open(ContentSection::live);
    EXPECT_EQ(item("browserTopBar.storeName")->property("text").toString(), seller.storeName);
    QQuickItem* clock = findItem(item("browserTopBar"), "statusCluster.clock");
    ASSERT_TRUE(clock);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_FALSE(clock->property("timeText").toString().isEmpty());
    shoot("top_bar");
    Prefs::instance().setString(QString::fromLatin1(BrandingService::kPrefKey), QString());
    BrandingService::instance().loadFromPrefs();
}

// Arabic mirrors the browser as a whole: the columns, each row (logo,
// name, number), the search fields (icon, hint), the preview's actions and
// the poster grid; the arrows follow the mirrored order, the focused row
// shows its highlight and everything stays inside the window.
TEST_F(BrowserWindowTest, RightToLeftMirrorsTheWholeBrowser)
{
    L10nQml::instance().setLanguage(QStringLiteral("ar"));
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    loader.setCatalog(liveCatalog(12));
    open(ContentSection::live);
    const QRectF win(0, 0, window->width(), window->height());

    const QRectF cats = sceneRect(item("browserCategories"));
    const QRectF items = sceneRect(item("browserItems"));
    const QRectF preview = sceneRect(item("browserPreview"));
    EXPECT_GT(cats.left(), items.left());
    EXPECT_GT(items.left(), preview.left());
    for (const QRectF& r : {cats, items, preview})
        EXPECT_TRUE(inside(win, r));

    // The arrow toward the list is Left; then down one row.
    press(Qt::Key_Left);
    ASSERT_EQ(state->zone(), BrowserScreenState::Zone::ch);
    press(Qt::Key_Down);
    ASSERT_EQ(state->chFocus(), 1);
    QQuickItem* focused = row(1);
    ASSERT_TRUE(focused);
    const QRectF rowRect = sceneRect(focused);
    EXPECT_TRUE(inside(sceneRect(item("browserChannelList")), rowRect));
    EXPECT_GT(findItem(focused, "channelRow.box")->property("border").value<QObject*>()->property("width").toDouble(), 0)
        << "the highlight";
    const QRectF logo = sceneRect(findItem(focused, "channelRow.logo"));
    const QRectF name = sceneRect(findItem(focused, "channelRow.name"));
    const QRectF number = sceneRect(findItem(focused, "channelRow.number"));
    EXPECT_GT(name.width(), 100) << "the channel name has room";
    EXPECT_TRUE(inside(rowRect, name));
    EXPECT_GT(logo.left(), name.right() - 1);
    EXPECT_GT(name.left(), number.right() - 1);

    // Search fields: the icon at the start (right), the hint beside it.
    for (const char* fieldName : {"browserCategorySearch", "browserItemSearch"}) {
        QQuickItem* field = item(QString::fromLatin1(fieldName));
        const QRectF icon = sceneRect(findItem(field, "tvsearch-icon"));
        QQuickItem* hint = findItem(field, "tvsearch-hint");
        ASSERT_TRUE(hint->isVisible()) << fieldName;
        const QRectF hintRect = sceneRect(hint);
        EXPECT_GT(hintRect.width(), 50) << fieldName;
        EXPECT_GT(icon.left(), hintRect.right() - 1) << fieldName;
        EXPECT_TRUE(inside(sceneRect(field), hintRect)) << fieldName;
        EXPECT_FALSE(hint->property("text").toString().isEmpty()) << fieldName;
    }
    // The header title starts at the right, clear of the search field's row.
    const QRectF title = sceneRect(item("browserHeaderTitle"));
    EXPECT_TRUE(inside(items, title));
    EXPECT_GT(title.right(), items.right() - 20);

    // The preview's actions: Watch Now first, at the right.
    const QRectF watch = sceneRect(item("browserWatchNow"));
    const QRectF heart = sceneRect(item("browserPreviewFavorite"));
    EXPECT_GT(watch.left(), heart.right() - 1);
    EXPECT_TRUE(inside(preview, watch));
    shoot("rtl_live");

    // Posters: the first at the right, the focused one highlighted.
    nav.pop();
    ASSERT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000));
    state.reset();
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action"}, 12, {"Alpha", "Beta"});
    run(loader.refreshStatuses());
    open(ContentSection::movies);
    press(Qt::Key_Left);
    ASSERT_EQ(state->zone(), BrowserScreenState::Zone::ch);
    press(Qt::Key_Left); // the next poster in reading order
    ASSERT_EQ(state->chFocus(), 1);
    const QRectF first = sceneRect(row(0));
    const QRectF second = sceneRect(row(1));
    EXPECT_GT(first.left(), second.left());
    EXPECT_TRUE(inside(sceneRect(item("browserPosterGrid")), second));
    EXPECT_TRUE(inside(win, first));
    EXPECT_TRUE(row(1)->property("focusedCell").toBool());
    shoot("rtl_posters");
}

// Up from the first poster or row to the search field above them moves the
// one focus ring there: the poster or row it left is drawn unfocused, and
// Down lights it again. In both directions.
TEST_F(BrowserWindowTest, TheSearchFieldAboveTheItemsTakesTheOnlyFocusRing)
{
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action"}, 6, {"Alpha", "Beta"});
    run(loader.refreshStatuses());
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        const int towardItems = QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::Key_Left : Qt::Key_Right;
        for (ContentSection section : {ContentSection::movies, ContentSection::live}) {
            if (state) {
                nav.pop();
                ASSERT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000));
                state.reset();
            }
            if (section == ContentSection::live)
                loader.setCatalog(liveCatalog(6));
            open(section);
            const char* lit = section == ContentSection::live ? "focusedRow" : "focusedCell";
            press(towardItems);
            ASSERT_EQ(state->zone(), BrowserScreenState::Zone::ch);
            EXPECT_TRUE(row(0)->property(lit).toBool());
            press(Qt::Key_Up);
            QQuickItem* field = item(QStringLiteral("browserItemSearch"));
            ASSERT_TRUE(field);
            ASSERT_TRUE(olvotest::waitUntil([&] { return field->hasActiveFocus(); }, 2000));
            EXPECT_FALSE(row(0)->property(lit).toBool()) << "the item under the field is drawn unfocused";
            if (section == ContentSection::movies)
                shoot(QStringLiteral("search_over_posters_%1").arg(QLatin1String(language)));
            press(Qt::Key_Down);
            ASSERT_TRUE(olvotest::waitUntil([&] { return !field->hasActiveFocus(); }, 2000));
            EXPECT_TRUE(row(0)->property(lit).toBool()) << "and lit again below it";
        }
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}

// Every face of the browser, opened in English and in Arabic at both window
// sizes, leaves every text room and every control a size, and keeps the
// focus in view: the section picker, the categories, the channel list with
// its preview, the poster grid, master search hits, the lock card and an
// empty section. In Arabic the picker's texts and a hit's Latin title start
// at the reading side.
TEST_F(BrowserWindowTest, EveryFaceIsLaidOutSoundlyInBothDirectionsAndSizes)
{
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sports"});
    guard.init();
    loader.setCatalog(liveCatalog(12));
    writeVod(prepDir.path(), QStringLiteral("movies"), {"Action", "Drama"}, 6, {"The Matrix", "Inception", "Interstellar"});
    run(loader.refreshStatuses());
    struct Face {
        const char* name;
        ContentSection section;
        bool keysOnScreen;
        std::function<void(bool rtl)> reach;
    };
    const int toEnd[2] = {Qt::Key_Right, Qt::Key_Left};
    const std::vector<Face> faces = {
        {"picker", ContentSection::live, true, [&](bool rtl) {
             press(Qt::Key_Menu);
             ASSERT_TRUE(state->pickerOpen());
             if (!rtl)
                 return;
             QQuickItem* box = item("browserPickerTitle")->parentItem();
             for (const char* name : {"browserPickerTitle", "browserPickerSubtitle", "browserPickerHint"})
                 EXPECT_GT(olvotest::inkRect(item(QString::fromLatin1(name))).right(), sceneRect(box).right() - 2) << name;
         }},
        {"categories", ContentSection::live, true, [](bool) {}},
        {"channels", ContentSection::live, true, [&](bool rtl) { press(toEnd[rtl]); press(Qt::Key_Down); }},
        {"preview", ContentSection::live, true, [&](bool rtl) { press(toEnd[rtl]); press(toEnd[rtl]); }},
        {"locked", ContentSection::live, true, [&](bool) {
             const QString name = QStringLiteral("browserCategoryRow%1").arg(state->cats().indexOf("Sports"));
             ASSERT_TRUE(olvotest::waitUntil([&] { return item(name) != nullptr; }, 5000));
             QQuickItem* sports = item(name);
             click(sports);
             ASSERT_TRUE(state->catBlocked());
         }},
        {"grid", ContentSection::movies, true, [&](bool rtl) { press(toEnd[rtl]); press(toEnd[rtl]); }},
        {"master", ContentSection::movies, true, [&](bool rtl) {
             state->setChQuery(QStringLiteral("interstellar"));
             state->submitChQuery();
             ASSERT_TRUE(olvotest::waitUntil([&] { return state->master()->hitCount() == 4; }, 10000));
             press(Qt::Key_Down);
             settle();
             if (!rtl)
                 return;
             QQuickItem* poster = findItem(stack, QStringLiteral("resultPoster"));
             QQuickItem* title = findItem(stack, QStringLiteral("resultTitle"));
             ASSERT_TRUE(poster && title);
             EXPECT_GT(olvotest::inkRect(title).right(), sceneRect(poster).left() - 20) << "the title stands by its poster";
         }},
        {"empty", ContentSection::series, false, [&](bool) {
             ASSERT_TRUE(olvotest::waitUntil([&] { return item("browserEmpty")->isVisible(); }, 5000));
         }},
    };
    for (const Face& face : faces) {
        for (const olvotest::LayoutPass& pass : olvotest::layoutPasses()) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            L10nQml::instance().setLanguage(pass.language);
            window->resize(pass.size);
            ASSERT_TRUE(olvotest::waitUntil([&] { return window->contentItem()->size() == QSizeF(pass.size); }, 5000));
            open(face.section, face.keysOnScreen);
            face.reach(pass.language == QLatin1String("ar"));
            EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule));
            shoot(QStringLiteral("layout_%1_%2_%3").arg(QLatin1String(face.name), pass.language).arg(pass.size.width()));
            nav.pop();
            ASSERT_TRUE(olvotest::waitUntil([&] { return view() == nullptr; }, 5000));
            state.reset();
        }
    }
}
