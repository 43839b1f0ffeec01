// The support page shows the device identity and the seller's contact from
// the application state, or what its caller passes.
#include "l10n/l10n_qml.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/test_support.h"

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
    void changed();
};

using olvotest::findItem;

// The text of the item named `name`, "<hidden>" or "<missing>".
std::string textOf(QObject* root, const QString& name)
{
    QQuickItem* item = findItem(qobject_cast<QQuickItem*>(root), name);
    if (!item)
        return "<missing>";
    return item->isVisible() ? item->property("text").toString().toStdString() : "<hidden>";
}

} // namespace

TEST(SupportScreen, ShowsTheIdentityAndTheSellerContact)
{
    StateStub state;
    state.deviceId = QStringLiteral("VN:12:34:56:78:9A:BC");
    state.sellerContact = {{QStringLiteral("store_name"), QStringLiteral("Sample TV Store")},
                           {QStringLiteral("phone"), QStringLiteral("+1 555 0100")},
                           {QStringLiteral("support_email"), QString()}};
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
    ASSERT_TRUE(telegram);
    EXPECT_FALSE(telegram->isVisible());

    // The identity arrives after the page opened.
    state.deviceId = QStringLiteral("VN:AA:BB:CC:DD:EE:FF");
    Q_EMIT state.changed();
    EXPECT_EQ(textOf(page.get(), QStringLiteral("supportMac")), "MAC: VN:AA:BB:CC:DD:EE:FF");

    // A caller's identity wins.
    std::unique_ptr<QObject> passed(component.createWithInitialProperties({{QStringLiteral("mac"), QStringLiteral("VN:01")}}));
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
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnings += w; });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/screens/SupportScreen.qml")));
    const QVariantMap contact = {{QStringLiteral("store_name"), QStringLiteral("Sample TV Store")},
                                 {QStringLiteral("message"), QStringLiteral("Open every day from 9 to 21. Send us your MAC.")},
                                 {QStringLiteral("support_email"), QStringLiteral("help@sample.example")},
                                 {QStringLiteral("phone"), QStringLiteral("+1 555 0100")},
                                 {QStringLiteral("telegram"), QStringLiteral("sampletv")}};
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("mac"), QStringLiteral("VN:12:34:56:78:9A:BC")}, {QStringLiteral("contact"), contact},
         {QStringLiteral("noticeText"), QStringLiteral("Could not open WhatsApp")}}));
    auto* page = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(page) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1280, 820);
    olvotest::appPage(window, engine, page);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return window.isActive(); }, 2000));
    page->forceActiveFocus();
    ASSERT_TRUE(findItem(page, QStringLiteral("contact-phone"))->hasActiveFocus());
    ASSERT_TRUE(findItem(page, QStringLiteral("contact-email"))->isVisible());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(window, olvotest::kEveryRule, QStringLiteral("support_screen_full")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    page->setParentItem(nullptr);
}

#include "support_screen_test.moc"
