// The phone browser page in a real window over a fake backend: taps by
// mouse and touch, keys through the app's key router (auto-repeat too),
// the bar's collapse, Back with a search, the category sheet, the lock
// card, the item actions with one open at a time, and the right-to-left
// geometry.
#include "screens/phone_browser/phone_browser_page.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "services/cached_image_provider.h"
#include "services/image_caches.h"
#include "widgets/tv_search_field.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/layout_check.h"
#include "support/screenshots.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "support/window_keys.h"
#include "utils/keyboard_state.h"

#include "phone_browser_fakes.h"

#include <QQmlComponent>
#include <QSet>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using phonetest::FakeBackend;

namespace {
// An item whose stream address carries no blanks.
Channel item(const QString& name, const QString& group = QStringLiteral("G"), const QString& type = QStringLiteral("movie"))
{
    Channel c = phonetest::item(name, group, type);
    c.streamUrl = QStringLiteral("http://127.0.0.1/") + QString(name).replace(' ', '_') + QStringLiteral(".ts");
    return c;
}
} // namespace

namespace {

struct Page {
    olvotest::VirtualTime vt;
    olvotest::TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental, &vt};
    FakeBackend backend;
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<PhoneBrowserPageState> state;
    std::unique_ptr<QObject> object;
    QQuickItem* page = nullptr;
    QStringList warnings;
    QStringList log;
    int pops = 0;
    std::shared_ptr<AsyncResult<bool>> heldPlay; // holds the player open
    std::optional<LibraryOption> optionAnswer;
    LibraryOptionsParams lastParams;
    bool detailsAnswer = true;
    bool unlockGrants = false; // the PIN prompt accepts

    Page(ContentSection section, QSize size, const QString& language = QStringLiteral("en"))
    {
        guard.init();
        olvotest::installKeyRouter();
        KeyboardState::instance().clear();
        L10nQml::instance().setLanguage(language);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const auto& e : w)
                warnings << e.toString();
        });
        state = std::make_unique<PhoneBrowserPageState>();
        state->setSectionIndex(int(section));
        PhonePageSources s;
        s.backend = &backend;
        s.deps = PhoneBrowserController::Deps{&guard, &vt, DeviceTier::mid};
        s.guard = &guard;
        s.play.ensureAllowed = [this](QObject*, QString group, QString name) -> QCoro::Task<bool> {
            log << QStringLiteral("pin ") + group;
            co_return true;
        };
        s.play.adoptByIdentity = [](Channel) -> QCoro::Task<void> { co_return; };
        s.play.routerOpen = [this](QObject*, Channel c, LiveEngineRouter::OpenStandard, int zapIndex,
                                   QList<Channel> zap) -> QCoro::Task<void> {
            log << QStringLiteral("play %1 %2/%3").arg(c.name).arg(zapIndex).arg(zap.size());
            if (heldPlay)
                co_await AsyncResult<bool>::wait(heldPlay);
        };
        s.play.push = [this](Route* r) -> QCoro::Task<void> {
            log << QStringLiteral("push");
            delete r;
            co_return;
        };
        s.play.snack = [this](QString text, QString, int) { log << QStringLiteral("snack ") + text; };
        s.play.text = [](const char* key) { return L10nQml::instance().strings().text(key); };
        s.options = [this](Channel c, LibraryOptionsParams p)
            -> QCoro::Task<std::optional<LibraryOption>> {
            log << QStringLiteral("options %1 %2 %3").arg(c.name, c.type, c.groupTitle);
            lastParams = p;
            co_return optionAnswer;
        };
        s.details = [this](Channel c) -> QCoro::Task<bool> {
            log << QStringLiteral("details ") + c.name;
            co_return detailsAnswer;
        };
        s.unlock = [this](QObject*, QString category) -> QCoro::Task<bool> {
            log << QStringLiteral("unlock ") + category;
            if (unlockGrants)
                guard.markUnlocked();
            co_return unlockGrants;
        };
        s.snack = [this](QString text, QString, int) { log << QStringLiteral("snack ") + text; };
        s.onSwitch = [this](PhoneRailTarget t) -> QCoro::Task<void> {
            log << QStringLiteral("switch ") + phoneRailTargetName(t);
            if (heldPlay)
                co_await AsyncResult<bool>::wait(heldPlay);
        };
        s.pop = [this]() { ++pops; };
        state->setSources(std::move(s));
        window.resize(size);
        QQmlComponent component(&engine, PhoneBrowserPageState::viewUrl());
        object.reset(component.createWithInitialProperties(
            {{"section", int(section)}, {"injectedState", QVariant::fromValue<QObject*>(state.get())},
             {"width", size.width()}, {"height", size.height()}}));
        page = qobject_cast<QQuickItem*>(object.get());
        if (!page) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        page->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Page()
    {
        object.reset();
        state.reset();
        KeyboardState::instance().clear();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
    }
    void start()
    {
        state->start();
        EXPECT_TRUE(olvotest::waitUntil([&] { return state->view() == int(PhonePageView::main) && state->namesLoaded(); }));
    }
    QQuickItem* find(const QString& name) { return olvotest::findItem(page, name); }
    QQuickItem* tapOf(const QString& name)
    {
        QQuickItem* i = find(name);
        if (i && i->property("tapTarget").isValid())
            return qvariant_cast<QQuickItem*>(i->property("tapTarget"));
        return i;
    }
    QRectF rectOf(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    void click(QQuickItem* i)
    {
        ASSERT_TRUE(i);
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, rectOf(i).center().toPoint());
    }
    void touch(QQuickItem* i)
    {
        ASSERT_TRUE(i);
        static QPointingDevice* screen = QTest::createTouchDevice();
        const QPoint c = rectOf(i).center().toPoint();
        QTest::touchEvent(&window, screen).press(0, c);
        QTest::touchEvent(&window, screen).release(0, c);
    }
    void key(int k, const QString& text = {}) { olvotest::tapKey(&window, k, text); }
    QString focusedName()
    {
        QQuickItem* f = window.activeFocusItem();
        // The nearest named ancestor that carries an index.
        for (QQuickItem* p = f; p; p = p->parentItem())
            if (!p->objectName().isEmpty() && p->objectName().back().isDigit())
                return p->objectName();
        return {};
    }
    PhoneBrowserController& ctl() { return *state->controller(); }
    bool focusInside(QQuickItem* item)
    {
        for (QQuickItem* f = window.activeFocusItem(); f; f = f->parentItem())
            if (f == item)
                return true;
        return false;
    }
    // Waits until a positioner has placed `item` inside the window.
    bool placed(QQuickItem* item)
    {
        return olvotest::waitUntil([&] { return QRectF(0, 0, window.width(), window.height()).contains(rectOf(item)); });
    }
};

QStringList categories(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromUtf8(n);
    return out;
}

std::shared_ptr<PhoneListListing> films(const QString& group, int n)
{
    QList<Channel> list;
    for (int i = 0; i < n; ++i)
        list << item(QStringLiteral("%1 film %2").arg(group).arg(i), group);
    return std::make_shared<PhoneListListing>(list);
}

} // namespace

TEST(PhoneBrowserPage, MoviesChipsPostersOptionsDetailsAndPlayByTouchMouseAndKeys)
{
    Page p(ContentSection::movies, QSize(800, 1000));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"Action", "Drama", "Kids"});
    p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 30));
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 12));
    p.start();
    EXPECT_FALSE(p.state->leftPanel());
    EXPECT_FALSE(p.state->searchInBar());
    EXPECT_DOUBLE_EQ(p.state->headerExtent(), 52 + 44);

    // A touch on a chip selects its category.
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.chip.2") != nullptr; }));
    const int drama = int(p.ctl().chips().indexOf(PhoneCat::category("Drama")));
    ASSERT_GE(drama, 0);
    p.touch(p.find(QStringLiteral("phone.chip.%1").arg(drama)));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.ctl().selected() == PhoneCat::category("Drama"); }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.state->body() == int(PhoneBody::grid); }));
    // 800 wide in portrait: 5 columns.
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.0") && p.tapOf("phone.poster.0")->isVisible(); }));
    QQuickItem* grid = p.find("phone.grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(p.state->gridMetrics(grid->width()).value("columns").toInt(), 5);

    // A long press opens the options with the movie form; Details then
    // Play in the dialog plays the film.
    p.optionAnswer = LibraryOption::details;
    QQuickItem* poster = p.tapOf("phone.poster.1");
    const QPoint c = p.rectOf(poster).center().toPoint();
    QTest::mousePress(&p.window, Qt::LeftButton, Qt::NoModifier, c);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("options").size() == 1; }));
    QTest::mouseRelease(&p.window, Qt::LeftButton, Qt::NoModifier, c);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("play").size() == 1; }));
    EXPECT_EQ(p.log.filter("options").first(), "options Drama film 1 movie Drama");
    EXPECT_EQ(p.log.filter("details").first(), "details Drama film 1");
    EXPECT_EQ(p.log.filter("play").first(), "play Drama film 1 0/0");
    EXPECT_TRUE(p.lastParams.showDetails);
    EXPECT_EQ(p.lastParams.removeLabel, QString("Add to favorites"));
    EXPECT_EQ(p.lastParams.headerTone, OlvoTone::brand);

    // A click plays; a second tap while the player is open is ignored.
    p.heldPlay = std::make_shared<AsyncResult<bool>>();
    p.click(p.tapOf("phone.poster.2"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("play").size() == 2; }));
    EXPECT_TRUE(p.state->opening());
    p.click(p.tapOf("phone.poster.3"));
    p.touch(p.tapOf("phone.poster.3"));
    EXPECT_EQ(p.log.filter("play").size(), 2);
    p.heldPlay->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.state->opening(); }));
    p.heldPlay.reset();

    // Keys: focus moves by arrows (auto-repeat too) and OK plays.
    p.tapOf("phone.poster.0")->forceActiveFocus();
    p.key(Qt::Key_Right);
    EXPECT_EQ(p.focusedName(), "phone.poster.1");
    olvotest::holdKey(&p.window, Qt::Key_Right, 2);
    EXPECT_EQ(p.focusedName(), "phone.poster.4");
    p.key(Qt::Key_Down);
    EXPECT_EQ(p.focusedName(), "phone.poster.9");
    p.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("play").size() == 3; }));
    EXPECT_EQ(p.log.filter("play").last(), "play Drama film 9 0/0");
    // The menu key opens the options of the focused poster; Play plays it.
    p.optionAnswer = LibraryOption::play;
    p.key(Qt::Key_Menu);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("play").size() == 4; }));
    EXPECT_EQ(p.log.filter("options").last(), "options Drama film 9 movie Drama");

    // The movie heart stores the movie form and tells it.
    QQuickItem* heart = olvotest::findItem(p.find("phone.poster.5"), "phone.poster.heart");
    ASSERT_TRUE(heart);
    p.click(heart);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.log.filter("snack Added to favorites").isEmpty(); }));
    EXPECT_FALSE(p.backend.favourites.isEmpty());
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

TEST(PhoneBrowserPage, LiveRowsAndCardsPlayWithTheFilteredZapList)
{
    struct Case {
        QSize size;
        bool card;
    };
    for (const Case& c : {Case{QSize(599, 900), false}, Case{QSize(600, 900), true}}) {
        Page p(ContentSection::live, c.size);
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"News", "Sport"});
        QList<Channel> all;
        for (int i = 0; i < 8; ++i)
            all << item(QStringLiteral("Chan %1").arg(i), i % 2 ? "Sport" : "News", "live");
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.live.2") && p.tapOf("phone.live.2")->isVisible(); }));
        QQuickItem* row = p.find("phone.live.2");
        EXPECT_EQ(row->property("card").toBool(), c.card) << c.size.width();
        EXPECT_EQ(row->property("showCategory").toBool(), c.card);
        if (c.card) {
            EXPECT_EQ(row->property("category").toString(), "News");
        }
        p.touch(p.tapOf("phone.live.2"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return !p.log.filter("play").isEmpty(); }));
        EXPECT_EQ(p.log.filter("play").first(), "play Chan 2 2/8");
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

TEST(PhoneBrowserPage, BackClearsTheSearchFirstThenLeaves)
{
    Page p(ContentSection::live, QSize(400, 800));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"News"});
    QList<Channel> all;
    for (int i = 0; i < 5; ++i)
        all << item(QStringLiteral("Matrix %1").arg(i), "News", "live");
    p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
    p.start();
    QQuickItem* search = p.find("phone.search");
    ASSERT_TRUE(search);
    p.click(search);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusInside(search); }));
    for (QChar ch : QStringLiteral("mat"))
        p.key(Qt::Key_A + (ch.unicode() - 'a'), QString(ch));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.ctl().query() == "mat"; }));
    EXPECT_TRUE(p.ctl().searchActive());
    // Back while typing takes the search down and keeps the page.
    p.key(Qt::Key_Escape);
    EXPECT_TRUE(p.ctl().query().isEmpty());
    EXPECT_TRUE(p.state->searchText()->text().isEmpty());
    EXPECT_FALSE(p.focusInside(search));
    EXPECT_EQ(p.pops, 0);
    // The next Back leaves.
    p.state->back();
    EXPECT_EQ(p.pops, 1);
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

TEST(PhoneBrowserPage, SheetFiltersInCatalogueOrderAndChoosesALockedCategory)
{
    Page p(ContentSection::movies, QSize(420, 860));
    ASSERT_TRUE(p.page);
    p.parental.setPin(QStringLiteral("1234"));
    p.parental.setLockedGroups({QStringLiteral("Adult Action")});
    p.backend.names = categories({"Zeta Action", "Drama", "Adult Action", "Action HD"});
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 3));
    p.start();
    p.click(p.find("phone.chips.filter"));
    ASSERT_TRUE(p.state->sheetOpen());
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.sheet.row.0") != nullptr; }));
    // Pinned rows first without a filter.
    const QVariantList rows = p.state->sheetRows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), "Favorites");
    EXPECT_EQ(rows.at(1).toMap().value("label").toString(), "Recently Watched");

    QQuickItem* search = p.find("phone.sheet.search");
    ASSERT_TRUE(search);
    p.click(search);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusInside(search); }));
    for (const char* k : {"a", "c", "t"})
        p.key(Qt::Key_A + (k[0] - 'a'), QString::fromLatin1(k));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.state->sheetRows().size() == 3; }));
    QStringList labels;
    for (const QVariant& r : p.state->sheetRows())
        labels << r.toMap().value("label").toString();
    EXPECT_EQ(labels, QStringList({"Zeta Action", "Adult Action", "Action HD"}));
    EXPECT_TRUE(p.state->sheetRows().at(1).toMap().value("locked").toBool());

    // A fragment that matches nothing.
    p.key(Qt::Key_Q, "q");
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.state->sheetRows().isEmpty(); }));
    EXPECT_TRUE(p.find("phone.sheet.noResults")->isVisible());
    p.key(Qt::Key_Backspace);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.state->sheetRows().size() == 3; }));

    // The locked category can be chosen; the page shows the lock card and
    // a tap on it asks for the PIN.
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.sheet.row.1") != nullptr; }));
    p.touch(p.find("phone.sheet.row.1"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.state->sheetOpen(); }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.ctl().selected() == PhoneCat::category("Adult Action"); }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.state->body() == int(PhoneBody::lockCard); }));
    QQuickItem* card = nullptr;
    ASSERT_TRUE(olvotest::waitUntil([&] { return (card = p.find("phone.lockCard")) && card->isVisible(); }));
    EXPECT_FALSE(p.state->countShown());
    p.click(card);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.log.filter("unlock").isEmpty(); }));
    EXPECT_EQ(p.log.filter("unlock").first(), "unlock Adult Action");

    // The close button closes without a choice.
    p.state->openAllCategories();
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.sheet.close") != nullptr; }));
    p.click(p.find("phone.sheet.close"));
    EXPECT_FALSE(p.state->sheetOpen());
    EXPECT_EQ(p.ctl().selected(), PhoneCat::category("Adult Action"));
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// The lock card and a locked poster say whose lock holds them: the user's
// own on a category they locked, else the adult lock (an adult category the
// user also locked, an adult one, an adult title in the user's category),
// in English and Arabic, with the lock drawn.
TEST(PhoneBrowserPage, TheLockCardAndLockedPostersSayWhoseLockHoldsThem)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        Page p(ContentSection::movies, QSize(420, 860), QString::fromLatin1(language));
        ASSERT_TRUE(p.page);
        p.parental.setPin(QStringLiteral("1234"));
        p.parental.setLockedGroups({QStringLiteral("News"), QStringLiteral("XXX Night")});
        p.backend.names = categories({"Mix", "News", "XXX Night", "Adult Zone"});
        const QList<Channel> mix{item("Evening report", "News"), item("XXX Night 1", "News"),
                                 item("Late show", "Adult Zone"), item("Open film", "Mix")};
        p.backend.listings.insert(PhoneCat::category("Mix"), std::make_shared<PhoneListListing>(mix));
        p.start();
        const AppLocalizations l = AppLocalizations::forLanguageCode(QString::fromLatin1(language));
        const QString byYou = l.text("categoryLockedByYou"), adult = l.text("adultContentLocked");
        ASSERT_NE(byYou, adult);

        const std::pair<const char*, QString> cards[] = {{"News", byYou}, {"XXX Night", adult}, {"Adult Zone", adult}};
        for (const auto& [category, words] : cards) {
            SCOPED_TRACE(category);
            p.ctl().select(PhoneCat::category(QString::fromUtf8(category)));
            QQuickItem* card = nullptr;
            ASSERT_TRUE(olvotest::waitUntil([&] { return (card = p.find("phone.lockCard")) && card->isVisible(); }));
            EXPECT_EQ(p.find("phone.lockCard.title")->property("text").toString().toStdString(), words.toStdString());
            EXPECT_EQ(card->property("label").toString().toStdString(), words.toStdString()) << "what a reader speaks";
            EXPECT_TRUE(p.find("phone.lockCard.icon")->property("drawn").toBool());
        }

        p.ctl().select(PhoneCat::category("Mix"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.3") && p.tapOf("phone.poster.3")->isVisible(); }));
        const std::pair<int, QString> posters[] = {{0, byYou}, {1, adult}, {2, adult}};
        for (const auto& [index, words] : posters) {
            SCOPED_TRACE(index);
            QQuickItem* poster = p.find(QStringLiteral("phone.poster.locked.%1").arg(index));
            ASSERT_TRUE(poster && poster->isVisible());
            EXPECT_EQ(olvotest::findItem(poster, QStringLiteral("phone.lockedPoster.text"))->property("text").toString().toStdString(),
                      words.toStdString());
            EXPECT_TRUE(olvotest::findItem(poster, QStringLiteral("phone.lockedPoster.icon"))->property("drawn").toBool());
        }
        EXPECT_FALSE(p.find("phone.poster.locked.3")->isVisible());
        EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule));
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

TEST(PhoneBrowserPage, BarCollapsesWhenScrolledAndANewViewJumpsToTheTop)
{
    Page p(ContentSection::movies, QSize(400, 800));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"Action", "Drama"});
    p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 300));
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 300));
    p.start();
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.grid") != nullptr; }));
    auto* grid = p.find("phone.grid");
    const double top = grid->property("originY").toDouble() - grid->property("topMargin").toDouble();
    EXPECT_DOUBLE_EQ(grid->property("contentY").toDouble(), top);
    // The first notification of the page did not move the list.
    grid->setProperty("contentY", top + 400);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.state->compact(); }));
    EXPECT_TRUE(p.find("phone.bar.search")->isVisible());
    EXPECT_TRUE(p.find("phone.bar.filter")->isVisible());
    // The bar's and the chips' filter buttons show the tune icon, drawn.
    for (const char* button : {"phone.bar.filter", "phone.chips.filter"}) {
        QQuickItem* icon = nullptr;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* it) {
            if (!icon && it->inherits("OlvoIconItem"))
                icon = it;
            for (QQuickItem* c : it->childItems())
                find(c);
        };
        find(p.find(button));
        ASSERT_TRUE(icon) << button;
        EXPECT_EQ(icon->property("icon").toString(), QStringLiteral("tune")) << button;
        EXPECT_TRUE(icon->property("drawn").toBool()) << button;
    }
    EXPECT_FALSE(p.find("phone.bar.count")->isVisible());
    // Back up by more than 20 px: expanded again.
    grid->setProperty("contentY", top + 379);
    EXPECT_FALSE(p.state->compact());
    grid->setProperty("contentY", top + 900);
    ASSERT_TRUE(p.state->compact());

    // Another category resets the list and the bar.
    p.ctl().select(PhoneCat::category("Drama"));
    ASSERT_TRUE(olvotest::waitUntil([&] {
        auto* g = p.find("phone.grid");
        return g && !p.state->compact() &&
               g->property("contentY").toDouble() == g->property("originY").toDouble() - g->property("topMargin").toDouble();
    }));
    // The bar's search button brings the field back and focuses it.
    auto* g = p.find("phone.grid");
    g->setProperty("contentY", g->property("contentY").toDouble() + 600);
    ASSERT_TRUE(p.state->compact());
    ASSERT_TRUE(p.placed(p.find("phone.bar.search")));
    p.click(p.find("phone.bar.search"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusInside(p.find("phone.search")); }));
    EXPECT_FALSE(p.state->compact());
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

TEST(PhoneBrowserPage, WideLandscapeShowsThePanelAndTheRailSwitchesOnce)
{
    Page p(ContentSection::movies, QSize(1000, 800));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"Action", "Drama"});
    p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 10));
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 10));
    p.backend.counts.insert(PhoneCat::category("Drama"), 10);
    p.start();
    EXPECT_TRUE(p.state->leftPanel());
    EXPECT_TRUE(p.state->searchInBar());
    EXPECT_DOUBLE_EQ(p.state->headerExtent(), 0);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.panel.row.3") != nullptr; }));
    // A page opened in a landscape window asks for the panel's counts: the
    // row of a category that is not selected shows its own.
    EXPECT_TRUE(olvotest::waitUntil([&] {
        QQuickItem* count = olvotest::findItem(p.find("phone.panel.row.3"), "phone.panel.row.trailing");
        return count && count->property("text").toString() == "10";
    }));
    EXPECT_FALSE(p.find("phone.chips")->isVisible());
    EXPECT_FALSE(p.find("phone.bar.back")->isVisible());
    p.click(p.find("phone.panel.row.3"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.ctl().selected() == PhoneCat::category("Drama"); }));
    // Keys: from the panel end-ward into the list, OK plays.
    p.find("phone.panel.row.3")->forceActiveFocus();
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.0") && p.tapOf("phone.poster.0")->isVisible(); }));
    p.key(Qt::Key_Right);
    EXPECT_EQ(p.focusedName(), "phone.poster.0");
    p.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.log.filter("play").isEmpty(); }));

    // The rail (over a 60 px cut-out): its own section does nothing; a
    // second tap while a switch runs is ignored.
    p.page->setProperty("leftInset", 60);
    p.state->setWindow(1000, 800, 1.0, false, 60, 0);
    ASSERT_EQ(p.state->railSide(), 0);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.rail.series") != nullptr; }));
    EXPECT_DOUBLE_EQ(p.find("phone.rail")->width(), 60);
    p.click(p.find("phone.rail.movies"));
    p.heldPlay = std::make_shared<AsyncResult<bool>>();
    p.click(p.find("phone.rail.series"));
    p.touch(p.find("phone.rail.live"));
    EXPECT_EQ(p.log.filter("switch"), QStringList({"switch series"}));
    EXPECT_TRUE(p.state->switching());
    p.heldPlay->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.state->switching(); }));
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

TEST(PhoneBrowserPage, RightToLeftMirrorsTheBarAndTheChips)
{
    Page p(ContentSection::live, QSize(420, 860), QStringLiteral("ar"));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"News", "Sport"});
    QList<Channel> all;
    for (int i = 0; i < 4; ++i)
        all << item(QStringLiteral("Chan %1").arg(i), "News", "live");
    p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
    p.start();
    EXPECT_TRUE(p.state->rtl());
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.chip.1") != nullptr; }));
    const QRectF win(0, 0, 420, 860);
    const QRectF back = p.rectOf(p.find("phone.bar.back"));
    const QRectF title = p.rectOf(p.find("phone.bar.title"));
    EXPECT_TRUE(win.contains(back));
    EXPECT_GT(back.left(), title.right() - 1); // back at the right edge
    const QRectF filter = p.rectOf(p.find("phone.chips.filter"));
    const QRectF chip0 = p.rectOf(p.find("phone.chip.0"));
    const QRectF chip1 = p.rectOf(p.find("phone.chip.1"));
    EXPECT_GT(filter.left(), chip0.right());
    EXPECT_GT(chip0.left(), chip1.right());
    EXPECT_TRUE(win.contains(chip0));
    // Keys follow the mirrored order: Left goes to the next chip.
    p.find("phone.chip.0")->forceActiveFocus();
    ASSERT_EQ(p.focusedName(), "phone.chip.0");
    p.key(Qt::Key_Left);
    EXPECT_EQ(p.focusedName(), "phone.chip.1");
    QQuickItem* f = p.window.activeFocusItem();
    ASSERT_TRUE(f);
    EXPECT_TRUE(win.contains(p.rectOf(f)));
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// Pages of a big category whose reads come back at once (as the prepared
// store's do): the posters the grid builds while it scrolls read their page
// in the middle of reading their roles. The view hears of the page after
// the read, never during it (no binding loops), and every cell in view
// shows its item.
TEST(PhoneBrowserPage, PagesThatComeBackAtOnceFillTheGridWithoutBindingLoops)
{
    Page p(ContentSection::movies, QSize(400, 800));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"Big"});
    auto big = std::make_shared<phonetest::PagedListing>(3000);
    p.backend.listings.insert(PhoneCat::category("Big"), big);
    p.start();
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.grid") != nullptr; }));
    auto* grid = p.find("phone.grid");
    const auto inView = [&] {
        const double top = grid->property("contentY").toDouble();
        QQuickItem* content = grid->property("contentItem").value<QQuickItem*>();
        int shown = 0;
        for (QQuickItem* cell : content->childItems()) {
            const QVariant present = cell->property("present");
            if (!present.isValid() || cell->y() + cell->height() <= top || cell->y() >= top + grid->height())
                continue;
            if (!present.toBool())
                return false;
            ++shown;
        }
        return shown > 0;
    };
    ASSERT_TRUE(olvotest::waitUntil(inView));
    // Far down (past the pages the controller keeps) and back.
    for (const int row : {40, 400, 900, 120, 0}) {
        grid->setProperty("contentY", grid->property("originY").toDouble() - grid->property("topMargin").toDouble()
                                          + row * grid->property("cellHeight").toDouble());
        ASSERT_TRUE(olvotest::waitUntil(inView)) << "row " << row;
    }
    EXPECT_GT(big->reads.size(), 4);
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// Right to left in a wide window: the panel sits at the right edge, and in
// each of its rows the icon leads from the right with the name after it,
// inside the row.
TEST(PhoneBrowserPage, RightToLeftPanelRowsLeadFromTheRight)
{
    Page p(ContentSection::movies, QSize(1000, 800), QStringLiteral("ar"));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"Action", "Drama"});
    p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 10));
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 10));
    p.start();
    ASSERT_TRUE(p.state->leftPanel());
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.panel.row.3") != nullptr; }));
    const QRectF panel = p.rectOf(p.find("phone.panel"));
    EXPECT_DOUBLE_EQ(panel.right(), 1000);
    for (const char* name : {"phone.panel.row.0", "phone.panel.row.3"}) {
        QQuickItem* row = p.find(QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        const QRectF box = p.rectOf(row);
        QQuickItem* labelItem = olvotest::findItem(row, QStringLiteral("phone.panel.row.label"));
        ASSERT_TRUE(labelItem) << name;
        const QRectF label = p.rectOf(labelItem);
        EXPECT_GT(label.width(), 40) << name;
        EXPECT_TRUE(box.contains(label)) << name;
        const QRectF icon = p.rectOf(olvotest::findItem(row, QStringLiteral("phone.panel.row.icon")));
        EXPECT_LE(icon.right(), box.right() - 15) << name;
        EXPECT_GE(icon.left(), label.right() - 1) << name;
    }
    // A Latin name lines up at the right, as the Arabic panel reads.
    QQuickItem* latin = olvotest::findItem(p.find("phone.panel.row.3"), QStringLiteral("phone.panel.row.label"));
    EXPECT_EQ(latin->property("text").toString(), "Drama");
    EXPECT_EQ(latin->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    // The back arrow is drawn pointing the reading way.
    QQuickItem* back = p.find("phone.panel.back");
    ASSERT_TRUE(back);
    bool arrow = false;
    for (QQuickItem* c : back->findChildren<QQuickItem*>())
        arrow = arrow || (c->property("icon").toString() == QStringLiteral("back") && c->property("drawn").toBool()
                          && c->property("layoutMirrored").toBool());
    EXPECT_TRUE(arrow);
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// The items in rows of the view's columns: the rows' bounds, the cells'
// roles, a page that comes in, and new columns.
TEST(PhonePageRows, GroupsTheItemsAndFollowsTheirChanges)
{
    int count = 7;
    QSet<int> read;
    PhonePageItems items;
    items.setSource([&] { return count; },
                    [&](int i) {
                        if (!read.contains(i))
                            return QVariantMap{{"present", false}};
                        return QVariantMap{{"present", true}, {"name", QStringLiteral("n%1").arg(i)}};
                    });
    PhonePageRows rows(&items);
    rows.setColumns(3);
    const auto at = [&](int row, int role) { return rows.data(rows.index(row), role); };
    struct Case {
        int row;
        int first;
        int cells;
    };
    ASSERT_EQ(rows.rowCount(), 3);
    for (const Case& c : {Case{0, 0, 3}, Case{1, 3, 3}, Case{2, 6, 1}}) {
        EXPECT_EQ(at(c.row, PhonePageRows::FirstRole).toInt(), c.first) << c.row;
        EXPECT_EQ(at(c.row, PhonePageRows::CountRole).toInt(), c.cells) << c.row;
        EXPECT_EQ(at(c.row, PhonePageRows::CellsRole).toList().size(), c.cells) << c.row;
        EXPECT_FALSE(at(c.row, PhonePageRows::PresentRole).toBool()) << c.row;
    }

    // A page of the second row comes in: that row changes and is present.
    QList<QPair<int, int>> changed;
    QObject::connect(&rows, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changed.append({a.row(), b.row()}); });
    read = {3, 4, 5};
    emit items.dataChanged(items.index(3), items.index(5));
    EXPECT_EQ(changed, (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_TRUE(at(1, PhonePageRows::PresentRole).toBool());
    const QVariantMap cell = at(1, PhonePageRows::CellsRole).toList().at(2).toMap();
    EXPECT_EQ(cell.value("index").toInt(), 5);
    EXPECT_EQ(cell.value("name").toString(), QStringLiteral("n5"));
    // A role the items leave out reads as an empty text, not undefined.
    EXPECT_TRUE(cell.value("title").isValid());
    EXPECT_EQ(cell.value("title").toString(), QString());

    // More items, then two columns: the rows are counted again.
    count = 8;
    items.refresh();
    EXPECT_EQ(rows.rowCount(), 3);
    rows.setColumns(2);
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(at(3, PhonePageRows::FirstRole).toInt(), 6);
    EXPECT_EQ(at(3, PhonePageRows::CountRole).toInt(), 2);
    count = 0;
    items.refresh();
    EXPECT_EQ(rows.rowCount(), 0);
}

// A list that opens over items already read shows its first row right below
// the header, and its first item takes the focus the back button held: the
// cells that tell of themselves while the list builds its rows do not pull
// the focus, and the list, to a later row.
TEST(PhoneBrowserPage, AListOpensAtItsStartWithItsFirstItemFocused)
{
    struct Case {
        ContentSection section;
        QSize size;
        const char* view;
        const char* first;
    };
    for (const Case& c : {Case{ContentSection::live, QSize(800, 1000), "phone.live", "phone.live.0"},
                          Case{ContentSection::live, QSize(599, 900), "phone.live", "phone.live.0"},
                          Case{ContentSection::movies, QSize(800, 1000), "phone.grid", "phone.poster.0"}}) {
        Page p(c.section, c.size);
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"News", "Sport"});
        QList<Channel> all;
        for (int i = 0; i < 31; ++i)
            all << item(QStringLiteral("Chan %1").arg(i), i % 2 ? "Sport" : "News", "live");
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
        p.backend.listings.insert(PhoneCat::category("News"), films("News", 60));
        // The page waits on the back button for the list.
        p.backend.holdListings = true;
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return !p.backend.heldListings.isEmpty(); }));
        p.backend.releaseListing(0);
        ASSERT_TRUE(olvotest::waitUntil([&] { return !p.focusedName().isEmpty(); })) << c.first;
        EXPECT_EQ(p.focusedName(), c.first);
        QQuickItem* view = p.find(c.view);
        ASSERT_TRUE(view);
        EXPECT_DOUBLE_EQ(view->property("contentY").toDouble(),
                         view->property("originY").toDouble() - view->property("topMargin").toDouble())
            << c.first;
        const double top = p.rectOf(p.find("phone.list")).top() + view->property("topMargin").toDouble();
        EXPECT_DOUBLE_EQ(p.rectOf(p.find(c.first)).top(), top) << c.first;
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

// A list at its start stays there when a turned window brings back the
// header (or drops it): its first row right below the header, not under it.
TEST(PhoneBrowserPage, AListAtItsStartStaysThereWhenTheWindowTurns)
{
    struct Case {
        ContentSection section;
        const char* view;
        const char* first;
    };
    for (const Case& c : {Case{ContentSection::movies, "phone.grid", "phone.poster.0"},
                          Case{ContentSection::live, "phone.live", "phone.live.0"}}) {
        Page p(c.section, QSize(1000, 800));
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"News", "Sport"});
        QList<Channel> all;
        for (int i = 0; i < 40; ++i)
            all << item(QStringLiteral("Chan %1").arg(i), "News", "live");
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
        p.backend.listings.insert(PhoneCat::category("News"), films("News", 60));
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf(c.first) && p.tapOf(c.first)->isVisible(); })) << c.first;
        // The first row's top: the list's top and its margin below the header.
        const auto firstBelowHeader = [&] {
            QQuickItem* v = p.find(c.view);
            QQuickItem* first = p.find(c.first);
            return v && first
                   && p.rectOf(first).top() == p.rectOf(p.find("phone.list")).top() + v->property("topMargin").toDouble();
        };
        ASSERT_TRUE(firstBelowHeader()) << c.first;
        for (const QSize size : {QSize(800, 1000), QSize(1000, 800)}) {
            p.window.resize(size);
            p.page->setSize(size);
            ASSERT_EQ(p.state->leftPanel(), size.width() > size.height());
            EXPECT_TRUE(olvotest::waitUntil(firstBelowHeader)) << c.first << " " << size.width();
            QQuickItem* v = p.find(c.view);
            EXPECT_DOUBLE_EQ(v->property("contentY").toDouble(),
                             v->property("originY").toDouble() - v->property("topMargin").toDouble())
                << c.first << " " << size.width();
        }
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

namespace {

QList<Channel> liveChannels(int n)
{
    QList<Channel> all;
    for (int i = 0; i < n; ++i)
        all << item(QStringLiteral("Chan %1").arg(i), i % 2 ? "Sport" : "News", "live");
    return all;
}

// Starts a live page over `n` channels of News and Sport.
void startLive(Page& p, int n)
{
    p.backend.names = categories({"News", "Sport"});
    p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(liveChannels(n)));
    p.start();
}

} // namespace

// Portrait: the chips sit between the header's search field and the list,
// and Up and Down cross them both ways.
TEST(PhoneBrowserPage, InPortraitUpAndDownCrossTheChipsBetweenTheSearchAndTheList)
{
    Page p(ContentSection::live, QSize(450, 900));
    ASSERT_TRUE(p.page);
    startLive(p, 8);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusedName() == "phone.live.0"; }));
    QQuickItem* chips = p.find("phone.chips");
    QQuickItem* search = p.find("phone.search");
    ASSERT_TRUE(chips && search);

    p.key(Qt::Key_Up);
    EXPECT_TRUE(p.focusInside(chips)) << p.focusedName().toStdString();
    p.key(Qt::Key_Up);
    EXPECT_TRUE(p.focusInside(search));
    p.key(Qt::Key_Down);
    EXPECT_TRUE(p.focusInside(chips));
    p.key(Qt::Key_Down);
    EXPECT_TRUE(p.focusedName().startsWith("phone.live.")) << p.focusedName().toStdString();
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// The category sheet by keys: Down from its search field focuses a row that
// Return takes; Tab goes round the sheet and never to the page behind it.
TEST(PhoneBrowserPage, TheSheetByKeysFocusesRowsReturnChoosesAndTabStaysInside)
{
    Page p(ContentSection::movies, QSize(450, 900));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"Action", "Drama", "Kids"});
    p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 4));
    p.start();
    p.state->openAllCategories();
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(olvotest::waitUntil([&] { return (sheet = p.find("phone.sheet")) && p.focusInside(p.find("phone.sheet.search")); }));

    for (int i = 0; i < 12; ++i) {
        p.key(Qt::Key_Tab);
        EXPECT_TRUE(p.focusInside(sheet)) << "Tab " << i;
    }
    p.find("phone.sheet.search")->forceActiveFocus();
    p.key(Qt::Key_Down);
    EXPECT_EQ(p.focusedName(), "phone.sheet.row.0");
    p.key(Qt::Key_Down);
    p.key(Qt::Key_Down);
    EXPECT_EQ(p.focusedName(), "phone.sheet.row.2");
    p.key(Qt::Key_Up);
    EXPECT_EQ(p.focusedName(), "phone.sheet.row.1");
    // Rows: Favorites, Recently Watched, Action, Drama, Kids.
    p.key(Qt::Key_Down);
    p.key(Qt::Key_Down);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.state->sheetOpen(); }));
    EXPECT_EQ(p.ctl().selected(), PhoneCat::category("Drama"));
    // Up from the field reaches a row too.
    p.state->openAllCategories();
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusInside(p.find("phone.sheet.search")); }));
    p.key(Qt::Key_Up);
    EXPECT_EQ(p.focusedName(), "phone.sheet.row.0");
    p.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.state->sheetOpen(); }));
    EXPECT_EQ(p.ctl().selected(), PhoneCat::favourites());
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// The window turns (landscape with the panel ↔ portrait with the chips):
// the focus stays on the item it was on and the arrows move it at once.
TEST(PhoneBrowserPage, FocusStaysOnItsItemWhenTheWindowTurns)
{
    struct Case {
        ContentSection section;
        const char* item;
    };
    for (const Case& c : {Case{ContentSection::movies, "phone.poster.3"}, Case{ContentSection::live, "phone.live.3"}}) {
        SCOPED_TRACE(c.item);
        Page p(c.section, QSize(1000, 800));
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"News", "Sport"});
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(liveChannels(40)));
        p.backend.listings.insert(PhoneCat::category("News"), films("News", 60));
        p.start();
        const QString name = QString::fromLatin1(c.item);
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf(name) && p.tapOf(name)->isVisible(); }));
        p.tapOf(name)->forceActiveFocus();
        ASSERT_EQ(p.focusedName(), name);

        for (const QSize size : {QSize(800, 1000), QSize(1000, 800), QSize(450, 900)}) {
            SCOPED_TRACE(size.width());
            p.window.resize(size);
            p.page->setSize(size);
            ASSERT_EQ(p.state->leftPanel(), size.width() > size.height());
            EXPECT_TRUE(olvotest::waitUntil([&] { return p.focusedName() == name; })) << p.focusedName().toStdString();
            QQuickItem* f = p.window.activeFocusItem();
            ASSERT_TRUE(f);
            EXPECT_TRUE(QRectF(0, 0, size.width(), size.height()).contains(p.rectOf(f)));
        }
        // 450 wide: one column of live rows, three of posters.
        p.key(Qt::Key_Down);
        const int down = c.section == ContentSection::live ? 4 : 6;
        EXPECT_EQ(p.focusedName(), QStringLiteral("%1%2").arg(name.left(name.lastIndexOf('.') + 1)).arg(down));
        p.key(Qt::Key_Up);
        EXPECT_EQ(p.focusedName(), name);
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

// "Go to category" of a master result, by a tap and by OK, in portrait
// and with the left panel, typed in the search field: the search ends, the
// category shows (its listing comes a little later), and its first poster
// takes the focus.
TEST(PhoneBrowserPage, GoToCategoryFocusesTheFirstPosterOfTheCategory)
{
    struct Case {
        QSize size;
        bool byKey;
    };
    for (const Case& c : {Case{QSize(450, 900), false}, Case{QSize(450, 900), true}, Case{QSize(1000, 800), false},
                          Case{QSize(1000, 800), true}}) {
        SCOPED_TRACE(std::to_string(c.size.width()) + (c.byKey ? " OK" : " tap"));
        Page p(ContentSection::movies, c.size);
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"Action", "Drama"});
        p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 6));
        // A big category, read page by page (its first page is held).
        auto drama = std::make_shared<phonetest::PagedListing>(300);
        p.backend.listings.insert(PhoneCat::category("Drama"), drama);
        p.backend.masterHits = QVector<MasterHit>{{item("Drama film 2", "Drama"), "Drama", 2}};
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusedName() == "phone.poster.0"; }));
        QQuickItem* search = p.find(p.state->searchInBar() ? "phone.search.bar" : "phone.search");
        ASSERT_TRUE(search);
        p.click(search);
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusInside(search); }));
        p.key(Qt::Key_D, "d");
        p.key(Qt::Key_R, "r");
        p.vt.advance(300);
        QQuickItem* go = nullptr;
        ASSERT_TRUE(olvotest::waitUntil([&] { return (go = p.find("phone.master.go.0")) && go->isVisible(); }));
        p.backend.holdListings = true;
        if (c.byKey) {
            go->forceActiveFocus();
            p.key(Qt::Key_Return);
        } else {
            p.touch(go);
        }
        ASSERT_TRUE(olvotest::waitUntil([&] { return !p.backend.heldListings.isEmpty(); }));
        EXPECT_FALSE(p.ctl().masterActive());
        EXPECT_TRUE(p.state->searchText()->text().isEmpty());
        drama->holdReads = true;
        p.backend.releaseListing(int(p.backend.heldListings.size()) - 1);
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.ctl().selected() == PhoneCat::category("Drama") && !drama->held.isEmpty(); }));
        drama->releaseAll();
        EXPECT_TRUE(olvotest::waitUntil([&] { return p.focusedName() == "phone.poster.0"; })) << p.focusedName().toStdString();
        p.key(Qt::Key_Right);
        EXPECT_EQ(p.focusedName(), "phone.poster.1");
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

// Logos, posters and master thumbnails are drawn through the app's image
// caches: the cache of the item's type, the poster at the device's size
// with the catalogue address along, decoded at the size the cell needs.
TEST(PhoneBrowserPage, PicturesGoThroughTheImageCachesAtTheirDecodeSizes)
{
    const QString poster = QStringLiteral("https://image.tmdb.org/t/p/original/abc.jpg");
    const auto pictureOf = [](QQuickItem* cell) {
        QQuickItem* image = olvotest::findItem(cell, "cachedImagePicture");
        return image ? std::optional<std::pair<QString, QSize>>({image->property("source").toUrl().toString(),
                                                                image->property("sourceSize").toSize()})
                     : std::nullopt;
    };
    const auto requestOf = [](const QString& source) {
        const QString id = source.mid(source.indexOf('/', QStringLiteral("image://").size()) + 1);
        return decodeCachedImageId(id);
    };
    ImageSources sizes;
    {
        Page p(ContentSection::live, QSize(450, 900));
        ASSERT_TRUE(p.page);
        QList<Channel> all = liveChannels(3);
        all[0].logoUrl = QStringLiteral("http://127.0.0.1/logo/0.png");
        p.backend.names = categories({"News"});
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.live.0") && p.tapOf("phone.live.0")->isVisible(); }));
        const auto logo = pictureOf(p.find("phone.live.0"));
        ASSERT_TRUE(logo);
        EXPECT_TRUE(logo->first.startsWith("image://olvologo/")) << logo->first.toStdString();
        EXPECT_EQ(requestOf(logo->first)->url, QStringLiteral("http://127.0.0.1/logo/0.png"));
        EXPECT_EQ(logo->second, QSize(sizes.logoMemPx(), sizes.logoMemPx()));
    }
    {
        Page p(ContentSection::movies, QSize(450, 900));
        ASSERT_TRUE(p.page);
        QList<Channel> list;
        for (int i = 0; i < 3; ++i) {
            list << item(QStringLiteral("Film %1").arg(i), "Drama");
            list.last().logoUrl = poster;
        }
        p.backend.names = categories({"Drama"});
        p.backend.listings.insert(PhoneCat::category("Drama"), std::make_shared<PhoneListListing>(list));
        p.backend.masterHits = QVector<MasterHit>{{list.at(1), "Drama", 1}};
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.0") && p.tapOf("phone.poster.0")->isVisible(); }));
        const auto art = pictureOf(p.find("phone.poster.0"));
        ASSERT_TRUE(art);
        EXPECT_TRUE(art->first.startsWith("image://olvomovies/")) << art->first.toStdString();
        const auto asked = requestOf(art->first);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->url, tieredPosterUrl(poster));
        EXPECT_NE(asked->url, poster);
        EXPECT_EQ(asked->headers.value(QStringLiteral("x-olvo-poster-original")).toString(), poster);
        EXPECT_EQ(art->second.width(), sizes.posterMemWidth());

        p.state->setQuery(QStringLiteral("film"));
        p.vt.advance(300);
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.master.0") && p.find("phone.master.0")->isVisible(); }));
        const auto thumb = pictureOf(p.find("phone.master.0"));
        ASSERT_TRUE(thumb);
        EXPECT_TRUE(thumb->first.startsWith("image://olvomovies/"));
        EXPECT_EQ(requestOf(thumb->first)->url, thumbPosterUrl(poster));
        EXPECT_EQ(thumb->second.width(), 96);
    }
}

// By touch in portrait: a live row's tap plays it; a second tap while the
// player is open is ignored; a chip's tap selects its category.
TEST(PhoneBrowserPage, TouchesOpenOneRowAtATimeAndSelectChips)
{
    Page p(ContentSection::live, QSize(450, 900));
    ASSERT_TRUE(p.page);
    startLive(p, 8);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.live.3") && p.tapOf("phone.live.3")->isVisible(); }));
    p.heldPlay = std::make_shared<AsyncResult<bool>>();
    p.touch(p.tapOf("phone.live.1"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("play").size() == 1; }));
    p.touch(p.tapOf("phone.live.3"));
    p.touch(p.tapOf("phone.live.1"));
    EXPECT_EQ(p.log.filter("play"), QStringList{"play Chan 1 1/8"});
    p.heldPlay->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.state->opening(); }));
    p.heldPlay.reset();
    p.touch(p.tapOf("phone.live.3"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.log.filter("play").size() == 2; }));
    EXPECT_EQ(p.log.filter("play").last(), "play Chan 3 3/8");

    const int favourites = int(p.ctl().chips().indexOf(PhoneCat::favourites()));
    ASSERT_GE(favourites, 0);
    p.touch(p.find(QStringLiteral("phone.chip.%1").arg(favourites)));
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.ctl().selected() == PhoneCat::favourites(); }));
    EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
}

// Arabic: a live row, a live card and a master result lay out mirrored and
// readable: the logo or thumbnail leads from the right, the texts beside it
// have their width inside the row, and "Go to category" sits at the left
// end inside the window.
TEST(PhoneBrowserPage, ArabicRowsCardsAndMasterResultsShowTheirTexts)
{
    struct Case {
        const char* what;
        ContentSection section;
        QSize size;
        const char* cell;  // the cell
        const char* lead;  // its picture
        const char* text;  // its title
    };
    const Case cases[] = {
        {"live rows", ContentSection::live, QSize(450, 900), "phone.live.0", "phone.liveRow.logo", "phone.liveRow.title"},
        {"live cards", ContentSection::live, QSize(1000, 800), "phone.live.0", "phone.liveRow.logo", "phone.liveRow.title"},
        {"master results", ContentSection::movies, QSize(450, 900), "phone.master.0", "phone.thumb.art", "phone.master.title"},
        {"master results, wide", ContentSection::movies, QSize(1000, 800), "phone.master.0", "phone.thumb.art", "phone.master.title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p(c.section, c.size, QStringLiteral("ar"));
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"News", "Sport"});
        QList<Channel> all = liveChannels(6);
        all[0].name = QStringLiteral("قناة الأخبار Sport HD");
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
        p.backend.listings.insert(PhoneCat::category("News"), films("News", 6));
        p.backend.masterHits = QVector<MasterHit>{{item("فيلم الصيف 2021", "News"), "News", 0}};
        p.start();
        if (c.section == ContentSection::movies) {
            p.state->setQuery(QStringLiteral("في"));
            p.vt.advance(300);
        }
        const QString cellName = QString::fromLatin1(c.cell);
        QQuickItem* cell = nullptr;
        ASSERT_TRUE(olvotest::waitUntil([&] { return (cell = p.find(cellName)) && cell->isVisible() && cell->width() > 0; }));
        QQuickItem* lead = olvotest::findItem(cell, QString::fromLatin1(c.lead));
        QQuickItem* text = olvotest::findItem(cell, QString::fromLatin1(c.text));
        ASSERT_TRUE(lead && text);
        const QRectF win(0, 0, c.size.width(), c.size.height());
        const QRectF box = p.rectOf(cell), l = p.rectOf(lead), t = p.rectOf(text);
        EXPECT_FALSE(text->property("text").toString().isEmpty());
        EXPECT_GT(t.width(), 100) << t.width();
        EXPECT_TRUE(box.contains(t)) << t.left() << ".." << t.right() << " in " << box.left() << ".." << box.right();
        EXPECT_TRUE(win.contains(t));
        EXPECT_GE(l.left(), t.right() - 1) << "the picture leads from the right";
        if (c.section == ContentSection::movies) {
            QQuickItem* go = p.find("phone.master.go.0");
            ASSERT_TRUE(go);
            const QRectF g = p.rectOf(go);
            EXPECT_TRUE(win.contains(g)) << g.left();
            EXPECT_LE(g.right(), box.left() + 1) << "Go to category at the left end";
            QQuickItem* caption = olvotest::findItem(cell, "phone.master.caption");
            ASSERT_TRUE(caption);
            EXPECT_TRUE(box.contains(p.rectOf(caption)));
        } else if (c.size.width() > c.size.height()) {
            QQuickItem* category = olvotest::findItem(cell, "phone.liveRow.category");
            ASSERT_TRUE(category && category->isVisible()) << "a card names the category";
            EXPECT_TRUE(box.contains(p.rectOf(category)));
            EXPECT_GT(category->width(), 40);
        }
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
    }
}

// What the page draws in each of its states is readable and reachable (the
// layout check), in English and Arabic, in a portrait phone window and in a
// wide landscape one with the panel: live rows or cards, posters, master
// results, the category sheet and the lock card.
TEST(PhoneBrowserPage, EveryStateIsLaidOutSoundlyInBothDirectionsAndShapes)
{
    for (const char* language : {"en", "ar"}) {
        for (const QSize size : {QSize(450, 900), QSize(1000, 800)}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            {
                Page p(ContentSection::live, size, QString::fromLatin1(language));
                ASSERT_TRUE(p.page);
                p.backend.names = categories({"News", "أخبار عربية", "Sport"});
                QList<Channel> all = liveChannels(12);
                all[1].name = QStringLiteral("قناة الرياضة HD");
                all[2].name = QStringLiteral("Sky Sports Main Event 4K UHD with a very long name that wraps");
                p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
                p.start();
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.live.2") && p.tapOf("phone.live.2")->isVisible(); }));
                EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule)) << "live " << (size.width() > size.height() ? "cards" : "rows");
            }
            {
                Page p(ContentSection::movies, size, QString::fromLatin1(language));
                ASSERT_TRUE(p.page);
                p.parental.setPin(QStringLiteral("1234"));
                p.parental.setLockedGroups({QStringLiteral("Adult")});
                p.backend.names = categories({"Drama", "أفلام عربية", "Adult"});
                QList<Channel> films;
                for (int i = 0; i < 12; ++i)
                    films << item(i % 3 ? QStringLiteral("Film %1 (2019) FHD").arg(i) : QStringLiteral("فيلم %1 2020").arg(i), "Drama");
                p.backend.listings.insert(PhoneCat::category("Drama"), std::make_shared<PhoneListListing>(films));
                p.backend.masterHits = QVector<MasterHit>{{films.at(0), "Drama", 0}, {films.at(1), "أفلام عربية", 1}};
                p.start();
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.2") && p.tapOf("phone.poster.2")->isVisible(); }));
                EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule)) << "posters";
                // A focused poster: its ring round the cell, clear of its title and caption.
                p.tapOf("phone.poster.0")->forceActiveFocus(Qt::TabFocusReason);
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.0")->property("focused").toBool(); }));
                EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule)) << "a focused poster";
                EXPECT_TRUE(olvotest::saveShot(p.window, QStringLiteral("phone_poster_focused_%1_%2.png")
                                                             .arg(QLatin1String(language)).arg(size.width())));

                p.state->setQuery(QStringLiteral("fi"));
                p.vt.advance(300);
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.master.1") && p.find("phone.master.1")->isVisible(); }));
                EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule)) << "master results";
                p.state->clearSearch();

                p.state->openAllCategories();
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.sheet.row.3") && p.focusInside(p.find("phone.sheet.search")); }));
                EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule)) << "sheet";
                p.state->closeSheet();

                p.ctl().select(PhoneCat::category("Adult"));
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.lockCard") && p.find("phone.lockCard")->isVisible(); }));
                EXPECT_TRUE(olvotest::layoutSound(p.window, olvotest::kEveryRule)) << "lock card";
                EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
            }
        }
    }
}

namespace {

// The Arabic page as a person sees it: live rows in a portrait window, live
// cards beside the panel in a wide one, and master results.
void arabicPhoneShots()
{
    const auto settled = [](Page& p) {
        return olvotest::layoutSound(p.window, olvotest::kEveryRule);
    };
    for (const QSize size : {QSize(450, 900), QSize(1000, 800)}) {
        Page p(ContentSection::live, size, QStringLiteral("ar"));
        ASSERT_TRUE(p.page);
        p.backend.names = categories({"أخبار", "رياضة", "Sport"});
        QList<Channel> all;
        const char* names[] = {"الجزيرة الإخبارية HD", "beIN Sports 1 FHD", "قناة الرياضة", "MBC 1", "العربية",
                               "Sky News Arabia", "روتانا سينما 4K", "Al Jazeera Documentary"};
        for (int i = 0; i < 8; ++i)
            all << item(QString::fromUtf8(names[i]), i % 2 ? "رياضة" : "أخبار", "live");
        p.backend.listings.insert(PhoneCat::all(), std::make_shared<PhoneListListing>(all));
        p.start();
        ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.live.3") && p.tapOf("phone.live.3")->isVisible(); }));
        EXPECT_TRUE(settled(p));
        ASSERT_TRUE(olvotest::saveShot(p.window, size.width() < size.height() ? QStringLiteral("phone_ar_live_rows.png")
                                                                             : QStringLiteral("phone_ar_live_cards.png")));
    }
    Page p(ContentSection::movies, QSize(450, 900), QStringLiteral("ar"));
    ASSERT_TRUE(p.page);
    p.backend.names = categories({"أفلام عربية", "Drama"});
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 6));
    QVector<MasterHit> hits;
    const char* titles[] = {"الرسالة (1976)", "The Message 1976 FHD", "صلاح الدين الأيوبي", "Omar Mukhtar 4K"};
    for (int i = 0; i < 4; ++i)
        hits.append({item(QString::fromUtf8(titles[i]), i % 2 ? "Drama" : "أفلام عربية"), i % 2 ? "Drama" : "أفلام عربية", i});
    p.backend.masterHits = hits;
    p.start();
    p.state->setQuery(QStringLiteral("الر"));
    p.vt.advance(300);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.find("phone.master.3") && p.find("phone.master.3")->isVisible(); }));
    EXPECT_TRUE(settled(p));
    ASSERT_TRUE(olvotest::saveShot(p.window, QStringLiteral("phone_ar_master.png")));
}

} // namespace

TEST(PhoneBrowserPage, XvfbScreenshots)
{
    olvotest::shotsUnderXvfb(arabicPhoneShots, QStringLiteral("PhoneBrowserPage.XvfbScreenshots"), 180'000,
                             QStringLiteral("phone_ar_"), {"live_rows", "live_cards", "master"},
                             QStringLiteral("1280x1024x24"));
}


namespace {

// How a key reaches the window: typed by a person, or injected as
// `xdotool key --window` sends it (every event at time 0).
enum class KeyWay { typed, injected };

void sendKey(Page& p, KeyWay way, int key, quint32 scanCode)
{
    if (way == KeyWay::typed)
        p.key(key);
    else
        olvotest::injectedKey(&p.window, key, scanCode);
}

struct FocusCase {
    const char* what;
    ContentSection section;
    // Brings the page to the key under test; false when it could not.
    std::function<bool(Page&)> before;
    // The key under test: Return in a field, OK on a card or a row.
    std::function<void(Page&, KeyWay)> act;
    // Then released, if the case held a listing back.
    std::function<void(Page&)> after;
    const char* first;
    const char* next; // after the key that moves on from `first`
    bool nextForward; // that key is the reading direction's (else Down)
};

bool typeInSearch(Page& p, const char* text)
{
    QQuickItem* search = p.find(p.state->searchInBar() ? "phone.search.bar" : "phone.search");
    if (!search)
        return false;
    p.click(search);
    if (!olvotest::waitUntil([&] { return p.focusInside(search); }))
        return false;
    for (const char* c = text; *c; ++c)
        p.key(QKeySequence(QString(QChar(*c)).toUpper())[0].key(), QString(QChar(*c)));
    return true;
}

// Movies of Action (6) and Drama (6, shown later when held), a locked
// category Night (3), master hits in Drama and Action.
void seedMovies(Page& p)
{
    p.parental.setPin(QStringLiteral("1234"));
    p.parental.setLockedGroups({QStringLiteral("Night")});
    p.backend.names = categories({"Action", "Drama", "Night"});
    p.backend.listings.insert(PhoneCat::category("Action"), films("Action", 6));
    p.backend.listings.insert(PhoneCat::category("Drama"), films("Drama", 6));
    p.backend.listings.insert(PhoneCat::category("Night"), films("Night", 3));
    p.backend.masterHits = QVector<MasterHit>{{item("Drama film 2", "Drama"), "Drama", 2},
                                              {item("Action film 1", "Action"), "Action", 1}};
}

bool showsMasterHits(Page& p)
{
    p.vt.advance(300);
    return olvotest::waitUntil([&] { return p.find("phone.master.go.1") && p.find("phone.master.go.1")->isVisible(); });
}

// Drama is read page by page, and its first poster comes after the others
// (the first read leaves it out, the read again is held).
std::shared_ptr<phonetest::PagedListing> dramaLate(Page& p)
{
    auto drama = std::make_shared<phonetest::PagedListing>(6);
    drama->missingOnce = {0};
    drama->holdFromRead = 1;
    p.backend.listings.insert(PhoneCat::category("Drama"), drama);
    p.backend.holdListings = true;
    return drama;
}

// Lets Drama's listing come, then, once the others are drawn, its first poster.
void dramaComes(Page& p)
{
    ASSERT_TRUE(olvotest::waitUntil([&] { return !p.backend.heldListings.isEmpty(); }));
    auto drama = std::static_pointer_cast<phonetest::PagedListing>(p.backend.listings.value(PhoneCat::category("Drama")));
    p.backend.holdListings = false;
    for (int i = 0; i < p.backend.heldListings.size(); ++i)
        p.backend.releaseListing(i);
    ASSERT_TRUE(olvotest::waitUntil([&] { return p.tapOf("phone.poster.1") && p.tapOf("phone.poster.1")->isVisible() && !drama->held.isEmpty(); }));
    EXPECT_NE(p.focusedName(), "phone.poster.1") << "the first focus went to the poster that came first";
    drama->releaseAll();
}

} // namespace

// Each way a key hands the focus on ends on the item a person expects,
// and the arrows move from there at once: Return in the search field
// (empty, after a master search, after a live filter) on the first result
// or the list's first item; the PIN that unlocks a category on its first
// item; "Go to category" (another category whose items come late, or the
// one shown) and a choice in the sheet on the first poster. Typed and
// injected (timestamps 0), in English and Arabic.
TEST(PhoneBrowserPage, KeysThatHandTheFocusOnEndOnTheItemAPersonExpects)
{
    const auto returnKey = [](Page& p, KeyWay way) { sendKey(p, way, Qt::Key_Return, olvotest::kX11Return); };
    const FocusCase cases[] = {
        {"Return in the empty search field", ContentSection::movies,
         [](Page& p) { return typeInSearch(p, ""); }, returnKey, {}, "phone.poster.0", "phone.poster.1", true},
        {"Return after a master search", ContentSection::movies,
         [](Page& p) { return typeInSearch(p, "dr") && showsMasterHits(p); }, returnKey, {}, "phone.master.0",
         "phone.master.1", false},
        {"Return after a live filter", ContentSection::live,
         [](Page& p) {
             if (!typeInSearch(p, "chan"))
                 return false;
             p.vt.advance(300);
             return olvotest::waitUntil([&] { return p.ctl().query() == "chan"; });
         },
         returnKey, {}, "phone.live.0", "phone.live.1", false},
        {"the PIN unlocks the category", ContentSection::movies,
         [](Page& p) {
             p.unlockGrants = true;
             p.ctl().select(PhoneCat::category("Night"));
             return olvotest::waitUntil([&] { return p.focusInside(p.find("phone.lockCard")); });
         },
         returnKey, {}, "phone.poster.0", "phone.poster.1", true},
        {"Go to category of another category, its first poster late", ContentSection::movies,
         [](Page& p) {
             if (!typeInSearch(p, "dr") || !showsMasterHits(p))
                 return false;
             p.tapOf("phone.master.go.0")->forceActiveFocus();
             dramaLate(p);
             return true;
         },
         returnKey, dramaComes, "phone.poster.0", "phone.poster.1", true},
        {"Go to category of the category shown", ContentSection::movies,
         [](Page& p) {
             if (!typeInSearch(p, "ac") || !showsMasterHits(p))
                 return false;
             p.tapOf("phone.master.go.1")->forceActiveFocus();
             return true;
         },
         returnKey, {}, "phone.poster.0", "phone.poster.1", true},
        {"a choice in the sheet, its first poster late", ContentSection::movies,
         [](Page& p) {
             p.state->openAllCategories();
             if (!olvotest::waitUntil([&] { return p.focusInside(p.find("phone.sheet.search")); }))
                 return false;
             // Rows: Favorites, Recently Watched, Action, Drama, Night.
             for (int i = 0; i < 4; ++i)
                 p.key(Qt::Key_Down);
             dramaLate(p);
             return p.focusedName() == "phone.sheet.row.3";
         },
         returnKey, dramaComes, "phone.poster.0", "phone.poster.1", true},
    };
    for (const char* language : {"en", "ar"}) {
        for (const FocusCase& c : cases) {
            for (const KeyWay way : {KeyWay::typed, KeyWay::injected}) {
                SCOPED_TRACE(std::string(language) + ", " + c.what + (way == KeyWay::typed ? ", typed" : ", injected"));
                [&] {
                Page p(c.section, QSize(450, 900), QString::fromLatin1(language));
                ASSERT_TRUE(p.page);
                if (c.section == ContentSection::live)
                    startLive(p, 8);
                else {
                    seedMovies(p);
                    p.start();
                }
                ASSERT_TRUE(olvotest::waitUntil([&] { return p.focusedName().endsWith(".0"); })) << p.focusedName().toStdString();
                ASSERT_TRUE(c.before(p));
                c.act(p, way);
                if (c.after)
                    c.after(p);
                EXPECT_TRUE(olvotest::waitUntil([&] { return p.focusedName() == c.first; })) << p.focusedName().toStdString();
                EXPECT_FALSE(p.ctl().masterActive() && QString::fromLatin1(c.first).startsWith("phone.poster"))
                    << "the search ended";
                const bool rtl = QLatin1String(language) == QLatin1String("ar");
                p.key(!c.nextForward ? Qt::Key_Down : rtl ? Qt::Key_Left : Qt::Key_Right);
                EXPECT_EQ(p.focusedName(), c.next);
                EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join('\n').toStdString();
                }();
            }
        }
    }
}
