// The seller's contact card: shown only with a store name, the WhatsApp
// address from the phone's digits, the Telegram link opened only in a safe
// form, the logo's order of preference and the focus order.
#include "core/build_settings.h"
#include "l10n/l10n_qml.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "utils/text_entry.h"
#include "widgets/provider_contact_card.h"

#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Stands in for the system's URL opener. It records each address passed to open, and can refuse or
// throw at the canOpen step, so a test can tell "not attempted" from "attempted and failed".
class FakeOpener : public UrlOpener {
public:
    bool canOpenAnswer = true;
    bool throws = false;
    QList<QUrl> opened;
    bool canOpen(const QUrl&) override
    {
        // The exception comes from the query, before open is reached, so a throwing opener leaves
        // the opened list untouched.
        if (throws)
            throw std::runtime_error("no opener");
        return canOpenAnswer;
    }
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

class Card : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener is installed as a plain pointer to a fixture member. The language is fixed
        // because the notices are compared as English text.
        UrlOpener::install(&opener);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        QObject::connect(&card, &ProviderContactCard::notice, [this](const QString& t) { notices << t; });
    }
    // Uninstalls before the member is destroyed; otherwise the global would keep a dangling
    // pointer into the next test.
    void TearDown() override { UrlOpener::install(nullptr); }
    FakeOpener opener;
    ProviderContactCard card;
    QStringList notices;
};

TEST_F(Card, ShownOnlyWithAStoreName)
{
    // A phone number alone is not enough: an empty store name hides the card just as a missing one
    // does.
    card.setSellerInfo({{QStringLiteral("store_name"), QString()}, {QStringLiteral("phone"), QStringLiteral("+1 555")}});
    EXPECT_FALSE(card.shown());
    card.setSellerInfo({});
    EXPECT_FALSE(card.shown());
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("sample TV")}});
    EXPECT_TRUE(card.shown());
    // The initial is upper-cased from "sample TV"; an empty name gives a question mark instead.
    EXPECT_EQ(card.initial(), QStringLiteral("S"));
    EXPECT_EQ(ProviderContactCard::initialOf(QString()), QStringLiteral("?"));
}

TEST_F(Card, PhoneOpensWhatsAppWithTheDigitsAlone)
{
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("phone"), QStringLiteral("+1 555-0100")}});
    card.openWhatsApp();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(BuildSettings::instance().whatsAppBaseUrl + QStringLiteral("/15550100")));
    EXPECT_TRUE(notices.isEmpty());

    // Refusal and exception are tried separately, and both must end in the same notice.
    // canOpenAnswer goes back to true first, so the second failure can come only from the throw.
    opener.canOpenAnswer = false;
    card.openWhatsApp();
    opener.canOpenAnswer = true;
    opener.throws = true;
    card.openWhatsApp();
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Could not open WhatsApp"), QStringLiteral("Could not open WhatsApp")}));

    // Letters only: nothing at all.
    opener.throws = false;
    // Clears the two notices above, so the empty check below speaks for the letters-only phone
    // alone. The opened count of 1 is still the first successful call.
    notices.clear();
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("phone"), QStringLiteral("call us")}});
    card.openWhatsApp();
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST(ContactCardRules, TelegramOpensOnlySafeForms)
{
    const QString base = QStringLiteral("https://t.me");
    struct Case {
        const char* value;
        const char* opens; // null: nothing
    };
    // Complete https and tg addresses pass unchanged, while a bare handle is appended to the base
    // after dropping a leading @. The length rows sit just outside the handle range, with 4 and 33
    // characters. Plain http, other schemes, an address carrying a user name and password, and
    // blank text give no URL.
    const Case cases[] = {
        {"https://t.me/sample_support", "https://t.me/sample_support"},
        {"tg://resolve?domain=sampletv", "tg://resolve?domain=sampletv"},
        {"sampletv", "https://t.me/sampletv"},
        {"@sample_tv", "https://t.me/sample_tv"},
        {"abcd", nullptr},                        // too short for a handle
        {"a23456789012345678901234567890123", nullptr}, // 33: too long
        {"http://t.me/sampletv", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://user:pw@t.me/x", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = ProviderContactCard::telegramUrl(QString::fromUtf8(c.value), base);
        // value_or turns a missing result into an empty URL, so a wrong rejection is reported as a
        // mismatch. In the other branch the message dereferences url, which is fine because gtest
        // builds it only when the check fails, and then url holds a value.
        if (c.opens)
            EXPECT_EQ(url.value_or(QUrl()), QUrl(QString::fromUtf8(c.opens))) << c.value;
        else
            EXPECT_FALSE(url) << c.value << " -> " << url->toString().toStdString();
    }
    EXPECT_FALSE(ProviderContactCard::whatsAppDigits(QStringLiteral("call us")));
}

TEST_F(Card, TelegramActionAndLogoPreference)
{
    // The same rule seen through the action: a rejected value opens nothing, and the next info
    // replaces it.
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("telegram"), QStringLiteral("javascript:alert(1)")}});
    card.openTelegram();
    EXPECT_TRUE(opener.opened.isEmpty());
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("telegram"), QStringLiteral("sampletv")}});
    card.openTelegram();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://t.me/sampletv"))});

    olvotest::TempDir dir;
    const QString file = dir.file(QStringLiteral("logo.png"));
    // Names a local file that is never created, next to a web address, so the card has to fall
    // back to the address.
    const QVariantMap missingFile{{QStringLiteral("store_name"), QStringLiteral("Sample")},
                                  {QStringLiteral("logo_file"), dir.file(QStringLiteral("gone.png"))},
                                  {QStringLiteral("logo"), QStringLiteral("https://cdn.example/logo.png")}};
    card.setSellerInfo(missingFile);
    EXPECT_EQ(card.logoSource(), QUrl(QStringLiteral("https://cdn.example/logo.png")));
    EXPECT_FALSE(card.logoIsFile());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three bytes that are no real image suffice, since the choice of source depends on the file
    // being there and not on its content.
    f.write("png");
    f.close();
    // Keeps the web address and changes only the file, which proves that an existing file wins
    // over an address that would also do.
    QVariantMap present = missingFile;
    present[QStringLiteral("logo_file")] = file;
    card.setSellerInfo(present);
    EXPECT_EQ(card.logoSource(), QUrl::fromLocalFile(file));
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("logo"), QStringLiteral("file:///etc/passwd")}});
    EXPECT_TRUE(card.logoSource().isEmpty()) << "only http(s) addresses load";
    // Each setSellerInfo replaces the whole info, so the earlier logo does not linger.
    card.setSellerInfo({{QStringLiteral("store_name"), QStringLiteral("Sample")}});
    EXPECT_TRUE(card.logoSource().isEmpty());
}

// Hosts the real QML card in a window. root is declared after engine and window, so it is
// destroyed before both.
struct CardView {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QList<QQmlError> warnings;
    explicit CardView(const QVariantMap& info)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Olvo/widgets/ProviderContactCard.qml")));
        // sellerInfo is set as an initial property, so the card already has its data when its
        // bindings first run and when it decides where focus starts.
        root.reset(qobject_cast<QQuickItem*>(c.createWithInitialProperties({{QStringLiteral("sellerInfo"), info}})));
        EXPECT_TRUE(root) << c.errorString().toStdString();
        window.resize(600, 500);
        // This sets only the visual parent; the unique_ptr still owns the item.
        root->setParentItem(window.contentItem());
        root->setWidth(460);
        window.show();
        window.requestActivate();
        // Waits for activation before giving focus, as active focus depends on the window being
        // active.
        olvotest::waitUntil([this] { return window.isActive(); }, 2000);
        root->forceActiveFocus();
    }
    QQuickItem* item(const char* n) { return olvotest::findItem(root.get(), QString::fromLatin1(n)); }
    // Sends press and release synchronously, so the focus change can be checked as soon as this
    // returns.
    void press(int k)
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &up);
    }
};

TEST(ContactCardView, FocusStartsOnThePhoneAndDownReachesTelegram)
{
    {
        CardView v({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("phone"), QStringLiteral("+1 555")},
                    {QStringLiteral("telegram"), QStringLiteral("sampletv")}});
        EXPECT_TRUE(v.item("contact-phone")->hasActiveFocus());
        v.press(Qt::Key_Down);
        EXPECT_TRUE(v.item("contact-telegram")->hasActiveFocus());
        v.press(Qt::Key_Up);
        EXPECT_TRUE(v.item("contact-phone")->hasActiveFocus());
        EXPECT_TRUE(v.item("contact-initial")->isVisible()) << "no logo: the initial";
        EXPECT_TRUE(v.warnings.isEmpty());
    }
    {
        // Without a phone the first row is hidden, and the starting focus has to skip to Telegram.
        CardView v({{QStringLiteral("store_name"), QStringLiteral("Sample")}, {QStringLiteral("telegram"), QStringLiteral("sampletv")}});
        EXPECT_FALSE(v.item("contact-phone")->isVisible());
        EXPECT_TRUE(v.item("contact-telegram")->hasActiveFocus());
    }
    {
        CardView v({{QStringLiteral("phone"), QStringLiteral("+1 555")}});
        EXPECT_FALSE(v.root->isVisible()) << "no store name, no card";
        // Zero implicit height as well as invisible, so a layout sized by it reserves no space for
        // the card.
        EXPECT_EQ(v.root->implicitHeight(), 0);
    }
}

} // namespace
