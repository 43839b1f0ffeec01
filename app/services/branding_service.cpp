/*
 * Keeps the seller's branding in step with the backend and hands it to the UI as a name, theme
 * colours and a contact map. The preferences hold the last accepted seller as JSON: loadFromPrefs
 * reads it back, while refresh asks the backend, lets syncLogo bring the logo file in line and
 * passes the result to apply, which stores it and signals the change. Readers build their answers
 * from _seller on each call. On the shared instance setBackend has to come before refresh, because
 * that object starts with an empty address.
 */
#include "services/branding_service.h"
#include "services/app_paths.h"

#include "services/http_client.h"
#include "services/prefs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {
// Trims before cutting, so leading blanks do not use up the limit. A missing member, or one that
// is not a string, reads as empty.
QString text(const QJsonObject& o, const char* key, int max = 2000)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed().left(max) : QString();
}

bool isWebUrl(const QString& s)
{
    const QUrl u(s);
    return u.isValid() && (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http")) && !u.host().isEmpty();
}
}

std::optional<SellerInfo> SellerInfo::fromJson(const QJsonObject& root)
{
    // A backend answer may nest the seller, while the text written by toJson is flat; the same
    // code reads both.
    const QJsonObject o = root.value(QStringLiteral("seller")).isObject() ? root.value(QStringLiteral("seller")).toObject() : root;
    SellerInfo s;
    s.storeName = text(o, "store_name", 200);
    // The store name decides whether there is a seller at all: with a blank one the other members
    // are ignored, and refresh then clears the branding.
    if (s.storeName.isEmpty())
        return std::nullopt;
    s.message = text(o, "message");
    // Only web addresses are kept: the UI loads them as images.
    s.logoUrl = text(o, "logo_url");
    if (!isWebUrl(s.logoUrl))
        s.logoUrl.clear();
    s.splashUrl = text(o, "splash_url");
    if (!isWebUrl(s.splashUrl))
        s.splashUrl.clear();
    s.accent = text(o, "accent", 16);
    s.background = text(o, "background", 16);
    s.surface = text(o, "surface", 16);
    s.phone = text(o, "phone", 64);
    s.supportEmail = text(o, "support_email", 320);
    s.telegram = text(o, "telegram", 200);
    s.whiteLabel = o.value(QStringLiteral("white_label")).toBool(false);
    s.logoFileUrl = text(o, "logo_file_url");
    return s;
}

// Uses the member names that fromJson reads, so the stored text can be restored. logo_file_url has
// to be among them, or syncLogo would fetch an unchanged logo again after a restart.
QJsonObject SellerInfo::toJson() const
{
    return {{QStringLiteral("v"), 1},
            {QStringLiteral("store_name"), storeName},
            {QStringLiteral("message"), message},
            {QStringLiteral("logo_url"), logoUrl},
            {QStringLiteral("splash_url"), splashUrl},
            {QStringLiteral("accent"), accent},
            {QStringLiteral("background"), background},
            {QStringLiteral("surface"), surface},
            {QStringLiteral("phone"), phone},
            {QStringLiteral("support_email"), supportEmail},
            {QStringLiteral("telegram"), telegram},
            {QStringLiteral("white_label"), whiteLabel},
            {QStringLiteral("logo_file_url"), logoFileUrl}};
}

BrandingService::BrandingService(QUrl baseUrl, QString appKey, Prefs* prefs, HttpClient* http, QString logoDir, QObject* parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _appKey(std::move(appKey)), _prefs(prefs), _http(http),
      _logoDir(std::move(logoDir))
{
}

BrandingService& BrandingService::instance()
{
    static BrandingService* shared = new BrandingService(QUrl());
    return *shared;
}

BrandingService* BrandingService::create(QQmlEngine*, QJSEngine*)
{
    BrandingService* s = &instance();
    // Without this the QML engine could take ownership of the shared object and delete it, leaving
    // instance() with a dangling reference.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

void BrandingService::setBackend(const QUrl& baseUrl, const QString& appKey)
{
    _baseUrl = baseUrl;
    _appKey = appKey;
}

// The process-wide objects are looked up at each use, so constructing the service does not touch
// them.
Prefs& BrandingService::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }
HttpClient& BrandingService::http() const { return _http ? *_http : HttpClient::instance(); }

QString BrandingService::logoFilePath() const
{
    QString dir = _logoDir;
    if (dir.isEmpty())
        dir = AppPaths::platformDirs().applicationSupport;
    // One fixed name means one stored logo at a time; logoFileUrl records which address it came
    // from.
    return QDir(dir).filePath(QStringLiteral("seller_logo.img"));
}

void BrandingService::loadFromPrefs()
{
    const QString stored = prefs().stringOr(QString::fromLatin1(kPrefKey), QString());
    std::optional<SellerInfo> seller;
    if (!stored.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
        if (doc.isObject())
            seller = SellerInfo::fromJson(doc.object());
    }
    // Stored text that cannot be read leaves seller empty, which counts as no branding.
    if (seller != _seller) {
        _seller = seller;
        emit changed();
    }
}

// Replaces the branding in the preferences and in memory; no seller removes the stored entry. The
// comparison covers logoFileUrl too, so a newly fetched logo signals a change even when the rest
// of the seller's data stayed the same.
void BrandingService::apply(std::optional<SellerInfo> seller)
{
    if (seller)
        prefs().setString(QString::fromLatin1(kPrefKey),
                          QString::fromUtf8(QJsonDocument(seller->toJson()).toJson(QJsonDocument::Compact)));
    else
        prefs().remove(QString::fromLatin1(kPrefKey));
    if (seller != _seller) {
        _seller = std::move(seller);
        emit changed();
    }
}

QCoro::Task<bool> BrandingService::refresh(QString mac, QString resellerId)
{
    // The flag is tested and set without a suspension in between, so two overlapping calls cannot
    // both work on the one logo file.
    if (_refreshing || !_baseUrl.isValid() || _baseUrl.isEmpty() || mac.isEmpty())
        co_return false;
    _refreshing = true;
    QUrl url = _baseUrl;
    // Drops one trailing slash before appending: a base path of "/api/" becomes
    // "/api/functions/v1/seller-info", not "/api//functions/v1/seller-info".
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/functions/v1/seller-info"));
    QJsonObject body{{QStringLiteral("mac"), mac}};
    if (!resellerId.isEmpty())
        body.insert(QStringLiteral("reseller_id"), resellerId);
    HttpOptions o;
    o.connectTimeoutMs = 15000;
    o.receiveTimeoutMs = 20000;
    o.totalTimeoutMs = 40000;
    o.headers = {{"apikey", _appKey.toUtf8()}};
    const HttpResponse r = co_await http().post(url, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", o);
    if (r.status != 200 || r.error != QNetworkReply::NoError || r.timedOut) {
        _refreshing = false;
        qDebug().noquote() << "[Branding] seller-info failed:" << httpErrorText(r.error, r.status);
        co_return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject()) {
        _refreshing = false;
        qDebug() << "[Branding] seller-info answer is not an object, keeping the branding";
        co_return false;
    }
    std::optional<SellerInfo> seller = SellerInfo::fromJson(doc.object());
    if (seller) {
        // Carries over where the file on disk came from, so that syncLogo can recognise an
        // unchanged logo and skip the download.
        if (_seller)
            seller->logoFileUrl = _seller->logoFileUrl;
        co_await syncLogo(*seller);
    } else {
        // An object that names no seller is still a valid answer: the branding ends, and its logo
        // file goes with it.
        QFile::remove(logoFilePath());
    }
    // Runs after the logo step, so whoever reacts to the signal finds the logo file already in
    // place, and the stored JSON holds the updated logoFileUrl.
    apply(std::move(seller));
    _refreshing = false;
    co_return true;
}

QCoro::Task<void> BrandingService::syncLogo(SellerInfo& seller)
{
    const QString path = logoFilePath();
    if (!isWebUrl(seller.logoUrl)) {
        QFile::remove(path);
        seller.logoFileUrl.clear();
        co_return;
    }
    // Both tests are needed: the address shows that the file belongs to this logo, and the file
    // itself may have been deleted since.
    if (seller.logoFileUrl == seller.logoUrl && QFileInfo::exists(path))
        co_return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    HttpOptions o;
    o.connectTimeoutMs = 15000;
    o.receiveTimeoutMs = 20000;
    o.totalTimeoutMs = 60000;
    const HttpResponse r = co_await http().downloadToFile(QUrl(seller.logoUrl), path, {}, o);
    if (r.ok()) {
        seller.logoFileUrl = seller.logoUrl;
    } else {
        // An old file no longer matches the seller's logo.
        QFile::remove(path);
        // Cleared so that the next refresh tries the download again; until then sellerMapForUi
        // offers the web address.
        seller.logoFileUrl.clear();
        qDebug().noquote() << "[Branding] logo download failed:" << httpErrorText(r.error, r.status);
    }
}

QString BrandingService::storeName() const
{
    return _seller ? _seller->storeName : QStringLiteral("Vantu Player");
}

QString BrandingService::appBarTitleWithSection(const QString& text) const
{
    const QString t = text.trimmed();
    return t.isEmpty() ? storeName() : storeName() + QStringLiteral(" · ") + t;
}

// Computed afresh on each call. The colour and whiteLabel getters all come through here, so they
// agree with the current seller without any cached theme to update.
BrandTheme BrandingService::brandThemeExtension() const
{
    BrandTheme t = BrandTheme::defaults();
    if (!_seller)
        return t;
    t.accent = BrandTheme::parseColor(_seller->accent, t.accent);
    t.background = BrandTheme::parseColor(_seller->background, t.background);
    t.surface = BrandTheme::parseColor(_seller->surface, t.surface);
    t.whiteLabel = _seller->whiteLabel;
    return t;
}

std::optional<QVariantMap> BrandingService::sellerMapForUi() const
{
    if (!_seller)
        return std::nullopt;
    const QString path = logoFilePath();
    // The file counts only when its source address is recorded as well. At most one of "logo" and
    // "logo_file" is then filled, so the UI need not choose between them.
    const bool hasFile = !_seller->logoFileUrl.isEmpty() && QFileInfo::exists(path);
    QVariantMap m;
    m.insert(QStringLiteral("store_name"), _seller->storeName);
    m.insert(QStringLiteral("phone"), _seller->phone);
    m.insert(QStringLiteral("message"), _seller->message);
    m.insert(QStringLiteral("logo"), hasFile ? QString() : _seller->logoUrl);
    m.insert(QStringLiteral("logo_file"), hasFile ? path : QString());
    m.insert(QStringLiteral("support_email"), _seller->supportEmail);
    m.insert(QStringLiteral("telegram"), _seller->telegram);
    return m;
}
