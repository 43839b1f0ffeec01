// The support page shows the device identity and the seller's contact from
// the application state, or what its caller passes.
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/window_keys.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "utils/text_entry.h"

#include <QTest>

#include <QQuickWindow>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two values of the application state the page reads.
class StateStub : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceId MEMBER deviceId NOTIFY changed)
    Q_PROPERTY(QVariantMap sellerContact MEMBER sellerContact NOTIFY changed)
public:
    QString deviceId;
    QVariantMap sellerContact;
Q_SIGNALS:
    // Assigning the members from C++ sends no signal, so a test that changes a value on an open
    // page must emit this itself, or the QML bindings keep the old value.
    void changed();
};

using olvotest::findItem;

// The text of the item named `name`, "<hidden>" or "<missing>".
std::string textOf(QObject* root, const QString& name)
{
    QQuickItem* item = findItem(qobject_cast<QQuickItem*>(root), name);
    // A name that is nowhere in the tree and an item that is only switched off give different
    // words, so a failed comparison tells which of the two happened.
    if (!item)
        return "<missing>";
    // isVisible() is the effective state: an item under a hidden parent also reads "<hidden>". An
    // item without a text property gives an empty string.
    return item->isVisible() ? item->property("text").toString().toStdString() : "<hidden>";
}

} // namespace

TEST(SupportScreen, ShowsTheIdentityAndTheSellerContact)
{
    // The context property holds only a pointer to this object. It is declared before the engine
    // and so is destroyed after the engine and the pages.
    StateStub state;
    state.deviceId = QStringLiteral("VN:12:34:56:78:9A:BC");
    // Two ways of having no value: the e-mail is there but empty, and there is no telegram key at
    // all. Both lines are expected to be hidden below.
    state.sellerContact = {{QStringLiteral("store_name"), QStringLiteral("Sample TV Store")},
                           {QStringLiteral("phone"), QStringLiteral("+1 555 0100")},
                           {QStringLiteral("support_email"), QString()}};
    // The language belongs to a shared instance, so it is set here instead of being taken over
    // from whichever test ran before.
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("appProvider"), &state);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/screens/SupportScreen.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> page(component.create());
    ASSERT_NE(page, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(textOf(page.get(), QStringLiteral("supportMac")), "MAC: VN:12:34:56:78:9A:BC");
    EXPECT_EQ(textOf(page.get(), QStringLiteral("contact-store-name")), "Sample TV Store");
    EXPECT_EQ(textOf(page.get(), QStringLiteral("contact-phone-text")), "+1 555 0100");
    EXPECT_EQ(textOf(page.get(), QStringLiteral("contact-email")), "<hidden>");
    QQuickItem* telegram = findItem(qobject_cast<QQuickItem*>(page.get()), QStringLiteral("contact-telegram"));
    // The action has to exist and be hidden, so a missing key does not remove the item. The
    // assertion also guards the pointer used next.
    ASSERT_TRUE(telegram);
    EXPECT_FALSE(telegram->isVisible());

    // The identity arrives after the page opened.
    state.deviceId = QStringLiteral("VN:AA:BB:CC:DD:EE:FF");
    // The page is not created again: its existing binding has to pick up the new identity.
    Q_EMIT state.changed();
    EXPECT_EQ(textOf(page.get(), QStringLiteral("supportMac")), "MAC: VN:AA:BB:CC:DD:EE:FF");

    // A caller's identity wins.
    std::unique_ptr<QObject> passed(component.createWithInitialProperties({{QStringLiteral("mac"), QStringLiteral("VN:01")}}));
    // The state still holds VN:AA:BB:CC:DD:EE:FF here, so VN:01 can only have come from the
    // initial property.
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(textOf(passed.get(), QStringLiteral("supportMac")), "MAC: VN:01");
}

// The page with every line of the seller's card (a message, an e-mail, the
// phone and Telegram actions) and a notice, as the route stack mirrors it,
// in English and Arabic at both window sizes.
TEST(SupportScreen, IsLaidOutSoundlyInEveryPass)
{
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QList<QQmlError> warnings;
    // An error in a binding does not make create() fail. Connecting before the component loads
    // collects such errors from the start, and the list must still be empty at the end.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnings += w; });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/screens/SupportScreen.qml")));
    const QVariantMap contact = {{QStringLiteral("store_name"), QStringLiteral("Sample TV Store")},
                                 {QStringLiteral("message"), QStringLiteral("Open every day from 9 to 21. Send us your MAC.")},
                                 {QStringLiteral("support_email"), QStringLiteral("help@sample.example")},
                                 {QStringLiteral("phone"), QStringLiteral("+1 555 0100")},
                                 {QStringLiteral("telegram"), QStringLiteral("sampletv")}};
    // This engine has no appProvider. Identity, contact and notice all come in as initial
    // properties, and the page has to manage with them without a QML warning.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("mac"), QStringLiteral("VN:12:34:56:78:9A:BC")}, {QStringLiteral("contact"), contact},
         {QStringLiteral("noticeText"), QStringLiteral("Could not open WhatsApp")}}));
    // The cast gives null both when creation failed and when the root is not an item, so the one
    // assertion below covers both.
    auto* page = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(page) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1280, 820);
    olvotest::appPage(window, engine, page);
    window.show();
    window.requestActivate();
    // Activation is granted by the windowing system and arrives as an event, so it is waited for
    // before the focus is checked.
    ASSERT_TRUE(olvotest::waitUntil([&] { return window.isActive(); }, 2000));
    page->forceActiveFocus();
    // The focus was forced on the page itself, which has to hand it on to its first action. The
    // e-mail line is visible as well but does not take it.
    ASSERT_TRUE(findItem(page, QStringLiteral("contact-phone"))->hasActiveFocus());
    ASSERT_TRUE(findItem(page, QStringLiteral("contact-email"))->isVisible());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(window, olvotest::kEveryRule, QStringLiteral("support_screen_full")));
    // The message is built only when the check fails, so first() is never called on an empty list.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    // The page belongs to `object`, not to the window, and the window is destroyed first. Taking
    // the page out of the item tree parts the two beforehand.
    page->setParentItem(nullptr);
}

namespace {

// Stands in for the system's opener: no other program is started, and each URL is kept for
// counting. Both answers are yes, so the page sees every press succeed.
class RecordingOpener : public UrlOpener {
public:
    QStringList opened;
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
};

} // namespace

// The page on the route stack as a person uses it, by keys and by mouse,
// in English and Arabic: the card's first action has the keys at once and
// OK acts on the focused one; Down and Up walk the actions, Up from the top
// one reaches the back chip, OK on it leaves; so do Back and a click on the
// chip. Without an action the back chip has the keys.
TEST(SupportScreen, KeysAndTheBackChipActAndLeave)
{
    ManualClock clock;
    // The clock and the opener are installed for the whole process but live on this stack frame,
    // so both are taken out again at the end of the test.
    Clock::install(&clock);
    RecordingOpener opener;
    UrlOpener::install(&opener);
    // The keyboard state is shared by the whole process. Clearing it keeps keys noted by earlier
    // tests out of this one.
    KeyboardState::instance().clear();
    olvotest::installKeyRouter();
    const QVariantMap full = {{QStringLiteral("store_name"), QStringLiteral("Sample TV Store")},
                              {QStringLiteral("phone"), QStringLiteral("+1 555 0100")},
                              {QStringLiteral("telegram"), QStringLiteral("sampletv")}};
    const QVariantMap telegramOnly = {{QStringLiteral("store_name"), QStringLiteral("Sample TV Store")},
                                      {QStringLiteral("telegram"), QStringLiteral("sampletv")}};
    struct Step {
        // 0 sends nothing and only checks where the focus is on arrival, -1 clicks the back chip,
        // and other values are Qt keys to tap.
        int key;
        const char* focus; // the item that has the keys after it; "" when the page has left
    };
    struct Case {
        const char* name;
        QVariantMap contact;
        std::vector<Step> steps;
        // The number of URLs opened over the whole case. In the first one, Return on the phone
        // action and Return on the Telegram action make 2; the last Return is on the chip and
        // opens nothing.
        int opened;
    } cases[] = {
        {"phone and Telegram, out by the chip",
         full,
         {{0, "contact-phone"}, {Qt::Key_Return, "contact-phone"}, {Qt::Key_Down, "contact-telegram"},
          {Qt::Key_Return, "contact-telegram"}, {Qt::Key_Down, "contact-telegram"}, {Qt::Key_Up, "contact-phone"},
          {Qt::Key_Up, "support-back"}, {Qt::Key_Down, "contact-phone"}, {Qt::Key_Up, "support-back"},
          {Qt::Key_Return, ""}},
         2},
        {"Telegram alone, out by Back", telegramOnly, {{0, "contact-telegram"}, {Qt::Key_Escape, ""}}, 0},
        {"no seller, out by the chip", {}, {{0, "support-back"}, {Qt::Key_Down, "support-back"}, {Qt::Key_Return, ""}}, 0},
        {"a click on the chip", full, {{0, "contact-phone"}, {-1, ""}}, 0},
    };
    // Each language gets its own engine, navigator and window. The cases within a language share
    // one stack, so every case has to end with its page gone.
    for (const char* language : {"en", "ar"}) {
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        QQmlEngine engine;
        Navigator nav;
        QQuickItem* stack = nullptr;
        QList<QQmlError> warnings;
        std::unique_ptr<QQuickWindow> window = olvotest::openStackWindow(engine, nav, {1280, 820}, stack, &warnings);
        ASSERT_TRUE(window);
        // The support page is pushed on top of this one, so leaving it brings the depth back to 1.
        olvotest::showFirstPage(nav, *window);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            opener.opened.clear();
            nav.pushPage(QUrl(QStringLiteral("qrc:/Olvo/screens/SupportScreen.qml")),
                         {{QStringLiteral("mac"), QStringLiteral("VN:01")}, {QStringLiteral("contact"), c.contact}},
                         QStringLiteral("snap"));
            for (const Step& s : c.steps) {
                // Code that reads the installed clock sees time pass between two steps, however
                // fast the loop runs.
                clock.advance(500);
                if (s.key == -1) {
                    QQuickItem* chip = findItem(stack, QStringLiteral("support-back"));
                    ASSERT_TRUE(chip);
                    // mouseClick takes window coordinates, so the chip's centre is mapped to the
                    // scene. That also finds the chip where the mirrored Arabic layout puts it.
                    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                                      chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
                } else if (s.key) {
                    olvotest::tapKey(window.get(), s.key);
                }
                if (*s.focus) {
                    EXPECT_TRUE(olvotest::waitUntil([&] { return olvotest::hasActiveFocus(stack, QString::fromLatin1(s.focus)); }, 5000))
                        << "after key " << s.key << " the keys are not on " << s.focus;
                } else {
                    // The depth alone is not enough: the page's items could still be in the tree,
                    // and the next case would then find the old ones by name.
                    EXPECT_TRUE(olvotest::waitUntil([&] { return nav.depth() == 1 && !findItem(stack, QStringLiteral("supportMac")); }, 5000))
                        << "the page did not leave";
                }
            }
            EXPECT_EQ(opener.opened.size(), c.opened) << opener.opened.join(QLatin1Char(' ')).toStdString();
        }
        EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
        // The window goes while the engine and the navigator its items use are still alive. The
        // static root is cleared before `nav` itself ends with this pass.
        window.reset();
        Navigator::setRoot(nullptr);
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    UrlOpener::install(nullptr);
    Clock::install(nullptr);
}

#include "support_screen_test.moc"
