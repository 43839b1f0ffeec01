/*
 * Sends a device's MAC to the backend's auth function and turns whatever comes back into an
 * AuthStatus. authMac builds the JSON body and _postAuth sends it, with addresses, key and time
 * limits taken from ApiSettings. Transport errors, unusable answers and exceptions thrown during
 * the request end as a failure status carrying a text, so the caller has one result type to
 * handle.
 */
#include "services/api_service.h"

#include "core/build_settings.h"
#include "services/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <exception>

ApiSettings ApiSettings::defaults()
{
    const BuildSettings& build = BuildSettings::instance();
    ApiSettings s;
    s.baseUrl = build.backendBaseUrl;
    s.appKey = build.backendAppKey;
    s.webOrigin = build.webSiteOrigin;
    return s;
}

QString ApiSettings::functionUrl(const QString& name) const
{
    return BuildSettings::functionUrlOf(baseUrl, name);
}

QString ApiSettings::managePlaylistUrl() const
{
    // Strips every trailing slash, so the joined path gets exactly one; an empty origin gives just
    // "/manage-playlist".
    QString base = webOrigin;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/manage-playlist");
}

ApiService& ApiService::instance()
{
    static ApiService service;
    return service;
}

QCoro::Task<AuthStatus> ApiService::authMac(QString mac)
{
    QJsonObject body;
    body.insert(QStringLiteral("mac"), mac);
    co_return co_await _postAuth(body);
}

// Gives nothing for a blank body, broken JSON or a top-level array. An empty object "{}" is still
// a value.
std::optional<QJsonObject> ApiService::_parseBodyMap(const QByteArray& data)
{
    if (data.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QCoro::Task<AuthStatus> ApiService::_postAuth(QJsonObject body)
{
    // A copy held across the await, so one request uses the same settings from start to end.
    const ApiSettings s = settings();
    try {
        HttpClient client;
        HttpOptions opts;
        // The first answer is awaited for the connect bound; an upload as
        // small as this body never needs the send bound on its own.
        opts.connectTimeoutMs = s.connectTimeoutMs;
        opts.receiveTimeoutMs = s.receiveTimeoutMs;
        opts.headers = {{"apikey", s.appKey.toUtf8()}};
        const HttpResponse resp = co_await client.post(QUrl(s.functionUrl(QStringLiteral("auth-mac"))),
                                                       QJsonDocument(body).toJson(QJsonDocument::Compact),
                                                       "application/json", opts);
        // Tested before the body is parsed, because a reply that timed out may already carry a
        // status of 200.
        if (resp.status <= 0 || resp.timedOut) {
            // No HTTP answer at all, or a body cut off by the receive bound:
            // the client's own error text (it never carries the URL).
            const QString text = resp.errorText.isEmpty() ? QStringLiteral("Request failed (-1)") : resp.errorText;
            co_return AuthStatus::failure(text);
        }
        const std::optional<QJsonObject> map = _parseBodyMap(resp.body);
        // A 200 with an object goes to fromJson even if it has an "error" key. A 200 without an
        // object falls through to "Request failed (200)".
        if (resp.status == 200 && map)
            co_return AuthStatus::fromJson(*map);
        // The error value may be of any JSON type: a string is used as it is, 404 becomes "404",
        // and objects and arrays become compact JSON.
        if (map && map->contains(QStringLiteral("error"))) {
            const QJsonValue e = map->value(QStringLiteral("error"));
            QString text;
            if (e.isString())
                text = e.toString();
            else if (e.isDouble())
                text = QString::number(e.toDouble());
            else if (e.isBool())
                text = e.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            else if (e.isNull())
                text = QStringLiteral("null");
            else if (e.isObject())
                text = QString::fromUtf8(QJsonDocument(e.toObject()).toJson(QJsonDocument::Compact));
            else
                text = QString::fromUtf8(QJsonDocument(e.toArray()).toJson(QJsonDocument::Compact));
            co_return AuthStatus::failure(text);
        }
        co_return AuthStatus::failure(QStringLiteral("Request failed (%1)").arg(resp.status));
    } catch (const std::exception& e) {
        co_return AuthStatus::failure(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return AuthStatus::failure(QStringLiteral("Request failed (-1)"));
    }
}
