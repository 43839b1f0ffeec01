#pragma once

// How to reach the seller: store name and logo, a message, the support
// e-mail, a phone number that opens a WhatsApp chat and a Telegram link.
// Fed the seller contact map the app state holds; without a store name the
// card shows nothing. The view is ProviderContactCard.qml.
//
// The Telegram value comes from the seller's backend record, so it is
// opened only as an https address or a "tg:" link; a bare handle opens
// under the Telegram base address; anything else does nothing.

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ProviderContactCard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProviderContactCardController)
    Q_PROPERTY(QVariantMap sellerInfo READ sellerInfo WRITE setSellerInfo NOTIFY changed FINAL)
    Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
    Q_PROPERTY(QString storeName READ storeName NOTIFY changed FINAL)
    Q_PROPERTY(QString phone READ phone NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(QString email READ email NOTIFY changed FINAL)
    Q_PROPERTY(QString telegram READ telegram NOTIFY changed FINAL)
    // The logo to load: a local file URL, an http(s) address (loaded through
    // the logo cache), or empty.
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY changed FINAL)
    Q_PROPERTY(bool logoIsFile READ logoIsFile NOTIFY changed FINAL)
    Q_PROPERTY(QString initial READ initial NOTIFY changed FINAL)
public:
    explicit ProviderContactCard(QObject* parent = nullptr);

    // The ASCII digits of a phone text; none when there are none.
    static std::optional<QString> whatsAppDigits(const QString& phone);
    static std::optional<QUrl> whatsAppLaunchUrl(const QString& phone, const QString& base);
    // The address a Telegram value may open, or none.
    static std::optional<QUrl> telegramUrl(const QString& value, const QString& base);
    // The upper-case first character of the name, "?" when empty.
    static QString initialOf(const QString& name);

    QVariantMap sellerInfo() const { return _info; }
    void setSellerInfo(const QVariantMap& info);
    bool shown() const { return !storeName().isEmpty(); }
    QString storeName() const { return value("store_name"); }
    QString phone() const { return value("phone"); }
    QString message() const { return value("message"); }
    QString email() const { return value("support_email"); }
    QString telegram() const { return value("telegram"); }
    QUrl logoSource() const { return _logo; }
    bool logoIsFile() const { return _logoIsFile; }
    QString initial() const { return initialOf(storeName()); }

    Q_INVOKABLE void openWhatsApp();
    Q_INVOKABLE void openTelegram();

signals:
    void changed();
    // A plain notice to show ("Could not open WhatsApp").
    void notice(const QString& text);

private:
    QString value(const char* key) const;
    void resolveLogo();
    QVariantMap _info;
    QUrl _logo;
    bool _logoIsFile = false;
};
