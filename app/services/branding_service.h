#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

#include "branding/brand_theme.h"

class HttpClient;
class Prefs;
class QJSEngine;
class QQmlEngine;

// What the backend says about the seller of this device's service.
struct SellerInfo {
    QString storeName;
    QString message;
    QString logoUrl;
    QString splashUrl;
    QString accent;
    QString background;
    QString surface;
    QString phone;
    QString supportEmail;
    QString telegram;
    bool whiteLabel = false;
    QString logoFileUrl; // the address the stored logo file was fetched from

    bool operator==(const SellerInfo&) const = default;
    // Reads a "seller-info" answer (the object itself or its "seller" member);
    // none when it names no seller.
    static std::optional<SellerInfo> fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// Seller branding: restored from the preferences at start, refreshed from
// the backend's "seller-info" function during start-up sync. The logo is
// kept as a file in the app-support directory. QML reads it as the
// singleton `Brand` (Brand.accent, Brand.storeName, …), which follows
// every branding change.
class BrandingService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Brand)
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString storeName READ storeName NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(bool whiteLabel READ whiteLabel NOTIFY changed)
public:
    static constexpr const char* kPrefKey = "seller_info_v1";

    // `baseUrl`: the backend's base URL; `appKey`: its "apikey" header.
    // No default constructor: QML would build a second, empty `Brand`
    // instead of asking `create` for the shared one.
    explicit BrandingService(QUrl baseUrl, QString appKey = {}, Prefs* prefs = nullptr, HttpClient* http = nullptr,
                    QString logoDir = {}, QObject* parent = nullptr);
    static BrandingService& instance();
    static BrandingService* create(QQmlEngine*, QJSEngine*);

    void setBackend(const QUrl& baseUrl, const QString& appKey);
    void setLogoDir(const QString& dir) { _logoDir = dir; }

    // Start-up step: restores the last seller branding.
    void loadFromPrefs();
    // Asks "seller-info" for this device; true when the answer was taken.
    // A failing or malformed answer keeps the branding in use.
    QCoro::Task<bool> refresh(QString mac, QString resellerId = {});

    bool active() const { return _seller.has_value(); }
    const std::optional<SellerInfo>& seller() const { return _seller; }
    // The seller's store name, "Vantu Player" without one.
    QString storeName() const;
    // Store name + " · " + trimmed text, or the store name alone.
    Q_INVOKABLE QString appBarTitleWithSection(const QString& text) const;
    BrandTheme brandThemeExtension() const;
    QColor accent() const { return brandThemeExtension().accent; }
    QColor background() const { return brandThemeExtension().background; }
    QColor surface() const { return brandThemeExtension().surface; }
    bool whiteLabel() const { return brandThemeExtension().whiteLabel; }
    // The contact card's map; none without seller branding.
    std::optional<QVariantMap> sellerMapForUi() const;
    // Path of the stored logo file (may not exist).
    QString logoFilePath() const;

signals:
    void changed();

private:
    QCoro::Task<void> syncLogo(SellerInfo& seller);
    void apply(std::optional<SellerInfo> seller);
    Prefs& prefs() const;
    HttpClient& http() const;

    QUrl _baseUrl;
    QString _appKey;
    Prefs* _prefs;
    HttpClient* _http;
    QString _logoDir;
    std::optional<SellerInfo> _seller;
    bool _refreshing = false;
};
