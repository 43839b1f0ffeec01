// The settings screen's real view on the QML stack, driven by window key
// and mouse events: the first focus and the walk over the rows (presses,
// releases, auto-repeat), the order picker opened by OK with its switch row
// and closed by Escape, the language picker opened and answered by clicks
// (Arabic mirrors the screen), the identity copied to the clipboard; under
// Xvfb, screenshots of the screen at 1280×820 and 1920×1080, each picker,
// the parental dialog and Arabic.
#include "design/olvo_focusable.h"
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "providers/app_provider.h"
#include "screens/settings_screen.h"
#include "services/catalog_section_loader.h"
#include "services/crash/crash_reporter.h"
#include "l10n/ui_texts.h"
#include "services/parental_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/route_stack.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/pin_pad.h"
#include "widgets/settings_pickers.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kMac = QStringLiteral("VN:4F:2A:91:0C:7E");

struct Stage {
    ManualClock clock;
    olvotest::TempDir dir;
    Prefs prefs{dir.path() + QStringLiteral("/prefs.json")};
    StorageService storage{&prefs};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental};
    CrashReporter crash{&prefs};
    PlaylistsRepository repo;
    CatalogSectionLoader loader;
    std::unique_ptr<AppProvider> app;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QList<QQmlError> warnings;
    SettingsScreen* screen = nullptr;
    Route* screenRoute = nullptr;
    QQuickItem* stack = nullptr;
    QStringList snacks;

    explicit Stage(QSize size = {1280, 820})
    {
        // OK presses are debounced across the process: each stage's clock
        // starts far from the last one's.
        static qint64 start = 1'700'000'000'000LL;
        start += 100'000'000;
        clock.setNow(start);
        Clock::install(&clock);
        Prefs::installInstance(&prefs);
        ContentOrderPref::resetForTests();
        KeyboardState::instance().clear();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        AppProviderDeps d;
        d.prefs = &prefs;
        d.storage = &storage;
        d.loader = &loader;
        app = std::make_unique<AppProvider>(d);
        QObject::connect(app.get(), &AppProvider::changed, [this](const QString&) {
            L10nQml::instance().setLanguage(app->languageCode());
        });
        window = olvotest::openStackWindow(engine, nav, size, stack, &warnings);
        if (!window)
            return;
        olvotest::showFirstPage(nav, *window);
    }
    ~Stage()
    {
        window.reset();
        Navigator::setRoot(nullptr);
        Prefs::installInstance(nullptr);
        ContentOrderPref::resetForTests();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        Clock::install(nullptr);
    }
    void open()
    {
        SettingsDeps d;
        d.app = app.get();
        d.repo = &repo;
        d.guard = &guard;
        d.parental = &parental;
        d.storage = &storage;
        d.crash = &crash;
        d.navigator = &nav;
        d.snack = [this](const QString& m, const QString&, int) { snacks << m; };
        screen = new SettingsScreen(kMac, d);
        screenRoute = nav.pushRoute(olvotest::screenRoute(QStringLiteral("qrc:/Olvo/screens/SettingsScreen.qml"), screen));
        olvotest::waitUntil([this] { return focusedOn(QStringLiteral("tile-mac")); }, 3000);
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(stack, name); }
    QString focusName() const
    {
        QQuickItem* f = window->activeFocusItem();
        return f ? f->objectName() : QStringLiteral("none");
    }
    bool focusedOn(const QString& name) { return olvotest::hasActiveFocus(stack, name); }
    // A press and release a person's pace apart from the next key (the
    // fake clock moves 30 ms); a repeat is a press alone.
    void key(int k, bool repeat = false)
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window.get(), &down);
        if (!repeat) {
            QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &up);
        }
        clock.advance(30);
    }
    bool settingsOnTop() const { return nav.current() && nav.current() == screenRoute; }
    // The list stands where the focused row's scroll into view ends: the
    // row sits at 15 % of the free height (clamped to the list's ends). The
    // row's own focus scale may have been part way when its scroll target
    // was taken, hence the small allowance.
    bool listAtRest()
    {
        QQuickItem* list = item(QStringLiteral("settings-list"));
        QQuickItem* row = window->activeFocusItem();
        while (row && !row->property("ensureVisible").toBool())
            row = row->parentItem();
        if (!list || !row || !list->isAncestorOf(row))
            return false;
        auto* content = list->property("contentItem").value<QQuickItem*>();
        const double y = row->parentItem()->mapToItem(content, row->position()).y();
        const double to = ensureVisibleOffset(y, row->height(), list->height(), list->property("contentHeight").toDouble(), 0.15);
        return std::abs(list->property("contentY").toDouble() - to) <= 0.5 + 0.05 * row->height();
    }
    // Routes in and out, and with the settings on top its list scrolled to
    // the focused row.
    bool atRest() { return olvotest::routesAtRest(stack) && (!settingsOnTop() || listAtRest()); }
    // Scrolls the settings list so that the row is inside the window.
    void reveal(QQuickItem* i)
    {
        QQuickItem* list = item(QStringLiteral("settings-list"));
        if (!list)
            return;
        // A running scroll to the focused row, or a route's entrance, ends first.
        ASSERT_TRUE(olvotest::waitUntil([this] { return atRest(); })) << focusName().toStdString();
        const QPointF at = i->mapToItem(list, QPointF(0, 0));
        if (at.y() >= 0 && at.y() + i->height() <= list->height())
            return;
        const double contentY = list->property("contentY").toDouble();
        list->setProperty("contentY", std::max(0.0, contentY + at.y() - list->height() / 2));
    }
    void click(const QString& name)
    {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i) << name.toStdString();
        reveal(i);
        const QPointF p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, p.toPoint());
    }
    bool shoot(const QString& name)
    {
        if (!olvotest::waitUntil([this] { return atRest(); }) || !olvotest::waitForRest(window.get(), stack))
            return false;
        return olvotest::saveShot(*window, QStringLiteral("settings_") + name + QStringLiteral(".png"));
    }
    // The marked language chip shows its check mark, and its label and mark
    // sit in the middle of the chip.
    void expectMarkedChip(const QString& code)
    {
        const QString key = QStringLiteral("language-") + code;
        QQuickItem* chip = item(key);
        QQuickItem* label = item(key + QStringLiteral("-label"));
        QQuickItem* check = item(key + QStringLiteral("-check"));
        ASSERT_TRUE(chip && label && check) << key.toStdString();
        EXPECT_TRUE(check->isVisible()) << key.toStdString();
        const QRectF c = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
        const QRectF l = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        const QRectF m = check->mapRectToScene(QRectF(0, 0, check->width(), check->height()));
        const QRectF both = l.united(m);
        EXPECT_NEAR(both.center().x(), c.center().x(), 1.0) << key.toStdString();
        EXPECT_TRUE(c.contains(both)) << key.toStdString();
        for (const QVariant& o : QVariantList{QStringLiteral("de"), QStringLiteral("fi")}) {
            if (o.toString() == code)
                continue;
            QQuickItem* other = item(QStringLiteral("language-") + o.toString() + QStringLiteral("-check"));
            EXPECT_TRUE(other && !other->isVisible()) << "only the current language is marked";
        }
    }
    QString rowText(const QString& key, const QString& field)
    {
        for (const QVariant& v : screen->rows())
            if (v.toMap().value(QStringLiteral("key")) == key)
                return v.toMap().value(field).toString();
        return {};
    }
};

TEST(SettingsScreenView, KeysWalkTheRowsAndTheOrderPickerOpensAndClosesByKeys)
{
    Stage s;
    s.open();
    ASSERT_TRUE(s.focusedOn(QStringLiteral("tile-mac"))) << s.focusName().toStdString();
    EXPECT_TRUE(s.item(QStringLiteral("tile-mac-pill"))->isVisible());

    s.key(Qt::Key_Down);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("tile-refresh"))) << s.focusName().toStdString();
    s.key(Qt::Key_Down);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("tile-cloudsync"))) << "the info row is skipped, not " << s.focusName().toStdString();
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("tile-mac"))) << "the top edge holds";
    // A held Down walks with its repeats.
    s.key(Qt::Key_Down);
    for (int i = 0; i < 5; ++i)
        s.key(Qt::Key_Down, true);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(s.window.get(), &up);
    ASSERT_TRUE(s.focusedOn(QStringLiteral("tile-order"))) << s.focusName().toStdString();

    s.key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("order-picker")) != nullptr; }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("order-default")); }, 2000)) << s.focusName().toStdString();
    for (int i = 0; i < 3; ++i)
        s.key(Qt::Key_Down);
    ASSERT_TRUE(s.focusedOn(QStringLiteral("order-arabic-first"))) << s.focusName().toStdString();
    s.clock.advance(100); // past the activation tail of the last release
    s.key(Qt::Key_Return);
    EXPECT_TRUE(ContentOrderPref::seriesArabicFirst().value());
    EXPECT_TRUE(s.item(QStringLiteral("order-picker"))) << "a switch keeps the picker open";
    EXPECT_EQ(s.rowText(QStringLiteral("tile-order"), QStringLiteral("shown")), QStringLiteral("Default, Arabic first"));
    s.key(Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("order-picker")) == nullptr; }));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("tile-order")); }, 2000)) << s.focusName().toStdString();

    // OK on the identity row copies it.
    for (int i = 0; i < 6; ++i)
        s.key(Qt::Key_Up);
    ASSERT_TRUE(s.focusedOn(QStringLiteral("tile-mac")));
    QGuiApplication::clipboard()->clear();
    s.key(Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kMac);
    EXPECT_EQ(s.snacks.value(0), QStringLiteral("MAC copied"));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

TEST(SettingsScreenView, ClicksPickArabicAndTheScreenMirrors)
{
    Stage s;
    s.open();
    s.click(QStringLiteral("tile-language"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("language-picker")) != nullptr; }));
    EXPECT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("language-en")); }, 2000)) << "the current language first";
    s.expectMarkedChip(QStringLiteral("en"));
    // A tap outside the card dismisses it and changes nothing.
    QTest::mouseClick(s.window.get(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("language-picker")) == nullptr; }));
    EXPECT_EQ(s.app->languageCode(), QStringLiteral("en"));

    s.click(QStringLiteral("tile-language"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("language-ar")) != nullptr; }));
    s.clock.advance(450); // past the dialog route's guard
    s.click(QStringLiteral("language-ar"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("language-picker")) == nullptr; }));
    EXPECT_EQ(s.app->languageCode(), QStringLiteral("ar"));
    EXPECT_EQ(s.prefs.stringOr(QStringLiteral("app_locale"), QString()), QStringLiteral("ar"));
    ASSERT_TRUE(s.screen->rtl());
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.atRest(); })) << s.focusName().toStdString();
    EXPECT_EQ(s.item(QStringLiteral("settings-title"))->property("text").toString(), QStringLiteral("الإعدادات"));
    // Mirrored: the back chip at the right, the rows' badges at their right end.
    QQuickItem* back = s.item(QStringLiteral("settings-back"));
    const QPointF backAt = back->mapToScene(QPointF(0, 0));
    EXPECT_GT(backAt.x(), s.window->width() / 2.0);
    EXPECT_LT(backAt.x() + back->width(), s.window->width() + 0.5);
    QQuickItem* pill = s.item(QStringLiteral("tile-mac-pill"));
    QQuickItem* title = s.item(QStringLiteral("tile-mac-title"));
    EXPECT_LT(pill->mapToScene(QPointF(0, 0)).x(), title->mapToScene(QPointF(0, 0)).x()) << "the pill at the start side (left)";
    QQuickItem* focused = s.window->activeFocusItem();
    ASSERT_TRUE(focused);
    const QRectF r = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
    EXPECT_TRUE(QRectF(0, 0, s.window->width(), s.window->height()).contains(r)) << focused->objectName().toStdString();
    // The rows' chevrons point the reading way: the drawn chevron turns.
    QQuickItem* chevron = s.item(QStringLiteral("tile-language-trailing"));
    ASSERT_TRUE(chevron);
    EXPECT_TRUE(chevron->property("drawn").toBool());
    EXPECT_TRUE(chevron->property("layoutMirrored").toBool()) << "mirrored";
    // A Latin title ("Vantu CloudSync") starts at the reading side, by its badge.
    QQuickItem* latin = s.item(QStringLiteral("tile-cloudsync-title"));
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    EXPECT_EQ(s.item(QStringLiteral("tile-mac-title"))->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    // In Arabic the picker marks Arabic the same way.
    s.click(QStringLiteral("tile-language"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("language-ar")); }, 2000)) << s.focusName().toStdString();
    s.expectMarkedChip(QStringLiteral("ar"));
    s.key(Qt::Key_Escape);
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// A playlist switch started from the settings ends on the first page: the
// playlists change under the settings and both routes leave in one turn.
TEST(SettingsScreenView, ASwitchThatClosesTheScreenLeavesNoScriptError)
{
    Stage s;
    s.open();
    s.nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath(QStringLiteral("tests/fixtures/qml/PageA.qml"))), {},
                              RouteTransition{}));
    ASSERT_TRUE(olvotest::waitUntil([&] { return olvotest::routesAtRest(s.stack); }));
    olvotest::run(s.repo.setActive(QStringLiteral("p2")));
    s.nav.popToFirst();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("settings-list")) == nullptr; }));
    // The turn after the page went, where anything it left queued would run.
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return turned; }));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// Parental control by keys alone, in English and Arabic: the PIN to go on,
// "Change PIN" in the dialog, then the new PIN's pad, which the screen's
// rebuild after the dialog closed must not take the keys from: its arrows
// move over the keypad, its digits type and OK presses the key under the
// focus; Escape cancels it and the keys go back to the row.
TEST(SettingsScreenView, TheChangePinPadTakesTheKeys)
{
    const auto digits = [](Stage& s, const QString& pin) {
        for (const QChar d : pin)
            s.key(Qt::Key_0 + d.digitValue());
    };
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        Stage s;
        s.app->setLocale(QString::fromLatin1(language));
        installPinPadView(&s.nav);
        s.guard.init();
        ASSERT_TRUE(s.parental.setPin(QStringLiteral("1234")));
        s.open();
        const auto openChangePad = [&](const QString& pin) {
            s.screen->setFocusKey(QStringLiteral("tile-parental"));
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("tile-parental")) && s.atRest(); }));
            s.clock.advance(500);
            s.key(Qt::Key_Return);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("pinPadCard")) && s.atRest(); }));
            digits(s, pin);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("parental-change")) && s.atRest(); }))
                << s.focusName().toStdString();
            s.clock.advance(500);
            s.key(Qt::Key_Return);
            ASSERT_TRUE(olvotest::waitUntil([&] {
                QQuickItem* title = s.item(QStringLiteral("pinPadTitle"));
                return title && title->property("text").toString() == uiText(QStringLiteral("pinChoose"))
                       && s.atRest();
            })) << s.focusName().toStdString();
        };
        openChangePad(QStringLiteral("1234"));
        QQuickItem* pad = s.item(QStringLiteral("pinPadCard"))->parentItem();
        ASSERT_TRUE(olvotest::waitUntil([&] { return pad->hasActiveFocus(); }, 2000)) << "the keys are on " << s.focusName().toStdString();
        // From "1": the key to its right (the keypad stays left to right in
        // every language), below it, then back.
        s.key(Qt::Key_Right);
        EXPECT_EQ(pad->property("cursor").toInt(), 1);
        s.key(Qt::Key_Down);
        EXPECT_EQ(pad->property("cursor").toInt(), 4);
        s.key(Qt::Key_Up);
        s.key(Qt::Key_Left);
        EXPECT_EQ(pad->property("cursor").toInt(), 0);
        // "1" by OK, then digits; the same again to confirm.
        s.key(Qt::Key_Return);
        digits(s, QStringLiteral("987"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("pinPadCard")) && pad->property("pad").value<QObject*>() && pad->property("pad").value<QObject*>()->property("entered").toInt() == 0; }));
        s.clock.advance(500);
        digits(s, QStringLiteral("1987"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return !s.item(QStringLiteral("pinPadCard")) && s.atRest(); }));
        EXPECT_TRUE(s.parental.verifyPin(QStringLiteral("1987")).ok()) << "the new PIN holds";

        // The pad again: Escape leaves it and the row has the keys.
        openChangePad(QStringLiteral("1987"));
        s.key(Qt::Key_Escape);
        ASSERT_TRUE(olvotest::waitUntil([&] { return !s.item(QStringLiteral("pinPadCard")) && s.atRest(); }));
        EXPECT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("tile-parental")); }, 2000)) << s.focusName().toStdString();
        EXPECT_TRUE(s.parental.verifyPin(QStringLiteral("1987")).ok());
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
    }
}

// Every face of the screen is drawn readably: the top, each group scrolled
// into view, the pickers, the parental dialog, the PIN pads and the
// confirm dialogs, in English and Arabic at both window sizes, and the
// narrow window in both languages.
TEST(SettingsScreenView, EveryFaceIsLaidOutInBothDirectionsAndSizes)
{
    struct Face {
        const char* name;
        std::function<void(Stage&)> reach;
        QString shown; // an object name the face shows once reached
        // What the layout check cannot see (checked in every pass).
        std::function<void(Stage&, bool rtl)> check = {};
    };
    const auto activate = [](const char* key) {
        return [key](Stage& s) {
            s.clock.advance(500); // a person's pace after the last activation
            s.screen->setFocusKey(QLatin1String(key));
            s.screen->activate(QLatin1String(key));
        };
    };
    const auto focus = [](const char* key) { return [key](Stage& s) { s.screen->setFocusKey(QLatin1String(key)); }; };
    const QList<Face> faces{
        {"top", [](Stage&) {}, QStringLiteral("tile-mac")},
        {"playlists", focus("tile-playlist-web"), QStringLiteral("tile-playlist-web")},
        {"content", focus("tile-language"), QStringLiteral("tile-language")},
        {"maintenance", focus("tile-clear-recent"), QStringLiteral("tile-clear-recent")},
        {"about", focus("tile-power"), QStringLiteral("tile-power")},
        {"order_picker", activate("tile-order"), QStringLiteral("order-picker"),
         [](Stage& s, bool rtl) {
             // An off switch has its knob at the start: the right in Arabic.
             QQuickItem* track = s.item(QStringLiteral("order-hide-arabic-switch"));
             QQuickItem* knob = s.item(QStringLiteral("order-hide-arabic-knob"));
             ASSERT_TRUE(track && knob);
             const double middle = track->mapToScene(QPointF(track->width() / 2, 0)).x();
             const double at = knob->mapToScene(QPointF(knob->width() / 2, 0)).x();
             EXPECT_EQ(at > middle, rtl);
         }},
        {"language_picker", activate("tile-language"), QStringLiteral("language-picker")},
        {"parental_dialog",
         [](Stage& s) { QCoro::connect(SettingsPicker::show(SettingsPicker::parental(), &s.nav), s.screen, [](const QVariant&) {}); },
         QStringLiteral("parental-dialog")},
        {"pin_new",
         [activate](Stage& s) {
             installPinPadView(&s.nav);
             activate("tile-parental")(s);
         },
         QStringLiteral("pinPadCard")},
        {"pin_verify",
         [activate](Stage& s) {
             installPinPadView(&s.nav);
             s.parental.setPin(QStringLiteral("1234"));
             activate("tile-parental")(s);
         },
         QStringLiteral("pinPadCard")},
        {"confirm_clear_cache", activate("tile-clear-cache"), QStringLiteral("olvo-confirm-ok")},
        {"confirm_clear_recent", activate("tile-clear-recent"), QStringLiteral("olvo-confirm-ok")},
        {"confirm_exit", activate("tile-power"), QStringLiteral("olvo-confirm-ok")},
    };
    std::vector<olvotest::LayoutPass> passes = olvotest::layoutPasses();
    passes.push_back({QStringLiteral("en"), QSize(460, 800)});
    passes.push_back({QStringLiteral("ar"), QSize(460, 800)});
    for (const Face& face : faces) {
        for (const olvotest::LayoutPass& pass : passes) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            Stage s(pass.size);
            s.app->setLocale(pass.language);
            s.open();
            face.reach(s);
            ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(face.shown) && s.atRest(); })) << s.focusName().toStdString();
            EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
            if (face.check)
                face.check(s, pass.language == QLatin1String("ar"));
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
        s.open();
        ASSERT_TRUE(s.shoot(QStringLiteral("screen")));
        s.key(Qt::Key_Down);
        s.click(QStringLiteral("tile-order"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("order-picker")) != nullptr; }));
        ASSERT_TRUE(s.shoot(QStringLiteral("order_picker")));
        s.key(Qt::Key_Escape);
        s.click(QStringLiteral("tile-language"));
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("language-picker")) != nullptr; }));
        ASSERT_TRUE(s.shoot(QStringLiteral("language_picker")));
        s.key(Qt::Key_Escape);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("language-picker")) == nullptr && s.atRest(); }));
        QCoro::connect(SettingsPicker::show(SettingsPicker::parental(), &s.nav), s.screen, [](const QVariant&) {});
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.item(QStringLiteral("parental-dialog")) != nullptr; }));
        ASSERT_TRUE(s.shoot(QStringLiteral("parental_dialog")));
        s.key(Qt::Key_Escape);
        s.app->setLocale(QStringLiteral("ar"));
        ASSERT_TRUE(s.shoot(QStringLiteral("arabic")));
    }
    {
        Stage s({1920, 1080});
        s.open();
        ASSERT_TRUE(s.shoot(QStringLiteral("screen_1920")));
    }
    {
        Stage s({460, 800});
        s.open();
        EXPECT_FALSE(s.item(QStringLiteral("tile-mac-pill"))->isVisible()) << "narrow: no pills";
        EXPECT_TRUE(s.item(QStringLiteral("tile-mac-line"))->isVisible());
        ASSERT_TRUE(s.shoot(QStringLiteral("narrow")));
    }
}

TEST(SettingsScreenView, XvfbScreenshots)
{
    olvotest::shotsUnderXvfb(screenshots, QStringLiteral("SettingsScreenView.XvfbScreenshots"), 180'000, QStringLiteral("settings_"),
                             {"screen", "order_picker", "language_picker", "parental_dialog", "arabic", "screen_1920", "narrow"});
}

} // namespace
